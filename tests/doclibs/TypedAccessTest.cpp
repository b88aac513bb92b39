// Typed access across a drawing's primary and secondary library, and copy on use.
#include <gtest/gtest.h>

#include "DocumentLibrariesFixture.h"
#include "orvilib/Exception.h"
#include "orvilib/Profile.h"
#include "orvilib/PropertyModel.h"

namespace {

using namespace ol_db;
using orvilib::Material;
using orvilib::NameKey;

std::size_t materials(const std::shared_ptr<const orvilib::Library>& lib) {
  std::vector<ZrSmartPtr<Material>> all;
  return lib->get(all);
}

class TypedAccessTest : public DocumentLibrariesTestBase {};

TEST_F(TypedAccessTest, IdZeroIsAnsweredWithoutAskingTheLibrary) {
  set()->initialize();
  std::shared_ptr<orvilib::Library> primary = set()->primary(false);
  ZrSmartPtr<orvilib::MaterialType> concrete = primary->get<orvilib::MaterialType>(NameKey(L"Concrete"));
  ASSERT_TRUE(concrete);
  EXPECT_EQ(set()->getFromPrimary<orvilib::MaterialType>(concrete->id())->id(), concrete->id());
  // A closed library raises on every call: id 0 must not reach it.
  orvilib::LibraryManager::instance().removeAndCloseSqliteDb(primary->path());
  EXPECT_FALSE(set()->getFromPrimary<Material>(0u));
  EXPECT_THROW(set()->getFromPrimary<Material>(1u), orvilib::Exception);
}

TEST_F(TypedAccessTest, WhichLibraryATypeNamesAndWhetherItIsWritable) {
  EXPECT_FALSE(library(nullptr, kDbPrimary, true));
  EXPECT_FALSE(writable(nullptr, kDbPrimary));
  EXPECT_FALSE(writable(std::shared_ptr<const orvilib::Library>()));
  EXPECT_FALSE(writable(set(), kDbPrimary));  // no primary yet, and none is made
  EXPECT_FALSE(set()->isInitialized());
  EXPECT_TRUE(writable(set(), kDbSecondary));
  EXPECT_EQ(library(set(), kDbSecondary, false), defaultSecondary);
  EXPECT_FALSE(library(set(), static_cast<EDbType>(5), true));
  EXPECT_TRUE(library(set(), kDbPrimary, true));  // made on request
  EXPECT_TRUE(writable(set(), kDbPrimary));
  set()->closeSecondary();
  ASSERT_TRUE(set()->secondary());  // the default came back with the refresh
  defaultSecondary.reset();
  OdDbDatabasePtr imperial = OdDbDatabase::createObject();  // no default secondary for it
  EXPECT_FALSE(writable(docLibs(imperial.get()), kDbSecondary));
}

TEST_F(TypedAccessTest, AnObjectOnlyInTheSecondaryIsCopiedOnceOnUse) {
  set()->initialize();
  const std::shared_ptr<const orvilib::Library> primary = set()->primary();
  const std::size_t before = materials(primary);

  ZrSmartPtr<Material> found = set()->get<Material>(NameKey(L"Steel"));
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->belongsTo(defaultSecondary.get()));
  EXPECT_EQ(found->id(), steel->id());
  EXPECT_EQ(materials(primary), before);

  ZrSmartPtr<Material> copy = set()->getAndSaveToPrimary<Material>(NameKey(L"Steel"));
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->belongsTo(primary.get()));
  EXPECT_EQ(materials(primary), before + 1);
  EXPECT_TRUE(steel->belongsTo(defaultSecondary.get()));

  ZrSmartPtr<Material> again = set()->getAndSaveToPrimary<Material>(NameKey(L"Steel"));
  EXPECT_EQ(again->id(), copy->id());
  EXPECT_EQ(materials(primary), before + 1);
  EXPECT_TRUE(set()->get<Material>(NameKey(L"Steel"))->belongsTo(primary.get()));
  EXPECT_EQ(set()->getFromPrimary<Material>(copy->id())->name(), OdString(L"Steel"));
}

TEST_F(TypedAccessTest, AnObjectInBothLibrariesComesFromThePrimary) {
  set()->initialize();
  std::shared_ptr<orvilib::Library> primary = set()->primary(false);
  ZrSmartPtr<Material> own = primary->save(Material::create(L"Steel"));
  const std::size_t count = materials(primary);
  EXPECT_EQ(set()->get<Material>(NameKey(L"Steel"))->id(), own->id());
  ZrSmartPtr<Material> used = set()->getAndSaveToPrimary<Material>(NameKey(L"Steel"));
  EXPECT_TRUE(used->belongsTo(primary.get()));
  EXPECT_EQ(used->id(), own->id());
  EXPECT_EQ(materials(primary), count);
  EXPECT_TRUE(set()->getFromSecondary<Material>(NameKey(L"Steel"))->belongsTo(defaultSecondary.get()));
}

TEST_F(TypedAccessTest, WithoutASecondaryOnlyThePrimaryAnswers) {
  set()->initialize();
  set()->primary(false)->save(Material::create(L"Brick"));
  // An imperial drawing finds no default secondary here.
  db->setMEASUREMENT(OdDb::kEnglish);
  set()->closeSecondary();
  ASSERT_FALSE(set()->secondary());
  EXPECT_TRUE(set()->get<Material>(NameKey(L"Brick")));
  EXPECT_FALSE(set()->get<Material>(NameKey(L"Steel")));
  EXPECT_FALSE(set()->getFromSecondary<Material>(NameKey(L"Brick")));
  EXPECT_FALSE(set()->getAndSaveToPrimary<Material>(NameKey(L"Steel")));
}

TEST_F(TypedAccessTest, TheFirstCopyGivesADrawingWithoutManagerAnEmbeddedPrimary) {
  ASSERT_FALSE(set()->isInitialized());
  EXPECT_FALSE(set()->getFromPrimary<Material>(NameKey(L"Steel")));
  EXPECT_FALSE(set()->getAndSaveToPrimary<Material>(NameKey(L"Nothing")));
  EXPECT_FALSE(set()->isInitialized());  // nothing found, nothing made

  ZrSmartPtr<Material> copy = set()->getAndSaveToPrimary<Material>(NameKey(L"Steel"));
  ASSERT_TRUE(copy);
  EXPECT_TRUE(set()->isInitialized());
  EXPECT_TRUE(set()->isPrimaryEmbedded());
  EXPECT_TRUE(copy->belongsTo(set()->primary().get()));
}

TEST_F(TypedAccessTest, OtherKeyFamiliesGoThroughTheSameFamily) {
  auto standard = defaultSecondary->save(orvilib::ProfileStandard::create(L"EN"));
  auto name = defaultSecondary->save(orvilib::ProfileName::create(L"IPE", standard));
  auto ipe = orvilib::IShapeProfile::create();
  ipe->set_profile_name(name);
  ipe->set_size(L"200");
  ipe = defaultSecondary->save(ipe);
  set()->initialize();

  const orvilib::ProfileKey key(name->id(), L"200");
  EXPECT_EQ(set()->get<orvilib::Profile>(key)->id(), ipe->id());
  EXPECT_EQ(set()->get<orvilib::ProfileName>(orvilib::ProfileNameKey(L"IPE", standard->id()))->id(), name->id());
  ZrSmartPtr<orvilib::IShapeProfile> copy = set()->getAndSaveToPrimary<orvilib::IShapeProfile>(key);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->belongsTo(set()->primary().get()));
  // Its profile name came along, under the primary's own id.
  ZrSmartPtr<orvilib::ProfileName> copiedName = copy->profile_name();
  ASSERT_TRUE(copiedName);
  EXPECT_TRUE(copiedName->belongsTo(set()->primary().get()));
}

}  // namespace
