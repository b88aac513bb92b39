// Opens a library from a fuzzed file image held in memory and reads every object of
// every class, with their references and collections. A damaged or foreign image must
// end in orvilib::Exception, never in a crash or another exception.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "orvilib/orvilib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orvilib;
  static unsigned long counter = 0;
  const std::string name = "fuzz-library-image-" + std::to_string(++counter);
  const std::string path = memvfsPath(name);
  if (size > 0) MemFs::instance().open(name, true)->write(data, size, 0);
  try {
    if (std::shared_ptr<Library> lib = LibraryManager::instance().open(path, true)) {
      (void)lib->name();
      (void)lib->defaultUnit(L"LENGTH");
      for (const ClassInfo* cls : ClassInfo::all()) {
        std::vector<ZrSmartPtr<Object>> objects;
        lib->getObjects(*cls, Criteria(), objects);
        for (const auto& obj : objects) {
          // A copy reads every reference and collection of the object.
          ZrSmartPtr<Object> copy = obj->clone();
          (void)copy->sameFields(*obj);
        }
      }
    }
  } catch (const Exception&) {
    // Expected for damaged images.
  }
  LibraryManager::instance().removeAndCloseSqliteDb(path);
  MemFs::instance().remove(name);
  return 0;
}
