// Every reporting verb with --json prints one JSON document on standard output and nothing
// else: parsed here with a real JSON parser, fields checked. Numbers are numbers; keys are
// what copy takes.
#include <functional>
#include <nlohmann/json.hpp>

#include "OrvidbFixture.h"

namespace {

using nlohmann::json;

// Seven objects: a material type, a material, a composition, a namespace, an entity type, a
// definition and a set; this is the 7 of the first import. The plies are 25 + 15 = 40 mm thick.
const char* const kObjects = R"(<library>
  <meta><Unit>Millimeter</Unit></meta>
  <MaterialType name="Timber"/>
  <Material name="Oak" type="Timber" cut_pattern.type="1" cut_pattern.name="WOOD" cut_pattern.scale="2"/>
  <Composition name="Deck">
    <plies material="Oak" thickness="25" function="4"/>
    <plies material="Oak" thickness="15" function="1"/>
  </Composition>
  <PropertyNamespace name="Fire"/>
  <EntityType name="Wall"/>
  <PropertyDefinition name="Rating" namespace="Fire" default_int="30" type.structure="1" type.element="5"/>
  <PropertySet name="Fire safety" namespace="Fire">
    <entity_types ref="Wall"/>
    <property_definitions ref="Rating" ref.namespace="Fire"/>
  </PropertySet>
</library>
)";

// The cases run in order on one drawing, and each builds on the ones before: the second import
// finds what the first stored, the second copy finds the first's profile, and the entity list
// needs the handle that entity add printed.
TEST_F(OrvidbTest, EveryReportingVerbPrintsOneJsonDocument) {
  const std::string d = path("d.odb");
  std::ofstream(path("objects.xml")) << kObjects;
  std::string handle;
  struct Case {
    std::string args;
    std::function<void(json&)> check;  // a missing field reads as null
  };
  const std::vector<Case> cases = {
      {"new " + d + " --json",
       [](json& j) {
         EXPECT_EQ(j["measurement"]["name"], "metric");
         EXPECT_EQ(j["content"]["MaterialType"], 17);
       }},
      {"import " + d + " " + path("objects.xml") + " --json",
       [](json& j) {
         EXPECT_EQ(j["imported"], 7);
         EXPECT_EQ(j["kept"], 0);
         // The drawing's primary is embedded, so nothing is merged into a shared file.
         EXPECT_TRUE(j["merged"].is_null());
       }},
      {"import " + d + " " + path("objects.xml") + " --json",
       [](json& j) {
         // Importing the same file again adds nothing and keeps all 7.
         EXPECT_EQ(j["imported"], 0);
         EXPECT_EQ(j["kept"], 7);
       }},
      {"info " + d + " --json",
       [](json& j) {
         EXPECT_EQ(j["insunits"]["value"], 4);
         EXPECT_EQ(j["record"]["primary"]["embedded"], true);
         EXPECT_GT(j["record"]["primary"]["imageBytes"].get<long long>(), 0);
         EXPECT_EQ(j["primary"]["content"]["Material"], 1);
         EXPECT_EQ(j["primary"]["defaultUnits"]["LENGTH"], "mm");
         EXPECT_TRUE(j["secondary"].is_object()) << "the shipped metric library";
       }},
      {"list " + d + " compositions --json",
       [](json& j) {
         ASSERT_EQ(j["count"], 1);
         EXPECT_EQ(j["objects"][0]["key"], "Deck");
         EXPECT_EQ(j["objects"][0]["plies"], 2);
         // The sum of the two plies, 25 + 15, as a number with its unit given apart.
         EXPECT_EQ(j["objects"][0]["thickness"]["value"], 40.0);
         EXPECT_EQ(j["objects"][0]["thickness"]["unit"], "mm");
       }},
      {"list " + d + " sets --json",
       [](json& j) {
         ASSERT_EQ(j["count"], 1);
         // A set's key is its namespace and its name joined by '|'.
         EXPECT_EQ(j["objects"][0]["key"], "Fire|Fire safety");
         EXPECT_EQ(j["objects"][0]["properties"][0]["name"], "Rating");
         EXPECT_EQ(j["objects"][0]["properties"][0]["default"], "30");
       }},
      {"list " + d + " profiles --secondary --json",
       [](json& j) {
         EXPECT_GT(j["count"].get<int>(), 100);
         // The count agrees with the number of objects in the array.
         EXPECT_EQ(j["count"], j["objects"].size());
       }},
      {"copy " + d + " profiles 'EN 10365|IPE|200' --json",
       [](json& j) { EXPECT_EQ(j["copied"], true); }},
      {"copy " + d + " profiles 'EN 10365|IPE|200' --json",
       [](json& j) { EXPECT_EQ(j["copied"], false); }},
      {"profile " + d + " 'EN 10365|IPE|200' --json",
       [](json& j) {
         EXPECT_EQ(j["library"], "primary");
         EXPECT_EQ(j["key"], "EN 10365|IPE|200");
         EXPECT_EQ(j["dimensions"]["overall_depth"]["value"], 200.0);
         EXPECT_EQ(j["dimensions"]["overall_depth"]["unit"], "mm");
       }},
      {"hatch " + d + " materials Oak --json",
       [](json& j) {
         EXPECT_EQ(j["cut"]["name"], "WOOD");
         EXPECT_EQ(j["cut"]["scale"], 2.0);
         EXPECT_TRUE(j["surface"].is_null());
       }},
      {"palette " + d + " materials Oak --json",
       [](json& j) { EXPECT_EQ(j["categories"][0]["properties"][0]["value"], "Oak"); }},
      {"tags " + d + " --set ' Walls , Roofs,Walls,,' --json",
       [](json& j) {
         // Entries are trimmed; the empty entries and the repeated Walls are dropped, and
         // first-seen order is kept.
         EXPECT_EQ(j["filterTags"], json::array({"Walls", "Roofs"}));
       }},
      {"export " + d + " " + path("sets.xml") + " --json",
       [](json& j) {
         EXPECT_EQ(j["sets"], 1);
         EXPECT_EQ(j["library"], "primary");
       }},
      {"extract " + d + " " + path("lib.orvilib") + " --json",
       [](json& j) { EXPECT_GT(j["bytes"].get<long long>(), 0); }},
      {"link " + d + " --secondary " + path("lib.orvilib") + " --json",
       [&](json& j) {
         EXPECT_EQ(j["changed"], true);
         EXPECT_EQ(j["secondary"], path("lib.orvilib"));
         // Linking a secondary leaves the primary embedded.
         EXPECT_EQ(j["primary"]["embedded"], true);
       }},
      {"entity add " + d + " wall --json",
       [&](json& j) {
         ASSERT_EQ(j["handles"].size(), 1u);
         // Captured by reference for the entity list case and the props check after the loop.
         handle = j["handles"][0];
       }},
      {"entity list " + d + " --json",
       [&](json& j) {
         ASSERT_EQ(j["count"], 1);
         EXPECT_EQ(j["entities"][0]["handle"], handle);
         EXPECT_EQ(j["entities"][0]["class"], "Wall");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = orvidb(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    json doc;
    // json::parse throws on any text after the document, so standard output must hold exactly one.
    ASSERT_NO_THROW(doc = json::parse(r.out)) << r.out;
    ASSERT_TRUE(doc.is_object());
    c.check(doc);
  }
  const Result props = orvidb("props " + d + " " + handle + " --json");
  ASSERT_EQ(props.status, 0) << props.err;
  json j = json::parse(props.out);
  EXPECT_EQ(j["class"], "Wall");
  ASSERT_EQ(j["properties"].size(), 1u);
  EXPECT_EQ(j["properties"][0]["key"], "Fire|Rating");
  // A JSON number, the definition's default, which is why default is true: the wall was added with
  // no --set.
  EXPECT_EQ(j["properties"][0]["value"], 30);
  EXPECT_EQ(j["properties"][0]["default"], true);
  // A failure prints no document: the error goes to standard error.
  const Result missing = orvidb("info " + path("none.odb") + " --json");
  EXPECT_EQ(missing.status, 1);
  // Standard output stays empty on failure, so no partial document is printed.
  EXPECT_EQ(missing.out, "");
}

}  // namespace
