// The type-spec cache keeps an entry only while its definition and its type-spec text stay.
#include <gtest/gtest.h>

#include "LibraryFixture.h"
#include "ol_db/Library.h"

namespace ol_db {
// What the callers of the cache parse a type specification into; opaque to the cache.
template <>
class TypeSpec<double> {
 public:
  explicit TypeSpec(double m) : max(m) {}
  double max;
};
}  // namespace ol_db

namespace {

using ol_db::Library;
using ol_db::TypeSpec;
using Spec = std::shared_ptr<const TypeSpec<double>>;

class TypeSpecCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib = newMemoryLibrary();
    saveSet(lib, saveNamespace(lib, L"Acme"), L"Fire", {lineClass()}, {L"Rating", L"Class"});
    wrapper = Library::get(lib);
    rating = const_cast<orvilib::PropertyDefinition*>(
        wrapper->propertyDefinition(ol_db::PropertyKey(L"Acme", L"Rating")));
    klass = const_cast<orvilib::PropertyDefinition*>(
        wrapper->propertyDefinition(ol_db::PropertyKey(L"Acme", L"Class")));
    ASSERT_TRUE(rating && klass);
  }
  LibraryPtr lib;
  std::shared_ptr<Library> wrapper;
  orvilib::PropertyDefinition* rating = nullptr;
  orvilib::PropertyDefinition* klass = nullptr;
};

TEST_F(TypeSpecCacheTest, EntriesStayWhileTheTextIsTheSameString) {
  auto& set = wrapper->typeSpecCache().set<double>();
  set.insert(rating, std::make_shared<TypeSpec<double>>(10.0));
  set.insert(klass, std::make_shared<TypeSpec<double>>(20.0));
  EXPECT_EQ(wrapper->typeSpecCache().size(), 2u);
  ASSERT_TRUE(wrapper->typeSpecCache().set<double>().find(rating));
  EXPECT_EQ(wrapper->typeSpecCache().set<double>().find(rating)->max, 10.0);
  EXPECT_FALSE(wrapper->typeSpecCache().set<bool>().find(rating));
}

TEST_F(TypeSpecCacheTest, ATextSetAnewDropsTheEntryEvenWhenItReadsTheSame) {
  auto& set = wrapper->typeSpecCache().set<double>();
  set.insert(rating, std::make_shared<TypeSpec<double>>(10.0));
  set.insert(klass, std::make_shared<TypeSpec<double>>(20.0));
  const OdString same = OdString(rating->type_spec().c_str());  // same text, another buffer
  rating->set_type_spec(same);
  EXPECT_FALSE(wrapper->typeSpecCache().set<double>().find(rating));
  EXPECT_TRUE(wrapper->typeSpecCache().set<double>().find(klass));
}

TEST_F(TypeSpecCacheTest, ChangesOfOtherObjectsAreIgnored) {
  auto& set = wrapper->typeSpecCache().set<OdString>();
  set.insert(rating, nullptr);
  EXPECT_EQ(set.size(), 1u);
  const_cast<orvilib::PropertySet*>(wrapper->propertySet(ol_db::PropertyKey(L"Acme", L"Fire")))
      ->set_label(L"x");
  EXPECT_EQ(wrapper->typeSpecCache().set<OdString>().size(), 1u);
  // Saving the definition itself is a change of it.
  lib->save(ZrSmartPtr<orvilib::PropertyDefinition>(rating));
  EXPECT_EQ(wrapper->typeSpecCache().set<OdString>().size(), 0u);
}

TEST(TypeSpecCacheLifetimeTest, AnEntryDiesWithItsDefinition) {
  LibraryPtr lib = newMemoryLibrary();
  NsPtr ns = saveNamespace(lib, L"Acme");
  ol_db::TypeSpecCache cache;
  {
    ZrSmartPtr<orvilib::PropertyDefinition> def = lib->save(orvilib::PropertyDefinition::create(
        ns, L"Temp", orvilib::PropertyType::single(orvilib::PropertyType::kDouble)));
    cache.set<double>().insert(def.get(), std::make_shared<TypeSpec<double>>(1.0));
    cache.set<bool>().insert(def.get(), nullptr);
    EXPECT_EQ(cache.size(), 2u);
  }
  // The definition was destroyed (nobody held it); nothing dangles.
  EXPECT_EQ(cache.size(), 0u);
  cache.sweep();
}

TEST(TypeSpecCacheLifetimeTest, TheCacheMayDieFirst) {
  LibraryPtr lib = newMemoryLibrary();
  ZrSmartPtr<orvilib::PropertyDefinition> def = lib->save(orvilib::PropertyDefinition::create(
      saveNamespace(lib, L"Acme"), L"Temp",
      orvilib::PropertyType::single(orvilib::PropertyType::kDouble)));
  // Another watcher of the definition: it hears each change once, whatever the cache did.
  struct Counter : orvilib::ObjectReactor {
    int changes = 0;
    void modified(const orvilib::Object*) override { ++changes; }
  } counter;
  counter.watch(def.get());
  {
    ol_db::TypeSpecCache cache;
    cache.set<double>().insert(def.get(), nullptr);
  }
  // The dead cache left no reactor behind (AddressSanitizer would see it called).
  def->set_type_spec(L"changed");
  EXPECT_EQ(counter.changes, 1);
  // A new cache on the same definition works as the first did.
  ol_db::TypeSpecCache again;
  again.set<double>().insert(def.get(), nullptr);
  EXPECT_EQ(again.size(), 1u);
  def->set_type_spec(L"changed again");
  EXPECT_EQ(again.size(), 0u) << "a changed text drops the entry";
  EXPECT_EQ(counter.changes, 2);
}

}  // namespace
