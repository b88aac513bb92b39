// A drawing saved and opened again: the record and the embedded library travel with it; an
// external library is found and cached when the drawing is read.
#include <gtest/gtest.h>

#include "dbobject/RecordTestSupport.h"
#include "common/TempDir.h"
#include "ol_db/FileFinder.h"
#include "orvilib/LibraryManager.h"
#include "orvilib/Material.h"
#include "orvilib/memvfs.h"

namespace {

using namespace ol_db;
using orvilib::LibraryManager;
using orvilib::NameKey;

static const bool g_module = registerLoadedModule();

// getInstance is called with false, so a drawing without a manager yields a null id; returning an
// empty pointer then lets callers ASSERT on isNull instead of opening a null id.
DbOrviLibManagerPtr managerOf(OdDbDatabase* db, OdDb::OpenMode mode = OdDb::kForRead) {
  const OdDbObjectId id = DbOrviLibManager::getInstance(*db, false);
  if (id.isNull()) return DbOrviLibManagerPtr();
  return id.safeOpenObject(mode);
}

// The embedded library lives in memory under the manager's primary path, so it is reached through
// memvfsPath rather than a disk path.
std::shared_ptr<orvilib::Library> embeddedLibrary(DbOrviLibManager* m) {
  return LibraryManager::instance().open(orvilib::memvfsPath(m->primaryLibraryPath().toUtf8()),
                                         false);
}

TEST(DrawingTest, EmbeddedLibraryTravelsWithTheDrawing) {
  TempDir dir;
  const std::string file = dir / "house.odb";
  OdString firstName;
  {
    OdDbDatabasePtr db = OdDbDatabase::createObject();
    DbOrviLibManagerPtr m =
        DbOrviLibManager::getInstance(*db, true).safeOpenObject(OdDb::kForWrite);
    // Captured before the drawing is closed, so the check after the block can prove that this
    // in-memory file was freed.
    firstName = m->primaryLibraryPath();
    m->setSecondaryLibraryPath(L"/support/metric.orvilib");
    // "Dächer" is not ASCII, so the comparison after reading shows that tags survive as UTF-8.
    m->setFilterTags() = OdArray<OdString>{L"Walls", L"Dächer"};
    auto lib = LibraryManager::instance().create(orvilib::memvfsPath(firstName.toUtf8()),
                                                 orvilib::kMillimeter, L"house");
    auto concrete = orvilib::Material::create(L"Concrete C25/30");
    concrete->set_description(L"Normal-weight concrete");
    auto type = orvilib::MaterialType::create(L"Concrete");
    // Setting a type makes the link from material to type part of what must survive the write and
    // read.
    concrete->set_type(type);
    lib->save(concrete);
    lib->save(orvilib::Material::create(L"Ziegel «alt»"));
    // Drops the open pointer to the manager before the database is written.
    m.release();
    // Saved while the library is still open, as a drawing is saved while it is worked on.
    db->writeFile(OdString::fromUtf8(file));
  }
  // Leaving the block destroyed both the database and the library pointer, so the first in-memory
  // image must be gone.
  EXPECT_FALSE(memFileExists(firstName)) << "closing the drawing frees its embedded library";

  OdDbDatabasePtr db = OdDbDatabase::readFile(OdString::fromUtf8(file));
  DbOrviLibManagerPtr m = managerOf(db.get());
  ASSERT_FALSE(m.isNull());
  EXPECT_TRUE(m->isPrimaryLibraryEmbedded());
  EXPECT_EQ(m->secondaryLibraryPath(), OdString(L"/support/metric.orvilib"));
  EXPECT_EQ(tagsOf(m.get()), (std::vector<std::string>{"Walls", "Dächer"}));
  // Each read gives the embedded library its own memory file, opened here through the manager's
  // new primary path.
  auto lib = embeddedLibrary(m.get());
  ASSERT_TRUE(lib);
  auto concrete = lib->get<orvilib::Material>(NameKey(L"Concrete C25/30"));
  ASSERT_TRUE(concrete);
  EXPECT_EQ(concrete->description(), OdString(L"Normal-weight concrete"));
  ASSERT_TRUE(concrete->type());
  EXPECT_EQ(concrete->type()->name(), OdString(L"Concrete"));
  EXPECT_TRUE(lib->get<orvilib::Material>(NameKey(L"Ziegel «alt»")));
  EXPECT_EQ(lib->name(), OdString(L"house"));

  // Saved again unchanged, the drawing holds the same image.
  const std::vector<std::uint8_t> again = db->writeBuffer();
  OdDbDatabasePtr copy = OdDbDatabase::readBuffer(again.data(), again.size());
  DbOrviLibManagerPtr m2 = managerOf(copy.get());
  ASSERT_FALSE(m2.isNull());
  // Paths are not compared because each read creates a new memory file; equal bytes show that a
  // second save reproduces the same image.
  EXPECT_EQ(memFileBytes(m2->primaryLibraryPath()), memFileBytes(m->primaryLibraryPath()));
}

TEST(DrawingTest, ExternalLibraryIsCachedWhenTheDrawingIsRead) {
  TempDir dir;
  const std::string libFile = dir / "libs/office.orvilib";
  // The library is created inside libs, so the folder has to exist first.
  std::filesystem::create_directories(dir.path() / "libs");
  {
    // The library pointer goes out of scope at the end of the block, before any drawing refers to
    // the file.
    auto lib = LibraryManager::instance().create(libFile, orvilib::kMillimeter, L"office");
    lib->save(orvilib::Material::create(L"Oak"));
  }
  const std::string file = dir / "house.odb";
  {
    OdDbDatabasePtr db = OdDbDatabase::createObject();
    DbOrviLibManagerPtr m =
        DbOrviLibManager::getInstance(*db, true).safeOpenObject(OdDb::kForWrite);
    // Resolved on reading against the drawing's folder: dir/house.odb plus libs/office.orvilib
    // gives libFile, which the cache path is checked against.
    m->setPrimaryLibraryPath(L"libs/office.orvilib");  // relative to the drawing
    m.release();
    db->writeFile(OdString::fromUtf8(file));
  }
  {
    OdDbDatabasePtr db = OdDbDatabase::readFile(OdString::fromUtf8(file));
    DbOrviLibManagerPtr m = managerOf(db.get());
    ASSERT_FALSE(m.isNull());
    EXPECT_FALSE(m->isPrimaryLibraryEmbedded());
    EXPECT_EQ(m->primaryLibraryPath(), OdString(L"libs/office.orvilib"));
    ASSERT_TRUE(m->isPrimaryLibCached());
    EXPECT_EQ(m->cachePathPrimaryLib().toUtf8(), libFile);
    EXPECT_EQ(m->basePathPrimaryLib().toUtf8(), orvilib::getBasePath(libFile));
    // The cache is an in-memory copy opened under memvfsPath of the absolute disk path, not the
    // recorded relative one.
    auto cache = LibraryManager::instance().open(orvilib::memvfsPath(libFile), true);
    ASSERT_TRUE(cache);
    EXPECT_TRUE(cache->get<orvilib::Material>(NameKey(L"Oak")));
  }
  // Closing the drawing at the end of the block removes the cache file from memory.
  EXPECT_FALSE(memFileExists(OdString::fromUtf8(libFile))) << "the cache goes with the drawing";
}

// The recorded path is gone; the library lies beside the drawing.
std::vector<std::uint8_t> drawingWithMissingExternal(const TempDir& dir) {
  OdDbDatabasePtr db = OdDbDatabase::createObject();
  DbOrviLibManagerPtr m = DbOrviLibManager::getInstance(*db, true).safeOpenObject(OdDb::kForWrite);
  // The folder moved-away is never created, so lookup at the recorded absolute path fails and the
  // finder must look elsewhere.
  m->setPrimaryLibraryPath(OdString::fromUtf8(dir / "moved-away/office.orvilib"));
  m.release();
  return db->writeBuffer();
}

TEST(DrawingTest, ExternalLibraryFoundBesideTheDrawingIsRecordedRelativeToIt) {
  TempDir dir;
  const std::string libFile = dir / "office.orvilib";
  LibraryManager::instance().create(libFile, orvilib::kMillimeter, L"office");
  const std::vector<std::uint8_t> bytes = drawingWithMissingExternal(dir);

  // The third argument gives the buffer a file name in dir, so the library beside it at
  // dir/office.orvilib is found.
  OdDbDatabasePtr db =
      OdDbDatabase::readBuffer(bytes.data(), bytes.size(), OdString::fromUtf8(dir / "house.odb"));
  DbOrviLibManagerPtr m = managerOf(db.get());
  ASSERT_FALSE(m.isNull());
  // The found file is recorded relative to the drawing: dir/office.orvilib seen from dir/house.odb
  // becomes office.orvilib.
  EXPECT_EQ(m->primaryLibraryPath(), OdString(L"office.orvilib"));
  EXPECT_TRUE(m->isPrimaryLibCached());
  EXPECT_EQ(m->cachePathPrimaryLib().toUtf8(), libFile);
}

TEST(DrawingTest, UnnamedDrawingRecordsTheFoundLibraryByItsAbsolutePath) {
  TempDir dir;
  const std::string libFile = dir / "office.orvilib";
  LibraryManager::instance().create(libFile, orvilib::kMillimeter, L"office");
  const std::vector<std::uint8_t> bytes = drawingWithMissingExternal(dir);

  // An unnamed drawing looks beside itself in the current folder.
  const std::filesystem::path previous = std::filesystem::current_path();
  // The working directory is process-wide, so it is restored right after the read and other tests
  // see the old folder.
  std::filesystem::current_path(dir.path());
  OdDbDatabasePtr db = OdDbDatabase::readBuffer(bytes.data(), bytes.size());
  std::filesystem::current_path(previous);
  DbOrviLibManagerPtr m = managerOf(db.get());
  ASSERT_FALSE(m.isNull());
  ASSERT_TRUE(m->isPrimaryLibCached());
  // No relative form exists without a drawing file: the path names the file that was found.
  EXPECT_EQ(m->primaryLibraryPath().toUtf8(), libFile);
  EXPECT_EQ(m->cachePathPrimaryLib().toUtf8(), libFile);
}

// The library sits at the exact recorded absolute path, so only the missing finder can keep it
// from being cached.
TEST(DrawingTest, WithoutFinderAnExternalLibraryStaysUncached) {
  TempDir dir;
  const std::string libFile = dir / "office.orvilib";
  LibraryManager::instance().create(libFile, orvilib::kMillimeter, L"office");
  OdDbDatabasePtr source = OdDbDatabase::createObject();
  {
    // The block closes the manager at scope end, before writeBuffer.
    DbOrviLibManagerPtr m =
        DbOrviLibManager::getInstance(*source, true).safeOpenObject(OdDb::kForWrite);
    m->setPrimaryLibraryPath(OdString::fromUtf8(libFile));
  }
  const std::vector<std::uint8_t> bytes = source->writeBuffer();
  // The global finder is saved and put back right after the read, so only this one read runs
  // without it.
  FileFinder* finder = FileFinder::getInstance();
  FileFinder::setInstance(nullptr);
  OdDbDatabasePtr db = OdDbDatabase::readBuffer(bytes.data(), bytes.size());
  FileFinder::setInstance(finder);
  DbOrviLibManagerPtr m = managerOf(db.get());
  ASSERT_FALSE(m.isNull());
  EXPECT_FALSE(m->isPrimaryLibCached());
  // With no finder the recorded path is neither resolved nor rewritten.
  EXPECT_EQ(m->primaryLibraryPath().toUtf8(), libFile);
}

}  // namespace
