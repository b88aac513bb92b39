// Fuzzed bytes as an XML file that the library wrapper imports, as a property model and as
// library objects: any encoding pugixml may detect, parse errors (whose line and column are
// counted in the decoded text), other roots. A failure must name the file and leave the
// library exactly as it was; a success must leave indexes that agree with the library.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ol_db/Library.h"
#include "orvilib/orvilib.h"
#include "../tests/orvilib/LibraryDump.h"

using namespace orvilib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = (std::filesystem::temp_directory_path() /
                                   ("fuzz-library-xml-" + std::to_string(::getpid()) + ".xml"))
                                      .string();
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), size);

  static int counter = 0;
  const std::string path = memvfsPath("fuzz-library-xml-" + std::to_string(++counter));
  {
    auto lib = LibraryManager::instance().create(path, kMillimeter, L"fuzz");
    auto ns = lib->save(PropertyNamespace::create(L"User"));
    auto doors = PropertySet::create(ns, L"Doors");
    doors->append_property_definition(L"Width", PropertyType::single(PropertyType::kDouble));
    lib->save(doors);
    const std::string before = orvilib_test::dump(lib);
    auto wrapper = ol_db::Library::get(lib);
    const auto check = [&](const OdString& failure, std::size_t stored) {
      if (!failure.isEmpty()) {
        if (failure.toUtf8().find(file) == std::string::npos) std::abort();  // which file?
        if (stored == 0 && orvilib_test::dump(lib) != before) std::abort();  // changed anyway
      } else {
        std::vector<ZrSmartPtr<PropertySet>> sets;
        lib->get(sets);
        if (sets.size() != wrapper->propertySets().size()) std::abort();  // indexes not rebuilt
      }
    };
    const ol_db::Library::XmlImportReport model = wrapper->importXmlFile(OdString::fromUtf8(file));
    check(model.failure, model.stored);
    if (!model.failure.isEmpty()) {
      const ol_db::Library::XmlObjectImportReport objects =
          wrapper->importObjectsXmlFile(OdString::fromUtf8(file), true);
      check(objects.failure, objects.stored);
    }
  }
  LibraryManager::instance().removeAndCloseSqliteDb(path);
  MemFs::instance().remove(memvfsName(path));
  return 0;
}
