// Long work shows a progress line on standard error when that is a terminal, and nothing when
// it is not. The terminal is a pseudo-terminal made by script(1); ORVIDB_PROGRESS_AFTER=0
// shows the line from the start instead of after a second.
#include <sstream>

#include "OrvidbFixture.h"

namespace {

TEST_F(OrvidbTest, ImportShowsProgressOnATerminalOnly) {
  std::ostringstream xml;
  xml << "<library>";
  for (int i = 0; i < 5000; ++i) xml << "<Material name=\"M" << i << "\"/>";
  xml << "</library>\n";
  std::ofstream(path("big.xml")) << xml.str();
  const std::string a = path("a.odb"), b = path("b.odb");
  ASSERT_EQ(orvidb("new " + a).status, 0);
  ASSERT_EQ(orvidb("new " + b).status, 0);

  const Result plain = orvidb("import " + a + " " + path("big.xml"));
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.err, "");

  if (std::system("command -v script >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no script(1) to make a terminal";
  const std::string orvidbPath = std::string(ORVI_BINARY_DIR) + "/bin/orvidb";
  const std::string cmd = "ORVIDB_PROGRESS_AFTER=0 script -qfec \"'" + orvidbPath + "' import '" +
                          b + "' '" + path("big.xml") + "'\" /dev/null >" + path("tty.out") +
                          " 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const std::string shown = slurp(path("tty.out"));
  EXPECT_NE(shown.find("\rorvidb: importing " + path("big.xml") + "... "), std::string::npos)
      << shown;
  // The line is cleared before the result is printed.
  EXPECT_NE(shown.find("\r\x1b[Kimported 5000 objects"), std::string::npos) << shown;
}

}  // namespace
