// The module as the SDK loads it: entry points, registration, singletons, module name.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sqlite3.h>

#include "od/DbDatabase.h"
#include "od/RxDynamicLinker.h"
#include "ol_db/DbOrviLibManager.h"
#include "ol_db/DbPreferencesProvider.h"
#include "ol_db/FileFinder.h"
#include "ol_db/OlDbModule.h"

// Tests the orvilib_db module as the dynamic linker loads it. Loading registers OrviLibManager and
// installs default FileFinder and DbPreferencesProvider instances owned by the module object;
// unloading takes all of it back. The entry points declared here are called directly to check the
// API version, and that a repeat call returns the one live module object. Each test assumes the
// module starts unloaded, so each unloads it before ending.
extern "C" OdRxModule* odrxCreateModuleObject(void*& handle);
extern "C" void odrxGetAPIVersion(int& major, int& minor, int& a, int& b);

namespace {

using namespace ol_db;

bool classRegistered() { return odrxClassDictionary()->has(L"OrviLibManager"); }

TEST(ModuleTest, LoadingInitialisesAndUnloadingUndoesIt) {
  // Each test starts unloaded, because the tests before it unload at their end.
  ASSERT_FALSE(classRegistered());
  ASSERT_EQ(FileFinder::getInstance(), nullptr);
  {
    OdRxModulePtr module = odrxDynamicLinker()->loadModule(L"orvilib_db.tx");
    ASSERT_FALSE(module.isNull());
    auto* ol = dynamic_cast<OlDbModule*>(module.get());
    ASSERT_NE(ol, nullptr);
    EXPECT_TRUE(classRegistered());
    // The installed singletons are objects the module itself holds.
    EXPECT_EQ(FileFinder::getInstance(), ol->defaultFileFinder());
    EXPECT_EQ(DbPreferencesProvider::getInstance(), ol->defaultPreferencesProvider());
    EXPECT_NE(FileFinder::getInstance(), nullptr);

    OdRxClass* cls = DbOrviLibManager::desc();
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->name(), OdString(L"OrviLibManager"));
    EXPECT_EQ(cls->dxfName(), OdString(L"OrviLibManager"));
    EXPECT_EQ(cls->appName(), OdString(L"OrviLibDbModule|Description: Tavrin OrviLib Db Module"));
    EXPECT_EQ(cls->myParent(), OdDbObject::desc());
    int maint = 0;
    // Returns the class version and writes the maintenance version into maint.
    EXPECT_EQ(cls->getClassVersion(&maint), 33);
    EXPECT_EQ(maint, 55);
    EXPECT_EQ(cls->proxyFlags(), 0x401);
    EXPECT_EQ(cls->customFlags(), 0);
    EXPECT_EQ(cls->appNameCallbackPtr(), nullptr);

    // The module's file is this very module, by its full path.
    const std::string name = module->moduleName().toUtf8();
    EXPECT_EQ(name.front(), '/');
    EXPECT_EQ(name.substr(name.rfind('/') + 1), "orvilib_db.tx");
    Dl_info info{};
    // dladdr names the shared object that contains this entry point. It must be the same file the
    // linker reports, so the call resolves into the loaded module.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&odrxCreateModuleObject), &info), 0);
    EXPECT_EQ(name, info.dli_fname);
  }
  // Unloaded by name without the .tx extension.
  ASSERT_TRUE(odrxDynamicLinker()->unloadModule(L"orvilib_db"));
  EXPECT_FALSE(classRegistered());
  EXPECT_EQ(FileFinder::getInstance(), nullptr);
  EXPECT_EQ(DbPreferencesProvider::getInstance(), nullptr);
}

TEST(ModuleTest, EntryPointsGiveOneModuleObjectAndVersion26_9) {
  int v[4] = {-1, -1, -1, -1};
  odrxGetAPIVersion(v[0], v[1], v[2], v[3]);
  EXPECT_EQ(v[0], 26);
  EXPECT_EQ(v[1], 9);
  EXPECT_EQ(v[2], 0);
  EXPECT_EQ(v[3], 0);

  OdRxModulePtr module = odrxDynamicLinker()->loadModule(L"orvilib_db.tx");
  ASSERT_FALSE(module.isNull());
  int marker = 0;
  void* handle = &marker;
  // The module object already exists, so this returns it and does not touch the handle.
  OdRxModule* again = odrxCreateModuleObject(handle);
  EXPECT_EQ(again, module.get());
  EXPECT_EQ(handle, &marker) << "a second call leaves the handle alone";
  module.release();
  ASSERT_TRUE(odrxDynamicLinker()->unloadModule(L"orvilib_db"));

  // Unloading deleted the object: the next call builds a new one and clears the handle.
  OdRxModule* fresh = odrxCreateModuleObject(handle);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(handle, nullptr);
  // The new object is held by no one, so it is deleted by hand with deleteModule.
  EXPECT_EQ(fresh->numRefs(), 0);
  fresh->deleteModule();
}

TEST(ModuleTest, SecondInitAppFailsWith314AndRegistersNothingMore) {
  OdRxModulePtr module = odrxDynamicLinker()->loadModule(L"orvilib_db.tx");
  ASSERT_FALSE(module.isNull());
  try {
    // Loading has already run initApp once.
    module->initApp();
    FAIL() << "initApp twice must fail";
  } catch (const OdError& e) {
    // 314 is the code that RxClassTest's duplicate registration raises as eDuplicateRxClass.
    EXPECT_EQ(e.code(), 314);
  }
  EXPECT_TRUE(classRegistered());
  // The second initApp failed, but what the first one registered still stands.
  EXPECT_NE(sqlite3_vfs_find("memvfs"), nullptr);
  module.release();
  ASSERT_TRUE(odrxDynamicLinker()->unloadModule(L"orvilib_db"));
  EXPECT_FALSE(classRegistered());
  // The failed initApp took its VFS registration back: unloading leaves none.
  EXPECT_EQ(sqlite3_vfs_find("memvfs"), nullptr);
}

TEST(ModuleTest, HostsMayReplaceTheSingletonsAndTheDefaultsStayAlive) {
  OdRxModulePtr module = odrxDynamicLinker()->loadModule(L"orvilib_db.tx");
  ASSERT_FALSE(module.isNull());
  // The default instance, owned by the module object.
  DbPreferencesProvider* defaults = DbPreferencesProvider::getInstance();
  DbPreferencesProvider mine;
  mine.setRoamableRootFolder(L"/host/root");
  DbPreferencesProvider::setInstance(&mine);
  EXPECT_EQ(DbPreferencesProvider::getInstance()->getRoamableRootFolder(), OdString(L"/host/root"));
  defaults->setDefaultOrvilibMetric(L"m.orvilib");  // still alive inside the module object
  EXPECT_EQ(defaults->getDefaultOrvilibMetric(), OdString(L"m.orvilib"));
  module.release();
  ASSERT_TRUE(odrxDynamicLinker()->unloadModule(L"orvilib_db"));
  // Unloading clears the instance even though it points at the host's object.
  EXPECT_EQ(DbPreferencesProvider::getInstance(), nullptr);
}

// An app-name callback that ignores its class and version and always gives "renamed".
void renameApp(const OdRxClass*, OdString& name, int) { name = L"renamed"; }

// Like codeOf in RxClassTest, but returns a plain int, with 0 when nothing is thrown.
int errorCode(void (*f)()) {
  try {
    f();
  } catch (const OdError& e) {
    return e.code();
  }
  return 0;
}

TEST(ModuleTest, ClassRegistrationRules) {
  ASSERT_FALSE(classRegistered());
  // 255 is the code RxClassTest names eUnregisteredClass.
  EXPECT_EQ(errorCode([] { DbOrviLibManager::createObject(); }), 255);
  EXPECT_EQ(errorCode([] { DbOrviLibManager::rxUninit(); }), 255);

  // Registered directly, without loading the module.
  DbOrviLibManager::rxInit(&renameApp);
  EXPECT_EQ(DbOrviLibManager::desc()->appNameCallbackPtr(), &renameApp);
  // appNameForSave goes through the installed callback.
  EXPECT_EQ(DbOrviLibManager::desc()->appNameForSave(0), OdString(L"renamed"));
  EXPECT_EQ(errorCode([] { DbOrviLibManager::rxInit(); }), 314);
  DbOrviLibManagerPtr m = DbOrviLibManager::createObject();
  EXPECT_EQ(m->isA(), DbOrviLibManager::desc());
  EXPECT_TRUE(m->isKindOf(OdDbObject::desc()));
  // The instance is released before its class is unregistered.
  m.release();
  DbOrviLibManager::rxUninit();
  EXPECT_FALSE(classRegistered());
  EXPECT_EQ(DbOrviLibManager::desc(), nullptr);
}

}  // namespace
