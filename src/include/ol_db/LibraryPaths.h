#pragma once
// Where library files are: the support folder ("Support" under the roamable root of the
// installed DbPreferencesProvider) with the initial-content and units files, the default
// secondary library of imperial and metric drawings, and re-anchoring a relative external
// primary library. Without an installed provider every default path is empty; without an
// installed FileFinder every lookup fails. Nothing here throws, except the read check of
// makePrimaryLibraryPathAbsolute (OdError 61) and OdError_NotThatKindOfClass for a
// dictionary entry "ORVI_LIB_MANAGER" that is not a DbOrviLibManager.
#include "od/DbDatabase.h"
#include "od/OdString.h"
#include "ol_db/Export.h"

namespace ol_db {

// Support folder + "/orvilib.xml" (just "/orvilib.xml" without a provider).
OL_DB_API OdString initLibraryPath(OdDbDatabase* db);
// Support folder + "/orvilib_units.xml" (just "/orvilib_units.xml" without a provider).
OL_DB_API OdString unitsLibraryPath(OdDbDatabase* db);
// Support folder + "/imperial.orvilib" for an imperial drawing (MEASUREMENT 0), else
// "/metric.orvilib" (also for a null drawing); empty without a provider.
OL_DB_API OdString hardcodedSecondaryLibraryPath(OdDbDatabase* db);
// The provider's default library for the drawing's unit system, or the built-in one when that
// is empty; empty without a provider.
OL_DB_API OdString defaultSecondaryLibraryPath(OdDbDatabase* db);
// Remembers `path` as the provider's default for the drawing's unit system (nothing without
// a provider or a drawing).
OL_DB_API void storeDefaultSecondaryLibraryPath(const OdString& path, OdDbDatabase* db);
// Re-anchors a relative external primary path at the folder of `basePath` (the file the path
// was relative to, e.g. where the drawing was before it moved), loads that file into memory
// and makes it the cached external primary. True when the path is absolute already (nothing
// changed) or the file was loaded; false for no drawing, no manager, an embedded primary, or
// a file that cannot be loaded.
OL_DB_API bool makePrimaryLibraryPathAbsolute(OdDbDatabase* db, const OdString& basePath);
// The installed finder looks `path` up for `db` into `found`, and the file found is loaded
// into memory (orvilib::loadExternalDbToMemFs). False when there is no finder, nothing is
// found or the load fails.
OL_DB_API bool findAndLoadExtDbToMemFs(const OdString& path, OdDbDatabase* db, OdString& found);

}  // namespace ol_db
