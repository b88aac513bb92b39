/*
 * Tests ZrSmartPtr over a ZrRxObject subclass: reference counts as const copies come and go, the
 * upcast and zr_cast back, and that an empty pointer throws OdError when used.
 */
#include <gtest/gtest.h>

#include "zrutils/ZrRxObject.h"
#include "zrutils/ZrSmartPtr.h"

namespace zrtest {

class Counted : public ZrRxObject {  // NOLINT
 public:
  ODRX_DECLARE_MEMBERS(Counted);
};
ZR_DEFINE_RX_MEMBERS_NAMED(Counted, ZrRxObject, L"test::Counted")

}  // namespace zrtest

namespace {
using zrtest::Counted;

TEST(ZrSmartPtrTest, CountsFromOneAndSharesThroughConstPointers) {
  ZrSmartPtr<Counted> p = ZrRxObjectImpl<Counted>::create();
  EXPECT_EQ(p->numRefs(), 1);
  {
    ZrSmartPtr<const Counted> c(p);
    ZrSmartPtr<const Counted> d = c;
    // p, c and d hold one reference each: 1 + 2 = 3.
    EXPECT_EQ(p->numRefs(), 3);
    EXPECT_TRUE(c == d);
  }
  // c and d gave theirs back when the block ended.
  EXPECT_EQ(p->numRefs(), 1);
  ZrSmartPtr<ZrRxObject> base = p;
  EXPECT_TRUE(zr_cast<Counted>(base));
  EXPECT_TRUE(p->isKindOf(ZrRxObject::desc()));
}

}  // namespace

namespace {

// Like OdSmartPtr: reaching through an empty pointer throws instead of dereferencing null.
TEST(ZrSmartPtrTest, AnEmptyPointerRefusesToBeUsed) {
  const ZrSmartPtr<zrtest::Counted> empty;
  EXPECT_THROW(empty->numRefs(), OdError);
  EXPECT_THROW(*empty, OdError);
  EXPECT_EQ(empty.get(), nullptr);
}

}  // namespace
