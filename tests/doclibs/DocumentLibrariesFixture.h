/*
 * Gives each test a metric drawing and a default secondary library: a new library file in the
 * test's temporary folder holding one material, registered as the metric default in the
 * preferences. SetUp installs the recording reactor before that library is made and labels the
 * library "default", so events name it by that label. TearDown runs in reverse: it releases the
 * drawing first, then restores the metric default, the roamable root and the previous reactor.
 * RecordingReactor turns each notification into a string in `events`, and the tests compare those
 * strings exactly.
 */
#pragma once
// A drawing with a default secondary library in a folder of the test's own, and a library
// reactor that records what the document library sets report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/LoadedModule.h"
#include "common/TempDir.h"
#include "ol_db/DbPreferencesProvider.h"
#include "ol_db/DocumentLibrariesManager.h"
#include "ol_db/LibraryReactor.h"
#include "orvilib/LibraryManager.h"
#include "orvilib/Material.h"

// Runs registerLoadedModule during static initialisation, so it has run before any test; the flag
// is never read.
static const bool g_module = registerLoadedModule();

// Records the file notifications and the closed and copied libraries, in order.
class RecordingReactor : public ol_db::LibraryReactor {
 public:
  RecordingReactor() {
    // Both handlers are registered under the key "rec" and write their events in the order the
    // notifications arrive.
    addOnClosedHandler(L"rec", [this](OdDbDatabase*, const orvilib::Library* lib) {
      events.push_back("closed " + name(lib));
    });
    addOnPrimaryCopyHandler(
        L"rec", [this](OdDbDatabase*, const orvilib::Library* lib, const orvilib::IdMapping& m) {
          // An empty id mapping adds " empty" to the event, so "copy embedded" means the copy
          // mapped at least one id.
          events.push_back("copy " + name(lib) + (m.empty() ? " empty" : ""));
        });
  }
  void onLibraryFileMissing(OdDbDatabase*, const OdString& path, ol_db::EDbType t) override {
    // The type is written as its number after the path, for example "missing /t/a.orvilib 1", so
    // whole strings can be compared. An empty path leaves two spaces, as in "unknown  1".
    events.push_back("missing " + path.toUtf8() + " " + std::to_string(t));
  }
  void onLibraryFileLoadingError(OdDbDatabase*, const OdString& path, ol_db::EDbType t) override {
    events.push_back("loading " + path.toUtf8() + " " + std::to_string(t));
  }
  void onLibraryFileUnknownError(OdDbDatabase*, const OdString& path, ol_db::EDbType t) override {
    events.push_back("unknown " + path.toUtf8() + " " + std::to_string(t));
  }
  // Names libraries in events: "<label>" for those given a label, else the path.
  std::string name(const orvilib::Library* lib) const {
    // The first matching label wins. A null library with no label is named "<null>".
    for (const auto& l : labels)
      if (l.first == lib) return l.second;
    return lib ? lib->path() : "<null>";
  }
  std::vector<std::pair<const orvilib::Library*, std::string>> labels;
  std::vector<std::string> events;
};

class DocumentLibrariesTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reactor in place before the test is kept so that TearDown can put it back.
    previousReactor = orvilib::LibraryManager::instance().reactor();
    orvilib::LibraryManager::instance().setReactor(&reactor);
    ol_db::DbPreferencesProvider* prefs = ol_db::DbPreferencesProvider::getInstance();
    ASSERT_TRUE(prefs);
    previousMetric = prefs->getDefaultOrvilibMetric();
    previousRoot = prefs->getRoamableRootFolder();
    secondaryPath = OdString::fromUtf8(dir / "metric.orvilib");
    defaultSecondary =
        orvilib::LibraryManager::instance().create(secondaryPath, orvilib::kMillimeter, L"ref");
    steel = defaultSecondary->save(orvilib::Material::create(L"Steel"));
    reactor.labels.emplace_back(defaultSecondary.get(), "default");
    // The drawing's default secondary then resolves to the file made above.
    prefs->setDefaultOrvilibMetric(secondaryPath);
    // Points the roamable root at a folder inside the test's folder that SetUp does not create.
    // Tests that need the support files set it to ORVI_SUPPORT_ROOT themselves.
    prefs->setRoamableRootFolder(OdString::fromUtf8(dir / "no-support"));
    db = OdDbDatabase::createObject();
    db->setMEASUREMENT(OdDb::kMetric);
  }
  void TearDown() override {
    // The drawing goes first, while the recording reactor and the test's preferences are still in
    // place.
    db.release();
    ol_db::DbPreferencesProvider* prefs = ol_db::DbPreferencesProvider::getInstance();
    prefs->setDefaultOrvilibMetric(previousMetric);
    prefs->setRoamableRootFolder(previousRoot);
    orvilib::LibraryManager::instance().setReactor(previousReactor);
  }
  ol_db::DocumentLibraries* set() { return ol_db::docLibs(db.get()); }
  // A library file on disk made by the test.
  std::shared_ptr<orvilib::Library> libraryFile(const std::string& name) {
    return orvilib::LibraryManager::instance().create(dir / name, orvilib::kMillimeter, L"file");
  }

  TempDir dir;
  RecordingReactor reactor;
  orvilib::Library::Reactor* previousReactor = nullptr;
  OdString previousMetric, previousRoot, secondaryPath;
  std::shared_ptr<orvilib::Library> defaultSecondary;
  ZrSmartPtr<orvilib::Material> steel;
  OdDbDatabasePtr db;
};
