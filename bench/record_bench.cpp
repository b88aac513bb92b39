// The drawing record with a 64 MiB embedded library: DbOrviLibManager::dwgOutFields and
// dwgInFields through a memory filer, against two plain 64 MiB memcpy
// (BM_Floor_Memcpy64MiBx2, sdk_bench.cpp). The filer keeps its capacity across iterations;
// each dwgInFields reads the image into a new in-memory file (so that a damaged record
// could not touch the old one) and then frees the old one.
#include <benchmark/benchmark.h>

#include <vector>

#include "od/DbMemoryFiler.h"
#include "od/RxDynamicLinker.h"
#include "ol_db/DbOrviLibManager.h"
#include "orvilib/MemFs.h"

namespace {

const size_t kImage = size_t(64) << 20;

unsigned char byteAt(size_t i) { return static_cast<unsigned char>(i * 131 + (i >> 12)); }

void BM_Record_RoundTrip64MiB(benchmark::State& state) {
  static const OdRxModulePtr module = odrxDynamicLinker()->loadModule(L"orvilib_db.tx");
  ol_db::DbOrviLibManagerPtr manager = ol_db::DbOrviLibManager::createObject();
  {
    std::vector<unsigned char> image(kImage);
    for (size_t i = 0; i < kImage; ++i) image[i] = byteAt(i);
    auto file = orvilib::MemFs::instance().open(manager->primaryLibraryPath().toUtf8(), false);
    file->write(image.data(), image.size(), 0);
  }
  OdDbObject* obj = manager.get();
  OdStaticRxObject<OdDbMemoryFiler> filer;
  filer.reserve(kImage + 4096);
  obj->dwgOutFields(&filer);
  for (auto _ : state) {
    filer.clear();
    obj->dwgOutFields(&filer);
    filer.rewind();
    if (obj->dwgInFields(&filer) != eOk) state.SkipWithError("record refused");
    benchmark::ClobberMemory();
  }
  auto file = orvilib::MemFs::instance().open(manager->primaryLibraryPath().toUtf8(), false);
  std::vector<unsigned char> last(kImage);
  if (!file || file->read(last.data(), kImage, 0) != kImage) {
    state.SkipWithError("image lost in the round trip");
  } else {
    for (size_t i = 0; i < kImage; i += 4093)
      if (last[i] != byteAt(i)) state.SkipWithError("image differs after the round trip");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(2 * kImage));
}
BENCHMARK(BM_Record_RoundTrip64MiB)->Unit(benchmark::kMillisecond);

}  // namespace
