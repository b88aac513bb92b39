// Saving objects of one library into another: what they refer to comes along, what the
// target holds under the same key is reused, lengths are converted, failures store nothing.

#include <cmath>

#include "LibraryFixture.h"

using namespace orvilib;
using orvilib_test::LibraryTest;

namespace {

// Builds a material that links a new type, a physical asset with density 7850, an information
// asset, a bim asset and a custom property, and saves it into lib with all of them. It returns
// what save returns. The tests use it as a source of six linked objects.
ZrSmartPtr<Material> steel(const std::shared_ptr<Library>& lib) {
  auto m = Material::create(L"Steel S235");
  m->set_type(MaterialType::create(L"Metal"));
  auto phys = PhysicalAsset::create(L"Steel");
  phys->set_density(7850);
  m->set_physical_asset(phys);
  m->set_information_asset(InformationAsset::create(L"Steel info"));
  m->set_bim_asset(BimAsset::create(L"Steel bim"));
  m->set_cut_pattern(Pattern{1, L"ANSI32", 1.0, 0.0, false});
  m->set_custom_value(CustomProperty::create(L"Grade", kMaterial), L"S235");
  return lib->save(m);
}

}  // namespace

TEST_F(LibraryTest, ACopyBringsWhatTheObjectRefersTo) {
  auto source = newLibrary();
  auto target = newLibrary();
  auto original = steel(source);
  // The mapping is bound to the target. The save fills it with pairs of a source id and a target
  // id, so a later save that passes the same mapping can find objects that were already copied.
  IdMapping mapping(target.get());
  auto copy = target->save(original, mapping);

  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), original.get());
  EXPECT_TRUE(copy->belongsTo(target.get()));
  EXPECT_TRUE(original->belongsTo(source.get())) << "the source object stays as it was";
  // The copy's fields match while its type and assets are other objects that live in target.
  EXPECT_TRUE(copy->sameFields(*original));
  EXPECT_EQ(copy->type()->name(), OdString(L"Metal"));
  EXPECT_TRUE(copy->type()->belongsTo(target.get()));
  EXPECT_EQ(copy->physical_asset()->density(), 7850);
  EXPECT_EQ(copy->custom_value(CustomProperty::create(L"Grade", kMaterial)), OdString(L"S235"));
  // Three assets: the physical, the information and the bim asset made in steel.
  EXPECT_EQ(count<Asset>(target), 3u);

  EXPECT_EQ(mapping.size(), 6u);  // the material, its type, three assets and a custom property
  EXPECT_EQ(mapping.find(source.get(), kMaterial, original->id()), copy->id());
  // The physical asset is found under its own type and also, on the next check, under its family
  // kAsset with the same target id. A lookup by either type gives the same result.
  EXPECT_EQ(mapping.find(source.get(), kPhysicalAsset, original->physical_asset()->id()),
            copy->physical_asset()->id());
  EXPECT_EQ(mapping.find(source.get(), kAsset, original->physical_asset()->id()),
            copy->physical_asset()->id())
      << "assets are recorded under their family";
  // Each key holds the library it came from, so ids from different sources stay apart. Here every
  // entry comes from source.
  for (const auto& entry : mapping) EXPECT_EQ(entry.first.library, source.get());

  // Saving it again with the same mapping stores nothing new.
  EXPECT_EQ(target->save(original, mapping)->id(), copy->id());
  // A count of 1 shows that the second save resolved the material through the mapping and inserted
  // nothing.
  EXPECT_EQ(count<Material>(target), 1u);
}

// Neither save passes a mapping, so any reuse has to come from what the target already holds.
TEST_F(LibraryTest, WhatTheTargetHoldsUnderTheSameKeyIsReused) {
  auto source = newLibrary();
  auto target = newLibrary();
  auto metal = MaterialType::create(L"Metal");
  metal->set_description(L"the target's own");
  // Stored before the copy, so target already holds the key "Metal". The copied material must take
  // this type and leave its description as it is.
  target->save(metal);
  auto original = steel(source);
  auto other = Material::create(L"Steel S355");
  // Both materials share one type object and one asset object. After both are copied, target must
  // hold one of each.
  other->set_type(original->type());
  other->set_physical_asset(original->physical_asset());
  source->save(other);

  target->save(original);
  // A separate save with no shared mapping still finds the physical asset that the first save
  // stored.
  target->save(source->get<Material>(NameKey(L"Steel S355")));
  EXPECT_EQ(count<MaterialType>(target), 1u);
  EXPECT_EQ(count<PhysicalAsset>(target), 1u);
  EXPECT_EQ(target->get<MaterialType>(NameKey(L"Metal"))->description(),
            OdString(L"the target's own"));
  // The two materials in target refer to the same stored asset.
  EXPECT_EQ(target->get<Material>(NameKey(L"Steel S355"))->physical_asset()->id(),
            target->get<Material>(NameKey(L"Steel S235"))->physical_asset()->id());
}

// Each library's unit is set when it is created. A save converts every length field by 25.4: depth
// 4 in becomes 101.6 mm and thickness 0.25 in becomes 6.35 mm.
TEST_F(LibraryTest, LengthsAreConvertedBetweenInchAndMillimetre) {
  auto imperial = newLibrary(kInch);
  auto metric = newLibrary(kMillimeter);
  auto angle = LShapeProfile::create();
  angle->set_profile_name(ProfileName::create(L"L", ProfileStandard::create(L"AISC")));
  angle->set_size(L"4x4x1/4");
  angle->set_depth(4);
  angle->set_width(4);
  angle->set_thickness(0.25);
  imperial->save(angle);
  auto outline = CustomProfile::create();
  outline->set_profile_name(angle->profile_name());
  outline->set_size(L"plate");
  // The points are a flat list of coordinates, and each one is converted: 2 becomes 50.8, 0.5
  // becomes 12.7, and 0 stays 0.
  outline->set_points({0, 0, 2, 0, 2, 0.5});
  imperial->save(outline);
  auto wall = Composition::create(L"Stud wall");
  // The ply's 0.5 in becomes 12.7 mm and its function stays. The variable bounds 3.5 and 5.5
  // become 88.9 and 139.7.
  wall->append_ply(Ply(Material::create(L"Gypsum"), 0.5, kFinish1));
  wall->set_variable_ply_min_thickness(3.5);
  wall->set_variable_ply_max_thickness(5.5);
  imperial->save(wall);

  auto m = metric->save(imperial->get<LShapeProfile>(angle->id()));
  EXPECT_DOUBLE_EQ(m->depth(), 101.6);
  EXPECT_DOUBLE_EQ(m->thickness(), 6.35);
  // The profile name and its standard come along as referenced objects, and their text is not
  // converted.
  EXPECT_EQ(m->profile_name()->standard()->name(), OdString(L"AISC"));
  EXPECT_EQ(metric->save(imperial->get<CustomProfile>(outline->id()))->points(),
            (std::vector<double>{0, 0, 50.8, 0, 50.8, 12.7}));
  auto w = metric->save(imperial->get<Composition>(wall->id()));
  EXPECT_DOUBLE_EQ(w->ply(0).thickness, 12.7);
  EXPECT_DOUBLE_EQ(w->variable_ply_min_thickness(), 88.9);
  EXPECT_DOUBLE_EQ(w->variable_ply_max_thickness(), 139.7);

  // Back into another imperial library: the real size survives the round trip.
  auto again = newLibrary(kInch)->save(m);
  EXPECT_DOUBLE_EQ(again->depth(), 4.0);
  EXPECT_DOUBLE_EQ(again->thickness(), 0.25);
  // Values that are not lengths stay.
  auto phys = PhysicalAsset::create(L"Gypsum");
  phys->set_density(800);
  imperial->save(phys);
  // Density is not a length, so 800 arrives as 800.
  EXPECT_EQ(metric->save(imperial->get<PhysicalAsset>(phys->id()))->density(), 800);
}

TEST_F(LibraryTest, APropertySetArrivesWithItsModel) {
  auto source = newLibrary();
  auto target = newLibrary();
  auto length = Measure::create(L"LENGTH");
  auto ns = PropertyNamespace::create(L"Acme");
  auto set = PropertySet::create(ns, L"Dimensions");
  set->insert_entity_type(L"OdDbLine");
  // append_property_definition returns the new definition, so the unit, with its LENGTH measure,
  // is set on it directly.
  set->append_property_definition(L"Length", PropertyType::single(PropertyType::kDouble))
      ->set_unit(Unit::create(L"mm", 0.001, length));
  set->append_value_definition(L"Area", PropertyType::single(PropertyType::kDouble));
  source->save(set);

  auto copy = target->save(source->get<PropertySet>(set->id()));
  EXPECT_EQ(copy->property_namespace()->name(), OdString(L"Acme"));
  EXPECT_EQ(copy->entity_types().at(0)->name(), OdString(L"OdDbLine"));
  auto defs = copy->property_definitions();
  ASSERT_EQ(defs.size(), 1u);
  EXPECT_TRUE(defs[0]->belongsTo(target.get()));
  // The definition and the set name the same namespace id, so the namespace is stored once and
  // shared.
  EXPECT_EQ(defs[0]->property_namespace()->id(), copy->property_namespace()->id());
  EXPECT_EQ(defs[0]->unit()->measure()->name(), OdString(L"LENGTH"));
  EXPECT_EQ(copy->value_definitions().size(), 1u);
  // Counted through their common base class, these are the property definition and the value
  // definition.
  EXPECT_EQ(count<AbstractDefinition>(target), 2u);
}

TEST_F(LibraryTest, AnObjectOfTheLibraryMayReferToObjectsOfOthers) {
  auto source = newLibrary();
  auto target = newLibrary();
  auto metal = source->save(MaterialType::create(L"Metal"));
  auto m = target->save(Material::create(L"Iron"));
  // m is already stored in target, but its new type lives in source.
  m->set_type(metal);
  target->save(m);
  ASSERT_TRUE(m->type());
  // The save replaces the reference in m itself with the target's copy.
  EXPECT_TRUE(m->type()->belongsTo(target.get())) << "the reference now names the stored copy";
  EXPECT_EQ(target->get<Material>(m->id())->type()->name(), OdString(L"Metal"));
  // Copying neither moves the source's type nor adds another one.
  EXPECT_EQ(count<MaterialType>(source), 1u);
}

TEST_F(LibraryTest, AFailedSaveStoresNothing) {
  auto source = newLibrary();
  auto target = newLibrary();
  // This takes the key "Steel S235" in target, so copying steel's material later clashes.
  target->save(Material::create(L"Steel S235"));
  // The type and assets would be copied before the material's own key clashes.
  EXPECT_THROW(target->save(steel(source)), ObjectNotUnique);
  // All three counts are zero: the objects copied before the clash are undone with it.
  EXPECT_EQ(count<MaterialType>(target), 0u);
  EXPECT_EQ(count<Asset>(target), 0u);
  EXPECT_EQ(count<CustomProperty>(target), 0u);

  // New objects saved with a failing owner are new again afterwards.
  auto wall = Composition::create(L"Wall");
  auto brick = Material::create(L"Brick");
  wall->append_ply(Ply(brick, 100));
  // The NaN thickness makes this save throw after Brick, in the first ply, may already have been
  // written.
  wall->append_ply(Ply(Material::create(L"Mortar"), std::nan("")));
  EXPECT_THROW(target->save(wall), Exception);
  // An id of 0 and no library mark an unsaved object. The failed save returns Brick to that state
  // so it can be saved again.
  EXPECT_EQ(brick->id(), 0u);
  EXPECT_FALSE(brick->library());
  EXPECT_EQ(wall->id(), 0u);
  // The one material is the "Steel S235" saved above.
  EXPECT_EQ(count<Material>(target), 1u);

  // After fixing it, the same objects store.
  wall->set_ply(1, Ply(wall->ply(1).material, 10));
  target->save(wall);
  EXPECT_TRUE(brick->belongsTo(target.get()));
  // Three materials: Steel S235, Brick and Mortar.
  EXPECT_EQ(count<Material>(target), 3u);
}

TEST_F(LibraryTest, ATransactionCommitsOrRollsBackEverything) {
  auto lib = newLibrary();
  auto a = Material::create(L"A");
  {
    Library::Transaction t(*lib);
    lib->save(a);
    lib->save(Material::create(L"B"));
    EXPECT_EQ(count<Material>(lib), 2u) << "the transaction sees its own writes";
  }
  // Leaving the scope without commit() undoes both saves.
  EXPECT_EQ(count<Material>(lib), 0u);
  // Because a is new again, the outer transaction below can save it.
  EXPECT_EQ(a->id(), 0u) << "rolled back, the object is new again";
  {
    Library::Transaction t(*lib);
    lib->save(a);
    {
      Library::Transaction inner(*lib);
      lib->save(Material::create(L"C"));
    }
    t.commit();
  }
  // The count is 1: A was committed with the outer transaction and C was not.
  EXPECT_EQ(count<Material>(lib), 1u);
  EXPECT_TRUE(lib->get<Material>(NameKey(L"A")));
}

TEST_F(LibraryTest, ReadOnlyLibrariesRefuseWrites) {
  auto lib = newLibrary();
  lib->save(Material::create(L"A"));
  auto name = lib->path();
  // The second argument asks for read-only. While lib is alive, open returns the same writable
  // object.
  auto ro = LibraryManager::instance().open(name, true);
  EXPECT_EQ(ro.get(), lib.get()) << "one library per path";
  EXPECT_FALSE(ro->isReadOnly()) << "a library opened writable stays writable";
  lib.reset();
  // Dropping both pointers lets the next open create a read-only library for the path.
  ro.reset();
  ro = LibraryManager::instance().open(name, true);
  ASSERT_TRUE(ro);
  EXPECT_TRUE(ro->isReadOnly());
  EXPECT_THROW(ro->save(Material::create(L"B")), Exception);
  EXPECT_THROW(ro->remove(ro->get<Material>(NameKey(L"A"))), Exception);
  // Even starting a transaction is refused, and so is region on the next line. Reads still work.
  EXPECT_THROW(Library::Transaction t(*ro), Exception);
  EXPECT_THROW(ro->region(L"EU"), Exception);
  EXPECT_TRUE(ro->get<Material>(NameKey(L"A")));
  // Opening with false gives a library that is not read-only.
  EXPECT_FALSE(LibraryManager::instance().open(name, false)->isReadOnly());
}

TEST_F(LibraryTest, AFailedSaveInsideATransactionUndoesOnlyItself) {
  auto lib = newLibrary();
  auto a = Material::create(L"A");
  auto wall = Composition::create(L"Wall");
  auto brick = Material::create(L"Brick");
  wall->append_ply(Ply(brick, 100));
  // The same brick is used twice. The second ply's NaN makes the save fail after the first ply.
  wall->append_ply(Ply(brick, std::nan("")));
  {
    Library::Transaction t(*lib);
    lib->save(a);
    EXPECT_THROW(lib->save(wall), Exception) << "several statements, then a failure";
    // The duplicate "A" fails on its own and leaves the transaction usable.
    EXPECT_THROW(lib->save(Material::create(L"A")), ObjectNotUnique) << "one statement that fails";
    EXPECT_EQ(brick->id(), 0u);
    lib->save(Material::create(L"B"));
    t.commit();
  }
  EXPECT_TRUE(a->belongsTo(lib.get()));
  // A and B are kept. Brick and the wall are undone with their failed save.
  EXPECT_EQ(count<Material>(lib), 2u);
  EXPECT_EQ(count<Composition>(lib), 0u);
  EXPECT_FALSE(lib->get<Material>(NameKey(L"Brick")));
}
