/*
 * Tests castProperty, which changes the type of a stored property in place. Each case stores a
 * property marked as mapped, casts it to a target type, and checks that the result is right. The
 * return value must say whether the value survived, and the stored property must now have the
 * target type and still be mapped. Its value must be either the exact conversion or unset. A value
 * survives only when it converts exactly; anything out of range, fractional, past double
 * precision, other than 0 or 1 into bool, text, or of another shape is dropped.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "TdxTestSupport.h"
#include "tdx/DbProperties.h"

using tdxtest::Drawing;
using tdxtest::sameValue;

namespace {

// Wraps v in a container of its own type, which gives a property that is set.
template <class T>
std::shared_ptr<DbProperty> prop(const T& v) {
  return std::make_shared<DbPropertyContainer<T>>(v);
}
// The cast result holds exactly `expected` (of its own type).
template <class T>
std::function<bool(const DbProperty&)> holds(const T& expected) {
  // Captures expected by value, so the check still works after the case list is built.
  return [expected](const DbProperty& p) {
    T v{};
    // The value must be set, readable as T, and equal to expected under sameValue.
    return p.isSet() && p.get(v) && sameValue(v, expected);
  };
}
// The check for every case whose value was dropped.
bool isUnset(const DbProperty& p) { return !p.isSet(); }

using Int32s = tdx::DbArrayOf<DbPropertyType::kInt32>;
using Int8s = tdx::DbArrayOf<DbPropertyType::kInt8>;
using Doubles = tdx::DbArrayOf<DbPropertyType::kDouble>;

TEST(CastPropertyTest, ConvertsWhatFitsAndReplacesTheRest) {
  // kept is what castProperty must return; check tests the stored property afterwards. For
  // example, 300 lies outside int8's -128..127, 4294967296.0 is one past unsigned int's
  // 4294967295, and (1LL << 53) + 1 is 9007199254740993, which no double holds exactly.
  struct Case {
    const char* what;
    std::shared_ptr<DbProperty> stored;
    DbPropertyType target;
    bool kept;
    std::function<bool(const DbProperty&)> check;
  } cases[] = {
      {"int8 widens", prop<signed char>(-5), DbPropertyType::get<int>(), true, holds<int>(-5)},
      {"int32 too wide for int8", prop<int>(300), DbPropertyType::get<signed char>(), false,
       isUnset},
      {"negative into unsigned", prop<int>(-1), DbPropertyType::get<unsigned int>(), false,
       isUnset},
      {"uint64 max into int64", prop<unsigned long long>(UINT64_MAX),
       DbPropertyType::get<long long>(), false, isUnset},
      {"uint64 that fits int64", prop<unsigned long long>(42), DbPropertyType::get<long long>(),
       true, holds<long long>(42)},
      {"integral double to int", prop<double>(-2.0), DbPropertyType::get<int>(), true,
       holds<int>(-2)},
      {"fractional double", prop<double>(2.5), DbPropertyType::get<int>(), false, isUnset},
      {"double beyond int32", prop<double>(4294967296.0), DbPropertyType::get<unsigned int>(),
       false, isUnset},
      {"int to double", prop<int>(7), DbPropertyType::get<double>(), true, holds<double>(7.0)},
      {"int64 past 2^53", prop<long long>((1LL << 53) + 1), DbPropertyType::get<double>(), false,
       isUnset},
      {"bool to int16", prop<bool>(true), DbPropertyType::get<short>(), true, holds<short>(1)},
      {"int16 1 to bool", prop<short>(1), DbPropertyType::get<bool>(), true, holds<bool>(true)},
      {"int16 2 to bool", prop<short>(2), DbPropertyType::get<bool>(), false, isUnset},
      {"text is no number", prop<OdString>(L"12"), DbPropertyType::get<double>(), false, isUnset},
      {"array element by element", prop(Int32s{1, 2}), DbPropertyType::get<Doubles>(), true,
       holds(Doubles{1.0, 2.0})},
      {"array element too wide", prop(Int32s{1, 2, 300}), DbPropertyType::get<Int8s>(), false,
       isUnset},
      {"single to array", prop<double>(1.0), DbPropertyType::get<Doubles>(), false, isUnset},
      {"map values", prop(std::map<OdString, int>{{L"a", 1}, {L"b", -3}}),
       DbPropertyType::get<std::map<OdString, double>>(), true,
       holds(std::map<OdString, double>{{L"a", 1.0}, {L"b", -3.0}})},
      {"map keys 0 and 1 to bool", prop(std::map<int, OdString>{{0, L"x"}, {1, L"y"}}),
       DbPropertyType::get<std::map<bool, OdString>>(), true,
       holds(std::map<bool, OdString>{{false, L"x"}, {true, L"y"}})},
      {"map key 2 is no bool", prop(std::map<int, OdString>{{0, L"x"}, {2, L"y"}}),
       DbPropertyType::get<std::map<bool, OdString>>(), false, isUnset},
      {"point to vector", prop(OdGePoint3d(1, 2, 3)), DbPropertyType::get<OdGeVector3d>(), true,
       holds(OdGeVector3d(1, 2, 3))},
      {"2D to 3D", prop(OdGePoint2d(1, 2)), DbPropertyType::get<OdGePoint3d>(), false, isUnset},
      {"unset stays unset", DbPropertyType::get<int>().createProperty(),
       DbPropertyType::get<double>(), true, isUnset},
  };
  Drawing d = Drawing::make();
  OdDbObjectPtr line = d.line();
  // One store is used for all cases, with each case under its own name.
  auto store = DbProperties::get(line.get());
  ASSERT_TRUE(store);
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.stored->setMapped(true);
    ASSERT_TRUE(store->setProperty(c.what, c.stored));
    EXPECT_EQ(store->castProperty(c.what, c.target), c.kept);
    auto now = store->getProperty(c.what);
    ASSERT_TRUE(now);
    // The type changes even when the value is dropped. A failed cast leaves an unset property of
    // the target type, not the old value.
    EXPECT_EQ(now->type(), c.target);
    EXPECT_TRUE(now->isMapped()) << "the mapped flag is kept";
    EXPECT_TRUE(c.check(*now));
  }
}

TEST(CastPropertyTest, NothingStoredInvalidTypeAndSameType) {
  Drawing d = Drawing::make();
  OdDbObjectPtr line = d.line();
  auto store = DbProperties::get(line.get());
  ASSERT_TRUE(store);

  EXPECT_FALSE(store->castProperty(L"missing", DbPropertyType::get<double>()));
  // A cast on a name that is not stored fails and adds no entry.
  EXPECT_EQ(store->count(), 0u) << "casting creates nothing";

  auto stored = prop<int>(5);
  ASSERT_TRUE(store->setProperty(L"k", stored));
  // A type that castProperty rejects as invalid.
  EXPECT_FALSE(store->castProperty(L"k", DbPropertyType(3, 4, 10)));
  // Compares pointers: the very same property stays, not a replacement.
  EXPECT_EQ(store->getProperty(L"k"), stored) << "an invalid type changes nothing";
  EXPECT_TRUE(store->castProperty(L"k", DbPropertyType::get<int>()));
  // Casting to the type the property already has succeeds and keeps the same object.
  EXPECT_EQ(store->getProperty(L"k"), stored) << "the same type keeps the very property";
}

}  // namespace
