// The property palette of a material: the definitions the module's sources list for it (the
// static fields with their pattern details, and one definition per custom value) and every
// value they read, against one material lookup by name (BM_Orvilib_GetMaterialByName).
//   BM_Palette_MaterialDefinitions      a material already at hand: what each palette refresh costs
//   BM_Palette_MaterialDefinitionsCold  a material just read: its type, assets and custom values
//                                       load on the way (no goal; the figure shows their share)
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "oa/PropertyOptions.h"
#include "ol_db/OrvilibPropertySources.h"
#include "orvilib/orvilib.h"

namespace {

using namespace orvilib;

constexpr int kMaterials = 4096;

// A library file of fully described materials: a type, three assets shared by ten materials
// each, a cut pattern and two custom values.
struct PaletteFixture {
  std::string path = (std::filesystem::temp_directory_path() /
                      ("orvi_bench_palette_" + std::to_string(::getpid()) + ".orvilib"))
                         .string();
  std::shared_ptr<Library> lib;
  std::vector<unsigned int> ids;

  PaletteFixture() {
    std::filesystem::remove(path);
    lib = LibraryManager::instance().create(path, kMillimeter, L"bench");
    Library::Transaction t(*lib);
    auto type = lib->save(MaterialType::create(L"Masonry"));
    auto grade = lib->save(CustomProperty::create(L"Grade", kMaterial));
    auto fire = lib->save(CustomProperty::create(L"Fire rating", kMaterial));
    ZrSmartPtr<PhysicalAsset> physical;
    ZrSmartPtr<InformationAsset> info;
    ZrSmartPtr<BimAsset> bim;
    for (int i = 0; i < kMaterials; ++i) {
      if (i % 10 == 0) {
        const std::wstring n = std::to_wstring(i / 10);
        auto p = PhysicalAsset::create(OdString(L"Physical " + n));
        p->set_density(1800.0 + i);
        p->set_thermal_conductivity(0.8);
        physical = lib->save(p);
        auto in = InformationAsset::create(OdString(L"Info " + n));
        in->set_manufacturer(L"Acme");
        in->set_unique_code(OdString(L"B-" + n));
        info = lib->save(in);
        auto b = BimAsset::create(OdString(L"Bim " + n));
        b->set_default_function(kStructure);
        bim = lib->save(b);
      }
      auto m = Material::create(OdString(L"Brick " + std::to_wstring(i)));
      m->set_description(L"Clay brick");
      m->set_type(type);
      m->set_cut_pattern(Pattern{1, L"AR-BRSTD", 2.0, 0.5, false});
      m->set_physical_asset(physical);
      m->set_information_asset(info);
      m->set_bim_asset(bim);
      m->set_custom_value(grade, L"A");
      m->set_custom_value(fire, L"A1");
      ids.push_back(lib->save(m)->id());
    }
    t.commit();
  }
  ~PaletteFixture() {
    lib.reset();
    LibraryManager::instance().removeAndCloseSqliteDb(path);
    std::filesystem::remove(path);
  }
  static PaletteFixture& get() {
    static PaletteFixture f;
    return f;
  }
};

// Lists what the manager's sources give for the object, with the children, and reads every
// value, as a palette shows an object.
std::size_t showPalette(const OdRxObject* object) {
  const oa::PropertySourceManager& sources = ol_db::orvilibPropertySources();
  const oa::PropertyOptions::Object options;
  oa::PropertyDefinition::List defs, children;
  for (const auto& source : sources) source->getPropertyDefinitions(defs, object, options);
  for (const auto& d : defs) d->getChildren(children, object, options);
  std::size_t values = 0;
  tdx::PropertyValue v;
  for (const auto& d : defs) values += d->getValue(v, object);
  for (const auto& d : children) values += d->getValue(v, object);
  return values;
}

void BM_Palette_MaterialDefinitions(benchmark::State& state) {
  PaletteFixture& f = PaletteFixture::get();
  const ZrSmartPtr<Material> m = f.lib->get<Material>(f.ids.front());
  showPalette(m.get());  // references and custom values loaded once, as for a shown object
  for (auto _ : state) {
    const std::size_t values = showPalette(m.get());
    if (values != 23 + 3 + 2) state.SkipWithError("not every value was read");
    benchmark::DoNotOptimize(values);
  }
}
BENCHMARK(BM_Palette_MaterialDefinitions);

void BM_Palette_MaterialDefinitionsCold(benchmark::State& state) {
  PaletteFixture& f = PaletteFixture::get();
  // Fresh objects, read before the timing: each iteration's loads are its own.
  std::vector<ZrSmartPtr<Material>> fresh;
  for (unsigned int id : f.ids) fresh.push_back(f.lib->get<Material>(id));
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t values = showPalette(fresh[i++].get());
    if (values != 23 + 3 + 2) state.SkipWithError("not every value was read");
    benchmark::DoNotOptimize(values);
  }
}
BENCHMARK(BM_Palette_MaterialDefinitionsCold)->Iterations(kMaterials);

}  // namespace
