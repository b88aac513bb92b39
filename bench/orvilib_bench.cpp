// The domain library against raw SQLite on the same file: material lookups by name and
// bulk saves, each beside a floor that does the same SQL work with bare prepared
// statements (same schema, same cache size, same rows).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "orvilib/orvilib.h"

namespace {

using namespace orvilib;

// Rows in the look-up library; the look-ups pick names uniformly from materials 0 to kMaterials -
// 1.
constexpr int kMaterials = 100000;
// Materials saved in each timed round, by the library benchmark and by its raw-insert floor alike.
constexpr int kBatch = 10000;
// Names drawn once; both look-up benchmarks cycle through them with i % size, so the sequence
// repeats after 4096 iterations.
constexpr int kLookups = 4096;

// The process id keeps runs in separate processes from sharing a file; stem "lookup" in process
// 1234 gives orvi_bench_lookup_1234.orvilib in the temp directory.
std::string tempPath(const char* stem) {
  return (std::filesystem::temp_directory_path() /
          (std::string("orvi_bench_") + stem + "_" + std::to_string(::getpid()) + ".orvilib"))
      .string();
}

// The trailing é makes every name non-ASCII, so the floor binds the UTF-8 bytes from toUtf8;
// material 7 is "Material 7 é".
std::wstring materialName(int i) { return L"Material " + std::to_wstring(i) + L" \u00E9"; }

// The fields set here match the constants bound or written literally by the floor's INSERT, so
// both sides store the same row.
ZrSmartPtr<Material> newMaterial(int i) {
  auto m = Material::create(OdString(materialName(i)));
  m->set_description(L"Structural steel, hot rolled");
  m->set_comments(L"EN 10025-2");
  m->set_appearance(L"Metal.Steel");
  m->set_cut_pattern(Pattern{1, L"ANSI32", 1.0, 0.785398, false});
  return m;
}

// The library of 100,000 materials on disk, built once.
struct LookupFixture {
  // Initialised before the constructor body runs, which then deletes any file left at this path.
  std::string path = tempPath("lookup");
  std::shared_ptr<Library> lib;
  std::vector<OdString> names;
  std::vector<std::string> utf8;

  // Saves every material in one transaction; every third one, 0, 3, 6 and so on, gets the Metal
  // type, so the type column is not NULL for all rows.
  LookupFixture() {
    std::filesystem::remove(path);
    lib = LibraryManager::instance().create(path, kMillimeter, L"bench");
    {
      Library::Transaction t(*lib);
      auto type = lib->save(MaterialType::create(L"Metal"));
      for (int i = 0; i < kMaterials; ++i) {
        auto m = newMaterial(i);
        if (i % 3 == 0) m->set_type(type);
        lib->save(m);
      }
      t.commit();
    }
    // The fixed seed makes the names repeat between runs; names and utf8 are filled in step, so
    // both benchmarks look up the same materials in the same order.
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> pick(0, kMaterials - 1);
    for (int i = 0; i < kLookups; ++i) {
      names.emplace_back(materialName(pick(rng)));
      // names.back() is the OdString just added; its UTF-8 form is what the floor binds.
      utf8.push_back(names.back().toUtf8());
    }
  }
  // Runs at static destruction: the library handle is dropped before the manager closes its
  // connection, then the file is deleted.
  ~LookupFixture() {
    lib.reset();
    LibraryManager::instance().removeAndCloseSqliteDb(path);
    std::filesystem::remove(path);
  }
  // The function-local static builds the fixture on the first call, before the timed loop, and
  // both look-up benchmarks share it.
  static LookupFixture& get() {
    static LookupFixture f;
    return f;
  }
};

sqlite3* openRaw(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  // The library's own connection settings.
  sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA cache_size = -16384", nullptr, nullptr,
               nullptr);
  return db;
}

void BM_Orvilib_GetMaterialByName(benchmark::State& state) {
  LookupFixture& f = LookupFixture::get();
  std::size_t i = 0;
  for (auto _ : state) {
    ZrSmartPtr<Material> m = f.lib->get<Material>(NameKey(f.names[i++ % f.names.size()]));
    // A null result means the name was not found in the library.
    if (!m) state.SkipWithError("material not found");
    benchmark::DoNotOptimize(m.get());
  }
}
BENCHMARK(BM_Orvilib_GetMaterialByName);

void BM_Floor_SqliteSelectMaterialRow(benchmark::State& state) {
  LookupFixture& f = LookupFixture::get();
  sqlite3* db = openRaw(f.path);
  sqlite3_stmt* s = nullptr;
  // The column list covers the whole material row, so the floor reads as much as the library loads
  // into an object; the persistent flag hints that the statement is reused.
  sqlite3_prepare_v3(db,
                     "SELECT id, name, description, comments, appearance, type, cut_pattern_type, "
                     "cut_pattern_name, cut_pattern_scale, cut_pattern_angle, cut_pattern_cross, "
                     "surface_pattern_type, surface_pattern_name, surface_pattern_scale, "
                     "surface_pattern_angle, surface_pattern_cross, information_asset, "
                     "physical_asset, bim_asset FROM material WHERE name = ?",
                     -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& name = f.utf8[i++ % f.utf8.size()];
    // SQLITE_STATIC holds because the strings in utf8 outlive the step.
    sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    if (sqlite3_step(s) != SQLITE_ROW) state.SkipWithError("row not found");
    long long sum = 0;
    // Summing every column forces SQLite to fetch and convert each value: text adds its length
    // plus its first byte, reals are truncated, and all other types are read as int64.
    for (int c = 0; c < sqlite3_column_count(s); ++c) {
      switch (sqlite3_column_type(s, c)) {
        case SQLITE_TEXT: sum += sqlite3_column_bytes(s, c) + *sqlite3_column_text(s, c); break;
        case SQLITE_FLOAT: sum += static_cast<long long>(sqlite3_column_double(s, c)); break;
        default: sum += sqlite3_column_int64(s, c); break;
      }
    }
    benchmark::DoNotOptimize(sum);
    // The reset ends the statement so the next iteration can bind again.
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
}
BENCHMARK(BM_Floor_SqliteSelectMaterialRow);

// A fresh, empty library file for each round of saves.
std::string freshLibrary(const char* stem) {
  // The manager's connection and any old file are cleared first so create starts from an empty
  // file; the returned library is discarded and callers open their own handle.
  const std::string path = tempPath(stem);
  LibraryManager::instance().removeAndCloseSqliteDb(path);
  std::filesystem::remove(path);
  LibraryManager::instance().create(path, kMillimeter, L"bench");
  return path;
}

// Setup is untimed: a new file, a handle to it and 10,000 objects built in memory; only the
// transaction of saves and its commit is measured.
void BM_Orvilib_SaveMaterials10k(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = freshLibrary("save");
    auto lib = LibraryManager::instance().open(path, false);
    std::vector<ZrSmartPtr<Material>> batch;
    for (int i = 0; i < kBatch; ++i) batch.push_back(newMaterial(i));
    state.ResumeTiming();

    {
      // All saves share one transaction, so the timing includes a single commit.
      Library::Transaction t(*lib);
      for (const auto& m : batch) lib->save(m);
      t.commit();
    }

    // The handle is reset before removeAndCloseSqliteDb so nothing still uses the connection when
    // it closes.
    state.PauseTiming();
    lib.reset();
    batch.clear();
    LibraryManager::instance().removeAndCloseSqliteDb(path);
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Orvilib_SaveMaterials10k)->Unit(benchmark::kMillisecond);

void BM_Floor_SqliteInsertMaterialRows(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = freshLibrary("insert");
    // The manager's connection to the new file is closed, so only the raw connection writes to it.
    LibraryManager::instance().removeAndCloseSqliteDb(path);
    sqlite3* db = openRaw(path);
    sqlite3_stmt* s = nullptr;
    // Columns the library benchmark does not set explicitly are written as constants; the
    // cut-pattern values match newMaterial and type is NULL because newMaterial sets none.
    sqlite3_prepare_v3(
        db,
        "INSERT INTO material(name, description, comments, appearance, type, "
        "cut_pattern_type, cut_pattern_name, cut_pattern_scale, cut_pattern_angle, "
        "cut_pattern_cross, surface_pattern_type, surface_pattern_name, "
        "surface_pattern_scale, surface_pattern_angle, surface_pattern_cross, "
        "information_asset, physical_asset, bim_asset) "
        "VALUES(?, ?, ?, ?, NULL, 1, 'ANSI32', 1.0, 0.785398, 0, -1, '', 1.0, 0.0, 0, "
        "NULL, NULL, NULL)",
        -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    std::vector<std::string> names;
    // Names are converted before timing, so the timed loop only binds, steps and commits.
    for (int i = 0; i < kBatch; ++i) names.push_back(OdString(materialName(i)).toUtf8());
    state.ResumeTiming();

    // BEGIN IMMEDIATE takes the write lock at once, and all 10,000 inserts share one commit, as in
    // the library benchmark.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (const std::string& name : names) {
      sqlite3_bind_text(s, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
      // String literals live for the whole program, which SQLITE_STATIC needs.
      sqlite3_bind_text(s, 2, "Structural steel, hot rolled", -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 3, "EN 10025-2", -1, SQLITE_STATIC);
      sqlite3_bind_text(s, 4, "Metal.Steel", -1, SQLITE_STATIC);
      if (sqlite3_step(s) != SQLITE_DONE) state.SkipWithError("insert failed");
      sqlite3_reset(s);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

    // The manager's connection was already closed, so closing the raw connection is enough before
    // the file is deleted.
    state.PauseTiming();
    sqlite3_finalize(s);
    sqlite3_close(db);
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Floor_SqliteInsertMaterialRows)->Unit(benchmark::kMillisecond);

}  // namespace
