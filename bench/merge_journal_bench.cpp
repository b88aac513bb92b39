// The merge of a cache with a change journal into a shared library file on disk: its cost
// must follow the change, not the library.
//
// A library file of N materials; its cache and base are in-memory copies loaded as a drawing
// loads them, and the cache journals from there. Each iteration changes K materials in the
// cache (outside the timing), merges (timed), then gives the base the same change and starts
// the journal again (outside the timing), as the refresh after a merge leaves them.
// Floor: one row updated in a transaction on the same file, through a plain connection with
// SQLite's default synchronous setting, which the library keeps.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "orvilib/orvilib.h"

using namespace orvilib;

namespace {

OdString materialName(int i) { return OdString::fromUtf8("Material " + std::to_string(i)); }

struct SharedFile {
  std::string path;
  int size = 0;
  std::shared_ptr<Library> target, cache, base;
  long long round = 0;

  // Gives materials first, first + step, ... (count of them) the description "round R".
  void change(Library& lib, int first, int count) const {
    Library::Transaction t(lib);
    for (int k = 0; k < count; ++k) {
      ZrSmartPtr<Material> m = lib.get<Material>(NameKey(materialName((first + k * 7919) % size)));
      m->set_description(OdString::fromUtf8("round " + std::to_string(round)));
      lib.save(m);
    }
    t.commit();
  }
};

SharedFile& sharedFile(int n) {
  static std::map<int, std::unique_ptr<SharedFile>> files;
  std::unique_ptr<SharedFile>& f = files[n];
  if (f) return *f;
  f = std::make_unique<SharedFile>();
  f->size = n;
  f->path = (std::filesystem::temp_directory_path() /
             ("orvi-merge-journal-" + std::to_string(n) + ".orvilib"))
                .string();
  LibraryManager& libraries = LibraryManager::instance();
  libraries.removeAndCloseSqliteDb(f->path);
  std::filesystem::remove(f->path);
  {
    std::shared_ptr<Library> lib = libraries.create(f->path, kMillimeter, L"shared");
    Library::Transaction t(*lib);
    for (int i = 0; i < n; ++i) {
      ZrSmartPtr<Material> m = Material::create(materialName(i));
      m->set_description(L"a material of the shared library");
      lib->saveObject(*m, nullptr);
    }
    t.commit();
  }
  libraries.removeAndCloseSqliteDb(f->path);
  if (!loadExternalDbToMemFs(f->path)) throw Exception("cannot load " + f->path);
  f->target = libraries.open(f->path, false);
  f->cache = libraries.open(memvfsPath(externalDbName(f->path)), false);
  f->base = libraries.open(memvfsPath(getBasePath(f->path)), false);
  f->cache->startJournal();
  return *f;
}

void mergeChanges(benchmark::State& state, int n, int changes) {
  SharedFile& f = sharedFile(n);
  for (auto _ : state) {
    state.PauseTiming();
    ++f.round;
    const int first = static_cast<int>((f.round * 104729) % n);
    f.change(*f.cache, first, changes);
    state.ResumeTiming();
    IdMapping mapping(f.target.get());
    f.target->merge(f.cache, f.base, mapping, nullptr, Library::FixedRemoveReactor<0>(),
                    Library::allTypes());
    state.PauseTiming();
    f.change(*f.base, first, changes);
    f.cache->startJournal();
    state.ResumeTiming();
  }
}

void BM_Merge_OneChangeInto100k(benchmark::State& state) { mergeChanges(state, 100000, 1); }
void BM_Merge_1000ChangesInto100k(benchmark::State& state) { mergeChanges(state, 100000, 1000); }
void BM_Merge_1000ChangesInto10k(benchmark::State& state) { mergeChanges(state, 10000, 1000); }

void BM_Floor_SqliteUpdateOneRow100k(benchmark::State& state) {
  SharedFile& f = sharedFile(100000);
  sqlite3* db = nullptr;
  sqlite3_open_v2(f.path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* update = nullptr;
  sqlite3_prepare_v2(db, "UPDATE \"material\" SET \"description\" = ? WHERE \"id\" = ?", -1,
                     &update, nullptr);
  // Each repetition writes new values: SQLite skips the disk for a row left as it was.
  static long long round = 0;
  for (auto _ : state) {
    ++round;
    const std::string text = "floor " + std::to_string(round);
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_bind_text(update, 1, text.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(update, 2, 1 + (round * 7919) % f.size);
    if (sqlite3_step(update) != SQLITE_DONE) state.SkipWithError("update failed");
    sqlite3_reset(update);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  sqlite3_finalize(update);
  sqlite3_close(db);
}

BENCHMARK(BM_Merge_OneChangeInto100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_SqliteUpdateOneRow100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Merge_1000ChangesInto100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Merge_1000ChangesInto10k)->Unit(benchmark::kMillisecond);

}  // namespace
