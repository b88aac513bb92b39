// Each field kind's copy and comparison, field by field. The round trips through the store,
// XML and the merge judge their result with sameFields: a comparison that missed a field
// would let them lose it unnoticed.

#include <string>
#include <type_traits>

#include "LibraryFixture.h"
#include "MergeFixture.h"

using namespace orvilib;
using orvilib_test::fillAll;
using orvilib_test::LibraryTest;

namespace {

// Sets a value field of `dst` to its value in `src`; false for references and collections.
bool copyField(const Object& src, Object& dst, const Field& f) {
  return withValueType(f.kind, [&](auto* t) {
    using T = std::remove_pointer_t<decltype(t)>;
    fieldValue<T>(dst, f) = fieldValue<T>(src, f);
  });
}

bool sameField(const Object& a, const Object& b, const Field& f) {
  bool same = true;
  withValueType(f.kind, [&](auto* t) {
    using T = std::remove_pointer_t<decltype(t)>;
    same = fieldValue<T>(a, f) == fieldValue<T>(b, f);
  });
  return same;
}

}  // namespace

TEST_F(LibraryTest, EveryValueFieldIsCopiedAndItsChangeIsSeen) {
  int seed = 1;
  for (const ClassInfo* cls : ClassInfo::all()) {
    if (cls->isAbstract()) continue;
    ZrSmartPtr<Object> filled(cls->create(), kOdRxObjAttach);
    fillAll(*filled, seed++);
    const ZrSmartPtr<Object> fresh(cls->create(), kOdRxObjAttach);
    const ZrSmartPtr<Object> copy = filled->clone();
    EXPECT_TRUE(copy->sameFields(*filled)) << cls->name();
    for (const Field* f : cls->allFields()) {
      ZrSmartPtr<Object> changed = filled->clone();
      if (!copyField(*fresh, *changed, *f)) continue;
      SCOPED_TRACE(std::string(cls->name()) + "." + f->name);
      ASSERT_FALSE(sameField(*filled, *fresh, *f))
          << "the filled value must differ from the default";
      EXPECT_TRUE(sameField(*copy, *filled, *f)) << "clone copies the field";
      EXPECT_FALSE(changed->sameFields(*filled)) << "a change of this field alone is seen";
      EXPECT_FALSE(filled->sameFields(*changed));
    }
  }
}
