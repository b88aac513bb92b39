#pragma once
// What a library of a drawing is given when it is made, and how its profiles are kept in step
// with the secondary library. The per-drawing library set calls these when it creates or
// opens libraries. Missing or unreadable support files are not errors: the library gets less.
// Exceptions of the domain library (orvilib::Exception) pass to the caller.
#include <memory>

#include "od/DbDatabase.h"
#include "ol_db/Export.h"

namespace orvilib {
class Library;
}

namespace ol_db {

// A new library: the initial content (the support file orvilib.xml with its locale, region
// and unit; without that file the fourteen built-in material types, by their translated
// names), then the units of the support file orvilib_units.xml with default units for the
// drawing's units (INSUNITS, MEASUREMENT), then the property namespace "User".
OL_DB_API void prepareNewLibrary(const std::shared_ptr<orvilib::Library>& library,
                                 OdDbDatabase* db);

// A library that has no property namespace: the units and default units, then "User".
OL_DB_API void giveUnitsAndUserNamespace(const std::shared_ptr<orvilib::Library>& library,
                                         OdDbDatabase* db);

// Rescales each profile of `primary` that is a scaled copy of a same-sized profile of the
// same class in `secondary` (as a profile copied between libraries of different units
// without conversion is), and saves it. The two are compared in the primary's unit, so a
// profile that equals its counterpart after conversion is left alone. Nothing happens
// when either library is missing.
OL_DB_API void reconcileProfiles(const std::shared_ptr<orvilib::Library>& primary,
                                 const std::shared_ptr<orvilib::Library>& secondary);

}  // namespace ol_db
