// Writes that fail at every write and sync SQLite makes, into a library file on disk and a
// library in memory: the library stays as it was, no journal is left behind, and the error
// names the library's file and the cause. A rollback that fails too is told to the reactor.

#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "ConnectionWatch.h"
#include "FaultVfs.h"
#include "LibraryDump.h"
#include "LibraryFixture.h"
#include "common/TempDir.h"

using namespace orvilib;
using orvilib_test::FaultVfs;
using LibPtr = std::shared_ptr<Library>;

namespace {

namespace fs = std::filesystem;

constexpr int kObjects = 120;

std::string diskBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Many materials and compositions that refer to them, in one transaction.
void saveMany(const LibPtr& lib) {
  Library::Transaction t(*lib);
  for (int i = 0; i < kObjects; ++i) {
    auto m = Material::create(OdString(L"Material ") + OdString(std::to_wstring(i).c_str()));
    m->set_description(OdString(std::wstring(200, L'a' + i % 26).c_str()));
    if (i % 4 == 3) {
      auto c = Composition::create(OdString(L"Wall ") + OdString(std::to_wstring(i).c_str()));
      c->append_ply(Ply(m, 10.0 + i));
      lib->save(c);
    } else {
      lib->save(m);
    }
  }
  t.commit();
}

// The same objects as an XML document, exported from a library of their own.
std::string manyAsXml() {
  const std::string name = orvilib_test::uniqueMemName("xml-source");
  std::string text;
  {
    LibPtr source = LibraryManager::instance().create(memvfsPath(name), kMillimeter, L"source");
    saveMany(source);
    std::set<ObjectKey> keys;
    for (const ClassInfo* c : ClassInfo::all())
      if (!c->isAbstract()) keys.insert(ObjectKey(c->type(), 0));
    pugi::xml_document doc;
    source->exportToXml(doc.append_child("VodiZudez"), keys);
    std::ostringstream out;
    doc.save(out);
    text = out.str();
  }
  LibraryManager::instance().removeAndCloseSqliteDb(memvfsPath(name));
  MemFs::instance().remove(name);
  return text;
}

class WriteFaultTest : public orvilib_test::LibraryTest {
 protected:
  TempDir m_tmp;
  const fs::path& m_dir = m_tmp.path();
};

// A fault at a write or a sync, where it fires, and what the caller is told.
struct Fault {
  const char* what;
  bool sync;
  int err;            // on disk: the errno of the failing call
  int code;           // in memory: the result of the failing VFS call
  const char* cause;  // SQLite's words for it
};

const Fault kFaults[] = {
    {"disk full at a write", false, ENOSPC, SQLITE_FULL, "database or disk is full"},
    {"I/O error at a write", false, EIO, SQLITE_IOERR_WRITE, "disk I/O error"},
    {"I/O error at a sync", true, EIO, SQLITE_IOERR_FSYNC, "disk I/O error"},
};

TEST_F(WriteFaultTest, EveryFailedWriteOrSyncLeavesTheLibraryAsItWas) {
  const std::string xml = manyAsXml();
  const struct Operation {
    const char* what;
    std::function<void(const LibPtr&)> run;
  } operations[] = {
      {"saving many objects in one transaction", saveMany},
      {"importing them from XML",
       [&](const LibPtr& lib) {
         pugi::xml_document doc;
         ASSERT_TRUE(doc.load_string(xml.c_str()));
         lib->importFromXml(doc.first_child());
       }},
  };
  FaultVfs disk;
  int file = 0;
  for (const Operation& op : operations) {
    for (const bool onDisk : {true, false}) {
      for (const Fault& fault : kFaults) {
        SCOPED_TRACE(std::string(op.what) +
                     (onDisk ? ", a file on disk, " : ", a file in memory, ") + fault.what);
        // Each fault kind from a fresh library: its last round succeeds.
        const std::string path =
            onDisk ? (m_dir / ("lib" + std::to_string(++file) + ".orvilib")).string()
                   : memvfsPath(memName("faults"));
        LibPtr lib = LibraryManager::instance().create(path, kMillimeter, L"faults");
        ASSERT_TRUE(lib);
        lib->save(Material::create(L"Kept"));
        const std::string before = orvilib_test::dump(lib);
        const std::string name = memvfsName(path);
        auto bytes = [&]() -> std::string {
          if (onDisk) return diskBytes(path);
          const auto held = MemFs::instance().open(name, false)->contents();
          return std::string(held.begin(), held.end());
        };
        const auto beforeBytes = bytes();
        int fired = 0;
        for (int nth = 1;; ++nth) {
          if (onDisk)
            disk.arm(fault.sync ? FaultVfs::kSync : FaultVfs::kWrite, nth, fault.err);
          else
            injectMemvfsFault(fault.sync ? MemvfsFault::kSync : MemvfsFault::kWrite, nth,
                              fault.code);
          std::string error;
          try {
            op.run(lib);
          } catch (const Exception& e) {
            error = e.what();
          }
          const bool pending = onDisk ? disk.pending() : memvfsFaultPending();
          disk.disarm();
          injectMemvfsFault(MemvfsFault::kWrite, 0, 0);
          if (pending) {
            // The operation made fewer calls than nth: it ran through.
            EXPECT_EQ(error, "");
            EXPECT_EQ(count<Material>(lib), static_cast<std::size_t>(kObjects + 1));
            break;
          }
          SCOPED_TRACE("call " + std::to_string(nth));
          ++fired;
          EXPECT_FALSE(error.empty()) << "the fault was hidden from the caller";
          EXPECT_NE(error.find(path), std::string::npos) << error;
          EXPECT_NE(error.find(fault.cause), std::string::npos) << error;
          ASSERT_EQ(orvilib_test::dump(lib), before);
          EXPECT_EQ(bytes(), beforeBytes);
          EXPECT_FALSE(onDisk ? fs::exists(path + "-journal")
                              : MemFs::instance().exists(name + "-journal"));
        }
        EXPECT_GT(fired, 0) << "the operation writes and syncs";
      }
    }
  }
}

// Hears only failed rollbacks.
struct RollbackFailures : Library::Reactor {
  std::vector<std::pair<const Library*, std::string>> heard;
  void onRollbackFailed(const std::shared_ptr<const Library>& lib,
                        const std::string& what) override {
    heard.emplace_back(lib.get(), what);
  }
};

// Refuses to compile ROLLBACK. Setting an authorizer makes SQLite prepare every statement
// again before its next run, so the library's prepared ROLLBACK fails and leaves the
// transaction open: the one failure that no file fault can cause, since SQLite ends the
// transaction whatever its writes do.
int refuseRollback(void*, int action, const char* what, const char*, const char*, const char*) {
  return action == SQLITE_TRANSACTION && what && std::strcmp(what, "ROLLBACK") == 0 ? SQLITE_DENY
                                                                                    : SQLITE_OK;
}

TEST_F(WriteFaultTest, ARollbackThatFailsIsToldToTheReactorAndLosesNothing) {
  orvilib_test::ConnectionWatch watch;
  for (const bool onDisk : {true, false}) {
    SCOPED_TRACE(onDisk ? "a file on disk" : "a file in memory");
    const std::string path =
        onDisk ? (m_dir / "rollback.orvilib").string() : memvfsPath(memName("rollback"));
    LibPtr lib = LibraryManager::instance().create(path, kMillimeter, L"rollback");
    ASSERT_TRUE(lib);
    lib->save(Material::create(L"Kept"));
    const std::string before = orvilib_test::dump(lib);
    sqlite3* db = watch.connectionOf(lib->path());
    ASSERT_TRUE(db);
    RollbackFailures reactor;
    LibraryManager::instance().setReactor(&reactor);
    {
      Library::Transaction t(*lib);
      lib->save(Material::create(L"Dropped"));
      sqlite3_set_authorizer(db, &refuseRollback, nullptr);
    }  // not committed: rolled back, and the rollback fails
    LibraryManager::instance().setReactor(nullptr);

    ASSERT_EQ(reactor.heard.size(), 1u);
    EXPECT_EQ(reactor.heard[0].first, lib.get());
    EXPECT_NE(reactor.heard[0].second.find(path), std::string::npos) << reactor.heard[0].second;
    EXPECT_NE(reactor.heard[0].second.find("rollback failed"), std::string::npos)
        << reactor.heard[0].second;
    // The connection that held the transaction is gone, and with it what it wrote.
    EXPECT_EQ(orvilib_test::dump(lib), before);
    lib->save(Material::create(L"Later"));
    EXPECT_EQ(count<Material>(lib), 2u);
    LibraryManager::instance().removeAndCloseSqliteDb(path);
  }
}

}  // namespace
