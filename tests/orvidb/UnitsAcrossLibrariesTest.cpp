// A profile copied from a library of the other unit system is stored converted, and stays
// so: the commands after the copy open the secondary again and reconcile the primary's
// profiles with it, which must compare in one unit. Both ways, with an embedded and with an
// external primary.
#include <sqlite3.h>

#include <cmath>

#include "OrvidbFixture.h"

namespace {

const char* const kImperialXml = R"(<library>
  <meta><Unit>Inch</Unit></meta>
  <ProfileStandard name="AISC"/>
  <ProfileName name="W" standard="AISC"/>
  <IShapeProfile profile_name="W" profile_name.standard="AISC" size="14X90" overall_width="14.5"
     overall_depth="14" web_thickness="0.44" flange_thickness="0.71" fillet_radius="0.5"/>
  <Material name="Steel"/>
</library>
)";

const char* const kMetricXml = R"(<library>
  <meta><Unit>Millimeter</Unit></meta>
  <ProfileStandard name="EN 10365"/>
  <ProfileName name="IPE" standard="EN 10365"/>
  <IShapeProfile profile_name="IPE" profile_name.standard="EN 10365" size="200" overall_width="100"
     overall_depth="200" web_thickness="5.6" flange_thickness="8.5" fillet_radius="12"/>
  <Material name="Steel"/>
</library>
)";

class UnitsAcrossLibrariesTest : public OrvidbTest {
 protected:
  // A library file of the given unit system holding `xml`.
  std::string library(const std::string& name, bool imperial, const char* xml) {
    const std::string drawing = path(name + ".odb"), file = path(name);
    std::ofstream(path(name + ".xml")) << xml;
    EXPECT_EQ(orvidb("new " + drawing + (imperial ? " --imperial" : " --metric")).status, 0);
    Result imported = orvidb("import " + drawing + " " + path(name + ".xml"));
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(orvidb("extract " + drawing + " " + file).status, 0);
    return file;
  }

  // The overall depth of the one I-shape profile of a library file.
  static double depthIn(const std::string& file) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT overall_depth FROM i_shape_profile", -1, &s, nullptr);
    const double depth = s && sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_double(s, 0) : NAN;
    sqlite3_finalize(s);
    sqlite3_close(db);
    return depth;
  }

  double depthInDrawing(const std::string& drawing) {
    const std::string out = path("primary.orvilib");
    Result r = orvidb("extract " + drawing + " " + out + " --force");
    EXPECT_EQ(r.status, 0) << r.err;
    return depthIn(out);
  }
};

TEST_F(UnitsAcrossLibrariesTest, ACopiedProfileKeepsItsConvertedSize) {
  const struct Case {
    const char* what;
    bool drawingImperial;  // the drawing's (and its primary's) units
    const char* xml;       // the secondary's content, in the other system
    const char* key;
    bool external;  // the primary is a shared file of the drawing's units
    double depth;   // in the primary's unit
  } cases[] = {
      {"inch secondary, metric drawing", false, kImperialXml, "AISC|W|14X90", false, 14 * 25.4},
      {"mm secondary, imperial drawing", true, kMetricXml, "EN 10365|IPE|200", false, 200 / 25.4},
      {"inch secondary, metric external primary", false, kImperialXml, "AISC|W|14X90", true,
       14 * 25.4},
      {"mm secondary, imperial external primary", true, kMetricXml, "EN 10365|IPE|200", true,
       200 / 25.4},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string tag = std::to_string(++n);
    const std::string secondary =
        library("secondary" + tag + ".orvilib", !c.drawingImperial, c.xml);
    const std::string d = path("d" + tag + ".odb");
    const std::string units = c.drawingImperial ? " --imperial" : " --metric";
    ASSERT_EQ(orvidb("new " + d + units).status, 0);
    std::string team;
    if (c.external) {
      team = path("team" + tag + ".orvilib");
      ASSERT_EQ(orvidb("new " + path("seed" + tag + ".odb") + units).status, 0);
      ASSERT_EQ(orvidb("extract " + path("seed" + tag + ".odb") + " " + team).status, 0);
      Result linked = orvidb("link " + d + " --external " + team);
      ASSERT_EQ(linked.status, 0) << linked.err;
    }
    Result linked = orvidb("link " + d + " --secondary " + secondary);
    ASSERT_EQ(linked.status, 0) << linked.err;

    Result copied = orvidb("copy " + d + " profiles '" + c.key + "'");
    ASSERT_EQ(copied.status, 0) << copied.err;
    const auto depth = [&] { return c.external ? depthIn(team) : depthInDrawing(d); };
    EXPECT_NEAR(depth(), c.depth, c.depth * 1e-9) << "converted by the copy";
    // Commands that open the secondary again and save what the primary holds.
    for (const std::string& next :
         {"copy " + d + " materials Steel", "link " + d + " --secondary " + secondary,
          "list " + d + " profiles"}) {
      SCOPED_TRACE(next);
      Result r = orvidb(next);
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_NEAR(depth(), c.depth, c.depth * 1e-9);
    }
  }
}

}  // namespace
