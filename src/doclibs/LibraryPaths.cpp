/*
 * Builds the paths of the support files and default libraries under the preferences provider's
 * roamable root, choosing imperial or metric by the drawing's MEASUREMENT, and stores a chosen
 * default back under the same choice. It also rewrites a drawing's relative external primary path
 * as an absolute one once that file has loaded into the in-memory file system. An external library
 * can also be found through the file finder and then loaded there.
 */
#include "ol_db/LibraryPaths.h"

#include <filesystem>
#include <system_error>

#include "ol_db/DbOrviLibManager.h"
#include "ol_db/DbPreferencesProvider.h"
#include "ol_db/FileFinder.h"
#include "orvilib/MemFs.h"
#include "tdx/ScopedWrite.h"

namespace ol_db {

namespace {

namespace fs = std::filesystem;

// `folder` with forward slashes, then `name`, with exactly one separator between them when
// the folder ends in one ("/" + name for an empty folder).
OdString joinFolder(const OdString& folder, const OdString& name) {
  OdString joined = folder;
  joined.replace(L"\\", L"/");
  if (joined.isEmpty() || joined.getAt(joined.getLength() - 1) != L'/') joined += L"/";
  return joined + name;
}

OdString supportFolder() {
  DbPreferencesProvider* provider = DbPreferencesProvider::getInstance();
  return provider ? joinFolder(provider->getRoamableRootFolder(), L"Support") : OdString();
}

bool isImperial(const OdDbDatabase* db) { return db && db->getMEASUREMENT() == 0; }

}  // namespace

// Without a provider the folder is empty and the result is the bare /orvilib.xml.
OdString initLibraryPath(OdDbDatabase*) { return supportFolder() + L"/orvilib.xml"; }

OdString unitsLibraryPath(OdDbDatabase*) { return supportFolder() + L"/orvilib_units.xml"; }

OdString hardcodedSecondaryLibraryPath(OdDbDatabase* db) {
  if (!DbPreferencesProvider::getInstance()) return OdString();
  return supportFolder() + (isImperial(db) ? L"/imperial.orvilib" : L"/metric.orvilib");
}

OdString defaultSecondaryLibraryPath(OdDbDatabase* db) {
  DbPreferencesProvider* provider = DbPreferencesProvider::getInstance();
  if (!provider) return OdString();
  OdString path =
      isImperial(db) ? provider->getDefaultOrvilibImperial() : provider->getDefaultOrvilibMetric();
  if (path.isEmpty()) path = hardcodedSecondaryLibraryPath(db);
  return path;
}

void storeDefaultSecondaryLibraryPath(const OdString& path, OdDbDatabase* db) {
  DbPreferencesProvider* provider = DbPreferencesProvider::getInstance();
  if (!provider || !db) return;
  if (isImperial(db))
    provider->setDefaultOrvilibImperial(path);
  else
    provider->setDefaultOrvilibMetric(path);
}

bool makePrimaryLibraryPathAbsolute(OdDbDatabase* db, const OdString& basePath) {
  if (!db) return false;
  const OdDbObjectId id = DbOrviLibManager::getInstance(*db);
  OdDbObjectPtr entry = id.openObject(OdDb::kForRead);
  if (entry.isNull()) return false;
  DbOrviLibManagerPtr manager = entry;  // OdError_NotThatKindOfClass for another class
  // An embedded primary has no file path to resolve.
  if (manager->isPrimaryLibraryEmbedded()) return false;

  const fs::path primary = fs::u8path(manager->primaryLibraryPath().toUtf8());
  if (primary.is_absolute()) return true;
  std::error_code ec;
  // Resolved against the folder of basePath: base /proj/a.dwg with ../lib/x.orvilib gives
  // /lib/x.orvilib after normalizing.
  const fs::path absolute =
      fs::absolute(fs::u8path(basePath.toUtf8()).parent_path() / primary, ec).lexically_normal();
  if (ec) return false;

  tdx::ScopedWrite write(manager.get());
  // The recorded path is changed only after the file has loaded, so a failed load leaves the
  // relative path in place.
  if (!orvilib::loadExternalDbToMemFs(absolute.u8string())) return false;
  manager->setPrimaryExternalPaths(OdString::fromUtf8(absolute.u8string()));
  return true;
}

bool findAndLoadExtDbToMemFs(const OdString& path, OdDbDatabase* db, OdString& found) {
  if (!FileFinder::getInstance()) return false;
  if (!findReferenceFile(found, path.c_str(), db)) return false;
  return orvilib::loadExternalDbToMemFs(found.toUtf8());
}

}  // namespace ol_db
