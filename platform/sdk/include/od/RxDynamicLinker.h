#pragma once
#include <vector>

#include "od/OdString.h"
#include "od/RxModule.h"

// Loads and unloads modules (".tx" files) with dlopen.
//
// A name is resolved as: a path (it holds a '/') as given; otherwise the name in each folder
// of the search path in order, then beside the executable. A name without an extension also
// tries name + ".tx". Modules are kept by their file name without ".tx": loading the same
// module again returns the loaded one.
//
// Loading checks odrxGetAPIVersion reports 26.9 BEFORE anything of the module runs (other
// than its static initialisation), then calls odrxCreateModuleObject and initApp. Failures
// raise OdError and leave nothing loaded: eModuleNotFound (no such file),
// eIncompatibleModule (dlopen refused the file, an entry point is missing, another API
// version, or no module object), or what initApp raised.
//
// Not thread-safe: load and unload from one thread (the host's main thread).
class ODSDK_API OdRxDynamicLinker {
 public:
  OdRxDynamicLinker(const OdRxDynamicLinker&) = delete;
  OdRxDynamicLinker& operator=(const OdRxDynamicLinker&) = delete;

  OdRxModulePtr loadModule(const OdString& name);
  // The loaded module of that name, or null.
  OdRxModulePtr getModule(const OdString& name) const;
  // uninitApp, deleteModule, dlclose. False (nothing done) when the module is not loaded or
  // a reference from loadModule/getModule is still held.
  bool unloadModule(const OdString& name);
  // Unloads every module that is no longer referenced, last loaded first; returns the count.
  int unloadUnreferenced();
  // Names of the loaded modules in load order.
  std::vector<OdString> loadedModules() const;

  // Folders searched before the executable's folder, in order.
  void setSearchPath(const std::vector<OdString>& folders);
  void addSearchPath(const OdString& folder);
  std::vector<OdString> searchPath() const;

 private:
  friend ODSDK_API OdRxDynamicLinker* odrxDynamicLinker();
  OdRxDynamicLinker();
  ~OdRxDynamicLinker();
  struct Impl;
  Impl* m_pImpl;
};

// The process-wide linker.
ODSDK_API OdRxDynamicLinker* odrxDynamicLinker();
