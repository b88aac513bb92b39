// Loads the module as a host does, opens a new drawing's libraries and reads from both.
// Usage: consumer ROAMABLE_ROOT MODULE_FOLDER. Prints what it found; exit 0 when both
// libraries opened.
#include <cstdio>
#include <vector>

#include "od/DbDatabase.h"
#include "od/RxDynamicLinker.h"
#include "ol_db/DbPreferencesProvider.h"
#include "ol_db/DocumentLibraries.h"
#include "ol_db/DocumentLibrariesManager.h"
#include "orvilib/Library.h"
#include "orvilib/Material.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: consumer ROAMABLE_ROOT MODULE_FOLDER\n");
    return 2;
  }
  odrxDynamicLinker()->addSearchPath(OdString::fromUtf8(argv[2]));
  odrxDynamicLinker()->loadModule(L"orvilib_db.tx");
  ol_db::DbPreferencesProvider::getInstance()->setRoamableRootFolder(OdString::fromUtf8(argv[1]));
  OdDbDatabasePtr db = OdDbDatabase::createObject();
  db->setMEASUREMENT(OdDb::kMetric);
  ol_db::DocumentLibraries* libs = ol_db::docLibs(db.get());
  if (!libs) return 1;
  libs->initialize();
  const auto primary = libs->primary();
  const auto secondary = libs->secondary();
  std::vector<ZrSmartPtr<orvilib::MaterialType>> types;
  if (primary) primary->get(types);
  std::printf("primary: %zu material types; secondary: %s\n", types.size(),
              secondary ? secondary->path().c_str() : "none");
  const bool ok = primary && secondary && !types.empty();
  db.release();
  odrxDynamicLinker()->unloadModule(L"orvilib_db.tx");
  return ok ? 0 : 1;
}
