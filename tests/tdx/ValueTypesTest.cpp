// One typed test over all 95 value types: descriptor, set and get, refusal of another type,
// and persistence through a drawing.
#include <gtest/gtest.h>

#include <string>

#include "TdxTestSupport.h"
#include "tdx/DbProperties.h"
#include "tdx/DbPropertyType.h"

using tdxtest::Drawing;
using tdxtest::sameValue;
using tdxtest::Sample;

namespace {

// Turns the store's own type list into a gtest Types list, so every value type gets one
// instantiation; only the DbTypeList specialization is defined.
template <class L>
struct AsGTestTypes;
template <class... Ts>
struct AsGTestTypes<tdx::DbTypeList<Ts...>> {
  using type = ::testing::Types<Ts...>;
};
using AllValueTypes = AsGTestTypes<tdx::DbAllValueTypes>::type;

// Names each instantiation after its type's toString text with '<', '>' and ',' replaced by '_',
// so "map<string,double>" becomes "map_string_double_".
struct TypeNames {
  template <class T>
  static std::string GetName(int) {
    std::string s = DbPropertyType::get<T>().toString().toUtf8();
    for (char& c : s)
      if (c == '<' || c == '>' || c == ',') c = '_';
    return s;
  }
};

// A value of another type, to be refused.
template <class T>
using OtherType = std::conditional_t<std::is_same<T, double>::value, OdString, double>;

template <class T>
class ValueTypeTest : public ::testing::Test {};
TYPED_TEST_SUITE(ValueTypeTest, AllValueTypes, TypeNames);

TYPED_TEST(ValueTypeTest, SetGetTypeAndRefusal) {
  using T = TypeParam;
  Drawing d = Drawing::make();
  // The descriptor must be valid before createProperty can be expected to return a property.
  const DbPropertyType type = DbPropertyType::get<T>();
  ASSERT_TRUE(type.isValid()) << type.toString().toUtf8();

  std::shared_ptr<DbProperty> p = type.createProperty();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->type(), type);
  EXPECT_FALSE(p->isSet());
  EXPECT_FALSE(p->isMapped());
  // empty starts out holding sample data, so the following check passes only if the get overwrites
  // it with the default value.
  T empty = Sample<T>::make(d.db.get());
  ASSERT_TRUE(p->get(empty));  // an unset property reads as the empty value
  EXPECT_TRUE(sameValue(empty, T()));

  const T value = Sample<T>::make(d.db.get());
  ASSERT_TRUE(p->set(value));
  EXPECT_TRUE(p->isSet());
  T out{};
  ASSERT_TRUE(p->get(out));
  EXPECT_TRUE(sameValue(out, value));

  // OtherType is double for every T except double itself, where it is OdString, so it never equals
  // T.
  OtherType<T> other{};
  EXPECT_FALSE(p->get(other));
  EXPECT_FALSE(p->set(other));
  ASSERT_TRUE(p->get(out));
  EXPECT_TRUE(sameValue(out, value)) << "a refused set changed the value";

  // reset makes the property unset again, after which it reads as the default value.
  p->reset();
  EXPECT_FALSE(p->isSet());
  ASSERT_TRUE(p->get(out));
  EXPECT_TRUE(sameValue(out, T()));
}

TYPED_TEST(ValueTypeTest, PersistsThroughADrawing) {
  using T = TypeParam;
  // Odd element numbers are stored mapped and even ones are not, so the suite saves and reopens
  // both flag states.
  const bool mapped = DbPropertyType::get<T>().element() % 2 == 1;
  Drawing d = Drawing::make();
  {
    // The write access to the line ends with this block, before reopen saves the drawing.
    OdDbObjectPtr line = d.line();
    auto store = DbProperties::get(line.get());
    ASSERT_TRUE(store);
    auto p = std::make_shared<DbPropertyContainer<T>>(Sample<T>::make(d.db.get()));
    p->setMapped(mapped);
    ASSERT_TRUE(store->setProperty(L"value", p));
    // A freshly created property is stored unset, so the round trip also covers the unset state.
    ASSERT_TRUE(store->setProperty(L"unset", DbPropertyType::get<T>().createProperty()));
  }
  Drawing back = d.reopen();
  OdDbObjectPtr line = back.line(OdDb::kForRead);
  auto store = DbProperties::get(static_cast<const OdDbObject*>(line.get()));
  ASSERT_TRUE(store);
  ASSERT_EQ(store->count(), 2u);

  auto got = store->getProperty(L"value");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->type(), DbPropertyType::get<T>());
  EXPECT_EQ(got->isMapped(), mapped);
  // The expected value is rebuilt from the reopened drawing because typed id samples refer to that
  // drawing's own objects.
  DbPropertyContainer<T> expected(Sample<T>::make(back.db.get()));
  expected.setMapped(mapped);
  EXPECT_TRUE(expected.isEqualTo(*got)) << "value changed through save and open";

  auto unset = store->getProperty(L"unset");
  ASSERT_TRUE(unset);
  EXPECT_EQ(unset->type(), DbPropertyType::get<T>());
  EXPECT_FALSE(unset->isSet());
}

}  // namespace

namespace {

// The store's equality looks at map values, not only at the keys: the round-trip tests above
// rely on it to see a value change.
TEST(ValueEqualityTest, MapsWithTheSameKeysAndOtherValuesDiffer) {
  // Each false case differs in one place only: an int, string or double value, or just a key; the
  // last case shows that equal maps still compare equal.
  EXPECT_FALSE(sameValue(std::map<OdString, int>{{L"a", 1}, {L"b", 2}},
                         std::map<OdString, int>{{L"a", 1}, {L"b", 3}}));
  EXPECT_FALSE(sameValue(std::map<int, OdString>{{1, L"x"}}, std::map<int, OdString>{{1, L"y"}}));
  EXPECT_FALSE(
      sameValue(std::map<OdString, double>{{L"w", 0.5}}, std::map<OdString, double>{{L"w", 0.25}}));
  EXPECT_FALSE(sameValue(std::map<OdString, int>{{L"a", 1}}, std::map<OdString, int>{{L"b", 1}}));
  EXPECT_TRUE(sameValue(std::map<OdString, int>{{L"a", 1}, {L"b", 2}},
                        std::map<OdString, int>{{L"a", 1}, {L"b", 2}}));
}

}  // namespace
