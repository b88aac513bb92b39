// The library wrapper: its registry, indexes, lists, typed access and unique names.
#include <gtest/gtest.h>

#include "LibraryFixture.h"
#include "ol_db/Library.h"
#include "orvilib/Exception.h"
#include "orvilib/Material.h"

namespace {

using ol_db::Library;
using ol_db::PropertyKey;

// Tests the ol_db::Library wrapper around a domain library. Library::get hands out one shared
// wrapper per library while any holder keeps it alive, and the wrapper indexes namespaces, sets
// and definitions when built or reloaded. Lookups by key ignore the case of the name but not of
// the namespace. Set lists can be filtered by namespace, entity class or named per-instance sets.
// Typed get and save reach the library, and uniqueName probes numbered variants of a taken name.
TEST(WrapperRegistryTest, OneLiveWrapperPerLibrary) {
  LibraryPtr lib = newMemoryLibrary();
  // A null library gives no wrapper.
  EXPECT_FALSE(Library::get(LibraryPtr()));
  std::shared_ptr<Library> a = Library::get(lib);
  ASSERT_TRUE(a);
  EXPECT_EQ(Library::get(lib), a);
  // A const pointer to the same library gets the same wrapper.
  EXPECT_EQ(Library::get(std::shared_ptr<const orvilib::Library>(lib)), a);
  EXPECT_EQ(a->library(), lib);

  // Released by every holder: the next get builds a fresh wrapper that sees new content.
  std::weak_ptr<Library> weak = a;
  // Dropping the last holder ends the wrapper; the expired weak_ptr shows that the registry does
  // not keep it alive.
  a.reset();
  EXPECT_TRUE(weak.expired());
  // Content saved while no wrapper lives shows up in the next wrapper.
  saveSet(lib, saveNamespace(lib, L"Acme"), L"Fire", {lineClass()}, {L"Rating"});
  std::shared_ptr<Library> b = Library::get(lib);
  EXPECT_TRUE(b->propertyDefinition(PropertyKey(L"Acme", L"Rating")));
}

TEST(WrapperRegistryTest, WrappersOfDifferentLibrariesAreDistinct) {
  LibraryPtr one = newMemoryLibrary(), two = newMemoryLibrary();
  EXPECT_NE(Library::get(one), Library::get(two));
}

class WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "Acme" and "ACME" differ only in case, which lets the case rules be seen. Fire and Orphan
    // list an entity class that is not registered, and PerA and PerB are per-instance sets.
    lib = newMemoryLibrary();
    acme = saveNamespace(lib, L"Acme");
    upper = saveNamespace(lib, L"ACME");
    saveNamespace(lib, L"Empty");  // a namespace without sets
    fire = saveSet(lib, acme, L"Fire", {lineClass(), L"NoSuchEntityClass"}, {L"Rating", L"Class"});
    saveSet(lib, upper, L"Loads", {lineClass(), circleClass()}, {L"Weight"});
    orphan = saveSet(lib, acme, L"Orphan", {L"NoSuchEntityClass"}, {L"Note"});
    perA = saveSet(lib, acme, L"PerA", {circleClass()}, {}, true);
    perB = saveSet(lib, upper, L"PerB", {circleClass()}, {}, true);
    value = orvilib::ValueDefinition::create(
        acme, L"Area", orvilib::PropertyType::single(orvilib::PropertyType::kDouble));
    // save returns the stored object, which replaces the local one.
    value = lib->save(value);
    // The wrapper is built last, so its indexes see everything above.
    wrapper = Library::get(lib);
  }
  std::vector<OdString> names(const Library::ConstSets& sets) const {
    std::vector<OdString> out;
    for (const auto& s : sets) out.push_back(s->name());
    return out;
  }

  LibraryPtr lib;
  NsPtr acme, upper;
  SetPtr fire, orphan, perA, perB;
  ZrSmartPtr<orvilib::ValueDefinition> value;
  std::shared_ptr<Library> wrapper;
};

TEST_F(WrapperTest, LookupByKeyIgnoresTheCaseOfTheNameButNotOfTheNamespace) {
  const orvilib::PropertyDefinition* rating =
      wrapper->propertyDefinition(PropertyKey(L"Acme", L"Rating"));
  ASSERT_TRUE(rating);
  EXPECT_EQ(rating->name(), OdString(L"Rating"));
  EXPECT_EQ(wrapper->propertyDefinition(PropertyKey(L"Acme", L"rATING")), rating);
  // "acme" matches neither "Acme" nor "ACME" with case, so the lookup misses.
  EXPECT_FALSE(wrapper->propertyDefinition(PropertyKey(L"acme", L"Rating")));
  EXPECT_TRUE(wrapper->propertyDefinition(PropertyKey(L"ACME", L"weight")));
  // Weight lives in ACME, so the case of the namespace decides which namespace is meant.
  EXPECT_FALSE(wrapper->propertyDefinition(PropertyKey(L"Acme", L"Weight")));

  ASSERT_TRUE(wrapper->propertySet(PropertyKey(L"Acme", L"fire")));
  EXPECT_EQ(wrapper->propertySet(PropertyKey(L"Acme", L"fire"))->id(), fire->id());
  EXPECT_FALSE(wrapper->propertySet(PropertyKey(L"acme", L"Fire")));

  // Definition names ignore case here too.
  EXPECT_TRUE(wrapper->valueDefinition(PropertyKey(L"Acme", L"AREA")));
  EXPECT_FALSE(
      wrapper->valueDefinition(PropertyKey(L"Acme", L"Rating")));  // not a value definition
}

TEST_F(WrapperTest, LookupById) {
  const orvilib::PropertyDefinition* rating =
      wrapper->propertyDefinition(PropertyKey(L"Acme", L"Rating"));
  ASSERT_TRUE(rating);
  EXPECT_EQ(wrapper->propertyDefinition(rating->id()), rating);
  EXPECT_EQ(wrapper->valueDefinition(value->id())->name(), OdString(L"Area"));
  // Id 0 finds nothing.
  EXPECT_FALSE(wrapper->propertyDefinition(0u));
  EXPECT_FALSE(wrapper->valueDefinition(0u));
  // A property definition's id does not find it as a value definition.
  EXPECT_FALSE(wrapper->valueDefinition(rating->id()));
}

TEST_F(WrapperTest, NamespacesAreThoseWithSetsInNameOrder) {
  EXPECT_EQ(wrapper->propertyNamespace(L"Acme"),
            wrapper->propertySet(PropertyKey(L"Acme", L"Fire"))->property_namespace().get());
  // A namespace without sets is not indexed, though the library holds it.
  EXPECT_FALSE(wrapper->propertyNamespace(L"Empty"));
  EXPECT_FALSE(wrapper->propertyNamespace(L"acme"));
  Library::ConstNamespaces out;
  wrapper->propertyNamespaces(out);
  ASSERT_EQ(out.size(), 2u);
  // 'C' (0x43) is below 'c' (0x63), so "ACME" precedes "Acme", unlike in the case-insensitive name
  // order.
  EXPECT_EQ(out[0]->name(), OdString(L"ACME"));  // code unit order
  EXPECT_EQ(out[1]->name(), OdString(L"Acme"));
}

TEST_F(WrapperTest, SetsOfUnregisteredEntityClassesAreListedButInNoClassList) {
  // The full list includes Orphan, whose only entity class is not registered.
  EXPECT_EQ(names(wrapper->propertySets()),
            (std::vector<OdString>{L"Fire", L"Loads", L"Orphan", L"PerA", L"PerB"}));
  Library::ConstSets byNs;
  wrapper->propertySets(byNs, acme.get());
  EXPECT_EQ(names(byNs), (std::vector<OdString>{L"Fire", L"Orphan", L"PerA"}));

  Library::ConstSets lines;
  wrapper->propertySets(lines, OdDbLine::desc());
  // Fire appears because it also lists the line class; Orphan appears in no class list.
  EXPECT_EQ(names(lines), (std::vector<OdString>{L"Fire", L"Loads"}));
  Library::ConstSets none;
  // A null class gives an empty list.
  wrapper->propertySets(none, static_cast<const OdRxClass*>(nullptr));
  EXPECT_TRUE(none.empty());
}

TEST_F(WrapperTest, SetListsAppendReplaceAndFilter) {
  // By namespace: replaces the output; a null namespace or one without sets leaves it alone.
  Library::ConstSets out = {fire};
  // The output is replaced, so fire is no longer in it.
  wrapper->propertySets(out, upper.get());
  EXPECT_EQ(names(out), (std::vector<OdString>{L"Loads", L"PerB"}));
  wrapper->propertySets(out, static_cast<const orvilib::PropertyNamespace*>(nullptr));
  EXPECT_EQ(out.size(), 2u);

  // By class and namespace: appended, only the namespace named exactly like `ns`.
  Library::ConstSets circles = {orphan};
  // This form appends after Orphan, which was already there.
  wrapper->propertySets(circles, OdDbCircle::desc(), upper.get());
  EXPECT_EQ(names(circles), (std::vector<OdString>{L"Orphan", L"Loads", L"PerB"}));
  wrapper->propertySets(circles, OdDbCircle::desc(),
                        static_cast<const orvilib::PropertyNamespace*>(nullptr));
  EXPECT_EQ(circles.size(), 3u);
}

TEST_F(WrapperTest, PerInstanceSetsStayOnlyWhenNamed) {
  struct Case {
    std::vector<const wchar_t*> names;
    std::vector<OdString> expected;
  } cases[] = {
      {{}, {L"Loads"}},
      {{L"PerA~Acme"}, {L"Loads", L"PerA"}},
      {{L"PerB~ACME", L"PerA~Acme"}, {L"Loads", L"PerA", L"PerB"}},
      {{L"pera~Acme", L"PerB~Acme"}, {L"Loads"}},  // exact comparison
  };
  // The circle sets are Loads, PerA and PerB. Per-instance sets stay only when their exact
  // "name~namespace" text is in the list.
  for (const Case& c : cases) {
    OdArray<OdString> keys;
    for (const wchar_t* n : c.names) keys.append(n);
    Library::ConstSets out;
    wrapper->propertySets(out, OdDbCircle::desc(), keys);
    EXPECT_EQ(names(out), c.expected) << c.names.size() << " names";
  }
}

TEST_F(WrapperTest, IndexesFollowTheLibraryOnlyAfterReload) {
  saveSet(lib, acme, L"Late", {lineClass()}, {L"Added"});
  // The new set is not seen until reload.
  EXPECT_FALSE(wrapper->propertyDefinition(PropertyKey(L"Acme", L"Added")));
  wrapper->reload();
  EXPECT_TRUE(wrapper->propertyDefinition(PropertyKey(L"Acme", L"Added")));
  Library::ConstSets lines;
  wrapper->propertySets(lines, OdDbLine::desc());
  EXPECT_EQ(names(lines), (std::vector<OdString>{L"Fire", L"Loads", L"Late"}));
}

TEST_F(WrapperTest, TypedGetAndSave) {
  EXPECT_FALSE(wrapper->get<orvilib::PropertyNamespace>(0u));
  EXPECT_EQ(wrapper->get<orvilib::PropertyNamespace>(acme->id())->name(), OdString(L"Acme"));
  // DefinitionKey pairs the set name with its namespace id.
  EXPECT_EQ(wrapper->get<orvilib::PropertySet>(orvilib::DefinitionKey(L"Fire", acme->id()))->id(),
            fire->id());
  EXPECT_FALSE(wrapper->get<orvilib::Material>(orvilib::NameKey(L"Brick")));

  // Saving an object of another library stores a copy here and records it in the mapping.
  LibraryPtr other = newMemoryLibrary();
  ZrSmartPtr<orvilib::Material> brick = other->save(orvilib::Material::create(L"Brick"));
  // The mapping targets this library and records the new id of each object copied in.
  orvilib::IdMapping mapping(lib.get());
  ZrSmartPtr<orvilib::Material> copy = wrapper->save(brick, mapping);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->belongsTo(lib.get()));
  EXPECT_EQ(mapping.find(other.get(), orvilib::kMaterial, brick->id()), copy->id());
  const ZrSmartPtr<const orvilib::Material> constBrick = brick;
  LibraryPtr third = newMemoryLibrary();
  // A const object can be saved through the wrapper of a third library too.
  ZrSmartPtr<const orvilib::Material> constCopy = Library::get(third)->save(constBrick);
  ASSERT_TRUE(constCopy);
  EXPECT_TRUE(constCopy->belongsTo(third.get()));

  // A null object throws the domain exception.
  EXPECT_THROW(wrapper->save(ZrSmartPtr<orvilib::Material>()), orvilib::Exception);
}

TEST(WrapperUniqueNameTest, NumbersFromTheStemOfTheName) {
  LibraryPtr lib = newMemoryLibrary();
  for (const wchar_t* taken :
       {L"Wall", L"Pipe-12", L"Beam-A", L"Slab", L"Slab-2", L"Col-7", L"Col-"})
    saveNamespace(lib, taken);
  std::shared_ptr<Library> w = Library::get(lib);
  struct Case {
    const wchar_t* name;
    const wchar_t* unique;
  } cases[] = {
      {L"Door", L"Door"},   {L"Wall", L"Wall-2"}, {L"Pipe-12", L"Pipe-2"}, {L"Beam-A", L"Beam-A-2"},
      {L"Slab", L"Slab-3"}, {L"Col-7", L"Col-2"}, {L"Col-", L"Col--2"},    {L"wall", L"wall"},
  };
  // A trailing "-digits" is dropped before numbering, so "Pipe-12" becomes "Pipe-2" and "Col-7"
  // becomes "Col-2". A non-numeric suffix stays, giving "Beam-A-2", and "Col-" gets "Col--2".
  // "Slab-2" being taken pushes "Slab" to "Slab-3", and "wall" is free because names compare with
  // case.
  for (const Case& c : cases)
    EXPECT_EQ(w->uniqueName<orvilib::PropertyNamespace>(orvilib::NameKey(c.name)),
              OdString(c.unique))
        << OdString(c.name).toUtf8();

  // Keys with further fields keep them while probing: the same name in another namespace is free.
  NsPtr wall = lib->get<orvilib::PropertyNamespace>(orvilib::NameKey(L"Wall"));
  // The variable door holds the Slab namespace, where no set named Fire exists.
  NsPtr door = lib->get<orvilib::PropertyNamespace>(orvilib::NameKey(L"Slab"));
  saveSet(lib, wall, L"Fire", {});
  EXPECT_EQ(w->uniqueName<orvilib::PropertySet>(orvilib::DefinitionKey(L"Fire", wall->id())),
            OdString(L"Fire-2"));
  EXPECT_EQ(w->uniqueName<orvilib::PropertySet>(orvilib::DefinitionKey(L"Fire", door->id())),
            OdString(L"Fire"));
}

}  // namespace
