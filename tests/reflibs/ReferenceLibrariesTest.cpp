// The shipped reference libraries (Support/metric.orvilib, Support/imperial.orvilib of the
// build tree), checked against the published tables they are made from: the profiles of each
// family (counted from the rows of the tables), a few values read off the tables, the
// materials with their physical data, the compositions' plies; and the generator's refusal of
// bad input.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/TempDir.h"
#include "orvilib/orvilib.h"

namespace fs = std::filesystem;
using orvilib::NameKey;
using orvilib::ProfileKey;
using orvilib::ProfileNameKey;

namespace {

// Both paths are built at compile time by joining macro string literals: kData is the root of the
// tables the expected counts are read from, and kSupport is where the built libraries and their
// notices lie.
const std::string kData = ORVI_SOURCE_DIR "/data";
const std::string kSupport = ORVI_SUPPORT_ROOT "/Support";

// Reads a file's lines, dropping a trailing carriage return so tables saved with CRLF endings
// compare alike, and skipping empty lines. A file that cannot be opened gives an empty vector, not
// an error. Because blank lines are dropped, the line numbers other helpers take count only
// non-empty lines.
std::vector<std::string> lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (!l.empty()) out.push_back(l);
  }
  return out;
}

// The data rows of a table (no field of these tables spans lines).
std::size_t rowsOf(const std::string& path) {
  // The header is the one line subtracted. If the file is missing, n is 0, the EXPECT fails, and n
  // - 1 wraps to the largest size_t, so the count comparison that uses it fails too.
  const std::size_t n = lines(path).size();
  EXPECT_GT(n, 1u) << path;
  return n - 1;
}

// The fields of one CSV line, quotes removed.
std::vector<std::string> fields(const std::string& line) {
  // Starts with one empty field, so an empty line gives one field and a trailing comma gives a
  // final empty field. Each quote only toggles the quoted state and is dropped, so a doubled quote
  // is not an escape. Example: a,"b,c", gives {"a", "b,c", ""}, because the comma between b and c
  // falls inside quotes and is kept.
  std::vector<std::string> out(1);
  bool quoted = false;
  for (char c : line) {
    if (c == '"')
      quoted = !quoted;
    else if (c == ',' && !quoted)
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

// Opens a library file by name under kSupport through the shared LibraryManager instance. The
// result is checked for null by the callers before it is used.
std::shared_ptr<orvilib::Library> open(const std::string& name) {
  return orvilib::LibraryManager::instance().open(kSupport + "/" + name, true);
}

// Profiles per profile name, with the standard and the shape class each name's profiles have.
struct Family {
  // The standards and shapes are sets, so a family whose profiles mix standards or shape classes
  // shows up as more than one element, and the tests reject that by comparing against a
  // one-element set.
  std::size_t count = 0;
  std::set<std::string> standards;
  std::set<int> shapes;
};
std::map<std::string, Family> families(const orvilib::Library& lib) {
  std::vector<ZrSmartPtr<orvilib::Profile>> profiles;
  lib.get(profiles);
  std::map<std::string, Family> out;
  for (const auto& p : profiles) {
    ZrSmartPtr<orvilib::ProfileName> name = p->profile_name();
    EXPECT_TRUE(name) << p->size().toUtf8();
    if (!name) continue;
    Family& f = out[name->name().toUtf8()];
    ++f.count;
    ZrSmartPtr<orvilib::ProfileStandard> standard = name->standard();
    f.standards.insert(standard ? standard->name().toUtf8() : "<none>");
    f.shapes.insert(p->objectType());
    EXPECT_EQ(p->type(), orvilib::kStructuralSteel);
  }
  return out;
}

// Follows the key chain: standard by name, then profile name by name plus the standard's id, then
// profile by the name's id plus the size string. Any missing link gives null, which is why every
// caller asserts on the result.
template <class P>
ZrSmartPtr<P> profile(const orvilib::Library& lib, const char* standard, const char* name,
                      const char* size) {
  ZrSmartPtr<orvilib::ProfileStandard> st = lib.get<orvilib::ProfileStandard>(NameKey(standard));
  if (!st) return nullptr;
  ZrSmartPtr<orvilib::ProfileName> n =
      lib.get<orvilib::ProfileName>(ProfileNameKey(name, st->id()));
  if (!n) return nullptr;
  return lib.get<P>(ProfileKey(n->id(), size));
}

// The materials the tables give: the TEASER templates the data notes do not flag, and one
// per name of the design values.
std::size_t expectedMaterials() {
  // The expected count is the teaser rows whose last field, the flag, is empty, plus the distinct
  // first-column names of the design values. Example: flags "", "x", "" and design names Steel,
  // Steel, Brick give 2 + 2 = 4. teaser.at(0) throws if the table is empty or unreadable.
  std::vector<std::string> teaser = lines(kData + "/materials/derived/teaser_materials.csv");
  std::size_t n = 0;
  const std::vector<std::string> header = fields(teaser.at(0));
  EXPECT_EQ(header.back(), "flag");
  for (std::size_t i = 1; i < teaser.size(); ++i) {
    const std::vector<std::string> f = fields(teaser[i]);
    // A row that splits into a different number of fields than the header is reported, so a stray
    // comma cannot silently shift the flag column.
    EXPECT_EQ(f.size(), header.size()) << teaser[i];
    if (f.back().empty()) ++n;
  }
  std::set<std::string> design;
  const std::vector<std::string> d = lines(kData + "/materials/reference_design_values.csv");
  for (std::size_t i = 1; i < d.size(); ++i) design.insert(fields(d[i]).at(0));
  return n + design.size();
}

// The ASSERTs inside the loops return from this helper at the first material that lacks a type or
// physical data, so the later checks run only on a library whose every material passed.
void checkMaterials(const orvilib::Library& lib) {
  std::vector<ZrSmartPtr<orvilib::Material>> materials;
  lib.get(materials);
  EXPECT_EQ(materials.size(), expectedMaterials());
  std::vector<ZrSmartPtr<orvilib::MaterialType>> types;
  lib.get(types);
  std::set<std::string> typeNames;
  for (const auto& t : types) typeNames.insert(t->name().toUtf8());
  // The material types of a new library (support/Support/orvilib.xml), and no others.
  EXPECT_EQ(typeNames,
            (std::set<std::string>{"Ceramic", "Concrete", "Earth", "Gas", "Generic", "Glass",
                                   "Insulation", "Liquid", "Masonry", "Membrane", "Metal", "Paint",
                                   "Plaster", "Plastic", "Stone", "Textile", "Wood"}));
  for (const auto& m : materials) {
    SCOPED_TRACE(m->name().toUtf8());
    ASSERT_TRUE(m->type());
    ZrSmartPtr<orvilib::PhysicalAsset> a = m->physical_asset();
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->has_density() && a->has_specific_heat() && a->has_thermal_conductivity());
    // These are plausibility floors only. The exact values are checked below for a few materials.
    EXPECT_GT(a->density(), 0.5);
    EXPECT_GT(a->specific_heat(), 100);
    EXPECT_GT(a->thermal_conductivity(), 0.005);
  }
  // Steel: 7800 kg/m3 in every source; the design value's conductivity and heat are S1's.
  for (const char* name : {"Steel", "steel"}) {
    ZrSmartPtr<orvilib::Material> steel = lib.get<orvilib::Material>(NameKey(name));
    ASSERT_TRUE(steel) << name;
    ASSERT_TRUE(steel->physical_asset());
    EXPECT_EQ(steel->physical_asset()->density(), 7800.0);
    EXPECT_EQ(steel->type()->name(), OdString(L"Metal"));
  }
  // No null check is needed here: had "Steel" been missing, the ASSERT in the loop above would
  // already have returned from the helper.
  ZrSmartPtr<orvilib::Material> steel = lib.get<orvilib::Material>(NameKey("Steel"));
  EXPECT_EQ(steel->physical_asset()->thermal_conductivity(), 50.0);
  EXPECT_EQ(steel->physical_asset()->specific_heat(), 450.0);
  // A range gives its middle: solid brick 1500-1700 kg/m3, 0.6-0.8 W/(m K).
  ZrSmartPtr<orvilib::Material> brick = lib.get<orvilib::Material>(NameKey("Solid brick"));
  ASSERT_TRUE(brick);
  // The middles are (1500 + 1700) / 2 = 1600 and (0.6 + 0.8) / 2 = 0.7. The double comparison
  // allows a few units of rounding, since 0.7 reached by averaging need not equal the literal bit
  // for bit.
  EXPECT_DOUBLE_EQ(brick->physical_asset()->density(), 1600.0);
  EXPECT_DOUBLE_EQ(brick->physical_asset()->thermal_conductivity(), 0.7);
  EXPECT_EQ(brick->type()->name(), OdString(L"Masonry"));
  // Flagged templates are left out: a missing value, an implausible one, a repeated name.
  for (const char* name : {"dispersion_paint", "reinforcement_fibre_plaster", "plasterboard"})
    EXPECT_FALSE(lib.get<orvilib::Material>(NameKey(name))) << name;
}

// The masonry wall's plies, outside first, in the library's unit.
void checkCompositions(const orvilib::Library& lib, const std::vector<double>& masonry) {
  // Takes the library's compositions by name and checks the set is exactly these four, so an extra
  // or a missing composition fails.
  std::vector<ZrSmartPtr<orvilib::Composition>> compositions;
  lib.get(compositions);
  std::set<std::string> names;
  for (const auto& c : compositions) names.insert(c->name().toUtf8());
  EXPECT_EQ(names, (std::set<std::string>{"Concrete slab", "Flat roof", "Masonry wall",
                                          "Timber frame wall"}));
  ZrSmartPtr<orvilib::Composition> wall = lib.get<orvilib::Composition>(NameKey("Masonry wall"));
  ASSERT_TRUE(wall);
  EXPECT_EQ(wall->type(), orvilib::kWall);
  // The fixed arrays below hold four entries, so callers pass four thicknesses, outside ply first.
  // This ASSERT stops the helper before indexing if the wall has a different count.
  ASSERT_EQ(wall->plies_size(), masonry.size());
  const char* materials[] = {"exterior_plaster_1", "EPS_035", "Solid brick", "Lime plaster"};
  const orvilib::MaterialFunction functions[] = {orvilib::kFinish1, orvilib::kInsulation,
                                                 orvilib::kStructure, orvilib::kFinish2};
  double total = 0;
  for (std::size_t i = 0; i < masonry.size(); ++i) {
    const orvilib::Ply& ply = wall->ply(i);
    ASSERT_TRUE(ply.material);
    EXPECT_EQ(ply.material->name(), OdString(materials[i]));
    EXPECT_DOUBLE_EQ(ply.thickness, masonry[i]);
    EXPECT_EQ(ply.function, functions[i]);
    total += masonry[i];
  }
  // The wall's thickness must be the sum of its plies: 20 + 140 + 240 + 15 = 415 in the metric
  // library, and 0.75 + 6 + 8 + 0.625 = 15.375 in the imperial one.
  EXPECT_DOUBLE_EQ(wall->thickness(), total);
  // Index 2 is the solid brick, the only ply given the structure function.
  EXPECT_EQ(wall->structural_ply(), 2u);
  EXPECT_EQ(lib.get<orvilib::Composition>(NameKey("Flat roof"))->type(), orvilib::kRoof);
  EXPECT_EQ(lib.get<orvilib::Composition>(NameKey("Concrete slab"))->type(), orvilib::kSlab);
}

}  // namespace

TEST(ReferenceLibrariesTest, MetricHoldsTheEnSectionsOfEachFamily) {
  std::shared_ptr<orvilib::Library> lib = open("metric.orvilib");
  ASSERT_TRUE(lib);
  EXPECT_EQ(lib->unit(), orvilib::kMillimeter);
  ASSERT_TRUE(lib->defaultUnit(L"LENGTH"));
  EXPECT_EQ(lib->defaultUnit(L"LENGTH")->name(), OdString(L"mm"));
  const std::string en = kData + "/en-sections/derived/";
  struct Expected {
    std::size_t count;
    const char* standard;
    int shape;
  };
  // The counts come from the tables' own rows, so they follow the data when the tables change. The
  // one "L" family holds both the equal-leg and the unequal-leg tables, so their rows are added.
  const std::map<std::string, Expected> expected = {
      {"IPE", {rowsOf(en + "ibeam_ipe.csv"), "EN 10365", orvilib::kIShapeProfile}},
      {"HEA", {rowsOf(en + "ibeam_hea.csv"), "EN 10365", orvilib::kIShapeProfile}},
      {"HEB", {rowsOf(en + "ibeam_heb.csv"), "EN 10365", orvilib::kIShapeProfile}},
      {"HEM", {rowsOf(en + "ibeam_hem.csv"), "EN 10365", orvilib::kIShapeProfile}},
      {"IPN", {rowsOf(en + "ibeam_inp.csv"), "EN 10365", orvilib::kIShapeProfile}},
      {"UPE", {rowsOf(en + "cbeam_upe.csv"), "EN 10365", orvilib::kUShapeProfile}},
      {"UAP", {rowsOf(en + "cbeam_uap.csv"), "NF A45-255", orvilib::kUShapeProfile}},
      {"L",
       {rowsOf(en + "lbeam_lnp_equal.csv") + rowsOf(en + "lbeam_lnp_unequal.csv"), "EN 10056-1",
        orvilib::kLShapeProfile}},
      {"CHS", {rowsOf(en + "hollow_circle.csv"), "EN 10210-2", orvilib::kCircleHollowProfile}},
      {"SHS", {rowsOf(en + "hollow_square.csv"), "EN 10210-2", orvilib::kRectangleHollowProfile}},
      {"RHS",
       {rowsOf(en + "hollow_rectangular.csv"), "EN 10210-2", orvilib::kRectangleHollowProfile}},
  };
  const std::map<std::string, Family> actual = families(*lib);
  ASSERT_EQ(actual.size(), expected.size());  // no UPN (its data is wrong), no IPE variants
  for (const auto& [name, e] : expected) {
    SCOPED_TRACE(name);
    auto it = actual.find(name);
    ASSERT_NE(it, actual.end());
    EXPECT_EQ(it->second.count, e.count);
    // A family must carry exactly one standard. The UAP channels are expected under a different
    // standard from the other channels.
    EXPECT_EQ(it->second.standards, std::set<std::string>{e.standard});
    EXPECT_EQ(it->second.shapes, std::set<int>{e.shape});
  }

  // IPE 200: h 200, b 100, tw 5.6, tf 8.5, r 12 (mm).
  auto ipe = profile<orvilib::IShapeProfile>(*lib, "EN 10365", "IPE", "200");
  ASSERT_TRUE(ipe);
  // Exact comparisons are used because these values come straight from the table text, and parsing
  // 5.6 yields the same nearest double as the literal.
  EXPECT_EQ(ipe->overall_depth(), 200.0);
  EXPECT_EQ(ipe->overall_width(), 100.0);
  EXPECT_EQ(ipe->web_thickness(), 5.6);
  EXPECT_EQ(ipe->flange_thickness(), 8.5);
  EXPECT_EQ(ipe->fillet_radius(), 12.0);
  // HEA 100 is 96 mm deep; its size is the series number.
  auto hea = profile<orvilib::IShapeProfile>(*lib, "EN 10365", "HEA", "100");
  ASSERT_TRUE(hea);
  EXPECT_EQ(hea->overall_depth(), 96.0);
  // Angles as a x b x t, equal ones too.
  auto angle = profile<orvilib::LShapeProfile>(*lib, "EN 10056-1", "L", "20x20x3");
  ASSERT_TRUE(angle);
  EXPECT_EQ(angle->depth(), 20.0);
  EXPECT_EQ(angle->width(), 20.0);
  EXPECT_EQ(angle->thickness(), 3.0);
  EXPECT_EQ(angle->fillet_radius(), 3.5);
  EXPECT_EQ(angle->edge_radius(), 1.75);
  // In the size "50-30-2.6" the first number is the y dimension, then the x dimension, then the
  // wall thickness.
  auto rhs = profile<orvilib::RectangleHollowProfile>(*lib, "EN 10210-2", "RHS", "50-30-2.6");
  ASSERT_TRUE(rhs);
  EXPECT_EQ(rhs->y_dim(), 50.0);
  EXPECT_EQ(rhs->x_dim(), 30.0);
  EXPECT_EQ(rhs->wall_thickness(), 2.6);
  auto chs = profile<orvilib::CircleHollowProfile>(*lib, "EN 10210-2", "CHS", "21.3-2.3");
  ASSERT_TRUE(chs);
  // 10.65 is half of the 21.3 that leads the size.
  EXPECT_DOUBLE_EQ(chs->radius(), 10.65);
}

TEST(ReferenceLibrariesTest, ImperialHoldsTheAiscShapesOfEachFamily) {
  std::shared_ptr<orvilib::Library> lib = open("imperial.orvilib");
  ASSERT_TRUE(lib);
  EXPECT_EQ(lib->unit(), orvilib::kInch);
  ASSERT_TRUE(lib->defaultUnit(L"LENGTH"));
  EXPECT_EQ(lib->defaultUnit(L"LENGTH")->name(), OdString(L"in"));
  const std::string aisc = kData + "/aisc-shapes/";
  // "HSS" gathers both the rectangular and the round hollow-section tables, so its family must
  // hold both shape classes and the rows of both files.
  const std::map<std::string, std::pair<std::size_t, std::set<int>>> expected = {
      {"W", {rowsOf(aisc + "W_shapes.csv"), {orvilib::kIShapeProfile}}},
      {"S", {rowsOf(aisc + "S_shapes.csv"), {orvilib::kIShapeProfile}}},
      {"HP", {rowsOf(aisc + "HP_shapes.csv"), {orvilib::kIShapeProfile}}},
      {"C", {rowsOf(aisc + "C_shapes.csv"), {orvilib::kUShapeProfile}}},
      {"MC", {rowsOf(aisc + "MC_shapes.csv"), {orvilib::kUShapeProfile}}},
      {"L", {rowsOf(aisc + "L_shapes.csv"), {orvilib::kLShapeProfile}}},
      {"WT", {rowsOf(aisc + "WT_shapes.csv"), {orvilib::kTShapeProfile}}},
      {"HSS",
       {rowsOf(aisc + "HSS_shapes.csv") + rowsOf(aisc + "HSS_R_shapes.csv"),
        {orvilib::kRectangleHollowProfile, orvilib::kCircleHollowProfile}}},
      {"Pipe", {rowsOf(aisc + "PIPE_shapes.csv"), {orvilib::kCircleHollowProfile}}},
  };
  const std::map<std::string, Family> actual = families(*lib);
  ASSERT_EQ(actual.size(), expected.size());
  for (const auto& [name, e] : expected) {
    SCOPED_TRACE(name);
    auto it = actual.find(name);
    ASSERT_NE(it, actual.end());
    EXPECT_EQ(it->second.count, e.first);
    // Every imperial family carries the single standard "AISC".
    EXPECT_EQ(it->second.standards, std::set<std::string>{"AISC"});
    EXPECT_EQ(it->second.shapes, e.second);
  }

  // W14X90: d 14.0, bf 14.5, tw 0.44, tf 0.71 (in).
  auto w = profile<orvilib::IShapeProfile>(*lib, "AISC", "W", "14X90");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->overall_depth(), 14.0);
  EXPECT_EQ(w->overall_width(), 14.5);
  EXPECT_EQ(w->web_thickness(), 0.44);
  EXPECT_EQ(w->flange_thickness(), 0.71);
  EXPECT_GT(w->fillet_radius(), 0.0);
  // The real designations: decimals, and inch fractions with the long leg first.
  EXPECT_TRUE(profile<orvilib::IShapeProfile>(*lib, "AISC", "W", "6X8.5"));
  // Designations are stored as the tables write them, fractions and suffixes included, and must
  // match text for text.
  EXPECT_TRUE(profile<orvilib::CircleHollowProfile>(*lib, "AISC", "Pipe", "1/2STD"));
  EXPECT_TRUE(profile<orvilib::CircleHollowProfile>(*lib, "AISC", "HSS", "5.563X0.500"));
  // The size "4X3-1/2X1/4" is read as legs of 4 and 3.5 and a thickness of 0.25.
  auto l = profile<orvilib::LShapeProfile>(*lib, "AISC", "L", "4X3-1/2X1/4");
  ASSERT_TRUE(l);
  EXPECT_EQ(l->depth(), 4.0);
  EXPECT_EQ(l->width(), 3.5);
  EXPECT_EQ(l->thickness(), 0.25);
  // The table gives L8X6X1 with d 6 and b 8: the legs still come long leg first.
  auto l8 = profile<orvilib::LShapeProfile>(*lib, "AISC", "L", "8X6X1");
  ASSERT_TRUE(l8);
  EXPECT_EQ(l8->depth(), 8.0);
  EXPECT_EQ(l8->width(), 6.0);
  auto hss = profile<orvilib::RectangleHollowProfile>(*lib, "AISC", "HSS", "6X4X1/4");
  ASSERT_TRUE(hss);
  EXPECT_EQ(hss->y_dim(), 6.0);
  EXPECT_EQ(hss->x_dim(), 4.0);
  EXPECT_EQ(hss->wall_thickness(), 0.25);
}

TEST(ReferenceLibrariesTest, BothHoldTheMaterialsWithTheirPhysicalData) {
  // The same material checks run on each library, so both must hold the same materials with the
  // same physical data.
  for (const char* file : {"metric.orvilib", "imperial.orvilib"}) {
    SCOPED_TRACE(file);
    std::shared_ptr<orvilib::Library> lib = open(file);
    ASSERT_TRUE(lib);
    checkMaterials(*lib);
  }
}

TEST(ReferenceLibrariesTest, CompositionPliesAreInTheLibrarysUnit) {
  // Each library stores the plies in its own unit: millimetres for the metric one and inches for
  // the imperial one.
  checkCompositions(*open("metric.orvilib"), {20, 140, 240, 15});
  checkCompositions(*open("imperial.orvilib"), {0.75, 6, 8, 0.625});
}

TEST(ReferenceLibrariesTest, TheLicenceNoticesLieBesideTheLibraries) {
  // is_regular_file is false for a missing entry and for a directory, so each notice must be an
  // actual file.
  for (const char* f : {"NOTICE-reference-libraries.md", "LICENSE-aisc-shapes-Apache-2.0",
                        "LICENSE-en-sections-LGPL-2.1", "LICENSE-en-sections-repository-GPL-3.0",
                        "LICENSE-materials-MIT"})
    EXPECT_TRUE(fs::is_regular_file(kSupport + "/" + f)) << f;
}

// ---- The generator on bad input -------------------------------------------------------

class ReflibgenTest : public ::testing::Test {
 protected:
  // A copy of the published tables, alone in the folder; the cases call it again to start
  // afresh.
  void SetUp() override {
    // Empties the temporary folder first, so a case that calls SetUp again loses the previous
    // case's output, its stderr and its edited tables. The copy then lands in a fresh "data"
    // folder.
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
    fs::copy(kData, dir_ / "data", fs::copy_options::recursive);
  }

  // Replaces line `n` (1: the header) of a copied table.
  void replaceLine(const std::string& table, int n, const std::string& text) {
    const fs::path p = dir_ / "data" / table;
    std::vector<std::string> ls = lines(p.string());
    ls.at(n - 1) = text;
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    for (const auto& l : ls) out << l << "\n";
  }
  std::string lineOf(const std::string& table, int n) {
    return lines((dir_ / "data" / table).string()).at(n - 1);
  }

  struct Result {
    int status;
    std::string err;
  };
  // Stdout is discarded and stderr is redirected into a file under the folder, overwritten on each
  // run, and then read back. std::system's raw status is decoded with WIFEXITED and WEXITSTATUS. A
  // run that did not exit normally gives -1.
  Result run(const std::string& system, const fs::path& out) {
    const fs::path err = dir_ / "stderr";
    const std::string cmd = std::string(REFLIBGEN) + " --system " + system + " --data " +
                            (dir_ / "data").string() +
                            " --initial-content " ORVI_SOURCE_DIR "/support/Support/orvilib.xml" +
                            " --units " ORVI_SOURCE_DIR "/support/Support/orvilib_units.xml" +
                            " --type-rules " ORVI_SOURCE_DIR "/tools/reflibgen/material_types.csv" +
                            " --compositions " ORVI_SOURCE_DIR "/tools/reflibgen/compositions.csv" +
                            " --out " + out.string() + " >/dev/null 2>" + err.string();
    const int raw = std::system(cmd.c_str());
    std::ifstream in(err);
    std::stringstream s;
    s << in.rdbuf();
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, s.str()};
  }

  const TempDir tmp_;
  // A reference to the path held by tmp_. This works because tmp_ is declared first, so it is
  // built before this reference and lives as long as the fixture.
  const fs::path& dir_ = tmp_.path();
};

// Each case corrupts one line of a fresh copy of the tables. The generator must then exit with 1,
// name the file (prefixed by the copied data folder) and the line, and leave the previous output
// untouched.
TEST_F(ReflibgenTest, AMalformedTableIsRefusedNamingItsFileAndLine) {
  const std::string heb = "en-sections/derived/ibeam_heb.csv";
  const std::string w = "aisc-shapes/W_shapes.csv";
  const std::string teaser = "materials/derived/teaser_materials.csv";
  struct Case {
    std::string system, table;
    int line;
    std::string text, message;
  } cases[] = {
      {"metric", heb, 5, "HEB140,140,140", heb + ":5: 3 fields, the header has 6"},
      {"metric", heb, 7, "HEB180,180,180,8.5,abc,15",
       heb + ":7: column 'tf_mm': 'abc' is not a number"},
      {"metric", heb, 3, "HEB120,120,120,6.5,11,-12",
       heb + ":3: column 'r_mm': -12 is not greater than 0"},
      {"imperial", w, 4, "W44X335,\"335.0,98.5,44.0", w + ":4: a quoted field is not closed"},
      {"imperial", teaser, 6, "", ""},  // filled below: an unflagged row with a missing value
  };
  // An unflagged template without a density.
  {
    // The row is split on bare commas, so row 6 must hold no quoted comma. The third cell,
    // density, is emptied, and a trailing empty cell is appended as an empty flag, so the rebuilt
    // row counts as an unflagged template with a missing value.
    std::vector<std::string> f;
    std::string l = lineOf(teaser, 6), cell;
    std::stringstream s(l);
    while (std::getline(s, cell, ',')) f.push_back(cell);
    ASSERT_GE(f.size(), 7u) << l;
    cases[4].text = f[0] + "," + f[1] + ",," + f[3] + "," + f[4] + "," + f[5] + "," + f[6] + ",";
    cases[4].message = teaser + ":6: column 'density_kg_m3': '' is not a number";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Resets the folder, so each case starts from unedited tables with no output from the case
    // before.
    SetUp();
    const fs::path out = dir_ / (c.system + ".orvilib");
    {
      std::ofstream old(out);
      old << "the previous library";
    }
    replaceLine(c.table, c.line, c.text);
    Result r = run(c.system, out);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find((dir_ / "data").string() + "/" + c.message), std::string::npos) << r.err;
    // Nothing written: the previous file stays, no scratch file is left.
    std::ifstream in(out);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "the previous library");
    std::size_t files = 0;
    // Only regular files are counted, so the "data" directory is not. Any third file beside the
    // output and stderr makes the count fail.
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.is_regular_file()) ++files;
    EXPECT_EQ(files, 2u);  // the previous library and stderr
  }
}

TEST_F(ReflibgenTest, SoundDataGivesALibraryAndAStrayLabelIsRefused) {
  // The sound data gives a library.
  Result ok = run("imperial", dir_ / "imperial.orvilib");
  ASSERT_EQ(ok.status, 0) << ok.err;
  // A label for a shape that no table holds is a fault of the labels.
  const std::string labels = "aisc-shapes/derived/aisc_labels.csv";
  // The temporary stream is flushed and closed at the end of this statement, so the next run reads
  // the appended row.
  std::ofstream(dir_ / "data" / labels, std::ios::app) << "W_shapes.csv,W99X999,W99X999\n";
  Result bad = run("imperial", dir_ / "again.orvilib");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find(labels + ":"), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("W99X999 is in no table of W_shapes.csv"), std::string::npos) << bad.err;
  // The second run targets a new name, so its absence shows that a refused run writes nothing.
  EXPECT_FALSE(fs::exists(dir_ / "again.orvilib"));
}
