// The library reactor's named handler registries: order, replacement, removal, dispatch,
// the unload handlers, and the installed instance.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ol_db/LibraryReactor.h"
#include "orvilib/LibraryManager.h"
#include "orvilib/Material.h"
#include "orvilib/MemFs.h"
#include "orvilib/memvfs.h"

namespace {

using ol_db::LibraryReactor;
using LibraryPtr = std::shared_ptr<const orvilib::Library>;

// Installs a reactor for one test and restores the previous one.
class Installed {
 public:
  // Records the manager's current reactor before replacing it, so the destructor can put it back
  // when the test ends, even after a failed assertion.
  explicit Installed(orvilib::Library::Reactor* r)
      : m_previous(orvilib::LibraryManager::instance().reactor()) {
    orvilib::LibraryManager::instance().setReactor(r);
  }
  ~Installed() { orvilib::LibraryManager::instance().setReactor(m_previous); }

 private:
  orvilib::Library::Reactor* m_previous;
};

// Ordinal order compares character codes: capitals sort before lowercase letters, and "a" sorts
// before "ab", which gives "A B a ab b".
TEST(LibraryReactorTest, HandlersRunInOrdinalNameOrder) {
  LibraryReactor r;
  std::string calls;
  for (const char* name : {"b", "A", "a", "ab", "B"})
    r.addOnSavedHandler(name, [&calls, name](const LibraryPtr&, const orvilib::ObjectKey&) {
      calls += name;
      calls += ' ';
    });
  r.onSaved(nullptr, orvilib::ObjectKey(orvilib::kMaterial, 1));
  EXPECT_EQ(calls, "A B a ab b ");
}

TEST(LibraryReactorTest, AddingUnderATakenNameReplacesAndRemovingAnUnknownNameDoesNothing) {
  LibraryReactor r;
  int first = 0, second = 0, other = 0;
  r.addOnModifiedHandler(L"h", [&](const LibraryPtr&, orvilib::ObjectType) { ++first; });
  r.addOnModifiedHandler(L"x", [&](const LibraryPtr&, orvilib::ObjectType) { ++other; });
  // Reusing the name "h" replaces the first handler, so first is never called.
  r.addOnModifiedHandler(L"h", [&](const LibraryPtr&, orvilib::ObjectType) { ++second; });
  r.removeOnModifiedHandler(L"nobody");
  r.removeOnSavedHandler(L"h");  // another registry: its own names
  r.onModified(nullptr, orvilib::kMaterial);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(other, 1);
  r.removeOnModifiedHandler(L"h");
  r.onModified(nullptr, orvilib::kMaterial);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(other, 2);
}

TEST(LibraryReactorTest, EachNotificationReachesItsOwnRegistryOnce) {
  LibraryReactor r;
  std::vector<std::string> calls;
  const orvilib::IdMapping mapping;
  auto lib =
      reinterpret_cast<const orvilib::Library*>(&mapping);  // any address: only passed through
  r.addOnSavedHandler(L"s", [&](const LibraryPtr&, const orvilib::ObjectKey& k) {
    calls.push_back("saved " + std::to_string(k.id));
  });
  r.addOnModifiedHandler(L"m", [&](const LibraryPtr&, orvilib::ObjectType t) {
    calls.push_back("modified " + std::to_string(t));
  });
  r.addOnPrimaryCopyHandler(
      L"p", [&](OdDbDatabase*, const orvilib::Library* l, const orvilib::IdMapping& m) {
        calls.push_back(std::string("copy ") + (l == lib && &m == &mapping ? "ok" : "wrong"));
      });
  r.addOnClosedHandler(L"c", [&](OdDbDatabase*, const orvilib::Library* l) {
    calls.push_back(l == lib ? "closed ok" : "closed wrong");
  });

  r.onSaved(nullptr, orvilib::ObjectKey(orvilib::kMaterial, 3));
  // The expected strings record the key id passed to onSaved and the integer value of the object
  // type passed to onModified.
  r.onModified(nullptr, orvilib::kComposition);
  r.onPrimaryCopy(nullptr, lib, mapping);
  r.onClosed(nullptr, lib);
  // The file notifications and balloon hooks of the base reactor reach nobody.
  r.onLibraryFileMissing(nullptr, L"x", ol_db::kDbSecondary);
  r.onLibraryFileLoadingError(nullptr, L"x", ol_db::kDbSecondary);
  r.onLibraryFileUnknownError(nullptr, L"x", ol_db::kDbPrimary);
  r.initBalloonNotificationHandler();
  r.unInitBalloonNotificationHandler();
  EXPECT_EQ(calls, (std::vector<std::string>{"saved 3", "modified 5", "copy ok", "closed ok"}));
}

// In the first dispatch, "a" removes itself and "b" before "b" runs, then adds "c", which sorts
// after "a" and still runs in that same dispatch. The second dispatch runs only "c", which gives
// "acc".
TEST(LibraryReactorTest, AHandlerMayRemoveItselfAndOthersDuringDispatch) {
  LibraryReactor r;
  std::string calls;
  r.addOnClosedHandler(L"a", [&](OdDbDatabase*, const orvilib::Library*) {
    calls += "a";
    r.removeOnClosedHandler(L"a");
    r.removeOnClosedHandler(L"b");
    r.addOnClosedHandler(L"c", [&](OdDbDatabase*, const orvilib::Library*) { calls += "c"; });
  });
  r.addOnClosedHandler(L"b", [&](OdDbDatabase*, const orvilib::Library*) { calls += "b"; });
  r.onClosed(nullptr, nullptr);
  r.onClosed(nullptr, nullptr);
  EXPECT_EQ(calls, "acc");
}

// The exception leaves onClosed, so "b" never runs. An empty std::function stored as a handler
// throws bad_function_call when it is dispatched.
TEST(LibraryReactorTest, AThrowingOrEmptyHandlerEndsTheDispatch) {
  LibraryReactor r;
  int after = 0;
  r.addOnClosedHandler(
      L"a", [](OdDbDatabase*, const orvilib::Library*) { throw std::runtime_error("no"); });
  r.addOnClosedHandler(L"b", [&](OdDbDatabase*, const orvilib::Library*) { ++after; });
  EXPECT_THROW(r.onClosed(nullptr, nullptr), std::runtime_error);
  r.addOnSavedHandler(L"a", LibraryReactor::OnSavedHandler());
  EXPECT_THROW(r.onSaved(nullptr, orvilib::ObjectKey()), std::bad_function_call);
  EXPECT_EQ(after, 0);
}

TEST(LibraryReactorTest, UnloadHandlersRunOnceInOrderBeforeAnyHandlerDies) {
  std::string log;
  // Once it is reset below, the closed handler's captured copy is the token's only owner. While it
  // lives, watch stays unexpired.
  auto token = std::make_shared<int>(0);  // held by a handler of another registry
  std::weak_ptr<int> watch = token;
  {
    LibraryReactor r;
    r.addOnClosedHandler(L"closed", [token](OdDbDatabase*, const orvilib::Library*) {});
    token.reset();
    for (const char* n : {"b", "A", "a"})
      r.addOnReactorUnloadHandler(
          n, [n, &log, watch] { log += std::string(n) + (watch.expired() ? "-late " : " "); });
    // Nothing may leave the destructor; the handlers after a throwing one still run.
    r.addOnReactorUnloadHandler(L"thrower", [] { throw std::runtime_error("ignored"); });
    // "z" adds no trailing space, so the full log reads "A a b z". The thrower's exception is
    // swallowed, and "z" still runs after it.
    r.addOnReactorUnloadHandler(L"z", [&log] { log += "z"; });
    EXPECT_TRUE(log.empty());
  }
  EXPECT_EQ(log, "A a b z");
  // The unload handlers saw the token alive, so none logged "-late". It expires only once the
  // reactor's other registries are destroyed.
  EXPECT_TRUE(watch.expired());
}

// The copy and the assigned reactor both hold the same closed handler, and each dispatch calls it
// once.
TEST(LibraryReactorTest, CopiesCopyEveryRegistry) {
  LibraryReactor r;
  int calls = 0;
  r.addOnClosedHandler(L"c", [&](OdDbDatabase*, const orvilib::Library*) { ++calls; });
  LibraryReactor copy(r);
  LibraryReactor assigned;
  assigned = r;
  copy.onClosed(nullptr, nullptr);
  assigned.onClosed(nullptr, nullptr);
  EXPECT_EQ(calls, 2);
}

// instance() returns the installed reactor only when it is a LibraryReactor, including a derived
// one. For no reactor or a plain base reactor it returns null.
TEST(LibraryReactorTest, InstanceIsTheInstalledLibraryReactor) {
  struct Plain : orvilib::Library::Reactor {};
  Plain plain;
  {
    Installed none(nullptr);
    EXPECT_EQ(LibraryReactor::instance(), nullptr);
  }
  {
    Installed other(&plain);
    EXPECT_EQ(LibraryReactor::instance(), nullptr);
  }
  {
    struct Derived : LibraryReactor {};
    Derived d;
    Installed mine(&d);
    EXPECT_EQ(LibraryReactor::instance(), &d);
  }
}

// Destroying a reactor while it is installed leaves the manager with no reactor. keep restores the
// earlier reactor afterwards.
TEST(LibraryReactorTest, ADestroyedReactorIsNoLongerInstalled) {
  Installed keep(orvilib::LibraryManager::instance().reactor());
  {
    LibraryReactor r;
    orvilib::LibraryManager::instance().setReactor(&r);
  }
  EXPECT_EQ(orvilib::LibraryManager::instance().reactor(), nullptr);
}

// A library created on an in-memory file through the manager reports a material save to the
// installed reactor. onSaved runs once with the material's key, and onModified runs at least once.
TEST(LibraryReactorTest, HearsTheDomainLibrarySaves) {
  LibraryReactor r;
  Installed installed(&r);
  std::vector<orvilib::ObjectKey> saved;
  int modified = 0;
  r.addOnSavedHandler(L"s",
                      [&](const LibraryPtr&, const orvilib::ObjectKey& k) { saved.push_back(k); });
  r.addOnModifiedHandler(L"m", [&](const LibraryPtr&, orvilib::ObjectType) { ++modified; });
  auto file = orvilib::MemFs::instance().createUnique();
  auto lib = orvilib::LibraryManager::instance().create(orvilib::memvfsPath(file->filename()),
                                                        orvilib::kMillimeter, L"t");
  ZrSmartPtr<orvilib::Material> m = lib->save(orvilib::Material::create(L"Brick"));
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], m->objectKey());
  EXPECT_GE(modified, 1);
}

}  // namespace
