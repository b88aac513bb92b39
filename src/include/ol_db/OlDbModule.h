#pragma once
// The module object of orvilib_db.tx. The SDK builds it through odrxCreateModuleObject (one
// per process; the object is an OdRxWin32Module<OlDbModule, OlDbModule>), then calls initApp;
// uninitApp runs before unloading, then deleteModule.
//
// initApp: registers the "memvfs://" in-memory files with SQLite, registers the class
// DbOrviLibManager ("OrviLibManager"), and installs the default FileFinder and
// DbPreferencesProvider. uninitApp undoes these in reverse order. The defaults live as long
// as the module object, so a host may install its own singletons after initApp.
#include <memory>

#include "od/RxModule.h"
#include "ol_db/DbPreferencesProvider.h"
#include "ol_db/Export.h"
#include "ol_db/FileFinder.h"

namespace ol_db {

class OL_DB_API OlDbModule : public OdRxModule {
 public:
  // OdError 314 when DbOrviLibManager is registered already (then nothing stays registered
  // by this call).
  void initApp() override;
  // OdError 255 when DbOrviLibManager is not registered.
  void uninitApp() override;

  // The defaults that initApp installs.
  FileFinder* defaultFileFinder() const { return m_fileFinder.get(); }
  DbPreferencesProvider* defaultPreferencesProvider() const { return m_preferences.get(); }

 protected:
  OlDbModule();
  ~OlDbModule() override;

 private:
  std::shared_ptr<FileFinder> m_fileFinder;
  std::shared_ptr<DbPreferencesProvider> m_preferences;
};

}  // namespace ol_db
