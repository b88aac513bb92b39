#include "ol_db/OlDbModule.h"

#include "ol_db/DbOrviLibManager.h"
#include "orvilib/memvfs.h"

namespace ol_db {

OlDbModule::OlDbModule()
    : m_fileFinder(std::make_shared<FileFinder>()),
      m_preferences(std::make_shared<DbPreferencesProvider>()) {}

OlDbModule::~OlDbModule() = default;

void OlDbModule::initApp() {
  orvilib::register_memvfs();
  try {
    DbOrviLibManager::rxInit();
  } catch (...) {
    // A second initApp must not leave an extra VFS registration behind.
    orvilib::unregister_memvfs();
    throw;
  }
  FileFinder::setInstance(m_fileFinder.get());
  DbPreferencesProvider::setInstance(m_preferences.get());
}

void OlDbModule::uninitApp() {
  DbPreferencesProvider::setInstance(nullptr);
  FileFinder::setInstance(nullptr);
  DbOrviLibManager::rxUninit();
  orvilib::unregister_memvfs();
}

}  // namespace ol_db

// The entry points: odrxCreateModuleObject (one module object per process, built on the first
// call, which clears the caller's handle; later calls leave it alone) and odrxGetAPIVersion
// (26.9). deleteModule forgets the object before it goes.
using ol_db::OlDbModule;
ODRX_DEFINE_DYNAMIC_MODULE(OlDbModule)
