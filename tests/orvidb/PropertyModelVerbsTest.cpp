// orvidb export and import --property-model: a drawing's property model carried to another
// drawing through an XML file, the namespace chosen by name, and mistakes that change nothing.
#include "OrvidbFixture.h"

namespace {

// Substring test for the messages on out and err; an empty part always matches.
bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Two namespaces with sets (one per entity class, with definitions), and the plain import's
// other objects, which the property model import leaves out.
const char* const kModel = R"(<library>
  <meta><Unit>Millimeter</Unit></meta>
  <MaterialType name="Timber"/>
  <PropertyNamespace name="Fire"/>
  <PropertyNamespace name="Acme"/>
  <EntityType name="AcDbDoor"/>
  <PropertyDefinition name="Rating" namespace="Fire" type.structure="1" type.element="9"/>
  <PropertyDefinition name="Vendor" namespace="Acme" type.structure="1" type.element="10"/>
  <PropertySet name="Doors" namespace="Fire">
    <entity_types ref="AcDbDoor"/>
    <property_definitions ref="Rating" ref.namespace="Fire"/>
  </PropertySet>
  <PropertySet name="Walls" namespace="Fire"/>
  <PropertySet name="Supply" namespace="Acme">
    <property_definitions ref="Vendor" ref.namespace="Acme"/>
  </PropertySet>
</library>
)";

// Each test starts with source, into which kModel was loaded by the plain import, so source holds
// its material type as well as the two namespaces and three sets.
class PropertyModelVerbsTest : public OrvidbTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first so that path() names files in this test's directory; a failed
    // ASSERT here stops the test before its body runs.
    OrvidbTest::SetUp();
    source = path("source.odb");
    std::ofstream(path("model.xml")) << kModel;
    ASSERT_EQ(orvidb("new " + source).status, 0);
    Result imported = orvidb("import " + source + " " + path("model.xml"));
    ASSERT_EQ(imported.status, 0) << imported.err;
  }
  // A failed new is only recorded by EXPECT, and the path is still returned, so the test goes on
  // and fails at a later step.
  std::string newDrawing(const std::string& name) {
    const std::string file = path(name);
    EXPECT_EQ(orvidb("new " + file).status, 0);
    return file;
  }
  // What list prints of a type, without its first line (which names the drawing's library).
  std::string listing(const std::string& drawing, const std::string& type) {
    // If the output has no newline, find gives npos and npos + 1 wraps to zero, so the whole
    // output is returned.
    const std::string out = orvidb("list " + drawing + " " + type).out;
    return out.substr(out.find('\n') + 1);
  }

  std::string source;
};

TEST_F(PropertyModelVerbsTest, ExportAndImportCarryThePropertyModelToAnotherDrawing) {
  // Exporting with no namespace writes all three sets of kModel (Doors, Walls and Supply), and the
  // message names the file written.
  Result exported = orvidb("export " + source + " " + path("all.xml"));
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_TRUE(has(exported.out, path("all.xml")) && has(exported.out, "3 property sets"))
      << exported.out;

  const std::string target = newDrawing("target.odb");
  // With --property-model, target and source list the same sets, and Timber, which the plain
  // import brought into source, does not reach target.
  Result imported = orvidb("import " + target + " " + path("all.xml") + " --property-model");
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_TRUE(has(imported.out, "namespaces with property sets: 2 (Acme, Fire)")) << imported.out;
  EXPECT_EQ(listing(target, "sets"), listing(source, "sets"));
  EXPECT_EQ(listing(target, "materials").find("Timber"), std::string::npos);

  // One namespace by name: only its sets travel.
  Result acme = orvidb("export " + source + " " + path("acme.xml") + " --namespace Acme");
  ASSERT_EQ(acme.status, 0) << acme.err;
  // The newline after "1 property set" checks the singular wording and that the count is exactly
  // one, not a longer number that starts with 1.
  EXPECT_TRUE(has(acme.out, "namespace \"Acme\"") && has(acme.out, "1 property set\n")) << acme.out;
  const std::string other = newDrawing("other.odb");
  ASSERT_EQ(orvidb("import " + other + " " + path("acme.xml") + " --property-model").status, 0);
  const std::string sets = listing(other, "sets");
  // No text starting with Fire| may appear, so neither Doors nor Walls came along with Supply.
  EXPECT_TRUE(has(sets, "Acme|Supply") && !has(sets, "Fire|")) << sets;
}

TEST_F(PropertyModelVerbsTest, SecondaryExportsTheSharedLibrary) {
  // extract writes source's library to its own file, and d then links that file as its secondary
  // library, while d's own library stays empty.
  ASSERT_EQ(orvidb("extract " + source + " " + path("shared.orvilib")).status, 0);
  const std::string d = newDrawing("d.odb");
  ASSERT_EQ(orvidb("link " + d + " --secondary " + path("shared.orvilib")).status, 0);
  Result secondary =
      orvidb("export " + d + " " + path("fire.xml") + " --secondary --namespace Fire");
  ASSERT_EQ(secondary.status, 0) << secondary.err;
  // Both Fire sets come from the secondary library, Doors and also the empty Walls.
  EXPECT_TRUE(has(secondary.out, "of the secondary library") &&
              has(secondary.out, "2 property sets"))
      << secondary.out;
  // Walls has neither entity types nor definitions, so finding it shows that empty sets are
  // exported too.
  EXPECT_TRUE(has(slurp(path("fire.xml")), "<PropertySet name=\"Walls\""));
  Result primary = orvidb("export " + d + " " + path("none.xml") + " --namespace Fire");
  // Without --secondary the export reads d's own library, which has no sets of Fire, so it fails
  // with status 1.
  EXPECT_EQ(primary.status, 1) << "the primary has no sets of Fire";
}

TEST_F(PropertyModelVerbsTest, MistakesChangeNothing) {
  const std::string target = newDrawing("target.odb");
  // bad.xml has an unquoted attribute value on its second line, so its parse error can give a line
  // and column; other.xml has the root <library>, which --property-model refuses.
  std::ofstream(path("bad.xml")) << "<VodiZudez>\n  <PropertyNamespace name=Acme/>\n</VodiZudez>\n";
  std::ofstream(path("other.xml")) << "<library><PropertyNamespace name=\"Acme\"/></library>\n";
  // An entity the DTD declares would be stored as the text of its reference.
  std::ofstream(path("dtd.xml"))
      << "<?xml version=\"1.0\"?>\n<!DOCTYPE VodiZudez [<!ENTITY xxe \"Acme\">]>\n"
         "<VodiZudez><PropertyNamespace name=\"&xxe;\"/></VodiZudez>\n";
  // Taken before any case runs, and compared once all have run, to show that no failed command
  // wrote to target.
  const std::string targetBytes = slurp(target);
  // Status 2 is a usage error such as options that conflict, and 1 a failure of the work; every
  // string in told must occur in stderr.
  struct Case {
    std::string args;
    int status;
    std::vector<std::string> told;
  } cases[] = {
      {"export " + source + " " + path("x.xml") + " --namespace Nope",
       1,
       {"no namespace \"Nope\"", "Acme, Fire"}},
      {"export " + source + " " + path("x.xml") + " --namespace Acme --index 1", 2, {"not both"}},
      {"export " + source + " " + path("no/such/x.xml"),
       1,
       {path("no/such/x.xml"), "does not exist"}},
      {"import " + target + " " + path("x.xml") + " --property-model --replace", 2, {"not both"}},
      {"import " + target + " " + path("bad.xml") + " --property-model",
       1,
       {path("bad.xml"), "line 2, column", "left as it was"}},
      {"import " + target + " " + path("other.xml") + " --property-model",
       1,
       {"<library>", "<VodiZudez> or <bimproj>"}},
      {"import " + target + " " + path("dtd.xml") + " --property-model",
       1,
       {path("dtd.xml"), "declares a DTD"}},
      {"import " + target + " " + path("dtd.xml"), 1, {path("dtd.xml"), "declares a DTD"}},
      {"import " + target + " " + path("missing.xml") + " --property-model",
       1,
       {path("missing.xml")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = orvidb(c.args);
    EXPECT_EQ(r.status, c.status);
    for (const std::string& part : c.told) EXPECT_TRUE(has(r.err, part)) << r.err;
    // A refused command prints nothing on stdout.
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  // Each case that names x.xml fails before writing it: over the namespace, or because the options
  // conflict.
  EXPECT_FALSE(fs::exists(path("x.xml")));
  EXPECT_EQ(slurp(target), targetBytes);
}

}  // namespace
