// orvidb palette: what the property palette shows for a material or composition, and values
// written through the palette's definitions, copied into the primary first, saved only
// when every value was taken.
#include <sqlite3.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "OrvidbFixture.h"

namespace {

// An empty part counts as present in any text.
bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The catalogue ties one material to a physical, an information and a BIM asset and to a custom
// property. Pine stays bare, and the composition's two plies name both materials.
const char* const kCatalogue = R"(<library>
  <meta><Unit>Millimeter</Unit></meta>
  <PhysicalAsset name="Concrete" density="2400" thermal_conductivity="1.7"/>
  <InformationAsset name="Concrete info" manufacturer="Béton SA" unique_code="C30/37"/>
  <BimAsset name="Concrete bim" union_section="true" default_function="1"/>
  <MaterialType name="Masonry"/>
  <CustomProperty name="Grade" object_type="4"/>
  <Material name="Concrete C30" type="Masonry" cut_pattern.type="0" cut_pattern.scale="0.5" cut_pattern.angle="0.25"
            physical_asset="Concrete" information_asset="Concrete info" bim_asset="Concrete bim">
    <custom_values property="Grade" property.object_type="4" value="C30/37"/>
  </Material>
  <Material name="Pine"/>
  <CompositionType name="Facade"/>
  <Composition name="Wall 200" type="1" last_core_ply="1">
    <plies material="Concrete C30" thickness="180" function="1"/>
    <plies material="Pine" thickness="20" function="4"/>
  </Composition>
</library>
)";

// Each test starts from d.odb with the catalogue imported into its embedded library.
class PaletteTest : public OrvidbTest {
 protected:
  void SetUp() override {
    // The base SetUp empties the scratch folder first, so the files written next are not removed.
    OrvidbTest::SetUp();
    std::ofstream(path("catalogue.xml")) << kCatalogue;
    drawing = path("d.odb");
    ASSERT_EQ(orvidb("new " + drawing).status, 0);
    const Result imported = orvidb("import " + drawing + " " + path("catalogue.xml"));
    ASSERT_EQ(imported.status, 0) << imported.err;
  }
  // A drawing whose secondary is the catalogue and whose primary holds nothing of it.
  std::string drawingOverCatalogue() {
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros return from the function, which
    // only compiles in functions returning void.
    const std::string catalogue = path("catalogue.orvilib"), office = path("office.odb");
    EXPECT_EQ(orvidb("extract " + drawing + " " + catalogue).status, 0);
    EXPECT_EQ(orvidb("new " + office).status, 0);
    // The catalogue, extracted from `drawing`, becomes office's secondary library, so office's
    // primary holds none of it.
    const Result linked = orvidb("link " + office + " --secondary " + catalogue);
    EXPECT_EQ(linked.status, 0) << linked.err;
    return office;
  }
  Result palette(const std::string& d, const std::string& args) {
    return orvidb("palette " + d + " " + args);
  }

  // Set by SetUp, and holds the catalogue in its embedded library.
  std::string drawing;
};

TEST_F(PaletteTest, ShowsCategoriesLabelsValuesAndCustomValues) {
  const Result shown = palette(drawing, "materials 'Concrete C30'");
  ASSERT_EQ(shown.status, 0) << shown.err;
  const std::string& out = shown.out;
  // The substring runs to the second newline: the first find ends the title line, and the second,
  // started one past it, ends the first category's name. So the text compared is the title and the
  // first category.
  EXPECT_EQ(out.substr(0, out.find('\n', out.find('\n') + 1)),
            "material \"Concrete C30\" (primary library)\nPhysical Material");
  // Two-space lines are properties. The four-space ones are nested under the cut pattern type
  // above them.
  for (const char* line :
       {"  Name                  Concrete C30\n", "  Type                  Masonry  (read-only)\n",
        "  Cut pattern type      User defined  (read-only)\n",
        "    Cut pattern scale   0.5  (read-only)\n", "    Cut pattern cross   No  (read-only)\n",
        "  Surface pattern type  None  (read-only)\n", "  Density               2400 kg/m3\n",
        "  Specific heat         (empty)\n", "  Union section         Yes\n",
        "  Default function      Structure\n", "custom values\n  Grade                 C30/37\n"})
    EXPECT_TRUE(has(out, line)) << line << "\nin\n" << out;
  // A user-defined pattern has no name.
  EXPECT_FALSE(has(out, "Cut pattern name"));
  // Labels in German, columns counted in characters.
  const Result de = orvidb("--lang de palette " + drawing + " material 'Concrete C30'");
  // The singular "material" is accepted here as well as "materials".
  ASSERT_EQ(de.status, 0) << de.err;
  EXPECT_TRUE(has(de.out, "Physisches Material\n")) << de.out;
  // The German labels are longer, so the value column starts further right than in English.
  EXPECT_TRUE(has(de.out, "    Maßstab des Schnittmusters  0.5  (read-only)\n")) << de.out;
  EXPECT_TRUE(has(de.out, "  Standardfunktion              Tragwerk\n")) << de.out;

  const Result json = palette(drawing, "compositions 'Wall 200' --json");
  ASSERT_EQ(json.status, 0) << json.err;
  const auto doc = nlohmann::json::parse(json.out);
  EXPECT_EQ(doc["type"], "composition");
  EXPECT_EQ(doc["library"], "primary");
  ASSERT_EQ(doc["categories"].size(), 1u);
  std::map<std::string, nlohmann::json> props;
  // Keys the properties by name. A repeated name would overwrite an entry, so the size check also
  // shows the 11 names are distinct.
  for (const auto& p : doc["categories"][0]["properties"]) props[p["name"].get<std::string>()] = p;
  EXPECT_EQ(props.size(), 11u);
  EXPECT_EQ(props["CompositionType"]["value"], "Wall");
  EXPECT_EQ(props["LastCorePly"]["value"], 1);
  EXPECT_EQ(props["Plies"]["value"], 2);
  EXPECT_EQ(props["Plies"]["readOnly"], true);
  // A value never set comes out as JSON null rather than 0 or an empty string.
  EXPECT_TRUE(props["VariablePly"]["value"].is_null());
  EXPECT_EQ(props["VariablePlyMinThickness"]["unit"], "mm");
  // The composition has no custom values, unlike the material.
  EXPECT_TRUE(doc["custom"].empty());
}

TEST_F(PaletteTest, SetCopiesFromTheSecondaryAndSavesTheDrawing) {
  const std::string office = drawingOverCatalogue();
  // The secondary's bytes before any change, to show that writing through the palette never
  // touches it.
  const std::string catalogue = slurp(path("catalogue.orvilib"));
  const Result before = palette(office, "materials 'Concrete C30'");
  ASSERT_EQ(before.status, 0) << before.err;
  EXPECT_TRUE(has(before.out, "(secondary library)"));

  // All five values go in one command: a numeric, an empty one that clears, an enumerated label, a
  // custom value and a Yes/No. Labels given in lower case, as 'unique code', are accepted.
  const Result set =
      palette(office,
              "materials 'Concrete C30' --set Density=2450 --set 'unique code=' "
              "--set 'Default function=Insulation' --set Grade=C35 --set 'Union section=No'");
  ASSERT_EQ(set.status, 0) << set.err;
  // The first write to a secondary object copies it into the primary and saves the drawing there.
  EXPECT_TRUE(has(set.out, "copied from the secondary library and saved into the primary library"))
      << set.out;
  // Shown again, the material now comes from the primary and carries every value set above.
  const Result after = palette(office, "materials 'Concrete C30'");
  ASSERT_EQ(after.status, 0) << after.err;
  for (const char* line :
       {"(primary library)", "  Density               2450 kg/m3\n",
        "  Unique code           (empty)\n", "  Default function      Insulation\n",
        "  Grade                 C35\n", "  Union section         No\n"})
    EXPECT_TRUE(has(after.out, line)) << line << "\nin\n" << after.out;
  // The secondary is never written.
  EXPECT_EQ(slurp(path("catalogue.orvilib")), catalogue);

  // A composition by its type's label, a ply index as shown. (A custom type must be in the
  // primary library: the composition's own.)
  const Result wall =
      palette(office, "compositions 'Wall 200' --set Type=Roof --set 'first core ply=1'");
  // Set on the copy in office's primary, by type label and by the ply index as shown.
  ASSERT_EQ(wall.status, 0) << wall.err;
  const Result shownWall = palette(office, "compositions 'Wall 200'");
  EXPECT_TRUE(has(shownWall.out, "  Type                        Roof\n")) << shownWall.out;
  EXPECT_TRUE(has(shownWall.out, "  First core ply              1\n")) << shownWall.out;
}

// Every refused command must leave office's bytes unchanged.
TEST_F(PaletteTest, RefusedValuesSaveNothing) {
  const std::string office = drawingOverCatalogue();
  const std::string bytes = slurp(office);
  struct Case {
    const char* args;
    int status;
    const char* message;
  };
  // In the first case Grade=C40 is acceptable on its own, but Density=-1 is refused, so neither is
  // saved. Status 2 marks a malformed command line, status 1 a refused value or unknown object.
  const Case cases[] = {
      {"materials 'Concrete C30' --set Grade=C40 --set Density=-1", 1,
       "property Density of material \"Concrete C30\": the value '-1' was refused (not a value it takes, or out "
       "of its range); nothing was saved"},
      {"materials 'Concrete C30' --set 'Cut pattern type=Custom'", 1, "the property is read-only"},
      {"materials 'Concrete C30' --set Density=heavy", 1, "'heavy' is not a number"},
      {"materials 'Concrete C30' --set Colour=red", 1, "has no property 'Colour'"},
      {"compositions 'Wall 200' --set 'Structural ply=2'", 1,
       "property StructuralPly of composition"},
      {"compositions 'Wall 200' --set Type=Bridge", 1, "property CompositionType"},
      {"materials Granite --set Density=2700", 1, "no material \"Granite\""},
      // One number reader for every verb: decimal only.
      {"materials 'Concrete C30' --set Density=0x10", 1, "'0x10' is not a number"},
      {"materials 'Concrete C30' --set Density=0x1p4", 1, "'0x1p4' is not a number"},
      {"materials 'Concrete C30' --set 'Density=inf'", 1, "'inf' is not a number"},

      {"materials 'Concrete C30' --set Density", 2, "--set takes PROPERTY=VALUE"},
      {"profiles IPE --set Density=1", 2, "materials or compositions"},
  };
  // office is not rewritten between cases, so each case starts from the same unchanged drawing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = palette(office, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(has(r.err, c.message)) << r.err;
    EXPECT_EQ(slurp(office), bytes) << "the drawing changed";
  }
  // Nothing was copied into the primary either.
  EXPECT_TRUE(has(palette(office, "materials 'Concrete C30'").out, "(secondary library)"));
}

// The name is an object's key: nothing could reach it without one, or by one another object
// of its library holds.
TEST_F(PaletteTest, ANameThatWouldLoseTheObjectIsRefused) {
  // The bytes before the refused renames, compared after each one.
  const std::string bytes = slurp(drawing);
  const struct {
    const char* args;
    std::string message;
  } cases[] = {
      {"materials Pine --set Name=",
       "property Name of material \"Pine\" in " + drawing + ": a name cannot be empty"},
      {"compositions 'Wall 200' --set Name=",
       "property Name of composition \"Wall 200\" in " + drawing + ": a name cannot be empty"},
      {"materials Pine --set 'Name=Concrete C30'",
       "property Name of material \"Pine\" in " + drawing +
           ": the primary library has another material named 'Concrete C30'; nothing was saved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = palette(drawing, c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, c.message)) << r.err;
    EXPECT_EQ(slurp(drawing), bytes) << "the drawing changed";
  }
  // A name of its own is taken, and the object is found by it.
  ASSERT_EQ(palette(drawing, "materials Pine --set 'Name=Scots pine'").status, 0);
  // After the rename, the material is found by its new name and no longer by the old one.
  EXPECT_EQ(palette(drawing, "materials 'Scots pine'").status, 0);
  EXPECT_EQ(palette(drawing, "materials Pine").status, 1);
}

// Two drawings whose external primary is one shared file, each writing values of its own
// material at the same time: every value written is in the file at the end.
TEST_F(PaletteTest, TwoDrawingsWritingValuesIntoOneSharedLibraryLoseNothing) {
  // Both drawings link to the same file as their external primary, so each palette save writes
  // into it.
  const std::string team = path("team.orvilib");
  ASSERT_EQ(orvidb("extract " + drawing + " " + team).status, 0);
  const std::string a = path("a.odb"), b = path("b.odb");
  for (const std::string& d : {a, b}) {
    ASSERT_EQ(orvidb("new " + d).status, 0);
    const Result linked = orvidb("link " + d + " --external " + team);
    ASSERT_EQ(linked.status, 0) << linked.err;
  }
  // Each drawing writes its material's Comments this many times, so the last value written is
  // "a-8" for one and "b-8" for the other.
  constexpr int kRuns = 8;
  const std::string orvidbPath = std::string(ORVI_BINARY_DIR) + "/bin/orvidb";
  std::ostringstream script;
  // Each loop runs orvidb with --wait 60 for one drawing and one material. It appends standard
  // error to `err` and writes "fail" there for any non-zero exit. The two loops run in the
  // background at once, and `wait` holds the script until both end.
  script << "loop() { i=1; while [ $i -le " << kRuns << " ]; do '" << orvidbPath
         << "' --wait 60 palette \"$1\" materials \"$2\" --set \"Comments=$3-$i\" >/dev/null 2>>'"
         << path("err") << "' || echo fail >>'" << path("err") << "'; i=$((i+1)); done; }\n"
         << "loop '" << a << "' 'Concrete C30' a & loop '" << b << "' Pine b & wait\n";
  std::ofstream(path("loops.sh")) << script.str();
  ASSERT_EQ(std::system(("sh " + path("loops.sh")).c_str()), 0);
  // An empty `err` means no run failed or printed an error.
  EXPECT_EQ(slurp(path("err")), "");

  // Reads the shared file directly with sqlite, not through orvidb, to see what was actually
  // stored.
  std::map<std::string, std::string> comments;
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(team.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT name, comments FROM material", -1, &s, nullptr),
            SQLITE_OK);
  while (sqlite3_step(s) == SQLITE_ROW)
    comments[reinterpret_cast<const char*>(sqlite3_column_text(s, 0))] =
        reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
  sqlite3_finalize(s);
  sqlite3_close(db);
  // Each material holds its drawing's last write, so neither drawing's saves overwrote the other's
  // material.
  EXPECT_EQ(comments["Concrete C30"], "a-" + std::to_string(kRuns));
  EXPECT_EQ(comments["Pine"], "b-" + std::to_string(kRuns));
}

}  // namespace
