// Display names of the domain library's object types, in English and through a catalogue.
#include <gtest/gtest.h>

#include <climits>

#include "common/GermanCatalogue.h"
#include "ol_db/ObjectTypeNames.h"

namespace {

using ol_db::objectTypeDisplayName;

// Checks objectTypeDisplayName, which turns a type number of the domain library into a display
// name. Each known number has its English name, and any other number gives "unknown object type".
// While a translation catalogue is loaded, the same calls return translated names. The first test
// requires that no translations are installed, and the second restores that state by letting its
// catalogue go out of scope.
TEST(ObjectTypeNamesTest, EveryTypeNumberHasItsName) {
  // With no translations installed the names come back untranslated, so the English texts below
  // hold.
  ASSERT_EQ(wxTranslations::Get(), nullptr);
  const struct {
    int type;
    const wchar_t* name;
  } cases[] = {
      {1, L"Tag"},
      {2, L"Asset"},
      {3, L"Material Type"},
      {4, L"Material"},
      {5, L"Composition"},
      {6, L"Custom Property"},
      {7, L"Layer"},
      {11, L"Physical Asset"},
      {13, L"Information Asset"},
      {14, L"Bim Asset"},
      {15, L"Profile Standard"},
      {16, L"Profile Name"},
      {17, L"Profile"},
      {18, L"Custom Profile"},
      {19, L"Parametrized Profile"},
      {20, L"Circle Profile"},
      {21, L"Circle Hollow Profile"},
      {22, L"Ellipse Profile"},
      {23, L"Rectangle Profile"},
      {24, L"Rectangle Hollow Profile"},
      {25, L"Rounded Rectangle Profile"},
      {26, L"Trapezium Profile"},
      {27, L"Crane Rail A-Shape Profile"},
      {28, L"Crane Rail F-Shape Profile"},
      {29, L"T-Shape Profile"},
      {30, L"Z-Shape Profile"},
      {31, L"C-Shape Profile"},
      {32, L"U-Shape Profile"},
      {33, L"L-Shape Profile"},
      {34, L"I-Shape Profile"},
      {35, L"Asymmetric I-Shape Profile"},
      {36, L"Composition Type"},
      {37, L"Measure"},
      {38, L"Unit"},
      {39, L"Property Namespace"},
      {40, L"Entity Type"},
      {41, L"Abstract Definition"},
      {42, L"Property Definition"},
      {43, L"Value Definition"},
      {44, L"Property Set"},
      // Numbers that name no type.
      {0, L"unknown object type"},
      {8, L"unknown object type"},
      {9, L"unknown object type"},
      {10, L"unknown object type"},
      {12, L"unknown object type"},
      {45, L"unknown object type"},
      {-1, L"unknown object type"},
      {INT_MIN, L"unknown object type"},
      {INT_MAX, L"unknown object type"},
  };
  for (const auto& c : cases) {
    // Gaps between known numbers, 0, negative numbers and both int limits must fall back to the
    // unknown name.
    SCOPED_TRACE(c.type);
    EXPECT_EQ(objectTypeDisplayName(c.type), OdString(c.name));
  }
}

TEST(ObjectTypeNamesTest, NamesAreTranslatedOnEveryCall) {
  EXPECT_EQ(objectTypeDisplayName(5), OdString(L"Composition"));
  {
    // The catalogue is in force for this block only. The calls below pick it up with no reset,
    // because the name is translated on each call.
    Catalogue german("de");
    ASSERT_TRUE(german.loaded());
    EXPECT_EQ(objectTypeDisplayName(5), OdString(L"Schichtaufbau"));
    EXPECT_EQ(objectTypeDisplayName(44), OdString(L"Eigenschaftssatz"));
    EXPECT_EQ(objectTypeDisplayName(37), OdString(L"Messgr\u00F6\u00DFe"));
    EXPECT_EQ(objectTypeDisplayName(12), OdString(L"unbekannter Objekttyp"));
    // Unknown numbers share one translated text.
    EXPECT_EQ(objectTypeDisplayName(45), objectTypeDisplayName(12));
  }
  // The catalogue is gone: English again.
  EXPECT_EQ(objectTypeDisplayName(5), OdString(L"Composition"));
}

}  // namespace
