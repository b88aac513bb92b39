// Library files: the image on disk is a sound SQLite database, one Library per path,
// sessions, library settings, and damaged or foreign files.

#include <sqlite3.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <random>

#include "LibraryFixture.h"
#include "common/TempDir.h"

using namespace orvilib;
using orvilib_test::LibraryTest;

namespace {

// Reads a whole file in binary mode into a string, so that a file's bytes can be compared before
// and after a call. A file that cannot be opened gives an empty string.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the first column of the first row as text. The result is empty when preparing fails,
// when there is no row or when the column is NULL. The statement is finalized on every path, and
// sqlite3_finalize accepts a null statement.
std::string queryText(sqlite3* db, const char* sql) {
  sqlite3_stmt* s = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
      sqlite3_column_text(s, 0))
    out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  return out;
}

// Reads every object of every class, collections included.
std::size_t readEverything(const std::shared_ptr<Library>& lib) {
  std::size_t n = 0;
  for (const ClassInfo* cls : ClassInfo::all()) {
    std::vector<ZrSmartPtr<Object>> objs;
    lib->getObjects(*cls, Criteria(), objs);
    // clone loads the object's collections, so every row and every collection of every class is
    // read. Damage anywhere in the file therefore surfaces as an error.
    for (const auto& o : objs) n += o->clone() ? 1 : 0;
  }
  return n;
}

}  // namespace

// Saves a library in memory with a non-default unit, region and locale. Its MemFs image is copied
// to disk, checked with plain SQLite, then reopened through the manager.
TEST_F(LibraryTest, AnImageOnDiskIsASoundDatabaseAndOpensAgain) {
  auto lib = newLibrary(kInch);
  lib->region(L"US");
  lib->locale(L"en-US");
  auto wall = Composition::create(L"Wall \u00E9");
  wall->append_ply(Ply(Material::create(L"Brick"), 4));
  lib->save(wall);
  const std::string name = memvfsName(lib->path());
  const TempDir tmp;
  const auto path = tmp.path() / "image.orvilib";
  ASSERT_TRUE(saveMemFileToDisk(name, path.string()));

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  // A sound file gives "ok" from integrity_check and no row (empty text) from foreign_key_check.
  // Its user_version must equal the library's schema version.
  EXPECT_EQ(queryText(db, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(queryText(db, "PRAGMA foreign_key_check"), "");
  EXPECT_EQ(queryText(db, "PRAGMA user_version"), std::to_string(Library::currentSchemaVersion()));
  // The material stored as the composition's ply has its own row in the material table.
  EXPECT_EQ(queryText(db, "SELECT \"name\" FROM \"material\""), "Brick");
  sqlite3_close(db);

  // Reopening the file must keep the unit, region, locale and library name, the non-ASCII
  // composition name and the ply's reference to Brick.
  auto disk = LibraryManager::instance().open(path.string(), false);
  ASSERT_TRUE(disk);
  EXPECT_FALSE(disk->isNew());
  EXPECT_EQ(disk->unit(), kInch);
  EXPECT_EQ(disk->region(), OdString(L"US"));
  EXPECT_EQ(disk->locale(), OdString(L"en-US"));
  EXPECT_EQ(disk->name(), OdString(L"test"));
  EXPECT_EQ(disk->get<Composition>(NameKey(L"Wall \u00E9"))->ply(0).material->name(),
            OdString(L"Brick"));
  EXPECT_EQ(getImplFilename(disk), OdString::fromUtf8(path.string()));
  disk->save(Material::create(L"Stone"));
  // After the writable library is released, a read-only open must count Brick and Stone. This
  // shows that the save made through the reopened library reached the file.
  disk.reset();
  EXPECT_EQ(count<Material>(LibraryManager::instance().open(path.string(), true)), 2u);
  // Closes the library and drops the manager's entry for the path; OneLibraryPerPath checks this
  // behaviour.
  LibraryManager::instance().removeAndCloseSqliteDb(path.string());
}

// The manager maps a path to at most one live Library. An equivalent path with "." in it, a second
// create and find must all return the same object.
TEST_F(LibraryTest, OneLibraryPerPath) {
  auto& mgr = LibraryManager::instance();
  const TempDir tmp;
  const auto path = tmp.path() / "identity.orvilib";
  auto a = mgr.create(path.string(), kMillimeter, L"x");
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->isNew());
  EXPECT_EQ(mgr.open((path.parent_path() / "." / path.filename()).string(), false).get(), a.get());
  EXPECT_EQ(mgr.create(path.string(), kInch, L"y").get(), a.get());
  EXPECT_EQ(mgr.find(path.string()).get(), a.get());
  std::weak_ptr<Library> weak = a;
  a.reset();
  EXPECT_TRUE(weak.expired()) << "the manager holds libraries weakly";
  auto b = mgr.open(path.string(), false);
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->isNew());
  EXPECT_EQ(b->unit(), kMillimeter) << "create on an existing library opens it as it is";

  // After removal, the b that is still held reports itself closed, its reads and writes throw, and
  // the manager no longer finds the path.
  mgr.removeAndCloseSqliteDb(path.string());
  EXPECT_FALSE(b->isOpen());
  EXPECT_THROW(b->get<Material>(1u), Exception);
  EXPECT_THROW(b->save(Material::create(L"x")), Exception);
  EXPECT_FALSE(mgr.find(path.string()));
}

// Threaded tests are named *ThreadsTest: make tsan runs them under ThreadSanitizer.
class LibraryManagerThreadsTest : public LibraryTest {};

TEST_F(LibraryManagerThreadsTest, TwoThreadsOpeningAndDroppingOnePathAlwaysGetIt) {
  // Each thread lets go of the library at once, so the other often finds an entry whose
  // last holder is just going: it must open the library anew, not hand out nothing. Open
  // libraries whose paths sort after the one under test make the manager's sweep of
  // expired entries pass it first and then take a while: the other thread lets go then.
  auto& mgr = LibraryManager::instance();
  std::vector<std::shared_ptr<Library>> padding;
  for (int i = 0; i < 300; ++i) padding.push_back(newLibrary(kMillimeter, "~pad"));
  const std::string mem = orvilib::memvfsPath("!" + orvilib_test::uniqueMemName("threads"));
  const TempDir tmp;
  const auto file = tmp.path() / "threads.orvilib";
  // Both libraries exist before the threads start, so every open has a library to find. Each path
  // is then tried writable and read-only.
  ASSERT_TRUE(mgr.create(mem, kMillimeter, L"x"));
  ASSERT_TRUE(mgr.create(file.string(), kMillimeter, L"x"));
  for (const std::string& path : {mem, file.string()}) {
    for (const bool readOnly : {false, true}) {
      SCOPED_TRACE(path + (readOnly ? " read-only" : " writable"));
      std::atomic<int> missing{0};
      auto loop = [&] {
        for (int i = 0; i < 300; ++i) {
          std::shared_ptr<Library> lib = mgr.open(path, readOnly);
          // A null result is counted in an atomic and checked after both threads have joined.
          if (!lib) ++missing;
          // Held for a varying moment, so that letting go meets the other thread's sweep.
          for (volatile int k = 0; k < (i % 8) * 400; ++k) {
          }
        }
      };
      std::thread a(loop), b(loop);
      a.join();
      b.join();
      EXPECT_EQ(missing.load(), 0);
    }
  }
  // The memory library was not created through newLibrary, so its MemFs file is removed here. The
  // padding libraries are cleaned up in TearDown.
  orvilib::MemFs::instance().remove(orvilib::memvfsName(mem));
}

// The library serialises its writers: two threads saving into one library lose nothing.
TEST_F(LibraryManagerThreadsTest, TwoThreadsSavingIntoOneLibraryStoreEverything) {
  auto lib = newLibrary();
  std::atomic<int> failures{0};
  // Each thread saves 400 materials under its own prefix, so names never collide between threads.
  // Any exception therefore means a lost write, and 2 × 400 = 800 materials are expected.
  auto save = [&](const wchar_t* prefix) {
    for (int i = 0; i < 400; ++i) {
      try {
        lib->save(Material::create(OdString(prefix) + OdString(std::to_wstring(i).c_str())));
      } catch (const Exception&) {
        ++failures;
      }
    }
  };
  std::thread a(save, L"A-"), b(save, L"B-");
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  std::vector<ZrSmartPtr<Material>> all;
  lib->get(all);
  EXPECT_EQ(all.size(), 800u);
}

// A missing memory file, a missing disk file and an empty path must each give a null Library from
// open rather than a throw. Create with an empty path must throw.
TEST_F(LibraryTest, NothingToOpenGivesNoLibrary) {
  auto& mgr = LibraryManager::instance();
  EXPECT_FALSE(mgr.open("memvfs://no-such-file", false));
  const TempDir tmp;
  EXPECT_FALSE(mgr.open(tmp / "missing.orvilib", false));
  EXPECT_FALSE(mgr.open(std::string(), false));
  const std::string empty = memName("empty");
  // Makes an empty MemFs file. Open declines it, but create accepts it and makes a new library
  // there.
  MemFs::instance().open(empty, true);
  EXPECT_FALSE(mgr.open(memvfsPath(empty), false)) << "an empty file holds no library yet";
  auto created = mgr.create(memvfsPath(empty), kInch, L"new");
  ASSERT_TRUE(created);
  EXPECT_TRUE(created->isNew());
  EXPECT_THROW(mgr.create(std::string(), kInch, L""), Exception);
}

// An existing file on disk is the user's: whatever it holds, only a file that does not exist
// is made a new library. The error names the file and why; the file stays as it was.
TEST_F(LibraryTest, AnExistingFileOnDiskThatIsNoLibraryIsNeverMadeOne) {
  const TempDir tmp;
  const std::filesystem::path& dir = tmp.path();
  struct Case {
    const char* what;
    void (*make)(const std::string& path);
    const char* message;
  } cases[] = {
      {"an empty file", [](const std::string& p) { std::ofstream(p, std::ios::binary); },
       "an empty file"},
      {"a database without tables",
       [](const std::string& p) {
         sqlite3* db = nullptr;
         sqlite3_open_v2(p.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
         // VACUUM after setting the page size makes SQLite write the file, so the result is a real
         // database with no tables rather than an empty file.
         sqlite3_exec(db, "PRAGMA page_size = 1024; VACUUM", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       },
       "a database without tables"},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
       "it is a folder"},
      {"text",
       [](const std::string& p) { std::ofstream(p, std::ios::binary) << "not a library\n"; },
       nullptr},
  };
  auto& mgr = LibraryManager::instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = (dir / "file.orvilib").string();
    // Clears the previous case's file or folder, so each case starts from nothing at the path.
    std::filesystem::remove_all(path);
    c.make(path);
    const bool folder = std::filesystem::is_directory(path);
    // A folder has no bytes to compare, so before stays empty and the byte check below is skipped.
    const std::string before = folder ? std::string() : slurp(path);
    // Both open and create are tried on each case. Both must throw, because an empty error fails
    // the path check. Both must also leave no manager entry and leave the file's bytes unchanged.
    for (int create = 0; create < 2; ++create) {
      std::string error;
      try {
        if (create)
          mgr.create(path, kMillimeter, L"new");
        else
          mgr.open(path, false);
      } catch (const Exception& e) {
        error = e.what();
      }
      EXPECT_NE(error.find(path), std::string::npos) << (create ? "create: " : "open: ") << error;
      if (c.message) {
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
      }
      EXPECT_FALSE(mgr.find(path));
      if (!folder) {
        EXPECT_EQ(slurp(path), before);
      }
    }
  }
}

TEST_F(LibraryTest, ALibraryFileThatMayNotBeReadIsReportedAsSuch) {
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: permission bits do not stop reading";
  const TempDir tmp;
  const std::filesystem::path path = tmp.path() / "unreadable.orvilib";
  // Creates the file, then releases and closes the library, so only the file on disk remains when
  // its permissions are cleared.
  LibraryManager::instance().create(path.string(), kMillimeter, L"x").reset();
  LibraryManager::instance().removeAndCloseSqliteDb(path.string());
  std::filesystem::permissions(path, std::filesystem::perms::none);
  std::string error;
  try {
    LibraryManager::instance().open(path.string(), true);
  } catch (const Exception& e) {
    error = e.what();
  }
  // The error must state "permission denied" right after the path, and must not read as a verdict
  // about the contents.
  EXPECT_NE(error.find(path.string() + ": permission denied"), std::string::npos) << error;
  EXPECT_EQ(error.find("not a"), std::string::npos) << error;
}

TEST_F(LibraryTest, DamagedAndForeignFilesRaiseClearErrors) {
  // Fills a library with 3000 materials in one transaction, so its image exceeds 100000 bytes. The
  // damaged variants below are cut from that image.
  auto source = newLibrary();
  {
    Library::Transaction t(*source);
    for (int i = 0; i < 3000; ++i) {
      auto m = Material::create(OdString(("Material " + std::to_string(i)).c_str()));
      m->set_description(L"a description long enough to fill pages of the file");
      source->save(m);
    }
    t.commit();
  }
  const std::vector<unsigned char> image =
      MemFs::instance().open(memvfsName(source->path()), false)->contents();
  // The size check guarantees that the half cut and the zeroed range from 8192 to 65536 lie inside
  // the image.
  ASSERT_GT(image.size(), 100000u);

  // withSql copies the source into a new MemFs file, runs sql on the copy through the memvfs VFS,
  // and returns the altered bytes. The source library is left as it was.
  auto withSql = [&](const char* sql) {
    const std::string n = memName("altered");
    MemFs::instance().copy(memvfsName(source->path()), n);
    sqlite3* db = nullptr;
    sqlite3_open_v2(memvfsPath(n).c_str(), &db, SQLITE_OPEN_READWRITE, kMemvfsName);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
    return MemFs::instance().open(n, false)->contents();
  };
  // foreign builds a new database with a material table of its own columns. SQLite can read the
  // file, but it holds no library.
  auto foreign = [&] {
    const std::string n = memName("foreign");
    sqlite3* db = nullptr;
    sqlite3_open_v2(memvfsPath(n).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    kMemvfsName);
    sqlite3_exec(db, "CREATE TABLE material(id INTEGER PRIMARY KEY, name TEXT)", nullptr, nullptr,
                 nullptr);
    sqlite3_close(db);
    return MemFs::instance().open(n, false)->contents();
  };
  std::vector<unsigned char> garbage(8192);
  std::mt19937 rng(7);
  for (auto& b : garbage) b = static_cast<unsigned char>(rng());
  // truncated keeps the first half of the image and headerOnly keeps only the first 100 bytes, the
  // size of the SQLite database header. zeroedPages keeps the header but clears bytes 8192 up to
  // 65536.
  std::vector<unsigned char> truncated(
      image.begin(), image.begin() + static_cast<std::ptrdiff_t>(image.size() / 2));
  std::vector<unsigned char> headerOnly(image.begin(), image.begin() + 100);
  std::vector<unsigned char> zeroedPages = image;
  std::fill(zeroedPages.begin() + 8192, zeroedPages.begin() + 65536, 0);

  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    const char* message;  // part of the error, or null when only "raises" is required
  } cases[] = {
      {"random bytes", garbage, nullptr},
      {"another application's database", foreign(), "not an orvilib library"},
      {"a newer schema", withSql("PRAGMA user_version = 99"), "newer"},
      {"a table added", withSql("CREATE TABLE extra(x)"), "differ"},
      {"a trigger added",
       withSql("CREATE TRIGGER t AFTER INSERT ON material BEGIN DELETE FROM material; END"),
       "differ"},
      {"a unique key dropped", withSql("DROP INDEX key_material"), "differ"},
      {"half of the file", truncated, nullptr},
      {"only the header", headerOnly, nullptr},
      {"pages zeroed", zeroedPages, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string n = memName("damaged");
    // Writes the case's bytes at offset 0 into a MemFs file under a fresh name, so the cases never
    // share a file.
    MemFs::instance().open(n, true)->write(c.bytes.data(), c.bytes.size(), 0);
    std::string error;
    try {
      auto lib = LibraryManager::instance().open(memvfsPath(n), true);
      ASSERT_TRUE(lib);
      // readEverything runs inside the try, so damage in pages that open does not read must still
      // raise when rows are fetched. The ASSERT catches an open that returns null without
      // throwing.
      readEverything(lib);
    } catch (const Exception& e) {
      error = e.what();
    }
    EXPECT_FALSE(error.empty()) << "the damage went unnoticed";
    EXPECT_NE(error.find(n), std::string::npos) << "the error names the file: " << error;
    if (c.message) {
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // Drops the manager's entry for each damaged file. The MemFs names come from memName, so
    // TearDown removes them.
    LibraryManager::instance().removeAndCloseSqliteDb(memvfsPath(n));
  }
}

// Without a session, each get returns a new object. Inside one, lookups by id, by key and by
// get-all of one row all return the same object, references included. An object added by save
// joins the session's map.
TEST_F(LibraryTest, ASessionLoadsEachRowIntoOneObject) {
  auto lib = newLibrary();
  auto m = Material::create(L"Steel");
  m->set_type(MaterialType::create(L"Metal"));
  lib->save(m);
  const unsigned int typeId = m->type()->id();
  EXPECT_NE(lib->get<Material>(m->id()).get(), lib->get<Material>(m->id()).get());
  {
    Session session;
    EXPECT_EQ(Session::current(), &session);
    auto a = lib->get<Material>(m->id());
    auto b = lib->get<Material>(NameKey(L"Steel"));
    std::vector<ZrSmartPtr<Material>> all;
    lib->get(all);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a.get(), all.at(0).get());
    EXPECT_EQ(a->type().get(), lib->get<MaterialType>(typeId).get());
    // Asking for a Material row's id as a Composition must give nothing, not the material's
    // object.
    EXPECT_FALSE(lib->get<Composition>(m->id())) << "a row of another family";
    auto added = lib->save(Material::create(L"Iron"));
    EXPECT_EQ(lib->get<Material>(NameKey(L"Iron")).get(), added.get());
    {
      // The inner session keeps its own map. On leaving it, current returns to the outer session,
      // and after the outer one ends it is null.
      Session inner;
      EXPECT_NE(lib->get<Material>(m->id()).get(), a.get()) << "an inner session has its own map";
    }
    EXPECT_EQ(Session::current(), &session);
  }
  EXPECT_EQ(Session::current(), nullptr);
}

TEST_F(LibraryTest, DefaultUnitsPerMeasure) {
  auto lib = newLibrary();
  auto length = Measure::create(L"LENGTH");
  // setDefaultUnit stores the unit and its new measure. The count of 2 at the end shows that
  // replacing the default keeps the earlier unit.
  lib->setDefaultUnit(Unit::create(L"mm", 0.001, length));
  EXPECT_EQ(lib->defaultUnit(L"LENGTH")->name(), OdString(L"mm"));
  EXPECT_FALSE(lib->defaultUnit(L"AREA"));
  // The second unit refers to the stored LENGTH measure fetched by key, so both units share one
  // measure.
  lib->setDefaultUnit(Unit::create(L"m", 1.0, lib->get<Measure>(NameKey(L"LENGTH"))));
  EXPECT_EQ(lib->defaultUnit(L"LENGTH")->name(), OdString(L"m"));
  EXPECT_EQ(count<Unit>(lib), 2u);

  // A unit of another library is copied first.
  auto other = newLibrary();
  // A unit taken from lib is copied into other first, so the new default belongs to other. A null
  // unit throws.
  other->setDefaultUnit(lib->get<Unit>(NameKey(L"mm")));
  EXPECT_TRUE(other->defaultUnit(L"LENGTH")->belongsTo(other.get()));
  EXPECT_THROW(lib->setDefaultUnit(nullptr), Exception);
}
