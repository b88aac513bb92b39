// The document library set of a drawing and the registry of sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "DocumentLibrariesFixture.h"
#include "orvilib/Exception.h"
#include "orvilib/PropertyModel.h"

namespace {
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

namespace {

using namespace ol_db;

bool registered(const OdDbDatabase* db) {
  for (auto it = docLibs_begin(); it != docLibs_end(); ++it)
    if (it->first == db) return true;
  return false;
}

class DocumentLibrariesTest : public DocumentLibrariesTestBase {};

TEST_F(DocumentLibrariesTest, TheRegistryHandsOutOneSetPerDrawing) {
  EXPECT_EQ(docLibs(static_cast<OdDbDatabase*>(nullptr)), nullptr);
  EXPECT_EQ(docLibs(static_cast<const OdDbDatabase*>(nullptr)), nullptr);
  EXPECT_FALSE(getPrimary(static_cast<const OdDbDatabase*>(nullptr)));
  DocumentLibraries* first = docLibs(db.get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(docLibs(db.get()), first);
  EXPECT_EQ(docLibs(static_cast<const OdDbDatabase*>(db.get())), first);
  EXPECT_EQ(first->database(), db.get());
  EXPECT_TRUE(registered(db.get()));

  // After the drawing's goodbye its set is gone; the next request makes a new one.
  DocumentLibrariesManager::instance().goodbye(db.get());
  EXPECT_FALSE(registered(db.get()));
  DocumentLibraries* second = docLibs(db.get());
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(registered(db.get()));
  EXPECT_EQ(second->secondary(), defaultSecondary);

  const OdDbDatabase* gone = db.get();
  db.release();
  EXPECT_FALSE(registered(gone));
}

TEST_F(DocumentLibrariesTest, ANewDrawingHasNoPrimaryButTheDefaultSecondary) {
  EXPECT_FALSE(set()->isInitialized());
  EXPECT_FALSE(set()->primary());
  EXPECT_FALSE(set()->isPrimaryEmbedded());
  EXPECT_TRUE(set()->externalDbLoadedNoErrors());
  EXPECT_EQ(set()->secondary(), defaultSecondary);
  EXPECT_TRUE(set()->has(defaultSecondary));
  EXPECT_TRUE(reactor.events.empty());
}

TEST_F(DocumentLibrariesTest, InitializeGivesAnEmbeddedPrimaryPreparedAsNew) {
  set()->initialize();
  ASSERT_TRUE(set()->isInitialized());
  EXPECT_TRUE(set()->isPrimaryEmbedded());
  std::shared_ptr<const orvilib::Library> primary = set()->primary();
  ASSERT_TRUE(primary);
  EXPECT_EQ(primary->unit(), orvilib::kMillimeter);  // a metric drawing
  EXPECT_TRUE(primary->get<orvilib::PropertyNamespace>(orvilib::NameKey(L"User")));
  EXPECT_TRUE(primary->get<orvilib::MaterialType>(orvilib::NameKey(L"Concrete")));
  EXPECT_EQ(set()->primaryLibrary()->library(), primary);
  EXPECT_EQ(getPrimary(static_cast<const OdDbDatabase*>(db.get())), primary);
  // The new manager object records the secondary that was open.
  EXPECT_EQ(set()->orvilibManager()->secondaryLibraryPath(), secondaryPath);
  EXPECT_EQ(set()->secondary(), defaultSecondary);
  // A second call changes nothing.
  set()->initialize();
  EXPECT_EQ(set()->primary(), primary);
}

TEST_F(DocumentLibrariesTest, AnEmptySecondaryPathIsReportedThenTheDefaultOpens) {
  set()->initialize();
  {
    OdSmartPtr<DbOrviLibManager> mgr = set()->orvilibManager(OdDb::kForWrite, false);
    mgr->setSecondaryLibraryPath(OdString());
  }  // the change refreshes the set
  ASSERT_FALSE(reactor.events.empty());
  EXPECT_EQ(reactor.events.back(), "unknown  1");
  EXPECT_EQ(set()->secondary(), defaultSecondary);

  reactor.events.clear();
  set()->refresh();
  EXPECT_EQ(reactor.events, std::vector<std::string>{"unknown  1"});
  EXPECT_EQ(set()->secondary(), defaultSecondary);
}

TEST_F(DocumentLibrariesTest, SecondaryFilesThatCannotBeOpenedAreReported) {
  set()->initialize();
  const std::string missing = dir / "missing.orvilib";
  const std::string damaged = dir.write("damaged.orvilib", std::string(4096, 'x'));
  const std::string empty = dir.write("empty.orvilib", std::string());
  const std::string folder = dir / "folder.orvilib";
  std::filesystem::create_directory(folder);
  struct Case {
    std::string path;
    std::string event;
    std::string failure;  // what openFailure begins with
    std::string cause;    // and what it holds besides
  } cases[] = {
      {missing, "missing " + missing + " 1", "was not found", ""},
      {damaged, "loading " + damaged + " 1", "is not a library that can be opened (",
       "damaged library file " + damaged},
      {empty, "loading " + empty + " 1", "is not a library that can be opened (",
       empty + " is not a library (an empty file)"},
      // Found, yet no fault of a library: neither missing nor a loading error.
      {folder, "unknown " + folder + " 1", "is a folder, not a library file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    reactor.events.clear();
    {
      OdSmartPtr<DbOrviLibManager> mgr = set()->orvilibManager(OdDb::kForWrite, false);
      mgr->setSecondaryLibraryPath(OdString::fromUtf8(c.path));
    }
    EXPECT_EQ(reactor.events, std::vector<std::string>{c.event});
    const std::string failure = set()->openFailure(kDbSecondary).toUtf8();
    EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << failure;
    EXPECT_NE(failure.find(c.cause), std::string::npos) << failure;
    EXPECT_EQ(set()->secondary(), defaultSecondary);  // the drawing keeps working
  }
  EXPECT_EQ(std::filesystem::file_size(empty), 0u) << "an empty file is not made a library";
}

// Only a path where there is no file becomes a new library: an existing file is the user's,
// even an empty one, and is refused with the reason; the set keeps its libraries.
TEST_F(DocumentLibrariesTest, AnExistingFileThatIsNoLibraryIsNotMadeOne) {
  set()->initialize();
  const std::shared_ptr<const orvilib::Library> primary = set()->primary();
  const std::string empty = dir.write("empty.orvilib", std::string());
  EXPECT_FALSE(set()->openSecondary(OdString::fromUtf8(empty)));
  EXPECT_NE(
      set()->openFailure(kDbSecondary).toUtf8().find(empty + " is not a library (an empty file)"),
      std::string::npos)
      << set()->openFailure(kDbSecondary).toUtf8();
  EXPECT_EQ(set()->secondary(), defaultSecondary);
  EXPECT_NE(set()->orvilibManager()->secondaryLibraryPath(), OdString::fromUtf8(empty));
  try {
    set()->openPrimary(OdString::fromUtf8(empty));
    ADD_FAILURE() << "opened";
  } catch (const orvilib::Exception& e) {
    EXPECT_NE(std::string(e.what()).find(empty + " is not a library (an empty file)"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(set()->primary(), primary);
  EXPECT_TRUE(set()->isPrimaryEmbedded());
  EXPECT_EQ(std::filesystem::file_size(empty), 0u);
  EXPECT_FALSE(orvilib::LibraryManager::instance().find(empty));
}

TEST_F(DocumentLibrariesTest, AnExternalPrimaryThatIsNotCachedKeepsTheLibraries) {
  set()->initialize();
  const std::shared_ptr<const orvilib::Library> before = set()->primary();
  {
    OdSmartPtr<DbOrviLibManager> mgr = set()->orvilibManager(OdDb::kForWrite, false);
    mgr->setPrimaryLibraryPath(OdString::fromUtf8(dir / "nowhere/x.orvilib"));
  }
  EXPECT_FALSE(set()->isPrimaryEmbedded());
  EXPECT_FALSE(set()->isPrimaryLibraryCached());
  EXPECT_FALSE(set()->externalDbLoadedNoErrors());
  EXPECT_EQ(set()->primary(), before);
  EXPECT_EQ(set()->secondary(), defaultSecondary);
  // Reported as a missing secondary is, with its recorded path.
  const std::string recorded = dir / "nowhere/x.orvilib";
  EXPECT_NE(std::find(reactor.events.begin(), reactor.events.end(), "missing " + recorded + " 0"),
            reactor.events.end());
  EXPECT_EQ(set()->openFailure(kDbPrimary), OdString(L"was not found"));
}

// An external primary that a refresh cannot load is reported with the same distinctions as a
// secondary: no file, a file that is no library, a file that cannot be read.
TEST_F(DocumentLibrariesTest, AnUncachedExternalPrimaryIsReportedByItsCause) {
  set()->initialize();
  const std::string missing = dir / "missing.orvilib";
  const std::string damaged = dir.write("damaged.orvilib", std::string(4096, 'x'));
  const std::string folder = dir / "folder.orvilib";
  std::filesystem::create_directory(folder);
  struct Case {
    std::string path;
    std::string event;
    std::string failure;  // what openFailure begins with
  } cases[] = {
      {missing, "missing " + missing + " 0", "was not found"},
      {damaged, "loading " + damaged + " 0",
       "is not a library that can be opened (damaged library file " + damaged},
      {folder, "unknown " + folder + " 0", "is a folder, not a library file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    reactor.events.clear();
    {
      OdSmartPtr<DbOrviLibManager> mgr = set()->orvilibManager(OdDb::kForWrite, false);
      mgr->setPrimaryLibraryPath(OdString::fromUtf8(c.path));
    }
    EXPECT_NE(std::find(reactor.events.begin(), reactor.events.end(), c.event),
              reactor.events.end())
        << ::testing::PrintToString(reactor.events);
    const std::string failure = set()->openFailure(kDbPrimary).toUtf8();
    EXPECT_EQ(failure.rfind(c.failure, 0), 0u) << failure;
  }
}

TEST_F(DocumentLibrariesTest, OpenPrimaryRefusesEmptyAndMemoryPaths) {
  EXPECT_FALSE(set()->openPrimary(OdString()));
  EXPECT_FALSE(set()->openPrimary(L":memory:"));
  EXPECT_FALSE(set()->isInitialized());
  EXPECT_FALSE(set()->primary());
}

TEST_F(DocumentLibrariesTest, AReplacedPrimaryIsCopiedIntoItsSuccessor) {
  set()->initialize();
  std::shared_ptr<orvilib::Library> embedded = set()->primary(false);
  reactor.labels.emplace_back(embedded.get(), "embedded");
  embedded->save(orvilib::Material::create(L"Brick"));
  reactor.events.clear();

  const std::string path = dir / "project.orvilib";
  ASSERT_TRUE(set()->openPrimary(OdString::fromUtf8(path)));
  std::shared_ptr<const orvilib::Library> external = set()->primary();
  ASSERT_TRUE(external);
  EXPECT_NE(external, embedded);
  EXPECT_EQ(external->path(), "memvfs://" + path);
  EXPECT_TRUE(external->get<orvilib::Material>(orvilib::NameKey(L"Brick")));
  EXPECT_TRUE(set()->isPrimaryLibraryCached());
  EXPECT_FALSE(set()->isPrimaryEmbedded());
  EXPECT_TRUE(set()->externalDbLoadedNoErrors());
  EXPECT_EQ(set()->orvilibManager()->cachePathPrimaryLib(), OdString::fromUtf8(path));
  // The old primary is closed first, then copied.
  ASSERT_GE(reactor.events.size(), 2u);
  EXPECT_EQ(reactor.events[0], "closed embedded");
  EXPECT_EQ(reactor.events[1], "copy embedded");
  // The file itself holds the copy too.
  EXPECT_TRUE(orvilib::LibraryManager::instance()
                  .open(path, true)
                  ->get<orvilib::Material>(orvilib::NameKey(L"Brick")));

  // Opening the cached file again changes nothing.
  reactor.events.clear();
  EXPECT_TRUE(set()->openPrimary(OdString::fromUtf8(path)));
  EXPECT_EQ(set()->primary(), external);
}

TEST_F(DocumentLibrariesTest, CloseSecondaryClearsThePathOnlyWhenItNamesTheClosedFile) {
  set()->initialize();
  const std::string own = dir / "own.orvilib";
  std::shared_ptr<orvilib::Library> ownLib = set()->openSecondary(OdString::fromUtf8(own));
  ASSERT_TRUE(ownLib);
  EXPECT_EQ(set()->secondary(), ownLib);
  EXPECT_EQ(set()->orvilibManager()->secondaryLibraryPath(), OdString::fromUtf8(own));
  EXPECT_EQ(set()->openSecondary(OdString::fromUtf8(own)), ownLib);  // the current one
  reactor.labels.emplace_back(ownLib.get(), "own");
  reactor.events.clear();
  set()->closeSecondary();
  ASSERT_FALSE(reactor.events.empty());
  EXPECT_EQ(reactor.events[0], "closed own");
  EXPECT_TRUE(set()->orvilibManager()->secondaryLibraryPath().isEmpty());
  EXPECT_EQ(set()->secondary(), defaultSecondary);  // the refresh at the end opened the default

  // A recorded path that does not resolve to the closed library stays.
  const OdString missing = OdString::fromUtf8(dir / "missing.orvilib");
  {
    OdSmartPtr<DbOrviLibManager> mgr = set()->orvilibManager(OdDb::kForWrite, false);
    mgr->setSecondaryLibraryPath(missing);
  }
  EXPECT_EQ(set()->secondary(), defaultSecondary);
  set()->closeSecondary();
  EXPECT_EQ(set()->orvilibManager()->secondaryLibraryPath(), missing);
}

TEST_F(DocumentLibrariesTest, AFileCachedForOneDrawingIsRefusedAsAnotherDrawingsPrimary) {
  // Drawing 1 works on the cached copy of a file. Drawing 2 asking for the same file would
  // either bypass that cache or replace it: it is refused, and nothing of it changes.
  const OdString path = OdString::fromUtf8(dir / "shared.orvilib");
  ASSERT_TRUE(set()->openPrimary(path));
  const std::string file = fileBytes(dir / "shared.orvilib");
  OdDbDatabasePtr other = OdDbDatabase::createObject();
  other->setMEASUREMENT(OdDb::kMetric);
  DocumentLibraries* set2 = docLibs(other.get());
  EXPECT_FALSE(set2->openPrimary(path));
  EXPECT_FALSE(set2->isInitialized()) << "no record made";
  EXPECT_FALSE(set2->primary(false));
  EXPECT_EQ(fileBytes(dir / "shared.orvilib"), file);

  // A drawing with a primary of its own keeps it as it was.
  set2->initialize();
  const std::shared_ptr<const orvilib::Library> own = set2->primary();
  ASSERT_TRUE(own);
  EXPECT_FALSE(set2->openPrimary(path));
  EXPECT_TRUE(set2->isPrimaryEmbedded());
  EXPECT_EQ(set2->primary(), own);
  EXPECT_EQ(fileBytes(dir / "shared.orvilib"), file);
}

// The file behind the drawing's external primary, asked for as its secondary, would be a
// second library over the file that the primary's in-memory copy is merged back into. It is
// refused by any name it is given, and the libraries, the record and the file stay as they
// were; a record that names it gets the default secondary, and the reason.
TEST_F(DocumentLibrariesTest, ItsOwnPrimaryFileIsRefusedAsItsSecondary) {
  const std::string path = dir / "project.orvilib";
  ASSERT_TRUE(set()->openPrimary(OdString::fromUtf8(path)));
  set()->primary(false)->save(orvilib::Material::create(L"Brick"));  // in the copy only
  const std::string file = fileBytes(path);
  const OdString recorded = set()->orvilibManager()->secondaryLibraryPath();
  std::filesystem::create_directory(dir / "sub");
  std::filesystem::create_symlink(path, dir / "link.orvilib");
  for (const std::string& asked : {path, dir / "sub/../project.orvilib", dir / "link.orvilib"}) {
    SCOPED_TRACE(asked);
    EXPECT_FALSE(set()->openSecondary(OdString::fromUtf8(asked)));
    EXPECT_EQ(set()->openFailure(kDbSecondary).toUtf8(), "is the drawing's primary library");
    EXPECT_EQ(set()->secondary(), defaultSecondary);
    EXPECT_EQ(set()->orvilibManager()->secondaryLibraryPath(), recorded);
    EXPECT_FALSE(orvilib::LibraryManager::instance().find(asked)) << "opened as a library";
  }
  EXPECT_TRUE(set()->primary()->get<orvilib::Material>(orvilib::NameKey(L"Brick")));
  EXPECT_EQ(fileBytes(path), file);

  reactor.events.clear();
  {
    OdSmartPtr<DbOrviLibManager> mgr = set()->orvilibManager(OdDb::kForWrite, false);
    mgr->setSecondaryLibraryPath(OdString::fromUtf8(path));
  }
  EXPECT_EQ(set()->secondary(), defaultSecondary);
  EXPECT_EQ(set()->openFailure(kDbSecondary).toUtf8(), "is the drawing's primary library");
  EXPECT_NE(std::find(reactor.events.begin(), reactor.events.end(), "unknown " + path + " 1"),
            reactor.events.end())
      << ::testing::PrintToString(reactor.events);
  EXPECT_TRUE(set()->primary()->get<orvilib::Material>(orvilib::NameKey(L"Brick")));
  EXPECT_EQ(fileBytes(path), file);
}

TEST_F(DocumentLibrariesTest, ALibraryWithoutNamespacesGetsUnitsAndUser) {
  ol_db::DbPreferencesProvider::getInstance()->setRoamableRootFolder(ORVI_SUPPORT_ROOT);
  const std::string bare = dir / "bare.orvilib";
  libraryFile("bare.orvilib").reset();  // an empty library file, closed again
  ASSERT_TRUE(set()->openPrimary(OdString::fromUtf8(bare)));
  std::shared_ptr<const orvilib::Library> primary = set()->primary();
  ASSERT_TRUE(primary);
  EXPECT_TRUE(primary->get<orvilib::PropertyNamespace>(orvilib::NameKey(L"User")));
  ZrSmartPtr<orvilib::Unit> length = primary->defaultUnit(L"LENGTH");
  ASSERT_TRUE(length);
  EXPECT_EQ(length->name(), OdString(L"mm"));
  // Not prepared as a new library: no initial material types.
  EXPECT_FALSE(primary->get<orvilib::MaterialType>(orvilib::NameKey(L"Concrete")));
}

TEST_F(DocumentLibrariesTest, ASavedDrawingKeepsItsEmbeddedPrimary) {
  set()->primary(true)->save(orvilib::Material::create(L"Brick"));
  const std::vector<OdUInt8> bytes = db->writeBuffer();
  OdDbDatabasePtr again = OdDbDatabase::readBuffer(bytes.data(), bytes.size());
  DocumentLibraries* set2 = docLibs(again.get());
  ASSERT_TRUE(set2->isPrimaryEmbedded());
  ASSERT_TRUE(set2->primary());
  EXPECT_NE(set2->primary(), set()->primary());
  EXPECT_TRUE(set2->primary()->get<orvilib::Material>(orvilib::NameKey(L"Brick")));
  EXPECT_EQ(set2->secondary(), defaultSecondary);
}

// What a library holds besides its objects: locale, region, default length unit.
std::vector<OdString> settingsOf(const orvilib::Library& lib) {
  const ZrSmartPtr<orvilib::Unit> length = lib.defaultUnit(L"LENGTH");
  return {lib.locale(), lib.region(), length ? length->name() : OdString(L"-")};
}

TEST_F(DocumentLibrariesTest, AReplacedPrimaryHandsOnItsSettings) {
  ol_db::DbPreferencesProvider::getInstance()->setRoamableRootFolder(ORVI_SUPPORT_ROOT);
  set()->initialize();
  std::shared_ptr<orvilib::Library> embedded = set()->primary(false);
  embedded->locale(L"de-CH");
  embedded->region(L"CH");
  embedded->setDefaultUnit(embedded->get<orvilib::Unit>(orvilib::NameKey(L"cm")));
  const std::vector<OdString> settings{L"de-CH", L"CH", L"cm"};
  ASSERT_EQ(settingsOf(*embedded), settings);

  // Out to a new external file, and back into a new embedded library.
  const std::string path = dir / "project.orvilib";
  ASSERT_TRUE(set()->openPrimary(OdString::fromUtf8(path)));
  EXPECT_EQ(settingsOf(*set()->primary()), settings);
  EXPECT_EQ(settingsOf(*orvilib::LibraryManager::instance().open(path, true)), settings);
  ASSERT_TRUE(set()->openEmbeddedPrimary());
  ASSERT_TRUE(set()->isPrimaryEmbedded());
  EXPECT_NE(set()->primary(), embedded);
  EXPECT_EQ(settingsOf(*set()->primary()), settings);

  // A library file with settings of its own keeps them and is given only what it lacks.
  std::shared_ptr<orvilib::Library> own = libraryFile("own.orvilib");
  own->locale(L"fr-FR");
  own.reset();
  ASSERT_TRUE(set()->openPrimary(OdString::fromUtf8(dir / "own.orvilib")));
  EXPECT_EQ(settingsOf(*set()->primary()), (std::vector<OdString>{L"fr-FR", L"CH", L"cm"}));
}

TEST_F(DocumentLibrariesTest, ARecordWithAnEmptyImageGetsANewEmbeddedPrimary) {
  ASSERT_FALSE(set()->isInitialized());
  // A host that only kept filter tags made the record: embedded, with an empty image.
  {
    OdDbObjectPtr obj = DbOrviLibManager::getInstance(*db, true).openObject(OdDb::kForWrite);
    DbOrviLibManager::cast(obj.get())->setFilterTags().append(OdString(L"a"));
  }
  const std::vector<OdUInt8> bytes = db->writeBuffer();

  // Read back, it holds no library; reading alone does not make one.
  OdDbDatabasePtr bare = OdDbDatabase::readBuffer(bytes.data(), bytes.size());
  DocumentLibraries* bareSet = docLibs(bare.get());
  ASSERT_TRUE(bareSet->isPrimaryEmbedded());
  EXPECT_FALSE(bareSet->primary());
  // Asked for, the library is made in the image, prepared as a new one.
  ASSERT_TRUE(bareSet->primary(true));
  std::shared_ptr<const orvilib::Library> primary = bareSet->primary();
  ASSERT_TRUE(primary);
  EXPECT_TRUE(bareSet->isPrimaryEmbedded());
  EXPECT_TRUE(primary->isNew());
  EXPECT_EQ(primary->unit(), orvilib::kMillimeter);
  EXPECT_TRUE(primary->get<orvilib::PropertyNamespace>(orvilib::NameKey(L"User")));
  EXPECT_TRUE(primary->get<orvilib::MaterialType>(orvilib::NameKey(L"Concrete")));
  EXPECT_EQ(bareSet->orvilibManager()->filterTags().size(), 1u);
  // Copies go into it and are saved with the drawing.
  ASSERT_TRUE(bareSet->getAndSaveToPrimary<orvilib::Material>(orvilib::NameKey(L"Steel")));
  const std::vector<OdUInt8> saved = bare->writeBuffer();
  OdDbDatabasePtr again = OdDbDatabase::readBuffer(saved.data(), saved.size());
  ASSERT_TRUE(docLibs(again.get())->primary());
  EXPECT_TRUE(docLibs(again.get())->primary()->get<orvilib::Material>(orvilib::NameKey(L"Steel")));

  // The first copy into such a drawing makes its library too.
  EXPECT_FALSE(set()->primary());
  ZrSmartPtr<orvilib::Material> copy =
      set()->getAndSaveToPrimary<orvilib::Material>(orvilib::NameKey(L"Steel"));
  ASSERT_TRUE(copy);
  ASSERT_TRUE(set()->primary());
  EXPECT_TRUE(copy->belongsTo(set()->primary().get()));
  EXPECT_TRUE(set()->primary()->get<orvilib::MaterialType>(orvilib::NameKey(L"Concrete")));
}

}  // namespace
