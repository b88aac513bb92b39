// The abstract library interfaces: their slot layout, what each forwards to, and what they do
// once the library wrapper is gone.
#include <gtest/gtest.h>

#include <cstring>

#include "LibraryFixture.h"
#include "ol_db/DynamicProperty.h"
#include "ol_db/DynamicValueTypes.h"
#include "ol_db/ILibrary.h"
#include "ol_db/Library.h"
#include "orvilib/PropertyModel.h"

namespace {

using namespace ol_db;

// ---- The store type of a domain type

TEST(DynamicValueTypesTest, DomainTypeToStoreType) {
  // Each case pairs the domain type, written as {structure, element, value element}, with the
  // store type it must map to; an empty DbPropertyType() means the store has no matching type.
  struct Case {
    orvilib::PropertyType domain;
    DbPropertyType expected;
  };
  const Case cases[] = {
      {{1, 5}, DbPropertyType(1, 5)},          // single int32
      {{1, 5, 9}, DbPropertyType(1, 5)},       // a single value's second number is dropped
      {{2, 10}, DbPropertyType(2, 10)},        // array of strings
      {{3, 10, 9}, DbPropertyType(3, 10, 9)},  // map string -> double keeps both
      {{3, 6, 18}, DbPropertyType(3, 6, 18)},  // the one map with unsigned keys
      {{3, 4, 10}, DbPropertyType()},          // uint16 is no map key of the store
      {{2, 2}, DbPropertyType()},              // no arrays of uint8
      {{1, 18}, DbPropertyType()},             // a nested property is no single value
      {{4, 1}, DbPropertyType()},              // no such structure
      {{0, 1}, DbPropertyType()},
      {{1, 19}, DbPropertyType()},  // element numbers end at 18
      {{1, -1}, DbPropertyType()},
      {{3, 10, 19}, DbPropertyType()},
  };
  // SCOPED_TRACE prints the three numbers of the case that failed, because the table alone does
  // not say which row broke.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.domain.structure << "," << c.domain.element << "," << c.domain.valueElement);
    EXPECT_EQ(dbPropertyTypeOf(c.domain), c.expected);
  }
}

// ---- Slot layout (Itanium C++ ABI: a pointer to a virtual member holds 1 + its byte
// offset in the vtable).

template <class M>
long slotOf(M member) {
  // An Itanium pointer to member function is two words, the function word followed by the
  // this-adjustment, so the copy below reads exactly that pair.
  static_assert(sizeof(M) == 2 * sizeof(std::ptrdiff_t), "Itanium member pointer");
  std::ptrdiff_t raw[2];
  std::memcpy(raw, &member, sizeof raw);
  // In this ABI an odd first word marks a virtual member, so an even value means the overload
  // chosen has no slot.
  EXPECT_EQ(raw[0] & 1, 1) << "not a virtual member";
  // Undoes the encoding: with 8-byte pointers, slot 2 is stored as 1 + 16 = 17, and (17 - 1) / 8
  // gives 2 back.
  return static_cast<long>((raw[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*)));
}

template <class... Ts>
std::vector<long> acceptsValueSlots(tdx::DbTypeList<Ts...>) {
  // The pack expansion casts once per type in the list to pick the acceptsValue overload taking
  // const T&, so element i of the result is the slot of the list's i-th type.
  return {slotOf(static_cast<bool (IPropertyDefinition::*)(const Ts&) const>(
      &IPropertyDefinition::acceptsValue))...};
}
template <class... Ts>
std::vector<long> valueSlots(tdx::DbTypeList<Ts...>) {
  // Same expansion for value, whose overloads differ only in the type of the out parameter.
  return {slotOf(
      static_cast<DynamicProperty::Result (IValueDefinition::*)(
          Ts&, const OdDbObjectPtr&, const OdRxObject*) const>(&IValueDefinition::value))...};
}

TEST(InterfaceLayoutTest, PerTypeFamiliesTakeTheirSlotsInReverseOfTheTypeList) {
  const std::vector<long> accepts = acceptsValueSlots(DefinitionOverloadTypes());
  const std::vector<long> values = valueSlots(DefinitionOverloadTypes());
  // DefinitionOverloadTypes must hold 97 types; the loop below relies on that count to find both
  // families' ranges.
  ASSERT_EQ(accepts.size(), 97u);
  for (std::size_t i = 0; i < accepts.size(); ++i) {
    // The first type in the list sits highest: acceptsValue runs from slot 125 at i = 0 down to 29
    // at i = 96, and value from 123 down to 27 in IValueDefinition's own table.
    EXPECT_EQ(accepts[i], 125 - static_cast<long>(i)) << "acceptsValue overload " << i;
    EXPECT_EQ(values[i], 123 - static_cast<long>(i)) << "value overload " << i;
  }
}

TEST(InterfaceLayoutTest, NamedOperationsKeepTheirSlots) {
  // Each check pins one virtual function to its vtable index, so any reordering or insertion of
  // virtuals ahead of it fails here.
  EXPECT_EQ(slotOf(&IAbstractDefinition::id), 0);
  EXPECT_EQ(slotOf(&IAbstractDefinition::dbType), 10);
  EXPECT_EQ(slotOf(&IAbstractDefinition::objectType), 14);
  EXPECT_EQ(slotOf(&IAbstractDefinition::object), 20);
  EXPECT_EQ(slotOf(&IPropertyDefinition::typeSpec), 21);
  // defaultValue is overloaded, so the cast picks the int& form before its slot can be taken.
  EXPECT_EQ(slotOf(static_cast<bool (IPropertyDefinition::*)(int&) const>(
                &IPropertyDefinition::defaultValue)),
            25);
  EXPECT_EQ(slotOf(&IPropertyDefinition::setTypeSpec), 28);
  EXPECT_EQ(slotOf(&IValueDefinition::valueSpec), 21);
  EXPECT_EQ(slotOf(&IValueDefinition::setUnit), 24);
  EXPECT_EQ(slotOf(&IValueDefinition::evaluator), 26);
  EXPECT_EQ(slotOf(&IPropertySet::visible), 0);
  EXPECT_EQ(slotOf(&IPropertySet::entityTypes), 9);
  EXPECT_EQ(slotOf(&IPropertySet::save), 27);
  EXPECT_EQ(slotOf(&IPropertyNamespace::object), 8);
  EXPECT_EQ(slotOf(&IUnit::object), 2);
  EXPECT_EQ(slotOf(&IAttributeSet::namespaceName), 4);
  EXPECT_EQ(slotOf(&IAttributeSet::propertyNamespace), 8);
  EXPECT_EQ(slotOf(&IAttributeSet::attributes), 11);
  using NsSets =
      void (ILibrary::*)(ILibrary::PropertySets&, const std::shared_ptr<IPropertyNamespace>&) const;
  // propertySets has several overloads; the cast selects the one that lists a namespace's sets.
  EXPECT_EQ(slotOf(static_cast<NsSets>(&ILibrary::propertySets)), 0);
  EXPECT_EQ(slotOf(&ILibrary::usedPropertyNamespaces), 6);
  // The const propertySet(unsigned) and the non-const one below take the adjacent slots 9 and 10.
  EXPECT_EQ(slotOf(static_cast<std::shared_ptr<IPropertySet> (ILibrary::*)(unsigned int) const>(
                &ILibrary::propertySet)),
            9);
  EXPECT_EQ(slotOf(static_cast<std::shared_ptr<IPropertySet> (ILibrary::*)(unsigned int)>(
                &ILibrary::propertySet)),
            10);
  EXPECT_EQ(slotOf(&ILibrary::uniqueSetName), 17);
  EXPECT_EQ(slotOf(&ILibrary::defaultUnit), 20);
  EXPECT_EQ(slotOf(&ILibrary::reload), 31);
  using KeyRemove =
      void (ILibrary::*)(const std::set<ObjectKey>&, std::map<ObjectKey, RemoveResult>&);
  // The key-set form of remove is cast out of its overloads; it fills a map with one result per
  // key.
  EXPECT_EQ(slotOf(static_cast<KeyRemove>(&ILibrary::remove)), 35);
  EXPECT_EQ(slotOf(&ILibrary::createPropertySet), 36);
  EXPECT_EQ(slotOf(&ILibrary::fileFilter), 39);
}

// ---- Forwarding

class InterfacesTest : public ::testing::Test {
 protected:
  // Builds a memory library with default LENGTH and AREA units, three namespaces and three sets;
  // the sets' order of saving is the order the listing tests expect.
  void SetUp() override {
    lib = newMemoryLibrary();
    lib->setDefaultUnit(orvilib::Unit::create(L"mm", 0.001, orvilib::Measure::create(L"LENGTH")));
    lib->setDefaultUnit(orvilib::Unit::create(L"m2", 1.0, orvilib::Measure::create(L"AREA")));
    acme = saveNamespace(lib, L"Acme");
    other = saveNamespace(lib, L"Other");
    // Kept with no set so that the used-namespace list (2) and the full list (3) differ.
    saveNamespace(lib, L"Empty");  // owns no set
    fire = saveSet(lib, acme, L"Fire", {lineClass()}, {L"Rating", L"Class"});
    saveSet(lib, other, L"Loads", {lineClass(), circleClass()}, {L"Weight"});
    // The trailing true makes this set per-instance: the listing test shows it is left out of
    // per-class lookups unless its key is among the attached ones.
    saveSet(lib, acme, L"PerInstance", {lineClass()}, {}, true);
    wrapper = Library::get(lib);
    // ilib does not keep wrapper alive: once the fixture's pointer is reset,
    // ilib->library<Library>() answers empty, which the last test depends on.
    ilib = ILibrary::create(wrapper);
  }
  std::shared_ptr<IPropertySet> setNamed(const wchar_t* name) {
    // Looks up by set name inside the Acme namespace only.
    return ilib->propertySet(OdString(name), acme->id());
  }
  static std::vector<OdString> namesOf(const ILibrary::PropertySets& sets) {
    std::vector<OdString> out;
    for (const auto& s : sets) out.push_back(s->name());
    return out;
  }

  LibraryPtr lib;
  NsPtr acme, other;
  SetPtr fire;
  std::shared_ptr<Library> wrapper;
  std::shared_ptr<ILibrary> ilib;
};

TEST_F(InterfacesTest, CreateOfNothingIsEmpty) {
  // Every create given nothing returns an empty pointer rather than a wrapper around null.
  EXPECT_FALSE(ILibrary::create(std::shared_ptr<Library>()));
  EXPECT_FALSE(IPropertySet::create(static_cast<const orvilib::PropertySet*>(nullptr)));
  EXPECT_FALSE(IPropertyNamespace::create(static_cast<const orvilib::PropertyNamespace*>(nullptr)));
  EXPECT_FALSE(
      IPropertyDefinition::create(static_cast<const orvilib::PropertyDefinition*>(nullptr)));
  EXPECT_FALSE(IValueDefinition::create(static_cast<const orvilib::ValueDefinition*>(nullptr)));
  EXPECT_FALSE(IUnit::create(static_cast<const orvilib::Unit*>(nullptr)));
  EXPECT_EQ(ilib->library<Library>(), wrapper);
}

TEST_F(InterfacesTest, PropertyDefinitionForwardsToTheDomainObject) {
  auto def = fire->property_definitions().front();
  def->set_label(L"Fire rating");
  def->set_description(L"minutes");
  // The default is stored as an int though the definition's type is double; defaultValue below
  // tells the two apart.
  def->set_default_value<int>(30);
  def->set_unit(lib->defaultUnit(L"LENGTH"));
  const std::shared_ptr<IPropertyDefinition> d = IPropertyDefinition::create(def.get());

  EXPECT_EQ(d->id(), def->id());
  EXPECT_EQ(d->name(), OdString(L"Rating"));
  EXPECT_EQ(d->namespaceName(), OdString(L"Acme"));
  EXPECT_TRUE(d->namespaceVisible());
  EXPECT_TRUE(d->hasLabel());
  EXPECT_EQ(d->displayName(), OdString(L"Fire rating"));
  EXPECT_EQ(d->description(), OdString(L"minutes"));
  EXPECT_EQ(d->type(), PropertyType::Single(PropertyType::kDouble));
  EXPECT_EQ(d->dbType(), DbPropertyType::get<double>());
  EXPECT_EQ(d->objectType(), ObjectTypeWrapper::PropertyDefinition);
  ASSERT_TRUE(d->unit());
  EXPECT_EQ(d->unit()->measureName(), OdString(L"LENGTH"));
  int i = 0;
  double x = 0;
  // The int overload finds the stored 30, while the double overload returns false, so no
  // conversion between value types is done.
  EXPECT_TRUE(d->defaultValue(i));
  EXPECT_EQ(i, 30);
  EXPECT_FALSE(d->defaultValue(x));
  EXPECT_EQ(PropertyKey(*d), PropertyKey(L"Acme", L"Rating"));
  // A property key's string form is the name, a tilde, then the namespace.
  EXPECT_EQ(PropertyKey(*d).str(), OdString(L"Rating~Acme"));

  // Edits made through the interface land on the domain object def, which the checks below read
  // directly.
  d->clearLabel();
  d->setName(L"Resistance");
  d->setType(PropertyType::Single(PropertyType::kInt32));
  d->setTypeSpec(L"0..240");
  EXPECT_FALSE(def->has_label());
  EXPECT_EQ(d->displayName(), OdString(L"Resistance"));
  EXPECT_EQ(def->type(), orvilib::PropertyType::single(orvilib::PropertyType::kInt32));
  EXPECT_EQ(def->type_spec(), OdString(L"0..240"));
  // dbType follows the type just set, int instead of double.
  EXPECT_EQ(d->dbType(), DbPropertyType::get<int>());

  // shared_from_this of the interface shares the object's own control block.
  const std::shared_ptr<IPropertyDefinition> again = d->shared_from_this();
  EXPECT_EQ(again, d);
  // A count of 2, for d and again, shows shared_from_this shares d's control block instead of
  // making a second owner.
  EXPECT_EQ(d.use_count(), 2);
}

TEST_F(InterfacesTest, ADefinitionAnswersItsNamespacesVisibilityApartFromItsOwn) {
  // In each case the namespace's flag and the definition's flag differ, so a getter reading the
  // wrong object gives the wrong answer.
  const struct {
    const wchar_t* ns;
    bool nsVisible, defVisible;
  } cases[] = {{L"Hidden", false, true}, {L"Shown", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(OdString(c.ns).toUtf8());
    auto ns = orvilib::PropertyNamespace::create(c.ns);
    ns->set_visible(c.nsVisible);
    ns = lib->save(ns);
    auto set = orvilib::PropertySet::create(ns, L"Set");
    set->insert_entity_type(lineClass());
    const auto type = orvilib::PropertyType::single(orvilib::PropertyType::kDouble);
    // Both a stored and a computed definition are made, so both interface kinds are checked.
    set->append_property_definition(L"Stored", type)->set_visible(c.defVisible);
    set->append_value_definition(L"Computed", type)->set_visible(c.defVisible);
    lib->save(set);

    const auto iset = ilib->propertySet(OdString(L"Set"), ns->id());
    ASSERT_TRUE(iset);
    ASSERT_EQ(iset->propertyDefinitions().size(), 1u);
    ASSERT_EQ(iset->valueDefinitions().size(), 1u);
    const std::shared_ptr<IAbstractDefinition> defs[] = {iset->propertyDefinitions()[0],
                                                         iset->valueDefinitions()[0]};
    for (const auto& d : defs) {
      EXPECT_EQ(d->visible(), c.defVisible);
      EXPECT_EQ(d->namespaceVisible(), c.nsVisible);
    }
  }
}

// Every overload answers through the interface: acceptsValue takes every value, value
// computes none.
template <class T>
DynamicProperty::Result computeOne(const IValueDefinition& v) {
  // A default-constructed output with no object and no context: every overload must answer
  // TypeMismatch for it.
  T out{};
  return v.value(out, OdDbObjectPtr(), nullptr);
}
template <class... Ts>
void callEveryOverload(const IPropertyDefinition& p, const IValueDefinition& v,
                       tdx::DbTypeList<Ts...>) {
  // One acceptsValue call per type in the list, each with a default-constructed value.
  const bool accepted[] = {p.acceptsValue(Ts())...};
  for (bool a : accepted) EXPECT_TRUE(a);
  const DynamicProperty::Result computed[] = {computeOne<Ts>(v)...};
  for (DynamicProperty::Result r : computed) EXPECT_EQ(r, DynamicProperty::TypeMismatch);
}

TEST_F(InterfacesTest, PerTypeFamiliesAnswerForEveryType) {
  auto value = orvilib::ValueDefinition::create(
      acme, L"Area", orvilib::PropertyType::single(orvilib::PropertyType::kDouble));
  value->set_value_spec(L"area()");
  value = lib->save(value);
  const auto p = IPropertyDefinition::create(fire->property_definitions().front().get());
  const auto v = IValueDefinition::create(value.get());
  callEveryOverload(*p, *v, DefinitionOverloadTypes());

  EXPECT_EQ(v->objectType(), ObjectTypeWrapper::ValueDefinition);
  EXPECT_EQ(v->valueSpec(), OdString(L"area()"));
  EXPECT_EQ(PropertyKey(*v), PropertyKey(L"Acme", L"Area"));
  // The unit goes in through an IUnit wrapper and must reach the domain value definition.
  v->setUnit(IUnit::create(lib->defaultUnit(L"AREA").get()));
  ASSERT_TRUE(value->unit());
  EXPECT_EQ(value->unit()->measure()->name(), OdString(L"AREA"));
  // Not a unit: ignored.
  v->setUnit(nullptr);
  EXPECT_TRUE(value->unit());
}

TEST_F(InterfacesTest, PropertySetForwardsAndEdits) {
  std::shared_ptr<IPropertySet> set = setNamed(L"Fire");
  ASSERT_TRUE(set);
  EXPECT_EQ(set->id(), fire->id());
  EXPECT_EQ(set->namespaceName(), OdString(L"Acme"));
  EXPECT_EQ(set->propertyNamespace()->name(), OdString(L"Acme"));
  EXPECT_FALSE(set->perInstance());
  ASSERT_EQ(set->entityTypes().size(), 1u);
  EXPECT_EQ(set->entityTypes()[0], lineClass());

  // The line class is already listed, so the insert returns false; the circle class is new.
  EXPECT_FALSE(set->insertEntityType(lineClass()));
  EXPECT_TRUE(set->insertEntityType(circleClass()));
  auto added = set->appendPropertyDefinition(L"Smoke", PropertyType::Single(PropertyType::kBool));
  ASSERT_TRUE(added);
  EXPECT_EQ(added->namespaceName(), OdString(L"Acme"));
  auto computed =
      set->appendValueDefinition(L"Length", PropertyType::Single(PropertyType::kDouble));
  ASSERT_TRUE(computed);
  // The definitions are Rating, Class, Smoke; swapping 0 and 2 gives Smoke, Class, Rating, and
  // index 3 is past the end so that swap fails.
  EXPECT_TRUE(set->swapPropertyDefinitions(0, 2));
  EXPECT_FALSE(set->swapPropertyDefinitions(0, 3));
  // After the swap, index 1 is Class, which leaves Smoke, Rating as checked below; value
  // definitions sit in their own list and do not shift these indexes.
  set->removeDefinition(set->propertyDefinitions()[1]);  // Class
  set->setLabel(L"Fire safety");
  // Only save writes the edited set back to the library through ilib.
  set->save(ilib);

  // What the library stored.
  const auto stored = lib->get<orvilib::PropertySet>(fire->id());
  EXPECT_EQ(stored->label(), OdString(L"Fire safety"));
  EXPECT_EQ(stored->entity_types().size(), 2u);
  std::vector<OdString> defs;
  for (const auto& d : stored->property_definitions()) defs.push_back(d->name());
  EXPECT_EQ(defs, (std::vector<OdString>{L"Smoke", L"Rating"}));
  ASSERT_EQ(stored->value_definitions().size(), 1u);
  EXPECT_EQ(stored->value_definitions()[0]->name(), OdString(L"Length"));

  // Clearing empties both the property and value lists of the interface object.
  set->clearDefinitions();
  EXPECT_TRUE(set->propertyDefinitions().empty());
  EXPECT_TRUE(set->valueDefinitions().empty());
}

TEST_F(InterfacesTest, LibraryListsAndLookups) {
  ILibrary::PropertySets sets;
  // Only sets owned by Acme come back, in the order they were saved.
  ilib->propertySets(sets, IPropertyNamespace::create(acme.get()));
  EXPECT_EQ(namesOf(sets), (std::vector<OdString>{L"Fire", L"PerInstance"}));

  sets.clear();
  // This per-class overload includes the per-instance set; the overload with an attached list
  // below leaves it out unless its key is attached.
  ilib->propertySets(sets, OdDbLine::desc(), OdString());
  EXPECT_EQ(namesOf(sets), (std::vector<OdString>{L"Fire", L"Loads", L"PerInstance"}));
  sets.clear();
  ilib->propertySets(sets, OdDbLine::desc(), OdArray<OdString>(), OdString());
  EXPECT_EQ(namesOf(sets), (std::vector<OdString>{L"Fire", L"Loads"}));
  sets.clear();
  OdArray<OdString> attached;
  // The attached entry is the key string PerInstance~Acme, which brings the per-instance set back
  // into the list.
  attached.push_back(PropertyKey(L"Acme", L"PerInstance").str());
  ilib->propertySets(sets, OdDbLine::desc(), attached, OdString());
  EXPECT_EQ(namesOf(sets), (std::vector<OdString>{L"Fire", L"Loads", L"PerInstance"}));

  ILibrary::PropertyNamespaces used, all;
  ilib->usedPropertyNamespaces(used);
  ilib->propertyNamespaces(all);
  ASSERT_EQ(used.size(), 2u);
  EXPECT_EQ(used[0]->name(), OdString(L"Acme"));
  EXPECT_EQ(used[1]->name(), OdString(L"Other"));
  EXPECT_EQ(all.size(), 3u);  // Empty owns no set

  EXPECT_EQ(ilib->propertySet(fire->id())->name(), OdString(L"Fire"));
  EXPECT_EQ(static_cast<ILibrary&>(*ilib).propertySet(fire->id())->name(), OdString(L"Fire"));
  // No set has id 0, so the lookup is empty.
  EXPECT_FALSE(std::as_const(*ilib).propertySet(0u));
  EXPECT_EQ(std::as_const(*ilib).propertyNamespace(acme->id())->name(), OdString(L"Acme"));
  const auto ratingId = fire->property_definitions().front()->id();
  EXPECT_EQ(std::as_const(*ilib).propertyDefinition(ratingId)->name(), OdString(L"Rating"));
  EXPECT_EQ(ilib->propertyDefinition(ratingId)->name(), OdString(L"Rating"));
  EXPECT_FALSE(ilib->propertySet(OdString(L"Nope"), acme->id()));

  const auto ns = IPropertyNamespace::create(acme.get());
  // A taken name gets -2 appended; a free name comes back unchanged.
  EXPECT_EQ(ilib->uniqueSetName(ns, L"Fire"), OdString(L"Fire-2"));
  EXPECT_EQ(ilib->uniqueSetName(ns, L"Smoke"), OdString(L"Smoke"));
  // Property and value definitions are checked apart: Rating is taken among property definitions
  // but free among value definitions.
  EXPECT_EQ(ilib->uniquePropertyDefinitionName(ns, L"Rating"), OdString(L"Rating-2"));
  EXPECT_EQ(ilib->uniqueValueDefinitionName(ns, L"Rating"), OdString(L"Rating"));
  // Not a namespace: nothing to ask.
  EXPECT_EQ(ilib->uniqueSetName(nullptr, L"Fire"), OdString());
  ASSERT_TRUE(ilib->defaultUnit(L"LENGTH"));
  EXPECT_EQ(ilib->defaultUnit(L"LENGTH")->measureName(), OdString(L"LENGTH"));

  OdString filter;
  ilib->fileFilter(filter);
  EXPECT_EQ(filter, OdString(L"XML Files|xml"));
}

TEST_F(InterfacesTest, LibraryWritesAndRemoves) {
  // createPropertySet stores; reload makes the index see it.
  const auto ns = IPropertyNamespace::create(acme.get());
  auto created = ilib->createPropertySet(ns, L"Acoustics");
  ASSERT_TRUE(created);
  EXPECT_NE(created->id(), 0u);
  created->insertEntityType(circleClass());
  // update alone does not refresh the per-class index: Acoustics appears only after reload.
  ilib->update(created);
  ILibrary::PropertySets sets;
  ilib->propertySets(sets, OdDbCircle::desc(), OdString());
  EXPECT_EQ(namesOf(sets), (std::vector<OdString>{L"Loads"}));
  ilib->reload();
  sets.clear();
  ilib->propertySets(sets, OdDbCircle::desc(), OdString());
  EXPECT_EQ(namesOf(sets), (std::vector<OdString>{L"Loads", L"Acoustics"}));

  // add copies an object of another library into this one.
  LibraryPtr elsewhere = newMemoryLibrary();
  SetPtr foreign =
      saveSet(elsewhere, saveNamespace(elsewhere, L"Foreign"), L"Thermal", {lineClass()}, {L"U"});
  // Adding a set from another library brings its namespace Foreign along.
  ilib->add(IPropertySet::create(foreign.get()));
  EXPECT_TRUE(lib->get<orvilib::PropertyNamespace>(orvilib::NameKey(L"Foreign")));

  // Removing definitions (one that a set uses is in use), then keys with their types
  // converted both ways.
  const auto rating = IPropertyDefinition::create(fire->property_definitions().front().get());
  // Rating belongs to the Fire set, so removing it is refused as in use.
  EXPECT_EQ(ilib->remove(rating), orvilib::kInUse);
  const auto loose =
      IPropertyDefinition::create(lib->save(orvilib::PropertyDefinition::create(
                                                acme, L"Loose", orvilib::PropertyType::single(0)))
                                      .get());
  // The first removal succeeds and the second finds nothing left.
  EXPECT_EQ(ilib->remove(loose), orvilib::kRemoved);
  EXPECT_EQ(ilib->remove(loose), orvilib::kNotFound);
  // A null definition answers not found, while a null attribute set is refused.
  EXPECT_EQ(ilib->remove(std::shared_ptr<IPropertyDefinition>()), orvilib::kNotFound);
  EXPECT_EQ(ilib->remove(std::shared_ptr<IAttributeSet>()), orvilib::kRefused);
  const ObjectKey setKey(ObjectTypeWrapper::PropertySet, created->id());
  const ObjectKey missing(ObjectTypeWrapper::PropertyDefinition, 987654);
  std::map<ObjectKey, RemoveResult> results;
  // The key form answers each key separately, so one missing key does not stop the set's removal.
  ilib->remove({setKey, missing}, results);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[setKey], orvilib::kRemoved);
  EXPECT_EQ(results[missing], orvilib::kNotFound);
  EXPECT_FALSE(lib->get<orvilib::PropertySet>(created->id()));
}

TEST_F(InterfacesTest, AGoneWrapperAnswersEmptyAndTouchesNothing) {
  const auto ns = IPropertyNamespace::create(acme.get());
  const auto set = IPropertySet::create(fire.get());
  const auto rating = IPropertyDefinition::create(fire->property_definitions().front().get());
  // Dropping the only owner of the wrapper leaves ilib with no library, so every call below must
  // act on nothing.
  wrapper.reset();
  ASSERT_FALSE(ilib->library<Library>());

  // The list starts with one null entry; a size still of 1 afterwards shows the calls neither
  // cleared nor added.
  ILibrary::PropertySets sets{nullptr};
  ilib->propertySets(sets, ns);
  ilib->propertySets(sets, OdDbLine::desc(), OdString());
  ilib->propertySets(sets, OdDbLine::desc(), OdArray<OdString>(), OdString());
  EXPECT_EQ(sets.size(), 1u);
  ILibrary::PropertyNamespaces namespaces;
  ilib->usedPropertyNamespaces(namespaces);
  ilib->propertyNamespaces(namespaces);
  EXPECT_TRUE(namespaces.empty());
  EXPECT_FALSE(std::as_const(*ilib).propertySet(fire->id()));
  EXPECT_FALSE(ilib->propertySet(fire->id()));
  EXPECT_FALSE(ilib->propertySet(OdString(L"Fire"), acme->id()));
  EXPECT_FALSE(ilib->propertyDefinition(rating->id()));
  EXPECT_FALSE(ilib->defaultUnit(L"LENGTH"));
  EXPECT_EQ(ilib->uniqueSetName(ns, L"Fire"), OdString());
  EXPECT_FALSE(ilib->createPropertySet(ns, L"New"));
  // Import with no library counts zero objects.
  EXPECT_EQ(ilib->importFromXml(L"/no/such.xml", false, nullptr), 0u);
  // The filter keeps its old text, showing fileFilter does not write when the library is gone.
  OdString filter(L"untouched");
  ilib->fileFilter(filter);
  EXPECT_EQ(filter, OdString(L"untouched"));

  // Removals never answer "removed".
  EXPECT_EQ(ilib->remove(rating), orvilib::kNotFound);
  std::map<ObjectKey, RemoveResult> results;
  const ObjectKey key(ObjectTypeWrapper::PropertySet, fire->id());
  ilib->remove({key}, results);
  EXPECT_EQ(results.at(key), orvilib::kNotFound);

  // Writes do nothing: the library still holds what it held.
  set->setLabel(L"Changed");
  ilib->update(set);
  set->save(ilib);
  ilib->reload();
  EXPECT_FALSE(lib->get<orvilib::PropertySet>(fire->id())->has_label());
  EXPECT_TRUE(lib->get<orvilib::PropertyDefinition>(rating->id()));
  EXPECT_FALSE(lib->get<orvilib::PropertySet>(orvilib::DefinitionKey(L"New", acme->id())));
}

}  // namespace
