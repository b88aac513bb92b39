// Files a DbOrviLibManager in from fuzzed record bytes (base object fields first). A record
// that is refused must leave the object as it was; one that is accepted must file out and in
// again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "od/DbMemoryFiler.h"
#include "od/RxDynamicLinker.h"
#include "ol_db/DbOrviLibManager.h"
#include "orvilib/MemFs.h"

namespace {

using ol_db::DbOrviLibManager;
using ol_db::DbOrviLibManagerPtr;

std::vector<OdUInt8> fileOut(const OdDbObject* obj) {
  OdStaticRxObject<OdDbMemoryFiler> filer;
  obj->dwgOutFields(&filer);
  return std::vector<OdUInt8>(filer.buffer(), filer.buffer() + filer.length());
}

OdResult fileIn(OdDbObject* obj, const OdUInt8* data, size_t size) {
  OdStaticRxObject<OdDbMemoryFiler> filer;
  filer.openView(data, size);
  try {
    return obj->dwgInFields(&filer);
  } catch (const OdError& e) {
    return e.code();
  }
}

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The module stays loaded for the whole run, as in a host.
  static const OdRxModulePtr module = odrxDynamicLinker()->loadModule(L"orvilib_db.tx");
  (void)module;

  DbOrviLibManagerPtr manager = DbOrviLibManager::createObject();
  manager->setSecondaryLibraryPath(L"before.orvilib");
  const std::vector<OdUInt8> before = fileOut(manager.get());
  const OdString name = manager->primaryLibraryPath();

  if (fileIn(manager.get(), data, size) != eOk) {
    check(fileOut(manager.get()) == before);
    check(manager->primaryLibraryPath() == name);
    check(orvilib::MemFs::instance().exists(name.toUtf8()));
    return 0;
  }
  const std::vector<OdUInt8> out = fileOut(manager.get());
  DbOrviLibManagerPtr copy = DbOrviLibManager::createObject();
  check(fileIn(copy.get(), out.data(), out.size()) == eOk);
  check(fileOut(copy.get()) == out);
  return 0;
}
