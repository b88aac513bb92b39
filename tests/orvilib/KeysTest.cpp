// Lookups by key, key uniqueness and the not-unique question.

#include "LibraryFixture.h"

using namespace orvilib;
using orvilib_test::LibraryTest;
using orvilib_test::RecordingReactor;

// Each name mixes quotes, characters that are special in SQL LIKE patterns or comments, non-Latin
// scripts and padding spaces. The test expects every one to come back through an exact NameKey
// lookup with its text unchanged.
TEST_F(LibraryTest, NamesAreStoredAndFoundAsTheyAre) {
  auto lib = newLibrary();
  const OdString names[] = {
      L"O'Brien \"quoted\"", L"100% _wild_ card",      L"Стальной лист", L"鋼材",
      L"Ünïcödé ✓",          L"semi;colon -- comment", L"  spaced  "};
  for (const OdString& n : names) lib->save(Material::create(n));
  for (const OdString& n : names) {
    // The trace adds the UTF-8 name to any failure below, so a failing case can be identified
    // inside the loop.
    SCOPED_TRACE(n.toUtf8());
    auto m = lib->get<Material>(NameKey(n));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->name(), n);
  }
  // These three lookups must find nothing, which shows that lookup is exact. They use another
  // letter case, a prefix that ends at the % sign, and the name without its surrounding spaces.
  EXPECT_FALSE(lib->get<Material>(NameKey(L"стальной лист"))) << "keys compare exactly";
  EXPECT_FALSE(lib->get<Material>(NameKey(L"100%")));
  EXPECT_FALSE(lib->get<Material>(NameKey(L"spaced")));
}

// Builds one object of each keyed kind. Each key type must then find its object and must miss when
// one part of the key (namespace, standard, type or kind) changes.
TEST_F(LibraryTest, EachKeyTypeFindsItsObject) {
  auto lib = newLibrary();
  auto ns = lib->save(PropertyNamespace::create(L"NS"));
  auto other = lib->save(PropertyNamespace::create(L"Other"));
  auto set = PropertySet::create(ns, L"Common");
  set->append_property_definition(L"Width", PropertyType::single(PropertyType::kDouble));
  set->append_value_definition(L"Area", PropertyType::single(PropertyType::kDouble));
  lib->save(set);
  auto en = lib->save(ProfileStandard::create(L"EN"));
  auto hea = lib->save(ProfileName::create(L"HEA", en));
  // A second ProfileName with the same text but no standard is a separate key from hea; it is
  // found below by ProfileNameKey with standard id 0.
  auto plain = lib->save(ProfileName::create(L"HEA"));
  auto p = RectangleProfile::create();
  p->set_profile_name(hea);
  p->set_size(L"100x50");
  lib->save(p);
  lib->save(CustomProperty::create(L"Colour", kMaterial));
  // The name "Steel" is used in two asset kinds and both saves must succeed. The lookups below
  // tell the two apart by kind.
  lib->save(PhysicalAsset::create(L"Steel"));
  lib->save(InformationAsset::create(L"Steel"));

  // Each case stores the lookup's outcome as a bool that is true when the expectation holds.
  // Misses are negated, so one EXPECT_TRUE loop checks hits and misses alike. The lookups run
  // while the array is being built, before the loop starts.
  struct Case {
    const char* what;
    bool found;
  } cases[] = {
      {"set by (name, namespace)", bool(lib->get<PropertySet>(DefinitionKey(L"Common", ns->id())))},
      {"set in another namespace", !lib->get<PropertySet>(DefinitionKey(L"Common", other->id()))},
      {"property definition",
       bool(lib->get<PropertyDefinition>(DefinitionKey(L"Width", ns->id())))},
      {"value definition", bool(lib->get<ValueDefinition>(DefinitionKey(L"Area", ns->id())))},
      {"value definition asked as property",
       !lib->get<PropertyDefinition>(DefinitionKey(L"Area", ns->id()))},
      {"any definition", bool(lib->get<AbstractDefinition>(DefinitionKey(L"Area", ns->id())))},
      {"profile name of a standard",
       lib->get<ProfileName>(ProfileNameKey(L"HEA", en->id()))->id() == hea->id()},
      {"profile name without standard",
       lib->get<ProfileName>(ProfileNameKey(L"HEA", 0))->id() == plain->id()},
      {"profile", bool(lib->get<RectangleProfile>(ProfileKey(hea->id(), L"100x50")))},
      {"profile of another name", !lib->get<Profile>(ProfileKey(plain->id(), L"100x50"))},
      {"custom property", bool(lib->get<CustomProperty>(NameTypeKey(L"Colour", kMaterial)))},
      {"custom property of compositions",
       !lib->get<CustomProperty>(NameTypeKey(L"Colour", kComposition))},
      {"asset by name within its kind", bool(lib->get<PhysicalAsset>(NameKey(L"Steel")))},
      {"asset by unique key",
       lib->get<Asset>(NameTypeKey(L"Steel", kInformationAsset))->objectType() ==
           kInformationAsset},
      {"asset of a kind that has none", !lib->get<BimAsset>(NameKey(L"Steel"))},
  };
  // The loop has no trace, so the message carries c.what to name the failing case.
  for (const Case& c : cases) EXPECT_TRUE(c.found) << c.what;
}

// Each case is a fresh, unsaved object whose key equals one already stored. Saving it must throw
// ObjectNotUnique and leave the object without an id. A ValueDefinition with a
// PropertyDefinition's name and namespace counts as taken, so both kinds of definition share keys
// within a namespace.
TEST_F(LibraryTest, KeysAreUnique) {
  auto lib = newLibrary();
  auto ns = lib->save(PropertyNamespace::create(L"NS"));
  auto set = PropertySet::create(ns, L"S");
  set->append_property_definition(L"Name", PropertyType::single(PropertyType::kString));
  lib->save(set);
  auto steel = lib->save(Material::create(L"Steel"));
  lib->save(ProfileName::create(L"L"));

  struct Case {
    const char* what;
    ZrSmartPtr<Object> obj;
  } cases[] = {
      {"material", Material::create(L"Steel")},
      {"property set", PropertySet::create(ns, L"S")},
      {"value definition named like a property definition",
       ValueDefinition::create(ns, L"Name", PropertyType::single(PropertyType::kString))},
      {"profile name without standard", ProfileName::create(L"L")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      lib->saveObject(*c.obj, nullptr);
      ADD_FAILURE() << "stored a second object under one key";
    } catch (const ObjectNotUnique& e) {
      // The exception must report the stored object's key with a non-zero id, and its message must
      // contain "not unique".
      EXPECT_NE(e.existing().id, 0u);
      EXPECT_NE(std::string(e.what()).find("not unique"), std::string::npos);
    }
    // The refused object still has id 0, so it was never given a row.
    EXPECT_EQ(c.obj->id(), 0u);
  }
  // Only the first Steel is stored, despite the four refused attempts.
  EXPECT_EQ(count<Material>(lib), 1u);

  // An object of the library renamed to a taken name is refused, the row as it was.
  auto iron = lib->save(Material::create(L"Iron"));
  iron->set_name(L"Steel");
  EXPECT_THROW(lib->save(iron), ObjectNotUnique);
  // The refused rename leaves the stored row reading "Iron".
  EXPECT_EQ(lib->get<Material>(iron->id())->name(), OdString(L"Iron"));
  EXPECT_TRUE(iron->isModified()) << "the refused change is still the caller's to fix";

  // The same name in other kinds, namespaces or standards is another key.
  lib->save(PhysicalAsset::create(L"A"));
  // A BimAsset named like a stored PhysicalAsset is accepted, because the kind is part of the key.
  EXPECT_NO_THROW(lib->save(BimAsset::create(L"A")));
  auto ns2 = lib->save(PropertyNamespace::create(L"NS2"));
  EXPECT_NO_THROW(lib->save(PropertySet::create(ns2, L"S")));
  // The standard is passed without being saved first. Saving the name must not clash with the
  // stored "L" that has no standard.
  EXPECT_NO_THROW(lib->save(ProfileName::create(L"L", ProfileStandard::create(L"EN"))));
}

// With a reactor installed, a taken key is passed to onNotUnique, and its answer selects reuse or
// overwrite instead of a throw. TearDown removes the reactor after the test.
TEST_F(LibraryTest, TheReactorDecidesAboutAKeyThatIsTaken) {
  auto lib = newLibrary();
  RecordingReactor reactor;
  LibraryManager::instance().setReactor(&reactor);
  auto steel = Material::create(L"Steel");
  steel->set_description(L"first");
  lib->save(steel);

  // kUseExisting: save returns the stored object, with steel's id and the first description. The
  // incoming object stays unsaved with id 0.
  reactor.notUnique = kUseExisting;
  auto second = Material::create(L"Steel");
  second->set_description(L"second");
  auto stored = lib->save(second);
  EXPECT_EQ(stored->id(), steel->id());
  EXPECT_EQ(stored->description(), OdString(L"first"));
  EXPECT_EQ(second->id(), 0u);

  // kReplaceExisting: the same unsaved object is saved again. Its description overwrites the
  // stored row under steel's id, and no second Material appears.
  reactor.notUnique = kReplaceExisting;
  stored = lib->save(second);
  EXPECT_EQ(stored->id(), steel->id());
  EXPECT_EQ(lib->get<Material>(steel->id())->description(), OdString(L"second"));
  EXPECT_EQ(count<Material>(lib), 1u);
  // The expected line is built the way the reactor's key() builds it: type and id joined by a
  // colon. It must appear exactly twice, once for each save that hit the taken key.
  EXPECT_EQ(std::count(reactor.log.begin(), reactor.log.end(),
                       "not unique 4:" + std::to_string(steel->id())),
            2);
}
