/*
 * Checks the static definitions of materials and compositions against what the palette must show.
 * It covers their order and self-description, fixed name-based GUIDs, values read from the object
 * and its assets, and round trips of every writable property. It also covers refusals that leave
 * objects untouched, clearing by empty values, pattern-type children, enumeration and boolean
 * attributes, composition types given by name, and units. Within a test, the cases share one
 * fixture library, so a change made by one case is seen by the later cases of that test but not by
 * other tests.
 */
#include <cmath>
#include <limits>
#include <set>
#include <string>

#include "PaletteFixture.h"
#include "oa/PropertyAttribute.h"

namespace palettetest {
namespace {

using K = oa::PropType::Kind;

// One expected row: the global name, the English local name, the value kind, and whether the
// definition reports itself read-only for the fixture's object.
struct Listed {
  const char* name;
  const char* label;
  K type;
  bool readOnly;
};

// The palette's order and what each definition says of itself (English labels).
const Listed kMaterial[] = {
    {"Name", "Name", K::kString, false},
    {"Description", "Description", K::kString, false},
    {"Comments", "Comments", K::kString, false},
    {"MaterialType", "Type", K::kString, true},
    {"Appearance", "Appearance", K::kString, false},
    {"CutPatternType", "Cut pattern type", K::kEnumeration, true},
    {"SurfacePatternType", "Surface pattern type", K::kEnumeration, true},
    {"Label", "Label", K::kString, false},
    {"Manufacturer", "Manufacturer", K::kString, false},
    {"Mark", "Mark", K::kString, false},
    {"Model", "Model", K::kString, false},
    {"Classification", "Classification", K::kString, false},
    {"Cost", "Cost", K::kString, false},
    {"Keynote", "Keynote", K::kString, false},
    {"URL", "URL", K::kString, false},
    {"UniqueCode", "Unique code", K::kString, false},
    {"Density", "Density", K::kReal, false},
    {"SpecificHeat", "Specific heat", K::kReal, false},
    {"ThermalConductivity", "Thermal conductivity", K::kReal, false},
    {"UnionSection", "Union section", K::kBoolean, false},
    {"UnionElevation", "Union elevation", K::kBoolean, false},
    {"DefaultFunction", "Default function", K::kEnumeration, false},
    {"VariableThickness", "Variable thickness", K::kBoolean, false},
};
// Plies is read-only and has integer kind; for the fixture wall it reads the ply count, 3.
const Listed kComposition[] = {
    {"Name", "Name", K::kString, false},
    {"Description", "Description", K::kString, false},
    {"Comments", "Comments", K::kString, false},
    {"CompositionType", "Type", K::kString, false},
    {"FirstCorePly", "First core ply", K::kUnsigned, false},
    {"LastCorePly", "Last core ply", K::kUnsigned, false},
    {"StructuralPly", "Structural ply", K::kUnsigned, false},
    {"VariablePly", "Variable ply", K::kUnsigned, false},
    {"VariablePlyMinThickness", "Variable ply min thickness", K::kReal, false},
    {"VariablePlyMaxThickness", "Variable ply max thickness", K::kReal, false},
    {"Plies", "Plies", K::kInteger, true},
};

// Compares a definition list with a table position by position, so the palette order is checked
// along with the content. Every entry must be in the Orvilib namespace, carry a category attribute
// of the given category at the default weight, and be the same object the by-name accessor returns
// for the object's class.
template <std::size_t N>
void expectList(const oa::PropertyDefinition::List& defs, const Listed (&table)[N],
                const OdRxObject* object, const char* category) {
  // In this void helper a failed ASSERT returns from the helper only; the calling test goes on
  // with its next statement.
  ASSERT_EQ(defs.size(), N);
  for (std::size_t i = 0; i < N; ++i) {
    SCOPED_TRACE(table[i].name);
    const oa::PropertyDefinition& d = *defs[i];
    EXPECT_EQ(std::string(d.getGlobalName().toUtf8()), table[i].name);
    EXPECT_EQ(std::string(d.getLocalName().toUtf8()), table[i].label);
    EXPECT_EQ(d.getType()->kind(), table[i].type);
    EXPECT_EQ(d.isReadOnly(object), table[i].readOnly);
    EXPECT_EQ(std::string(d.qualifiedName().namespaceName().toUtf8()), "Orvilib");
    const auto attr = d.getAttribute(oa::CategoryAttribute::desc(), object, nullptr);
    ASSERT_TRUE(attr);
    const auto* cat = static_cast<const oa::CategoryAttribute*>(attr.get());
    EXPECT_EQ(std::string(cat->getCategory()->getGlobalName().toUtf8()), category);
    EXPECT_EQ(cat->getWeight(), oa::CategoryAttribute::s_cDefaultPropertyWeight);
    // The accessor hands out the listed object.
    EXPECT_EQ(ol_db::getOrvilibStaticPropertyDefinition(d.getGlobalName(), object->isA()).get(),
              &d);
  }
}

// The material list is checked against the brick and the composition list against the wall, since
// read-only state and attributes are asked of an object.
TEST_F(PaletteTest, DefinitionListsOfBothClasses) {
  oa::PropertyDefinition::List m, c;
  ol_db::getMaterialPropertyDefinitions(m);
  ol_db::getCompositionPropertyDefinitions(c);
  expectList(m, kMaterial, brick.get(), "Physical Material");
  expectList(c, kComposition, wall.get(), "Composition");
  // Shared and made once: a second call hands out the same objects.
  oa::PropertyDefinition::List again;
  ol_db::getMaterialPropertyDefinitions(again);
  // Comparing pointers rather than names proves the second call reuses the objects made by the
  // first.
  EXPECT_EQ(again.front().get(), m.front().get());
  // The same name on both classes: two definitions, one GUID.
  EXPECT_NE(m[0].get(), c[0].get());
  // Both first entries are Name: two separate objects carrying one GUID, so a GUID identifies a
  // name rather than a class.
  EXPECT_EQ(m[0]->getGUID(), c[0]->getGUID());
  // Lookups are per exact class: a composition-only name is absent for materials and the reverse,
  // and Layer has no static definitions at all.
  EXPECT_FALSE(materialDef(L"CompositionType"));
  EXPECT_FALSE(compositionDef(L"Density"));
  EXPECT_FALSE(ol_db::getOrvilibStaticPropertyDefinition(L"Name", orvilib::Layer::desc()));
}

TEST_F(PaletteTest, GuidsAreFixedNameBasedUuids) {
  // Literals from `uuidgen --sha1`: a change of root, path or algorithm breaks stored settings.
  EXPECT_EQ(ol_db::orvilibNamespaceUuid("/properties/ol_db/Orvilib").toString(),
            OdString(L"ec752e70-d29c-550f-a25e-7524f24cfb59"));
  // Pattern children such as CutPatternName get fixed GUIDs just like top-level definitions.
  EXPECT_EQ(materialDef(L"Name")->getGUID().toString(),
            OdString(L"185b557c-f27b-548b-bea5-d6b45ef739ba"));
  EXPECT_EQ(materialDef(L"CutPatternName")->getGUID().toString(),
            OdString(L"4c560271-10cf-5726-9340-f4cda1282aba"));
  // The category's own GUID is reached through Density's category attribute.
  const auto attr =
      materialDef(L"Density")->getAttribute(oa::CategoryAttribute::desc(), brick.get(), nullptr);
  EXPECT_EQ(
      static_cast<const oa::CategoryAttribute*>(attr.get())->getCategory()->getGUID().toString(),
      OdString(L"018d9c8c-8e53-5854-aac2-372319d23cda"));
  // A custom-value definition's GUID is fixed by the custom property's name as well.
  EXPECT_EQ(ol_db::createMaterialCustomPropertyDefinition(fireRating)->getGUID().toString(),
            OdString(L"637c5a86-b64c-5014-8edc-9aad2b575a8b"));
}

// Each case reads one definition from the brick. Pattern values come from its cut pattern,
// Manufacturer and UniqueCode from the information asset, the physical values from the physical
// asset, and DefaultFunction from the BIM asset, all as SetUp set them.
TEST_F(PaletteTest, ValuesReadFromTheObjectAndItsAssets) {
  struct Case {
    const wchar_t* name;
    PropertyValue expected;
  };
  // Unset values differ by kind: SurfacePatternType, never set, reads -1; SpecificHeat reads as an
  // empty real; UnionSection and CutPatternCross read false, even though a type-1 pattern does not
  // list Cross as a child.
  const Case cases[] = {
      {L"Name", PropertyValue(L"Brick")},
      {L"Description", PropertyValue(L"Clay brick")},
      {L"MaterialType", PropertyValue(L"Masonry")},
      {L"CutPatternType", PropertyValue(1)},
      {L"SurfacePatternType", PropertyValue(-1)},
      {L"Manufacturer", PropertyValue(L"Acme")},
      {L"UniqueCode", PropertyValue(L"B-1")},
      {L"Density", PropertyValue(1800.0)},
      {L"SpecificHeat", PropertyValue(PropertyValue::kReal)},  // unset: an empty real
      {L"ThermalConductivity", PropertyValue(0.8)},
      {L"UnionSection", PropertyValue(false)},
      {L"DefaultFunction", PropertyValue(static_cast<int>(orvilib::kStructure))},
      {L"CutPatternName", PropertyValue(L"AR-BRSTD")},
      {L"CutPatternScale", PropertyValue(2.0)},
      {L"CutPatternAngle", PropertyValue(0.5)},
      {L"CutPatternCross", PropertyValue(false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(OdString(c.name).toUtf8());
    PropertyValue v;
    ASSERT_TRUE(materialDef(c.name)->getValue(v, brick.get()));
    EXPECT_EQ(v, c.expected);
  }
  // LastCorePly reads unsigned 2 as set. An unset VariablePly reads as an empty unsigned and an
  // unset max thickness as an empty real, while the min thickness reads 0.0 rather than empty.
  // Plies reads the ply count as a 64-bit integer.
  const Case composition[] = {
      {L"CompositionType", PropertyValue(L"Wall")},
      {L"LastCorePly", PropertyValue(2u)},
      {L"VariablePly", PropertyValue(PropertyValue::kUnsigned)},
      {L"VariablePlyMinThickness", PropertyValue(0.0)},
      {L"VariablePlyMaxThickness", PropertyValue(PropertyValue::kReal)},
      {L"Plies", PropertyValue(3LL)},
  };
  for (const Case& c : composition) {
    SCOPED_TRACE(OdString(c.name).toUtf8());
    PropertyValue v;
    ASSERT_TRUE(compositionDef(c.name)->getValue(v, wall.get()));
    EXPECT_EQ(v, c.expected);
  }
}

// Every writable property: what is read can be written back, and a new value reads back as
// written (the ply indices read as unsigned and take that unsigned back).
TEST_F(PaletteTest, EveryWritablePropertyRoundTrips) {
  struct Case {
    bool material;
    const wchar_t* name;
    PropertyValue next;
  };
  // Cases run in order on the same two objects; CompositionType is set to Facade, the type SetUp
  // saved in the library.
  const Case cases[] = {
      {true, L"Name", PropertyValue(L"Brick 2")},
      {true, L"Description", PropertyValue(L"d")},
      {true, L"Comments", PropertyValue(L"c")},
      {true, L"Appearance", PropertyValue(L"Red")},
      {true, L"Label", PropertyValue(L"L")},
      {true, L"Manufacturer", PropertyValue(L"M")},
      {true, L"Mark", PropertyValue(L"Mk")},
      {true, L"Model", PropertyValue(L"Mo")},
      {true, L"Classification", PropertyValue(L"Cl")},
      {true, L"Cost", PropertyValue(L"12 EUR")},
      {true, L"Keynote", PropertyValue(L"K")},
      {true, L"URL", PropertyValue(L"https://example.org/brick")},
      {true, L"UniqueCode", PropertyValue(L"B-2")},
      {true, L"Density", PropertyValue(1900.0)},
      {true, L"SpecificHeat", PropertyValue(840.0)},
      {true, L"ThermalConductivity", PropertyValue(0.0)},
      {true, L"UnionSection", PropertyValue(true)},
      {true, L"UnionElevation", PropertyValue(true)},
      {true, L"DefaultFunction", PropertyValue(static_cast<int>(orvilib::kMembrane))},
      {true, L"VariableThickness", PropertyValue(true)},
      {false, L"Name", PropertyValue(L"Wall 300")},
      {false, L"Description", PropertyValue(L"d")},
      {false, L"Comments", PropertyValue(L"c")},
      {false, L"CompositionType", PropertyValue(L"Facade")},
      {false, L"FirstCorePly", PropertyValue(1u)},
      {false, L"LastCorePly", PropertyValue(1)},  // an integer is taken as well
      {false, L"StructuralPly", PropertyValue(2u)},
      {false, L"VariablePly", PropertyValue(1u)},
      {false, L"VariablePlyMinThickness", PropertyValue(5.0)},
      {false, L"VariablePlyMaxThickness", PropertyValue(50.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(OdString(c.name).toUtf8());
    // The cast gives both branches of the conditional one pointer type.
    OdRxObject* object = c.material ? static_cast<OdRxObject*>(brick.get()) : wall.get();
    const auto d = c.material ? materialDef(c.name) : compositionDef(c.name);
    ASSERT_TRUE(d);
    PropertyValue before, after;
    // The value read must validate and write back before the new value is tried, so a getter and
    // setter that disagree on kind or range fail here.
    ASSERT_TRUE(d->getValue(before, object));
    EXPECT_TRUE(d->validateValue(before, object));
    EXPECT_TRUE(d->setValue(object, before));
    ASSERT_TRUE(d->setValue(object, c.next));
    ASSERT_TRUE(d->getValue(after, object));
    PropertyValue expected = c.next;
    // Ply indices always read back unsigned. The expected value adds the integer and unsigned
    // parts, taking the part of the other kind as 0: PropertyValue(1) for LastCorePly gives 1 + 0
    // and is expected as unsigned 1.
    if (d->getType()->kind() == K::kUnsigned)
      expected =
          PropertyValue(static_cast<unsigned int>(c.next.integer() + c.next.unsignedInteger()));
    EXPECT_EQ(after, expected);
  }
  // Setting a library type's name switched the built-in type to kCustomComposition and linked the
  // named type object.
  EXPECT_EQ(wall->type(), orvilib::kCustomComposition);
  EXPECT_EQ(wall->composition_type()->name(), OdString(L"Facade"));
  // Changes stay in memory: the library still holds the old name.
  EXPECT_EQ(lib->get<Material>(brick->id())->name(), OdString(L"Brick"));
}

// Every case must be refused. Afterwards the fingerprint of every value, pattern children
// included, must equal the one taken before, and neither object may be marked modified; this
// catches a setter that writes first and then fails.
TEST_F(PaletteTest, RefusedValuesLeaveTheObjectAsItWas) {
  // A value flagged as varying is refused even though 1.0 alone would be a valid density.
  PropertyValue varies(1.0);
  varies.setFlags(PropertyValue::kVaries);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    bool material;
    const wchar_t* name;
    PropertyValue value;
  };
  // The refusals include negative, NaN and infinite physical values; a value of another kind; 7
  // and -1 for DefaultFunction, whose enumeration lists seven choices; the read-only type and
  // pattern definitions and pattern children; ply indices past the wall's last index, 2; and the
  // read-only Plies.
  const Case cases[] = {
      {true, L"Density", PropertyValue(-1.0)},
      {true, L"Density", PropertyValue(nan)},
      {true, L"Density", PropertyValue(L"heavy")},
      {true, L"Density", varies},
      {true, L"SpecificHeat", PropertyValue(-0.5)},
      {true, L"ThermalConductivity", PropertyValue(std::numeric_limits<double>::infinity())},
      {true, L"Name", PropertyValue(3.0)},
      {true, L"UnionSection", PropertyValue(1)},
      {true, L"UnionSection", PropertyValue(PropertyValue::kBoolean)},
      {true, L"DefaultFunction", PropertyValue(7)},
      {true, L"DefaultFunction", PropertyValue(-1)},
      {true, L"DefaultFunction", PropertyValue(L"Structure")},
      {true, L"MaterialType", PropertyValue(L"Concrete")},
      {true, L"CutPatternType", PropertyValue(0)},
      {true, L"CutPatternType", PropertyValue(5)},
      {true, L"SurfacePatternType", PropertyValue(1)},
      {true, L"CutPatternName", PropertyValue(L"SOLID")},
      {true, L"SurfacePatternScale", PropertyValue(2.0)},
      {false, L"FirstCorePly", PropertyValue(3u)},  // three plies: 0..2
      {false, L"StructuralPly", PropertyValue(-1)},
      {false, L"LastCorePly", PropertyValue(1.0)},
      {false, L"VariablePly", PropertyValue(7u)},
      {false, L"VariablePlyMinThickness", PropertyValue(PropertyValue::kReal)},  // never cleared
      {false, L"VariablePlyMinThickness", PropertyValue(-2.0)},
      {false, L"VariablePlyMaxThickness", PropertyValue(L"50")},
      {false, L"CompositionType", PropertyValue(L"Bridge")},  // not in the library
      {false, L"CompositionType", PropertyValue(L"wall")},    // names compare exactly
      {false, L"CompositionType", PropertyValue(4.0)},
      {false, L"Plies", PropertyValue(4LL)},
  };
  oa::PropertyDefinition::List m, c;
  ol_db::getMaterialPropertyDefinitions(m);
  ol_db::getCompositionPropertyDefinitions(c);
  oa::PropertyDefinition::List details;
  // Asked with no object, each pattern type lists all four of its children, as the -2 case of the
  // pattern test shows, so the fingerprint covers every pattern detail.
  for (const auto& d : m) d->getChildren(details, nullptr, oa::PropertyOptions::Object());
  m.insert(m.end(), details.begin(), details.end());
  // Taken before any case runs, so the comparison at the end spans all the cases together.
  const auto brickBefore = shown(brick.get(), m);
  const auto wallBefore = shown(wall.get(), c);
  for (const Case& k : cases) {
    SCOPED_TRACE(OdString(k.name).toUtf8());
    OdRxObject* object = k.material ? static_cast<OdRxObject*>(brick.get()) : wall.get();
    const auto d = k.material ? materialDef(k.name) : compositionDef(k.name);
    EXPECT_FALSE(d->setValue(object, k.value));
  }
  EXPECT_EQ(shown(brick.get(), m), brickBefore);
  EXPECT_EQ(shown(wall.get(), c), wallBefore);
  EXPECT_FALSE(brick->isModified());
  EXPECT_FALSE(wall->isModified());
  // Another class, or none: nothing read, nothing written, the value untouched.
  PropertyValue v(L"untouched");
  // A failed read must leave the output value exactly as it was given.
  EXPECT_FALSE(materialDef(L"Name")->getValue(v, wall.get()));
  EXPECT_FALSE(materialDef(L"Name")->getValue(v, nullptr));
  EXPECT_FALSE(compositionDef(L"Name")->setValue(brick.get(), PropertyValue(L"x")));
  EXPECT_EQ(v, PropertyValue(L"untouched"));
}

// An empty value of a definition's kind clears an optional field instead of storing zero or empty
// text. VariablePly, an unsigned definition, is cleared with an empty integer as well.
TEST_F(PaletteTest, OptionalFieldsClearWithAnEmptyValue) {
  const auto density = materialDef(L"Density");
  ASSERT_TRUE(density->setValue(brick.get(), PropertyValue(PropertyValue::kReal)));
  PropertyValue v;
  ASSERT_TRUE(density->getValue(v, brick.get()));
  EXPECT_TRUE(v.isEmpty());
  EXPECT_FALSE(brick->physical_asset()->has_density());

  ASSERT_TRUE(materialDef(L"UniqueCode")->setValue(brick.get(), PropertyValue(L"")));
  EXPECT_FALSE(brick->information_asset()->has_unique_code());
  // URL has no clearing: the empty text is stored as text.
  ASSERT_TRUE(materialDef(L"URL")->setValue(brick.get(), PropertyValue(L"")));
  EXPECT_TRUE(brick->information_asset()->url().isEmpty());

  // VariablePly is set to 2 first, so the clearing below has a value to remove.
  ASSERT_TRUE(compositionDef(L"VariablePly")->setValue(wall.get(), PropertyValue(2u)));
  EXPECT_TRUE(wall->has_variable_ply());
  ASSERT_TRUE(
      compositionDef(L"VariablePly")->setValue(wall.get(), PropertyValue(PropertyValue::kInteger)));
  EXPECT_FALSE(wall->has_variable_ply());
  ASSERT_TRUE(
      compositionDef(L"VariablePlyMaxThickness")->setValue(wall.get(), PropertyValue(30.0)));
  ASSERT_TRUE(compositionDef(L"VariablePlyMaxThickness")
                  ->setValue(wall.get(), PropertyValue(PropertyValue::kReal)));
  EXPECT_FALSE(wall->has_variable_ply_max_thickness());
}

// The bare material has no assets and no type, so every definition that reads through them fails
// for both reads and writes, for text and real values alike, and the material stays unmodified.
TEST_F(PaletteTest, MaterialWithoutAssetsHasNoAssetValues) {
  for (const wchar_t* name :
       {L"Density", L"SpecificHeat", L"ThermalConductivity", L"Manufacturer", L"UniqueCode", L"URL",
        L"UnionSection", L"DefaultFunction", L"VariableThickness", L"MaterialType"}) {
    SCOPED_TRACE(OdString(name).toUtf8());
    PropertyValue v;
    EXPECT_FALSE(materialDef(name)->getValue(v, bare.get()));
    EXPECT_FALSE(materialDef(name)->setValue(bare.get(), PropertyValue(1.0)));
    EXPECT_FALSE(materialDef(name)->setValue(bare.get(), PropertyValue(L"x")));
  }
  EXPECT_FALSE(bare->isModified());
}

// The children listed depend on the pattern type the object holds at the time of the call. With no
// object all four are listed; type -1 and type 3 list none; type 0 leaves out the name; types 1
// and 2 leave out Cross.
TEST_F(PaletteTest, PatternTypeChildrenFollowTheType) {
  struct Case {
    int type;  // -2: no object
    const char* children;
  };
  const Case cases[] = {
      {-2, "CutPatternName CutPatternScale CutPatternAngle CutPatternCross "},
      {-1, ""},
      {0, "CutPatternScale CutPatternAngle CutPatternCross "},
      {1, "CutPatternName CutPatternScale CutPatternAngle "},
      {2, "CutPatternName CutPatternScale CutPatternAngle "},
      {3, ""},
  };
  const auto cutType = materialDef(L"CutPatternType");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The pattern is copied, its type changed and the pattern stored back, so each case starts
    // from the brick's current pattern.
    orvilib::Pattern p = brick->cut_pattern();
    p.type = c.type;
    brick->set_cut_pattern(p);
    oa::PropertyDefinition::List children;
    EXPECT_TRUE(cutType->getChildren(children, c.type == -2 ? nullptr : brick.get(),
                                     oa::PropertyOptions::Object()));
    std::string names;
    for (const auto& child : children) {
      names += std::string(child->getGlobalName().toUtf8()) + " ";
      // Every child points back to the type definition, is read-only, refuses a write, and shares
      // the GUID of the static definition of the same name.
      EXPECT_EQ(child->getParent().get(), cutType.get());
      EXPECT_TRUE(child->isReadOnly(brick.get()));
      EXPECT_FALSE(child->setValue(brick.get(), PropertyValue(L"x")));
      EXPECT_EQ(child->getGUID(), materialDef(child->getGlobalName())->getGUID());
    }
    EXPECT_EQ(names, c.children);
  }
  oa::PropertyDefinition::List none;
  // A composition gets no cut-pattern children and Density has none; both calls return false and
  // add nothing to the list.
  EXPECT_FALSE(cutType->getChildren(none, wall.get(), oa::PropertyOptions::Object()));
  EXPECT_FALSE(
      materialDef(L"Density")->getChildren(none, brick.get(), oa::PropertyOptions::Object()));
  EXPECT_TRUE(none.empty());
  // A child keeps its parent alive and holds its own reference.
  oa::PropertyDefinition::List kids;
  // The parent definition here is a temporary, so the children must stay usable after it is
  // released.
  materialDef(L"SurfacePatternType")->getChildren(kids, nullptr, oa::PropertyOptions::Object());
  ASSERT_EQ(kids.size(), 4u);
  EXPECT_EQ(std::string(kids[0]->getLocalName().toUtf8()), "Surface pattern name");
}

TEST_F(PaletteTest, AttributesOfferChoices) {
  // Casts the found attribute to an enumeration attribute, or gives null when the definition
  // offers none for that object.
  const auto enumOf = [&](const oa::PropertyDefinition::Ptr& d, const OdRxObject* object) {
    const auto a = d->getAttribute(oa::EnumerationAttribute::desc(), object, nullptr);
    return ZrSmartPtr<const oa::EnumerationAttribute>(
        static_cast<const oa::EnumerationAttribute*>(a.get()));
  };
  const auto functions = enumOf(materialDef(L"DefaultFunction"), brick.get());
  ASSERT_TRUE(functions);
  // DefaultFunction offers seven choices, each with a label found by value.
  ASSERT_EQ(functions->size(), 7u);
  OdString label;
  EXPECT_TRUE(functions->findLabel(PropertyValue(static_cast<int>(orvilib::kInsulation)), label));
  EXPECT_EQ(label, OdString(L"Insulation"));
  const auto cut = enumOf(materialDef(L"CutPatternType"), brick.get());
  const auto surface = enumOf(materialDef(L"SurfacePatternType"), brick.get());
  ASSERT_TRUE(cut && surface);
  // The cut and surface pattern types each have their own attribute object; for the cut type the
  // first choice is -1 and the one at index 3 is Custom.
  EXPECT_NE(cut.get(), surface.get());  // one attribute each
  EXPECT_EQ(cut->at(0).value, PropertyValue(-1));
  EXPECT_EQ(cut->at(3).label, OdString(L"Custom"));
  // Composition types: the four built-in ones, then the library's.
  lib->save(orvilib::CompositionType::create(L"Curtain"));
  const auto types = enumOf(compositionDef(L"CompositionType"), wall.get());
  ASSERT_TRUE(types);
  ASSERT_EQ(types->size(), 6u);
  EXPECT_EQ(types->at(0).value, PropertyValue(L"Wall"));
  EXPECT_EQ(types->at(4).label, OdString(L"Curtain"));
  EXPECT_EQ(types->at(5).label, OdString(L"Facade"));
  // Asked for a material, the composition-type attribute offers only the four built-in types.
  EXPECT_EQ(enumOf(compositionDef(L"CompositionType"), brick.get())->size(), 4u);
  EXPECT_FALSE(enumOf(materialDef(L"Density"), brick.get()));
  // Boolean definitions hand out the shared yes/no attribute from getYesNo; a text definition has
  // none.
  EXPECT_EQ(materialDef(L"UnionSection")
                ->getAttribute(oa::BooleanValueAttribute::desc(), brick.get(), nullptr)
                .get(),
            oa::BooleanValueAttribute::getYesNo().get());
  EXPECT_FALSE(
      materialDef(L"Name")->getAttribute(oa::BooleanValueAttribute::desc(), brick.get(), nullptr));
}

// A built-in name sets its enum value and drops the type object; a library type's name gives
// kCustomComposition.
TEST_F(PaletteTest, CompositionTypeByName) {
  const auto type = compositionDef(L"CompositionType");
  ASSERT_TRUE(type->setValue(wall.get(), PropertyValue(L"Facade")));
  EXPECT_EQ(wall->type(), orvilib::kCustomComposition);
  ASSERT_TRUE(type->setValue(wall.get(), PropertyValue(L"Roof")));
  EXPECT_EQ(wall->type(), orvilib::kRoof);
  EXPECT_FALSE(wall->composition_type());
  // A custom type with no type object names nothing.
  wall->set_type(orvilib::kCustomComposition);
  PropertyValue v;
  EXPECT_FALSE(type->getValue(v, wall.get()));
  // A composition of no library finds no custom type.
  const CompositionPtr loose = Composition::create(L"Loose");
  EXPECT_FALSE(type->setValue(loose.get(), PropertyValue(L"Facade")));
  // Built-in names need no library, so the loose composition still takes Slab.
  EXPECT_TRUE(type->setValue(loose.get(), PropertyValue(L"Slab")));
  EXPECT_EQ(loose->type(), orvilib::kSlab);
}

// The unit a value is shown in comes with its definition: the table's properties have one,
// every other definition (static, pattern detail, custom value) none.
TEST_F(PaletteTest, DefinitionsAnswerTheUnitOfTheirValues) {
  // Each row gives a definition's unit and that unit's symbol for a millimetre library and for an
  // inch library; only the length symbol changes with the library.
  const struct {
    bool material;
    const wchar_t* name;
    ol_db::EPropertyUnit unit;
    const char* millimetres;  // the symbol for an object of a millimetre library
    const char* inches;       // of an inch library
  } withUnit[] = {
      {true, L"Density", ol_db::kUnitDensity, "kg/m3", "kg/m3"},
      {true, L"SpecificHeat", ol_db::kUnitSpecificHeat, "J/(kg K)", "J/(kg K)"},
      {true, L"ThermalConductivity", ol_db::kUnitThermalConductivity, "W/(m K)", "W/(m K)"},
      {false, L"VariablePlyMinThickness", ol_db::kUnitLength, "mm", "in"},
      {false, L"VariablePlyMaxThickness", ol_db::kUnitLength, "mm", "in"},
  };
  // The fixture's library, made with no unit argument, serves as the millimetre library, as the mm
  // column shows.
  const LibraryPtr inchLibrary = newMemoryLibrary(orvilib::kInch);
  std::set<std::string> names;
  for (const auto& c : withUnit) {
    const std::string name = OdString(c.name).toUtf8();
    SCOPED_TRACE(name);
    names.insert(name);
    const auto d = c.material ? materialDef(c.name) : compositionDef(c.name);
    ASSERT_TRUE(d);
    EXPECT_EQ(ol_db::getOrvilibPropertyUnit(*d), c.unit);
    EXPECT_STREQ(ol_db::orvilibUnitSymbol(c.unit, lib.get()), c.millimetres);
    EXPECT_STREQ(ol_db::orvilibUnitSymbol(c.unit, inchLibrary.get()), c.inches);
  }
  // A length needs the library to be named; the SI units do not.
  EXPECT_EQ(ol_db::orvilibUnitSymbol(ol_db::kUnitLength, nullptr), nullptr);
  // SI symbols do not depend on the library, so a null library still gives one.
  EXPECT_STREQ(ol_db::orvilibUnitSymbol(ol_db::kUnitDensity, nullptr), "kg/m3");
  EXPECT_EQ(ol_db::orvilibUnitSymbol(ol_db::kUnitNone, lib.get()), nullptr);

  // Every definition the module hands out is then checked: names in the table must have a unit and
  // all others none. found equal to the table's size proves that each table row was met in the
  // list.
  oa::PropertyDefinition::List all;
  ol_db::getMaterialPropertyDefinitions(all);
  ol_db::getCompositionPropertyDefinitions(all);
  for (const wchar_t* type : {L"CutPatternType", L"SurfacePatternType"})
    ASSERT_TRUE(materialDef(type)->getChildren(all, nullptr, oa::PropertyOptions::Object()));
  all.push_back(ol_db::createMaterialCustomPropertyDefinition(fireRating));
  // Custom-value definitions of both owner classes are included; they must report no unit.
  all.push_back(ol_db::createCompositionCustomPropertyDefinition(supplier));
  std::size_t found = 0;
  for (const auto& d : all) {
    const std::string name = d->getGlobalName().toUtf8();
    SCOPED_TRACE(name);
    if (names.count(name)) {
      ++found;
      EXPECT_NE(ol_db::getOrvilibPropertyUnit(*d), ol_db::kUnitNone);
    } else {
      EXPECT_EQ(ol_db::getOrvilibPropertyUnit(*d), ol_db::kUnitNone);
    }
  }
  EXPECT_EQ(found, names.size());
}

}  // namespace
}  // namespace palettetest
