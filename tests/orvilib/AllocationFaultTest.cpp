// SQLite allocations that fail during a write: whatever fails, the commit or the rollback
// after it, the library afterwards shows what it held before, in the same process, and the
// same write succeeds once memory is back.

#include <sqlite3.h>

#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <sstream>

#include "LibraryDump.h"
#include "LibraryFixture.h"
#include "common/TempDir.h"

using namespace orvilib;

namespace {

// A wrapper over SQLite's default allocator whose countdown makes the Nth allocation
// (malloc or realloc) from arming fail, and with `sticky` every later one too.
// SQLITE_CONFIG_MALLOC is refused once SQLite is initialized, so it goes in before main.
class AllocationFaults {
 public:
  static bool install() {
    return sqlite3_config(SQLITE_CONFIG_GETMALLOC, &s_default) == SQLITE_OK &&
           sqlite3_config(SQLITE_CONFIG_MALLOC, &kMethods) == SQLITE_OK;
  }
  // failAt 0 counts without failing.
  static void arm(long failAt, bool sticky) {
    s_count = 0;
    s_failAt = failAt;
    s_sticky = sticky;
    s_armed = true;
  }
  // Returns the allocations since arm().
  static long disarm() {
    s_armed = false;
    return s_count;
  }

 private:
  static bool fails() {
    if (!s_armed) return false;
    const long n = ++s_count;
    return s_failAt > 0 && (n == s_failAt || (s_sticky && n > s_failAt));
  }
  static void* xMalloc(int n) { return fails() ? nullptr : s_default.xMalloc(n); }
  static void* xRealloc(void* p, int n) { return fails() ? nullptr : s_default.xRealloc(p, n); }
  static void xFree(void* p) { s_default.xFree(p); }
  static int xSize(void* p) { return s_default.xSize(p); }
  static int xRoundup(int n) { return s_default.xRoundup(n); }
  static int xInit(void* p) { return s_default.xInit(p); }
  static void xShutdown(void* p) { s_default.xShutdown(p); }

  static inline sqlite3_mem_methods s_default{};
  static inline const sqlite3_mem_methods kMethods{&xMalloc,  &xFree, &xRealloc,  &xSize,
                                                   &xRoundup, &xInit, &xShutdown, nullptr};
  static inline std::atomic<bool> s_armed{false}, s_sticky{false};
  static inline std::atomic<long> s_count{0}, s_failAt{0};
};

const bool kFaultsInstalled = AllocationFaults::install();

// Each round works on a copy of one seeded library, on disk or in memory.
class AllocationFaultTest : public ::testing::Test {
 protected:
  // Given a library, makes the write under test and returns it; called once per round, so
  // that each round starts from fresh objects.
  using Write = std::function<std::function<void()>(const std::shared_ptr<Library>&)>;

  void TearDown() override {
    AllocationFaults::disarm();
    for (const std::string& p : m_paths) {
      LibraryManager::instance().removeAndCloseSqliteDb(p);
      if (isMemvfsPath(p)) {  // files on disk go with m_dir
        MemFs::instance().remove(memvfsName(p));
        MemFs::instance().remove(memvfsName(p) + "-journal");
      }
    }
  }

  std::string newPath(bool memvfs) {
    const std::string name = orvilib_test::uniqueMemName("faults");
    m_paths.push_back(memvfs ? memvfsPath(name) : m_dir / (name + ".orvilib"));
    return m_paths.back();
  }

  // A library with a material type and a material of it, closed again: what every round
  // copies.
  std::string seeded(bool memvfs) {
    const std::string path = newPath(memvfs);
    {
      auto lib = LibraryManager::instance().create(path, kMillimeter, L"faults");
      auto base = Material::create(L"Base");
      base->set_type(MaterialType::create(L"Metal"));
      lib->save(base);
    }
    LibraryManager::instance().removeAndCloseSqliteDb(path);
    return path;
  }

  std::shared_ptr<Library> copyOf(const std::string& seed) {
    const bool memvfs = isMemvfsPath(seed);
    const std::string path = newPath(memvfs);
    if (memvfs)
      EXPECT_TRUE(MemFs::instance().copy(memvfsName(seed), memvfsName(path)));
    else
      std::filesystem::copy_file(seed, path);
    auto lib = LibraryManager::instance().open(path, false);
    EXPECT_TRUE(lib);
    return lib;
  }

  void closeAndRemove(const std::shared_ptr<Library>& lib) {
    const std::string path = lib->path();
    LibraryManager::instance().removeAndCloseSqliteDb(path);
    m_paths.erase(std::remove(m_paths.begin(), m_paths.end(), path), m_paths.end());
    m_paths.push_back(path);  // TearDown removes the file
  }

  // Runs `write` once without faults to count its allocations, then once for each failure
  // point, in both modes, on disk and in memory. Returns the failure points driven.
  int drive(const Write& write) {
    struct Case {
      const char* target;
      bool memvfs;
      const char* mode;
      bool sticky;
    };
    const Case cases[] = {
        {"file", false, "one-shot", false},
        {"file", false, "sticky", true},
        {"memvfs", true, "one-shot", false},
        {"memvfs", true, "sticky", true},
    };
    int driven = 0;
    for (const Case& c : cases) {
      const std::string seed = seeded(c.memvfs);
      std::string before, after;
      long total = 0;
      {
        auto lib = copyOf(seed);
        before = orvilib_test::dump(lib);
        auto run = write(lib);
        AllocationFaults::arm(0, false);
        run();
        total = AllocationFaults::disarm();
        after = orvilib_test::dump(lib);
        closeAndRemove(lib);
      }
      EXPECT_NE(before, after);
      EXPECT_GT(total, 0);
      int failed = 0;
      for (long n : failurePoints(total)) {
        std::ostringstream trace;
        trace << c.target << ", " << c.mode << ", allocation " << n << " of " << total;
        SCOPED_TRACE(trace.str());
        auto lib = copyOf(seed);
        auto run = write(lib);
        bool threw = false;
        AllocationFaults::arm(n, c.sticky);
        try {
          run();
        } catch (const std::exception&) {
          threw = true;
        }
        AllocationFaults::disarm();
        ++driven;
        if (!threw) {
          // SQLite got over the failure (a cache page it did without).
          EXPECT_EQ(orvilib_test::dump(lib), after);
        } else {
          ++failed;
          EXPECT_EQ(orvilib_test::dump(lib), before);
          EXPECT_NO_THROW(run());
          EXPECT_EQ(orvilib_test::dump(lib), after);
        }
        closeAndRemove(lib);
        if (HasFailure()) return driven;  // one failing point says enough
      }
      // Failures must reach the caller, or the countdown is not counting this write. SQLite
      // does without many single allocations (cache pages); with all of them failing
      // only those after the commit are harmless.
      const int points = static_cast<int>(failurePoints(total).size());
      EXPECT_GT(failed, c.sticky ? points / 2 : 0);
    }
    return driven;
  }

  // Every allocation while there are few; beyond that a stride, but always the last ones,
  // where the commit allocates (its last handful).
  static std::vector<long> failurePoints(long total) {
    constexpr long kEvery = 120, kTail = 60;
    std::vector<long> points;
    const long stride = total <= kEvery ? 1 : (total + kEvery - 1) / kEvery;
    for (long n = 1; n <= total; n += stride) points.push_back(n);
    for (long n = std::max(1L, total - kTail); n <= total; ++n) points.push_back(n);
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
  }

 private:
  TempDir m_dir;
  std::vector<std::string> m_paths;
};

TEST_F(AllocationFaultTest, TheAllocatorWrapperIsInstalledBeforeSqliteStarts) {
  ASSERT_TRUE(kFaultsInstalled);
  // A sticky fault from the first allocation fails a prepare.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  AllocationFaults::arm(1, true);
  const int rc =
      sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1)", nullptr, nullptr, nullptr);
  EXPECT_GT(AllocationFaults::disarm(), 0);
  EXPECT_EQ(rc, SQLITE_NOMEM);
  sqlite3_close(db);
}

TEST_F(AllocationFaultTest, FailedSaveOfAnObjectWithReferencesLeavesTheLibraryAsItWas) {
  ASSERT_TRUE(kFaultsInstalled);
  // A new composition of a new material (of a new type) and of a stored material that was
  // changed: inserts, an update and collection rows in one save.
  const int driven = drive([](const std::shared_ptr<Library>& lib) {
    auto base = lib->get<Material>(NameKey(L"Base"));
    EXPECT_TRUE(base);
    base->set_description(L"changed with the wall");
    auto brick = Material::create(L"Brick");
    brick->set_type(MaterialType::create(L"Masonry"));
    auto wall = Composition::create(L"Wall");
    wall->append_ply(Ply(brick, 11.5));
    wall->append_ply(Ply(base, 1.5));
    return std::function<void()>([lib, wall] { lib->save(wall); });
  });
  RecordProperty("failure_points", driven);
}

TEST_F(AllocationFaultTest, FailedXmlImportOfManyObjectsLeavesTheLibraryAsItWas) {
  ASSERT_TRUE(kFaultsInstalled);
  // 70 materials, looked up and saved one by one (the library holds one), and 50
  // compositions, stored together (it holds none), that refer to them and to the
  // library's own material.
  std::ostringstream xml;
  xml << "<VodiZudez>\n";
  for (int m = 0; m < 70; ++m)
    xml << "<Material name=\"M" << m << "\" description=\"material " << m
        << "\" type=\"Metal\"/>\n";
  for (int c = 0; c < 50; ++c)
    xml << "<Composition name=\"C" << c << "\"><plies material=\"M" << (c * 7) % 70
        << "\" thickness=\"" << c + 1
        << "\"/><plies material=\"Base\" thickness=\"2.5\"/></Composition>\n";
  xml << "</VodiZudez>\n";
  auto doc = std::make_shared<pugi::xml_document>();
  ASSERT_TRUE(doc->load_string(xml.str().c_str()));
  const int driven = drive([doc](const std::shared_ptr<Library>& lib) {
    return std::function<void()>(
        [lib, doc] { EXPECT_EQ(lib->importFromXml(doc->first_child()), 120u); });
  });
  RecordProperty("failure_points", driven);
}

}  // namespace
