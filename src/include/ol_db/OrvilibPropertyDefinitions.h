#pragma once
// The palette definitions of library materials and compositions: a fixed set of static
// definitions per class (one per field the domain library exposes) and one dynamic
// definition per custom value an object carries. A definition reads and writes the
// in-memory object the palette passes in; it never saves: whoever supplied the object
// decides whether and when to store it.
//
// Refused values: a definition's setValue answers false, and leaves the object as it was,
// for an object of another class, a read-only property, a value of a kind the property does
// not take, or a value out of its range (a negative or non-finite density, specific heat,
// conductivity or ply thickness; a default function outside 0..6; a ply index that names no
// ply of the composition; a composition type the composition's library does not hold).
//
// Identity: every GUID is a name-based UUID (version 5) under a namespace made from the URL
// name space and kOrganisationUriRoot followed by a fixed path; stored palette settings
// depend on them, so neither the root nor the paths may change.
#include <vector>

#include "oa/PropertyDefinition.h"
#include "ol_db/Export.h"
#include "zrutils/UUID.h"
#include "zrutils/ZrSmartPtr.h"

class OdRxClass;
namespace orvilib {
class CustomProperty;
class Library;
}  // namespace orvilib

namespace ol_db {

// The organisation URI root of every GUID this module publishes.
OL_DB_API extern const char* const kOrganisationUriRoot;

// The UUID of `root + path` in the URL name space (e.g. path "/properties/ol_db/Orvilib").
OL_DB_API ut::UUID orvilibNamespaceUuid(const char* path);

// Appends the top-level static definitions of materials (23) / compositions (11), in the
// order the palette lists them. The definitions are made on the first call (their labels in
// the language active then) and shared afterwards.
OL_DB_API void getMaterialPropertyDefinitions(oa::PropertyDefinition::List& out);
OL_DB_API void getCompositionPropertyDefinitions(oa::PropertyDefinition::List& out);

// The static definition of the property `name` ("Density", "CutPatternName") for objects of
// `owner` (orvilib::Material::desc() or orvilib::Composition::desc()); empty when the class
// has no such property. "Name", "Description" and "Comments" exist for both classes (one
// GUID each); the pattern details ("CutPatternScale", ...) are answered here although the
// palette reaches them only as children of their pattern type.
OL_DB_API oa::PropertyDefinition::Ptr getOrvilibStaticPropertyDefinition(const OdString& name,
                                                                         const OdRxClass* owner);

// The quantity a property's value measures, which fixes the unit it is shown in.
enum EPropertyUnit : int {
  kUnitNone = 0,                 // texts, choices, flags, ply indices, counts, pattern details
  kUnitLength = 1,               // in the unit of the object's library
  kUnitDensity = 2,              // SI: kg/m3
  kUnitSpecificHeat = 3,         // SI: J/(kg K)
  kUnitThermalConductivity = 4,  // SI: W/(m K)
};

// The unit of `definition`'s values: its property's for a static definition of this module
// (a pattern detail under its type included); kUnitNone for a custom value's definition and
// for every definition this module did not make.
OL_DB_API EPropertyUnit getOrvilibPropertyUnit(const oa::PropertyDefinition& definition);

// The symbol a value of `unit` is shown with: the SI symbol of a physical quantity (the domain
// library keeps them in SI units), "mm" or "in" for a length after `library`'s unit. Null for
// kUnitNone, and for a length without a library.
OL_DB_API const char* orvilibUnitSymbol(EPropertyUnit unit, const orvilib::Library* library);

// A new definition of the custom value of `property` on materials / compositions: global
// name "Material" / "Composition" followed by the property's name, local name the name
// itself, in the "Custom" namespace. Empty for a null property.
OL_DB_API oa::PropertyDefinition::Ptr createMaterialCustomPropertyDefinition(
    const ZrSmartPtr<orvilib::CustomProperty>& property);
OL_DB_API oa::PropertyDefinition::Ptr createCompositionCustomPropertyDefinition(
    const ZrSmartPtr<orvilib::CustomProperty>& property);

}  // namespace ol_db
