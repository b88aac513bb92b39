// Terminal cells of texts: wide and combining characters, control characters made visible,
// cutting with an ellipsis; and list's columns built from them.
#include "TextCells.h"

#include <nlohmann/json.hpp>

#include "OrvidbFixture.h"

namespace {

TEST(TextCellsTest, WidthsVisibleFormsAndCuts) {
  struct Case {
    const char* text;
    std::size_t width;
    const char* visible;
    const char* cutTo5;
  };
  const Case cases[] = {
      {"Oak", 3, "Oak", "Oak"},
      {"Ma\xC3\x9F"
       "stab",
       7,
       "Ma\xC3\x9F"
       "stab",
       "Ma\xC3\x9F"
       "s\xE2\x80\xA6"},  // one cell, two bytes
      {"\xE6\x9D\xBE\xE6\x9C\xA8", 4, "\xE6\x9D\xBE\xE6\x9C\xA8",
       "\xE6\x9D\xBE\xE6\x9C\xA8"},  // wide: two cells each
      {"\xE6\x9D\xBE\xE6\x9C\xA8\xE6\x9D\xBE", 6, "\xE6\x9D\xBE\xE6\x9C\xA8\xE6\x9D\xBE",
       "\xE6\x9D\xBE\xE6\x9C\xA8\xE2\x80\xA6"},
      {"e\xCC\x81tude", 5, "e\xCC\x81tude", "e\xCC\x81tude"},  // a combining accent takes no cell
      {"a\nb\tc", 5, "a\\nb\\tc", "a\nb\tc"},
      {"x\x1B[31m", 6, "x\\x1B[31m", "x\x1B[3\xE2\x80\xA6"},
      {"bad\xFF", 4, "bad\\xFF", "bad\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(orvidb::visible(c.text));
    EXPECT_EQ(orvidb::displayWidth(c.text), c.width);
    EXPECT_EQ(orvidb::visible(c.text), c.visible);
    EXPECT_EQ(orvidb::cutToWidth(c.text, 5), c.cutTo5);
    EXPECT_LE(orvidb::displayWidth(orvidb::cutToWidth(c.text, 5)), 5u);
    EXPECT_EQ(orvidb::displayWidth(orvidb::padToWidth(c.text, 10)),
              std::max<std::size_t>(10, c.width));
  }
}

TEST_F(OrvidbTest, ListAlignsByCellsShowsControlsAndCutsLongNames) {
  const std::string d = path("d.odb");
  const std::string longName(70, 'L');
  std::ofstream(path("odd.xml")) << "<library><MaterialType name=\"T\"/>"
                                 << "<Material name=\"\xE6\x9D\xBE\xE6\x9C\xA8\" type=\"T\"/>"
                                 << "<Material name=\"Tab&#9;bed\" type=\"T\"/>"
                                 << "<Material name=\"" << longName
                                 << "\" type=\"T\"/></library>\n";
  ASSERT_EQ(orvidb("new " + d).status, 0);
  ASSERT_EQ(orvidb("import " + d + " " + path("odd.xml")).status, 0);
  const Result listed = orvidb("list " + d + " materials");
  ASSERT_EQ(listed.status, 0) << listed.err;
  const std::string cut = std::string(47, 'L') + "\xE2\x80\xA6";
  // Every detail starts in one column: after the widest (cut) key.
  EXPECT_NE(listed.out.find("  \xE6\x9D\xBE\xE6\x9C\xA8" + std::string(44, ' ') + "  type T\n"),
            std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("  Tab\\tbed" + std::string(40, ' ') + "  type T\n"), std::string::npos)
      << listed.out;
  EXPECT_NE(listed.out.find("  " + cut + "  type T\n"), std::string::npos) << listed.out;
  // Whole, as copy takes it, in JSON.
  const auto doc = nlohmann::json::parse(orvidb("list " + d + " materials --json").out);
  bool whole = false;
  for (const auto& o : doc["objects"]) whole = whole || o["key"] == longName;
  EXPECT_TRUE(whole);
}

}  // namespace
