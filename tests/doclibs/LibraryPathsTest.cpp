// Where library files are: support files, default secondary libraries, and re-anchoring a
// relative external primary.
#include <gtest/gtest.h>

#include "dbobject/RecordTestSupport.h"
#include "common/LoadedModule.h"
#include "common/TempDir.h"
#include "ol_db/DbOrviLibManager.h"
#include "ol_db/DbPreferencesProvider.h"
#include "ol_db/FileFinder.h"
#include "ol_db/LibraryPaths.h"
#include "orvilib/LibraryManager.h"
#include "orvilib/MemFs.h"

namespace {

using namespace ol_db;

// Evaluated during static initialisation, so registerLoadedModule runs before any test here; the
// flag itself is never read.
static const bool g_module = registerLoadedModule();

// Installs `provider` (null: none) for one test and puts the previous one back.
class ProviderScope {
 public:
  // Captures the current provider before replacing it, so the destructor can restore exactly what
  // was installed, including a null one.
  explicit ProviderScope(DbPreferencesProvider* provider)
      : m_previous(DbPreferencesProvider::getInstance()) {
    DbPreferencesProvider::setInstance(provider);
  }
  // Restoring here, not at the end of the test body, means a failed ASSERT that leaves the test
  // early still hands later tests their original provider.
  ~ProviderScope() { DbPreferencesProvider::setInstance(m_previous); }

 private:
  DbPreferencesProvider* m_previous;
};

// A fresh database where only MEASUREMENT differs, so kMetric and kEnglish select the metric or
// imperial defaults in the tests below.
OdDbDatabasePtr drawing(OdDb::MeasurementValue measurement) {
  OdDbDatabasePtr db = OdDbDatabase::createObject();
  db->setMEASUREMENT(measurement);
  return db;
}

// With no provider the root folder is empty, so the init and units paths shrink to the bare file
// name under "/" while both secondary defaults come back empty.
TEST(LibraryPathsTest, WithoutProviderEveryDefaultIsEmpty) {
  ProviderScope none(nullptr);
  OdDbDatabasePtr db = drawing(OdDb::kMetric);
  EXPECT_EQ(initLibraryPath(db.get()), OdString(L"/orvilib.xml"));
  EXPECT_EQ(unitsLibraryPath(db.get()), OdString(L"/orvilib_units.xml"));
  EXPECT_TRUE(defaultSecondaryLibraryPath(db.get()).isEmpty());
  EXPECT_TRUE(hardcodedSecondaryLibraryPath(db.get()).isEmpty());
  storeDefaultSecondaryLibraryPath(L"x.orvilib", db.get());  // nothing to store in
}

// Table-driven: each row gives a root folder, the drawing's unit system and the preferred
// secondaries, and the three paths expected for them.
TEST(LibraryPathsTest, SupportFolderAndDefaultSecondaries) {
  struct Case {
    const wchar_t* root;
    OdDb::MeasurementValue measurement;
    bool nullDrawing;
    const wchar_t* preferredImperial;
    const wchar_t* preferredMetric;
    const wchar_t* init;
    const wchar_t* hardcoded;
    const wchar_t* secondary;
  } cases[] = {
      {L"/opt/cad", OdDb::kMetric, false, L"", L"", L"/opt/cad/Support/orvilib.xml",
       L"/opt/cad/Support/metric.orvilib", L"/opt/cad/Support/metric.orvilib"},
      {L"C:\\Users\\ana\\Roaming\\", OdDb::kEnglish, false, L"", L"",
       L"C:/Users/ana/Roaming/Support/orvilib.xml",
       L"C:/Users/ana/Roaming/Support/imperial.orvilib",
       L"C:/Users/ana/Roaming/Support/imperial.orvilib"},
      {L"/opt/cad/", OdDb::kEnglish, false, L"/lib/us.orvilib", L"/lib/eu.orvilib",
       L"/opt/cad/Support/orvilib.xml", L"/opt/cad/Support/imperial.orvilib", L"/lib/us.orvilib"},
      {L"/opt/cad", OdDb::kMetric, false, L"/lib/us.orvilib", L"/lib/eu.orvilib",
       L"/opt/cad/Support/orvilib.xml", L"/opt/cad/Support/metric.orvilib", L"/lib/eu.orvilib"},
      {L"", OdDb::kMetric, false, L"", L"", L"/Support/orvilib.xml", L"/Support/metric.orvilib",
       L"/Support/metric.orvilib"},
      {L"/opt/cad", OdDb::kEnglish, true, L"/lib/us.orvilib", L"", L"/opt/cad/Support/orvilib.xml",
       L"/opt/cad/Support/metric.orvilib", L"/opt/cad/Support/metric.orvilib"},
  };
  // Trace example: root "/opt/cad/" with kEnglish and both preferences set gives init
  // /opt/cad/Support/orvilib.xml, hardcoded /opt/cad/Support/imperial.orvilib and secondary
  // /lib/us.orvilib, because a set preference beats the hardcoded file and the trailing slash is
  // not doubled.
  for (const Case& c : cases) {
    SCOPED_TRACE(OdString(c.root).toUtf8());
    // A new provider per row keeps one row's preferences from leaking into the next.
    DbPreferencesProvider provider;
    provider.setRoamableRootFolder(c.root);
    provider.setDefaultOrvilibImperial(c.preferredImperial);
    provider.setDefaultOrvilibMetric(c.preferredMetric);
    ProviderScope scope(&provider);
    OdDbDatabasePtr db = drawing(c.measurement);
    // The last row passes a null drawing: the result is the metric file even though the drawing is
    // kEnglish and an imperial preference is set.
    OdDbDatabase* d = c.nullDrawing ? nullptr : db.get();
    EXPECT_EQ(initLibraryPath(d), OdString(c.init));
    EXPECT_EQ(hardcodedSecondaryLibraryPath(d), OdString(c.hardcoded));
    EXPECT_EQ(defaultSecondaryLibraryPath(d), OdString(c.secondary));
  }
}

// Each store lands in the slot for its drawing's unit system; the store with a null drawing must
// change neither slot, as both are checked afterwards.
TEST(LibraryPathsTest, StoredDefaultFollowsTheDrawingsUnitSystem) {
  DbPreferencesProvider provider;
  ProviderScope scope(&provider);
  storeDefaultSecondaryLibraryPath(L"/us.orvilib", drawing(OdDb::kEnglish).get());
  storeDefaultSecondaryLibraryPath(L"/eu.orvilib", drawing(OdDb::kMetric).get());
  storeDefaultSecondaryLibraryPath(L"/ignored.orvilib", nullptr);
  EXPECT_EQ(provider.getDefaultOrvilibImperial(), OdString(L"/us.orvilib"));
  EXPECT_EQ(provider.getDefaultOrvilibMetric(), OdString(L"/eu.orvilib"));
}

// A drawing file in `folder` whose manager records `primary` as an external library.
OdDbDatabasePtr drawingWithExternal(const std::string& file, const OdString& primary) {
  // The database has no manager yet; passing true to getInstance below creates one.
  OdDbDatabasePtr db = OdDbDatabase::createObject();
  {
    DbOrviLibManagerPtr m =
        DbOrviLibManager::getInstance(*db, true).safeOpenObject(OdDb::kForWrite);
    m->setPrimaryLibraryPath(primary);
  }
  // The write-opened manager pointer goes out of scope in the block above, so the object is no
  // longer open for write when the file is written.
  db->writeFile(OdString::fromUtf8(file));
  return db;
}

// Null drawing and a drawing without a manager both give false; an embedded primary also gives
// false and keeps its name; an absolute path gives true but is neither changed nor cached.
TEST(LibraryPathsTest, MakePrimaryPathAbsoluteLeavesEmbeddedAndAbsolutePathsAlone) {
  EXPECT_FALSE(makePrimaryLibraryPathAbsolute(nullptr, L"/x/a.odb"));
  OdDbDatabasePtr db = OdDbDatabase::createObject();
  EXPECT_FALSE(makePrimaryLibraryPathAbsolute(db.get(), L"/x/a.odb")) << "no manager";

  // The name of the freshly created embedded primary is captured here so the later check can prove
  // the call left it unchanged.
  const OdDbObjectId id = DbOrviLibManager::getInstance(*db, true);
  OdString embeddedName;
  {
    DbOrviLibManagerPtr m = id.safeOpenObject();
    embeddedName = m->primaryLibraryPath();
  }
  EXPECT_FALSE(makePrimaryLibraryPathAbsolute(db.get(), L"/x/a.odb"));
  {
    DbOrviLibManagerPtr m = id.safeOpenObject();
    EXPECT_TRUE(m->isPrimaryLibraryEmbedded());
    EXPECT_EQ(m->primaryLibraryPath(), embeddedName);
  }

  {
    DbOrviLibManagerPtr m = id.safeOpenObject(OdDb::kForWrite);
    m->setPrimaryLibraryPath(L"/libs/office.orvilib");
  }
  EXPECT_TRUE(makePrimaryLibraryPathAbsolute(db.get(), L"/x/a.odb"));
  DbOrviLibManagerPtr m = id.safeOpenObject();
  EXPECT_EQ(m->primaryLibraryPath(), OdString(L"/libs/office.orvilib"));
  EXPECT_FALSE(m->isPrimaryLibCached());
}

// The library sits under old/libs while the drawing is saved in new/ with the relative path
// libs/office.orvilib.
TEST(LibraryPathsTest, RelativePrimaryIsReanchoredAtTheOldDrawingFolder) {
  TempDir dir;
  const std::string libFile = dir / "old/libs/office.orvilib";
  std::filesystem::create_directories(dir.path() / "old/libs");
  orvilib::LibraryManager::instance().create(libFile, orvilib::kMillimeter, L"office");
  std::filesystem::create_directories(dir.path() / "new");
  // The drawing moved from old/ to new/; its library did not.
  OdDbDatabasePtr db = drawingWithExternal(dir / "new/house.odb", L"libs/office.orvilib");
  // false here, since drawingWithExternal already created the manager.
  const OdDbObjectId id = DbOrviLibManager::getInstance(*db, false);
  {
    DbOrviLibManagerPtr m = id.safeOpenObject();
    EXPECT_FALSE(m->isPrimaryLibCached());
  }
  // Anchoring at elsewhere/ resolves to a file that does not exist, so the call fails.
  EXPECT_FALSE(
      makePrimaryLibraryPathAbsolute(db.get(), OdString::fromUtf8(dir / "elsewhere/house.odb")));

  // Anchoring at old/house.odb resolves libs/office.orvilib to old/libs/office.orvilib; the stored
  // path becomes that absolute path, the cache path is set to it, and the library is loaded into
  // MemFs.
  EXPECT_TRUE(makePrimaryLibraryPathAbsolute(db.get(), OdString::fromUtf8(dir / "old/house.odb")));
  DbOrviLibManagerPtr m = id.safeOpenObject();
  EXPECT_EQ(m->primaryLibraryPath().toUtf8(), libFile);
  EXPECT_TRUE(m->isPrimaryLibCached());
  EXPECT_EQ(m->cachePathPrimaryLib().toUtf8(), libFile);
  EXPECT_TRUE(orvilib::MemFs::instance().exists(libFile));
}

// The requested path under moved/ does not exist, yet the result is office.orvilib next to the
// drawing; both the file and its base path end up in MemFs.
TEST(LibraryPathsTest, FindAndLoadNeedsAFinderAndAFile) {
  TempDir dir;
  const std::string libFile = dir / "office.orvilib";
  orvilib::LibraryManager::instance().create(libFile, orvilib::kMillimeter, L"office");
  OdDbDatabasePtr db = drawingWithExternal(dir / "house.odb", L"office.orvilib");
  OdString found;
  EXPECT_TRUE(
      findAndLoadExtDbToMemFs(OdString::fromUtf8(dir / "moved/office.orvilib"), db.get(), found));
  EXPECT_EQ(found.toUtf8(), libFile);
  EXPECT_TRUE(orvilib::MemFs::instance().exists(libFile));
  EXPECT_TRUE(orvilib::MemFs::instance().exists(orvilib::getBasePath(libFile)));

  // No file of that name exists anywhere, so the call returns false.
  EXPECT_FALSE(
      findAndLoadExtDbToMemFs(OdString::fromUtf8(dir / "missing.orvilib"), db.get(), found));
  // Without a FileFinder the call fails even for a file that exists; the finder is put back
  // afterwards so later tests still have one.
  FileFinder* finder = FileFinder::getInstance();
  FileFinder::setInstance(nullptr);
  EXPECT_FALSE(findAndLoadExtDbToMemFs(OdString::fromUtf8(libFile), db.get(), found));
  FileFinder::setInstance(finder);
}

}  // namespace
