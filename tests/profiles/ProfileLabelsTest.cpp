// The texts of profiles (shape and type labels, standard labels, full names) and the
// lookup of a profile by id in a drawing's primary, then secondary library.
#include <gtest/gtest.h>

#include "common/GermanCatalogue.h"
#include "doclibs/DocumentLibrariesFixture.h"
#include "ol_db/ProfileLabels.h"
#include "orvilib/Exception.h"
#include "orvilib/Field.h"
#include "orvilib/Profile.h"

namespace {

using namespace ol_db;
using orvilib::ObjectType;
using orvilib::ProfileType;

// The label tables as one: for each number, the shape keyword of the object type with
// that number (and its class form), and the label of the profile type with that value.
TEST(ProfileLabelsTest, ShapeAndTypeLabelsByNumber) {
  // With no translations installed, every label comes back in its stored English form, which is
  // what the table below expects.
  ASSERT_EQ(wxTranslations::Get(), nullptr);
  // One number serves as both an ObjectType and a ProfileType, so 32 is checked as UShape and also
  // as Electrical. Profile types are single bits: 3, 5 and 2|4 get an empty label. Numbers outside
  // both sets, such as -1, 36 and 64, get an empty shape and the class form "Profile".
  const struct {
    int number;
    const wchar_t* shape;       // getProfileShapeLabel(number, false)
    const wchar_t* shapeClass;  // getProfileShapeLabel(number, true)
    const wchar_t* type;        // getProfileTypeLabel(number)
  } cases[] = {
      {-1, L"", L"Profile", L""},
      {0, L"", L"Profile", L""},
      {1, L"", L"Profile", L"Generic"},
      {2, L"", L"Profile", L"Structural Concrete"},
      {3, L"", L"Profile", L""},  // two bits
      {4, L"", L"Profile", L"Structural Steel"},
      {5, L"", L"Profile", L""},
      {8, L"", L"Profile", L"HVAC"},
      {16, L"", L"Profile", L"Piping"},
      {17, L"", L"Profile", L""},  // Profile
      {18, L"CustomShape", L"CustomShapeProfile", L""},
      {19, L"", L"Profile", L""},  // ParametrizedProfile
      {20, L"Circle", L"CircleProfile", L""},
      {21, L"CircleHollow", L"CircleHollowProfile", L""},
      {22, L"Ellipse", L"EllipseProfile", L""},
      {23, L"Rectangle", L"RectangleProfile", L""},
      {24, L"RectangleHollow", L"RectangleHollowProfile", L""},
      {25, L"RoundedRectangle", L"RoundedRectangleProfile", L""},
      {26, L"Trapezium", L"TrapeziumProfile", L""},
      {27, L"CraneRailAShape", L"CraneRailAShapeProfile", L""},
      {28, L"CraneRailFShape", L"CraneRailFShapeProfile", L""},
      {29, L"TShape", L"TShapeProfile", L""},
      {30, L"ZShape", L"ZShapeProfile", L""},
      {31, L"CShape", L"CShapeProfile", L""},
      {32, L"UShape", L"UShapeProfile", L"Electrical"},
      {33, L"LShape", L"LShapeProfile", L""},
      {34, L"IShape", L"IShapeProfile", L""},
      {35, L"AsymmetricIShape", L"AsymmetricIShapeProfile", L""},
      {36, L"", L"Profile", L""},
      {44, L"", L"Profile", L""},
      {64, L"", L"Profile", L""},
      {2 | 4, L"", L"Profile", L""},  // two bits
  };
  // The casts deliberately produce enum values with no enumerator, so the label functions must
  // handle any integer and not just the named ones.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(getProfileShapeLabel(static_cast<ObjectType>(c.number), false).toUtf8(),
              OdString(c.shape).toUtf8());
    EXPECT_EQ(getProfileShapeLabel(static_cast<ObjectType>(c.number), true).toUtf8(),
              OdString(c.shapeClass).toUtf8());
    EXPECT_EQ(getProfileTypeLabel(static_cast<ProfileType>(c.number)).toUtf8(),
              OdString(c.type).toUtf8());
  }
  // The class form names the domain library's class for the shapes 20 to 35.
  for (int type = orvilib::kCircleProfile; type <= orvilib::kAsymmetricIShapeProfile; ++type) {
    // ASSERT stops this iteration before info is dereferenced when no class is registered for that
    // number.
    const orvilib::ClassInfo* info = orvilib::ClassInfo::find(type);
    ASSERT_TRUE(info) << type;
    EXPECT_EQ(getProfileShapeLabel(static_cast<ObjectType>(type), true).toUtf8(), info->name());
  }
}

TEST(ProfileLabelsTest, StandardLabelsConvertBothWaysThroughTheCatalogue) {
  EXPECT_EQ(getUserDefinedGlobalLabel(), OdString(L"user defined"));
  // No catalogue: every form is its own display form.
  EXPECT_EQ(convertProfileStandardLabel(L"Pipe", kGlobalToLocal), OdString(L"Pipe"));
  EXPECT_EQ(convertProfileStandardLabel(L"Pipe", kLocalToGlobal), OdString(L"Pipe"));

  // Each pair maps a stored (global) form to its display (local) form. While this object exists,
  // the conversions look labels up in it.
  Catalogue catalogue({{"HVAC", "Heizung"}, {"Pipe", "Rohrleitung"}, {"user defined", "eigene"}});
  // The lookup is exact and one-directional. "Hvac" and "heizung" match nothing. "HVAC" read as a
  // local form stays "HVAC" because it is only a stored form. Any version other than the two named
  // ones, such as 2 or -1, leaves the label unchanged.
  const struct {
    const wchar_t* label;
    int version;
    const wchar_t* expected;
  } cases[] = {
      {L"HVAC", kGlobalToLocal, L"Heizung"},
      {L"Pipe", kGlobalToLocal, L"Rohrleitung"},
      {L"user defined", kGlobalToLocal, L"eigene"},
      {L"Hvac", kGlobalToLocal, L"Hvac"},  // only the exact stored form
      {L"EN 10365", kGlobalToLocal, L"EN 10365"},
      {L"", kGlobalToLocal, L""},
      {L"Heizung", kLocalToGlobal, L"HVAC"},
      {L"Rohrleitung", kLocalToGlobal, L"Pipe"},
      {L"eigene", kLocalToGlobal, L"user defined"},
      {L"heizung", kLocalToGlobal, L"heizung"},  // case-sensitive
      {L"HVAC", kLocalToGlobal, L"HVAC"},        // a stored form is no display form here
      {L"HVAC", 2, L"HVAC"},                     // another version: unchanged
      {L"Heizung", -1, L"Heizung"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(OdString(c.label).toUtf8() + " version " + std::to_string(c.version));
    EXPECT_EQ(convertProfileStandardLabel(c.label, static_cast<EStringVersion>(c.version)),
              OdString(c.expected));
  }
  // The catalogue maps "user defined" to "eigene", yet the stored-form accessor must keep
  // returning the untranslated text.
  EXPECT_EQ(getUserDefinedGlobalLabel(), OdString(L"user defined"))
      << "the stored form is not translated";
}

TEST(ProfileLabelsTest, GermanCatalogueTranslatesTheStandardLabels) {
  Catalogue german("de");
  // ASSERT stops the test if the German catalogue did not load, because every check below depends
  // on its translations.
  ASSERT_TRUE(german.loaded());
  EXPECT_EQ(convertProfileStandardLabel(L"HVAC", kGlobalToLocal), OdString(L"HLK"));
  EXPECT_EQ(convertProfileStandardLabel(L"Pipe", kGlobalToLocal), OdString(L"Rohr"));
  EXPECT_EQ(convertProfileStandardLabel(L"user defined", kGlobalToLocal),
            OdString(L"benutzerdefiniert"));
  EXPECT_EQ(convertProfileStandardLabel(L"Rohr", kLocalToGlobal), OdString(L"Pipe"));
}

// A null name builds a profile with no profile name at all, so the standard is not used. A null
// standard builds a name with no standard.
ZrSmartPtr<orvilib::Profile> profile(const wchar_t* standard, const wchar_t* name,
                                     const wchar_t* size) {
  ZrSmartPtr<orvilib::IShapeProfile> p = orvilib::IShapeProfile::create();
  if (name)
    p->set_profile_name(orvilib::ProfileName::create(
        name, standard ? orvilib::ProfileStandard::create(standard) : nullptr));
  p->set_size(size);
  return p;
}

// The full name is the standard's display form, the name and the size, separated by spaces. The
// standard is dropped only when it is exactly "user defined". A size of "0" is dropped, but "00"
// is kept, and an empty size leaves a trailing space. No name or a null profile gives an empty
// string.
TEST(ProfileLabelsTest, FullNameJoinsStandardNameAndSize) {
  const struct {
    const char* what;
    ZrSmartPtr<orvilib::Profile> profile;
    const wchar_t* expected;
  } cases[] = {
      {"all three", profile(L"EN 10365", L"IPE", L"200"), L"EN 10365 IPE 200"},
      {"no standard", profile(nullptr, L"IPE", L"200"), L"IPE 200"},
      {"user defined standard", profile(L"user defined", L"Beam", L"300x20"), L"Beam 300x20"},
      {"another case of user defined", profile(L"User defined", L"Beam", L"1"),
       L"User defined Beam 1"},
      {"size 0", profile(L"EN 10365", L"IPE", L"0"), L"EN 10365 IPE"},
      {"size 00", profile(L"EN 10365", L"IPE", L"00"), L"EN 10365 IPE 00"},
      {"empty size", profile(L"EN 10365", L"IPE", L""), L"EN 10365 IPE "},
      {"repeated words kept", profile(L"IPE", L"IPE", L"IPE"), L"IPE IPE IPE"},
      {"Pipe standard", profile(L"Pipe", L"DN", L"50"), L"Rohrleitung DN 50"},
      {"no profile name", profile(L"EN 10365", nullptr, L"200"), L""},
      {"null profile", nullptr, L""},
  };
  // This catalogue is made after the profiles, so "Pipe" becomes "Rohrleitung" when the full name
  // is computed. "user defined" is dropped by its stored form and never reaches "eigene".
  Catalogue catalogue({{"Pipe", "Rohrleitung"}, {"user defined", "eigene"}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fullProfileName(c.profile.get()), OdString(c.expected));
  }
}

// Uses the fixture's drawing db, its default secondary library, secondaryPath and set().
class ProfileByIdTest : public DocumentLibrariesTestBase {};

TEST_F(ProfileByIdTest, PrimaryFirstThenSecondary) {
  // The default secondary holds three profiles, the primary one: the secondary's third id is
  // in the secondary only.
  auto save = [](const std::shared_ptr<orvilib::Library>& lib, const wchar_t* size) {
    ZrSmartPtr<orvilib::ProfileStandard> s =
        lib->get<orvilib::ProfileStandard>(orvilib::NameKey(L"EN 10365"));
    // The standard must be saved before the name is looked up, because the name's key needs the
    // standard's id.
    if (!s) s = lib->save(orvilib::ProfileStandard::create(L"EN 10365"));
    ZrSmartPtr<orvilib::ProfileName> n =
        lib->get<orvilib::ProfileName>(orvilib::ProfileNameKey(L"IPE", s->id()));
    if (!n) n = lib->save(orvilib::ProfileName::create(L"IPE", s));
    ZrSmartPtr<orvilib::IShapeProfile> p = orvilib::IShapeProfile::create();
    p->set_profile_name(n);
    p->set_size(size);
    return ZrSmartPtr<orvilib::Profile>(lib->save(p));
  };
  // With ids counted from 1, the secondary holds sizes 80, 100 and 120 as ids 1, 2 and 3. Later
  // the primary holds 200 and 220 as ids 1 and 2. So id 2 exists in both libraries, and id 3
  // exists only in the secondary.
  save(defaultSecondary, L"80");
  const ZrSmartPtr<orvilib::Profile> shadowed = save(defaultSecondary, L"100");
  const ZrSmartPtr<orvilib::Profile> onlyThere = save(defaultSecondary, L"120");

  // Asking for a library does not create a primary. An unknown EDbType or a null drawing yields no
  // library.
  EXPECT_FALSE(getLibrary(db.get(), kDbPrimary)) << "no primary is made";
  EXPECT_EQ(getLibrary(db.get(), kDbSecondary), defaultSecondary) << "the set was made on request";
  EXPECT_FALSE(getLibrary(db.get(), static_cast<EDbType>(2)));
  EXPECT_FALSE(getLibrary(nullptr, kDbPrimary));
  // The secondary is consulted only after a primary exists, so id 3 is not found here.
  EXPECT_FALSE(getProfileById(onlyThere->id(), db.get())) << "without a primary, nothing is found";

  set()->initialize();
  const std::shared_ptr<orvilib::Library> primary = getLibrary(db.get(), kDbPrimary);
  ASSERT_TRUE(primary);
  const ZrSmartPtr<orvilib::Profile> own = save(primary, L"200");
  ASSERT_EQ(own->id(), shadowed->id() - 1) << "the fixture expects ids from 1 in each library";
  const ZrSmartPtr<orvilib::Profile> own2 = save(primary, L"220");
  ASSERT_EQ(own2->id(), shadowed->id());

  EXPECT_TRUE(getProfileById(own->id(), db.get())->belongsTo(primary.get()));
  // Id 2 resolves to the primary's size 220, not the secondary's 100, which shows that the primary
  // is searched first.
  EXPECT_EQ(fullProfileName(shadowed->id(), db.get()), OdString(L"EN 10365 IPE 220"))
      << "the primary's profile of that id, not the secondary's";
  ZrSmartPtr<orvilib::Profile> found = getProfileById(onlyThere->id(), db.get());
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->belongsTo(defaultSecondary.get()));
  EXPECT_EQ(fullProfileName(onlyThere->id(), db.get()), OdString(L"EN 10365 IPE 120"));
  // Id 4 is in neither library: no profile, and an empty full name.
  EXPECT_FALSE(getProfileById(onlyThere->id() + 1, db.get()));
  EXPECT_EQ(fullProfileName(onlyThere->id() + 1, db.get()), OdString());

  // A closed primary raises on every lookup: id 0 must not reach it.
  orvilib::LibraryManager::instance().removeAndCloseSqliteDb(primary->path());
  // Id 0 returns null without touching the closed primary. Any other id reaches the closed primary
  // and throws.
  EXPECT_FALSE(getProfileById(0, db.get()));
  EXPECT_EQ(fullProfileName(0u, db.get()), OdString());
  EXPECT_THROW(getProfileById(1, db.get()), orvilib::Exception);
}

TEST_F(ProfileByIdTest, AFailureInsideTheSortIsSwallowed) {
  // Profiles read from a library that is closed afterwards: their profile names cannot be
  // read any more, and the sort's first look at them raises.
  for (const wchar_t* size : {L"200", L"80", L"100"}) {
    ZrSmartPtr<orvilib::ProfileStandard> s =
        defaultSecondary->get<orvilib::ProfileStandard>(orvilib::NameKey(L"EN"));
    if (!s) s = defaultSecondary->save(orvilib::ProfileStandard::create(L"EN"));
    ZrSmartPtr<orvilib::ProfileName> n =
        defaultSecondary->get<orvilib::ProfileName>(orvilib::ProfileNameKey(L"IPE", s->id()));
    if (!n) n = defaultSecondary->save(orvilib::ProfileName::create(L"IPE", s));
    ZrSmartPtr<orvilib::IShapeProfile> p = orvilib::IShapeProfile::create();
    p->set_profile_name(n);
    p->set_size(size);
    defaultSecondary->save(p);
  }
  // Resetting the fixture's pointer as well lets open() return a freshly opened library rather
  // than the one just closed.
  orvilib::LibraryManager::instance().removeAndCloseSqliteDb(secondaryPath);
  defaultSecondary.reset();
  const std::shared_ptr<orvilib::Library> reopened =
      orvilib::LibraryManager::instance().open(secondaryPath, false);
  ASSERT_TRUE(reopened);
  std::vector<ZrSmartPtr<orvilib::Profile>> profiles;
  ASSERT_EQ(reopened->get(profiles), 3u);
  // Closing the library again leaves the loaded profiles bound to a closed library, so reading
  // their names throws.
  orvilib::LibraryManager::instance().removeAndCloseSqliteDb(secondaryPath);
  ASSERT_THROW(profiles[0]->profile_name(), orvilib::Exception) << "the case this test needs";

  // sortProfiles must catch the failure, and the copy proves the vector is left in its original
  // order.
  const std::vector<ZrSmartPtr<orvilib::Profile>> before = profiles;
  EXPECT_NO_THROW(sortProfiles(profiles));
  EXPECT_EQ(profiles, before) << "left as it was: nothing had been moved when the sort failed";
}

}  // namespace
