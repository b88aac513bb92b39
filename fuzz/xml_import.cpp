// Imports fuzzed XML into a library that already holds a few objects (so that references
// can resolve) and checks the contract of a failed import: an orvilib::Exception and the
// library exactly as it was. A successful import must leave a library that reads back.

#include <pugixml.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "orvilib/orvilib.h"
#include "../tests/orvilib/LibraryDump.h"

using namespace orvilib;

namespace {

void seed(const std::shared_ptr<Library>& lib) {
  auto steel = Material::create(L"Steel");
  steel->set_type(MaterialType::create(L"Metal"));
  lib->save(steel);
  auto length = lib->save(Measure::create(L"LENGTH"));
  lib->save(Unit::create(L"mm", 0.001, length));
  auto ns = lib->save(PropertyNamespace::create(L"User"));
  auto doors = PropertySet::create(ns, L"Doors");
  doors->append_property_definition(L"Width", PropertyType::single(PropertyType::kDouble));
  lib->save(doors);
  lib->save(ProfileName::create(L"IPE", ProfileStandard::create(L"EN")));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pugi::xml_document doc;
  if (!doc.load_buffer(data, size)) return 0;
  pugi::xml_node root = doc.first_child();
  if (!root) return 0;

  static int counter = 0;
  const std::string path = memvfsPath("fuzz-xml-" + std::to_string(++counter));
  {
    auto lib = LibraryManager::instance().create(path, kMillimeter, L"fuzz");
    seed(lib);
    const std::string before = orvilib_test::dump(lib);
    ImportOptions options;
    options.maxObjects = 5000;
    options.existing =
        size % 2 == 0 ? ImportOptions::kKeepExisting : ImportOptions::kReplaceExisting;
    try {
      lib->importFromXml(root, options);
    } catch (const Exception&) {
      if (orvilib_test::dump(lib) != before) std::abort();  // a failed import changed the library
    }
    orvilib_test::dump(lib);
  }
  LibraryManager::instance().removeAndCloseSqliteDb(path);
  MemFs::instance().remove(memvfsName(path));
  return 0;
}
