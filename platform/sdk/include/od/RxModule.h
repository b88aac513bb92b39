#pragma once
#include <atomic>

#include "od/OdExport.h"
#include "od/OdString.h"
#include "od/RxObject.h"

// SDK interface version that loadable modules must be built for (odrxGetAPIVersion).
#define ODRX_API_VERSION_MAJOR 26
#define ODRX_API_VERSION_MINOR 9

// A loadable module (a ".tx" file). The dynamic linker creates it through the module's
// odrxCreateModuleObject, calls initApp after loading and uninitApp before unloading, then
// deleteModule. A module class derives from OdRxModule and implements initApp/uninitApp;
// OdRxWin32Module supplies the rest.
class ODSDK_API OdRxModule : public OdRxObject {
 public:
  ODRX_DECLARE_MEMBERS(OdRxModule);
  // The module's instance handle (what odrxCreateModuleObject was given).
  virtual void* sysData() = 0;
  virtual void deleteModule() = 0;
  virtual void initApp() = 0;
  virtual void uninitApp() = 0;
  // Full path of the module file.
  virtual OdString moduleName() const = 0;

 protected:
  OdRxModule() = default;
};
typedef OdSmartPtr<OdRxModule> OdRxModulePtr;

// Full path of the loaded file that holds `address` (any function or object of the module),
// or the file of the dynamic-loader handle when the address gives none. Empty when unknown.
ODSDK_API OdString odrxModuleFileName(void* handle, const void* address);

// The module object that is actually created (named after the host's Windows wrapper):
// addRef/release/numRefs work on an atomic lock count, release never deletes; the object
// goes with deleteModule. A module that must forget a static pointer to its object does so
// in its destructor.
template <class T, class TInterface = T>
class OdRxWin32Module : public T {
 public:
  explicit OdRxWin32Module(void* hModule) : m_hModule(hModule) {}
  void addRef() override { m_nLockCount.fetch_add(1, std::memory_order_relaxed); }
  void release() override { m_nLockCount.fetch_sub(1, std::memory_order_acq_rel); }
  long numRefs() const override { return m_nLockCount.load(std::memory_order_relaxed); }
  void* sysData() override { return m_hModule; }
  void deleteModule() override { delete this; }
  OdString moduleName() const override {
    return odrxModuleFileName(m_hModule, reinterpret_cast<const void*>(&OdRxWin32Module::anchor));
  }

 private:
  static void anchor() {}
  std::atomic<int> m_nLockCount{0};
  void* m_hModule;
};

// Defines a module's two entry points for ModuleClass (one module object per process):
//   OdRxModule* odrxCreateModuleObject(void*& handle)   -- the object, built on first call
//                                                          (then the handle is cleared)
//   void odrxGetAPIVersion(int&, int&, int&, int&)      -- 26, 9, 0, 0
#define ODRX_DEFINE_DYNAMIC_MODULE(ModuleClass) \
  ODRX_DEFINE_MODULE_OBJECT(ModuleClass)        \
  ODRX_DEFINE_API_VERSION(ODRX_API_VERSION_MAJOR, ODRX_API_VERSION_MINOR)

// odrxCreateModuleObject alone: the module object is OdRxWin32Module<ModuleClass>; its
// destructor forgets it, so a later call builds a new one.
#define ODRX_DEFINE_MODULE_OBJECT(ModuleClass)                                  \
  namespace {                                                                   \
  OdRxModule* g_odrxModuleObject = nullptr;                                     \
  class OdRxModuleEntry_##ModuleClass : public OdRxWin32Module<ModuleClass> {   \
   public:                                                                      \
    using OdRxWin32Module<ModuleClass>::OdRxWin32Module;                        \
    ~OdRxModuleEntry_##ModuleClass() override { g_odrxModuleObject = nullptr; } \
  };                                                                            \
  }                                                                             \
  ODRX_MODULE_EXPORT OdRxModule* odrxCreateModuleObject(void*& handle) {        \
    if (!g_odrxModuleObject) {                                                  \
      g_odrxModuleObject = new OdRxModuleEntry_##ModuleClass(handle);           \
      handle = nullptr;                                                         \
    }                                                                           \
    return g_odrxModuleObject;                                                  \
  }

// odrxGetAPIVersion alone (for modules that write odrxCreateModuleObject themselves).
#define ODRX_DEFINE_API_VERSION(Major, Minor)                                         \
  ODRX_MODULE_EXPORT void odrxGetAPIVersion(int& major, int& minor, int& a, int& b) { \
    major = (Major);                                                                  \
    minor = (Minor);                                                                  \
    a = 0;                                                                            \
    b = 0;                                                                            \
  }
