/*
 * Checks how PropertyValue picks a kind from each constructor argument, and that get() copies a
 * payload only into a compatible target and leaves the target untouched when it refuses. Integer
 * reads are checked by range across signedness. The kEmpty and kVaries flags are checked for how
 * they change reads, and swap and equality for how they treat kind and flags. Each test builds its
 * own values and shares nothing with the others.
 */
#include <gtest/gtest.h>

#include <climits>

#include "tdx/PropertyValue.h"

using tdx::PropertyValue;

namespace {

TEST(PropertyValueTest, KindsAndPayloads) {
  // Each row pairs a constructor argument with the kind it must choose; the what text names the
  // row in failure output.
  struct Case {
    const char* what;
    PropertyValue value;
    PropertyValue::Kind kind;
  } cases[] = {
      {"bool", PropertyValue(true), PropertyValue::kBoolean},
      {"double", PropertyValue(2.5), PropertyValue::kReal},
      {"wide string", PropertyValue(L"brick"), PropertyValue::kText},
      {"OdString", PropertyValue(OdString(L"brick")), PropertyValue::kText},
      {"int", PropertyValue(-3), PropertyValue::kInteger},
      {"long long", PropertyValue(-3LL), PropertyValue::kInteger},
      {"unsigned", PropertyValue(3u), PropertyValue::kUnsigned},
      {"unsigned long long", PropertyValue(3ULL), PropertyValue::kUnsigned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.value.kind(), c.kind);
    // Values built from a payload carry no flags, so every row is also usable.
    EXPECT_EQ(c.value.flags(), 0u);
    EXPECT_TRUE(c.value.isUsable());
  }
  OdString text;
  EXPECT_TRUE(PropertyValue(L"brick").get(text));
  EXPECT_EQ(text, OdString(L"brick"));
  // A null character pointer is accepted and reads back as empty text rather than failing.
  EXPECT_TRUE(PropertyValue(static_cast<const OdChar*>(nullptr)).get(text));
  EXPECT_TRUE(text.isEmpty());
  double real = 0;
  EXPECT_TRUE(PropertyValue(2.5).get(real));
  EXPECT_EQ(real, 2.5);
  bool flag = false;
  EXPECT_TRUE(PropertyValue(true).get(flag));
  EXPECT_TRUE(flag);
}

TEST(PropertyValueTest, NothingConvertsBetweenTextRealAndBoolean) {
  OdString text = L"keep";
  double real = 9;
  bool flag = true;
  // Every refused get leaves its target alone, which the last three checks confirm against the
  // starting values.
  EXPECT_FALSE(PropertyValue(2.5).get(text));
  EXPECT_FALSE(PropertyValue(true).get(text));
  EXPECT_FALSE(PropertyValue(L"2.5").get(real));
  EXPECT_FALSE(PropertyValue(1).get(real));
  EXPECT_FALSE(PropertyValue(1).get(flag));
  EXPECT_EQ(text, OdString(L"keep"));
  EXPECT_EQ(real, 9);
  EXPECT_TRUE(flag);
}

TEST(PropertyValueTest, IntegersReadIntoEitherSignednessWhenTheyFit) {
  int i = 0;
  unsigned int u = 0;
  long long ll = 0;
  // Reads across signedness succeed whenever the value fits; each failure below is one step
  // outside the target's range, such as UINT_MAX + 1 for unsigned int or INT_MIN - 1 for int.
  EXPECT_TRUE(PropertyValue(7u).get(i));
  EXPECT_EQ(i, 7);
  EXPECT_TRUE(PropertyValue(7).get(u));
  EXPECT_EQ(u, 7u);
  EXPECT_FALSE(PropertyValue(-1).get(u));
  EXPECT_FALSE(PropertyValue(static_cast<unsigned long long>(UINT_MAX) + 1).get(u));
  EXPECT_FALSE(PropertyValue(static_cast<long long>(INT_MIN) - 1).get(i));
  // ULLONG_MAX is above LLONG_MAX, so even the widest signed target refuses it, while LLONG_MIN
  // fits exactly.
  EXPECT_FALSE(PropertyValue(ULLONG_MAX).get(ll));
  EXPECT_TRUE(PropertyValue(LLONG_MIN).get(ll));
  EXPECT_EQ(ll, LLONG_MIN);
}

TEST(PropertyValueTest, EmptyAndVariesFlags) {
  for (auto kind : {PropertyValue::kText, PropertyValue::kReal, PropertyValue::kBoolean,
                    PropertyValue::kInteger, PropertyValue::kUnsigned}) {
    SCOPED_TRACE(kind);
    // Building from a kind alone gives an empty value of that kind whose accessors all return zero
    // payloads.
    const PropertyValue empty(kind);
    EXPECT_EQ(empty.kind(), kind);
    EXPECT_EQ(empty.flags(), static_cast<OdUInt32>(PropertyValue::kEmpty));
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_FALSE(empty.isUsable());
    EXPECT_EQ(empty.real(), 0.0);
    EXPECT_EQ(empty.integer(), 0);
    EXPECT_TRUE(empty.text().isEmpty());
  }
  // An empty value reads as its zero payload; a varying one does not read at all.
  double real = 5;
  EXPECT_TRUE(PropertyValue(PropertyValue::kReal).get(real));
  EXPECT_EQ(real, 0.0);
  PropertyValue varies(2.5);
  varies.setFlags(PropertyValue::kVaries);
  EXPECT_FALSE(varies.isUsable());
  EXPECT_FALSE(varies.isEmpty());
  real = 5;
  EXPECT_FALSE(varies.get(real));
  EXPECT_EQ(real, 5);
  OdString text;
  PropertyValue variesText(L"x");
  // kVaries outweighs kEmpty: with both set, the read still fails.
  variesText.setFlags(PropertyValue::kVaries | PropertyValue::kEmpty);
  EXPECT_FALSE(variesText.get(text));

  // A default-constructed value is empty text.
  EXPECT_TRUE(PropertyValue().isEmpty());
  EXPECT_EQ(PropertyValue().kind(), PropertyValue::kText);
}

TEST(PropertyValueTest, SwapAndEquality) {
  PropertyValue a(L"brick");
  PropertyValue b(PropertyValue::kReal);
  const PropertyValue a0 = a, b0 = b;
  a.swap(b);
  EXPECT_EQ(a, b0);
  EXPECT_EQ(b, a0);
  swap(a, b);
  EXPECT_EQ(a, a0);
  // Equality compares kind and flags as well as payload, so 1 and 1u differ, and an empty real
  // differs from a real 0.0 even though both read as 0.0.
  EXPECT_NE(PropertyValue(1), PropertyValue(1u)) << "kinds differ";
  EXPECT_NE(PropertyValue(1.0), PropertyValue(2.0));
  EXPECT_NE(PropertyValue(PropertyValue::kReal), PropertyValue(0.0)) << "flags differ";
}

}  // namespace
