// An import into a drawing whose primary is a shared library file reaches that file: another
// drawing on the same file lists what was imported.
#include "OrvidbFixture.h"

namespace {

TEST_F(OrvidbTest, AnImportIntoAnExternalPrimaryReachesTheSharedFile) {
  const std::string team = path("team.orvilib"), a = path("a.odb"), b = path("b.odb");
  ASSERT_EQ(orvidb("new " + path("seed.odb")).status, 0);
  ASSERT_EQ(orvidb("extract " + path("seed.odb") + " " + team).status, 0);
  for (const std::string& d : {a, b}) {
    ASSERT_EQ(orvidb("new " + d).status, 0);
    ASSERT_EQ(orvidb("link " + d + " --external " + team).status, 0);
  }
  std::ofstream(path("birch.xml")) << "<library><Material name=\"Birch\"/></library>\n";
  const Result imported = orvidb("import " + a + " " + path("birch.xml"));
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_NE(imported.out.find("imported 1 object into the primary library"), std::string::npos)
      << imported.out;
  EXPECT_NE(imported.out.find("merged into the shared library " + team), std::string::npos)
      << imported.out;
  const Result listed = orvidb("list " + b + " materials");
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_NE(listed.out.find("  Birch"), std::string::npos) << listed.out;
}

}  // namespace
