/*
 * Maps an integer object type code to a translated display name for the user.
 */
#include "ol_db/ObjectTypeNames.h"

#include "ol_db/Translate.h"

namespace ol_db {

// Each text is written out inside tr() so that xgettext finds it.
OdString objectTypeDisplayName(int type) {
  // Codes missing from the list, such as 8 to 10, 12, 0, negatives or anything above 44, get the
  // "unknown object type" text.
  switch (type) {
    case 1: return tr(L"Tag");
    case 2: return tr(L"Asset");
    case 3: return tr(L"Material Type");
    case 4: return tr(L"Material");
    case 5: return tr(L"Composition");
    case 6: return tr(L"Custom Property");
    case 7: return tr(L"Layer");
    case 11: return tr(L"Physical Asset");
    case 13: return tr(L"Information Asset");
    case 14: return tr(L"Bim Asset");
    case 15: return tr(L"Profile Standard");
    case 16: return tr(L"Profile Name");
    case 17: return tr(L"Profile");
    case 18: return tr(L"Custom Profile");
    case 19: return tr(L"Parametrized Profile");
    case 20: return tr(L"Circle Profile");
    case 21: return tr(L"Circle Hollow Profile");
    case 22: return tr(L"Ellipse Profile");
    case 23: return tr(L"Rectangle Profile");
    case 24: return tr(L"Rectangle Hollow Profile");
    case 25: return tr(L"Rounded Rectangle Profile");
    case 26: return tr(L"Trapezium Profile");
    case 27: return tr(L"Crane Rail A-Shape Profile");
    case 28: return tr(L"Crane Rail F-Shape Profile");
    case 29: return tr(L"T-Shape Profile");
    case 30: return tr(L"Z-Shape Profile");
    case 31: return tr(L"C-Shape Profile");
    case 32: return tr(L"U-Shape Profile");
    case 33: return tr(L"L-Shape Profile");
    case 34: return tr(L"I-Shape Profile");
    case 35: return tr(L"Asymmetric I-Shape Profile");
    case 36: return tr(L"Composition Type");
    case 37: return tr(L"Measure");
    case 38: return tr(L"Unit");
    case 39: return tr(L"Property Namespace");
    case 40: return tr(L"Entity Type");
    case 41: return tr(L"Abstract Definition");
    case 42: return tr(L"Property Definition");
    case 43: return tr(L"Value Definition");
    case 44: return tr(L"Property Set");
    default: return tr(L"unknown object type");
  }
}

}  // namespace ol_db
