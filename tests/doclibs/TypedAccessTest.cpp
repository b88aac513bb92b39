// Typed access across a drawing's primary and secondary library, and copy on use.
#include <gtest/gtest.h>

#include <functional>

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
  ZrSmartPtr<orvilib::MaterialType> concrete =
      primary->get<orvilib::MaterialType>(NameKey(L"Concrete"));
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

}  // namespace

// Outside the unnamed namespace: its class members are used through the class system.
namespace doclibstest {
// A material class of a host's own; the libraries keep what a material holds.
class HostMaterial : public orvilib::Material {
  ODRX_DECLARE_MEMBERS(HostMaterial);

 public:
  static ZrSmartPtr<HostMaterial> create() { return ZrRxObjectImpl<HostMaterial>::create(); }

 protected:
  HostMaterial() = default;
};
ZR_DEFINE_RX_MEMBERS_NAMED(HostMaterial, Material, L"doclibstest::HostMaterial")
}  // namespace doclibstest

namespace {
using doclibstest::HostMaterial;

// Stored into the secondary, it is used as any material is: copied into the primary on use,
// with its custom values and the custom properties they belong to.
TEST_F(TypedAccessTest, AHostsMaterialClassIsCopiedOnUseWithItsCustomValues) {
  const ZrSmartPtr<orvilib::CustomProperty> fire =
      defaultSecondary->save(orvilib::CustomProperty::create(L"Fire rating", orvilib::kMaterial));
  ZrSmartPtr<HostMaterial> clay = HostMaterial::create();
  clay->set_name(L"Clay");
  clay->set_description(L"fired");
  clay->set_custom_value(fire, L"A2");
  ASSERT_TRUE(clay->save(defaultSecondary));
  set()->initialize();
  const std::shared_ptr<const orvilib::Library> primary = set()->primary();

  const ZrSmartPtr<Material> used = set()->getAndSaveToPrimary<Material>(NameKey(L"Clay"));
  ASSERT_TRUE(used);
  EXPECT_TRUE(used->belongsTo(primary.get()));
  EXPECT_EQ(used->description(), OdString(L"fired"));
  const ZrSmartPtr<orvilib::CustomProperty> copied = primary->get<orvilib::CustomProperty>(
      orvilib::NameTypeKey(L"Fire rating", orvilib::kMaterial));
  ASSERT_TRUE(copied);
  EXPECT_EQ(used->custom_value(copied), OdString(L"A2"));
  EXPECT_EQ(set()->getAndSaveToPrimary<Material>(NameKey(L"Clay"))->id(), used->id());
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
  EXPECT_TRUE(
      set()->getFromSecondary<Material>(NameKey(L"Steel"))->belongsTo(defaultSecondary.get()));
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
  EXPECT_EQ(set()->get<orvilib::ProfileName>(orvilib::ProfileNameKey(L"IPE", standard->id()))->id(),
            name->id());
  ZrSmartPtr<orvilib::IShapeProfile> copy = set()->getAndSaveToPrimary<orvilib::IShapeProfile>(key);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->belongsTo(set()->primary().get()));
  // Its profile name came along, under the primary's own id.
  ZrSmartPtr<orvilib::ProfileName> copiedName = copy->profile_name();
  ASSERT_TRUE(copiedName);
  EXPECT_TRUE(copiedName->belongsTo(set()->primary().get()));
}

// A profile "<series> <size>" of series `series` (of `standard`, when given), stored in `lib`.
ZrSmartPtr<orvilib::IShapeProfile> profile(const std::shared_ptr<orvilib::Library>& lib,
                                           const OdString& series, const OdString& size) {
  ZrSmartPtr<orvilib::ProfileName> name =
      lib->get<orvilib::ProfileName>(orvilib::ProfileNameKey(series, 0));
  if (!name) name = lib->save(orvilib::ProfileName::create(series));
  ZrSmartPtr<orvilib::IShapeProfile> p = orvilib::IShapeProfile::create();
  p->set_profile_name(name);
  p->set_size(size);
  return lib->save(p);
}

std::size_t profiles(const std::shared_ptr<const orvilib::Library>& lib) {
  std::vector<ZrSmartPtr<orvilib::Profile>> all;
  return lib->get(all);
}

TEST_F(TypedAccessTest, AProfileKeyNamesTheSecondarysSeriesInThePrimaryToo) {
  set()->initialize();
  std::shared_ptr<orvilib::Library> primary = set()->primary(false);
  const ZrSmartPtr<orvilib::IShapeProfile> hea = profile(primary, L"HEA", L"200");
  const ZrSmartPtr<orvilib::IShapeProfile> ipe = profile(defaultSecondary, L"IPE", L"200");
  // Both series have the same id, each in its own library.
  ASSERT_EQ(hea->profile_name()->id(), ipe->profile_name()->id());
  const orvilib::ProfileKey key(ipe->profile_name()->id(), L"200");

  ZrSmartPtr<orvilib::IShapeProfile> copy = set()->getAndSaveToPrimary<orvilib::IShapeProfile>(key);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy->belongsTo(primary.get()));
  EXPECT_NE(copy->id(), hea->id());
  EXPECT_EQ(copy->profile_name()->name(), OdString(L"IPE"));
  EXPECT_EQ(profiles(primary), 2u);
  EXPECT_EQ(primary->get<orvilib::IShapeProfile>(hea->id())->profile_name()->name(),
            OdString(L"HEA"));

  // The copy's series has another id in the primary; the same key still finds the copy.
  ASSERT_NE(copy->profile_name()->id(), key.profileName);
  EXPECT_EQ(set()->getAndSaveToPrimary<orvilib::IShapeProfile>(key)->id(), copy->id());
  EXPECT_EQ(set()->getAndSaveToPrimary<orvilib::Profile>(key)->id(), copy->id());
  EXPECT_EQ(profiles(primary), 2u);

  // An id the secondary does not hold is the primary's own.
  const ZrSmartPtr<orvilib::IShapeProfile> heb = profile(primary, L"HEB", L"300");
  ASSERT_FALSE(defaultSecondary->get<orvilib::ProfileName>(heb->profile_name()->id()));
  EXPECT_EQ(set()
                ->getAndSaveToPrimary<orvilib::IShapeProfile>(
                    orvilib::ProfileKey(heb->profile_name()->id(), L"300"))
                ->id(),
            heb->id());
  EXPECT_EQ(profiles(primary), 3u);
}

TEST_F(TypedAccessTest, StandardAndNamespaceIdsAreTheSecondarysToo) {
  set()->initialize();
  std::shared_ptr<orvilib::Library> primary = set()->primary(false);
  // Series IPE of standard DIN in the primary, of EN in the secondary, under one standard id.
  auto din = primary->save(orvilib::ProfileStandard::create(L"DIN"));
  auto ownIpe = primary->save(orvilib::ProfileName::create(L"IPE", din));
  auto en = defaultSecondary->save(orvilib::ProfileStandard::create(L"EN"));
  auto enIpe = defaultSecondary->save(orvilib::ProfileName::create(L"IPE", en));
  ASSERT_EQ(din->id(), en->id());
  ZrSmartPtr<orvilib::ProfileName> name =
      set()->getAndSaveToPrimary<orvilib::ProfileName>(orvilib::ProfileNameKey(L"IPE", en->id()));
  ASSERT_TRUE(name);
  EXPECT_TRUE(name->belongsTo(primary.get()));
  EXPECT_NE(name->id(), ownIpe->id());
  EXPECT_EQ(name->standard()->name(), OdString(L"EN"));

  // Property set "Fire" of namespace User in the primary, of Vendor in the secondary.
  auto user = primary->get<orvilib::PropertyNamespace>(NameKey(L"User"));
  ASSERT_TRUE(user);
  auto ownFire = primary->save(orvilib::PropertySet::create(user, L"Fire"));
  auto vendor = defaultSecondary->save(orvilib::PropertyNamespace::create(L"Vendor"));
  defaultSecondary->save(orvilib::PropertySet::create(vendor, L"Fire"));
  ASSERT_EQ(user->id(), vendor->id());
  ZrSmartPtr<orvilib::PropertySet> fire = set()->getAndSaveToPrimary<orvilib::PropertySet>(
      orvilib::DefinitionKey(L"Fire", vendor->id()));
  ASSERT_TRUE(fire);
  EXPECT_TRUE(fire->belongsTo(primary.get()));
  EXPECT_NE(fire->id(), ownFire->id());
  EXPECT_EQ(fire->property_namespace()->name(), OdString(L"Vendor"));
}

TEST_F(TypedAccessTest, AnObjectTheNewPrimaryStartsWithIsNotCopiedAgain) {
  defaultSecondary->save(orvilib::MaterialType::create(L"Concrete"));
  ASSERT_FALSE(set()->isInitialized());
  ZrSmartPtr<orvilib::MaterialType> concrete =
      set()->getAndSaveToPrimary<orvilib::MaterialType>(NameKey(L"Concrete"));
  ASSERT_TRUE(concrete);
  EXPECT_TRUE(concrete->belongsTo(set()->primary().get()));
}

// Whether a use copied is the module's to say: the caller need not look into the primary
// first (which, for keys holding the secondary's ids, it could not do by the same key).
TEST_F(TypedAccessTest, TheCallerIsToldWhetherAUseCopied) {
  defaultSecondary->save(orvilib::MaterialType::create(L"Concrete"));  // new libraries have it
  defaultSecondary->save(Material::create(L"Brick"));
  const struct Case {
    const char* what;
    std::function<ZrSmartPtr<orvilib::Object>(bool&)> use;
    bool found, copied;
  } cases[] = {
      // No record yet: the new embedded primary starts with its own Concrete.
      {"in the new primary's own content",
       [this](bool& c) {
         return set()->getAndSaveToPrimary<orvilib::MaterialType>(NameKey(L"Concrete"), c);
       },
       true, false},
      {"only in the secondary",
       [this](bool& c) { return set()->getAndSaveToPrimary<Material>(NameKey(L"Steel"), c); }, true,
       true},
      {"copied before",
       [this](bool& c) { return set()->getAndSaveToPrimary<Material>(NameKey(L"Steel"), c); }, true,
       false},
      {"in both libraries",
       [this](bool& c) {
         set()->primary(false)->save(Material::create(L"Brick"));
         return set()->getAndSaveToPrimary<Material>(NameKey(L"Brick"), c);
       },
       true, false},
      {"in neither",
       [this](bool& c) { return set()->getAndSaveToPrimary<Material>(NameKey(L"Nothing"), c); },
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool copied = !c.copied;  // set either way by the call
    const ZrSmartPtr<orvilib::Object> used = c.use(copied);
    EXPECT_EQ(static_cast<bool>(used), c.found);
    EXPECT_EQ(copied, c.copied);
    if (used) {
      EXPECT_TRUE(used->belongsTo(set()->primary().get()));
    }
  }
}

TEST_F(TypedAccessTest, NoPrimaryToCopyIntoIsAnError) {
  // A record naming an external primary that is not loaded: nothing is open to copy into.
  {
    OdDbObjectPtr obj = DbOrviLibManager::getInstance(*db, true).openObject(OdDb::kForWrite);
    DbOrviLibManager::cast(obj.get())->setPrimaryLibraryPath(
        OdString::fromUtf8(dir / "nowhere/x.orvilib"));
  }
  ASSERT_TRUE(set()->openSecondary(secondaryPath));
  ASSERT_FALSE(set()->primary());
  EXPECT_THROW(set()->getAndSaveToPrimary<Material>(NameKey(L"Steel")), orvilib::Exception);
  EXPECT_FALSE(set()->isPrimaryEmbedded());  // the record was left as it was
  EXPECT_FALSE(set()->primary(true));
  EXPECT_TRUE(set()->get<Material>(NameKey(L"Steel")));
}

}  // namespace
