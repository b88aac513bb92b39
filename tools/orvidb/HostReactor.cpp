#include "HostReactor.h"

#include <cstdio>
#include <string>

#include "od/DbDatabase.h"
#include "ol_db/DocumentLibraries.h"
#include "ol_db/DocumentLibrariesManager.h"

namespace orvidb {
namespace {

const char* role(ol_db::EDbType type) {
  return type == ol_db::kDbPrimary ? "primary" : "secondary";
}

std::string drawingName(OdDbDatabase* db) {
  const std::string name = db ? db->getFilename().toUtf8() : std::string();
  return name.empty() ? std::string("the drawing") : name;
}

// The module's own words for why it could not open the file, when the drawing's set has
// them. The registry is only looked in: a set made here would open the libraries again.
std::string failureOf(OdDbDatabase* db, ol_db::EDbType type) {
  for (auto it = ol_db::docLibs_begin(); it != ol_db::docLibs_end(); ++it)
    if (it->first == db && it->second) return it->second->openFailure(type).toUtf8();
  return std::string();
}

void warn(OdDbDatabase* db, const OdString& path, ol_db::EDbType type, const char* what) {
  const std::string why = failureOf(db, type);
  std::fprintf(stderr, "orvidb: warning: %s library file %s of %s %s\n", role(type),
               path.toUtf8().c_str(), drawingName(db).c_str(), why.empty() ? what : why.c_str());
}

}  // namespace

void HostReactor::onLibraryFileMissing(OdDbDatabase* db, const OdString& path,
                                       ol_db::EDbType type) {
  warn(db, path, type, "was not found");
}

void HostReactor::onLibraryFileLoadingError(OdDbDatabase* db, const OdString& path,
                                            ol_db::EDbType type) {
  warn(db, path, type, "is not a library that can be opened");
}

void HostReactor::onLibraryFileUnknownError(OdDbDatabase* db, const OdString& path,
                                            ol_db::EDbType type) {
  // A drawing that records no secondary library raises this with an empty path before the
  // default one is opened: nothing went wrong that the user should hear about.
  if (path.isEmpty()) return;
  warn(db, path, type, "could not be opened");
}

}  // namespace orvidb
