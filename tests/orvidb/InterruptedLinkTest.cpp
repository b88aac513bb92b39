// A link to an external primary changes the shared file first and the drawing second; a
// crash between the two is completed by the next command that changes the drawing, and no
// temporary file is left for the user.
#include <sqlite3.h>

#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <initializer_list>
#include <vector>
#include <thread>

#include "OrvidbFixture.h"

namespace {

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class InterruptedLinkTest : public OrvidbTest {
 protected:
  void SetUp() override {
    OrvidbTest::SetUp();
    drawing = path("d.odb");
    team = path("team.orvilib");
    ASSERT_EQ(orvidb("new " + path("seed.odb")).status, 0);
    ASSERT_EQ(orvidb("extract " + path("seed.odb") + " " + team).status, 0);
    ASSERT_EQ(orvidb("new " + drawing).status, 0);
    std::ofstream(path("mine.xml")) << "<library><Material name=\"Mine\"/></library>\n";
    ASSERT_EQ(orvidb("import " + drawing + " " + path("mine.xml")).status, 0);
  }

  // How many materials named Mine the shared file holds.
  int minesInTeam() const {
    sqlite3* db = nullptr;
    int n = -1;
    if (sqlite3_open_v2(team.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(db, "SELECT count(*) FROM material WHERE name = 'Mine'", -1, &s, nullptr);
      if (s && sqlite3_step(s) == SQLITE_ROW) n = sqlite3_column_int(s, 0);
      sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return n;
  }
  bool linked() {
    return has(orvidb("info " + drawing).out, "primary        external team.orvilib");
  }
  void recordIntent() { std::ofstream(drawing + ".link-pending") << team << "\n"; }
  // Files beside the drawing other than these.
  std::vector<std::string> leftovers(std::initializer_list<const char*> expected) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      bool known = name == "stdout" || name == "stderr" || name.find(".xml") != std::string::npos;
      for (const char* x : expected) known = known || name == x;
      if (!known) out.push_back(name);
    }
    return out;
  }

  void linkFully() {
    Result r = orvidb("link " + drawing + " --external " + team);
    ASSERT_EQ(r.status, 0) << r.err;
  }

 public:
  // The states that a crash at each step leaves.
  void crashBeforeTheSharedFile() { recordIntent(); }
  void crashBeforeTheDrawingWasSaved() {
    fs::copy_file(drawing, drawing + ".before");
    linkFully();
    fs::rename(drawing + ".before", drawing);
    recordIntent();
    ASSERT_EQ(minesInTeam(), 1);
  }
  void crashBeforeTheRecordWasRemoved() {
    linkFully();
    recordIntent();
  }

 protected:
  std::string drawing, team;
};

TEST_F(InterruptedLinkTest, TheNextCommandThatChangesTheDrawingCompletesTheLink) {
  const struct Case {
    const char* what;
    void (InterruptedLinkTest::*crash)();  // brings about the state a crash left
  } cases[] = {
      {"killed after recording the intent", &InterruptedLinkTest::crashBeforeTheSharedFile},
      {"killed after the shared file took the objects",
       &InterruptedLinkTest::crashBeforeTheDrawingWasSaved},
      {"killed after the drawing was saved", &InterruptedLinkTest::crashBeforeTheRecordWasRemoved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    (this->*c.crash)();
    const std::string bytes = slurp(drawing);
    // A reader says so and changes nothing.
    Result info = orvidb("info " + drawing);
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(has(info.err, "a link of " + drawing + " to " + team + " was interrupted"))
        << info.err;
    EXPECT_EQ(slurp(drawing), bytes);
    // A writer completes it, then does its own work.
    Result tags = orvidb("tags " + drawing + " --set A");
    ASSERT_EQ(tags.status, 0) << tags.err;
    EXPECT_TRUE(linked());
    EXPECT_EQ(minesInTeam(), 1) << "copied once";
    EXPECT_FALSE(fs::exists(drawing + ".link-pending"));
    EXPECT_TRUE(has(orvidb("tags " + drawing).out, "filter tags  A"));
    EXPECT_EQ(leftovers({"d.odb", "team.orvilib", "seed.odb", "d.odb.before"}),
              std::vector<std::string>{});
  }
}

TEST_F(InterruptedLinkTest, AnInterruptedLinkToAFileThatIsGoneIsDropped) {
  recordIntent();
  fs::remove(team);
  Result tags = orvidb("tags " + drawing + " --set A");
  ASSERT_EQ(tags.status, 0) << tags.err;
  EXPECT_TRUE(has(tags.err, "cannot be completed: the file is gone")) << tags.err;
  EXPECT_FALSE(fs::exists(drawing + ".link-pending"));
  EXPECT_TRUE(has(orvidb("info " + drawing).out, "primary        embedded"));
}

TEST_F(InterruptedLinkTest, KilledAtAnyMomentTheNextRunLeavesOneConsistentState) {
  // The objects are in the shared file only if the drawing uses it, once the next command
  // that changes the drawing has run; nothing temporary stays behind.
  const std::string orvidb = std::string(ORVI_BINARY_DIR) + "/bin/orvidb";
  for (int run = 0; run < 12; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    TearDown();
    SetUp();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::execl(orvidb.c_str(), orvidb.c_str(), "link", drawing.c_str(), "--external", team.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(run * 25));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Result tags = this->orvidb("tags " + drawing + " --set A");
    ASSERT_EQ(tags.status, 0) << tags.err;
    const int mines = minesInTeam();
    EXPECT_EQ(mines, linked() ? 1 : 0);
    EXPECT_FALSE(fs::exists(drawing + ".link-pending"));
    EXPECT_EQ(leftovers({"d.odb", "team.orvilib", "seed.odb", "team.orvilib-journal"}),
              std::vector<std::string>{});
  }
}

}  // namespace
