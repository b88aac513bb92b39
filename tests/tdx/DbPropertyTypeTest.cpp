#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "tdx/DbProperty.h"
#include "tdx/DbPropertyType.h"

namespace {

TEST(DbPropertyTypeTest, ValidityFollowsTheValueTypeTable) {
  struct Case {
    int structure, element, value;
    bool valid;
  } cases[] = {
      {1, 0, 0, true},    // bool
      {1, 17, 0, true},   // byte string
      {1, 18, 0, false},  // a single nested property is no value type
      {1, 5, 3, false},   // a single value has one element number
      {2, 0, 0, true},    // array of bool
      {2, 2, 0, false},   // no array of unsigned char
      {2, 3, 0, false},   // no array of short
      {2, 7, 0, false},   // no array of long long
      {2, 13, 0, false},  // no array of 2D vectors
      {2, 14, 0, true},   // array of 2D points
      {2, 18, 0, true},   // array of nested properties
      {3, 10, 9, true},   // map string -> double
      {3, 4, 10, false},  // no map keyed by unsigned short
      {3, 6, 18, true},   // the one map keyed by unsigned int
      {3, 6, 5, false},   // ... holds nested properties only
      {3, 17, 0, false},  // byte strings are no keys
      {3, 0, 17, true},   // but values
      {3, 9, 16, false},  // no map of points
      {0, 0, 0, false},   // the empty type
      {4, 0, 0, false},   // unknown structure
      {1, 19, 0, false},  // element numbers stop at 18
      {1, -1, 0, false}, {3, 10, 19, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.structure << "," << c.element << "," << c.value);
    const DbPropertyType t(c.structure, c.element, c.value);
    EXPECT_EQ(t.isValid(), c.valid);
    EXPECT_EQ(static_cast<bool>(t.createProperty()), c.valid);
  }
}

TEST(DbPropertyTypeTest, ExactlyTheListedTypesAreValidAndDistinct) {
  int valid = 0;
  for (int s = -1; s <= 4; ++s)
    for (int a = -1; a <= 20; ++a)
      for (int b = -1; b <= 20; ++b)
        if (DbPropertyType(s, a, b).isValid()) ++valid;
  EXPECT_EQ(valid, 95);

  std::set<std::tuple<int, int, int>> seen;
  tdx::dbForEachType(tdx::DbAllValueTypes(), [&](auto tag) {
    using T = typename decltype(tag)::type;
    const DbPropertyType t = DbPropertyType::get<T>();
    EXPECT_TRUE(t.isValid());
    EXPECT_TRUE(seen.emplace(t.structure(), t.element(), t.valueElement()).second)
        << t.toString().toUtf8();
    EXPECT_EQ(t.createProperty()->type(), t);
  });
  EXPECT_EQ(seen.size(), 95u);
}

TEST(DbPropertyTypeTest, DescriptorsOfCommonTypes) {
  EXPECT_EQ(DbPropertyType::get<bool>(), DbPropertyType(1, DbPropertyType::kBool));
  EXPECT_EQ(DbPropertyType::get<short>(), DbPropertyType(1, DbPropertyType::kInt16));
  // int and unsigned int are the 32-bit members.
  EXPECT_EQ(DbPropertyType::get<int>(), DbPropertyType(1, DbPropertyType::kInt32));
  EXPECT_EQ(DbPropertyType::get<unsigned int>(), DbPropertyType(1, DbPropertyType::kUInt32));
  EXPECT_EQ(DbPropertyType::get<long long>(), DbPropertyType(1, DbPropertyType::kInt64));
  EXPECT_EQ(DbPropertyType::get<OdString>(), DbPropertyType(1, DbPropertyType::kString));
  EXPECT_EQ(DbPropertyType::get<tdx::DbArrayOf<DbPropertyType::kTypedId>>(),
            DbPropertyType(2, DbPropertyType::kTypedId));
  EXPECT_EQ((DbPropertyType::get<std::map<OdString, double>>()),
            DbPropertyType(3, DbPropertyType::kString, DbPropertyType::kDouble));
  EXPECT_EQ((DbPropertyType::get<std::map<unsigned int, tdx::DbPropertyPtr>>()),
            DbPropertyType(3, DbPropertyType::kUInt32, DbPropertyType::kProperty));
  EXPECT_EQ(DbPropertyType::get<double>().toString(), OdString(L"double"));
  EXPECT_EQ((DbPropertyType::get<std::map<OdString, double>>().toString()),
            OdString(L"map<string,double>"));
  EXPECT_EQ(DbPropertyType(3, 4, 10).toString(), OdString(L"invalid(3,4,10)"));

  EXPECT_NE(DbPropertyType(1, 5), DbPropertyType(2, 5));
  EXPECT_NE(DbPropertyType(3, 10, 9), DbPropertyType(3, 10, 5));
  EXPECT_EQ(DbPropertyType(), DbPropertyType(0, 0, 0));
  EXPECT_FALSE(DbPropertyType().isValid());
}

// A nested property may not end up inside itself: writing it would never end.
TEST(DbPropertyTypeTest, NestedPropertyCannotContainItself) {
  using Arr = tdx::DbArrayOf<DbPropertyType::kProperty>;
  auto a = std::make_shared<DbPropertyContainer<Arr>>();
  auto b = std::make_shared<DbPropertyContainer<Arr>>();
  EXPECT_FALSE(a->set(Arr{a}));
  ASSERT_TRUE(a->set(Arr{b}));
  EXPECT_FALSE(b->set(Arr{tdx::DbPropertyPtr(), a})) << "a -> b -> a";
  using Map = std::map<OdString, tdx::DbPropertyPtr>;
  auto m = std::make_shared<DbPropertyContainer<Map>>();
  ASSERT_TRUE(b->set(Arr{m}));
  EXPECT_FALSE(m->set(Map{{L"x", a}})) << "m -> a -> b -> m";
  EXPECT_TRUE(m->set(Map{{L"x", std::make_shared<DbPropertyContainer<double>>(1.0)}}));
}

}  // namespace
