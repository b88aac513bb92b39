/*
 * Tests memvfs, a SQLite VFS whose files live in MemFs, through real connections and by calling
 * the VFS methods directly. DbCloser and StmtFinalizer give connections and statements RAII
 * cleanup; openDb, exec, queryText and queryInt keep each test short. MemvfsFixture registers the
 * VFS for each test and, on teardown, removes the names it handed out with their journals and
 * unregisters. The SQL-level tests run twice, with mmap_size 0 so pages are copied by xRead and
 * with 64 MiB so SQLite maps them through xFetch.
 */
#include "orvilib/memvfs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/TempDir.h"
#include "orvilib/MemFs.h"

namespace orvilib {
namespace {

namespace fs = std::filesystem;

struct DbCloser {
  // sqlite3_close_v2 leaves the connection to close once its statements are finalized, so
  // destruction order between Db and Stmt does not matter.
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;
struct StmtFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

// Opens `path` through memvfs (or the default VFS when `vfs` is null); rc in `rc`.
Db openDb(const std::string& path, int& rc, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
          const char* vfs = kMemvfsName) {
  sqlite3* raw = nullptr;
  // SQLite may hand back a connection even when opening fails; wrapping it first means reset
  // closes it.
  rc = sqlite3_open_v2(path.c_str(), &raw, flags, vfs);
  Db db(raw);
  if (rc != SQLITE_OK) db.reset();
  return db;
}

// Form for opens expected to succeed; it reports the path on failure.
Db openDb(const std::string& path) {
  int rc = 0;
  Db db = openDb(path, rc);
  EXPECT_EQ(rc, SQLITE_OK) << path;
  return db;
}

// Returns only the result code; rows and error text are discarded.
int exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

Stmt prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK)
      << sql << ": " << sqlite3_errmsg(db);
  return Stmt(s);
}

// Returns the first column of the first row, NULL as empty; with no row it returns a marked
// message holding SQLite's error so a failed comparison shows the cause.
std::string queryText(sqlite3* db, const std::string& sql) {
  Stmt s = prepare(db, sql);
  if (!s || sqlite3_step(s.get()) != SQLITE_ROW)
    return "<no row: " + std::string(sqlite3_errmsg(db)) + ">";
  const auto* t = sqlite3_column_text(s.get(), 0);
  return t ? reinterpret_cast<const char*>(t) : "";
}

// A missing row gives the marked message, which makes stoll throw.
long long queryInt(sqlite3* db, const std::string& sql) { return std::stoll(queryText(db, sql)); }

class MemvfsFixture : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(register_memvfs()); }
  // Removing the journal as well covers tests that leave one behind; unregister pairs with the
  // register in SetUp, since registration is counted.
  void TearDown() override {
    for (const auto& n : m_names) {
      memfs.remove(n);
      memfs.remove(n + "-journal");
    }
    unregister_memvfs();
  }
  // A MemFs name for this test; it and its journal are removed afterwards.
  std::string name(const std::string& stem) {
    // Only the pid is added, so stems must differ within a test; the parameterized runs reuse
    // names, which TearDown removes between them.
    m_names.push_back("memvfs-test/" + stem + "-" + std::to_string(::getpid()));
    return m_names.back();
  }
  MemFs& memfs = MemFs::instance();

 private:
  std::vector<std::string> m_names;
};
using MemvfsFileTest = MemvfsFixture;

// Every SQL-level case runs twice: pages copied by xRead into SQLite's cache, and
// pages mapped straight from the blocks (xFetch).
class MemvfsTest : public MemvfsFixture, public ::testing::WithParamInterface<long long> {
 protected:
  // A memvfs connection with this run's mmap_size.
  Db open(const std::string& path) {
    Db db = openDb(path);
    if (db) {
      // 0 keeps every page read by copying; a non-zero size lets SQLite read pages through xFetch.
      EXPECT_EQ(exec(db.get(), "PRAGMA mmap_size=" + std::to_string(GetParam())), SQLITE_OK);
    }
    return db;
  }
};

TEST(MemvfsPathTest, PrefixAndNames) {
  struct Case {
    const char* path;
    bool isMemvfs;
    const char* name;
  } cases[] = {
      {"memvfs://lib", true, "lib"},
      {"memvfs:///home/u/a.orvilib", true, "/home/u/a.orvilib"},
      {"memvfs://", true, ""},
      {"memvfs:/x", false, "memvfs:/x"},
      {"/home/u/a.orvilib", false, "/home/u/a.orvilib"},
      {"MEMVFS://x", false, "MEMVFS://x"},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(isMemvfsPath(c.path), c.isMemvfs);
    EXPECT_EQ(memvfsName(c.path), c.name);
  }
  // The name is appended as it is, with no escaping.
  EXPECT_EQ(memvfsPath("a b"), "memvfs://a b");
}

TEST(MemvfsRegistrationTest, CountedAndNeverTheDefault) {
  // Other code in this process may hold a registration of its own.
  const bool before = sqlite3_vfs_find(kMemvfsName) != nullptr;
  ASSERT_TRUE(register_memvfs());
  ASSERT_TRUE(register_memvfs());
  sqlite3_vfs* vfs = sqlite3_vfs_find(kMemvfsName);
  ASSERT_NE(vfs, nullptr);
  // A null name finds the default VFS, which must not be memvfs.
  EXPECT_NE(sqlite3_vfs_find(nullptr), vfs);
  unregister_memvfs();
  // With two registrations, one unregister leaves the VFS in place.
  EXPECT_EQ(sqlite3_vfs_find(kMemvfsName), vfs);
  unregister_memvfs();
  EXPECT_EQ(sqlite3_vfs_find(kMemvfsName) != nullptr, before);
  if (!before) {
    // With the count at zero an extra unregister changes nothing, and registering again returns
    // the same VFS object.
    unregister_memvfs();  // one too many: nothing happens
    EXPECT_TRUE(register_memvfs());
    EXPECT_EQ(sqlite3_vfs_find(kMemvfsName), vfs);
    unregister_memvfs();
    EXPECT_EQ(sqlite3_vfs_find(kMemvfsName), nullptr);
  }
}

TEST_P(MemvfsTest, DatabaseLivesInMemFsAcrossReopens) {
  const auto n = name("reopen");
  const auto path = memvfsPath(n);
  {
    int rc = 0;
    // Without SQLITE_OPEN_CREATE a missing name fails and no file is created.
    EXPECT_FALSE(openDb(path, rc, SQLITE_OPEN_READWRITE));  // no create flag, no file
    EXPECT_EQ(rc, SQLITE_CANTOPEN);
    EXPECT_FALSE(memfs.exists(n));
    // The bare prefix names the empty string, which open refuses.
    EXPECT_FALSE(openDb(kMemvfsPrefix, rc));  // an empty name is no file
    EXPECT_EQ(rc, SQLITE_CANTOPEN);
  }
  {
    Db db = open(path);
    ASSERT_TRUE(db);
    EXPECT_STREQ(sqlite3_db_filename(db.get(), "main"), path.c_str());
    // The registry's reference plus the one the connection holds.
    EXPECT_EQ(memfs.numRefs(n), 2);
    ASSERT_EQ(exec(db.get(),
                   "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT);"
                   "INSERT INTO t(v) VALUES('a'),('b'),('c');"),
              SQLITE_OK);
    // No shared memory, so WAL is refused and the rollback journal stays.
    EXPECT_EQ(queryText(db.get(), "PRAGMA journal_mode=WAL"), "delete");
    Db second = open(path);
    EXPECT_EQ(memfs.numRefs(n), 3);
    EXPECT_EQ(queryInt(second.get(), "SELECT count(*) FROM t"), 3);
  }
  // After both connections close only the registry holds the file, and the committed transactions
  // left no journal.
  EXPECT_EQ(memfs.numRefs(n), 1);
  EXPECT_FALSE(memfs.exists(n + "-journal"));
  auto file = memfs.open(n, false);
  ASSERT_NE(file, nullptr);
  unsigned char header[16];
  file->read(header, sizeof header, 0);
  // The file bytes are a normal SQLite database: its 16-byte header is this text and its
  // terminating NUL.
  EXPECT_EQ(0, std::memcmp(header, "SQLite format 3", 16));
  file.reset();

  Db db = open(path);
  EXPECT_EQ(queryText(db.get(), "SELECT group_concat(v, '') FROM t"), "abc");
}

TEST_P(MemvfsTest, RollbackRestoresThroughTheJournalFile) {
  const auto n = name("rollback");
  Db db = open(memvfsPath(n));
  // A small cache makes SQLite write changed pages to the database before the commit,
  // so only the journal can restore them.
  ASSERT_EQ(exec(db.get(),
                 "PRAGMA cache_size=5; CREATE TABLE t(v BLOB);"
                 "INSERT INTO t VALUES(zeroblob(100));"),
            SQLITE_OK);
  // Size of the committed database before the transaction that will be rolled back.
  const auto sizeBefore = memfs.open(n, false)->size();
  ASSERT_EQ(exec(db.get(),
                 "BEGIN; UPDATE t SET v = randomblob(100);"
                 "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<500)"
                 " INSERT INTO t SELECT randomblob(300) FROM c;"),
            SQLITE_OK);
  EXPECT_TRUE(memfs.exists(n + "-journal"));
  // The larger file before commit shows pages were written out early, so the rollback below must
  // come from the journal.
  EXPECT_GT(memfs.open(n, false)->size(), sizeBefore);  // pages spilled to the file
  ASSERT_EQ(exec(db.get(), "ROLLBACK"), SQLITE_OK);
  EXPECT_FALSE(memfs.exists(n + "-journal"));
  EXPECT_EQ(memfs.open(n, false)->size(), sizeBefore);
  EXPECT_EQ(queryInt(db.get(), "SELECT count(*) FROM t"), 1);
  EXPECT_EQ(queryInt(db.get(), "SELECT count(*) FROM t WHERE v = zeroblob(100)"), 1);
  EXPECT_EQ(queryText(db.get(), "PRAGMA integrity_check"), "ok");

  // With the journal kept in memory, rollback must still work without a journal file.
  ASSERT_EQ(exec(db.get(), "PRAGMA journal_mode=MEMORY; BEGIN; DELETE FROM t; ROLLBACK;"),
            SQLITE_OK);
  EXPECT_EQ(queryInt(db.get(), "SELECT count(*) FROM t"), 1);
}

TEST_P(MemvfsTest, HotJournalLeftMidTransactionIsRolledBackOnOpen) {
  const auto n = name("hot"), crashed = name("crashed");
  Db db = open(memvfsPath(n));
  ASSERT_EQ(exec(db.get(),
                 "PRAGMA cache_size=5; CREATE TABLE t(v);"
                 "INSERT INTO t VALUES('kept');"
                 "BEGIN; DELETE FROM t;"
                 "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM c WHERE i<300)"
                 " INSERT INTO t SELECT randomblob(400) FROM c;"),
            SQLITE_OK);
  // Snapshot the file and its journal as a connection that died now would leave them.
  ASSERT_TRUE(memfs.copy(n, crashed));
  ASSERT_TRUE(memfs.copy(n + "-journal", crashed + "-journal"));
  Db other = open(memvfsPath(crashed));
  // Opening the copy finds the hot journal and rolls back to the single committed row, deleting
  // the journal.
  EXPECT_EQ(queryText(other.get(), "SELECT group_concat(v) FROM t"), "kept");
  EXPECT_FALSE(memfs.exists(crashed + "-journal"));
  EXPECT_EQ(queryText(other.get(), "PRAGMA integrity_check"), "ok");
}

TEST_P(MemvfsTest, TwoConnectionsConflictWithBusy) {
  const auto path = memvfsPath(name("busy"));
  Db a = open(path), b = open(path), c = open(path);
  ASSERT_EQ(exec(a.get(), "CREATE TABLE t(v); INSERT INTO t VALUES(1),(2),(3);"), SQLITE_OK);

  ASSERT_EQ(exec(a.get(), "BEGIN IMMEDIATE; INSERT INTO t VALUES(4);"), SQLITE_OK);
  // a holds RESERVED, so a second writer is refused at once.
  EXPECT_EQ(exec(b.get(), "BEGIN IMMEDIATE"), SQLITE_BUSY);   // one writer
  EXPECT_EQ(queryInt(b.get(), "SELECT count(*) FROM t"), 3);  // readers still read

  // b keeps reading (SHARED) while a commits: a gets BUSY, holds PENDING, and a new
  // reader is kept out until b finishes.
  Stmt reading = prepare(b.get(), "SELECT v FROM t");
  ASSERT_EQ(sqlite3_step(reading.get()), SQLITE_ROW);
  // The commit needs EXCLUSIVE but b still reads, so a gets BUSY and keeps PENDING.
  EXPECT_EQ(exec(a.get(), "COMMIT"), SQLITE_BUSY);
  // PENDING keeps a new reader out.
  EXPECT_EQ(exec(c.get(), "SELECT count(*) FROM t"), SQLITE_BUSY);
  // Resetting the statement ends b's read and releases its SHARED lock, so a can commit.
  sqlite3_reset(reading.get());
  EXPECT_EQ(exec(a.get(), "COMMIT"), SQLITE_OK);
  EXPECT_EQ(queryInt(c.get(), "SELECT count(*) FROM t"), 4);
  EXPECT_EQ(queryInt(b.get(), "SELECT count(*) FROM t"), 4);
}

TEST_P(MemvfsTest, ConcurrentWritersWithABusyTimeoutLoseNothing) {
  const auto path = memvfsPath(name("threads"));
  {
    Db db = open(path);
    ASSERT_EQ(exec(db.get(), "CREATE TABLE t(thread INTEGER, i INTEGER)"), SQLITE_OK);
  }
  // Three threads each insert 60 rows, 180 in all.
  constexpr int kThreads = 3, kRows = 60;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      Db db = open(path);
      if (!db) return void(++failures);
      // The busy timeout makes a connection retry rather than fail while another holds the lock.
      sqlite3_busy_timeout(db.get(), 10000);
      for (int i = 0; i < kRows; ++i) {
        const std::string sql = "BEGIN IMMEDIATE; INSERT INTO t VALUES(" + std::to_string(t) + "," +
                                std::to_string(i) + "); COMMIT;";
        if (exec(db.get(), sql) != SQLITE_OK) ++failures;
        if (exec(db.get(), "SELECT count(*) FROM t") != SQLITE_OK) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  Db db = open(path);
  EXPECT_EQ(queryInt(db.get(), "SELECT count(*) FROM t"), kThreads * kRows);
  // Every thread and index pair appears once: nothing lost or duplicated.
  EXPECT_EQ(queryInt(db.get(), "SELECT count(DISTINCT thread || ':' || i) FROM t"),
            kThreads * kRows);
  EXPECT_EQ(queryText(db.get(), "PRAGMA integrity_check"), "ok");
}

TEST_P(MemvfsTest, RandomWorkloadStaysIntactAndPlainSqliteReadsTheImage) {
  const auto n = name("workload");
  Db db = open(memvfsPath(n));
  // A small cache spills pages during transactions, and temp_store=FILE sends temporary tables to
  // files from the VFS.
  ASSERT_EQ(exec(db.get(),
                 "PRAGMA cache_size=20; PRAGMA temp_store=FILE;"
                 "CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB);"
                 "CREATE INDEX t_v ON t(v);"),
            SQLITE_OK);
  std::mt19937 rng(7);
  std::map<int, std::string> model;
  Stmt put = prepare(db.get(), "INSERT OR REPLACE INTO t(k, v) VALUES(?1, ?2)");
  Stmt del = prepare(db.get(), "DELETE FROM t WHERE k = ?1");
  for (int txn = 0; txn < 40; ++txn) {
    ASSERT_EQ(exec(db.get(), "BEGIN"), SQLITE_OK);
    // Changes go to `staged` and reach `model` only if the transaction commits; about a third roll
    // back.
    auto staged = model;
    for (int op = 0; op < 50; ++op) {
      const int k = static_cast<int>(rng() % 400);
      if (rng() % 4 == 0) {
        sqlite3_bind_int(del.get(), 1, k);
        ASSERT_EQ(sqlite3_step(del.get()), SQLITE_DONE);
        sqlite3_reset(del.get());
        staged.erase(k);
      } else {
        // Sizes from a few bytes to several pages (overflow chains).
        const std::size_t len = rng() % 3 == 0 ? 3000 + rng() % 9000 : 1 + rng() % 200;
        std::string v(len, '\0');
        for (auto& ch : v) ch = static_cast<char>('a' + rng() % 26);
        sqlite3_bind_int(put.get(), 1, k);
        sqlite3_bind_blob(put.get(), 2, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        ASSERT_EQ(sqlite3_step(put.get()), SQLITE_DONE);
        sqlite3_reset(put.get());
        staged[k] = v;
      }
    }
    const bool commit = rng() % 3 != 0;
    ASSERT_EQ(exec(db.get(), commit ? "COMMIT" : "ROLLBACK"), SQLITE_OK);
    if (commit) model = staged;
    // Every tenth transaction builds a temporary table and runs VACUUM, which rewrites the whole
    // file.
    if (txn % 10 == 9) {
      // Temporary files (no name) come from the same VFS.
      ASSERT_EQ(exec(db.get(), "CREATE TEMP TABLE s AS SELECT * FROM t ORDER BY v; DROP TABLE s;"),
                SQLITE_OK);
      ASSERT_EQ(exec(db.get(), "VACUUM"), SQLITE_OK);
    }
  }
  EXPECT_EQ(queryText(db.get(), "PRAGMA integrity_check"), "ok");

  // Rows in key order must match the model one for one, with none missing or extra.
  auto checkContent = [&](sqlite3* d) {
    Stmt all = prepare(d, "SELECT k, v FROM t ORDER BY k");
    auto it = model.begin();
    while (sqlite3_step(all.get()) == SQLITE_ROW) {
      ASSERT_NE(it, model.end());
      EXPECT_EQ(sqlite3_column_int(all.get(), 0), it->first);
      const std::string v(static_cast<const char*>(sqlite3_column_blob(all.get(), 1)),
                          static_cast<std::size_t>(sqlite3_column_bytes(all.get(), 1)));
      EXPECT_EQ(v, it->second) << "key " << it->first;
      ++it;
    }
    EXPECT_EQ(it, model.end());
  };
  checkContent(db.get());

  const TempDir dir;
  const fs::path out = dir.path() / "image.db";
  // The MemFs image written to disk is then opened with the default VFS.
  ASSERT_TRUE(saveMemFileToDisk(n, out.string()));
  {
    int rc = 0;
    Db plain = openDb(out.string(), rc, SQLITE_OPEN_READONLY, nullptr);
    ASSERT_TRUE(plain);
    EXPECT_EQ(queryText(plain.get(), "PRAGMA integrity_check"), "ok");
    checkContent(plain.get());
  }
}

TEST_P(MemvfsTest, RemovedNameStaysUsableUntilTheConnectionCloses) {
  const auto n = name("unlinked");
  Db db = open(memvfsPath(n));
  ASSERT_EQ(exec(db.get(), "CREATE TABLE t(v); INSERT INTO t VALUES('x');"), SQLITE_OK);
  // The weak pointer watches the file without keeping it alive.
  std::weak_ptr<MemFile> watch = memfs.open(n, false);
  ASSERT_TRUE(memfs.remove(n));
  EXPECT_EQ(memfs.numRefs(n), 0);
  // The connection still writes through its own reference to the removed file.
  EXPECT_EQ(exec(db.get(), "INSERT INTO t VALUES('y')"), SQLITE_OK);
  EXPECT_EQ(queryInt(db.get(), "SELECT count(*) FROM t"), 2);
  EXPECT_FALSE(watch.expired());
  db.reset();
  // Closing the connection drops the last reference and the file is freed.
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(memfs.exists(n));
}

TEST_P(MemvfsTest, ExternalFileLoadedWithABaseSnapshot) {
  const TempDir dir;
  const fs::path disk = dir.path() / "ext.orvilib";
  {
    int rc = 0;
    Db plain = openDb(disk.string(), rc, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    ASSERT_TRUE(plain);
    ASSERT_EQ(exec(plain.get(), "CREATE TABLE m(name TEXT); INSERT INTO m VALUES('steel');"),
              SQLITE_OK);
  }
  // The MemFs name of the copy and of its base snapshot for the disk file.
  const std::string cache = externalDbName(disk.string()), base = getBasePath(disk.string());
  ASSERT_TRUE(loadExternalDbToMemFs(disk.string()));
  {
    Db db = open(memvfsPath(cache));
    ASSERT_EQ(exec(db.get(), "INSERT INTO m VALUES('oak')"), SQLITE_OK);
    // While a connection has the copy open, loading again must not replace its bytes.
    EXPECT_FALSE(loadExternalDbToMemFs(disk.string()));
    EXPECT_EQ(queryInt(db.get(), "SELECT count(*) FROM m"), 2);
    Db snapshot = open(memvfsPath(base));
    // The snapshot keeps the bytes as loaded, without the row added to the copy.
    EXPECT_EQ(queryText(snapshot.get(), "SELECT group_concat(name) FROM m"), "steel");
  }
  int rc = 0;
  Db plain = openDb(disk.string(), rc, SQLITE_OPEN_READONLY, nullptr);
  EXPECT_EQ(queryInt(plain.get(), "SELECT count(*) FROM m"), 1);  // the disk file is untouched
  plain.reset();
  memfs.remove(cache);
  memfs.remove(base);
}

TEST_F(MemvfsFileTest, ReadPastTheEndZeroFillsAndReportsAShortRead) {
  const auto n = name("short");
  sqlite3_vfs* vfs = sqlite3_vfs_find(kMemvfsName);
  ASSERT_NE(vfs, nullptr);
  // The VFS file object is szOsFile bytes, allocated here as SQLite would before calling xOpen.
  std::vector<unsigned char> storage(static_cast<std::size_t>(vfs->szOsFile));
  auto* file = reinterpret_cast<sqlite3_file*>(storage.data());
  int outFlags = 0;
  const std::string path = memvfsPath(n);
  ASSERT_EQ(vfs->xOpen(vfs, path.c_str(), file,
                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MAIN_DB, &outFlags),
            SQLITE_OK);
  const char data[] = "0123456789";
  // Writing 10 bytes at B - 4 makes the file B + 6 bytes, with zeros before the written bytes.
  ASSERT_EQ(file->pMethods->xWrite(file, data, 10, MemFile::kBlockSize - 4), SQLITE_OK);
  char buf[16];
  std::memset(buf, 'x', sizeof buf);
  // A read at B - 2 finds 8 bytes, the last 8 written; the other 8 are zero-filled and the short
  // read is reported.
  EXPECT_EQ(file->pMethods->xRead(file, buf, 16, MemFile::kBlockSize - 2), SQLITE_IOERR_SHORT_READ);
  EXPECT_EQ(std::string(buf, 8), std::string("23456789"));
  for (int k = 8; k < 16; ++k) EXPECT_EQ(buf[k], 0) << k;
  EXPECT_EQ(file->pMethods->xRead(file, buf, 16, 0), SQLITE_OK);  // the gap reads as zeros
  EXPECT_EQ(std::string(buf, 16), std::string(16, '\0'));
  sqlite3_int64 size = 0;
  ASSERT_EQ(file->pMethods->xFileSize(file, &size), SQLITE_OK);
  EXPECT_EQ(size, static_cast<sqlite3_int64>(MemFile::kBlockSize + 6));
  // Writing at kMaxSize would exceed the limit, which the VFS reports as a full disk.
  EXPECT_EQ(file->pMethods->xWrite(file, data, 10, static_cast<sqlite3_int64>(MemFile::kMaxSize)),
            SQLITE_FULL);
  EXPECT_EQ(file->pMethods->xClose(file), SQLITE_OK);

  // A failed open leaves no methods to call.
  static const sqlite3_io_methods stale{};
  file->pMethods = &stale;
  const std::string missing = memvfsPath(n + "-missing");
  EXPECT_EQ(vfs->xOpen(vfs, missing.c_str(), file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_MAIN_DB,
                       &outFlags),
            SQLITE_CANTOPEN);
  EXPECT_EQ(file->pMethods, nullptr);
}

TEST_F(MemvfsFileTest, MappedPagesOutliveATruncateUntilReleased) {
  const auto n = name("mapped");
  sqlite3_vfs* vfs = sqlite3_vfs_find(kMemvfsName);
  ASSERT_NE(vfs, nullptr);
  std::vector<unsigned char> storage(static_cast<std::size_t>(vfs->szOsFile));
  auto* file = reinterpret_cast<sqlite3_file*>(storage.data());
  const std::string path = memvfsPath(n);
  ASSERT_EQ(vfs->xOpen(vfs, path.c_str(), file,
                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MAIN_DB, nullptr),
            SQLITE_OK);
  constexpr sqlite3_int64 B = MemFile::kBlockSize;
  std::vector<unsigned char> bytes(3 * B);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i * 13 + 5);
  ASSERT_EQ(file->pMethods->xWrite(file, bytes.data(), static_cast<int>(bytes.size()), 0),
            SQLITE_OK);
  // xFetch and xUnfetch exist only in io_methods version 3 or later.
  ASSERT_GE(file->pMethods->iVersion, 3);

  void* page = nullptr;
  ASSERT_EQ(file->pMethods->xFetch(file, 2 * B + 4096, 4096, &page), SQLITE_OK);
  ASSERT_NE(page, nullptr);
  void* none = &page;
  // A range across two blocks is not one contiguous run, so xFetch returns SQLITE_OK with no
  // pointer and SQLite falls back to reading.
  EXPECT_EQ(file->pMethods->xFetch(file, B - 100, 4096, &none), SQLITE_OK);  // straddles two blocks
  EXPECT_EQ(none, nullptr);
  none = &page;
  EXPECT_EQ(file->pMethods->xFetch(file, 3 * B - 100, 4096, &none), SQLITE_OK);  // past the end
  EXPECT_EQ(none, nullptr);

  // Someone cuts the file while SQLite still reads the mapped page.
  ASSERT_TRUE(memfs.open(n, false)->truncate(100));
  // The mapped page still holds the old bytes, so a fetched page keeps its storage until it is
  // unfetched.
  EXPECT_EQ(0, std::memcmp(page, bytes.data() + 2 * B + 4096, 4096));
  EXPECT_EQ(file->pMethods->xUnfetch(file, 2 * B + 4096, page), SQLITE_OK);
  // A null page releases nothing and still succeeds.
  EXPECT_EQ(file->pMethods->xUnfetch(file, 0, nullptr), SQLITE_OK);
  EXPECT_EQ(file->pMethods->xClose(file), SQLITE_OK);
}

// Each MemvfsTest runs once with mmap off and once with 64 MiB; the suffixes name the two runs.
INSTANTIATE_TEST_SUITE_P(Pages, MemvfsTest, ::testing::Values(0LL, 64LL << 20),
                         [](const ::testing::TestParamInfo<long long>& param) {
                           return param.param == 0 ? std::string("Copied") : std::string("Mapped");
                         });

}  // namespace
}  // namespace orvilib
