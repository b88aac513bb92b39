// orvidb props: an entity's dynamic properties listed in the collection's order, written by
// the definition's type, reset and purged; refused values change nothing.
#include "OrvidbFixture.h"

namespace {

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

const char* const kFireXml = R"(<library>
  <PropertyNamespace name="Fire"/>
  <EntityType name="Wall"/>
  <PropertyDefinition name="Rating" namespace="Fire" default_int="30" type.structure="1" type.element="5"/>
  <PropertyDefinition name="Reaction class" namespace="Fire" type.structure="1" type.element="10"/>
  <PropertyDefinition name="Spot" namespace="Fire" type.structure="1" type.element="16"/>
  <PropertyDefinition name="Tags" namespace="Fire" type.structure="2" type.element="10"/>
  <PropertySet name="Fire safety" namespace="Fire">
    <entity_types ref="Wall"/>
    <property_definitions ref="Rating" ref.namespace="Fire"/>
    <property_definitions ref="Reaction class" ref.namespace="Fire"/>
    <property_definitions ref="Spot" ref.namespace="Fire"/>
    <property_definitions ref="Tags" ref.namespace="Fire"/>
  </PropertySet>
</library>
)";

class PropsTest : public OrvidbTest {
 protected:
  void SetUp() override {
    OrvidbTest::SetUp();
    drawing = path("d.odb");
    std::ofstream(path("fire.xml")) << kFireXml;
    ASSERT_EQ(orvidb("new " + drawing).status, 0);
    ASSERT_EQ(orvidb("import " + drawing + " " + path("fire.xml")).status, 0);
    const Result added = orvidb("entity add " + drawing + " wall --count 2");
    ASSERT_EQ(added.status, 0) << added.err;
    std::istringstream in(added.out);
    in >> first >> second;
  }
  Result props(const std::string& handle, const std::string& args = "") {
    return orvidb("props " + drawing + " " + handle + " " + args);
  }

  std::string drawing, first, second;
};

TEST_F(PropsTest, ListsDefinitionsWithDefaultsAndWritesByTheDefinitionsType) {
  Result shown = props(first);
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, "dynamic properties of Wall " + first +
                           ": 4\n"
                           "  Fire|Rating          definition  int32          default 30\n"
                           "  Fire|Reaction class  definition  string         (NoValue)\n"
                           "  Fire|Spot            definition  point3d        (NoValue)\n"
                           "  Fire|Tags            definition  array<string>  (NoValue)\n");

  Result set = props(first,
                     "--set 'Fire|Rating=60' --set 'Fire|Reaction class=A2-s1,d0' "
                     "--set 'Fire|Spot=1, 2.5, 3' --set 'Fire|Tags=[north,exit]'");
  ASSERT_EQ(set.status, 0) << set.err;
  shown = props(first);
  EXPECT_TRUE(has(shown.out, "Fire|Rating          definition  int32          60\n")) << shown.out;
  EXPECT_TRUE(has(shown.out, "\"A2-s1,d0\"\n")) << shown.out;
  EXPECT_TRUE(has(shown.out, "point3d        1,2.5,3\n")) << shown.out;
  EXPECT_TRUE(has(shown.out, "[\"north\"; \"exit\"]\n")) << shown.out;
  // What props shows can be given back.
  EXPECT_EQ(props(first, "--set 'Fire|Tags=[\"north\"; \"exit\"; \"roof\"]'").status, 0);
  EXPECT_TRUE(has(props(first).out, "[\"north\"; \"exit\"; \"roof\"]")) << props(first).out;
  // The other wall keeps its defaults.
  EXPECT_TRUE(has(props(second).out, "default 30")) << props(second).out;

  ASSERT_EQ(props(first, "--reset 'Fire|Rating'").status, 0);
  EXPECT_TRUE(has(props(first).out, "default 30"));
}

TEST_F(PropsTest, RefusedValuesNameThePropertyAndChangeNothing) {
  ASSERT_EQ(props(first, "--set 'Fire|Rating=60'").status, 0);
  const std::string before = slurp(drawing);
  struct Case {
    const char* args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"--set 'Fire|Rating=abc'", 1, "property Fire|Rating of Wall"},
      {"--set 'Fire|Rating=99999999999'", 1, "is not a value of type int32"},
      {"--set 'Fire|Spot=1,2'", 1, "is not a value of type point3d"},
      {"--set 'Fire|Nope=1'", 1, "no definition"},
      {"--set 'Fire|Rating'", 2, "KEY=VALUE"},
      {"--set 'Fire|Rating=70' --set 'Fire|Spot=x'", 1,
       "Fire|Spot"},  // the first is not kept either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = props(first, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(has(r.err, c.message)) << r.err;
    EXPECT_EQ(slurp(drawing), before);
  }
  EXPECT_EQ(props("FFFF").status, 1);
}

TEST_F(PropsTest, ValuesNoDefinitionCoversAreStoredOnlyAndPurged) {
  ASSERT_EQ(props(first, "--set 'Fire|Rating=60'").status, 0);
  // The set gives up Rating: the stored value is no longer accounted for.
  std::string without = kFireXml;
  without.erase(
      without.find("    <property_definitions ref=\"Rating\""),
      std::string("    <property_definitions ref=\"Rating\" ref.namespace=\"Fire\"/>\n").size());
  std::ofstream(path("without.xml")) << without;
  const Result replaced = orvidb("import " + drawing + " " + path("without.xml") + " --replace");
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  Result shown = props(first);
  EXPECT_TRUE(has(shown.out, "Fire|Rating          stored only  int32          60\n")) << shown.out;
  ASSERT_EQ(props(first, "--purge").status, 0);
  shown = props(first);
  EXPECT_FALSE(has(shown.out, "Fire|Rating")) << shown.out;
  EXPECT_TRUE(has(shown.out, ": 3\n")) << shown.out;
}

}  // namespace
