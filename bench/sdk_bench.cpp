// The memory filer's block copy against the memcpy floor: 64 MiB written in 64 KiB wrBytes
// calls and read back with rdBytes, against two plain 64 MiB memcpy. Every buffer is
// allocated and touched before timing (the filer keeps its capacity across iterations), so
// page faults count in neither.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "od/DbBlockTableRecord.h"
#include "od/DbDatabase.h"
#include "od/DbEntity.h"
#include "od/DbMemoryFiler.h"

namespace {
const size_t kTotal = size_t(64) << 20;
const size_t kChunk = size_t(64) << 10;

const std::vector<char>& source() {
  static const std::vector<char> s = [] {
    std::vector<char> v(kTotal);
    for (size_t i = 0; i < kTotal; ++i) v[i] = static_cast<char>(i * 131 + (i >> 12));
    return v;
  }();
  return s;
}

void BM_Filer_RoundTrip64MiB(benchmark::State& state) {
  const std::vector<char>& src = source();
  std::vector<char> dst(kTotal, 1);
  OdStaticRxObject<OdDbMemoryFiler> filer;
  filer.reserve(kTotal);
  for (size_t off = 0; off < kTotal; off += kChunk) filer.wrBytes(src.data() + off, kChunk);
  for (auto _ : state) {
    filer.clear();
    for (size_t off = 0; off < kTotal; off += kChunk) filer.wrBytes(src.data() + off, kChunk);
    filer.rewind();
    for (size_t off = 0; off < kTotal; off += kChunk) filer.rdBytes(dst.data() + off, kChunk);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  if (std::memcmp(dst.data(), src.data(), kTotal) != 0) state.SkipWithError("round trip differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(2 * kTotal));
}
BENCHMARK(BM_Filer_RoundTrip64MiB)->Unit(benchmark::kMillisecond);

void BM_Floor_Memcpy64MiBx2(benchmark::State& state) {
  const std::vector<char>& src = source();
  std::vector<char> mid(kTotal, 1);
  std::vector<char> dst(kTotal, 1);
  for (auto _ : state) {
    std::memcpy(mid.data(), src.data(), kTotal);
    benchmark::ClobberMemory();
    std::memcpy(dst.data(), mid.data(), kTotal);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(2 * kTotal));
}
BENCHMARK(BM_Floor_Memcpy64MiBx2)->Unit(benchmark::kMillisecond);

// Filling model space: 100k entities against 10k. The handle index makes it n log n, and 100k
// objects no longer fit the caches (about 15x measured); a scan per append made it about 100x.
void appendLines(benchmark::State& state, int count) {
  for (auto _ : state) {
    state.PauseTiming();
    OdDbDatabasePtr db = OdDbDatabase::createObject();
    OdDbBlockTableRecordPtr ms = db->getModelSpaceId().safeOpenObject(OdDb::kForWrite);
    state.ResumeTiming();
    for (int i = 0; i < count; ++i) ms->appendOdDbEntity(OdDbLine::createObject().get());
    state.PauseTiming();
    if (ms->entityIds().size() != static_cast<unsigned>(count))
      state.SkipWithError("entities lost");
    ms.release();
    db.release();
    state.ResumeTiming();
  }
}
void BM_Sdk_AppendEntities100k(benchmark::State& state) { appendLines(state, 100000); }
BENCHMARK(BM_Sdk_AppendEntities100k)->Unit(benchmark::kMillisecond);
void BM_Sdk_AppendEntities10k(benchmark::State& state) { appendLines(state, 10000); }
BENCHMARK(BM_Sdk_AppendEntities10k)->Unit(benchmark::kMillisecond);
}  // namespace
