/*
 * Tests loading a module through the dynamic linker and everything that loading leaves behind. The
 * first test loads sdk_test_module and files an object of the class it registers into a drawing
 * buffer. It then unloads the module and rereads the same buffer, where the object comes back as a
 * proxy that holds the same bytes. The module reports each stage into an environment variable,
 * which moduleState reads, so each test clears that variable first. The second test checks that
 * bad modules are refused with distinct error codes, and that a wrong API version is refused
 * before any module code runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "od/DbDatabase.h"
#include "od/DbDictionary.h"
#include "od/DbMemoryFiler.h"
#include "od/DbProxy.h"
#include "od/RxDynamicLinker.h"

namespace {
// Reads the state the module last wrote into the environment. An unset variable reads as empty, so
// "" means no module code has run.
std::string moduleState() {
  const char* s = std::getenv("SDK_TEST_MODULE_STATE");
  return s ? s : "";
}
const OdString kModuleDir = OdString(ORVI_BINARY_DIR "/bin");
}  // namespace

TEST(ModuleTest, LoadsThroughTheLinkerAndFilesItsClassInDrawings) {
  ::unsetenv("SDK_TEST_MODULE_STATE");
  OdRxModulePtr module = odrxDynamicLinker()->loadModule(L"sdk_test_module");
  ASSERT_FALSE(module.isNull());
  // "init" shows that loading ran initApp.
  EXPECT_EQ(moduleState(), "init");
  // A second load by full path must return the same object, not load the file again.
  EXPECT_EQ(odrxDynamicLinker()->loadModule(kModuleDir + L"/sdk_test_module.tx").get(),
            module.get())
      << "loading again gives the loaded module";
  EXPECT_NE(module->sysData(), nullptr);
  std::string file = module->moduleName().toUtf8();
  // Keeps the text after the last '/'. If there were no '/', rfind gives npos and npos + 1 wraps
  // to 0, so the whole name is compared.
  EXPECT_EQ(file.substr(file.rfind('/') + 1), "sdk_test_module.tx");
  // The smart pointer returned by the second load was a temporary, released at the end of its
  // statement, so only `module` holds a reference.
  EXPECT_EQ(module->numRefs(), 1);

  std::vector<OdUInt8> bytes;
  std::vector<OdUInt8> fields;
  {
    OdRxClass* cls = odrxClassDictionary()->getAt(L"SdkTestModuleWidget");
    ASSERT_NE(cls, nullptr);
    OdDbDatabasePtr db = OdDbDatabase::createObject();
    OdDbDictionaryPtr nod = db->getNamedObjectsDictionaryId().safeOpenObject(OdDb::kForWrite);
    OdDbObjectPtr widget = cls->create();
    nod->setAt(L"WIDGET", widget.get());
    OdStaticRxObject<OdDbMemoryFiler> f;
    widget->dwgOutFields(&f);
    // The reference bytes: the widget's own fields as filed. The reread widget and, later, the
    // proxy must give back exactly these.
    fields.assign(f.buffer(), f.buffer() + f.length());
    bytes = db->writeBuffer();
    // Read back while the module is still loaded, so the widget returns as its own class.
    OdDbDatabasePtr back = OdDbDatabase::readBuffer(bytes.data(), bytes.size());
    OdDbObjectPtr again =
        OdDbDictionary::cast(back->getNamedObjectsDictionaryId().safeOpenObject().get())
            ->getAt(L"WIDGET", OdDb::kForRead);
    ASSERT_FALSE(again.isNull());
    EXPECT_EQ(again->isA(), cls);
    // Cleared so the second filing starts from empty instead of appending to the first.
    f.clear();
    again->dwgOutFields(&f);
    EXPECT_EQ(std::vector<OdUInt8>(f.buffer(), f.buffer() + f.length()), fields);
    // Objects of the module die with their databases, before the module goes.
  }

  // `module` still holds a reference, so unloading is refused.
  EXPECT_FALSE(odrxDynamicLinker()->unloadModule(L"sdk_test_module")) << "still referenced";
  // Dropping the last reference lets the next unload succeed, which runs uninitApp.
  module.release();
  EXPECT_TRUE(odrxDynamicLinker()->unloadModule(L"sdk_test_module"));
  EXPECT_EQ(moduleState(), "uninit");
  EXPECT_FALSE(odrxClassDictionary()->has(L"SdkTestModuleWidget"));
  EXPECT_TRUE(odrxDynamicLinker()->getModule(L"sdk_test_module").isNull());

  // Without the module the widget is a proxy that keeps its record.
  OdDbDatabasePtr db = OdDbDatabase::readBuffer(bytes.data(), bytes.size());
  // With the class gone, the reader can only make proxies; exactly one is expected, the widget.
  OdArray<OdDbObjectId> proxies = db->objectIds(OdDbProxyObject::desc());
  ASSERT_EQ(proxies.size(), 1u);
  OdDbProxyObjectPtr proxy = proxies[0].safeOpenObject();
  EXPECT_EQ(proxy->originalClassName(), OdString(L"SdkTestModuleWidget"));
  // The proxy's data equals what the widget filed, so none of the record was lost.
  EXPECT_EQ(proxy->data(), fields);
}

TEST(ModuleTest, RefusesModulesOfAnotherApiVersionBeforeRunningThem) {
  ::unsetenv("SDK_TEST_MODULE_STATE");
  // Lets the bare file name below resolve. The search path is cleared at the end of the test so
  // later tests do not inherit it.
  odrxDynamicLinker()->addSearchPath(kModuleDir);
  try {
    // This file is built from sdk_test_module.cpp with SDK_TEST_WRONG_API, which declares API
    // 26.8.
    odrxDynamicLinker()->loadModule(L"sdk_test_module_wrongapi.tx");
    FAIL() << "module of API 26.8 loaded";
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eIncompatibleModule);
    EXPECT_NE(e.description().toUtf8().find("26.8"), std::string::npos) << e.what();
  }
  // Empty, not "created": the version was checked before the module's constructor ran.
  EXPECT_EQ(moduleState(), "") << "no module object was made";
  EXPECT_TRUE(odrxDynamicLinker()->loadedModules().empty());

  // Each case pairs a name to load with the error code its refusal must carry.
  struct Case {
    const char* name;
    OdResult code;
  } cases[] = {{"no_such_module", eModuleNotFound},
               {"/nonexistent/dir/x.tx", eModuleNotFound},
               {"libodsdk.so", eIncompatibleModule}};  // a library without entry points
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      odrxDynamicLinker()->loadModule(OdString(c.name));
      // Reaching this line means the load succeeded.
      FAIL();
    } catch (const OdError& e) {
      EXPECT_EQ(e.code(), c.code) << e.what();
    }
  }
  odrxDynamicLinker()->setSearchPath({});
}
