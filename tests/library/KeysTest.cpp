// Property keys and their stored string form, object keys and type conversions, and the
// case-insensitive name order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ol_db/NameOrder.h"
#include "ol_db/ObjectKey.h"
#include "ol_db/PropertyKey.h"
#include "ol_db/PropertyType.h"

namespace {

using namespace ol_db;

// Checks how property keys turn into their stored text and back, and how key order and the name
// comparison treat letter case. It also checks how object keys order and how the wrapper's object
// and property types map onto the domain library's values. Each test builds its values directly
// and shares no state with the others. The name-order tests check that the sort key agrees with
// the comparison over a mixed set of names, including a lone surrogate and a value past the
// Unicode range.
TEST(PropertyKeyTest, StringFormPutsTheNamespaceLast) {
  // The name is written first and the namespace after the delimiter.
  EXPECT_EQ(PropertyKey(L"N", L"W").str(), OdString(L"W~N"));
  // An empty namespace writes no delimiter at all, so the text reads back as a name only.
  EXPECT_EQ(PropertyKey(L"", L"W").str(), OdString(L"W"));
  // An empty name still writes the delimiter, so "~N" reads back with namespace N.
  EXPECT_EQ(PropertyKey(L"N", L"").str(), OdString(L"~N"));
  EXPECT_EQ(PropertyKey::KEY_DELIMITER, L'~');
}

TEST(PropertyKeyTest, ParsingSplitsAtTheLastDelimiter) {
  // Each case gives the stored text and the name and namespace expected from it.
  struct Case {
    const wchar_t* text;
    const wchar_t* name;
    const wchar_t* ns;
  } cases[] = {
      {L"a~b~c", L"a~b", L"c"}, {L"abc", L"abc", L""}, {L"abc~", L"abc", L""},
      {L"~ns", L"", L"ns"},     {L"", L"", L""},       {L"W~N", L"W", L"N"},
  };
  // The split is at the last '~', so "a~b~c" gives name "a~b" and namespace "c". A trailing '~'
  // gives an empty namespace, and text with no '~' is all name.
  for (const Case& c : cases) {
    // Labels a failure with the text being parsed, since one test runs every case.
    SCOPED_TRACE(OdString(c.text).toUtf8());
    const PropertyKey k = PropertyKey::fromString(c.text);
    EXPECT_EQ(k.name(), OdString(c.name));
    EXPECT_EQ(k.ns(), OdString(c.ns));
  }
}

TEST(PropertyKeyTest, KeysWithANamespaceSurviveTheStringForm) {
  // A name holding '~' survives as long as a namespace follows: "a~b~N" splits at the last '~'
  // back into "a~b" and "N".
  const PropertyKey keys[] = {PropertyKey(L"N", L"a~b"), PropertyKey(L"User", L"Fire rating"),
                              PropertyKey(L"", L"plain"), PropertyKey(L"Ns", L"")};
  for (const PropertyKey& k : keys)
    EXPECT_EQ(PropertyKey::fromString(k.str()), k) << k.str().toUtf8();
}

TEST(PropertyKeyTest, ANameWithTheDelimiterAndNoNamespaceDoesNotSurvive) {
  const PropertyKey k(L"", L"a~b");
  // With no namespace, "a~b" is stored as is, and its last '~' is then read as the delimiter.
  const PropertyKey back = PropertyKey::fromString(k.str());
  EXPECT_EQ(back.name(), OdString(L"a"));
  EXPECT_EQ(back.ns(), OdString(L"b"));
}

TEST(PropertyKeyTest, KeyOrderIgnoresTheCaseOfTheNameOnly) {
  const PropertyKeyLess less;
  // Two keys are equivalent under a strict weak order when neither is less than the other.
  const auto equivalent = [&](const PropertyKey& a, const PropertyKey& b) {
    return !less(a, b) && !less(b, a);
  };
  EXPECT_TRUE(equivalent(PropertyKey(L"Ns", L"Width"), PropertyKey(L"Ns", L"WIDTH")));
  // Namespaces compare with case, so "Ns" and "NS" stay distinct.
  EXPECT_FALSE(equivalent(PropertyKey(L"Ns", L"Width"), PropertyKey(L"NS", L"Width")));
  // Names decide first, whatever the namespaces.
  EXPECT_TRUE(less(PropertyKey(L"z", L"alpha"), PropertyKey(L"a", L"Beta")));
}

TEST(ObjectKeyTest, StoresTheIdFirstAndComparesByTheStoredFields) {
  // The constructor takes the type first, but the key holds it in the type field and the number in
  // id.
  const ObjectKey k(ObjectTypeWrapper::PropertySet, 7);
  EXPECT_EQ(k.id, 7u);
  EXPECT_EQ(k.type, ObjectTypeWrapper(ObjectTypeWrapper::PropertySet));
  // Ordered by id, then type.
  EXPECT_LT(ObjectKey(ObjectTypeWrapper::ValueDefinition, 1),
            ObjectKey(ObjectTypeWrapper::PropertyNamespace, 2));
  // With equal ids the type decides the order.
  EXPECT_LT(ObjectKey(ObjectTypeWrapper::PropertyNamespace, 2),
            ObjectKey(ObjectTypeWrapper::PropertySet, 2));
  // Same id with another type is another key, so the type is part of its identity.
  EXPECT_NE(ObjectKey(ObjectTypeWrapper::PropertySet, 2),
            ObjectKey(ObjectTypeWrapper::PropertyNamespace, 2));
}

TEST(ObjectTypeWrapperTest, ConvertsExactlyThroughTheTable) {
  struct Case {
    orvilib::ObjectType domain;
    ObjectTypeWrapper::ObjectType wrapper;
  } both[] = {
      {orvilib::kPropertyNamespace, ObjectTypeWrapper::PropertyNamespace},
      {orvilib::kPropertySet, ObjectTypeWrapper::PropertySet},
      {orvilib::kPropertyDefinition, ObjectTypeWrapper::PropertyDefinition},
      {orvilib::kValueDefinition, ObjectTypeWrapper::ValueDefinition},
      {orvilib::kUnknownObject, ObjectTypeWrapper::Unknown},
  };
  // Each listed pair must convert both ways, so these five types match one to one.
  for (const Case& c : both) {
    EXPECT_EQ(ObjectTypeWrapper::fromDomain(c.domain), c.wrapper);
    EXPECT_EQ(ObjectTypeWrapper::toDomain(c.wrapper), c.domain);
  }
  // Domain types without a wrapper counterpart collapse to Unknown, so converting them back does
  // not give the original.
  EXPECT_EQ(ObjectTypeWrapper::fromDomain(orvilib::kComposition), ObjectTypeWrapper::Unknown);
  EXPECT_EQ(ObjectTypeWrapper::fromDomain(orvilib::kAbstractDefinition),
            ObjectTypeWrapper::Unknown);
  // A value cast in from outside the listed cases maps to the domain's unknown object type.
  EXPECT_EQ(ObjectTypeWrapper::toDomain(static_cast<ObjectTypeWrapper::ObjectType>(7)),
            orvilib::kUnknownObject);
}

TEST(PropertyTypeTest, CopiesTheDomainNumbers) {
  const PropertyType single = PropertyType::Single(PropertyType::kDouble);
  EXPECT_EQ(single.structure, PropertyType::kSingle);
  EXPECT_EQ(single.toDomain(), orvilib::PropertyType::single(orvilib::PropertyType::kDouble));
  // The third constructor argument is not carried into the wrapper type: converting back gives
  // valueElement 0.
  const orvilib::PropertyType map(orvilib::PropertyType::kMap, orvilib::PropertyType::kString,
                                  orvilib::PropertyType::kInt32);
  const PropertyType back = PropertyType::fromDomain(map);
  EXPECT_EQ(back.structure, PropertyType::kMap);
  EXPECT_EQ(back.type, PropertyType::kString);
  EXPECT_EQ(back.toDomain().valueElement, 0);
}

TEST(NameOrderTest, IgnoresLetterCaseButNotOtherDifferences) {
  EXPECT_EQ(compareNamesNoCase(L"Width", L"wIDTH"), 0);
  // Case folding reaches letters beyond ASCII, so the umlaut pair compares equal.
  EXPECT_EQ(compareNamesNoCase(L"\u00c4rger", L"\u00e4RGER"), 0);  // Ärger, äRGER
  // Letters are compared folded, so "apple" sorts before "Banana" even though 'B' is below 'a' in
  // code units.
  EXPECT_LT(compareNamesNoCase(L"apple", L"Banana"), 0);
  EXPECT_GT(compareNamesNoCase(L"banana", L"Apple"), 0);
  // An accented letter is not folded to its base letter.
  EXPECT_NE(compareNamesNoCase(L"resume", L"r\u00e9sum\u00e9"), 0);  // accents count
  EXPECT_NE(compareNamesNoCase(L"a", L""), 0);
}

TEST(NameOrderTest, SortKeysAgreeWithTheComparisonAndFormAStrictWeakOrder) {
  std::vector<OdString> names = {L"Wall",  L"wall",  L"WALL-2", L"Wall-10",      L"\u00e9clat",
                                 L"Eclat", L"eclat", L"Zebra",  L"\u00df",       L"ss",
                                 L"",      L"a~b",   L"A~B",    L"\u4e2d\u6587", L"\U0001F600x",
                                 L"x",     L"X"};
  // Code points that are no Unicode scalar values must not break anything.
  names.push_back(OdString(std::wstring(1, static_cast<wchar_t>(0xD800))));
  // 0x110000 lies past the last Unicode code point, and it fits only where wchar_t is 32 bits
  // wide.
  names.push_back(OdString(std::wstring(1, static_cast<wchar_t>(0x110000))));
  // Every ordered pair is checked, so reflexivity, sign agreement with the sort key and
  // antisymmetry are tested over the same names.
  for (const OdString& a : names) {
    EXPECT_EQ(compareNamesNoCase(a, a), 0);
    for (const OdString& b : names) {
      SCOPED_TRACE(a.toUtf8() + " / " + b.toUtf8());
      const int c = compareNamesNoCase(a, b);
      const int k = nameSortKey(a).compare(nameSortKey(b));
      EXPECT_EQ(c < 0, k < 0);
      EXPECT_EQ(c == 0, k == 0);
      // Swapping the arguments must negate the result exactly, not just flip its sign.
      EXPECT_EQ(c, -compareNamesNoCase(b, a));
    }
  }
  // Sorting by keys and by the comparison gives the same order.
  std::mt19937 rng(7);
  // A fixed seed keeps the shuffle, and so any failure, the same on every run.
  std::shuffle(names.begin(), names.end(), rng);
  std::vector<OdString> byCompare = names, byKey = names;
  // stable_sort keeps names that compare equal, such as "Wall" and "wall", in their shuffled
  // order. Both sorts therefore give the same vector only if they also agree on which names are
  // equal.
  std::stable_sort(byCompare.begin(), byCompare.end(), [](const OdString& a, const OdString& b) {
    return compareNamesNoCase(a, b) < 0;
  });
  std::stable_sort(byKey.begin(), byKey.end(), [](const OdString& a, const OdString& b) {
    return nameSortKey(a) < nameSortKey(b);
  });
  EXPECT_EQ(byCompare, byKey);
}

}  // namespace
