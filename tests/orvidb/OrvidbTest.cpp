// orvidb as a user runs it: exit status, standard output and standard error.
#include "OrvidbFixture.h"

namespace {

// No options gives the same metric header as --metric. --imperial alone gives inches, and
// --insunits overrides the unit within either system.
TEST_F(OrvidbTest, NewDrawingKeepsItsHeaderVariables) {
  struct Case {
    const char* options;
    const char* measurement;
    const char* insunits;
  } cases[] = {
      {"", "MEASUREMENT  1 (metric)", "INSUNITS     4 (millimeters)"},
      {"--metric", "MEASUREMENT  1 (metric)", "INSUNITS     4 (millimeters)"},
      {"--imperial", "MEASUREMENT  0 (imperial)", "INSUNITS     1 (inches)"},
      {"--imperial --insunits 2", "MEASUREMENT  0 (imperial)", "INSUNITS     2 (feet)"},
      {"--metric --insunits 6", "MEASUREMENT  1 (metric)", "INSUNITS     6 (meters)"},
  };
  // Each case gets its own file, so no `new` meets an existing one.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string file = path("d" + std::to_string(n++) + ".odb");
    Result made = orvidb("new " + file + " " + c.options);
    ASSERT_EQ(made.status, 0) << made.err;
    Result info = orvidb("info " + file);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find(c.measurement), std::string::npos) << info.out;
    EXPECT_NE(info.out.find(c.insunits), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("proxies      0"), std::string::npos) << info.out;
  }
}

// The broken inputs are built from a good drawing, so "damaged" (a cut-off drawing) and "not a
// drawing" (plain text) are told apart.
TEST_F(OrvidbTest, MistakesGiveAMessageAndAFailureStatus) {
  const std::string good = path("good.odb");
  ASSERT_EQ(orvidb("new " + good).status, 0);
  {
    std::string bytes = slurp(good);
    // Keeps the first half of the bytes: a 1000-byte drawing leaves 500.
    std::ofstream(path("truncated.odb"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(path("text.odb")) << "this is not a drawing\n";
  }
  // Exit status 1: the verb failed and changed nothing; 2: the command line is wrong.
  struct Case {
    std::string args;
    const char* message;
    int status;
  } cases[] = {
      {"info " + path("missing.odb"), "no such drawing file", 1},
      {"info " + path("truncated.odb"), "damaged", 1},
      {"info " + path("text.odb"), "not a drawing", 1},
      {"new " + good, "exists already", 1},
      {"new " + path("x.odb") + " --metric --imperial", "excludes", 2},
      {"new " + path("x.odb") + " --insunits 99", "insunits", 2},
      {"info", "FILE", 2},
      {"info " + good + " extra", "extra", 2},
      {"frobnicate", "frobnicate", 2},
      {"info " + good + " --bogus", "--bogus", 2},
      {"--wait nonsense info " + good, "--wait", 2},
  };
  // Each mistake must exit with its status and name the problem on standard error, printing
  // nothing on standard output.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = orvidb(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  // Neither of the refused `new x.odb` commands created the file.
  EXPECT_FALSE(fs::exists(path("x.odb")));
}

TEST_F(OrvidbTest, HelpAndVersionSucceed) {
  Result help = orvidb("--help");
  EXPECT_EQ(help.status, 0);
  // Only the presence of the verb names is checked, not the layout of the help text.
  EXPECT_NE(help.out.find("new"), std::string::npos);
  EXPECT_NE(help.out.find("info"), std::string::npos);
  // The entity classes a user may add, by the names property sets give them.
  EXPECT_NE(help.out.find("Wall, Slab, Beam, Column, Door, Window"), std::string::npos) << help.out;
  Result version = orvidb("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_NE(version.out.find("orvidb "), std::string::npos);
}

}  // namespace

// A drawing without write permission is refused by every verb that writes it, while a drawing that
// can be written keeps the permissions it had after being saved again.
TEST_F(OrvidbTest, AReadOnlyDrawingIsRefusedAndASavedOneKeepsItsMode) {
  const std::string d = path("d.odb");
  ASSERT_EQ(orvidb("new " + d).status, 0);
  std::ofstream(path("oak.xml")) << "<library><Material name=\"Oak\"/></library>\n";
  // fs::permissions replaces the mode by default, so the file is left readable by all and writable
  // by none.
  fs::permissions(d, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const std::string bytes = slurp(d);
  // Every verb that writes the drawing; root included, as for a read-only attribute.
  for (const std::string& verb :
       {"tags " + d + " --set A", "import " + d + " " + path("oak.xml"),
        "link " + d + " --close-secondary", "new " + d + " --force", "entity add " + d + " wall"}) {
    SCOPED_TRACE(verb);
    Result r = orvidb(verb);
    // Each writing verb exits 1 with the read-only message and leaves the bytes as they were.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write " + d + ": the file is read-only"), std::string::npos)
        << r.err;
    EXPECT_EQ(slurp(d), bytes);
  }
  // A verb that only reads the drawing still works on the read-only file.
  EXPECT_EQ(orvidb("tags " + d).status, 0) << "reading it is fine";

  // Makes it writable by the owner only, which is a mode distinct from what the test later
  // compares against a changed file.
  fs::permissions(d, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  Result tagged = orvidb("tags " + d + " --set A");
  ASSERT_EQ(tagged.status, 0) << tagged.err;
  EXPECT_NE(slurp(d), bytes);
  // Masking with perms::all keeps only the rwx bits, so the save must keep exactly owner
  // read-write and group read.
  EXPECT_EQ(fs::status(d).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}
