// orvidb and profiles as users see them: list shows them in the module's order (standard,
// name, then sizes lexi-numerically with inch fractions), copy takes NAME|SIZE when the name
// is held under one standard only, profile shows one profile's labels and dimensions, and
// hatch a material's hatch patterns.
#include <sstream>
#include <vector>

#include "OrvidbFixture.h"

namespace {

// An empty part counts as present in any text.
bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The keys list prints, in its order.
std::vector<std::string> keysOf(const std::string& listing) {
  // Lines that start with exactly two spaces hold a key. Lines with six or more leading spaces are
  // details and are skipped, as are lines with no indent.
  std::vector<std::string> keys;
  std::istringstream in(listing);
  std::string line;
  std::getline(in, line);  // the title
  while (std::getline(in, line)) {
    if (line.rfind("  ", 0) != 0 || line.rfind("      ", 0) == 0) continue;
    const std::string rest = line.substr(2);
    // The key is the text up to the first double space: "  AISC|L|4X4X1/4  …" gives
    // "AISC|L|4X4X1/4". A line without a double space gives its whole rest.
    keys.push_back(rest.substr(0, rest.find("  ")));
  }
  return keys;
}

// Profiles in an order that is none of the orders list must not show (neither as saved nor
// as texts).
const char* const kProfilesXml = R"(<library>
  <meta><Unit>Millimeter</Unit></meta>
  <ProfileStandard name="EN 10210-2"/>
  <ProfileStandard name="AISC"/>
  <ProfileName name="RHS" standard="EN 10210-2"/>
  <ProfileName name="W" standard="AISC"/>
  <ProfileName name="L" standard="AISC"/>
  <ProfileName name="Pipe" standard="AISC"/>
  <ProfileName name="Plate"/>
  <RectangleProfile profile_name="Plate" size="10" x_dim="10" y_dim="100"/>
  <RectangleHollowProfile profile_name="RHS" profile_name.standard="EN 10210-2" size="60-40-2.6"/>
  <IShapeProfile profile_name="W" profile_name.standard="AISC" size="10X12"/>
  <LShapeProfile profile_name="L" profile_name.standard="AISC" size="4X4X3/4"/>
  <CircleHollowProfile profile_name="Pipe" profile_name.standard="AISC" size="1-1/4STD"/>
  <RectangleHollowProfile profile_name="RHS" profile_name.standard="EN 10210-2" size="50-30-3.2"/>
  <LShapeProfile profile_name="L" profile_name.standard="AISC" size="4X4X1/4"/>
  <IShapeProfile profile_name="W" profile_name.standard="AISC" size="8X10"/>
  <CircleHollowProfile profile_name="Pipe" profile_name.standard="AISC" size="1STD"/>
  <LShapeProfile profile_name="L" profile_name.standard="AISC" size="4X4X1/2"/>
  <CircleHollowProfile profile_name="Pipe" profile_name.standard="AISC" size="3/4STD"/>
  <LShapeProfile profile_name="L" profile_name.standard="AISC" size="4X4X5/16"/>
  <RectangleHollowProfile profile_name="RHS" profile_name.standard="EN 10210-2" size="50-30-2.6"/>
  <CircleHollowProfile profile_name="Pipe" profile_name.standard="AISC" size="1/2STD"/>
  <LShapeProfile profile_name="L" profile_name.standard="AISC" size="4X4X3/8"/>
</library>
)";

// Standards sort by name, and a profile without standard comes last. Sizes compare by value,
// fractions included: 1/4, 5/16, 3/8, 1/2, 3/4 are 0.25, 0.3125, 0.375, 0.5, 0.75, and 1-1/4
// (1.25) follows 1. W 8X10 precedes 10X12 although "1" sorts before "8" as text.
const std::vector<std::string> kProfilesInOrder = {
    "AISC|L|4X4X1/4",
    "AISC|L|4X4X5/16",
    "AISC|L|4X4X3/8",
    "AISC|L|4X4X1/2",
    "AISC|L|4X4X3/4",
    "AISC|Pipe|1/2STD",
    "AISC|Pipe|3/4STD",
    "AISC|Pipe|1STD",
    "AISC|Pipe|1-1/4STD",
    "AISC|W|8X10",
    "AISC|W|10X12",
    "EN 10210-2|RHS|50-30-2.6",
    "EN 10210-2|RHS|50-30-3.2",
    "EN 10210-2|RHS|60-40-2.6",
    "Plate|10",
};

// A catalogue for copy and profile: IPE under one standard, HEA under two, Box with and
// without standard; a Pipe standard (which has a display form); materials with patterns.
const char* const kCatalogueXml = R"(<library>
  <meta><Unit>Millimeter</Unit></meta>
  <ProfileStandard name="EN 10365"/>
  <ProfileStandard name="DIN 1025-3"/>
  <ProfileStandard name="Pipe"/>
  <ProfileName name="IPE" standard="EN 10365"/>
  <ProfileName name="HEA" standard="EN 10365"/>
  <ProfileName name="HEA" standard="DIN 1025-3"/>
  <ProfileName name="Box" standard="EN 10365"/>
  <ProfileName name="Box"/>
  <ProfileName name="DN" standard="Pipe"/>
  <IShapeProfile profile_name="IPE" profile_name.standard="EN 10365" size="200" type="4"
      overall_width="100" overall_depth="200" web_thickness="5.6" flange_thickness="8.5" fillet_radius="12"/>
  <IShapeProfile profile_name="HEA" profile_name.standard="EN 10365" size="100" overall_width="100" overall_depth="96"/>
  <IShapeProfile profile_name="HEA" profile_name.standard="DIN 1025-3" size="100" overall_width="100" overall_depth="96"/>
  <RectangleHollowProfile profile_name="Box" profile_name.standard="EN 10365" size="10"/>
  <RectangleHollowProfile profile_name="Box" size="10"/>
  <CircleHollowProfile profile_name="DN" profile_name.standard="Pipe" size="50" type="24" radius="30.15" wall_thickness="2.9"/>
  <MaterialType name="Masonry"/>
  <Material name="Brick" type="Masonry" cut_pattern.type="1" cut_pattern.name="ANSI31" cut_pattern.scale="2"
      cut_pattern.angle="0.78539816339744828" cut_pattern.cross="false"/>
  <Material name="Glass" type="Masonry"/>
</library>
)";

// One command and what it must show: its exit status, and texts of its standard output
// when it succeeds or of its standard error when it fails; with `whole`, the one text is
// the whole standard output.
struct Step {
  // The command line after the binary's path, quoted for the shell.
  std::string args;
  int status;
  // Texts the output must contain, or with `whole` the single text it must equal. An empty list
  // checks only the status.
  std::vector<std::string> says;
  bool whole = false;
};

// Adds helpers that build drawings from XML and a runner for sequences of steps.
class ProfileVerbsTest : public OrvidbTest {
 protected:
  void write(const std::string& name, const std::string& content) {
    std::ofstream(path(name)) << content;
  }

  // A drawing whose embedded library holds `xml`.
  std::string drawingWith(const std::string& name, const std::string& xml,
                          const std::string& options = "") {
    // EXPECT rather than ASSERT, since gtest's ASSERT macros can only be used in functions
    // returning void.
    const std::string drawing = path(name);
    write(name + ".xml", xml);
    EXPECT_EQ(orvidb("new " + drawing + " " + options).status, 0);
    const Result imported = orvidb("import " + drawing + " " + path(name + ".xml"));
    EXPECT_EQ(imported.status, 0) << imported.err;
    return drawing;
  }

  // A new drawing whose secondary library is a library file holding `xml`.
  std::string drawingWithSecondary(const std::string& name, const std::string& xml) {
    // For name "d.odb" the source drawing is "d.odb-source.odb" and the library file
    // "d.odb.orvilib". The returned drawing's primary holds none of the XML.
    const std::string source = drawingWith(name + "-source.odb", xml);
    const std::string shared = path(name + ".orvilib");
    EXPECT_EQ(orvidb("extract " + source + " " + shared).status, 0);
    const std::string drawing = path(name);
    EXPECT_EQ(orvidb("new " + drawing).status, 0);
    const Result linked = orvidb("link " + drawing + " --secondary " + shared);
    EXPECT_EQ(linked.status, 0) << linked.err;
    return drawing;
  }

  // Runs the steps in order (later ones see what earlier ones changed).
  void run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
      SCOPED_TRACE(step.args);
      const Result r = orvidb(step.args);
      EXPECT_EQ(r.status, step.status) << r.out << r.err;
      // The stream is chosen by the expected status, so a step expected to fail is checked against
      // standard error even if it wrongly succeeds.
      const std::string& shown = step.status == 0 ? r.out : r.err;
      if (step.whole) {
        // A whole-output step must carry exactly one text. The ASSERT ends this run, and with it
        // the remaining steps.
        ASSERT_EQ(step.says.size(), 1u);
        EXPECT_EQ(shown, step.says.front());
        continue;
      }
      for (const std::string& part : step.says) EXPECT_TRUE(has(shown, part)) << shown;
    }
  }
};

// The secondary library file and the drawing's own library must list the same profiles in the same
// order.
TEST_F(ProfileVerbsTest, ListShowsProfilesInTheModulesOrder) {
  const struct {
    const char* which;
    std::string drawing;
    const char* option;
  } libraries[] = {
      {"a secondary library file", drawingWithSecondary("d.odb", kProfilesXml), " --secondary"},
      {"the drawing's own library", drawingWith("own.odb", kProfilesXml), ""},
  };
  for (const auto& l : libraries) {
    SCOPED_TRACE(l.which);
    // The option is " --secondary" for the library file and empty for the drawing's own library.
    const Result listed = orvidb("list " + l.drawing + " profiles" + l.option);
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(keysOf(listed.out), kProfilesInOrder) << listed.out;
  }
}

TEST_F(ProfileVerbsTest, CopyTakesNameAndSizeWhenTheNameHasOneStandard) {
  const std::string d = drawingWithSecondary("d.odb", kCatalogueXml);
  // The key is single-quoted for the shell, since keys hold '|' and spaces.
  auto copy = [&](const std::string& key) { return "copy " + d + " profiles '" + key + "'"; };
  // Copying a profile already in the primary reports so and still exits 0, whether the key names
  // its standard or not. A leading '|' picks the Box held under no standard.
  run({
      {copy("IPE|200"), 0, {"copied profile \"IPE|200\""}},
      {copy("EN 10365|IPE|200"), 0, {"is in the primary library already"}},  // the same profile
      {copy("IPE|200"), 0, {"is in the primary library already"}},
      {copy("HEA|100"),
       1,
       {"the profile name HEA is held under DIN 1025-3, EN 10365 (give STANDARD|NAME|SIZE, as 'DIN 1025-3|HEA|100')"}},
      {copy("DIN 1025-3|HEA|100"), 0, {"copied"}},
      {copy("Box|10"),
       1,
       {"is held under no standard, EN 10365 (give STANDARD|NAME|SIZE, as 'EN 10365|Box|10', or '|Box|10' for the one without standard)"}},
      {copy("|Box|10"), 0, {"copied"}},
      {copy("EN 10365|Box|10"), 0, {"copied"}},
      {copy("IPE|300"), 1, {"no profile \"IPE|300\""}},
      {copy("UPE|80"), 1, {"no profile \"UPE|80\""}},
  });
  // The primary now holds the four profiles copied above, listed in the same order as in
  // ListShowsProfilesInTheModulesOrder: by standard, then the one without standard last.
  EXPECT_EQ(keysOf(orvidb("list " + d + " profiles").out),
            (std::vector<std::string>{"DIN 1025-3|HEA|100", "EN 10365|Box|10", "EN 10365|IPE|200",
                                      "Box|10"}));
}

TEST_F(ProfileVerbsTest, ProfileShowsNameLabelsAndDimensions) {
  const std::string d = drawingWithSecondary("d.odb", kCatalogueXml);
  // Without standard; a library in inches.
  const std::string imperial = drawingWith("imperial.odb",
                                           R"(<library><meta><Unit>Inch</Unit></meta>
  <ProfileStandard name="AISC"/><ProfileName name="W" standard="AISC"/><ProfileName name="Plate"/>
  <IShapeProfile profile_name="W" profile_name.standard="AISC" size="14X90" overall_width="14.5" overall_depth="14"/>
  <RectangleProfile profile_name="Plate" size="0" x_dim="0.5" y_dim="8"/></library>)",
                                           "--imperial");
  // The first step compares the whole output. The rest check parts, and later steps see the copy
  // made in the middle of the list.
  run({
      {"profile " + d + " 'IPE|200'",
       0,
       {"profile EN 10365 IPE 200 (secondary library)\n"
        "  key       EN 10365|IPE|200\n"
        "  shape     IShape (IShapeProfile)\n"
        "  type      Structural Steel\n"
        "  standard  EN 10365\n"
        "  overall_width     100 mm\n"
        "  overall_depth     200 mm\n"
        "  web_thickness     5.6 mm\n"
        "  flange_thickness  8.5 mm\n"
        "  fillet_radius     12 mm\n"},
       true},
      // A standard with a display form: translated, with its stored form beside it.
      {"profile " + d + " 'Pipe|DN|50'",
       0,
       {"profile Pipe DN 50 (secondary library)\n",
        "  shape     CircleHollow (CircleHollowProfile)\n", "  type      HVAC, Piping\n",
        "  standard  Pipe\n"}},
      {"--lang de profile " + d + " 'DN|50'",
       0,
       {"profile Rohr DN 50 (secondary library)\n", "  standard  Rohr (stored as Pipe)\n",
        "  radius          30.15 mm\n"}},
      {"profile " + imperial + " 'W|14X90'",
       0,
       {"profile AISC W 14X90 (primary library)\n", "  type      Generic\n",
        "  overall_depth     14 in\n"}},
      {"profile " + imperial + " 'Plate|0'",
       0,
       {"profile Plate (primary library)\n", "  standard  none\n", "  y_dim  8 in\n"}},
      // Copied, the profile shown is the primary's.
      {"copy " + d + " profiles 'IPE|200'", 0, {}},
      {"profile " + d + " 'EN 10365|IPE|200'", 0, {"(primary library)"}},
      {"profile " + d + " 'IPE|300'",
       1,
       {"no profile \"IPE|300\" in the primary library or the secondary library"}},
      {"profile " + d + " IPE", 1, {"a profile key is NAME|SIZE or STANDARD|NAME|SIZE, not 'IPE'"}},
      {"profile " + d + " 'HEA|100'", 1, {"is held under DIN 1025-3, EN 10365"}},
      {"profile " + path("none.odb") + " 'IPE|200'", 1, {"none.odb"}},
      {"profile " + d, 2, {"KEY"}},
  });
}

// The stored angle, 0.78539816339744828 radians, is π/4 and is shown as 45 deg. --view limits the
// output to one pattern, and "Material" is accepted as the type.
TEST_F(ProfileVerbsTest, HatchShowsAMaterialsPatternsByView) {
  const std::string d = drawingWithSecondary("d.odb", kCatalogueXml);
  // After the copy, the same patterns are shown from the primary library.
  run({
      {"hatch " + d + " materials Brick",
       0,
       {"hatch patterns of material \"Brick\" (secondary library)\n"
        "  cut      predefined ANSI31, scale 2, angle 45 deg\n"
        "  surface  none\n"},
       true},
      {"hatch " + d + " Material Brick --view surface",
       0,
       {"hatch patterns of material \"Brick\" (secondary library)\n"
        "  surface  none\n"},
       true},
      // Copied, the patterns shown are the primary's.
      {"copy " + d + " materials Brick", 0, {}},
      {"hatch " + d + " materials Brick --view cut",
       0,
       {"hatch patterns of material \"Brick\" (primary library)\n"
        "  cut      predefined ANSI31, scale 2, angle 45 deg\n"},
       true},
      {"hatch " + d + " materials Marble", 1, {"no material \"Marble\""}},
      {"hatch " + d + " profiles Brick", 2, {"hatch patterns belong to materials"}},
      {"hatch " + d + " materials Brick --view side", 2, {"--view is cut or surface, not 'side'"}},
  });
}

}  // namespace
