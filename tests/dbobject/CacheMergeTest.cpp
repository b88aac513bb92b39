// Merging a drawing's cached external library back into the external file: the merge target,
// the conflict report, failures that must leave everything as it was, and the id changes
// handed to the update helper.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <memory>
#include <string>

#include "dbobject/RecordTestSupport.h"
#include "common/GermanCatalogue.h"
#include "common/TempDir.h"
#include "ol_db/LibraryIdsUpdateHelper.h"
#include "ol_db/OrvilibCacheConflictHandler.h"
#include "orvilib/Composition.h"
#include "orvilib/FaultVfs.h"
#include "orvilib/LibraryDump.h"
#include "orvilib/LibraryManager.h"
#include "orvilib/Material.h"
#include "orvilib/Profile.h"
#include "orvilib/memvfs.h"

// Failures show texts, not buffer addresses.
static void PrintTo(const OdString& s, std::ostream* os) { *os << '"' << s.toUtf8() << '"'; }

namespace {

using namespace ol_db;
using orvilib::Library;
using LibPtr = std::shared_ptr<Library>;

// Initialising this static adds the module-loading environment once, before the first test runs.
static const bool g_module = registerLoadedModule();

// Every library in these tests is created and opened through this one manager, so the busy timeout
// and reactor the tests change on it apply to all of them.
orvilib::LibraryManager& libraries() { return orvilib::LibraryManager::instance(); }

// Reads the file as raw bytes, so a refused merge can be shown to leave the disk file
// byte-for-byte as it was.
std::string diskBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The object of type T with this name; callers that may meet an absent name test the result, as
// description does.
template <class T>
ZrSmartPtr<T> named(const LibPtr& lib, const wchar_t* name) {
  return lib->get<T>(orvilib::NameKey(name));
}

// The fixture saves a single circle hollow profile, so the first one found is that one; null once
// a side has removed it.
ZrSmartPtr<orvilib::CircleHollowProfile> theProfile(const LibPtr& lib) {
  std::vector<ZrSmartPtr<orvilib::CircleHollowProfile>> all;
  lib->get(all);
  return all.empty() ? nullptr : all.front();
}

// Asserting first makes a missing name fail the test with that name instead of a null dereference;
// the edit only reaches the library through save.
void describe(const LibPtr& lib, const wchar_t* material, const wchar_t* text) {
  auto m = named<orvilib::Material>(lib, material);
  ASSERT_TRUE(m) << OdString(material).toUtf8();
  m->set_description(text);
  lib->save(m);
}

OdString description(const LibPtr& lib, const wchar_t* material) {
  auto m = named<orvilib::Material>(lib, material);
  return m ? m->description() : OdString(L"<none>");
}

// Requires kRemoved, so a refused removal stops the test instead of leaving a setup the case did
// not intend.
template <class T>
void removeNamed(const LibPtr& lib, const wchar_t* name) {
  ASSERT_EQ(lib->remove(named<T>(lib, name), Library::FixedRemoveReactor<0>()), orvilib::kRemoved);
}

void removeProfile(const LibPtr& lib) {
  ASSERT_EQ(lib->remove(theProfile(lib), Library::FixedRemoveReactor<0>()), orvilib::kRemoved);
}

// The profile name is an object of its own, which one case removes together with the profile and
// then checks is gone.
ZrSmartPtr<orvilib::ProfileName> theProfileName(const LibPtr& lib) {
  std::vector<ZrSmartPtr<orvilib::ProfileName>> all;
  lib->get(all);
  return all.empty() ? nullptr : all.front();
}

// A shared library on disk (materials Oak, Pine and Steel, the composition Wall of Oak, the
// profile CHS 48.3x3.2), a drawing whose external primary it is, with the cache loaded and
// held open the way the drawing's library set holds it ("yours"), and the other user, who
// works on the file on disk ("theirs").
class CacheMergeTest : public ::testing::Test {
 protected:
  // Cases restart the fixture by calling TearDown and SetUp, so the file is removed and rebuilt in
  // the same folder and the id helper is reset. That keeps one case's edits and mapping out of the
  // next.
  void SetUp() override {
    LibraryIdsUpdateHelper::getUpdateHelper()->reset();
    m_file = m_dir / "shared.orvilib";
    std::filesystem::remove(m_file);
    {
      LibPtr lib = libraries().create(m_file, orvilib::kMillimeter, L"shared");
      for (const wchar_t* name : {L"Oak", L"Pine", L"Steel"}) {
        auto m = orvilib::Material::create(name);
        m->set_description(L"as issued");
        lib->save(m);
      }
      auto wall = orvilib::Composition::create(L"Wall");
      wall->append_ply(orvilib::Ply(named<orvilib::Material>(lib, L"Oak"), 100.0));
      lib->save(wall);
      auto profile = orvilib::CircleHollowProfile::create();
      // The profile name CHS is what conflict lines use to name this profile, as the report cases
      // show.
      profile->set_profile_name(
          orvilib::ProfileName::create(L"CHS", orvilib::ProfileStandard::create(L"EN 10210")));
      profile->set_size(L"48.3x3.2");
      profile->set_radius(24.15);
      profile->set_wall_thickness(3.2);
      lib->save(profile);
    }
    // The file is copied into memory before the manager is given its path; the assertion that
    // follows checks the manager then treats the primary as cached.
    ASSERT_TRUE(orvilib::loadExternalDbToMemFs(m_file));
    m_manager = DbOrviLibManager::createObject();
    m_manager->setPrimaryExternalPaths(OdString::fromUtf8(m_file));
    ASSERT_TRUE(m_manager->isPrimaryLibCached());
    // The cache is opened writable (false), the way the drawing's library set holds it; handles
    // that only read use true.
    m_yours =
        libraries().open(orvilib::memvfsPath(m_manager->cachePathPrimaryLib().toUtf8()), false);
    ASSERT_TRUE(m_yours);
  }

  // The cache handle goes before the manager, and the helper is reset so a mapping set in one case
  // does not reach the next.
  void TearDown() override {
    m_yours.reset();
    m_manager.release();
    LibraryIdsUpdateHelper::getUpdateHelper()->reset();
  }

  // What the other user does to the file on disk.
  void theirs(const std::function<void(const LibPtr&)>& edit) {
    // A separate writable handle on the disk file, independent of the cache, stands in for the
    // other user's session; it is dropped when the edit returns.
    LibPtr lib = libraries().open(m_file, false);
    ASSERT_TRUE(lib);
    edit(lib);
  }

  bool merge(OdString& report) { return merge(report, m_file); }
  // The overload without an error text: a failure shows only as false and an untouched report.
  bool merge(OdString& report, const std::string& path) {
    return m_manager->mergeOrvilibDatabase(report, OdString::fromUtf8(path));
  }

  // The shared file as it is on disk.
  LibPtr merged() const { return libraries().open(m_file, true); }
  // The base snapshot the next merge compares against.
  LibPtr base() const {
    // The state the cache was loaded or last merged at; the merge compares yours (the cache) and
    // theirs (the file) against it.
    return libraries().open(orvilib::memvfsPath(m_manager->basePathPrimaryLib().toUtf8()), true);
  }

  TempDir m_dir;
  std::string m_file;
  DbOrviLibManagerPtr m_manager;
  LibPtr m_yours;
};

TEST_F(CacheMergeTest, AnotherUsersChangesOnDiskAndYoursAreBothKept) {
  describe(m_yours, L"Oak", L"yours");
  describe(m_yours, L"Steel", L"yours");
  m_yours->save(orvilib::Material::create(L"Maple"));
  theirs([](const LibPtr& lib) {
    describe(lib, L"Oak", L"theirs");
    describe(lib, L"Pine", L"theirs");
    removeNamed<orvilib::Material>(lib, L"Steel");
    lib->save(orvilib::Material::create(L"Birch"));
  });

  OdString report;
  ASSERT_TRUE(merge(report));
  // Two conflicts: Oak was changed on both sides and yours wins; Steel was changed by you and
  // removed by them, so it is restored. Pine, Maple and Birch each changed on one side only and
  // are not reported.
  EXPECT_EQ(report, OdString(L"2 conflicts found with external library (orvilib):"
                             L"\nMaterial \"Oak\" is overwritten with your changes."
                             L"\nRestored Material using your changes to Steel"));

  // The merge went into the file itself, which holds both users' work.
  EXPECT_EQ(m_manager->mergeTargetName(OdString::fromUtf8(m_file)).toUtf8(), m_file);
  // The cache and its base snapshot took the merged state: the next merge starts from it.
  for (const LibPtr& result : {merged(), m_yours, base()}) {
    // A handle that failed to open would otherwise crash the checks that follow.
    ASSERT_TRUE(result);
    SCOPED_TRACE(result->path());
    EXPECT_EQ(description(result, L"Oak"), OdString(L"yours"));
    EXPECT_EQ(description(result, L"Pine"), OdString(L"theirs"));
    EXPECT_EQ(description(result, L"Steel"), OdString(L"yours"));
    EXPECT_TRUE(named<orvilib::Material>(result, L"Maple"));
    EXPECT_TRUE(named<orvilib::Material>(result, L"Birch"));
  }
}

TEST_F(CacheMergeTest, TheNextMergeKeepsWhatTheOtherUserAddedMeanwhile) {
  // A base left at the old state would take Birch, which the cache then has and the base
  // lacks, for your addition and the other user's later removal of it for nothing; and a
  // cache left at the old state would take it for your removal.
  m_yours->save(orvilib::Material::create(L"Maple"));
  theirs([](const LibPtr& lib) { lib->save(orvilib::Material::create(L"Birch")); });
  OdString report;
  // This merge must refresh both the cache and its base to the merged state, so that Birch is
  // present in all three before the second round.
  ASSERT_TRUE(merge(report));
  describe(m_yours, L"Oak", L"yours, later");
  theirs([](const LibPtr& lib) { describe(lib, L"Pine", L"theirs, later"); });
  // Oak and Pine each changed on one side only since the last merge, so no conflict is reported
  // and Birch, now in the base, stays.
  ASSERT_TRUE(merge(report));
  EXPECT_TRUE(report.isEmpty()) << report.toUtf8();
  LibPtr file = merged();
  EXPECT_TRUE(named<orvilib::Material>(file, L"Birch"));
  EXPECT_TRUE(named<orvilib::Material>(file, L"Maple"));
  EXPECT_EQ(description(file, L"Oak"), OdString(L"yours, later"));
  EXPECT_EQ(description(file, L"Pine"), OdString(L"theirs, later"));
}

// The cache journals what you change from the moment it equals its base: loaded, and after
// each merge. The merge then reads only that; the result is that of a full comparison.
TEST_F(CacheMergeTest, TheCacheJournalsFromItsLoadAndFromEachMerge) {
  // Loading leaves the cache equal to its base, so journaling starts with an empty journal.
  ASSERT_TRUE(m_yours->hasJournal());
  EXPECT_TRUE(m_yours->journal().empty());
  describe(m_yours, L"Oak", L"yours");
  // One saved change gives one journal entry.
  EXPECT_EQ(m_yours->journal().size(), 1u);
  theirs([](const LibPtr& lib) { describe(lib, L"Pine", L"theirs"); });
  OdString report;
  ASSERT_TRUE(merge(report));
  ASSERT_TRUE(m_yours->hasJournal());
  // After the merge the cache equals its base again, so the journal starts over empty.
  EXPECT_TRUE(m_yours->journal().empty());
  for (const LibPtr& result : {merged(), m_yours, base()}) {
    SCOPED_TRACE(result->path());
    EXPECT_EQ(description(result, L"Oak"), OdString(L"yours"));
    EXPECT_EQ(description(result, L"Pine"), OdString(L"theirs"));
  }
}

// A copy someone opened and changed before handing it over is no longer its base: it gets no
// journal, and the merge compares every object, so the earlier change still arrives.
TEST_F(CacheMergeTest, ACopyChangedBeforeItWasRecordedIsComparedInFull) {
  // Releases the fixture's cache and manager so this test can build its own copy, opened before
  // the manager records it.
  TearDown();
  ASSERT_TRUE(orvilib::loadExternalDbToMemFs(m_file));
  LibPtr early = libraries().open(orvilib::memvfsPath(orvilib::externalDbName(m_file)), false);
  describe(early, L"Oak", L"changed before it was recorded");
  m_manager = DbOrviLibManager::createObject();
  m_manager->setPrimaryExternalPaths(OdString::fromUtf8(m_file));
  // The copy was changed before it was recorded, so it differs from any base and gets no journal;
  // the merge has to compare every object.
  EXPECT_FALSE(early->hasJournal());
  describe(early, L"Steel", L"yours");
  OdString report;
  ASSERT_TRUE(merge(report));
  EXPECT_EQ(description(merged(), L"Oak"), OdString(L"changed before it was recorded"));
  EXPECT_EQ(description(merged(), L"Steel"), OdString(L"yours"));
  EXPECT_TRUE(early->hasJournal());  // the merge left cache and base equal: journaled from here
  // Handed to the fixture so TearDown releases it like the usual cache.
  m_yours = early;
}

TEST_F(CacheMergeTest, AFileAnotherWriterHoldsIsWaitedForThenRefusedWithTheCacheAsItWas) {
  describe(m_yours, L"Oak", L"yours");
  // Snapshots of cache, base and disk file taken before the refused merge, to prove it changed
  // none of them.
  const std::string cache = memFileBytes(m_manager->cachePathPrimaryLib());
  const std::string baseBytes = memFileBytes(m_manager->basePathPrimaryLib());
  const std::string disk = diskBytes(m_file);
  // Another process's write transaction, as SQLite sees it: a connection of its own.
  sqlite3* other = nullptr;
  // A second SQLite connection that holds BEGIN IMMEDIATE keeps the write lock, as a writer in
  // another process would.
  ASSERT_EQ(sqlite3_open(m_file.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  const auto timeout = libraries().busyTimeout();
  // A 200 ms busy timeout keeps the wait short; the previous value is restored right after the
  // call, before any assertion can end the test.
  libraries().setBusyTimeout(std::chrono::milliseconds(200));
  OdString report = L"untouched", error;
  const bool done = m_manager->mergeOrvilibDatabase(report, OdString::fromUtf8(m_file), error);
  libraries().setBusyTimeout(timeout);
  EXPECT_FALSE(done);
  // The refusal names the file and says it is held by another process.
  EXPECT_EQ(error.toUtf8(), m_file + " is in use by another process");
  EXPECT_EQ(report, OdString(L"untouched"));
  EXPECT_EQ(memFileBytes(m_manager->cachePathPrimaryLib()), cache);
  EXPECT_EQ(memFileBytes(m_manager->basePathPrimaryLib()), baseBytes);

  // Once the other writer is done, the same merge goes through: the cache was kept for it.
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  // The other transaction wrote nothing, so after its commit the disk file is as it was and the
  // same merge can run.
  EXPECT_EQ(diskBytes(m_file), disk);
  ASSERT_TRUE(merge(report));
  EXPECT_EQ(description(merged(), L"Oak"), OdString(L"yours"));
}

TEST_F(CacheMergeTest, WithoutConflictsTheReportIsEmpty) {
  describe(m_yours, L"Oak", L"yours");
  theirs([](const LibPtr& lib) { describe(lib, L"Pine", L"theirs"); });
  // Presetting the report proves a clean merge clears it rather than leaving it as it was.
  OdString report = L"left over";
  ASSERT_TRUE(merge(report));
  EXPECT_TRUE(report.isEmpty());
  LibPtr result = merged();
  EXPECT_EQ(description(result, L"Oak"), OdString(L"yours"));
  EXPECT_EQ(description(result, L"Pine"), OdString(L"theirs"));
}

TEST_F(CacheMergeTest, EachKindOfConflictHasItsLine) {
  const struct Case {
    const char* what;
    std::function<void(const LibPtr&)> yours, theirs;
    const wchar_t* line;
    std::function<void(const LibPtr&)> check;
  } cases[] = {
      {"both changed", [](const LibPtr& l) { describe(l, L"Oak", L"yours"); },
       [](const LibPtr& l) { describe(l, L"Oak", L"theirs"); },
       L"\nMaterial \"Oak\" is overwritten with your changes.",
       [](const LibPtr& l) { EXPECT_EQ(description(l, L"Oak"), OdString(L"yours")); }},
      {"deleted by you, changed by the other: named after their object",
       [](const LibPtr& l) { removeNamed<orvilib::Material>(l, L"Pine"); },
       [](const LibPtr& l) {
         // The other user renames Pine that you removed; the report line takes the name from their
         // object, "Pine (revised)".
         auto pine = named<orvilib::Material>(l, L"Pine");
         pine->set_name(L"Pine (revised)");
         l->save(pine);
       },
       L"\n Material \"Pine (revised)\" was changed by another user, but is now deleted by you.",
       [](const LibPtr& l) { EXPECT_FALSE(named<orvilib::Material>(l, L"Pine (revised)")); }},
      {"deleted by the other, changed by you: type first, then your name",
       [](const LibPtr& l) {
         // You rename Steel that they removed; the restored line uses your name, Steel S235.
         auto steel = named<orvilib::Material>(l, L"Steel");
         steel->set_name(L"Steel S235");
         l->save(steel);
       },
       [](const LibPtr& l) { removeNamed<orvilib::Material>(l, L"Steel"); },
       L"\nRestored Material using your changes to Steel S235",
       [](const LibPtr& l) { EXPECT_TRUE(named<orvilib::Material>(l, L"Steel S235")); }},
      {"a composition the other removed",
       [](const LibPtr& l) {
         auto wall = named<orvilib::Composition>(l, L"Wall");
         wall->set_description(L"yours");
         l->save(wall);
       },
       [](const LibPtr& l) { removeNamed<orvilib::Composition>(l, L"Wall"); },
       L"\nRestored Composition using your changes to Wall",
       [](const LibPtr& l) { EXPECT_TRUE(named<orvilib::Composition>(l, L"Wall")); }},
      {"a profile is named by its profile name",
       [](const LibPtr& l) {
         // Your side changes the profile's type and theirs its wall thickness, so both changed the
         // same profile; the line names it by its profile name, CHS.
         auto p = theProfile(l);
         p->set_type(orvilib::kStructuralSteel);
         l->save(p);
       },
       [](const LibPtr& l) {
         auto p = theProfile(l);
         p->set_wall_thickness(4.0);
         l->save(p);
       },
       L"\nCircle Hollow Profile \"CHS\" is overwritten with your changes.",
       [](const LibPtr& l) { EXPECT_EQ(theProfile(l)->type(), int(orvilib::kStructuralSteel)); }},
      {"a profile you removed with its profile name keeps that name in the report",
       [](const LibPtr& l) {
         // Both the profile and its profile name go on your side; the line still says CHS, taken
         // from their profile.
         removeProfile(l);
         ASSERT_EQ(l->remove(theProfileName(l)), orvilib::kRemoved);
       },
       [](const LibPtr& l) {
         auto p = theProfile(l);
         p->set_wall_thickness(4.0);
         l->save(p);
       },
       L"\n Circle Hollow Profile \"CHS\" was changed by another user, but is now deleted by you.",
       [](const LibPtr& l) {
         EXPECT_FALSE(theProfile(l));
         EXPECT_FALSE(theProfileName(l));
       }},
  };
  // Each case needs a fresh file, cache and base, because the previous case's merge changed all
  // three.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    c.yours(m_yours);
    theirs(c.theirs);
    OdString report;
    ASSERT_TRUE(merge(report));
    // Each case causes exactly one conflict, so the count is 1 and only the case's own line
    // follows.
    EXPECT_EQ(report, OdString(L"1 conflicts found with external library (orvilib):") + c.line);
    // The outcome is checked in the disk file, which the merge wrote.
    c.check(merged());
  }
}

TEST_F(CacheMergeTest, TheGermanReport) {
  describe(m_yours, L"Oak", L"yours");
  describe(m_yours, L"Steel", L"yours");
  theirs([](const LibPtr& lib) {
    describe(lib, L"Oak", L"theirs");
    removeNamed<orvilib::Material>(lib, L"Steel");
  });
  // Installed before the merge so the report is built from the German catalogue; the Catalogue
  // destructor clears the global translations when the test ends.
  Catalogue german("de");
  ASSERT_TRUE(german.loaded());
  OdString report;
  ASSERT_TRUE(merge(report));
  EXPECT_EQ(report.toUtf8(),
            "2 Konflikte mit der externen Bibliothek (orvilib) gefunden:"
            "\nMaterial \u201EOak\u201C wird mit Ihren \u00C4nderungen \u00FCberschrieben."
            "\nMaterial mit Ihren \u00C4nderungen an Steel wiederhergestellt");
}

// Throws for every removal in the library at `path`, like a storage failure in mid-merge.
class FailingRemovals : public Library::Reactor {
 public:
  // Replaces the manager's reactor for the lifetime of this object and puts the previous one back
  // when it is destroyed, so only the merge inside its scope meets the fault.
  explicit FailingRemovals(std::string path)
      : m_path(std::move(path)), m_previous(libraries().reactor()) {
    libraries().setReactor(this);
  }
  ~FailingRemovals() override { libraries().setReactor(m_previous); }
  orvilib::RemoveResolution onRemove(const std::shared_ptr<const Library>& lib,
                                     const orvilib::ObjectKey&) override {
    // Only removals in the shared file throw; removals elsewhere, such as in the cache, are
    // agreed.
    if (lib->path() == m_path) throw orvilib::Exception("disk I/O error");
    return orvilib::kRemoveAgreed;
  }

 private:
  std::string m_path;
  Library::Reactor* m_previous;
};

TEST_F(CacheMergeTest, AFailedMergeLeavesEverythingAsItWas) {
  // The cache and base names are read once, before the cases re-create the fixture, and the cases
  // that target them use these strings.
  const std::string cacheName = m_manager->cachePathPrimaryLib().toUtf8();
  const std::string baseName = m_manager->basePathPrimaryLib().toUtf8();
  const struct Case {
    const char* what;
    std::function<std::string()> prepare;  // gives the path to merge into
  } cases[] = {
      {"no such file", [&] { return m_dir / "missing.orvilib"; }},
      {"a file that is no library",
       [&] { return m_dir.write("junk.orvilib", "SQLite format 3 or not"); }},
      {"a folder", [&] { return m_dir.path().string(); }},
      {"the cache itself", [&] { return orvilib::memvfsPath(cacheName); }},
      {"the base snapshot", [&] { return orvilib::memvfsPath(baseName); }},
      {"a storage failure in mid-merge",
       [&] {
         // A conflict is asked before the failing removal: its record must not be reported.
         describe(m_yours, L"Oak", L"yours");
         theirs([](const LibPtr& l) { describe(l, L"Oak", L"theirs"); });
         removeNamed<orvilib::Material>(m_yours, L"Pine");
         return m_file;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // A mapping set before the merge has to survive a failed one; it is read back after the merge.
    LibraryIdsUpdateHelper::getUpdateHelper()->setOrvilibMapping(
        {{{LibraryIdsUpdateHelper::Composition, 77}, 78}});
    // prepare runs on the fresh fixture, and the snapshots are taken after it, so they include the
    // case's own edits.
    const std::string path = c.prepare();
    const std::string cache = memFileBytes(m_manager->cachePathPrimaryLib());
    const std::string base = memFileBytes(m_manager->basePathPrimaryLib());
    const std::string disk = diskBytes(m_file);
    bool merged = true;
    OdString report = L"untouched";
    {
      // In the storage-failure case you removed Pine, so the merge must remove it from the file,
      // which throws after the Oak conflict was already asked.
      FailingRemovals failing(m_file);
      merged = merge(report, path);
    }
    EXPECT_FALSE(merged);
    EXPECT_EQ(report, OdString(L"untouched"));
    EXPECT_EQ(memFileBytes(m_manager->cachePathPrimaryLib()), cache);
    EXPECT_EQ(memFileBytes(m_manager->basePathPrimaryLib()), base);
    EXPECT_EQ(diskBytes(m_file), disk);
    // A rollback journal left beside the file would mean its transaction was not rolled back.
    EXPECT_FALSE(std::filesystem::exists(m_file + "-journal"))
        << "the file's transaction was rolled back";
    unsigned int newId = 0;
    EXPECT_TRUE(LibraryIdsUpdateHelper::getUpdateHelper()->getComposition(77, newId));
    EXPECT_EQ(newId, 78u);
    // The cache must still answer lookups after a failed merge.
    EXPECT_TRUE(m_yours->get<orvilib::Material>(orvilib::NameKey(L"Oak")))
        << "the cache still works";
  }
}

TEST_F(CacheMergeTest, AnInMemoryTargetOtherThanTheCacheIsUsedAsItIs) {
  // A copy the caller loaded under a name of its own.
  auto copy = orvilib::MemFs::instance().createUnique();
  const std::string name = copy->filename();
  copy.reset();
  ASSERT_TRUE(orvilib::MemFs::instance().copy(m_manager->basePathPrimaryLib().toUtf8(), name));
  describe(m_yours, L"Oak", L"yours");
  OdString report;
  ASSERT_TRUE(merge(report, name));
  // An in-memory target other than the cache is merged into as given, not redirected to the disk
  // file.
  EXPECT_EQ(m_manager->mergeTargetName(OdString::fromUtf8(name)).toUtf8(), name);
  EXPECT_EQ(description(libraries().open(orvilib::memvfsPath(name), true), L"Oak"),
            OdString(L"yours"));
  EXPECT_EQ(description(m_yours, L"Oak"), OdString(L"yours"));
  EXPECT_EQ(description(base(), L"Oak"), OdString(L"as issued"))
      << "an in-memory target: the base is only read";
  // Removed so the copy does not outlive the test in the shared in-memory file system.
  orvilib::MemFs::instance().remove(name);
}

// Each refusal says why, naming the file where there is one; the overload without `error`
// refuses the same.
TEST_F(CacheMergeTest, OnlyACachedExternalPrimaryWithItsBaseCanBeMerged) {
  const std::string notCached = "the primary library is not a cached external library";
  // A manager given no paths at all stands for an embedded primary.
  DbOrviLibManagerPtr embedded = DbOrviLibManager::createObject();
  DbOrviLibManagerPtr uncached = DbOrviLibManager::createObject();
  uncached->setPrimaryLibraryPath(OdString::fromUtf8(m_file));
  // A copy recorded by the host without a base snapshot: nothing to merge against.
  const std::string other = m_dir / "other.orvilib";
  ASSERT_TRUE(orvilib::MemFs::instance().copy(m_manager->cachePathPrimaryLib().toUtf8(), other));
  DbOrviLibManagerPtr noBase = DbOrviLibManager::createObject();
  noBase->setPrimaryLibraryPath(OdString::fromUtf8(other));
  // Marked cached without a base snapshot, so it passes isPrimaryLibCached yet still cannot be
  // merged.
  noBase->setOrvilibCached(OdString::fromUtf8(other));
  ASSERT_TRUE(noBase->isPrimaryLibCached());
  const std::string cache = m_manager->cachePathPrimaryLib().toUtf8();
  const std::string gone = m_dir / "gone.orvilib";
  struct Case {
    const char* what;
    const DbOrviLibManager* manager;
    std::string target, error;
  } cases[] = {
      {"embedded", embedded.get(), m_file, notCached},
      {"uncached", uncached.get(), m_file, notCached},
      {"no base", noBase.get(), m_file, notCached},
      {"the cache as the target", m_manager.get(), orvilib::memvfsPath(cache),
       orvilib::memvfsPath(cache) + " cannot be merged into: it is the cache itself"},
      {"a target that is not there", m_manager.get(), gone, gone + " was not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OdString report = L"untouched", error;
    // Both overloads are called on each case and must refuse alike, leaving the report untouched.
    EXPECT_FALSE(c.manager->mergeOrvilibDatabase(report, OdString::fromUtf8(c.target), error));
    EXPECT_EQ(error.toUtf8(), c.error);
    EXPECT_FALSE(c.manager->mergeOrvilibDatabase(report, OdString::fromUtf8(c.target)));
    EXPECT_EQ(report, OdString(L"untouched"));
  }
  // A refused merge into a missing target must not create the file.
  EXPECT_FALSE(std::filesystem::exists(gone));
}

TEST_F(CacheMergeTest, ChangedCompositionAndProfileIdsGoToTheUpdateHelper) {
  // Ids are read before the edits, so they can be compared with the ids in the merged file.
  const unsigned int wall = named<orvilib::Composition>(m_yours, L"Wall")->id();
  const unsigned int profile = theProfile(m_yours)->id();
  // Restored after the other user removed them: new ids.
  auto w = named<orvilib::Composition>(m_yours, L"Wall");
  w->set_description(L"yours");
  m_yours->save(w);
  auto p = theProfile(m_yours);
  p->set_type(orvilib::kStructuralSteel);
  m_yours->save(p);
  describe(m_yours, L"Steel", L"yours");
  // Added on both sides: your composition gets another id there.
  const unsigned int slab = m_yours->save(orvilib::Composition::create(L"Slab"))->id();
  theirs([](const LibPtr& l) {
    removeNamed<orvilib::Composition>(l, L"Wall");
    removeProfile(l);
    removeNamed<orvilib::Material>(l, L"Steel");
    l->save(orvilib::Composition::create(L"Roof"));
  });

  OdString report;
  ASSERT_TRUE(merge(report));
  LibPtr result = merged();
  LibraryIdsUpdateHelper* helper = LibraryIdsUpdateHelper::getUpdateHelper();
  EXPECT_TRUE(helper->isValid());
  const struct {
    const char* what;
    bool (LibraryIdsUpdateHelper::*get)(unsigned int, unsigned int&) const;
    unsigned int oldId;
    unsigned int newId;
  } cases[] = {
      {"restored composition", &LibraryIdsUpdateHelper::getComposition, wall,
       named<orvilib::Composition>(result, L"Wall")->id()},
      {"restored profile", &LibraryIdsUpdateHelper::getProfile, profile, theProfile(result)->id()},
      {"added composition", &LibraryIdsUpdateHelper::getComposition, slab,
       named<orvilib::Composition>(result, L"Slab")->id()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Guards the case itself: with equal ids the helper lookup would prove nothing.
    ASSERT_NE(c.oldId, c.newId) << "the case must change the id";
    unsigned int newId = 0;
    // The member pointer picks the composition or the profile lookup for each case.
    EXPECT_TRUE((helper->*c.get)(c.oldId, newId));
    EXPECT_EQ(newId, c.newId);
  }
}

TEST_F(CacheMergeTest, WithoutChangedIdsTheUpdateHelperKeepsItsMapping) {
  LibraryIdsUpdateHelper* helper = LibraryIdsUpdateHelper::getUpdateHelper();
  // The preset mapping 77 to 78 must survive a merge that changed no ids.
  helper->setOrvilibMapping({{{LibraryIdsUpdateHelper::Composition, 77}, 78}});
  // A composition and a profile changed in place keep their ids.
  auto w = named<orvilib::Composition>(m_yours, L"Wall");
  w->set_description(L"yours");
  m_yours->save(w);
  auto p = theProfile(m_yours);
  p->set_type(orvilib::kStructuralSteel);
  m_yours->save(p);
  m_yours->save(orvilib::Material::create(L"Maple"));
  theirs([](const LibPtr& l) { l->save(orvilib::Material::create(L"Birch")); });

  OdString report;
  ASSERT_TRUE(merge(report));
  unsigned int newId = 0;
  EXPECT_TRUE(helper->getComposition(77, newId));
  EXPECT_EQ(newId, 78u);
  // Changes made in place keep their ids, so the helper has no entries for them.
  EXPECT_FALSE(helper->getComposition(w->id(), newId));
  EXPECT_FALSE(helper->getProfile(p->id(), newId));
}

// The handler and its report on their own, with objects no merge would pair.
TEST(OrvilibCacheConflictHandlerTest, RecordsHoldTheirObjectsAndYourChangesWin) {
  OrvilibCacheConflictHandler handler;
  {
    auto theirs = orvilib::Material::create(L"Oak");
    auto base = orvilib::Material::create(L"Oak");
    // With yours absent the handler still answers kTakeYours and records the conflict.
    EXPECT_EQ(handler(theirs.get(), nullptr, base.get()), orvilib::kTakeYours);
  }
  ASSERT_EQ(handler.conflicts().size(), 1u);
  const auto& c = handler.conflicts().front();
  ASSERT_TRUE(c.theirs);
  ASSERT_TRUE(c.base);
  EXPECT_FALSE(c.yours);
  EXPECT_EQ(static_cast<orvilib::Material*>(c.theirs.get())->name(), OdString(L"Oak"));
}

TEST(OrvilibCacheConflictHandlerTest, ReportLinesFollowTheTypeOfYoursElseTheirs) {
  using namespace orvilib;
  auto profile = CircleProfile::create();
  profile->set_profile_name(ProfileName::create(L"RD"));
  profile->set_size(L"20");
  const struct {
    const char* what;
    ZrSmartPtr<Object> theirs, yours;
    const wchar_t* line;  // null: none
  } cases[] = {
      {"both", PhysicalAsset::create(L"Pump"), PhysicalAsset::create(L"Pump 2"),
       L"\nPhysical Asset \"Pump\" is overwritten with your changes."},
      {"the other side of another class counts as absent", Material::create(L"Oak"),
       Tag::create(L"red"), L"\nRestored Tag using your changes to red"},
      {"yours absent: their type decides", Tag::create(L"red"), nullptr,
       L"\n Tag \"red\" was changed by another user, but is now deleted by you."},
      {"a profile of any shape", profile, nullptr,
       L"\n Circle Profile \"RD\" was changed by another user, but is now deleted by you."},
      {"neither side", nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OrvilibCacheConflictHandler handler;
    // Every case passes a null base.
    handler(c.theirs.get(), c.yours.get(), nullptr);
    EXPECT_EQ(handler.report(), OdString(L"1 conflicts found with external library (orvilib):") +
                                    OdString(c.line ? c.line : L""));
  }
  // A handler that recorded nothing gives an empty report, not a header with zero conflicts.
  EXPECT_TRUE(OrvilibCacheConflictHandler().report().isEmpty());
}

TEST(OrvilibCacheConflictHandlerTest, AFaultyTranslationCannotReadPastTheArguments) {
  OrvilibCacheConflictHandler handler;
  auto oak = orvilib::Material::create(L"Oak");
  // Two records: Oak on both sides gives the overwritten line, theirs absent gives the restored
  // line; each line has two arguments, type then name.
  handler(oak.get(), oak.get(), nullptr);
  handler(nullptr, oak.get(), nullptr);
  Catalogue faulty({
      {"%u conflicts found with external library (orvilib):", "%ls%s%d|%u%%%q%"},
      {"\n%ls \"%ls\" is overwritten with your changes.",
       "\n%2$ls<%1$ls>%3$ls%0$ls%99999999999$ls"},
      {"\nRestored %ls using your changes to %ls", "\n%ls %ls %ls %ls"},
  });
  // The header "%ls%s%d|%u%%%q%" has one argument: %ls takes 2, %s, %d and %u find nothing, "%%"
  // becomes "%", and "%q" and the final "%" stay, giving "2|%%q%". The second line gives
  // Oak<Material>, %3$ls nothing, and %0$ls wraps to no argument.
  ASSERT_TRUE(faulty.loaded());
  // Missing arguments give nothing; what is no directive stays as written.
  EXPECT_EQ(handler.report(), OdString(L"2|%%q%\nOak<Material>%99999999999$ls\nMaterial Oak  "));
}

// Write and sync faults where SQLite writes: into the file (the merge) and into the cache
// and its base (their refresh), at every call the merge makes.
TEST_F(CacheMergeTest, InjectedWriteFaultsLoseNothingAndNameTheFileAndTheCause) {
  const struct Case {
    const char* what;
    bool refresh;  // in the cache and its base (memvfs) rather than the file on disk
    bool sync;
    int err;   // on disk
    int code;  // in memory
    const char* cause;
  } cases[] = {
      {"disk full writing the file", false, false, ENOSPC, 0, "database or disk is full"},
      {"I/O error writing the file", false, false, EIO, 0, "disk I/O error"},
      {"I/O error syncing the file", false, true, EIO, 0, "disk I/O error"},
      {"memory full refreshing the cache", true, false, 0, SQLITE_FULL, "database or disk is full"},
      {"I/O error refreshing the cache", true, false, 0, SQLITE_IOERR_WRITE, "disk I/O error"},
      {"I/O error syncing the cache", true, true, 0, SQLITE_IOERR_FSYNC, "disk I/O error"},
  };
  const std::string cacheName = m_manager->cachePathPrimaryLib().toUtf8();
  const std::string baseName = m_manager->basePathPrimaryLib().toUtf8();
  // One fault layer for the disk file, armed anew for each attempt.
  orvilib_test::FaultVfs disk;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    describe(m_yours, L"Oak", L"yours");
    theirs([](const LibPtr& l) { describe(l, L"Pine", L"theirs"); });
    const std::string cache = memFileBytes(m_manager->cachePathPrimaryLib());
    const std::string baseBytes = memFileBytes(m_manager->basePathPrimaryLib());
    const std::string file = diskBytes(m_file);
    int fired = 0;
    // A refresh copies page by page: some 770 writes of one kind, of which every 37th is
    // driven (the cache's and the base's, database and journal alike); every other call is.
    const int stride = c.refresh && !c.sync ? 37 : 1;
    // A fault is armed at the nth write or sync and nth grows until one merge finishes with its
    // fault still pending, that is, before reaching the nth call; that merge must succeed and ends
    // the loop.
    for (int nth = 1;; nth += stride) {
      if (c.refresh)
        orvilib::injectMemvfsFault(
            c.sync ? orvilib::MemvfsFault::kSync : orvilib::MemvfsFault::kWrite, nth, c.code);
      else
        disk.arm(c.sync ? orvilib_test::FaultVfs::kSync : orvilib_test::FaultVfs::kWrite, nth,
                 c.err);
      OdString report = L"untouched", error;
      const bool done = m_manager->mergeOrvilibDatabase(report, OdString::fromUtf8(m_file), error);
      const bool pending = c.refresh ? orvilib::memvfsFaultPending() : disk.pending();
      // Both fault sources are cleared before any assertion, so no armed fault reaches the next
      // attempt or case.
      orvilib::injectMemvfsFault(orvilib::MemvfsFault::kWrite, 0, 0);
      disk.disarm();
      if (pending) {
        EXPECT_TRUE(done) << error.toUtf8();
        break;
      }
      SCOPED_TRACE("call " + std::to_string(nth));
      ++fired;
      // A fault that fired must fail the merge, and then the report stays untouched.
      ASSERT_FALSE(done);
      EXPECT_EQ(report, OdString(L"untouched"));
      const std::string text = error.toUtf8();
      EXPECT_NE(text.find(c.cause), std::string::npos) << text;
      // Neither the disk nor the in-memory file system may keep a journal for the file, the cache
      // or the base.
      for (const std::string& name : {m_file, cacheName, baseName})
        EXPECT_FALSE(orvilib::MemFs::instance().exists(name + "-journal") ||
                     std::filesystem::exists(name + "-journal"))
            << name << ": no journal left behind";
      // A fault writing the disk file must leave file, cache and base exactly as they were, so the
      // next attempt repeats the same merge.
      if (!c.refresh) {
        EXPECT_EQ(text.rfind("cannot merge into " + m_file + ": cannot write the library file " +
                                 m_file + ": ",
                             0),
                  0u)
            << text;
        EXPECT_EQ(diskBytes(m_file), file);
        EXPECT_EQ(memFileBytes(m_manager->cachePathPrimaryLib()), cache);
        EXPECT_EQ(memFileBytes(m_manager->basePathPrimaryLib()), baseBytes);
        continue;
      }
      // The file took the merge; the cache and then its base were refreshed, or not, whole.
      EXPECT_EQ(text.rfind("merged into " + m_file +
                               ", but its cached copy could not be refreshed: cannot copy library ",
                           0),
                0u)
          << text;
      const std::string fileState = orvilib_test::dump(libraries().open(m_file, false));
      // The base is refreshed after the cache, so a fault in either refresh leaves it unchanged.
      EXPECT_EQ(memFileBytes(m_manager->basePathPrimaryLib()), baseBytes)
          << "the base is refreshed last";
      // A cache that did change must hold the whole merged state, the same as the file.
      if (memFileBytes(m_manager->cachePathPrimaryLib()) != cache) {
        EXPECT_EQ(orvilib_test::dump(m_yours), fileState);
      }
      EXPECT_EQ(description(m_yours, L"Oak"), OdString(L"yours"))
          << "the cache keeps your change either way";
    }
    // At least one fault has to have fired, or the case tested nothing.
    EXPECT_GT(fired, 0);
    // The merge that went through, after the failed ones, holds both changes everywhere.
    for (const LibPtr& result : {merged(), m_yours, base()}) {
      SCOPED_TRACE(result->path());
      EXPECT_EQ(description(result, L"Oak"), OdString(L"yours"));
      EXPECT_EQ(description(result, L"Pine"), OdString(L"theirs"));
    }
  }
}

}  // namespace
