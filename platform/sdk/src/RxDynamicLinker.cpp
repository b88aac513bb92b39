/*
 * Loads shared-library modules by name, keeps them in a load-ordered list keyed by file name
 * without ".tx", and unloads them again. loadModule resolves the name to a file, opens it with
 * dlopen, checks the API version through the exported entry points, creates the module object and
 * then calls initApp on it. Unloading runs uninitApp, deleteModule and dlclose in that order, and
 * only for a module whose reference count is zero or less. One process-wide linker, reached
 * through odrxDynamicLinker, serves all callers.
 */
#include "od/RxDynamicLinker.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

ODRX_DEFINE_BUILTIN_ABSTRACT_MEMBERS(OdRxModule, OdRxObject, L"")

OdString odrxModuleFileName(void* handle, const void* address) {
  // Prefers the file that dladdr reports for an address inside the library, made absolute when
  // that succeeds. Otherwise it falls back to the link map's l_name for the handle, and then to an
  // empty string.
  Dl_info info;
  if (address && ::dladdr(address, &info) && info.dli_fname && *info.dli_fname) {
    std::error_code ec;
    auto p = std::filesystem::absolute(info.dli_fname, ec);
    return OdString::fromUtf8(ec ? std::string(info.dli_fname) : p.string());
  }
  struct link_map* map = nullptr;
  if (handle && ::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name)
    return OdString::fromUtf8(map->l_name);
  return OdString();
}

namespace {
namespace fs = std::filesystem;
typedef void (*GetApiVersionFn)(int&, int&, int&, int&);
typedef OdRxModule* (*CreateModuleFn)(void*&);

struct Loaded {
  OdString key;
  OdString path;
  void* handle;
  OdRxModule* module;
};

// Module key: the file name without ".tx".
OdString moduleKey(const OdString& name) {
  fs::path p(name.toUtf8());
  std::string file = p.filename().string();
  // For example, "lib/Foo.tx" gives "Foo" while "Foo.so" stays "Foo.so". A bare ".tx" is kept as
  // it is because the length must exceed 3.
  if (file.size() > 3 && file.compare(file.size() - 3, 3, ".tx") == 0) file.resize(file.size() - 3);
  return OdString::fromUtf8(file);
}

fs::path executableFolder() {
  std::error_code ec;
  // When the link cannot be read, the result is an empty path, and resolve skips empty folders.
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::path() : exe.parent_path();
}

bool isFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}
}  // namespace

struct OdRxDynamicLinker::Impl {
  // unloadUnreferenced walks this list from the back, so later-loaded modules are unloaded first.
  std::vector<Loaded> modules;  // load order
  std::vector<OdString> searchPath;

  Loaded* find(const OdString& key) {
    for (auto& m : modules)
      if (m.key == key) return &m;
    return nullptr;
  }

  // A name containing '/' is tried only as a path. Otherwise each folder is tried in order (search
  // path first, the executable's folder last), with every candidate tried per folder, and the
  // first hit wins. For example, "Foo" tries "dir/Foo" and then "dir/Foo.tx"; "Foo.so" has an
  // extension, so it is tried only as given.
  fs::path resolve(const OdString& name) const {
    std::string n = name.toUtf8();
    std::vector<std::string> candidates{n};
    if (fs::path(n).extension().empty()) candidates.push_back(n + ".tx");
    if (n.find('/') != std::string::npos) {
      for (auto& c : candidates)
        if (isFile(c)) return fs::absolute(c);
      return fs::path();
    }
    std::vector<fs::path> folders;
    for (auto& f : searchPath) folders.emplace_back(f.toUtf8());
    folders.push_back(executableFolder());
    for (auto& folder : folders) {
      if (folder.empty()) continue;
      for (auto& c : candidates)
        if (isFile(folder / c)) return fs::absolute(folder / c);
    }
    return fs::path();
  }

  void unload(size_t index) {
    // The entry is copied and removed before uninitApp runs, so it is gone from the list even when
    // uninitApp throws. deleteModule and dlclose still run on that path, and the exception
    // propagates.
    Loaded m = modules[index];
    modules.erase(modules.begin() + static_cast<std::ptrdiff_t>(index));
    try {
      m.module->uninitApp();
    } catch (...) {
      m.module->deleteModule();
      ::dlclose(m.handle);
      throw;
    }
    m.module->deleteModule();
    ::dlclose(m.handle);
  }
};

OdRxDynamicLinker::OdRxDynamicLinker() : m_pImpl(new Impl) {}
OdRxDynamicLinker::~OdRxDynamicLinker() { delete m_pImpl; }

OdRxDynamicLinker* odrxDynamicLinker() {
  // Never destroyed: modules still loaded at exit unload with the process.
  static OdRxDynamicLinker* s_linker = new OdRxDynamicLinker;
  return s_linker;
}

OdRxModulePtr OdRxDynamicLinker::loadModule(const OdString& name) {
  if (name.isEmpty()) throw OdError(eInvalidInput, L"empty module name");
  OdString key = moduleKey(name);
  // The lookup is by key before any path resolution, so "a/Foo.tx" and "b/Foo" return the same
  // already-loaded module.
  if (Loaded* m = m_pImpl->find(key)) return OdRxModulePtr(m->module);

  fs::path path = m_pImpl->resolve(name);
  if (path.empty()) throw OdError(eModuleNotFound, name);
  OdString pathText = OdString::fromUtf8(path.string());
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    throw OdError(eIncompatibleModule, pathText + L": " + OdString(why ? why : "dlopen failed"));
  }
  // Closes the library on every throw between dlopen and the point where ownership passes to the
  // list, at which point h is cleared.
  struct Closer {
    void* h;
    ~Closer() {
      if (h) ::dlclose(h);
    }
  } closer{handle};

  auto getVersion = reinterpret_cast<GetApiVersionFn>(::dlsym(handle, "odrxGetAPIVersion"));
  auto create = reinterpret_cast<CreateModuleFn>(::dlsym(handle, "odrxCreateModuleObject"));
  if (!getVersion || !create)
    throw OdError(eIncompatibleModule, pathText + L": not a module (entry points missing)");
  // The -1 defaults make the version check fail when odrxGetAPIVersion sets nothing.
  int major = -1, minor = -1, a = 0, b = 0;
  getVersion(major, minor, a, b);
  if (major != ODRX_API_VERSION_MAJOR || minor != ODRX_API_VERSION_MINOR) {
    OdString detail;
    detail.format(L"%ls: built for SDK %d.%d, this SDK is %d.%d", pathText.c_str(), major, minor,
                  ODRX_API_VERSION_MAJOR, ODRX_API_VERSION_MINOR);
    throw OdError(eIncompatibleModule, detail);
  }
  void* handleArg = handle;  // the module may clear it
  OdRxModule* module = create(handleArg);
  if (!module) throw OdError(eIncompatibleModule, pathText + L": no module object");
  // The entry is recorded before initApp so the module can be found while it initialises. From
  // here the list owns the handle, so the guard is disarmed.
  m_pImpl->modules.push_back(Loaded{key, pathText, handle, module});
  closer.h = nullptr;
  try {
    module->initApp();
  } catch (...) {
    // On an initApp failure the just-pushed entry is dropped, the module object is deleted, the
    // library is closed, and the exception is rethrown.
    m_pImpl->modules.pop_back();
    module->deleteModule();
    ::dlclose(handle);
    throw;
  }
  return OdRxModulePtr(module);
}

OdRxModulePtr OdRxDynamicLinker::getModule(const OdString& name) const {
  Loaded* m = m_pImpl->find(moduleKey(name));
  return m ? OdRxModulePtr(m->module) : OdRxModulePtr();
}

bool OdRxDynamicLinker::unloadModule(const OdString& name) {
  OdString key = moduleKey(name);
  for (size_t i = 0; i < m_pImpl->modules.size(); ++i) {
    if (m_pImpl->modules[i].key != key) continue;
    // A module that is still referenced is refused with false, which is the same answer as for a
    // name that is not loaded.
    if (m_pImpl->modules[i].module->numRefs() > 0) return false;
    m_pImpl->unload(i);
    return true;
  }
  return false;
}

int OdRxDynamicLinker::unloadUnreferenced() {
  int n = 0;
  for (size_t i = m_pImpl->modules.size(); i-- > 0;) {
    // The bound is re-checked because the list may have shrunk by more than one entry during an
    // unload.
    if (i < m_pImpl->modules.size() && m_pImpl->modules[i].module->numRefs() <= 0) {
      m_pImpl->unload(i);
      ++n;
    }
  }
  return n;
}

std::vector<OdString> OdRxDynamicLinker::loadedModules() const {
  std::vector<OdString> out;
  for (auto& m : m_pImpl->modules) out.push_back(m.key);
  return out;
}

void OdRxDynamicLinker::setSearchPath(const std::vector<OdString>& folders) {
  // Replaces the folders, but the executable's folder is still searched last by resolve.
  m_pImpl->searchPath = folders;
}
void OdRxDynamicLinker::addSearchPath(const OdString& folder) {
  m_pImpl->searchPath.push_back(folder);
}
std::vector<OdString> OdRxDynamicLinker::searchPath() const { return m_pImpl->searchPath; }
