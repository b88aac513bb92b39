// Removing objects: the reactor's question, the remove handler for objects in use,
// cascades, and every notification in order.

#include "LibraryFixture.h"

using namespace orvilib;
using orvilib_test::LibraryTest;
using orvilib_test::RecordingReactor;

namespace {
// Formats a type and id the way RecordingReactor writes them into its log, so expected entries can
// be built.
std::string key(ObjectType t, unsigned int id) { return RecordingReactor::key(ObjectKey(t, id)); }

// Records the remove handler's questions and answers them.
struct Handler {
  // Points to the caller's vector, which collects one line per question.
  std::vector<std::string>* log;
  RemoveResolution answer;
  // Logs "removed used by user" and gives the same fixed answer to every question.
  RemoveResolution operator()(const Object* removed, const Object* user) const {
    log->push_back(key(removed->objectType(), removed->id()) + " used by " +
                   key(user->objectType(), user->id()));
    return answer;
  }
};
}  // namespace

// A save logs a saved notice for the referenced material type before the one for the material.
// After all saved notices come the modified notices, one per object type touched.
TEST_F(LibraryTest, NotificationsFollowTheCommitInOrder) {
  auto lib = newLibrary();
  RecordingReactor reactor;
  LibraryManager::instance().setReactor(&reactor);
  auto m = Material::create(L"Steel");
  m->set_type(MaterialType::create(L"Metal"));
  lib->save(m);
  const std::string type = key(kMaterialType, m->type()->id()), mat = key(kMaterial, m->id());
  EXPECT_EQ(reactor.log, (std::vector<std::string>{"saved " + type, "saved " + mat, "modified 3",
                                                   "modified 4"}));

  reactor.log.clear();
  {
    // Leaving this scope without commit rolls the transaction back, and the reactor hears nothing
    // at all.
    Library::Transaction t(*lib);
    lib->save(Material::create(L"A"));
    EXPECT_TRUE(reactor.log.empty()) << "nothing is told before the commit";
  }
  EXPECT_TRUE(reactor.log.empty()) << "nor after a rollback";
  {
    Library::Transaction t(*lib);
    lib->save(Material::create(L"A"));
    lib->save(Material::create(L"B"));
    t.commit();
  }
  // The commit of two saves gives 3 entries: two saved notices and a single modified notice for
  // their common type.
  ASSERT_EQ(reactor.log.size(), 3u);
  EXPECT_EQ(reactor.log[2], "modified 4") << "once per type";

  reactor.log.clear();
  EXPECT_EQ(lib->remove(lib->get<Material>(NameKey(L"A"))), kRemoved);
  ASSERT_EQ(reactor.log.size(), 3u);
  // Only the prefix is compared, because the object's id follows it. The order is the question,
  // then the removal, then modified.
  EXPECT_EQ(reactor.log[0].substr(0, 9), "remove? 4");
  EXPECT_EQ(reactor.log[1].substr(0, 9), "removed 4");
  EXPECT_EQ(reactor.log[2], "modified 4");
}

TEST_F(LibraryTest, AnObjectionKeepsTheObject) {
  auto lib = newLibrary();
  RecordingReactor reactor;
  // When the reactor objects, remove returns kRefused. Only the question is logged, and the object
  // stays in the library and still belongs to it.
  reactor.answer = kRemoveObjected;
  LibraryManager::instance().setReactor(&reactor);
  auto m = lib->save(Material::create(L"Steel"));
  reactor.log.clear();
  EXPECT_EQ(lib->remove(m), kRefused);
  EXPECT_EQ(reactor.log, (std::vector<std::string>{"remove? " + key(kMaterial, m->id())}));
  EXPECT_TRUE(lib->get<Material>(m->id()));
  EXPECT_TRUE(m->belongsTo(lib.get()));
}

TEST_F(LibraryTest, ObjectsInUseAreRemovedOnlyWhenTheUsersAgree) {
  auto lib = newLibrary();
  auto brick = Material::create(L"Brick");
  auto colour = CustomProperty::create(L"Colour", kMaterial);
  brick->set_custom_value(colour, L"red");
  auto wall = Composition::create(L"Wall");
  wall->append_ply(Ply(brick, 100));
  wall->append_ply(Ply(brick, 50));
  lib->save(wall);
  auto line = lib->save(EntityType::create(L"OdDbLine"));
  auto set = PropertySet::create(PropertyNamespace::create(L"NS"), L"S");
  set->insert_entity_type(L"OdDbLine");
  set->insert_entity_type(L"OdDbArc");
  lib->save(set);

  // The brick is used by the wall. Without a handler, remove returns kInUse and the brick stays.
  EXPECT_EQ(lib->remove(brick), kInUse) << "without a handler nobody agrees";
  std::vector<std::string> questions;
  EXPECT_EQ(lib->remove(brick, Handler{&questions, kRemoveObjected}), kInUse);
  EXPECT_EQ(questions.size(), 1u) << "the first objection ends the questions";
  EXPECT_EQ(lib->get<Composition>(wall->id())->ply(0).material->id(), brick->id());

  questions.clear();
  const std::string brickKey = key(kMaterial, brick->id());
  // The wall refers to the brick through two plies, yet the handler is asked once, for the wall.
  // When it agrees, the plies stay with no material, and the removed brick's id goes back to 0.
  EXPECT_EQ(lib->remove(brick, Handler{&questions, kRemoveAgreed}), kRemoved);
  EXPECT_EQ(questions,
            (std::vector<std::string>{brickKey + " used by " + key(kComposition, wall->id())}))
      << "one question per user, not per reference";
  auto w = lib->get<Composition>(wall->id());
  ASSERT_EQ(w->plies_size(), 2u) << "the plies stay, without material";
  EXPECT_FALSE(w->ply(0).material);
  EXPECT_EQ(brick->id(), 0u) << "the removed object is new again";

  auto stone = Material::create(L"Stone");
  stone->set_custom_value(colour, L"grey");
  lib->save(stone);
  // With FixedRemoveReactor<0> the removal goes through, as kRemoved shows. Removing the custom
  // property also clears the values it had on the stone.
  EXPECT_EQ(lib->remove(lib->get<CustomProperty>(NameTypeKey(L"Colour", kMaterial)),
                        Library::FixedRemoveReactor<0>()),
            kRemoved);
  EXPECT_TRUE(lib->get<Material>(stone->id())->custom_values().empty());

  // Removing an entity type takes it out of the property set's list and keeps the other type.
  EXPECT_EQ(lib->remove(line, Library::FixedRemoveReactor<0>()), kRemoved);
  auto types = lib->get<PropertySet>(set->id())->entity_types();
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0]->name(), OdString(L"OdDbArc"));
}

TEST_F(LibraryTest, WhatCannotExistWithoutTheRemovedObjectGoesWithIt) {
  auto lib = newLibrary();
  RecordingReactor reactor;
  LibraryManager::instance().setReactor(&reactor);
  auto length = Measure::create(L"LENGTH");
  auto mm = Unit::create(L"mm", 0.001, length);
  lib->setDefaultUnit(mm);
  lib->save(Unit::create(L"m", 1.0, length));
  auto set = PropertySet::create(PropertyNamespace::create(L"NS"), L"S");
  set->append_property_definition(L"Width", PropertyType::single(PropertyType::kDouble))
      ->set_unit(mm);
  lib->save(set);
  auto ns = set->property_namespace();
  reactor.log.clear();

  std::vector<std::string> questions;
  // Removing the measure takes both units with it, since units need their measure. The default
  // unit for LENGTH is unset as a result. The definition's optional unit reference is only
  // dropped, and the definition stays.
  EXPECT_EQ(lib->remove(lib->get<Measure>(NameKey(L"LENGTH")), Handler{&questions, kRemoveAgreed}),
            kRemoved);
  EXPECT_EQ(count<Unit>(lib), 0u);
  EXPECT_FALSE(lib->defaultUnit(L"LENGTH"));
  auto width = lib->get<PropertyDefinition>(DefinitionKey(L"Width", ns->id()));
  ASSERT_TRUE(width);
  EXPECT_FALSE(width->unit()) << "an optional reference is dropped";
  EXPECT_EQ(questions.size(), 3u);  // two units use the measure, a definition uses mm
  EXPECT_EQ(std::count_if(reactor.log.begin(), reactor.log.end(),
                          [](const std::string& s) { return s.rfind("remove? ", 0) == 0; }),
            3)
      << "every removed object is asked about";

  // Removing the namespace takes the property set and all its definitions with it.
  EXPECT_EQ(lib->remove(ns, Library::FixedRemoveReactor<0>()), kRemoved);
  EXPECT_EQ(count<PropertySet>(lib), 0u);
  EXPECT_EQ(count<AbstractDefinition>(lib), 0u);
}

TEST_F(LibraryTest, ObjectsRemovedTogetherDoNotBlockEachOther) {
  auto lib = newLibrary();
  auto brick = Material::create(L"Brick");
  auto wall = Composition::create(L"Wall");
  wall->append_ply(Ply(brick, 100));
  lib->save(wall);
  auto stone = lib->save(Material::create(L"Stone"));
  auto pier = Composition::create(L"Pier");
  pier->append_ply(Ply(stone, 100));
  lib->save(pier);

  std::vector<std::string> questions;
  std::map<ObjectKey, RemoveResult> results;
  const std::set<ObjectKey> keys = {brick->objectKey(), wall->objectKey(), stone->objectKey(),
                                    ObjectKey(kMaterial, 999)};
  // The brick and the wall are removed together, so the wall's use of the brick blocks nothing.
  // The stone's user, the pier, is not in the set, and the one question, about the stone, is
  // answered with an objection, so the stone stays in use. Id 999 names no object and gives
  // kNotFound.
  lib->remove(keys, results, Handler{&questions, kRemoveObjected});
  EXPECT_EQ(results[brick->objectKey()], kRemoved);
  EXPECT_EQ(results[wall->objectKey()], kRemoved);
  EXPECT_EQ(results[stone->objectKey()], kInUse) << "the pier is not removed and objects";
  EXPECT_EQ(results[ObjectKey(kMaterial, 999)], kNotFound);
  EXPECT_EQ(questions.size(), 1u);
  EXPECT_EQ(count<Material>(lib), 1u);
  EXPECT_EQ(count<Composition>(lib), 1u);
}

TEST_F(LibraryTest, ObjectReactorsHearTheirObjects) {
  struct Recorder : ObjectReactor {
    std::vector<std::string> log;
    void modified(const Object*) override { log.push_back("modified"); }
    void saved(const Object*) override { log.push_back("saved"); }
    void erased(const Object*) override { log.push_back("erased"); }
    void goodbye(const Object*) override { log.push_back("goodbye"); }
  };
  auto lib = newLibrary();
  Recorder r;
  {
    auto m = Material::create(L"Steel");
    // Watching the same object twice still logs each event once.
    r.watch(m.get());
    r.watch(m.get());
    m->set_description(L"x");
    lib->save(m);
    lib->remove(m);
    // After the removal the recorder is still registered as watching the object.
    EXPECT_TRUE(r.isWatching(m.get()));
  }
  // The goodbye comes when the object goes out of scope, after the erase.
  EXPECT_EQ(r.log, (std::vector<std::string>{"modified", "saved", "erased", "goodbye"}));
  {
    auto m = Material::create(L"Iron");
    auto early = std::make_unique<Recorder>();
    early->watch(m.get());
    // The recorder is destroyed before the object changes, so the change that follows must reach
    // no reactor.
    early.reset();
    m->set_description(L"no reactor left to tell");
  }
}

TEST_F(LibraryTest, RemovingWhatTheLibraryDoesNotHoldFindsNothing) {
  auto lib = newLibrary();
  auto other = newLibrary();
  auto foreign = other->save(Material::create(L"Steel"));
  lib->save(Material::create(L"Steel"));
  // An object of another library is not matched by its name, even though this library holds a
  // material with the same name.
  EXPECT_EQ(lib->remove(foreign), kNotFound) << "not by key: another library's object";
  // An unsaved object and a null pointer also give kNotFound. Saving a null pointer throws
  // instead.
  EXPECT_EQ(lib->remove(Material::create(L"Steel")), kNotFound);
  EXPECT_EQ(lib->remove(ZrSmartPtr<Material>()), kNotFound);
  EXPECT_THROW(lib->save(ZrSmartPtr<Material>()), Exception);
  EXPECT_EQ(count<Material>(lib), 1u);
  EXPECT_EQ(count<Material>(other), 1u);
}
