// Indexed look-ups in a database held by memvfs, against the same work on SQLite's own
// ":memory:" database. Same schema, rows, page size and cache size, so the ratio is
// what memvfs costs per query: SQLite's lock and journal checks at every read
// transaction, which a ":memory:" database skips, and the VFS calls they make.
//
// The pair in goals.tsv uses a page cache that holds the whole database (SQLite never
// evicts pages of ":memory:", whatever cache_size says). Two more rows show memvfs
// with SQLite's default 2 MB cache, copying missed pages (xRead) or mapping them
// (mmap_size, xFetch).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "orvilib/MemFs.h"
#include "orvilib/memvfs.h"

namespace {

constexpr int kRows = 100000;
constexpr const char* kBigCache = "PRAGMA cache_size=-65536;";  // 64 MiB: the whole database
constexpr const char* kDefaultCache = "PRAGMA cache_size=-2000;";
constexpr const char* kMapped = "PRAGMA cache_size=-2000; PRAGMA mmap_size=268435456;";

std::string itemName(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "item-%06d", i);
  return buf;
}

bool ok(int rc) { return rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW; }

bool fill(sqlite3* db) {
  if (!ok(sqlite3_exec(db,
                       "PRAGMA page_size=4096;"
                       "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT NOT NULL, width REAL,"
                       " height REAL, category INTEGER, note TEXT);"
                       "BEGIN;",
                       nullptr, nullptr, nullptr)))
    return false;
  sqlite3_stmt* ins = nullptr;
  if (!ok(sqlite3_prepare_v2(
          db, "INSERT INTO items(name, width, height, category, note) VALUES(?1,?2,?3,?4,?5)", -1,
          &ins, nullptr)))
    return false;
  std::mt19937 rng(1);
  std::vector<int> order(kRows);
  for (int i = 0; i < kRows; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  bool good = true;
  for (int i : order) {
    const std::string name = itemName(i);
    const std::string note = "note for " + name;
    sqlite3_bind_text(ins, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_double(ins, 2, 0.1 * i);
    sqlite3_bind_double(ins, 3, 0.2 * i);
    sqlite3_bind_int(ins, 4, i % 17);
    sqlite3_bind_text(ins, 5, note.c_str(), -1, SQLITE_TRANSIENT);
    good = good && ok(sqlite3_step(ins));
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  return good && ok(sqlite3_exec(db, "COMMIT; CREATE INDEX items_name ON items(name);", nullptr,
                                 nullptr, nullptr));
}

// One look-up; kept out of line so that profilers can measure it alone.
__attribute__((noinline)) bool lookupOne(sqlite3_stmt* q, const std::string& name) {
  sqlite3_bind_text(q, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
  const bool found = sqlite3_step(q) == SQLITE_ROW;
  if (found) benchmark::DoNotOptimize(sqlite3_column_int64(q, 0) + sqlite3_column_int(q, 3));
  sqlite3_reset(q);
  return found;
}

void lookups(sqlite3* db, benchmark::State& state) {
  if (!db) {
    state.SkipWithError("cannot build the database");
    return;
  }
  sqlite3_stmt* q = nullptr;
  if (!ok(sqlite3_prepare_v2(db, "SELECT id, width, height, category FROM items WHERE name = ?1",
                             -1, &q, nullptr))) {
    state.SkipWithError(sqlite3_errmsg(db));
    return;
  }
  std::vector<std::string> names;
  std::mt19937 rng(2);
  for (int i = 0; i < 4096; ++i) names.push_back(itemName(static_cast<int>(rng() % kRows)));
  // Warm the caches first, untimed (and outside lookupOne, which profilers count).
  for (const auto& name : names) {
    sqlite3_bind_text(q, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_step(q);
    sqlite3_reset(q);
  }
  int hit0 = 0, miss0 = 0, unused = 0;
  sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_HIT, &hit0, &unused, 0);
  sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &miss0, &unused, 0);
  std::size_t next = 0;
  for (auto _ : state) {
    if (!lookupOne(q, names[next++ & 4095])) {
      state.SkipWithError("row not found");
      break;
    }
  }
  sqlite3_finalize(q);
  int hits = 0, misses = 0;
  sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_HIT, &hits, &unused, 0);
  sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &misses, &unused, 0);
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["page_hits"] = (hits - hit0) / n;
  state.counters["page_misses"] = (misses - miss0) / n;
  state.SetItemsProcessed(state.iterations());
}

sqlite3* configured(sqlite3* db, const char* settings) {
  if (db && !ok(sqlite3_exec(db, settings, nullptr, nullptr, nullptr))) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  return db;
}

// A new connection to the memvfs database, built once per process. Connections and
// the file live until the process ends.
sqlite3* memvfsConnection(const char* settings) {
  static const std::string path = []() -> std::string {
    if (!orvilib::register_memvfs()) return {};
    const std::string p =
        orvilib::memvfsPath(orvilib::MemFs::instance().createUnique()->filename());
    sqlite3* db = nullptr;
    const bool built = sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                       orvilib::kMemvfsName) == SQLITE_OK &&
                       fill(db);
    sqlite3_close_v2(db);
    return built ? p : std::string();
  }();
  sqlite3* db = nullptr;
  if (path.empty() || sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE,
                                      orvilib::kMemvfsName) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  return configured(db, settings);
}

void BM_Orvilib_MemvfsLookup(benchmark::State& state) {
  static sqlite3* db = memvfsConnection(kBigCache);
  lookups(db, state);
}
BENCHMARK(BM_Orvilib_MemvfsLookup);

void BM_Orvilib_MemvfsLookupDefaultCache(benchmark::State& state) {
  static sqlite3* db = memvfsConnection(kDefaultCache);
  lookups(db, state);
}
BENCHMARK(BM_Orvilib_MemvfsLookupDefaultCache);

void BM_Orvilib_MemvfsLookupMapped(benchmark::State& state) {
  static sqlite3* db = memvfsConnection(kMapped);
  lookups(db, state);
}
BENCHMARK(BM_Orvilib_MemvfsLookupMapped);

void BM_Floor_SqliteMemoryLookup(benchmark::State& state) {
  static sqlite3* db = [] {
    sqlite3* d = nullptr;
    if (sqlite3_open_v2(":memory:", &d, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
            SQLITE_OK ||
        !fill(d)) {
      sqlite3_close_v2(d);
      return static_cast<sqlite3*>(nullptr);
    }
    return configured(d, kBigCache);
  }();
  lookups(db, state);
}
BENCHMARK(BM_Floor_SqliteMemoryLookup);

}  // namespace
