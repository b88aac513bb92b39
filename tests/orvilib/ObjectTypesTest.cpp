// Every object type is stored and read back with all of its fields.

#include <cmath>

#include "LibraryFixture.h"
#include "MergeFixture.h"

using namespace orvilib;
using orvilib_test::fillAll;
using orvilib_test::LibraryTest;

namespace {

detail::LookupKey keyOf(const Object& obj) {
  detail::LookupKey key;
  key.type = obj.objectType();
  for (const Field* f : obj.classInfo().keyFields()) {
    if (f->kind == FieldKind::kText) key.text = fieldValue<OdString>(obj, *f);
    if (f->kind == FieldKind::kInt) key.type = fieldValue<int>(obj, *f);
    if (f->kind == FieldKind::kRef) key.ref = fieldValue<Ref>(obj, *f).get(obj, f->target)->id();
  }
  return key;
}

}  // namespace

TEST_F(LibraryTest, EveryConcreteClassRoundTripsAllFields) {
  auto lib = newLibrary();
  // The seed grows by one per class, so no two classes are filled from the same seed.
  int seed = 1;
  for (const ClassInfo* cls : ClassInfo::all()) {
    if (cls->isAbstract()) continue;
    SCOPED_TRACE(cls->name());
    // With kOdRxObjAttach the smart pointer takes over the reference that create() hands back
    // instead of adding one of its own.
    ZrSmartPtr<Object> obj(cls->create(), kOdRxObjAttach);
    fillAll(*obj, seed++);
    // saveObject returns the object that ends up stored. The asserts below require a new object to
    // be that same instance, to have a nonzero id afterwards, and to have its modified flag
    // cleared by the save.
    ZrSmartPtr<Object> stored = lib->saveObject(*obj, nullptr);
    ASSERT_EQ(stored.get(), obj.get()) << "a new object becomes the stored object";
    ASSERT_NE(obj->id(), 0u);
    EXPECT_FALSE(obj->isModified());

    // Outside a session a read builds a fresh instance. So the read-back is compared by class and
    // by sameFields, never by pointer.
    ZrSmartPtr<Object> back = lib->getObject(*cls, obj->id());
    ASSERT_TRUE(back);
    EXPECT_NE(back.get(), obj.get()) << "outside a session every read is a new object";
    EXPECT_EQ(&back->classInfo(), cls);
    EXPECT_TRUE(back->sameFields(*obj));

    // The key built by keyOf must reach the same stored object as the id. The two reads are
    // matched through id(), since each read is a new instance.
    ZrSmartPtr<Object> byKey = lib->getObject(*cls, keyOf(*obj));
    ASSERT_TRUE(byKey);
    EXPECT_EQ(byKey->id(), obj->id());

    // root() is the first class of the family. Reading through it must still produce an object of
    // the concrete class, as the classInfo check below requires.
    ZrSmartPtr<Object> byRoot = lib->getObject(cls->root(), obj->id());
    ASSERT_TRUE(byRoot) << "found through the first class of its family";
    EXPECT_EQ(&byRoot->classInfo(), cls);
  }
}

// An I-shape profile is saved under profile name "IPE" and size "200". By id or by key it may be
// read only through its own class or a class it derives from; a sibling class gets a null pointer.
TEST_F(LibraryTest, ReadingAsAnotherClassOfTheFamilyGivesNothing) {
  auto lib = newLibrary();
  // save returns the stored profile name, whose id the ProfileKey lookups below need.
  auto name = lib->save(ProfileName::create(L"IPE"));
  auto i = IShapeProfile::create();
  i->set_profile_name(name);
  i->set_size(L"200");
  i->set_overall_depth(200);
  lib->save(i);

  // Both the id and the key exist in the library, yet reading them as a circle profile gives
  // nothing.
  EXPECT_FALSE(lib->get<CircleProfile>(i->id()));
  EXPECT_FALSE(lib->get<CircleProfile>(ProfileKey(name->id(), L"200")));
  // Profile is an ancestor, so the key lookup succeeds. The object it yields is still the I-shape
  // profile, as isKindOf and objectType confirm.
  ZrSmartPtr<Profile> p = lib->get<Profile>(ProfileKey(name->id(), L"200"));
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->isKindOf(IShapeProfile::desc()));
  EXPECT_EQ(p->objectType(), kIShapeProfile);
  // This id lookup succeeds, so for the library the I-shape profile is also a ParametrizedProfile.
  EXPECT_TRUE(lib->get<ParametrizedProfile>(i->id()));
  // A saved object always has a nonzero id (see the first test), so id 0 finds nothing.
  EXPECT_FALSE(lib->get<Material>(0u));
}

TEST_F(LibraryTest, MaterialAccessorsRoundTrip) {
  auto lib = newLibrary();
  auto m = Material::create(L"Beton C30/37");
  m->set_description(L"Normalbeton");
  m->set_comments(L"EN 206");
  m->set_appearance(L"Concrete.Cast-In-Place");
  // The material type is never saved on its own. Saving the material stores it as well, as the
  // read of type() below shows.
  m->set_type(MaterialType::create(L"Concrete"));
  m->set_cut_pattern(Pattern{1, L"AR-CONC", 2.0, 0.5, false});
  // An empty text and a true last member check that such values survive the round trip, not only
  // filled ones.
  m->set_surface_pattern(Pattern{0, L"", 1.0, 0.0, true});
  auto info = InformationAsset::create(L"C30 info");
  info->set_manufacturer(L"Holcim");
  // The query characters are stored exactly as written, not decoded; the read-back compares the
  // same text.
  info->set_url(L"https://example.org/c30?a=1&b=%20");
  info->set_unique_code(L"X-1");
  m->set_information_asset(info);
  auto phys = PhysicalAsset::create(L"C30 physical");
  phys->set_density(2400);
  phys->set_thermal_conductivity(2.0);
  m->set_physical_asset(phys);
  auto bim = BimAsset::create(L"C30 bim");
  bim->set_default_function(kStructure);
  bim->set_union_section(true);
  m->set_bim_asset(bim);
  // The custom property is bound to kMaterial. A property bound to kComposition is refused on a
  // material, as the throw at the end of this test shows.
  auto strength = CustomProperty::create(L"Strength", kMaterial);
  m->set_custom_value(strength, L"30 MPa");
  lib->save(m);

  auto back = lib->get<Material>(NameKey(L"Beton C30/37"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->description(), OdString(L"Normalbeton"));
  EXPECT_EQ(back->comments(), OdString(L"EN 206"));
  EXPECT_EQ(back->appearance(), OdString(L"Concrete.Cast-In-Place"));
  EXPECT_EQ(back->type()->name(), OdString(L"Concrete"));
  EXPECT_EQ(back->cut_pattern(), (Pattern{1, L"AR-CONC", 2.0, 0.5, false}));
  EXPECT_EQ(back->surface_pattern(), (Pattern{0, L"", 1.0, 0.0, true}));
  EXPECT_EQ(back->information_asset()->manufacturer(), OdString(L"Holcim"));
  EXPECT_EQ(back->information_asset()->url(), OdString(L"https://example.org/c30?a=1&b=%20"));
  // The has_ accessors tell whether an optional value was set at all. The unique code was set, so
  // its flag is true; the specific heat was never set, so its flag is false.
  EXPECT_TRUE(back->information_asset()->has_unique_code());
  EXPECT_EQ(back->physical_asset()->density(), 2400);
  EXPECT_FALSE(back->physical_asset()->has_specific_heat());
  EXPECT_EQ(back->physical_asset()->thermal_conductivity(), 2.0);
  EXPECT_EQ(back->bim_asset()->default_function(), kStructure);
  EXPECT_TRUE(back->bim_asset()->union_section());
  // Only union_section was set, so union_elevation reads back false.
  EXPECT_FALSE(back->bim_asset()->union_elevation());
  ASSERT_EQ(back->custom_values().size(), 1u);
  EXPECT_TRUE(back->has_custom_value(strength));
  EXPECT_EQ(back->custom_value(strength), OdString(L"30 MPa"));

  // Clearing optional values and custom values is stored too.
  back->physical_asset()->clear_density();
  back->clear_custom_value(strength);
  // A null type drops the reference, so after the next save and read type() is null.
  back->set_type(nullptr);
  lib->save(back);
  auto again = lib->get<Material>(back->id());
  EXPECT_FALSE(again->physical_asset()->has_density())
      << "a modified asset is stored with its material";
  EXPECT_TRUE(again->custom_values().empty());
  EXPECT_FALSE(again->type());
  EXPECT_THROW(again->set_custom_value(CustomProperty::create(L"Layers", kComposition), L"x"),
               Exception);
}

TEST_F(LibraryTest, CompositionAccessorsRoundTrip) {
  auto lib = newLibrary();
  auto brick = Material::create(L"Brick");
  auto wool = Material::create(L"Wool");
  auto c = Composition::create(L"Cavity wall");
  c->set_type(kCustomComposition);
  c->set_composition_type(CompositionType::create(L"Facade"));
  // The three plies are 102.5, 100 and 102.5 thick, so thickness() reads back 102.5 + 100 + 102.5
  // = 305.
  c->set_plies(
      {Ply(brick, 102.5, kStructure), Ply(wool, 100, kInsulation), Ply(brick, 102.5, kFinish1)});
  // Ply indices count from zero. Core plies 1 to 2 are the wool and the second brick, and ply 0,
  // the first brick, is the structural ply.
  c->set_first_core_ply(1);
  c->set_last_core_ply(2);
  c->set_structural_ply(0);
  c->set_variable_ply(1);
  c->set_variable_ply_min_thickness(50);
  c->set_variable_ply_max_thickness(200);
  lib->save(c);

  auto back = lib->get<Composition>(NameKey(L"Cavity wall"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->type(), kCustomComposition);
  EXPECT_EQ(back->composition_type()->name(), OdString(L"Facade"));
  ASSERT_EQ(back->plies_size(), 3u);
  EXPECT_EQ(back->ply(0).material->name(), OdString(L"Brick"));
  EXPECT_EQ(back->ply(1).function, kInsulation);
  // Both plies hold the same material object. It is stored once, so the two ids match and the
  // library holds 2 materials, not 3.
  EXPECT_EQ(back->ply(2).material->id(), back->ply(0).material->id())
      << "one material, stored once";
  EXPECT_DOUBLE_EQ(back->thickness(), 305.0);
  EXPECT_EQ(back->first_core_ply(), 1u);
  EXPECT_EQ(back->last_core_ply(), 2u);
  EXPECT_EQ(back->variable_ply(), 1u);
  EXPECT_EQ(back->variable_ply_min_thickness(), 50);
  EXPECT_EQ(back->variable_ply_max_thickness(), 200);
  EXPECT_EQ(count<Material>(lib), 2u);

  // Removing ply 1 takes out the wool and leaves 2 plies. The cleared optional values then report
  // has_ as false after the save.
  back->remove_ply(1);
  back->clear_variable_ply();
  back->clear_variable_ply_max_thickness();
  lib->save(back);
  auto again = lib->get<Composition>(back->id());
  EXPECT_EQ(again->plies_size(), 2u);
  EXPECT_FALSE(again->has_variable_ply());
  EXPECT_FALSE(again->has_variable_ply_max_thickness());
  // With 2 plies, index 5 is out of range, and ply() throws instead of returning a value.
  EXPECT_THROW(again->ply(5), Exception);
}

TEST_F(LibraryTest, PropertySetKeepsItsDefinitionsInOrder) {
  auto lib = newLibrary();
  auto length = Measure::create(L"LENGTH");
  auto mm = Unit::create(L"mm", 0.001, length);
  mm->set_label(L"Millimetre");
  auto ns = PropertyNamespace::create(L"Acme");
  ns->set_label(L"Acme Corp");
  auto set = PropertySet::create(ns, L"Pset_Wall");
  set->set_per_instance(true);
  // insert_entity_type returns false for a name already in the set. The set therefore keeps two
  // types, in the order they were inserted.
  EXPECT_TRUE(set->insert_entity_type(L"OdDbLine"));
  EXPECT_TRUE(set->insert_entity_type(L"OdDbCircle"));
  EXPECT_FALSE(set->insert_entity_type(L"OdDbLine"));
  auto width =
      set->append_property_definition(L"Width", PropertyType::single(PropertyType::kDouble));
  width->set_unit(mm);
  // Defaults are held per value type. Width has only a double default, so asking it for text later
  // returns false. FireRating holds a text, a bool and an int default at once, and each is read
  // back on its own.
  width->set_default_value<double>(250.0);
  width->set_type_spec(L"range(0,1000)");
  auto fire =
      set->append_property_definition(L"FireRating", PropertyType::single(PropertyType::kString));
  fire->set_default_value<OdString>(L"REI 90");
  fire->set_default_value<bool>(true);
  fire->set_default_value<int>(90);
  set->append_value_definition(L"Area", PropertyType::single(PropertyType::kDouble))
      ->set_value_spec(L"area()");
  lib->save(set);

  // A definition key is the name together with the namespace id.
  auto back = lib->get<PropertySet>(DefinitionKey(L"Pset_Wall", ns->id()));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->per_instance());
  EXPECT_EQ(back->property_namespace()->label(), OdString(L"Acme Corp"));
  auto types = back->entity_types();
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0]->name(), OdString(L"OdDbLine"));
  EXPECT_EQ(types[1]->name(), OdString(L"OdDbCircle"));
  auto defs = back->property_definitions();
  ASSERT_EQ(defs.size(), 2u);
  EXPECT_EQ(defs[0]->name(), OdString(L"Width"));
  double d = 0;
  EXPECT_TRUE(defs[0]->default_value(d));
  EXPECT_EQ(d, 250.0);
  OdString text;
  EXPECT_FALSE(defs[0]->default_value(text));
  EXPECT_EQ(defs[0]->unit()->measure()->name(), OdString(L"LENGTH"));
  EXPECT_EQ(defs[0]->type_spec(), OdString(L"range(0,1000)"));
  int i = 0;
  bool b = false;
  EXPECT_TRUE(defs[1]->default_value(text) && defs[1]->default_value(i) &&
              defs[1]->default_value(b));
  EXPECT_EQ(text, OdString(L"REI 90"));
  EXPECT_EQ(i, 90);
  EXPECT_TRUE(b);
  ASSERT_EQ(back->value_definitions().size(), 1u);
  EXPECT_EQ(back->value_definitions()[0]->value_spec(), OdString(L"area()"));
  // The value definition is found by its own key through AbstractDefinition, so definitions are
  // stored as objects of their own.
  EXPECT_TRUE(lib->get<AbstractDefinition>(DefinitionKey(L"Area", ns->id())));

  // With two property definitions, swapping 0 and 1 works. Index 2 is out of range, so that swap
  // returns false and changes nothing.
  EXPECT_TRUE(back->swap_property_definitions(0, 1));
  EXPECT_FALSE(back->swap_property_definitions(0, 2));
  EXPECT_TRUE(back->remove_entity_type(L"OdDbLine"));
  EXPECT_TRUE(back->remove_definition(back->value_definitions()[0]));
  lib->save(back);
  auto again = lib->get<PropertySet>(back->id());
  EXPECT_EQ(again->property_definitions()[0]->name(), OdString(L"FireRating"));
  EXPECT_EQ(again->entity_types().size(), 1u);
  EXPECT_TRUE(again->value_definitions().empty());
  EXPECT_TRUE(lib->get<ValueDefinition>(DefinitionKey(L"Area", ns->id())))
      << "taken out of the set, the definition stays in the library";
  // Clearing all definitions and saving leaves the set with no property definitions on the next
  // read.
  again->clear_definitions();
  lib->save(again);
  EXPECT_TRUE(lib->get<PropertySet>(back->id())->property_definitions().empty());
}

TEST_F(LibraryTest, ProfilesKeepTheirShapeParameters) {
  auto lib = newLibrary();
  auto en = ProfileStandard::create(L"EN");
  auto ipe = ProfileName::create(L"IPE", en);
  auto p = IShapeProfile::create();
  p->set_profile_name(ipe);
  p->set_size(L"200");
  p->set_type(kStructuralSteel);
  p->set_overall_width(100);
  p->set_overall_depth(200);
  p->set_web_thickness(5.6);
  p->set_flange_thickness(8.5);
  p->set_fillet_radius(12);
  lib->save(p);
  auto custom = CustomProfile::create();
  custom->set_profile_name(ipe);
  custom->set_size(L"outline");
  custom->set_points({0, 0, 10, 0, 10, 5});
  lib->save(custom);

  auto back = lib->get<IShapeProfile>(ProfileKey(ipe->id(), L"200"));
  ASSERT_TRUE(back);
  // Shape parameters come back in a fixed order: overall width, overall depth, web thickness,
  // flange thickness, fillet radius, that is 100, 200, 5.6, 8.5, 12.
  EXPECT_EQ(back->shape_parameters(), (std::vector<double>{100, 200, 5.6, 8.5, 12}));
  EXPECT_EQ(back->type(), kStructuralSteel);
  EXPECT_EQ(back->profile_name()->standard()->name(), OdString(L"EN"));
  EXPECT_EQ(lib->get<CustomProfile>(custom->id())->points(),
            (std::vector<double>{0, 0, 10, 0, 10, 5}));
  EXPECT_TRUE(lib->get<ProfileName>(ProfileNameKey(L"IPE", en->id())));
  // The profile-name key includes the standard's id. "IPE" was saved with the EN standard, so the
  // same name with standard id 0 matches nothing.
  EXPECT_FALSE(lib->get<ProfileName>(ProfileNameKey(L"IPE", 0)));
}

TEST_F(LibraryTest, ObjectsAreRxObjectsOfTheirClass) {
  auto m = Material::create(L"x");
  // isKindOf holds for the class and its ancestors, while isA names only the exact class.
  EXPECT_TRUE(m->isKindOf(Material::desc()));
  EXPECT_TRUE(m->isKindOf(Object::desc()));
  EXPECT_FALSE(m->isKindOf(Composition::desc()));
  EXPECT_EQ(m->isA(), Material::desc());
  EXPECT_EQ(Material::desc()->name(), OdString(L"orvilib::Material"));
  EXPECT_TRUE(IShapeProfile::desc()->isDerivedFrom(Profile::desc()));
  EXPECT_EQ(Library::allTypes().size(), 40u);
}

TEST_F(LibraryTest, ValuesThatAreNotNumbersAreRefused) {
  auto lib = newLibrary();
  auto c = CircleProfile::create();
  c->set_profile_name(ProfileName::create(L"CHS"));
  c->set_size(L"1");
  // A NaN radius makes save throw.
  c->set_radius(std::nan(""));
  EXPECT_THROW(lib->save(c), Exception);
  // After the failed save the profile keeps id 0, and its profile name was not stored either. The
  // failed save leaves nothing behind.
  EXPECT_EQ(c->id(), 0u);
  EXPECT_EQ(count<ProfileName>(lib), 0u) << "the failed save stored nothing";
}
