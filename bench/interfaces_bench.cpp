// The abstract library interface against the library wrapper it forwards to: the property
// sets that apply to an entity class, asked the way the dynamic properties ask for every
// entity they list.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "od/DbEntity.h"
#include "ol_db/ILibrary.h"
#include "ol_db/Library.h"
#include "orvilib/LibraryManager.h"
#include "orvilib/MemFs.h"
#include "orvilib/PropertyModel.h"
#include "orvilib/memvfs.h"

namespace {

using namespace orvilib;

// 650 sets of four definitions in five namespaces; every tenth applies to lines (65 sets).
struct Catalogue {
  std::shared_ptr<Library> lib;
  std::shared_ptr<ol_db::Library> wrapper;
  std::shared_ptr<ol_db::ILibrary> ilib;
  static Catalogue& get() {
    static Catalogue c;
    return c;
  }

 private:
  Catalogue() {
    auto file = MemFs::instance().createUnique();
    lib = LibraryManager::instance().create(memvfsPath(file->filename()), kMillimeter, L"bench");
    Library::Transaction t(*lib);
    std::vector<ZrSmartPtr<PropertyNamespace>> namespaces;
    for (int n = 0; n < 5; ++n)
      namespaces.push_back(
          lib->save(PropertyNamespace::create(OdString::fromUtf8("Office " + std::to_string(n)))));
    for (int i = 0; i < 650; ++i) {
      auto set =
          PropertySet::create(namespaces[i % 5], OdString::fromUtf8("Set " + std::to_string(i)));
      set->insert_entity_type(i % 10 == 0 ? OdDbLine::desc()->name() : OdDbCircle::desc()->name());
      for (int d = 0; d < 4; ++d)
        set->append_property_definition(OdString::fromUtf8("Property " + std::to_string(d)),
                                        PropertyType::single(PropertyType::kDouble));
      lib->save(set);
    }
    t.commit();
    wrapper = ol_db::Library::get(lib);
    ilib = ol_db::ILibrary::create(wrapper);
  }
};

void BM_Library_PropertySets(benchmark::State& state) {
  Catalogue& c = Catalogue::get();
  for (auto _ : state) {
    ol_db::Library::ConstSets sets;
    c.wrapper->propertySets(sets, OdDbLine::desc());
    benchmark::DoNotOptimize(sets.data());
  }
}
BENCHMARK(BM_Library_PropertySets);

void BM_ILibrary_PropertySets(benchmark::State& state) {
  Catalogue& c = Catalogue::get();
  for (auto _ : state) {
    ol_db::ILibrary::PropertySets sets;
    c.ilib->propertySets(sets, OdDbLine::desc(), OdString());
    benchmark::DoNotOptimize(sets.data());
  }
}
BENCHMARK(BM_ILibrary_PropertySets);

}  // namespace
