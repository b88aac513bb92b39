#include "HostReactor.h"

#include <cstdio>
#include <string>

#include "od/DbDatabase.h"

namespace orvidb {
namespace {

const char* role(ol_db::EDbType type) {
  return type == ol_db::kDbPrimary ? "primary" : "secondary";
}

std::string drawingName(OdDbDatabase* db) {
  const std::string name = db ? db->getFilename().toUtf8() : std::string();
  return name.empty() ? std::string("the drawing") : name;
}

void warn(OdDbDatabase* db, const OdString& path, ol_db::EDbType type, const char* what) {
  std::fprintf(stderr, "orvidb: warning: %s library file %s of %s %s\n", role(type),
               path.toUtf8().c_str(), drawingName(db).c_str(), what);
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
