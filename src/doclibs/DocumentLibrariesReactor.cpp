/*
 * Returns the library manager's reactor as a DocumentLibrariesReactor; null when that reactor is
 * absent or of another kind.
 */
#include "ol_db/DocumentLibrariesReactor.h"

#include "orvilib/LibraryManager.h"

namespace ol_db {

DocumentLibrariesReactor::~DocumentLibrariesReactor() = default;

DocumentLibrariesReactor* DocumentLibrariesReactor::instance() {
  return dynamic_cast<DocumentLibrariesReactor*>(orvilib::LibraryManager::instance().reactor());
}

}  // namespace ol_db
