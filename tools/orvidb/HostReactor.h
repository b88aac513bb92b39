#pragma once
// The library reactor orvidb installs as the host: it tells the user, on standard error,
// when a drawing's library file (primary or secondary) is missing or cannot be opened, and
// why, in the words of the drawing's library set (DocumentLibraries::openFailure). Everything else
// is the module's LibraryReactor as it is (handlers added by the verbs).
#include "ol_db/LibraryReactor.h"

namespace orvidb {

class HostReactor : public ol_db::LibraryReactor {
 public:
  void onLibraryFileMissing(OdDbDatabase* db, const OdString& path, ol_db::EDbType type) override;
  void onLibraryFileLoadingError(OdDbDatabase* db, const OdString& path,
                                 ol_db::EDbType type) override;
  void onLibraryFileUnknownError(OdDbDatabase* db, const OdString& path,
                                 ol_db::EDbType type) override;
};

}  // namespace orvidb
