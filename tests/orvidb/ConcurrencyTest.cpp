// Two users at once, as separate orvidb processes: two loops of imports into one drawing,
// and two drawings whose external primary is one shared library file. Nothing may be lost:
// every run either succeeded and its object is there, or failed with a non-zero exit and a
// message, and its object is not there.
#include <sqlite3.h>

#include <set>
#include <sstream>

#include "OrvidbFixture.h"

namespace {

constexpr int kRuns = 25;

class ConcurrencyTest : public OrvidbTest {
 protected:
  // One XML file per run, each with one material named "<who>-<i>".
  void writeImports(const std::string& who) {
    for (int i = 1; i <= kRuns; ++i)
      std::ofstream(path(who + "-" + std::to_string(i) + ".xml"))
          << "<library><Material name=\"" << who << "-" << i << "\"/></library>\n";
  }

  // Runs the loops of imports into the drawings `a` and `b` (the same file or two) at once:
  // loop A imports A-1 ... A-n into `a`, loop B B-1 ... B-n into `b`. Each run's exit status
  // goes to <who>.status, one line per run; its standard error to <who>-<i>.err.
  void runLoops(const std::string& a, const std::string& b) {
    writeImports("A");
    writeImports("B");
    const std::string orvidb = std::string(ORVI_BINARY_DIR) + "/bin/orvidb";
    std::ostringstream script;
    script << "cd '" << dir_.string() << "' || exit 9\n"
           << "loop() { i=1; while [ $i -le " << kRuns << " ]; do '" << orvidb
           << "' --wait 60 import \"$2\" \"$1-$i.xml\" >/dev/null 2>\"$1-$i.err\"; "
           << "echo $? >>\"$1.status\"; i=$((i+1)); done; }\n"
           << "loop A '" << a << "' & loop B '" << b << "' & wait\n";
    std::ofstream(path("loops.sh")) << script.str();
    ASSERT_EQ(std::system(("sh " + path("loops.sh")).c_str()), 0);
  }

  // Every run of `who`: its object is in `names` exactly when it succeeded; a failed run
  // said why. Returns how many succeeded.
  int check(const std::string& who, const std::set<std::string>& names) {
    std::istringstream statuses(slurp(path(who + ".status")));
    int runs = 0, succeeded = 0;
    for (std::string line; std::getline(statuses, line);) {
      ++runs;
      const std::string name = who + "-" + std::to_string(runs);
      SCOPED_TRACE(name);
      const std::string err = slurp(path(name + ".err"));
      if (line == "0") {
        ++succeeded;
        EXPECT_TRUE(names.count(name)) << "lost: the run succeeded";
      } else {
        EXPECT_FALSE(err.empty()) << "a failure must say why (exit " << line << ")";
        EXPECT_FALSE(names.count(name)) << "a failed run changed the drawing: " << err;
      }
    }
    EXPECT_EQ(runs, kRuns);
    return succeeded;
  }

  // The material names of a library file, read as any SQLite reader would.
  static std::set<std::string> materialsInFile(const std::string& file) {
    std::set<std::string> names;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT name FROM material", -1, &s, nullptr), SQLITE_OK);
    while (s && sqlite3_step(s) == SQLITE_ROW)
      names.insert(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return names;
  }

  // The material names of a drawing's primary library.
  std::set<std::string> materialsOf(const std::string& drawing) {
    const std::string lib = path("extracted.orvilib");
    Result r = orvidb("extract " + drawing + " " + lib + " --force");
    EXPECT_EQ(r.status, 0) << r.err;
    return materialsInFile(lib);
  }
};

TEST_F(ConcurrencyTest, TwoProcessesImportingIntoOneDrawingLoseNothing) {
  const std::string d = path("same.odb");
  ASSERT_EQ(orvidb("new " + d).status, 0);
  runLoops(d, d);
  const std::set<std::string> names = materialsOf(d);
  const int a = check("A", names), b = check("B", names);
  // The wait is long enough for the other loop's single import: all get through.
  EXPECT_EQ(a, kRuns);
  EXPECT_EQ(b, kRuns);
  EXPECT_EQ(names.size(), static_cast<std::size_t>(a + b));
}

TEST_F(ConcurrencyTest, TwoDrawingsMergingIntoOneSharedLibraryLoseNothing) {
  // The team file: a drawing's library, extracted.
  const std::string team = path("team.orvilib");
  ASSERT_EQ(orvidb("new " + path("seed.odb")).status, 0);
  ASSERT_EQ(orvidb("extract " + path("seed.odb") + " " + team).status, 0);
  const std::string a = path("a.odb"), b = path("b.odb");
  for (const std::string& d : {a, b}) {
    ASSERT_EQ(orvidb("new " + d).status, 0);
    Result linked = orvidb("link " + d + " --external " + team);
    ASSERT_EQ(linked.status, 0) << linked.err;
  }
  runLoops(a, b);
  const std::set<std::string> names = materialsInFile(team);
  const int fromA = check("A", names), fromB = check("B", names);
  EXPECT_EQ(fromA, kRuns);
  EXPECT_EQ(fromB, kRuns);
  EXPECT_EQ(names.size(), static_cast<std::size_t>(fromA + fromB));
}

TEST_F(ConcurrencyTest, AWriterThatCannotGetTheDrawingInTimeFailsAndChangesNothing) {
  const std::string d = path("held.odb");
  ASSERT_EQ(orvidb("new " + d).status, 0);
  std::ofstream(path("oak.xml")) << "<library><Material name=\"Oak\"/></library>\n";
  // A reader holds the drawing (a shared lock, as info takes) while a writer comes along.
  const std::string holder = "flock -s '" + d + "' sleep 3 & sleep 0.5; ";
  const std::string bytes = slurp(d);
  const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
  const std::string cmd = holder + std::string(ORVI_BINARY_DIR) + "/bin/orvidb --wait 0.5 import " +
                          d + " " + path("oak.xml") + " >" + out.string() + " 2>" + err.string() +
                          "; echo $? >" + path("status") + "; wait";
  std::system(cmd.c_str());
  EXPECT_EQ(slurp(path("status")), "1\n");
  EXPECT_NE(slurp(err).find(d + " is in use by another process"), std::string::npos) << slurp(err);
  EXPECT_EQ(slurp(d), bytes);
  // Readers share it: info runs while another reader holds it.
  std::system(("flock -s '" + d + "' sleep 2 & sleep 0.3; " + std::string(ORVI_BINARY_DIR) +
               "/bin/orvidb --wait 0 info " + d + " >" + out.string() + " 2>" + err.string() +
               "; echo $? >" + path("status") + "; wait")
                  .c_str());
  EXPECT_EQ(slurp(path("status")), "0\n") << slurp(err);
}

}  // namespace
