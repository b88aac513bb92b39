// The crash plan of a link to a shared library file: the record beside the drawing, its
// removal once the drawing is saved, and what the next writer does with a record that a crash
// left, for each point at which the crash came.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "DocumentLibrariesFixture.h"
#include "ol_db/PendingLink.h"
#include "orvilib/Exception.h"

namespace {

using namespace ol_db;
using orvilib::Material;
using orvilib::NameKey;

// Reads the whole file as raw bytes; a path that cannot be opened gives an empty string, because
// the stream iterator is at its end at once.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Each drawing and shared file is created under the test directory `dir`; the helpers then read
// what a link leaves behind: the record file, the primary's cache path and the shared file's
// contents.
class PendingLinkTest : public DocumentLibrariesTestBase {
 protected:
  // A saved drawing NAME.odb whose embedded primary holds the material Mine.
  OdDbDatabasePtr drawing(const std::string& name) {
    OdDbDatabasePtr d = OdDbDatabase::createObject();
    d->setMEASUREMENT(OdDb::kMetric);
    DocumentLibraries* s = docLibs(d.get());
    s->initialize();
    // Mine goes into the embedded primary before the write, so the saved drawing holds it; finding
    // Mine in a shared file later shows that the link moved the drawing's objects there.
    s->primary(false)->save(Material::create(L"Mine"));
    // The write gives the drawing its file name, and the record path and `pending` are derived
    // from that name.
    d->writeFile(OdString::fromUtf8(dir / (name + ".odb")));
    return d;
  }
  // A library file NAME.orvilib on disk (closed again), holding Mine when `mine` says so.
  std::string sharedFile(const std::string& name, bool mine = false) {
    std::shared_ptr<orvilib::Library> lib = libraryFile(name + ".orvilib");
    if (mine) lib->save(Material::create(L"Mine"));
    return dir / (name + ".orvilib");
  }
  static std::string recordOf(const OdDbDatabasePtr& d) {
    // The record's path comes from the drawing's file name alone; the first test pins it to that
    // name plus ".link-pending".
    return PendingLink::recordFile(d->getFilename()).toUtf8();
  }
  static void record(const OdDbDatabasePtr& d, const std::string& external) {
    // Leaves the record as a crash would: the shared file's path and a newline, the same bytes
    // that `link` writes.
    std::ofstream(recordOf(d)) << external << "\n";
  }
  // True only when the primary is external, cached, and cached under exactly this path string, so
  // a differently spelled path to the same file counts as not used.
  static bool usesFile(const OdDbDatabasePtr& d, const std::string& external) {
    DocumentLibraries* s = docLibs(d.get());
    return !s->isPrimaryEmbedded() && s->isPrimaryLibraryCached() &&
           s->orvilibManager()->cachePathPrimaryLib() == OdString::fromUtf8(external);
  }
  static bool holdsMine(const std::string& file) {
    return static_cast<bool>(
        orvilib::LibraryManager::instance().open(file, true)->get<Material>(NameKey(L"Mine")));
  }
};

TEST_F(PendingLinkTest, ALinkIsRecordedBesideTheDrawingUntilItIsSaved) {
  const OdDbDatabasePtr d = drawing("d");
  const std::string team = sharedFile("team");
  const PendingLink::LinkReport linked =
      PendingLink::link(*docLibs(d.get()), OdString::fromUtf8(team));
  ASSERT_TRUE(linked.linked);
  EXPECT_TRUE(linked.failure.isEmpty()) << linked.failure.toUtf8();
  // The shared file holds the objects already; the drawing file does not know of it yet.
  EXPECT_TRUE(usesFile(d, team));
  EXPECT_TRUE(holdsMine(team));
  EXPECT_EQ(recordOf(d), d->getFilename().toUtf8() + ".link-pending");
  EXPECT_EQ(fileBytes(recordOf(d)), team + "\n");
  EXPECT_EQ(PendingLink::pending(d->getFilename()), OdString::fromUtf8(team));

  // Saving makes the drawing file name the shared file; `saved` then removes the record, and an
  // empty result means it raised no complaint.
  d->writeFile(d->getFilename());
  EXPECT_TRUE(PendingLink::saved(*docLibs(d.get())).isEmpty());
  EXPECT_FALSE(std::filesystem::exists(recordOf(d)));
  EXPECT_TRUE(PendingLink::pending(d->getFilename()).isEmpty());
}

TEST_F(PendingLinkTest, ALinkThatFailsLeavesNoRecordAndTheDrawingAsItWas) {
  // Another drawing of this process works on busy.orvilib through its cache.
  const OdDbDatabasePtr other = drawing("other");
  const std::string busy = sharedFile("busy");
  // After this link `other` holds busy.orvilib in this process's cache, so the first case below is
  // refused with an empty failure rather than raised.
  ASSERT_TRUE(PendingLink::link(*docLibs(other.get()), OdString::fromUtf8(busy)).linked);
  // kRefused: `link` returns not linked and gives no failure text; kRaised: `link` throws;
  // kNotRecorded: `link` returns not linked with a message about the record.
  enum How { kRefused, kRaised, kNotRecorded };
  const struct Case {
    const char* what;
    std::function<std::string(const std::string& name)> target;  // the shared file asked for
    std::function<void(const OdDbDatabasePtr&)> arm;
    How how;
  } cases[] = {
      {"a file another drawing works on", [&busy](const std::string&) { return busy; },
       [](const OdDbDatabasePtr&) {}, kRefused},
      {"a file that is no library",
       [this](const std::string& name) { return dir.write(name + ".orvilib", "no library"); },
       [](const OdDbDatabasePtr&) {}, kRaised},
      {"a record that cannot be written",
       [this](const std::string& name) { return sharedFile(name); },
       [](const OdDbDatabasePtr& d) { std::filesystem::create_directories(recordOf(d) + "/x"); },
       kNotRecorded},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own drawing, fail0 to fail2, so a record or cache left by one case cannot
    // reach the next.
    const std::string name = "fail" + std::to_string(n++);
    const OdDbDatabasePtr d = drawing(name);
    // The bytes are taken before arming and linking, so the check further down can show the shared
    // file unchanged.
    const std::string target = c.target(name), bytes = fileBytes(target);
    c.arm(d);
    DocumentLibraries& set = *docLibs(d.get());
    OdString failure;
    if (c.how == kRaised) {
      EXPECT_THROW(PendingLink::link(set, OdString::fromUtf8(target)), orvilib::Exception);
    } else {
      const PendingLink::LinkReport report = PendingLink::link(set, OdString::fromUtf8(target));
      EXPECT_FALSE(report.linked);
      failure = report.failure;
    }
    // Here the record path is a directory, so the existence check in the other branch would not
    // hold; that check runs only for the other cases.
    if (c.how == kNotRecorded) {
      EXPECT_NE(failure.toUtf8().find("cannot record the link beside the drawing"),
                std::string::npos)
          << failure.toUtf8();
    } else {
      EXPECT_TRUE(failure.isEmpty()) << failure.toUtf8();
      EXPECT_FALSE(std::filesystem::exists(recordOf(d)));
    }
    EXPECT_TRUE(set.isPrimaryEmbedded());
    EXPECT_TRUE(set.primary());
    EXPECT_EQ(fileBytes(target), bytes) << "the shared file took nothing";
    EXPECT_TRUE(PendingLink::pending(d->getFilename()).isEmpty());
  }
}

TEST_F(PendingLinkTest, TheNextWriterCompletesWhatACrashInterrupted) {
  using Outcome = PendingLink::Outcome;
  // Held outside the loop so each other drawing stays alive, and keeps its shared file, until
  // `complete` runs for its case.
  std::vector<OdDbDatabasePtr> others;  // drawings that hold a shared file meanwhile
  const struct Case {
    const char* what;
    // Brings about the state a crash left: the drawing as its file has it, and the record.
    std::function<std::string(const OdDbDatabasePtr& d, const std::string& name)> crash;
    Outcome outcome;
    bool linked;      // the drawing uses the shared file afterwards
    bool recordGone;  // before the host saved anything
  } cases[] = {
      {"no crash", [](const OdDbDatabasePtr&, const std::string&) { return std::string(); },
       PendingLink::kNone, false, true},
      {"after recording the intent",
       [this](const OdDbDatabasePtr& d, const std::string& name) {
         // Only the record exists: the shared file is empty and the drawing is still embedded, as
         // at a crash right after the intent was written.
         const std::string team = sharedFile(name);
         record(d, team);
         return team;
       },
       PendingLink::kCompleted, true, false},
      {"after the shared file took the objects",
       [this](const OdDbDatabasePtr& d, const std::string& name) {
         // The shared file already holds Mine, as if the move had finished before the crash;
         // `complete` must still link and not fail on it.
         const std::string team = sharedFile(name, true);
         record(d, team);
         return team;
       },
       PendingLink::kCompleted, true, false},
      {"after the drawing was saved",
       [this](const OdDbDatabasePtr& d, const std::string& name) {
         const std::string team = sharedFile(name);
         EXPECT_TRUE(PendingLink::link(*docLibs(d.get()), OdString::fromUtf8(team)).linked);
         // The drawing file now names the shared file, but `saved` is not called, so the record
         // stays on disk; `complete` reports kWasSaved and removes it.
         d->writeFile(d->getFilename());
         return team;
       },
       PendingLink::kWasSaved, true, true},
      {"and the shared file went",
       [this](const OdDbDatabasePtr& d, const std::string& name) {
         // The record names a file that was never created, so `complete` finds it gone and drops
         // the record.
         record(d, dir / (name + ".orvilib"));
         return dir / (name + ".orvilib");
       },
       PendingLink::kFileGone, false, true},
      {"and another drawing works on the shared file now",
       [this, &others](const OdDbDatabasePtr& d, const std::string& name) {
         const std::string team = sharedFile(name);
         others.push_back(drawing(name + "-other"));
         EXPECT_TRUE(
             PendingLink::link(*docLibs(others.back().get()), OdString::fromUtf8(team)).linked);
         // Another live drawing now holds the shared file, so `complete` fails, leaves the drawing
         // embedded and keeps the record on disk.
         record(d, team);
         return team;
       },
       PendingLink::kFailed, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "crash" + std::to_string(n++);
    const OdDbDatabasePtr d = drawing(name);
    // For "no crash" the path is empty, so `done.external` must be empty too, and `usesFile`
    // compares against an empty path.
    const std::string team = c.crash(d, name);
    const PendingLink::Completion done = PendingLink::complete(*docLibs(d.get()));
    EXPECT_EQ(done.outcome, c.outcome);
    EXPECT_EQ(done.external, OdString::fromUtf8(team));
    EXPECT_TRUE(done.warning.isEmpty()) << done.warning.toUtf8();
    EXPECT_EQ(usesFile(d, team), c.linked);
    EXPECT_EQ(!std::filesystem::exists(recordOf(d)), c.recordGone);
    if (c.linked) {
      // Mine must be in the shared file whether it got there before the crash or during
      // `complete`.
      EXPECT_TRUE(holdsMine(team));
    }
    // kCompleted leaves the record on disk, so a save followed by `saved` ends the link just as a
    // link without a crash ends.
    if (done.outcome == PendingLink::kCompleted) {
      d->writeFile(d->getFilename());
      EXPECT_TRUE(PendingLink::saved(*docLibs(d.get())).isEmpty());
      EXPECT_FALSE(std::filesystem::exists(recordOf(d)));
    }
  }
}

}  // namespace
