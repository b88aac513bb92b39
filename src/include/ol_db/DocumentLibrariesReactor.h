#pragma once
// DocumentLibrariesReactor: what the document library sets tell about their libraries. The
// sets call the reactor installed in orvilib::LibraryManager::instance() when it is one of
// these (LibraryReactor is), so that the sets need nothing of the handlers above them.
// Called on the drawing's thread, in the middle of the set's operation: a handler may ask the
// set about its state (openFailure() is set before a file notification), not change it.
#include "od/OdString.h"
#include "ol_db/EDbType.h"
#include "ol_db/Export.h"
#include "orvilib/IdMapping.h"

class OdDbDatabase;

namespace orvilib {
class Library;
}

namespace ol_db {

class OL_DB_API DocumentLibrariesReactor {
 public:
  virtual ~DocumentLibrariesReactor();

  // The installed library reactor if it hears the sets; else null.
  static DocumentLibrariesReactor* instance();

  // A replaced primary `previous` was copied into its successor; `mapping` holds the ids.
  virtual void onPrimaryCopy(OdDbDatabase* db, const orvilib::Library* previous,
                             const orvilib::IdMapping& mapping) = 0;
  // The set let go of `lib` (closed, or replaced).
  virtual void onClosed(OdDbDatabase* db, const orvilib::Library* lib) = 0;
  // A library file the drawing records could not be opened at a refresh: there is no such
  // file; it is no library that can be opened; any other cause (a folder, a file that may
  // not be read, an empty path).
  virtual void onLibraryFileMissing(OdDbDatabase* db, const OdString& path, EDbType type) = 0;
  virtual void onLibraryFileLoadingError(OdDbDatabase* db, const OdString& path, EDbType type) = 0;
  virtual void onLibraryFileUnknownError(OdDbDatabase* db, const OdString& path, EDbType type) = 0;

 protected:
  DocumentLibrariesReactor() = default;
  DocumentLibrariesReactor(const DocumentLibrariesReactor&) = default;
  DocumentLibrariesReactor& operator=(const DocumentLibrariesReactor&) = default;
};

}  // namespace ol_db
