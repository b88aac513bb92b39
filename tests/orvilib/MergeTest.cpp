// Library::merge: a user's cache (yours) merged into a fresh copy of the shared library
// (theirs), three-way against the base both started from. One case per rule, then what
// a failure in the middle leaves behind.

#include <functional>

#include "MergeFixture.h"

using namespace orvilib;
using orvilib_test::dump;
using orvilib_test::LibraryTest;

namespace {

// Gives the value of the first text field among the key fields. It gives "-" when there is no
// object, which is how a side that lacks the object shows up in the conflict lines (for example
// "Glass|-|Glass"), and "?" when no key field holds text.
OdString nameOf(const Object* o) {
  if (!o) return L"-";
  for (const Field* f : o->classInfo().keyFields())
    if (f->kind == FieldKind::kText) return fieldValue<OdString>(*o, *f);
  return L"?";
}

// Converts to UTF-8 so that the recorded lines compare against plain string literals in the
// expectations.
std::string text(const OdString& s) { return s.toUtf8(); }

// A type of its own, so that EXPECT_THROW can tell a failure the handlers raise from an Exception
// the library throws.
struct InjectedFailure : std::runtime_error {
  InjectedFailure() : std::runtime_error("injected") {}
};

// Builds a base library, then copies its file twice, into the cache and the target. All three
// start byte for byte alike, so every object has the same id in each.
class MergeTest : public LibraryTest {
 protected:
  // Builds the base content the cases rely on. Steel has the type Metal and the Fire value EI30.
  // Oak has the type Wood. Glass is used by nothing. Wall uses Steel in ply 0 and Oak in ply 1.
  // Doors holds Width, in mm, then Height. Removing Glass therefore asks no removal question,
  // while removing Oak does.
  void SetUp() override {
    const std::string baseName = memName("base");
    base = LibraryManager::instance().create(memvfsPath(baseName), kMillimeter, L"shared");
    auto metal = MaterialType::create(L"Metal");
    auto fire = CustomProperty::create(L"Fire", kMaterial);
    auto steel = Material::create(L"Steel");
    steel->set_type(metal);
    steel->set_custom_value(fire, L"EI30");
    // Steel and Oak are replaced by what save returns, and the plies of Wall are built from those
    // objects.
    steel = base->save(steel);
    auto oak = Material::create(L"Oak");
    oak->set_type(MaterialType::create(L"Wood"));
    oak = base->save(oak);
    base->save(Material::create(L"Glass"));
    auto wall = Composition::create(L"Wall");
    wall->append_ply(Ply(steel, 10.0, kStructure));
    wall->append_ply(Ply(oak, 20.0, kFinish1));
    base->save(wall);
    auto ns = base->save(PropertyNamespace::create(L"User"));
    auto length = base->save(Measure::create(L"LENGTH"));
    auto mm = base->save(Unit::create(L"mm", 0.001, length));
    auto doors = PropertySet::create(ns, L"Doors");
    doors->insert_entity_type(L"AcDbDoor");
    doors->append_property_definition(L"Width", PropertyType::single(PropertyType::kDouble))
        ->set_unit(mm);
    doors->append_property_definition(L"Height", PropertyType::single(PropertyType::kDouble));
    base->save(doors);

    cacheName = memName("cache");
    targetName = memName("target");
    // Copying the file, rather than building each library again, keeps the ids equal. The
    // name-swap and rename checks compare target ids with cache ids and depend on this.
    ASSERT_TRUE(MemFs::instance().copy(baseName, cacheName));
    ASSERT_TRUE(MemFs::instance().copy(baseName, targetName));
    // The false opens the library writable; the read-only test opens a copy with true and expects
    // isReadOnly.
    cache = LibraryManager::instance().open(memvfsPath(cacheName), false);
    target = LibraryManager::instance().open(memvfsPath(targetName), false);
    ASSERT_TRUE(cache && target);
  }

  // Runs the merge with the handlers recording what they are asked.
  void merge(IdMapping& mapping, const std::set<ObjectType>& types = Library::allTypes()) {
    // Records "theirs|yours|base" by name. It throws on the call whose count reaches
    // throwOnConflict; with 0 that never happens, because the count is at least 1 after the push.
    // Otherwise it returns the answer the case chose.
    auto onConflict = [this](Object* theirs, Object* yours, const Object* baseObj) {
      conflicts.push_back(text(nameOf(theirs)) + "|" + text(nameOf(yours)) + "|" +
                          text(nameOf(baseObj)));
      if (throwOnConflict && conflicts.size() == throwOnConflict) throw InjectedFailure();
      return answer;
    };
    // Records "removed<-user" and then gives the same answer as the fixed reactor the helpers use
    // for local removals. In the Oak case that leaves the ply in place with no material.
    auto onRemove = [this](const Object* removed, const Object* user) {
      removals.push_back(text(nameOf(removed)) + "<-" + text(nameOf(user)));
      if (throwOnRemove) throw InjectedFailure();
      return Library::FixedRemoveReactor<0>()(removed, user);
    };
    // The target takes in the changes of the cache, with the base as their common starting state.
    // The mapping collects the ids that result.
    target->merge(cache, base, mapping, onConflict, onRemove, types);
  }

  // Looks an object up by name only; it is null when the library has no such object, and the
  // EXPECT_FALSE checks rely on that.
  template <class T>
  static ZrSmartPtr<T> named(const std::shared_ptr<Library>& lib, const wchar_t* name) {
    return lib->get<T>(NameKey(name));
  }
  // Requires the material to exist in lib. The change is written at once with save.
  static void describe(const std::shared_ptr<Library>& lib, const wchar_t* material,
                       const wchar_t* text) {
    auto m = named<Material>(lib, material);
    m->set_description(text);
    lib->save(m);
  }
  // Gives "(none)" for a missing material, so an absent object differs from an empty description
  // (see the journal test, which expects "").
  static std::string descriptionOf(const std::shared_ptr<Library>& lib, const wchar_t* material) {
    auto m = named<Material>(lib, material);
    return m ? text(m->description()) : "(none)";
  }
  // Asserts that the removal actually took place under the fixed answer; a refused removal would
  // leave the case testing something else.
  static void removeMaterial(const std::shared_ptr<Library>& lib, const wchar_t* name) {
    ASSERT_EQ(lib->remove(named<Material>(lib, name), Library::FixedRemoveReactor<0>()), kRemoved);
  }

  std::shared_ptr<Library> base, cache, target;
  std::string cacheName, targetName;
  // Answer that the conflict handler returns; each case sets it before merging.
  EMergeResolution answer = kTakeYours;
  // The 1-based number of the conflict question that throws; 0 turns the failure off.
  std::size_t throwOnConflict = 0;
  bool throwOnRemove = false;
  // Filled by the handlers, and cleared by the case loop before each run, not by SetUp.
  std::vector<std::string> conflicts;
  std::vector<std::string> removals;
};

using Lib = std::shared_ptr<Library>;

// A case edits the cache and the target; a null edit leaves that side as copied. Conflicts lists
// the lines expected from the handler, in order. Check then inspects the target, the cache and the
// mapping.
struct Case {
  const char* name;
  std::function<void(const Lib& yours)> editCache;
  std::function<void(const Lib& theirs)> editTarget;
  EMergeResolution answer;
  std::vector<std::string> conflicts;
  std::function<void(const Lib& target, const Lib& cache, const IdMapping& mapping)> check;
};

}  // namespace

TEST_F(MergeTest, EveryRuleOfTheMerge) {
  // Gives Steel's id in a given library, so a check can see that a ply points at the target's own
  // Steel.
  auto steelId = [](const Lib& lib) { return named<Material>(lib, L"Steel")->id(); };
  const Case cases[] = {
      {"changed in the cache only: applied",
       [](const Lib& y) { describe(y, L"Steel", L"yours"); },
       nullptr,
       kTakeYours,
       {},
       [](const Lib& t, const Lib& c, const IdMapping& m) {
         EXPECT_EQ(descriptionOf(t, L"Steel"), "yours");
         // The mapping holds cache ids of applied objects; here Steel keeps its id because all
         // three files were copies.
         EXPECT_EQ(m.find(c.get(), kMaterial, named<Material>(c, L"Steel")->id()),
                   named<Material>(t, L"Steel")->id());
       }},
      {"changed in the target only: kept",
       nullptr,
       [](const Lib& t) { describe(t, L"Steel", L"theirs"); },
       kTakeYours,
       {},
       [](const Lib& t, const Lib&, const IdMapping&) {
         EXPECT_EQ(descriptionOf(t, L"Steel"), "theirs");
       }},
      {"changed alike on both sides: kept without a question",
       [](const Lib& y) { describe(y, L"Steel", L"same"); },
       [](const Lib& t) { describe(t, L"Steel", L"same"); },
       kKeepTheirs,
       {},
       [](const Lib& t, const Lib&, const IdMapping&) {
         // Equal values on both sides raise no question, even though the answer given would keep
         // theirs.
         EXPECT_EQ(descriptionOf(t, L"Steel"), "same");
       }},
      {"changed differently, resolution 1: yours",
       [](const Lib& y) { describe(y, L"Steel", L"yours"); },
       [](const Lib& t) { describe(t, L"Steel", L"theirs"); },
       kTakeYours,
       {"Steel|Steel|Steel"},
       [](const Lib& t, const Lib&, const IdMapping&) {
         EXPECT_EQ(descriptionOf(t, L"Steel"), "yours");
       }},
      {"changed differently, resolution 0: theirs",
       [](const Lib& y) { describe(y, L"Steel", L"yours"); },
       [](const Lib& t) { describe(t, L"Steel", L"theirs"); },
       kKeepTheirs,
       {"Steel|Steel|Steel"},
       [](const Lib& t, const Lib&, const IdMapping&) {
         EXPECT_EQ(descriptionOf(t, L"Steel"), "theirs");
       }},
      {"a custom value changed in the cache: applied",
       [](const Lib& y) {
         auto s = named<Material>(y, L"Steel");
         // The property is fetched from the cache itself. The check below builds a new
         // CustomProperty with the same name and type, so the value is expected to be found by
         // key, not by object identity.
         s->set_custom_value(y->get<CustomProperty>(NameTypeKey(L"Fire", kMaterial)), L"EI60");
         y->save(s);
       },
       nullptr,
       kKeepTheirs,
       {},
       [](const Lib& t, const Lib&, const IdMapping&) {
         EXPECT_EQ(
             named<Material>(t, L"Steel")->custom_value(CustomProperty::create(L"Fire", kMaterial)),
             OdString(L"EI60"));
       }},
      {"removed in the cache, unchanged in the target: removed",
       [](const Lib& y) { removeMaterial(y, L"Glass"); },
       nullptr,
       kKeepTheirs,
       {},
       [](const Lib& t, const Lib&, const IdMapping&) {
         EXPECT_FALSE(named<Material>(t, L"Glass"));
       }},
      {"removed in the cache while in use: the removal questions are asked, its users follow the cache",
       [](const Lib& y) { removeMaterial(y, L"Oak"); },
       nullptr,
       kKeepTheirs,
       {},
       [](const Lib& t, const Lib&, const IdMapping&) {
         // Oak was used by Wall, so its removal goes through the remove handler. The ply stays
         // with its 20.0 thickness but has no material.
         EXPECT_FALSE(named<Material>(t, L"Oak"));
         auto wall = named<Composition>(t, L"Wall");
         ASSERT_EQ(wall->plies_size(), 2u);
         EXPECT_FALSE(wall->ply(1).material);
         EXPECT_EQ(wall->ply(1).thickness, 20.0);
       }},
      {"removed in the cache, changed in the target, resolution 1: removed",
       [](const Lib& y) { removeMaterial(y, L"Glass"); },
       [](const Lib& t) { describe(t, L"Glass", L"theirs"); },
       kTakeYours,
       {"Glass|-|Glass"},
       [](const Lib& t, const Lib&, const IdMapping&) {
         EXPECT_FALSE(named<Material>(t, L"Glass"));
       }},
      {"removed in the cache, changed in the target, resolution 0: kept",
       [](const Lib& y) { removeMaterial(y, L"Glass"); },
       [](const Lib& t) { describe(t, L"Glass", L"theirs"); },
       kKeepTheirs,
       {"Glass|-|Glass"},
       [](const Lib& t, const Lib&, const IdMapping&) {
         EXPECT_EQ(descriptionOf(t, L"Glass"), "theirs");
       }},
      {"changed in the cache, removed in the target, resolution 1: restored under a new id",
       [](const Lib& y) { describe(y, L"Glass", L"yours"); },
       [](const Lib& t) { removeMaterial(t, L"Glass"); },
       kTakeYours,
       {"-|Glass|Glass"},
       [](const Lib& t, const Lib& c, const IdMapping& m) {
         // ASSERT first, so that the id lookups below never run on a missing Glass.
         ASSERT_EQ(descriptionOf(t, L"Glass"), "yours");
         const unsigned int cacheId = named<Material>(c, L"Glass")->id();
         EXPECT_EQ(m.find(c.get(), kMaterial, cacheId), named<Material>(t, L"Glass")->id());
         // A restored object gets a fresh id in the target, and the mapping records the change.
         EXPECT_NE(m.find(c.get(), kMaterial, cacheId), cacheId);
       }},
      {"changed in the cache, removed in the target, resolution 0: stays removed",
       [](const Lib& y) { describe(y, L"Glass", L"yours"); },
       [](const Lib& t) { removeMaterial(t, L"Glass"); },
       kKeepTheirs,
       {"-|Glass|Glass"},
       [](const Lib& t, const Lib&, const IdMapping&) {
         EXPECT_FALSE(named<Material>(t, L"Glass"));
       }},
      {"added in the cache, with references to what was added with it: inserted and remapped",
       [](const Lib& y) {
         // Only the wall is saved; the check finds Brick and Ceramic in the cache too, so they
         // were stored along with it.
         auto brick = Material::create(L"Brick");
         brick->set_type(MaterialType::create(L"Ceramic"));
         brick->set_custom_value(y->get<CustomProperty>(NameTypeKey(L"Fire", kMaterial)), L"EI90");
         auto wall = Composition::create(L"Brick wall");
         wall->append_ply(Ply(brick, 115.0));
         wall->append_ply(Ply(named<Material>(y, L"Steel"), 2.0));
         y->save(wall);
       },
       [](const Lib& t) {
         // Others added objects too, so the ids the cache gave are taken here.
         auto granite = Material::create(L"Granite");
         granite->set_type(MaterialType::create(L"Stone"));
         t->save(granite);
         t->save(Composition::create(L"Granite wall"));
       },
       kKeepTheirs,
       {},
       [steelId](const Lib& t, const Lib& c, const IdMapping& m) {
         auto wall = named<Composition>(t, L"Brick wall");
         ASSERT_TRUE(wall);
         ASSERT_EQ(wall->plies_size(), 2u);
         auto brick = wall->ply(0).material;
         ASSERT_TRUE(brick);
         EXPECT_EQ(brick->name(), OdString(L"Brick"));
         EXPECT_EQ(brick->type()->name(), OdString(L"Ceramic"));
         EXPECT_EQ(brick->custom_value(CustomProperty::create(L"Fire", kMaterial)),
                   OdString(L"EI90"));
         // The Steel ply is remapped onto the target's existing Steel, not onto a copy of it.
         EXPECT_EQ(wall->ply(1).material->id(), steelId(t));
         const unsigned int cacheBrick = named<Material>(c, L"Brick")->id();
         EXPECT_EQ(m.find(c.get(), kMaterial, cacheBrick), brick->id());
         EXPECT_NE(cacheBrick, brick->id());
         EXPECT_EQ(m.find(c.get(), kComposition, named<Composition>(c, L"Brick wall")->id()),
                   wall->id());
         EXPECT_TRUE(named<Material>(t, L"Granite"));
       }},
      {"added on both sides under one key, resolution 1: yours, mapped to theirs",
       [](const Lib& y) {
         y->save(Material::create(L"Brick"))->set_description(L"x");
         describe(y, L"Brick", L"yours");
       },
       [](const Lib& t) {
         t->save(Material::create(L"Brick"));
         describe(t, L"Brick", L"theirs");
       },
       kTakeYours,
       {"Brick|Brick|-"},
       [](const Lib& t, const Lib& c, const IdMapping& m) {
         // The base has no Brick, hence "-" in the third place of the conflict line. The cache's
         // Brick maps onto the target's existing Brick id whatever the answer.
         EXPECT_EQ(descriptionOf(t, L"Brick"), "yours");
         EXPECT_EQ(m.find(c.get(), kMaterial, named<Material>(c, L"Brick")->id()),
                   named<Material>(t, L"Brick")->id());
       }},
      {"added on both sides under one key, resolution 0: theirs, mapped to theirs",
       [](const Lib& y) {
         y->save(Material::create(L"Brick"));
         describe(y, L"Brick", L"yours");
       },
       [](const Lib& t) {
         t->save(Material::create(L"Brick"));
         describe(t, L"Brick", L"theirs");
       },
       kKeepTheirs,
       {"Brick|Brick|-"},
       [](const Lib& t, const Lib& c, const IdMapping& m) {
         EXPECT_EQ(descriptionOf(t, L"Brick"), "theirs");
         EXPECT_EQ(m.find(c.get(), kMaterial, named<Material>(c, L"Brick")->id()),
                   named<Material>(t, L"Brick")->id());
       }},
      {"names swapped in the cache: both applied",
       [](const Lib& y) {
         // The swap goes through "tmp" because a name is a key, and two materials cannot hold one
         // name at the same moment.
         auto steel = named<Material>(y, L"Steel");
         auto oak = named<Material>(y, L"Oak");
         steel->set_name(L"tmp");
         y->save(steel);
         oak->set_name(L"Steel");
         y->save(oak);
         steel->set_name(L"Oak");
         y->save(steel);
       },
       nullptr,
       kKeepTheirs,
       {},
       [](const Lib& t, const Lib& c, const IdMapping&) {
         // The target follows the cache by id: Oak's id now holds the former Steel, which still
         // has the type Metal.
         EXPECT_EQ(named<Material>(t, L"Steel")->id(), named<Material>(c, L"Steel")->id());
         EXPECT_EQ(named<Material>(t, L"Oak")->id(), named<Material>(c, L"Oak")->id());
         EXPECT_EQ(named<Material>(t, L"Oak")->type()->name(), OdString(L"Metal"));
       }},
      {"renamed in the cache to a name the target added, resolution 1: theirs gives way",
       [](const Lib& y) {
         // Glass becomes Quartz in the cache while the target adds a Quartz of its own. The
         // conflict has no base object.
         auto glass = named<Material>(y, L"Glass");
         glass->set_name(L"Quartz");
         y->save(glass);
       },
       [](const Lib& t) { t->save(Material::create(L"Quartz")); },
       kTakeYours,
       {"Quartz|Quartz|-"},
       [](const Lib& t, const Lib& c, const IdMapping&) {
         // Taking yours gives the name to the cache's object, so Quartz carries the cache's id and
         // Glass is gone.
         EXPECT_EQ(named<Material>(t, L"Quartz")->id(), named<Material>(c, L"Quartz")->id());
         EXPECT_FALSE(named<Material>(t, L"Glass"));
       }},
      {"what an added object of yours refers to and the target removed comes back",
       [](const Lib& y) {
         // The new window refers to Glass, which the target removes. The expectation is that Glass
         // comes back, with no question asked.
         auto window = Composition::create(L"Window");
         window->append_ply(Ply(named<Material>(y, L"Glass"), 8.0));
         y->save(window);
       },
       [](const Lib& t) { removeMaterial(t, L"Glass"); },
       kKeepTheirs,
       {},
       [](const Lib& t, const Lib&, const IdMapping&) {
         auto window = named<Composition>(t, L"Window");
         ASSERT_TRUE(window && window->plies_size() == 1);
         ASSERT_TRUE(window->ply(0).material);
         EXPECT_EQ(window->ply(0).material->name(), OdString(L"Glass"));
       }},
      {"a definition appended to a set in the cache while the target changed another definition",
       [](const Lib& y) {
         // A property set's key is its name plus the id of its namespace.
         auto doors = y->get<PropertySet>(
             DefinitionKey(L"Doors", y->get<PropertyNamespace>(NameKey(L"User"))->id()));
         doors->append_property_definition(L"Depth", PropertyType::single(PropertyType::kInt32));
         y->save(doors);
       },
       [](const Lib& t) {
         auto ns = t->get<PropertyNamespace>(NameKey(L"User"));
         auto width = t->get<PropertyDefinition>(DefinitionKey(L"Width", ns->id()));
         width->set_description(L"theirs");
         t->save(width);
       },
       kKeepTheirs,
       {},
       [](const Lib& t, const Lib&, const IdMapping&) {
         auto ns = t->get<PropertyNamespace>(NameKey(L"User"));
         auto doors = t->get<PropertySet>(DefinitionKey(L"Doors", ns->id()));
         auto defs = doors->property_definitions();
         // The merge of the set must keep both changes. Width keeps the target's description and
         // its unit, Depth is appended last, and the entity type is not doubled.
         ASSERT_EQ(defs.size(), 3u);
         EXPECT_EQ(defs[0]->description(), OdString(L"theirs"));
         EXPECT_EQ(defs[0]->unit()->name(), OdString(L"mm"));
         EXPECT_EQ(defs[2]->name(), OdString(L"Depth"));
         EXPECT_EQ(doors->entity_types().size(), 1u);
       }},
  };
  // Each case twice: every object compared, then only what the cache's journal names. The
  // two must leave the target alike, ask alike and map alike.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string targetAfter[2];
    std::vector<std::string> asked[2];
    std::vector<std::pair<unsigned int, unsigned int>> mapped[2];
    // Each run starts from freshly built libraries. In the second run the journal is on before
    // either side is edited, so it sees every change of the cache.
    for (int journaled = 0; journaled < 2; ++journaled) {
      SCOPED_TRACE(journaled ? "journaled changes" : "every object compared");
      // TearDown comes first, because the fixture was already set up by the framework before the
      // test body ran.
      TearDown();
      SetUp();
      if (journaled) cache->startJournal();
      conflicts.clear();
      removals.clear();
      if (c.editCache) c.editCache(cache);
      if (c.editTarget) c.editTarget(target);
      answer = c.answer;
      IdMapping mapping(target.get());
      // The merge must not throw in any case. A failure here stops the run before the checks,
      // which would then read a broken state.
      ASSERT_NO_THROW(merge(mapping));
      EXPECT_EQ(conflicts, c.conflicts);
      c.check(target, cache, mapping);
      // Every key in the mapping must be an id from the cache; the ids are collected in order to
      // compare the two runs.
      for (const auto& entry : mapping) {
        EXPECT_EQ(entry.first.library, cache.get());
        mapped[journaled].emplace_back(entry.first.id, entry.second);
      }
      targetAfter[journaled] = dump(target);
      asked[journaled] = removals;
    }
    // The two ways of finding the changes must give the same dump, the same removal questions and
    // the same mapping.
    EXPECT_EQ(targetAfter[1], targetAfter[0]);
    EXPECT_EQ(asked[1], asked[0]);
    EXPECT_EQ(mapped[1], mapped[0]);
  }
}

// The journal names every object written or removed since it started, and every object a
// removal changed; nothing before it. A rolled-back write may stay in it.
TEST_F(MergeTest, TheJournalNamesEveryObjectTheCacheChanged) {
  EXPECT_FALSE(cache->hasJournal());
  const std::string baseFile = memvfsName(base->path());
  {
    // While a transaction is open, starting a journal is refused even though the file still equals
    // the base.
    Library::Transaction t(*cache);
    EXPECT_FALSE(cache->startJournalIfSameAs(baseFile));
  }
  // Once the transaction ends, the same call succeeds.
  EXPECT_TRUE(cache->startJournalIfSameAs(baseFile));  // a copy of the base, byte for byte
  cache->endJournal();
  describe(cache, L"Glass", L"before the journal");
  EXPECT_FALSE(cache->startJournalIfSameAs(baseFile));  // changed since: a journal would miss Glass
  EXPECT_FALSE(cache->hasJournal());
  cache->startJournal();
  EXPECT_TRUE(cache->hasJournal());
  EXPECT_TRUE(cache->journal().empty());

  // The ids are read before the removal, since Metal cannot be looked up once it is gone.
  const unsigned int steel = named<Material>(cache, L"Steel")->id();
  const unsigned int metal = named<MaterialType>(cache, L"Metal")->id();
  describe(cache, L"Steel", L"yours");
  // Removing the type changes Steel, which used it, without saving Steel.
  ASSERT_EQ(cache->remove(named<MaterialType>(cache, L"Metal"), Library::FixedRemoveReactor<0>()),
            kRemoved);
  const unsigned int added = cache->save(Material::create(L"Brick"))->id();
  // Steel is written before the removal and changed again by it. It appears once, and the expected
  // order puts it after Metal. Brick, added last, comes last.
  EXPECT_EQ(cache->journal(),
            (std::vector<ObjectKey>{ObjectKey(kMaterialType, metal), ObjectKey(kMaterial, steel),
                                    ObjectKey(kMaterial, added)}));

  {
    Library::Transaction t(*cache);
    EXPECT_THROW(cache->startJournal(),
                 Exception);  // earlier writes of the transaction would be missed
  }
  // Ending the journal also empties it.
  cache->endJournal();
  EXPECT_FALSE(cache->hasJournal());
  EXPECT_TRUE(cache->journal().empty());

  cache->startJournal();
  describe(cache, L"Oak", L"yours");
  // The journal survives a fresh start at the base's state, but it is emptied.
  base->replaceContent(*cache, true);  // the cache starts afresh at the state the base took
  EXPECT_TRUE(cache->hasJournal());
  EXPECT_TRUE(cache->journal().empty());
  cache->replaceContent(*target);  // the cache's content is replaced: its journal ends
  EXPECT_FALSE(cache->hasJournal());
}

// A journal started after the cache had changed misses those changes: only the caller knows
// where cache and base were equal. A full comparison is always available.
TEST_F(MergeTest, AFullComparisonCanBeAskedForWhateverTheJournal) {
  // This change comes before the journal starts, so a journaled merge cannot see it.
  describe(cache, L"Oak", L"yours, before the journal");
  cache->startJournal();
  describe(cache, L"Steel", L"yours");
  IdMapping journaled(target.get());
  // A null conflict handler is enough here, because only the cache has changed.
  target->merge(cache, base, journaled, nullptr, Library::FixedRemoveReactor<0>(),
                Library::allTypes());
  EXPECT_EQ(descriptionOf(target, L"Steel"), "yours");
  // The empty description shows that Oak was left alone, not removed.
  EXPECT_EQ(descriptionOf(target, L"Oak"), "");
  IdMapping full(target.get());
  // The same target is merged again, comparing every object this time; Steel is already equal, and
  // the earlier change to Oak is found.
  target->merge(cache, base, full, nullptr, Library::FixedRemoveReactor<0>(), Library::allTypes(),
                Library::kCompareAll);
  EXPECT_EQ(descriptionOf(target, L"Oak"), "yours, before the journal");
}

TEST_F(MergeTest, AMergeWithoutChangesWritesNothing) {
  const std::string before = dump(target);
  IdMapping mapping(target.get());
  merge(mapping);
  EXPECT_EQ(dump(target), before);
  EXPECT_TRUE(conflicts.empty());
  // No object was applied, so nothing was mapped.
  EXPECT_TRUE(mapping.empty());
}

// Without a conflict handler the file keeps its own value: base, cache and target each hold
// a different one.
TEST_F(MergeTest, AConflictWithoutAHandlerKeepsTheirs) {
  // The base is changed after the copies were made, so base, cache and target each hold a
  // different Steel description.
  describe(base, L"Steel", L"base");
  describe(cache, L"Steel", L"yours");
  describe(target, L"Steel", L"theirs");
  describe(cache, L"Glass", L"only yours");
  IdMapping mapping(target.get());
  target->merge(cache, base, mapping, ConflictHandler(), Library::RemoveHandler(),
                Library::allTypes());
  EXPECT_EQ(descriptionOf(target, L"Steel"), "theirs");
  // Glass changed only in the cache, so it is applied even without handlers.
  EXPECT_EQ(descriptionOf(target, L"Glass"), "only yours");
}

TEST_F(MergeTest, RemovalQuestionsGoToTheRemoveHandler) {
  removeMaterial(cache, L"Oak");
  IdMapping mapping(target.get());
  merge(mapping);
  // Wall uses Oak in the target, so exactly one question is asked, naming Oak and its user.
  EXPECT_EQ(removals, std::vector<std::string>{"Oak<-Wall"});
}

TEST_F(MergeTest, OnlyTheGivenTypesAreMerged) {
  describe(cache, L"Steel", L"yours");
  auto wall = named<Composition>(cache, L"Wall");
  wall->set_description(L"yours");
  cache->save(wall);
  IdMapping mapping(target.get());
  // Only materials are merged; the change to Wall's description must not reach the target.
  merge(mapping, {kMaterial});
  EXPECT_EQ(descriptionOf(target, L"Steel"), "yours");
  EXPECT_EQ(named<Composition>(target, L"Wall")->description(), OdString());
}

// A handler or storage failure in the middle rolls the whole merge back and passes on.
TEST_F(MergeTest, AFailureInTheMiddleLeavesTheTargetAsItWas) {
  struct Failure {
    const char* name;
    std::size_t throwOnConflict;
    bool throwOnRemove;
  };
  // Each failure is hit at its first call. The edits give a conflict on Brick and a removal
  // question for Oak.
  const Failure failures[] = {
      // The conflict of the object added on both sides is asked after the removals and
      // the changes were written.
      {"conflict handler", 1, false},
      {"remove handler", 0, true},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    TearDown();
    SetUp();
    describe(cache, L"Steel", L"yours");
    removeMaterial(cache, L"Glass");
    removeMaterial(cache, L"Oak");
    cache->save(Material::create(L"Brick"));
    // The target adds its own Brick, so Brick becomes a conflict with no base.
    target->save(Material::create(L"Brick"));
    throwOnConflict = f.throwOnConflict;
    throwOnRemove = f.throwOnRemove;
    const std::string before = dump(target);
    IdMapping mapping(target.get());
    EXPECT_THROW(merge(mapping), InjectedFailure);
    // Rolling back also covers the mapping, which stays empty after the throw.
    EXPECT_EQ(dump(target), before);
    EXPECT_TRUE(mapping.empty());
    throwOnConflict = 0;
    throwOnRemove = false;
    // The same merge goes through afterwards.
    merge(mapping);
    EXPECT_EQ(descriptionOf(target, L"Steel"), "yours");
    EXPECT_FALSE(named<Material>(target, L"Glass"));
  }
}

TEST_F(MergeTest, BrokenPreconditionsAreRefused) {
  IdMapping mapping(target.get());
  // In turn, these refuse a null cache, a merge of the target into itself, and a mapping bound to
  // another library.
  EXPECT_THROW(target->merge(nullptr, base, mapping, nullptr, nullptr, Library::allTypes()),
               Exception);
  EXPECT_THROW(target->merge(target, base, mapping, nullptr, nullptr, Library::allTypes()),
               Exception);
  IdMapping foreign(cache.get());
  EXPECT_THROW(target->merge(cache, base, foreign, nullptr, nullptr, Library::allTypes()),
               Exception);
  // A read-only target refuses before anything is asked.
  const std::string copyName = memName("readonly");
  ASSERT_TRUE(MemFs::instance().copy(targetName, copyName));
  auto readOnly = LibraryManager::instance().open(memvfsPath(copyName), true);
  ASSERT_TRUE(readOnly && readOnly->isReadOnly());
  // The cache gets a change, so the read-only merge would have something to write.
  describe(cache, L"Steel", L"yours");
  EXPECT_THROW(readOnly->merge(cache, base, mapping, nullptr, nullptr, Library::allTypes()),
               Exception);
}
