// The entity property store against a plain map: 1,000 doubles stored under distinct keys on
// one entity and read back. Both start empty every iteration; making the drawing and
// destroying the drawing or the map are not timed in either.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "od/DbBlockTableRecord.h"
#include "od/DbDatabase.h"
#include "od/DbEntity.h"
#include "tdx/DbProperties.h"

namespace {

constexpr int kValues = 1000;

// Keys differ only in the number and share one suffix, so i = 7 gives "Property7~Thermal"; both
// benchmarks store under the same texts.
std::wstring keyText(int i) { return L"Property" + std::to_wstring(i) + L"~Thermal"; }

void BM_Tdx_SetGet1000(benchmark::State& state) {
  std::vector<OdString> keys;
  for (int i = 0; i < kValues; ++i) keys.emplace_back(keyText(i));
  double sum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration gets a fresh drawing with one line in model space, so the store starts empty;
    // the model space record is released when the block closes, before timing resumes.
    OdDbDatabasePtr db = OdDbDatabase::createObject();
    OdDbObjectPtr line;
    {
      OdDbBlockTableRecordPtr ms = db->getModelSpaceId().safeOpenObject(OdDb::kForWrite);
      OdDbLinePtr l = OdDbLine::createObject();
      ms->appendOdDbEntity(l.get());
      line = l.get();
    }
    state.ResumeTiming();

    std::shared_ptr<DbProperties> store = DbProperties::get(line.get());
    for (int i = 0; i < kValues; ++i)
      store->setProperty(keys[i], std::make_shared<DbPropertyContainer<double>>(i * 0.5));
    for (int i = 0; i < kValues; ++i) {
      double v = 0;
      store->getProperty(keys[i])->get(v);
      sum += v;
    }

    // The store is dropped before the line and the drawing, and none of this teardown is timed.
    state.PauseTiming();
    store.reset();
    line.release();
    db.release();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(sum);
  // Each iteration adds 0.5 × (0 + 1 + … + 999) = 249750, which is (kValues - 1) × kValues × 0.25,
  // so any lost or altered value changes the total.
  if (sum != state.iterations() * (kValues - 1) * kValues * 0.25)
    state.SkipWithError("values lost");
}
BENCHMARK(BM_Tdx_SetGet1000);

void BM_Floor_MapSetGet1000(benchmark::State& state) {
  std::vector<std::wstring> keys;
  for (int i = 0; i < kValues; ++i) keys.push_back(keyText(i));
  double sum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The map lives on the heap so that its destruction can be paused out of the timing, as the
    // drawing's is above.
    auto map = std::make_unique<std::map<std::wstring, double>>();
    state.ResumeTiming();

    for (int i = 0; i < kValues; ++i) (*map)[keys[i]] = i * 0.5;
    for (int i = 0; i < kValues; ++i) sum += map->find(keys[i])->second;

    state.PauseTiming();
    map.reset();
    state.ResumeTiming();
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_Floor_MapSetGet1000);

}  // namespace
