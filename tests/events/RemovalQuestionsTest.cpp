// Removal questions put to every open drawing whose primary library is the library in
// question, and the removed notification passed on per open drawing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/LoadedModule.h"
#include "common/TempDir.h"
#include "ol_db/DocumentLibrariesManager.h"
#include "ol_db/LibraryReactor.h"
#include "orvilib/LibraryManager.h"
#include "orvilib/Material.h"
#include "orvilib/MemFs.h"
#include "orvilib/memvfs.h"

namespace {

using namespace ol_db;
using LibraryPtr = std::shared_ptr<const orvilib::Library>;

static const bool g_module = registerLoadedModule();

class RemovalQuestionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = orvilib::LibraryManager::instance().reactor();
    orvilib::LibraryManager::instance().setReactor(&reactor);
    // Drawings 1 and 2 use the cached copy of one external library as their primary;
    // drawing 3 has an embedded primary of its own.
    const OdString path = OdString::fromUtf8(dir / "shared.orvilib");
    ASSERT_TRUE(docLibs(db1.get())->openPrimary(path));
    shared = docLibs(db1.get())->primary(false);
    {
      OdSmartPtr<DbOrviLibManager> mgr = docLibs(db2.get())->orvilibManager(OdDb::kForWrite, true);
      mgr->setPrimaryLibraryPath(path);
      mgr->setOrvilibCached(path);
    }
    ASSERT_EQ(docLibs(db2.get())->primary(false), shared);
    ASSERT_TRUE(docLibs(db3.get())->openEmbeddedPrimary());
    ASSERT_NE(docLibs(db3.get())->primary(false), shared);
    brick = shared->save(orvilib::Material::create(L"Brick"));
  }
  void TearDown() override { orvilib::LibraryManager::instance().setReactor(previous); }

  // Which drawings the handlers were asked for, in order, as indexes 1..3.
  int indexOf(const OdDbDatabase* db) const {
    return db == db1.get() ? 1 : db == db2.get() ? 2 : db == db3.get() ? 3 : 0;
  }
  // The two sharing drawings in the registry's order.
  std::vector<int> sharingInRegistryOrder() const {
    std::vector<int> out;
    for (auto it = docLibs_begin(); it != docLibs_end(); ++it)
      if (indexOf(it->first) == 1 || indexOf(it->first) == 2) out.push_back(indexOf(it->first));
    return out;
  }

  TempDir dir;
  orvilib::Library::Reactor* previous = nullptr;
  LibraryReactor reactor;
  OdDbDatabasePtr db1 = OdDbDatabase::createObject();
  OdDbDatabasePtr db2 = OdDbDatabase::createObject();
  OdDbDatabasePtr db3 = OdDbDatabase::createObject();
  std::shared_ptr<orvilib::Library> shared;
  ZrSmartPtr<orvilib::Material> brick;
};

TEST_F(RemovalQuestionsTest, OneObjectionForTheFirstDrawingEndsTheQuestion) {
  std::vector<int> asked;
  reactor.addOnRemoveHandler(L"a", [&](const OdDbDatabase* db, const orvilib::ObjectKey&) {
    asked.push_back(indexOf(db));
    return orvilib::kRemoveObjected;
  });
  reactor.addOnRemoveHandler(L"b", [&](const OdDbDatabase*, const orvilib::ObjectKey&) {
    asked.push_back(-1);
    return orvilib::kRemoveAgreed;
  });
  EXPECT_EQ(shared->remove(brick), orvilib::kRefused);
  EXPECT_EQ(asked, std::vector<int>{sharingInRegistryOrder().front()});
  EXPECT_TRUE(shared->get<orvilib::Material>(orvilib::NameKey(L"Brick")));
}

TEST_F(RemovalQuestionsTest,
       WithoutObjectionEverySharingDrawingIsAskedAndEveryDrawingHearsTheRemoval) {
  std::vector<int> asked;
  for (const wchar_t* name : {L"b", L"a"})
    reactor.addOnRemoveHandler(
        name, [&, name](const OdDbDatabase* db, const orvilib::ObjectKey& key) {
          EXPECT_EQ(key, brick->objectKey());
          asked.push_back(indexOf(db) * 10 + (name[0] == L'a' ? 1 : 2));
          return static_cast<orvilib::RemoveResolution>(name[0] == L'a' ? 0 : 7);  // anything but 1
        });
  int removedCalls = 0;
  for (const wchar_t* name : {L"x", L"y"})
    reactor.addOnRemovedHandler(
        name, [&](const OdDbDatabase* db, const LibraryPtr& lib, const orvilib::ObjectKey&) {
          EXPECT_NE(indexOf(db), 0);
          EXPECT_EQ(lib, shared);
          ++removedCalls;
        });
  const orvilib::ObjectKey key = brick->objectKey();
  EXPECT_EQ(shared->remove(brick), orvilib::kRemoved);
  const std::vector<int> order = sharingInRegistryOrder();
  EXPECT_EQ(asked, (std::vector<int>{order[0] * 10 + 1, order[0] * 10 + 2, order[1] * 10 + 1,
                                     order[1] * 10 + 2}));
  EXPECT_FALSE(shared->get<orvilib::Material>(key.id));

  // Three open drawings (at least: other tests' drawings are gone), two handlers each.
  int drawings = 0;
  for (auto it = docLibs_begin(); it != docLibs_end(); ++it) ++drawings;
  EXPECT_EQ(drawings, 3);
  EXPECT_EQ(removedCalls, 6);
}

TEST_F(RemovalQuestionsTest, ALibraryThatIsNobodysPrimaryIsNotQuestioned) {
  int asked = 0;
  reactor.addOnRemoveHandler(L"a", [&](const OdDbDatabase*, const orvilib::ObjectKey&) {
    ++asked;
    return orvilib::kRemoveObjected;
  });
  auto file = orvilib::MemFs::instance().createUnique();
  auto other = orvilib::LibraryManager::instance().create(orvilib::memvfsPath(file->filename()),
                                                          orvilib::kMillimeter, L"o");
  EXPECT_EQ(reactor.onRemove(other, orvilib::ObjectKey(orvilib::kMaterial, 1)),
            orvilib::kRemoveAgreed);
  EXPECT_EQ(asked, 0);
  // The primary of drawing 3 alone is asked once.
  EXPECT_EQ(
      reactor.onRemove(docLibs(db3.get())->primary(), orvilib::ObjectKey(orvilib::kMaterial, 1)),
      orvilib::kRemoveObjected);
  EXPECT_EQ(asked, 1);
}

}  // namespace

namespace {

// One thread removes objects from a library, which asks every open drawing's set through
// the registry, while three others open, use and close drawings of their own: the walk must
// hold the registry, and what it reads of other drawings' sets must be safe to read.
TEST(RemovalQuestionsThreadsTest, RemovalsWhileOtherThreadsOpenUseAndCloseDrawings) {
  orvilib::LibraryManager& libraries = orvilib::LibraryManager::instance();
  orvilib::Library::Reactor* previous = libraries.reactor();
  LibraryReactor reactor;
  libraries.setReactor(&reactor);
  std::atomic<int> asked{0}, told{0};
  reactor.addOnRemoveHandler(L"count", [&](const OdDbDatabase*, const orvilib::ObjectKey&) {
    ++asked;
    return orvilib::kRemoveAgreed;
  });
  reactor.addOnRemovedHandler(
      L"count", [&](const OdDbDatabase*, const LibraryPtr&, const orvilib::ObjectKey&) { ++told; });

  // The library the remover works on: the primary of a drawing of its own.
  OdDbDatabasePtr owner = OdDbDatabase::createObject();
  ASSERT_TRUE(docLibs(owner.get())->openEmbeddedPrimary());
  std::shared_ptr<orvilib::Library> shared = docLibs(owner.get())->primary(false);
  constexpr int kObjects = 60;
  std::vector<ZrSmartPtr<orvilib::Material>> materials;
  for (int i = 0; i < kObjects; ++i)
    materials.push_back(shared->save(
        orvilib::Material::create(OdString(L"M") + OdString(std::to_wstring(i).c_str()))));

  std::atomic<bool> removing{true};
  std::atomic<int> drawings{0}, failures{0};
  auto user = [&] {
    while (removing) {
      OdDbDatabasePtr db = OdDbDatabase::createObject();
      DocumentLibraries* set = docLibs(db.get());
      if (!set || !set->openEmbeddedPrimary() ||
          !set->primary(false)->save(orvilib::Material::create(L"Own")))
        ++failures;
      ++drawings;
    }  // the drawing goes, and with it its set
  };
  std::thread a(user), b(user), c(user);
  int removed = 0;
  for (const auto& m : materials) removed += shared->remove(m) == orvilib::kRemoved ? 1 : 0;
  removing = false;
  a.join();
  b.join();
  c.join();
  libraries.setReactor(previous);
  EXPECT_EQ(removed, kObjects);
  EXPECT_EQ(failures.load(), 0);
  EXPECT_GT(drawings.load(), 0);
  // The owner's drawing is asked every time; drawings of the other threads never are.
  EXPECT_EQ(asked.load(), kObjects);
  EXPECT_GE(told.load(), kObjects) << "told once per open drawing";
}

}  // namespace
