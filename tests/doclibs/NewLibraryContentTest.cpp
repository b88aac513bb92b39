// What a new library is given: initial content or the built-in material types, units with
// defaults that follow the drawing, the "User" namespace; and the profile reconciliation.
#include <gtest/gtest.h>

#include <wx/init.h>
#include <wx/translation.h>

#include <algorithm>
#include <fstream>

#include "common/LoadedModule.h"
#include "common/TempDir.h"
#include "ol_db/DbPreferencesProvider.h"
#include "ol_db/NewLibraryContent.h"
#include "orvilib/LibraryManager.h"
#include "orvilib/Material.h"
#include "orvilib/MemFs.h"
#include "orvilib/Profile.h"
#include "orvilib/PropertyModel.h"
#include "orvilib/memvfs.h"

namespace {

using namespace ol_db;
using orvilib::NameKey;
using LibraryPtr = std::shared_ptr<orvilib::Library>;

// Evaluated during static initialisation, so registerLoadedModule runs before any test here; the
// flag itself is never read.
static const bool g_module = registerLoadedModule();

// The support files of the build tree, or those of a folder of the test's own.
class SupportRoot {
 public:
  // Needs a provider instance to exist, because it changes the root of the current provider
  // instead of installing a new one; by default the root is the build tree's support files.
  explicit SupportRoot(const std::string& root = ORVI_SUPPORT_ROOT)
      : m_previous(DbPreferencesProvider::getInstance()->getRoamableRootFolder()) {
    DbPreferencesProvider::getInstance()->setRoamableRootFolder(OdString::fromUtf8(root));
  }
  // Restores the previous root even when an ASSERT leaves the test early.
  ~SupportRoot() { DbPreferencesProvider::getInstance()->setRoamableRootFolder(m_previous); }

 private:
  OdString m_previous;
};

// A new, empty library held in memory.
LibraryPtr newLibrary(orvilib::LibraryUnit unit = orvilib::kMillimeter) {
  // Each call gets its own uniquely named in-memory file, so no two tests, and no two table rows,
  // share a library.
  auto file = orvilib::MemFs::instance().createUnique();
  return orvilib::LibraryManager::instance().create(orvilib::memvfsPath(file->filename()), unit,
                                                    L"test");
}

// Takes plain ints so the tables can list raw INSUNITS and MEASUREMENT values; they are cast to
// the enums unchecked.
OdDbDatabasePtr drawing(int insunits, int measurement) {
  OdDbDatabasePtr db = OdDbDatabase::createObject();
  db->setINSUNITS(static_cast<OdDb::UnitsValue>(insunits));
  db->setMEASUREMENT(static_cast<OdDb::MeasurementValue>(measurement));
  return db;
}

std::string defaultSymbol(const LibraryPtr& lib, const wchar_t* measure) {
  ZrSmartPtr<orvilib::Unit> unit = lib->defaultUnit(measure);
  return unit ? unit->name().toUtf8() : "<none>";
}

// Collects the names of all objects of type T, in the order get returns them.
template <class T>
std::vector<std::string> names(const LibraryPtr& lib) {
  std::vector<ZrSmartPtr<T>> objects;
  lib->get(objects);
  std::vector<std::string> out;
  for (const auto& o : objects) out.push_back(o->name().toUtf8());
  return out;
}

// INSUNITS picks the length unit and that unit's system picks area, volume and mass; e.g. INSUNITS
// 4 with MEASUREMENT 0 still gives m^2 and kg. INSUNITS 0 and 21 yield no length unit here, so
// MEASUREMENT decides: 1 gives mm and metric, 0 gives in and imperial.
TEST(NewLibraryContentTest, DefaultUnitsFollowTheDrawing) {
  SupportRoot support;
  struct Case {
    int insunits;
    int measurement;
    const char* length;
    const char* area;
    const char* volume;
    const char* mass;
  } cases[] = {
      {1, 1, "in", "ft^2", "ft^3", "lbs"}, {2, 1, "ft", "ft^2", "ft^3", "lbs"},
      {3, 0, "mi", "ft^2", "ft^3", "lbs"}, {4, 0, "mm", "m^2", "m^3", "kg"},
      {5, 0, "cm", "m^2", "m^3", "kg"},    {6, 1, "m", "m^2", "m^3", "kg"},
      {7, 1, "km", "m^2", "m^3", "kg"},    {10, 1, "yd", "ft^2", "ft^3", "lbs"},
      {0, 1, "mm", "m^2", "m^3", "kg"},    {0, 0, "in", "ft^2", "ft^3", "lbs"},
      {21, 1, "mm", "m^2", "m^3", "kg"},   {21, 0, "in", "ft^2", "ft^3", "lbs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("INSUNITS " + std::to_string(c.insunits) + ", MEASUREMENT " +
                 std::to_string(c.measurement));
    LibraryPtr lib = newLibrary();
    OdDbDatabasePtr db = drawing(c.insunits, c.measurement);
    giveUnitsAndUserNamespace(lib, db.get());
    EXPECT_EQ(defaultSymbol(lib, L"LENGTH"), c.length);
    EXPECT_EQ(defaultSymbol(lib, L"AREA"), c.area);
    EXPECT_EQ(defaultSymbol(lib, L"VOLUME"), c.volume);
    EXPECT_EQ(defaultSymbol(lib, L"MASS"), c.mass);
  }
}

// Factors are compared with EXPECT_EQ, not a tolerance, so the support file's numbers must parse
// to exactly these doubles; each factor converts to the base unit, e.g. 0.0254 metres per inch.
TEST(NewLibraryContentTest, UnitsComeFromTheSupportFileWithExactFactors) {
  SupportRoot support;
  LibraryPtr lib = newLibrary();
  // The drawing is metric, yet the imperial units must still be present, because every unit in the
  // support file is given.
  giveUnitsAndUserNamespace(lib, drawing(4, 1).get());
  struct Case {
    const wchar_t* symbol;
    const wchar_t* measure;
    double factor;
  } cases[] = {
      {L"in", L"LENGTH", 0.0254},
      {L"ft", L"LENGTH", 0.3048},
      {L"yd", L"LENGTH", 0.9144},
      {L"mi", L"LENGTH", 1609.344},
      {L"lbs", L"MASS", 0.45359237},
      {L"ft^2", L"AREA", 0.09290304},
      {L"ft^3", L"VOLUME", 0.028316846592},
      {L"kg/m^3", L"DENSITY", 1.0},
      {L"J/(kg*K)", L"SPECIFIC_HEAT", 1.0},
      {L"W/(m*K)", L"THERMAL_CONDUCTIVITY", 1.0},
      {L"°", L"ANGLE", 0.017453292519943295},
      {L"K", L"TEMPERATURE", 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(OdString(c.symbol).toUtf8());
    ZrSmartPtr<orvilib::Unit> unit = lib->get<orvilib::Unit>(NameKey(c.symbol));
    // ASSERT ends the whole test at the first missing unit, not just this row.
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->factor(), c.factor);
    ASSERT_TRUE(unit->measure());
    EXPECT_EQ(unit->measure()->name(), OdString(c.measure));
  }
}

// A default length set before the call survives, even though INSUNITS 2 would have chosen ft;
// measures without a default still get one.
TEST(NewLibraryContentTest, AnExistingDefaultUnitIsKept) {
  SupportRoot support;
  LibraryPtr lib = newLibrary();
  auto length = orvilib::Measure::create(L"LENGTH");
  lib->setDefaultUnit(orvilib::Unit::create(L"cm", 0.01, length));
  giveUnitsAndUserNamespace(lib, drawing(2, 0).get());
  EXPECT_EQ(defaultSymbol(lib, L"LENGTH"), "cm");
  EXPECT_EQ(defaultSymbol(lib, L"AREA"), "ft^2");
  EXPECT_EQ(defaultSymbol(lib, L"MASS"), "lbs");
}

// With the build tree's orvilib.xml the library takes its locale, region and 17 material types,
// plus the User namespace and unit defaults from INSUNITS 4.
TEST(NewLibraryContentTest, NewLibraryGetsTheInitialContent) {
  SupportRoot support;
  LibraryPtr lib = newLibrary();
  prepareNewLibrary(lib, drawing(4, 1).get());
  EXPECT_EQ(lib->locale(), OdString(L"en"));
  EXPECT_EQ(lib->region(), OdString(L"International"));
  const std::vector<std::string> types = names<orvilib::MaterialType>(lib);
  EXPECT_EQ(types.size(), 17u);
  for (const char* t : {"Concrete", "Insulation", "Wood", "Membrane"})
    EXPECT_NE(std::find(types.begin(), types.end(), t), types.end()) << t;
  auto user = lib->get<orvilib::PropertyNamespace>(NameKey(L"User"));
  ASSERT_TRUE(user);
  EXPECT_EQ(user->label(), OdString(L"User"));
  EXPECT_EQ(defaultSymbol(lib, L"LENGTH"), "mm");
}

// Only the units file is copied, so there is no initial content: the 14 built-in material types
// are given in sorted order, and User is the only namespace.
TEST(NewLibraryContentTest, WithoutInitialContentTheBuiltInMaterialTypesAreGiven) {
  TempDir root;
  std::filesystem::create_directories(root.path() / "Support");
  std::filesystem::copy_file(ORVI_SUPPORT_ROOT "/Support/orvilib_units.xml",
                             root.path() / "Support/orvilib_units.xml");
  SupportRoot support(root.path().string());
  LibraryPtr lib = newLibrary();
  prepareNewLibrary(lib, drawing(1, 0).get());
  EXPECT_EQ(names<orvilib::MaterialType>(lib),
            (std::vector<std::string>{"Ceramic", "Concrete", "Earth", "Gas", "Generic", "Glass",
                                      "Liquid", "Masonry", "Metal", "Paint", "Plastic", "Stone",
                                      "Textile", "Wood"}));
  EXPECT_EQ(names<orvilib::PropertyNamespace>(lib), std::vector<std::string>{"User"});
  // The copied units file still applies, so INSUNITS 1 gives in.
  EXPECT_EQ(defaultSymbol(lib, L"LENGTH"), "in");
}

// With no support files the built-in names go through wx translation: material types and the User
// label are German, but the namespace key stays "User", which is how it is looked up below.
TEST(NewLibraryContentTest, BuiltInNamesAreTranslated) {
  TempDir root;  // no support files at all
  SupportRoot support(root.path().string());
  // wx must be initialised before translations can be loaded.
  wxInitializer wx;
  wxFileTranslationsLoader::AddCatalogLookupPathPrefix(ORVI_SUPPORT_ROOT "/locale");
  // wxTranslations::Set takes ownership of this object; setting null afterwards drops it, so later
  // tests are not translated.
  auto* translations = new wxTranslations;
  translations->SetLanguage("de");
  ASSERT_TRUE(translations->AddCatalog("orvilib_db"));
  wxTranslations::Set(translations);

  LibraryPtr lib = newLibrary();
  prepareNewLibrary(lib, drawing(4, 1).get());
  wxTranslations::Set(nullptr);

  const std::vector<std::string> types = names<orvilib::MaterialType>(lib);
  EXPECT_EQ(types.size(), 14u);
  EXPECT_NE(std::find(types.begin(), types.end(), "Beton"), types.end());
  EXPECT_NE(std::find(types.begin(), types.end(), "Holz"), types.end());
  auto user = lib->get<orvilib::PropertyNamespace>(NameKey(L"User"));
  ASSERT_TRUE(user);
  EXPECT_EQ(user->label(), OdString(L"Benutzer"));
  // No units file: no units and no defaults.
  EXPECT_EQ(defaultSymbol(lib, L"LENGTH"), "<none>");
}

// The content file exists but cannot be parsed, so not even the built-in material types are added;
// User is still created.
TEST(NewLibraryContentTest, UnreadableInitialContentAddsNothingButUnitsAndUser) {
  TempDir root;
  root.write("Support/orvilib.xml", "<orvilib><MaterialType name='x'>");  // not well-formed
  SupportRoot support(root.path().string());
  LibraryPtr lib = newLibrary();
  prepareNewLibrary(lib, drawing(4, 1).get());
  EXPECT_TRUE(names<orvilib::MaterialType>(lib).empty());
  EXPECT_EQ(names<orvilib::PropertyNamespace>(lib), std::vector<std::string>{"User"});
}

// The unit that <meta><Unit> names decides how lengths of the file are read.
TEST(NewLibraryContentTest, ContentUnitConvertsLengths) {
  struct Case {
    const char* unit;
    double radius;  // in the millimetre library
  } cases[] = {{"Inch", 25.4}, {"Millimeter", 1.0}, {"Furlong", 1.0}, {"", 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit);
    TempDir root;
    // The profile references its name and standard by name, profile_name.standard naming the
    // ProfileStandard declared before it.
    root.write(
        "Support/orvilib.xml",
        std::string("<orvilib><meta><locale>de</locale><region>DACH</region><Unit>") + c.unit +
            "</Unit></meta><ProfileStandard name='EN'/><ProfileName name='Rod' standard='EN'/>"
            "<CircleProfile profile_name='Rod' profile_name.standard='EN' size='D2' radius='1'/>"
            "</orvilib>");
    SupportRoot support(root.path().string());
    LibraryPtr lib = newLibrary(orvilib::kMillimeter);
    prepareNewLibrary(lib, drawing(4, 1).get());
    EXPECT_EQ(lib->locale(), OdString(L"de"));
    EXPECT_EQ(lib->region(), OdString(L"DACH"));
    std::vector<ZrSmartPtr<orvilib::CircleProfile>> rods;
    lib->get(rods);
    ASSERT_EQ(rods.size(), 1u);
    EXPECT_DOUBLE_EQ(rods[0]->radius(), c.radius);
  }
}

// A circle profile named Rod with no standard, saved into lib; only size and radius vary between
// calls.
ZrSmartPtr<orvilib::CircleProfile> rod(const LibraryPtr& lib, const wchar_t* size, double radius) {
  auto p = orvilib::CircleProfile::create();
  p->set_profile_name(orvilib::ProfileName::create(L"Rod"));
  p->set_size(size);
  p->set_radius(radius);
  return lib->save(p);
}

// Each primary radius is compared with the secondary's same-key radius converted into the
// primary's unit. In the first row 0.5 in is 12.7 mm, so 12.7 already matches; in the fourth the
// primary holds the raw 0.5, so it becomes 12.7.
TEST(NewLibraryContentTest, ProfilesAreComparedInThePrimarysUnit) {
  using orvilib::kInch;
  using orvilib::kMillimeter;
  // In the third row 100 mm is 3.93700… in; 3.937, as written to four places, still counts as a
  // match and stays unchanged.
  const struct Case {
    const char* what;
    orvilib::LibraryUnit primaryUnit, secondaryUnit;
    double primary, secondary, expected;  // radii, each in its library's unit
  } cases[] = {
      {"converted inch profile in a metric primary: left alone", kMillimeter, kInch, 12.7, 0.5,
       12.7},
      {"converted mm profile in an imperial primary: left alone", kInch, kMillimeter, 0.5, 12.7,
       0.5},
      {"converted, with the rounding of a value written to 4 places", kInch, kMillimeter, 3.937,
       100.0, 3.937},
      {"inch numbers stored unconverted in a metric primary: rescaled", kMillimeter, kInch, 0.5,
       0.5, 12.7},
      {"mm numbers stored unconverted in an imperial primary: rescaled", kInch, kMillimeter, 12.7,
       12.7, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryPtr primary = newLibrary(c.primaryUnit);
    LibraryPtr secondary = newLibrary(c.secondaryUnit);
    rod(primary, L"D1", c.primary);
    rod(secondary, L"D1", c.secondary);
    reconcileProfiles(primary, secondary);
    std::vector<ZrSmartPtr<orvilib::CircleProfile>> rods;
    primary->get(rods);
    ASSERT_EQ(rods.size(), 1u);
    // A relative tolerance of 1e-12 means a rescale must hit 12.7 or 0.5 almost exactly.
    EXPECT_NEAR(rods[0]->radius(), c.expected, c.expected * 1e-12);
  }
}

TEST(NewLibraryContentTest, ProfilesScaledAgainstTheSecondaryAreRescaled) {
  LibraryPtr primary = newLibrary();
  LibraryPtr secondary = newLibrary();
  rod(primary, L"D1", 0.5);   // copied from inches without conversion
  rod(primary, L"D2", 25.4);  // already right
  rod(primary, L"D3", 3.0);   // no counterpart
  rod(secondary, L"D1", 12.7);
  rod(secondary, L"D2", 25.4);
  auto rect = orvilib::RectangleProfile::create();  // same size, other class: not a match
  rect->set_profile_name(orvilib::ProfileName::create(L"Bar"));
  rect->set_size(L"D3");
  rect->set_x_dim(6.0);
  rect->set_y_dim(6.0);
  secondary->save(rect);

  reconcileProfiles(primary, secondary);
  // Reconciling against a null secondary changes nothing, as the unchanged radii checked below
  // show.
  reconcileProfiles(primary, nullptr);  // nothing to compare with
  std::vector<ZrSmartPtr<orvilib::CircleProfile>> rods;
  primary->get(rods);
  ASSERT_EQ(rods.size(), 3u);
  EXPECT_DOUBLE_EQ(rods[0]->radius(), 12.7);
  EXPECT_DOUBLE_EQ(rods[1]->radius(), 25.4);
  EXPECT_DOUBLE_EQ(rods[2]->radius(), 3.0);
}

// The counterpart is the secondary's profile under the same key: profile name, its
// standard (by name) and size. Another series that merely shares the size is no copy.
TEST(NewLibraryContentTest, ProfilesAreMatchedByTheirKey) {
  // Radii are 0.5 on both sides in a millimetre primary and an inch secondary, so a matched
  // profile is rescaled to 12.7 and an unmatched one stays 0.5.
  const struct Case {
    const char* what;
    const wchar_t *primaryName, *primaryStandard, *secondaryName, *secondaryStandard;
    double expected;
  } cases[] = {
      {"same name, no standard", L"Rod", nullptr, L"Rod", nullptr, 12.7},
      {"same name under a standard of the same name", L"Rod", L"EN", L"Rod", L"EN", 12.7},
      {"another series of the same size", L"Rod", nullptr, L"Bar", nullptr, 0.5},
      {"the same name under another standard", L"Rod", L"EN", L"Rod", L"AISC", 0.5},
      {"the same name, standard on one side only", L"Rod", L"EN", L"Rod", nullptr, 0.5},
  };
  // A null standard gives a ProfileName without a standard, which only matches another profile
  // that also has none.
  auto save = [](const LibraryPtr& lib, const wchar_t* name, const wchar_t* standard,
                 double radius) {
    auto p = orvilib::CircleProfile::create();
    p->set_profile_name(orvilib::ProfileName::create(
        name, standard ? orvilib::ProfileStandard::create(standard) : nullptr));
    p->set_size(L"D1");
    p->set_radius(radius);
    lib->save(p);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryPtr primary = newLibrary(orvilib::kMillimeter);
    LibraryPtr secondary = newLibrary(orvilib::kInch);
    save(primary, c.primaryName, c.primaryStandard, 0.5);  // inch figures, unconverted
    save(secondary, c.secondaryName, c.secondaryStandard, 0.5);
    reconcileProfiles(primary, secondary);
    std::vector<ZrSmartPtr<orvilib::CircleProfile>> rods;
    primary->get(rods);
    ASSERT_EQ(rods.size(), 1u);
    EXPECT_NEAR(rods[0]->radius(), c.expected, c.expected * 1e-12);
  }
}

}  // namespace
