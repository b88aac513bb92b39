// DbOrviLibManager in a drawing: finding and creating it, switching the primary library
// between embedded and external, the cache of an external library, and destruction.
#include <gtest/gtest.h>

#include "dbobject/RecordTestSupport.h"
#include "common/TempDir.h"
#include "od/DbDictionary.h"
#include "orvilib/LibraryManager.h"
#include "orvilib/Material.h"
#include "orvilib/memvfs.h"

namespace {

using namespace ol_db;

// Runs registerLoadedModule during static initialisation, so it has run before any test; the flag
// is never read.
static const bool g_module = registerLoadedModule();

// A library file on disk with one material.
std::string makeLibraryFile(const std::string& path, const char* material) {
  // Makes a millimetre library file at `path` holding the one material, and returns `path` so that
  // callers can use it inline.
  auto lib = orvilib::LibraryManager::instance().create(path, orvilib::kMillimeter, L"ext");
  lib->save(orvilib::Material::create(OdString::fromUtf8(material)));
  return path;
}

// With create false on a fresh drawing, nothing is found, the id is null and `created` is cleared.
// With create true, the entry is made once under the key in the named objects dictionary, and
// later calls return the same id.
TEST(ManagerTest, GetInstanceFindsOrCreatesTheDictionaryEntry) {
  OdDbDatabasePtr db = OdDbDatabase::createObject();
  // It starts as true to show that the call clears it even when nothing is found.
  bool created = true;
  EXPECT_TRUE(DbOrviLibManager::getInstance(*db, false, &created).isNull());
  EXPECT_FALSE(created);
  EXPECT_TRUE(DbOrviLibManager::getInstance(static_cast<const OdDbDatabase&>(*db)).isNull());

  const OdDbObjectId id = DbOrviLibManager::getInstance(*db, true, &created);
  ASSERT_TRUE(id.isValid());
  EXPECT_TRUE(created);
  EXPECT_EQ(DbOrviLibManager::getInstance(*db, true, &created), id);
  EXPECT_FALSE(created);
  EXPECT_EQ(DbOrviLibManager::getInstance(*db, false), id);
  OdDbDictionaryPtr nod = db->getNamedObjectsDictionaryId().safeOpenObject();
  EXPECT_EQ(nod->getAt(L"ORVI_LIB_MANAGER"), id);
  EXPECT_EQ(DbOrviLibManager::dictionaryKey(), OdString(L"ORVI_LIB_MANAGER"));
}

TEST(ManagerTest, AnEntryOfAnotherClassIsNoManager) {
  OdDbDatabasePtr db = OdDbDatabase::createObject();
  OdDbObjectId other;
  {
    OdDbDictionaryPtr nod = db->getNamedObjectsDictionaryId().safeOpenObject(OdDb::kForWrite);
    // An ordinary dictionary placed under the manager's key.
    other = nod->setAt(L"ORVI_LIB_MANAGER", OdDbDictionary::createObject().get());
  }
  bool created = true;
  // Even with create true, the entry of the wrong class is neither used nor replaced.
  EXPECT_TRUE(DbOrviLibManager::getInstance(*db, true, &created).isNull());
  EXPECT_FALSE(created);
  // The finding-only form does not look at the class.
  EXPECT_EQ(DbOrviLibManager::getInstance(static_cast<const OdDbDatabase&>(*db)), other);
}

// Setting the path the object already holds needs no write access and leaves the object
// unmodified; any other path does.
TEST(ManagerTest, SettingTheSameExternalPathRecordsNoModification) {
  OdDbDatabasePtr db = OdDbDatabase::createObject();
  const OdDbObjectId id = DbOrviLibManager::getInstance(*db, true);
  {
    DbOrviLibManagerPtr m = id.safeOpenObject(OdDb::kForWrite);
    m->setPrimaryLibraryPath(L"libs/a.orvilib");
  }
  DbOrviLibManagerPtr m = id.safeOpenObject(OdDb::kForRead);
  m->setPrimaryLibraryPath(L"libs/a.orvilib");  // open for read: no write access needed
  EXPECT_FALSE(m->isModified());
  // The comparison is exact: another letter case is another path.
  try {
    // Differs only in letter case, yet it is a new path, so the read-opened object throws
    // eNotOpenForWrite.
    m->setPrimaryLibraryPath(L"libs/A.orvilib");
    FAIL() << "a new path needs write access";
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eNotOpenForWrite);
  }
}

// A new object starts embedded, with an in-memory file. Switching to external removes that file.
// Switching back makes a new, empty file under another name.
TEST(ManagerTest, SwitchingBetweenEmbeddedAndExternal) {
  DbOrviLibManagerPtr m = DbOrviLibManager::createObject();
  const OdString first = m->primaryLibraryPath();
  EXPECT_TRUE(m->isPrimaryLibraryEmbedded());
  EXPECT_TRUE(memFileExists(first));
  m->setPrimaryLibraryEmbedded();  // already embedded: nothing
  EXPECT_EQ(m->primaryLibraryPath(), first);

  m->setPrimaryLibraryPath(L"/libs/a.orvilib");
  EXPECT_FALSE(m->isPrimaryLibraryEmbedded());
  EXPECT_FALSE(memFileExists(first)) << "the embedded library goes with the switch";
  EXPECT_FALSE(m->isPrimaryLibCached());

  m->setPrimaryLibraryEmbedded();
  EXPECT_TRUE(m->isPrimaryLibraryEmbedded());
  EXPECT_NE(m->primaryLibraryPath(), first);
  EXPECT_TRUE(memFileExists(m->primaryLibraryPath()));
  // An empty string here means the file exists with no bytes; a missing file would give the "<no
  // such in-memory file>" text.
  EXPECT_EQ(memFileBytes(m->primaryLibraryPath()), "");

  // Without a cache, adopting the missing external library gives a new empty one.
  m->setPrimaryLibraryPath(L"/libs/a.orvilib");
  m->setPrimaryLibraryEmbeddedFromMissingExternal();
  EXPECT_TRUE(m->isPrimaryLibraryEmbedded());
  EXPECT_TRUE(memFileExists(m->primaryLibraryPath()));
}

TEST(ManagerTest, ExternalPathsAreCachedUnderTheirAbsolutePath) {
  TempDir dir;
  const std::string file = makeLibraryFile(dir / "ext.orvilib", "Oak");
  // Puts the disk file into the in-memory file system under its absolute path, which is what the
  // manager records as its cache.
  ASSERT_TRUE(orvilib::loadExternalDbToMemFs(file));

  DbOrviLibManagerPtr m = DbOrviLibManager::createObject();
  m->setPrimaryExternalPaths(OdString::fromUtf8(file));
  EXPECT_FALSE(m->isPrimaryLibraryEmbedded());
  EXPECT_TRUE(m->isPrimaryLibCached());
  EXPECT_EQ(m->cachePathPrimaryLib().toUtf8(), file);
  EXPECT_EQ(m->basePathPrimaryLib().toUtf8(), orvilib::getBasePath(file));

  // Setting the same library again keeps the copy that was loaded for it.
  m->setPrimaryExternalPaths(OdString::fromUtf8(dir / "sub/../ext.orvilib"));
  EXPECT_TRUE(m->isPrimaryLibCached());
  EXPECT_TRUE(memFileExists(m->cachePathPrimaryLib()));
  EXPECT_TRUE(memFileExists(m->basePathPrimaryLib()));

  // Another library drops the old copy.
  m->setPrimaryExternalPaths(OdString::fromUtf8(dir / "other.orvilib"));
  EXPECT_FALSE(memFileExists(OdString::fromUtf8(file)));
  EXPECT_FALSE(memFileExists(OdString::fromUtf8(orvilib::getBasePath(file))));
  EXPECT_EQ(m->cachePathPrimaryLib().toUtf8(), dir / "other.orvilib");

  // Clears the cached flag along with both the cache path and the base path.
  m->releaseOrRemoveCache();
  EXPECT_FALSE(m->isPrimaryLibCached());
  EXPECT_TRUE(m->cachePathPrimaryLib().isEmpty());
  EXPECT_TRUE(m->basePathPrimaryLib().isEmpty());
}

// setOrvilibCached does nothing while the primary is embedded. On an external primary it marks the
// primary cached under the given path but records no base path.
TEST(ManagerTest, SetOrvilibCachedRecordsNoBaseSnapshot) {
  DbOrviLibManagerPtr m = DbOrviLibManager::createObject();
  m->setOrvilibCached(L"/libs/a.orvilib");
  EXPECT_FALSE(m->isPrimaryLibCached()) << "an embedded primary is never cached";
  m->setPrimaryLibraryPath(L"/libs/a.orvilib");
  m->setOrvilibCached(L"/libs/a.orvilib");
  EXPECT_TRUE(m->isPrimaryLibCached());
  EXPECT_EQ(m->cachePathPrimaryLib(), OdString(L"/libs/a.orvilib"));
  EXPECT_TRUE(m->basePathPrimaryLib().isEmpty());
}

// Adopting the cached copy turns it into the embedded primary. The primary path becomes the cache
// path and the cache path empties, while the base path and the cached flag remain. Destroying the
// object removes both in-memory files.
TEST(ManagerTest, AdoptedCacheBecomesTheEmbeddedLibraryAndIsFreedWithTheObject) {
  TempDir dir;
  const std::string file = makeLibraryFile(dir / "ext.orvilib", "Oak");
  ASSERT_TRUE(orvilib::loadExternalDbToMemFs(file));
  const OdString cache = OdString::fromUtf8(file);
  const OdString base = OdString::fromUtf8(orvilib::getBasePath(file));
  {
    DbOrviLibManagerPtr m = DbOrviLibManager::createObject();
    m->setPrimaryExternalPaths(cache);
    m->setPrimaryLibraryEmbeddedFromMissingExternal();
    EXPECT_TRUE(m->isPrimaryLibraryEmbedded());
    EXPECT_EQ(m->primaryLibraryPath(), cache);
    EXPECT_TRUE(m->cachePathPrimaryLib().isEmpty());
    EXPECT_EQ(m->basePathPrimaryLib(), base);
    EXPECT_TRUE(m->isPrimaryLibCached());
    auto lib = orvilib::LibraryManager::instance().open(orvilib::memvfsPath(file), true);
    ASSERT_TRUE(lib);
    EXPECT_TRUE(lib->get<orvilib::Material>(orvilib::NameKey(L"Oak")));
  }
  EXPECT_FALSE(memFileExists(cache));
  EXPECT_FALSE(memFileExists(base)) << "the base snapshot must not outlive the object";
}

// A second handle opens the in-memory copy before the manager takes it, so the file has at least
// two references. Destroying the manager removes both names from the in-memory file system, yet
// the open library stays readable.
TEST(ManagerTest, DestructionWithASharedCacheKeepsTheLibraryOpenButForgetsTheNames) {
  TempDir dir;
  const std::string file = makeLibraryFile(dir / "ext.orvilib", "Oak");
  ASSERT_TRUE(orvilib::loadExternalDbToMemFs(file));
  auto lib = orvilib::LibraryManager::instance().open(orvilib::memvfsPath(file), false);
  ASSERT_TRUE(lib);
  EXPECT_GE(orvilib::MemFs::instance().numRefs(file), 2);
  {
    DbOrviLibManagerPtr m = DbOrviLibManager::createObject();
    m->setPrimaryExternalPaths(OdString::fromUtf8(file));
    ASSERT_TRUE(m->isPrimaryLibCached());
  }
  EXPECT_FALSE(memFileExists(OdString::fromUtf8(file)));
  EXPECT_FALSE(memFileExists(OdString::fromUtf8(orvilib::getBasePath(file))));
  EXPECT_TRUE(lib->isOpen());
  EXPECT_TRUE(lib->get<orvilib::Material>(orvilib::NameKey(L"Oak")));
}

// The embedded library's in-memory file lives only as long as the object.
TEST(ManagerTest, DestructionFreesTheEmbeddedLibrary) {
  OdString name;
  {
    DbOrviLibManagerPtr m = DbOrviLibManager::createObject();
    name = m->primaryLibraryPath();
    EXPECT_TRUE(memFileExists(name));
  }
  EXPECT_FALSE(memFileExists(name));
}

}  // namespace
