// Each field kind's copy and comparison, field by field. The round trips through the store,
// XML and the merge judge their result with sameFields: a comparison that missed a field
// would let them lose it unnoticed.

#include <functional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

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

// A change of one link of a filled object, or of one entry's own value.
struct LinkChange {
  FieldKind kind;
  const char* what;
  std::function<void(Object&, const Field&)> apply;
};

ZrSmartPtr<Object> newFilled(ObjectType type, int seed) {
  ZrSmartPtr<Object> obj(orvilib_test::concreteClassOf(type).create(), kOdRxObjAttach);
  fillAll(*obj, seed);
  return obj;
}

// fillAll gives a list two entries, a composition two plies with a material and one without,
// and two custom values.
const std::vector<LinkChange>& linkChanges() {
  static const std::vector<LinkChange> changes = {
      {FieldKind::kRef, "the object named",
       [](Object& o, const Field& f) {
         fieldValue<Ref>(o, f).set(newFilled(f.target, 901).get());
       }},
      {FieldKind::kRefList, "one entry's object",
       [](Object& o, const Field& f) {
         fieldValue<RefList>(o, f).value[1] = newFilled(f.target, 902);
       }},
      {FieldKind::kRefList, "the order",
       [](Object& o, const Field& f) {
         auto& v = fieldValue<RefList>(o, f).value;
         std::swap(v[0], v[1]);
       }},
      {FieldKind::kPlies, "a ply's material",
       [](Object& o, const Field& f) {
         fieldValue<Plies>(o, f).value[0].material =
             detail::downcast<Material>(newFilled(kMaterial, 903));
       }},
      {FieldKind::kPlies, "a ply's thickness",
       [](Object& o, const Field& f) { fieldValue<Plies>(o, f).value[1].thickness += 0.5; }},
      {FieldKind::kPlies, "a ply's function",
       [](Object& o, const Field& f) { fieldValue<Plies>(o, f).value[1].function = kMembrane; }},
      {FieldKind::kPlies, "the thickness of a ply without material",
       [](Object& o, const Field& f) { fieldValue<Plies>(o, f).value[2].thickness = 4.0; }},
      {FieldKind::kCustomValues, "one custom value",
       [](Object& o, const Field& f) {
         fieldValue<CustomValues>(o, f).value.begin()->second = L"another value";
       }},
  };
  return changes;
}

}  // namespace

TEST_F(LibraryTest, EveryLinkAndEntryIsComparedCopiedAndStored) {
  int seed = 1;
  for (const ClassInfo* cls : ClassInfo::all()) {
    if (cls->isAbstract()) continue;
    ++seed;
    for (const Field* f : cls->allFields())
      for (const LinkChange& change : linkChanges()) {
        if (change.kind != f->kind) continue;
        SCOPED_TRACE(std::string(cls->name()) + "." + f->name + ": " + change.what);
        // Alike but sharing nothing: storing one binds what it links.
        const ZrSmartPtr<Object> filled = newFilled(cls->type(), seed);
        const ZrSmartPtr<Object> changed = newFilled(cls->type(), seed);
        ASSERT_TRUE(changed->sameFields(*filled));
        change.apply(*changed, *f);
        EXPECT_FALSE(changed->sameFields(*filled)) << "a change of this alone is seen";
        EXPECT_FALSE(filled->sameFields(*changed));
        const ZrSmartPtr<Object> expected = changed->clone();
        ASSERT_TRUE(expected->sameFields(*changed)) << "clone copies it";

        // Stored and read back, then copied into another library and read back there.
        auto lib = newLibrary();
        lib->saveObject(*changed, nullptr);
        const ZrSmartPtr<Object> back = lib->getObject(*cls, changed->id());
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->sameFields(*expected));
        EXPECT_FALSE(back->sameFields(*filled));
        auto other = newLibrary();
        IdMapping mapping;
        other->copyAll(lib, mapping);
        const ZrSmartPtr<Object> copy =
            other->getObject(*cls, mapping.find(lib.get(), cls->type(), back->id()));
        ASSERT_TRUE(copy);
        EXPECT_TRUE(copy->sameFields(*expected));
        EXPECT_FALSE(copy->sameFields(*filled));
      }
  }
}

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
