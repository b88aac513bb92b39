// Dynamic properties against what they are made of: values through DynamicProperty against
// the entity property store alone, and the collection of an entity against the same elements
// made from the wrapper's sets directly.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "od/DbBlockTableRecord.h"
#include "od/DbDatabase.h"
#include "od/DbEntity.h"
#include "ol_db/DynamicProperties.h"
#include "ol_db/DynamicProperty.h"
#include "ol_db/ILibrary.h"
#include "ol_db/Library.h"
#include "orvilib/LibraryManager.h"
#include "orvilib/MemFs.h"
#include "orvilib/PropertyModel.h"
#include "orvilib/memvfs.h"
#include "tdx/DbProperties.h"
#include "tdx/DbProperty.h"

namespace {

using namespace orvilib;

constexpr int kEntities = 1000;

// Each call makes a new, uniquely named in-memory file, so no two fixtures share a library.
std::shared_ptr<Library> memoryLibrary() {
  auto file = MemFs::instance().createUnique();
  return LibraryManager::instance().create(memvfsPath(file->filename()), kMillimeter, L"bench");
}

// A drawing with 1,000 lines, each held open for write.
struct Lines {
  OdDbDatabasePtr db;
  std::vector<OdDbObjectPtr> lines;
  // Each line stays open for write as long as its pointer sits in the vector, that is, until the
  // Lines object is destroyed.
  Lines() {
    db = OdDbDatabase::createObject();
    OdDbBlockTableRecordPtr ms = db->getModelSpaceId().safeOpenObject(OdDb::kForWrite);
    for (int i = 0; i < kEntities; ++i) {
      OdDbLinePtr l = OdDbLine::createObject();
      ms->appendOdDbEntity(l.get());
      lines.emplace_back(l.get());
    }
  }
};

// A namespace "Thermal" with a set for lines holding one double definition "U".
struct SingleDefinition {
  std::shared_ptr<Library> lib = memoryLibrary();
  std::shared_ptr<ol_db::ILibrary> ilib;
  std::shared_ptr<ol_db::Library> wrapper;
  std::shared_ptr<ol_db::IPropertyDefinition> def;
  std::shared_ptr<ol_db::IPropertySet> set;
  SingleDefinition() {
    auto ns = lib->save(PropertyNamespace::create(L"Thermal"));
    auto s = PropertySet::create(ns, L"Envelope");
    s->insert_entity_type(OdDbLine::desc()->name());
    s->append_property_definition(L"U", PropertyType::single(PropertyType::kDouble));
    lib->save(s);
    // The ILibrary wraps the wrapper; front() assumes exactly the one set and the one definition
    // made above are found for OdDbLine.
    wrapper = ol_db::Library::get(lib);
    ilib = ol_db::ILibrary::create(wrapper);
    ol_db::ILibrary::PropertySets sets;
    ilib->propertySets(sets, OdDbLine::desc(), OdString());
    set = sets.front();
    def = set->propertyDefinitions().front();
  }
};

void BM_DynamicProperty_GetSet(benchmark::State& state) {
  // The model is built before the loop, outside the timing.
  SingleDefinition model;
  double sum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Fresh lines for every iteration, made and destroyed with the timer paused, so each one
    // starts without a stored value.
    auto lines = std::make_unique<Lines>();
    state.ResumeTiming();
    for (int i = 0; i < kEntities; ++i) {
      ol_db::DynamicProperty p(lines->lines[i], model.def, model.set);
      p.setValue(i * 0.5);
      double v = 0;
      p.getValue(v);
      sum += v;
    }
    state.PauseTiming();
    lines.reset();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(sum);
  // Each iteration sums i * 0.5 for i below 1,000: 0.5 * 999 * 1000 / 2 = 249,750, which is
  // (kEntities - 1) * kEntities * 0.25; every term is a multiple of 0.5, so the double comparison
  // is exact.
  if (sum != state.iterations() * (kEntities - 1) * kEntities * 0.25)
    state.SkipWithError("values lost");
}
BENCHMARK(BM_DynamicProperty_GetSet);

// The store alone, the same values on the same entities.
void BM_Tdx_SetGet1000Entities(benchmark::State& state) {
  // The store is addressed directly under this key, without any definition or set.
  const OdString key(L"U~Thermal");
  double sum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto lines = std::make_unique<Lines>();
    state.ResumeTiming();
    for (int i = 0; i < kEntities; ++i) {
      // The store is fetched per entity, as the property-level benchmark must do for each line.
      const std::shared_ptr<DbProperties> store = DbProperties::get(lines->lines[i].get());
      store->setProperty(key, std::make_shared<DbPropertyContainer<double>>(i * 0.5));
      double v = 0;
      store->getProperty(key)->get(v);
      sum += v;
    }
    state.PauseTiming();
    lines.reset();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(sum);
  if (sum != state.iterations() * (kEntities - 1) * kEntities * 0.25)
    state.SkipWithError("values lost");
}
BENCHMARK(BM_Tdx_SetGet1000Entities);

// ---- The collection of a line whose class has 10 sets of 4 definitions (40).

struct TenSets {
  std::shared_ptr<Library> lib = memoryLibrary();
  std::shared_ptr<ol_db::Library> wrapper;
  std::shared_ptr<ol_db::ILibrary> ilib;
  Lines lines;
  TenSets() {
    // One transaction around the namespace and all ten sets; definitions are named like P3.2 (set
    // 3, definition 2).
    Library::Transaction t(*lib);
    auto ns = lib->save(PropertyNamespace::create(L"Office"));
    for (int s = 0; s < 10; ++s) {
      auto set = PropertySet::create(ns, OdString::fromUtf8("Set " + std::to_string(s)));
      set->insert_entity_type(OdDbLine::desc()->name());
      for (int d = 0; d < 4; ++d)
        set->append_property_definition(
            OdString::fromUtf8("P" + std::to_string(s) + "." + std::to_string(d)),
            PropertyType::single(PropertyType::kDouble));
      lib->save(set);
    }
    t.commit();
    wrapper = ol_db::Library::get(lib);
    ilib = ol_db::ILibrary::create(wrapper);
  }
};

void BM_DynamicProperties_List(benchmark::State& state) {
  TenSets model;
  const OdDbObjectPtr& line = model.lines.lines.front();
  for (auto _ : state) {
    // A new collection is built on every iteration; count() is read only so it cannot be optimized
    // away.
    ol_db::DynamicProperties props(model.ilib, line, false);
    benchmark::DoNotOptimize(props.count());
  }
}
BENCHMARK(BM_DynamicProperties_List);

// The same 40 elements, made from the wrapper's cached sets: no store to ask, no duplicates
// to tell, no keys to cover.
void BM_Floor_DynamicPropertiesFromWrapper(benchmark::State& state) {
  TenSets model;
  const OdDbObjectPtr& line = model.lines.lines.front();
  ol_db::ILibrary::PropertySets sets;
  // The sets are fetched once, outside the loop, leaving only the construction of 40 elements
  // timed.
  model.ilib->propertySets(sets, OdDbLine::desc(), OdString());
  for (auto _ : state) {
    std::vector<ol_db::DynamicProperty> props;
    // 10 sets times 4 definitions.
    props.reserve(40);
    for (const auto& set : sets)
      for (const auto& def : set->propertyDefinitions()) props.emplace_back(line, def, set);
    benchmark::DoNotOptimize(props.size());
  }
}
BENCHMARK(BM_Floor_DynamicPropertiesFromWrapper);

}  // namespace
