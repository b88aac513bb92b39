// orvidb list DRAWING sets: each set with its entity types and its definitions, as the
// dynamic properties see them.
#include "OrvidbFixture.h"

namespace {

// Two sets: Fire names two entity types, two property definitions and one value definition, while
// Finish names no entity type and is marked per_instance; Tags is the one property definition here
// without a default.
const char* const kModelXml = R"xml(<library>
  <Measure name="LENGTH" label="Length"/>
  <Unit name="mm" label="millimetre" factor="0.001" measure="LENGTH"/>
  <PropertyNamespace name="Acme"/>
  <PropertyNamespace name="Zeta"/>
  <EntityType name="Wall" label="Wall"/>
  <EntityType name="Slab" label="Slab"/>
  <PropertyDefinition name="Rating" namespace="Acme" default_int="30" type.structure="1" type.element="5"/>
  <PropertyDefinition name="Thickness" namespace="Acme" unit="mm" default_double="12.5" type.structure="1" type.element="9"/>
  <PropertyDefinition name="Tags" namespace="Zeta" type.structure="2" type.element="10"/>
  <PropertyDefinition name="Coated" namespace="Zeta" default_bool="true" type.structure="1" type.element="0"/>
  <ValueDefinition name="Area" namespace="Acme" value_spec="area()" type.structure="1" type.element="9"/>
  <PropertySet name="Fire" namespace="Acme">
    <entity_types ref="Wall"/>
    <entity_types ref="Slab"/>
    <property_definitions ref="Rating" ref.namespace="Acme"/>
    <property_definitions ref="Thickness" ref.namespace="Acme"/>
    <value_definitions ref="Area" ref.namespace="Acme"/>
  </PropertySet>
  <PropertySet name="Finish" namespace="Zeta" per_instance="true">
    <property_definitions ref="Coated" ref.namespace="Zeta"/>
    <property_definitions ref="Tags" ref.namespace="Zeta"/>
  </PropertySet>
</library>
)xml";

// Builds a drawing from the model above and checks the exact text that list prints for its sets.
TEST_F(OrvidbTest, ListSetsShowsEntityTypesAndDefinitionsWithTypeUnitAndDefault) {
  const std::string d = path("d.odb"), xml = path("model.xml");
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before import reads it.
  std::ofstream(xml) << kModelXml;
  ASSERT_EQ(orvidb("new " + d).status, 0);
  const Result imported = orvidb("import " + d + " " + xml);
  // Streaming err puts the command's error output into the failure message.
  ASSERT_EQ(imported.status, 0) << imported.err;

  const Result listed = orvidb("list " + d + " sets");
  ASSERT_EQ(listed.status, 0) << listed.err;
  // Keys are padded to one width, so "Acme|Fire" (9 chars) gets 4 spaces and "Zeta|Finish" (11)
  // gets 2, and "for" starts in one column; a definition without a default prints none.
  EXPECT_EQ(listed.out,
            "sets of the primary library (embedded in the drawing): 2\n"
            "  Acme|Fire    for Wall, Slab\n"
            "      property Rating: int32, default 30\n"
            "      property Thickness: double in mm, default 12.5\n"
            "      value Area: double\n"
            "  Zeta|Finish  for no entity type (per instance)\n"
            "      property Coated: bool, default true\n"
            "      property Tags: array<string>\n");
}

}  // namespace
