// Steel sections: the EN tables (millimetres) and the AISC shapes (inches).

#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "Csv.h"
#include "Generator.h"
#include "orvilib/Profile.h"

namespace reflibgen {
namespace {

using orvilib::Library;

// Every text handed to the library passes through this UTF-8 conversion, including the
// designations that become sizes.
OdString od(const std::string& s) { return OdString::fromUtf8(s); }

// The description of a profile standard.
const char* standardText(const std::string& standard) {
  // Any other text gets an empty description rather than a failure. Every standard in kEnFamilies
  // is listed here, and so is the "AISC" that addAiscFamily uses.
  if (standard == "EN 10365")
    return "Hot rolled steel channels, I and H sections: dimensions and masses";
  if (standard == "NF A45-255") return "UAP channels with parallel flanges";
  if (standard == "EN 10056-1") return "Structural steel equal and unequal leg angles: dimensions";
  if (standard == "EN 10210-2")
    return "Hot finished structural hollow sections: tolerances, dimensions and sectional properties";
  if (standard == "AISC")
    return "AISC Shapes Database v16.0 (Steel Construction Manual, 16th edition)";
  return "";
}

// The standards and profile names of one library, each stored once.
class Names {
 public:
  explicit Names(Library& lib) : m_lib(lib) {}

  // Returns the saved name for the pair (standard, name), creating and saving it on the first
  // request. Its standard is created and saved once per distinct text. A repeated request returns
  // the first object and ignores the new description, so the two LNP angle files share one L name
  // and the two AISC HSS files share one HSS name.
  ZrSmartPtr<orvilib::ProfileName> name(const std::string& standard, const std::string& name,
                                        const std::string& description) {
    auto key = std::make_pair(standard, name);
    auto it = m_names.find(key);
    if (it != m_names.end()) return it->second;
    auto st = m_standards.find(standard);
    if (st == m_standards.end()) {
      ZrSmartPtr<orvilib::ProfileStandard> s = orvilib::ProfileStandard::create(od(standard));
      s->set_description(od(standardText(standard)));
      // The maps keep the objects that m_lib.save returns, so later profiles refer to saved
      // objects. The iterator from emplace is reused so that st points at the new entry for the
      // name below.
      st = m_standards.emplace(standard, m_lib.save(s)).first;
    }
    ZrSmartPtr<orvilib::ProfileName> n = orvilib::ProfileName::create(od(name), st->second);
    n->set_description(od(description));
    return m_names.emplace(key, m_lib.save(n)).first->second;
  }

 private:
  Library& m_lib;
  // Keyed by the standard's text, so every name of one standard refers to the same saved standard
  // object.
  std::map<std::string, ZrSmartPtr<orvilib::ProfileStandard>> m_standards;
  // Keyed by the pair, so the same name text under two standards stays two objects.
  std::map<std::pair<std::string, std::string>, ZrSmartPtr<orvilib::ProfileName>> m_names;
};

// Stores a profile under its name and size; a size that the name holds already is an input
// fault of `row`.
class Sizes {
 public:
  explicit Sizes(Library& lib) : m_lib(lib) {}
  // Uniqueness is keyed by the name's text and the size, not by family or file. A size repeated in
  // two files under one name, such as the two LNP angle files or the two HSS files, is reported as
  // given twice. The check comes before any field is set, and the name, size and structural-steel
  // type are set before the profile is saved.
  template <class P>
  void save(const Table& t, const Row& row, const ZrSmartPtr<orvilib::ProfileName>& name,
            const std::string& size, const ZrSmartPtr<P>& p, Report& report) {
    const std::string n = name->name().toUtf8();
    // The insert's second member is false when the pair is already in m_seen.
    if (!m_seen.insert({n, size}).second)
      t.fail(row, "the profile " + n + " " + size + " is given twice");
    p->set_profile_name(name);
    p->set_size(od(size));
    p->set_type(orvilib::kStructuralSteel);
    m_lib.save(p);
    // The count is per name text, so both HSS files add to one count, as do both L files.
    ++report.profiles[n];
  }

 private:
  Library& m_lib;
  // The pairs (name text, size) that have been saved so far.
  std::set<std::pair<std::string, std::string>> m_seen;
};

// Keeps empty pieces: "50xx5" gives "50", "" and "5"; a trailing separator gives a trailing empty
// part; and an empty text gives one empty part.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    auto at = s.find(sep, start);
    // at - start is the length of the piece. Passing npos as the length takes the rest of the
    // string.
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// The tolerance is inclusive: a difference equal to the tolerance counts as near.
bool near(double a, double b, double tolerance) { return std::fabs(a - b) <= tolerance; }

// ---- EN sections -----------------------------------------------------------------------

enum class EnShape { kI, kU, kEqualL, kUnequalL, kCircle, kSquare, kRectangle };

// One EN table file and how each of its rows becomes a profile.
struct EnFamily {
  const char* file;      // under en-sections/derived
  const char* standard;  // the standard the profiles are stored under
  const char* name;      // the profile name
  const char* prefix;    // what the designation starts with ("" for hollow sections)
  EnShape shape;
  const char* description;
};

// The families of the metric library. The I and U sections of the DIN 1025 and DIN 1026
// parts that the data names are the sections of EN 10365, which replaced them; the other
// families keep the standard the data names (UAP: NFA45-255; angles: DIN EN 10056-1; hollow
// sections: EN 10210-2). cbeam_upn.csv does not exist: the UPN data is wrong (SOURCE.md).
const EnFamily kEnFamilies[] = {
    {"ibeam_ipe.csv", "EN 10365", "IPE", "IPE", EnShape::kI, "I-beams with parallel flanges"},
    {"ibeam_hea.csv", "EN 10365", "HEA", "HEA", EnShape::kI, "Wide flange beams, light series"},
    {"ibeam_heb.csv", "EN 10365", "HEB", "HEB", EnShape::kI, "Wide flange beams"},
    {"ibeam_hem.csv", "EN 10365", "HEM", "HEM", EnShape::kI, "Wide flange beams, heavy series"},
    {"ibeam_inp.csv", "EN 10365", "IPN", "IPN", EnShape::kI, "I-beams with tapered flanges"},
    {"cbeam_upe.csv", "EN 10365", "UPE", "UPE", EnShape::kU, "Channels with parallel flanges"},
    {"cbeam_uap.csv", "NF A45-255", "UAP", "UAP", EnShape::kU,
     "Channels with parallel flanges (French series)"},
    {"lbeam_lnp_equal.csv", "EN 10056-1", "L", "LNP", EnShape::kEqualL,
     "Equal and unequal leg angles"},
    {"lbeam_lnp_unequal.csv", "EN 10056-1", "L", "LNP", EnShape::kUnequalL,
     "Equal and unequal leg angles"},
    {"hollow_circle.csv", "EN 10210-2", "CHS", "", EnShape::kCircle, "Circular hollow sections"},
    {"hollow_square.csv", "EN 10210-2", "SHS", "", EnShape::kSquare, "Square hollow sections"},
    {"hollow_rectangular.csv", "EN 10210-2", "RHS", "", EnShape::kRectangle,
     "Rectangular hollow sections"},
};

// The numbers of a designation part such as "50x30x5" or "50-30-2.6", each checked against
// the columns `expected` (exactly: the derived files copy the same numbers).
std::vector<std::string> designationNumbers(const Table& t, const Row& row, const std::string& text,
                                            char sep, const std::vector<double>& expected) {
  // Requires exactly as many parts as expected values, with each part parsing to within 1e-9 of
  // its column. For example, "50x30x5" with a=50, b=30 and t=5 passes. The parts come back as
  // written, so callers can reuse the designation's own spelling of each number.
  std::vector<std::string> parts = split(text, sep);
  if (parts.size() != expected.size())
    t.fail(row, "the designation '" + text + "' does not have " + std::to_string(expected.size()) +
                    " numbers");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    double v = 0;
    // 1e-9 only allows for parse rounding: the derived files copy the designation's numbers into
    // the columns, so any real difference fails.
    if (!parseNumber(parts[i], v) || !near(v, expected[i], 1e-9))
      t.fail(row, "the designation '" + text + "' does not match the dimension columns");
  }
  return parts;
}

// Reads one EN table and saves one profile per row under the family's single name. Each
// designation must start with the family prefix. The rest of it, which is the whole designation
// for hollow sections, is checked against the dimension columns and stored as the size.
void addEnFamily(Names& names, Sizes& sizes, const std::string& dir, const EnFamily& f,
                 Report& report) {
  const Table t(dir + "/" + f.file);
  // The name and its standard are created before any row is read, so they exist even when the
  // table has no rows.
  const ZrSmartPtr<orvilib::ProfileName> name = names.name(f.standard, f.name, f.description);
  const std::size_t designation = t.column("designation");
  for (const Row& row : t.rows()) {
    const std::string d = t.text(row, designation);
    const std::string prefix = f.prefix;
    // Compares only the first prefix.size() characters. With the empty prefix of the hollow
    // families every designation passes.
    if (d.compare(0, prefix.size(), prefix) != 0)
      t.fail(row, "the designation '" + d + "' does not start with " + prefix);
    const std::string rest = d.substr(prefix.size());
    switch (f.shape) {
      case EnShape::kI: {
        double nominal = 0;
        // The size must be a positive whole number: "IPE200" gives 200 and passes, while "IPE0"
        // and "IPE22.5" fail. The size stored is rest as written, here "200".
        if (!parseNumber(rest, nominal) || nominal <= 0 || nominal != std::floor(nominal))
          t.fail(row, "the designation '" + d + "' gives no size");
        auto p = orvilib::IShapeProfile::create();
        p->set_overall_width(t.positive(row, "b_mm"));
        p->set_overall_depth(t.positive(row, "h_mm"));
        p->set_web_thickness(t.positive(row, "tw_mm"));
        p->set_flange_thickness(t.positive(row, "tf_mm"));
        // IPN: r1 is the root radius, r2 the toe radius of its sloping flanges.
        p->set_fillet_radius(t.positive(row, prefix == "IPN" ? "r1_mm" : "r_mm"));
        // Stored under rest as written, for example "200".
        sizes.save(t, row, name, rest, p, report);
        break;
      }
      case EnShape::kU: {
        double nominal = 0;
        if (!parseNumber(rest, nominal) || nominal <= 0 || nominal != std::floor(nominal))
          t.fail(row, "the designation '" + d + "' gives no size");
        auto p = orvilib::UShapeProfile::create();
        p->set_depth(t.positive(row, "h_mm"));
        p->set_flange_width(t.positive(row, "b_mm"));
        p->set_web_thickness(t.positive(row, "tw_mm"));
        p->set_flange_thickness(t.positive(row, "tf_mm"));
        p->set_fillet_radius(t.positive(row, "r_mm"));
        sizes.save(t, row, name, rest, p, report);
        break;
      }
      case EnShape::kEqualL:
      case EnShape::kUnequalL: {
        // Equal angles: LNPaxt; unequal: LNPaxbxt. Stored as a x b x t (EN 10056-1).
        const bool equal = f.shape == EnShape::kEqualL;
        const double a = t.positive(row, "a_mm");
        // Equal-angle tables are not asked for a b column; the second leg is a itself.
        const double b = equal ? a : t.positive(row, "b_mm");
        const double th = t.positive(row, "t_mm");
        // Equal angles expect the numbers (a, t) and unequal angles (a, b, t), in that order.
        std::vector<std::string> n = designationNumbers(
            t, row, rest, 'x', equal ? std::vector<double>{a, th} : std::vector<double>{a, b, th});
        // Can only fail for unequal angles, since equal ones have b == a.
        if (b > a) t.fail(row, "the long leg is not given first");
        // "LNP50x5" becomes size "50x50x5", built from the designation's own text for each number.
        // An unequal "LNP50x30x5" keeps "50x30x5".
        const std::string size = equal ? n[0] + "x" + n[0] + "x" + n[1] : rest;
        auto p = orvilib::LShapeProfile::create();
        // The depth is the first (long) leg a, the width the second leg b.
        p->set_depth(a);
        p->set_width(b);
        p->set_thickness(th);
        p->set_fillet_radius(t.positive(row, "r1_mm"));
        p->set_edge_radius(t.positive(row, "r2_mm"));
        sizes.save(t, row, name, size, p, report);
        break;
      }
      case EnShape::kCircle: {
        // The whole designation is the size, for example "48.3-3.2" with D 48.3 and t 3.2.
        const double D = t.positive(row, "D_mm"), th = t.positive(row, "t_mm");
        designationNumbers(t, row, d, '-', {D, th});
        // A wall of at least half the diameter leaves no bore: D 10 with t 5 fails.
        if (2 * th >= D) t.fail(row, "the wall is thicker than half the diameter");
        auto p = orvilib::CircleHollowProfile::create();
        p->set_radius(D / 2);
        p->set_wall_thickness(th);
        sizes.save(t, row, name, d, p, report);
        break;
      }
      case EnShape::kSquare:
      case EnShape::kRectangle: {
        const bool square = f.shape == EnShape::kSquare;
        const double b = t.positive(row, "b_mm");
        const double h = square ? b : t.positive(row, "h_mm");
        const double th = t.positive(row, "t_mm");
        // Rectangles are named height first, "100-50-4" for h 100 and b 50, while squares are
        // named "b-t".
        designationNumbers(t, row, d, '-',
                           square ? std::vector<double>{b, th} : std::vector<double>{h, b, th});
        // Checked against both sides, so the wall must leave an opening in each direction.
        if (2 * th >= b || 2 * th >= h) t.fail(row, "the wall is thicker than half the width");
        auto p = orvilib::RectangleHollowProfile::create();
        // Width b on x, height h on y; for squares both are b.
        p->set_x_dim(b);
        p->set_y_dim(h);
        p->set_wall_thickness(th);
        p->set_inner_fillet_radius(t.positive(row, "ri_mm"));
        p->set_outer_fillet_radius(t.positive(row, "ro_mm"));
        sizes.save(t, row, name, d, p, report);
        break;
      }
    }
  }
}

// ---- AISC shapes -----------------------------------------------------------------------

enum class AiscShape { kI, kU, kL, kT, kRectangleHollow, kRoundHollow };

// One AISC table file and how its rows become profiles. The size is taken from a separate label
// file, not from the table.
struct AiscFamily {
  const char* file;  // under aisc-shapes
  const char* name;  // the profile name, which the designation starts with
  AiscShape shape;
  const char* description;
};

// Two entries share "HSS", so their sizes must differ across both files.
const AiscFamily kAiscFamilies[] = {
    {"W_shapes.csv", "W", AiscShape::kI, "Wide-flange shapes"},
    {"S_shapes.csv", "S", AiscShape::kI, "American standard beams"},
    {"HP_shapes.csv", "HP", AiscShape::kI, "Bearing piles"},
    {"C_shapes.csv", "C", AiscShape::kU, "American standard channels"},
    {"MC_shapes.csv", "MC", AiscShape::kU, "Miscellaneous channels"},
    {"L_shapes.csv", "L", AiscShape::kL, "Angles"},
    {"WT_shapes.csv", "WT", AiscShape::kT, "Structural tees cut from W-shapes"},
    {"HSS_shapes.csv", "HSS", AiscShape::kRectangleHollow,
     "Hollow structural sections: rectangular, square and round"},
    {"HSS_R_shapes.csv", "HSS", AiscShape::kRoundHollow,
     "Hollow structural sections: rectangular, square and round"},
    {"PIPE_shapes.csv", "Pipe", AiscShape::kRoundHollow,
     "Pipe: standard (STD), extra strong (XS), double-extra strong (XXS)"},
};

// An inch text of a designation: "4", "1/4", "3-1/2".
bool parseInches(const std::string& text, double& value) {
  // Traces: "3-1/2" gives 3 + 1/2 = 3.5, "1/4" gives 0.25 and "4" gives 4. "3-4" fails because a
  // dash needs a fraction. "5/4" and "0" also fail.
  std::string whole = "0", fraction = text;
  const auto dash = text.find('-');
  if (dash != std::string::npos) {
    whole = text.substr(0, dash);
    fraction = text.substr(dash + 1);
    if (fraction.find('/') == std::string::npos) return false;
  }
  double w = 0;
  if (!parseNumber(whole, w) || w < 0) return false;
  const auto slash = fraction.find('/');
  if (slash == std::string::npos) {
    // Reached only without a dash, because a dash requires a slash. w is then 0 and the whole text
    // must be a positive number.
    value = w;
    return parseNumber(fraction, value) && value > 0;
  }
  double n = 0, d = 0;
  // Requiring n < d keeps the fraction proper, so a whole part is always written before the dash.
  if (!parseNumber(fraction.substr(0, slash), n) || !parseNumber(fraction.substr(slash + 1), d) ||
      n <= 0 || d <= 0 || n >= d)
    return false;
  value = w + n / d;
  return true;
}

// The depth less the flange (or leg) thickness: the fillet radius that the design k-distance
// (kdes) of the AISC tables gives.
double filletFromK(const Table& t, const Row& row, double k, double thickness) {
  // For example, k 1.0 with tf 0.5 gives a radius of 0.5.
  const double r = k - thickness;
  // Written as !(r > 0) so that a NaN also fails.
  if (!(r > 0)) t.fail(row, "k is not greater than the thickness (no fillet radius)");
  return r;
}

// Matches each row to its label by (file, shape) and erases the label, so addAiscShapes can report
// the labels that no row used. The size is the label without the family name: "W12X26" in the W
// family gives "12X26".
void addAiscFamily(
    Names& names, Sizes& sizes, const std::string& dir, const AiscFamily& f,
    std::map<std::pair<std::string, std::string>, std::pair<std::string, int>>& labels,
    const std::string& labelsPath, Report& report) {
  const Table t(dir + "/" + f.file);
  const ZrSmartPtr<orvilib::ProfileName> name = names.name("AISC", f.name, f.description);
  const std::size_t shapeCol = t.column("shape");
  const std::string prefix = f.name;
  for (const Row& row : t.rows()) {
    const std::string shape = t.text(row, shapeCol);
    auto it = labels.find({f.file, shape});
    if (it == labels.end()) t.fail(row, "the shape " + shape + " has no label in " + labelsPath);
    const std::string label = it->second.first;
    // Each label serves one row: a second row with the same shape in the same file finds no label
    // and fails.
    labels.erase(it);
    // A label that is only the prefix, such as "W", fails because it leaves an empty size.
    if (label.compare(0, prefix.size(), prefix) != 0 || label.size() == prefix.size())
      t.fail(row, "the label '" + label + "' does not start with " + prefix);
    const std::string size = label.substr(prefix.size());
    switch (f.shape) {
      case AiscShape::kI: {
        auto p = orvilib::IShapeProfile::create();
        const double tf = t.positive(row, "tf");
        p->set_overall_width(t.positive(row, "bf"));
        p->set_overall_depth(t.positive(row, "d"));
        p->set_web_thickness(t.positive(row, "tw"));
        p->set_flange_thickness(tf);
        // The fillet is k less the flange thickness.
        p->set_fillet_radius(filletFromK(t, row, t.positive(row, "k"), tf));
        sizes.save(t, row, name, size, p, report);
        break;
      }
      case AiscShape::kU:
      case AiscShape::kT: {
        // Channels and tees have the same columns and the same fields.
        auto fill = [&](auto p) {
          const double tf = t.positive(row, "tf");
          p->set_depth(t.positive(row, "d"));
          p->set_flange_width(t.positive(row, "bf"));
          p->set_web_thickness(t.positive(row, "tw"));
          p->set_flange_thickness(tf);
          p->set_fillet_radius(filletFromK(t, row, t.positive(row, "k"), tf));
          sizes.save(t, row, name, size, p, report);
        };
        if (f.shape == AiscShape::kU)
          fill(orvilib::UShapeProfile::create());
        else
          fill(orvilib::TShapeProfile::create());
        break;
      }
      case AiscShape::kL: {
        // The legs (long leg first) and the thickness from the designation: the table's d
        // and b columns hold the legs in either order, and its t is rounded (0.563 for 9/16).
        const std::vector<std::string> parts = split(size, 'X');
        double leg1 = 0, leg2 = 0, th = 0;
        if (parts.size() != 3 || !parseInches(parts[0], leg1) || !parseInches(parts[1], leg2) ||
            !parseInches(parts[2], th))
          t.fail(row, "the label '" + label + "' is not L<leg>X<leg>X<thickness>");
        if (leg2 > leg1) t.fail(row, "the label '" + label + "' does not give the long leg first");
        const double d = t.positive(row, "d"), b = t.positive(row, "b");
        // 0.006 inches allows for the table's three-decimal rounding: 9/16 = 0.5625 against 0.563
        // differs by 0.0005. The long leg is compared with the larger of d and b.
        if (!near(leg1, std::max(d, b), 0.006) || !near(leg2, std::min(d, b), 0.006) ||
            !near(th, t.positive(row, "t"), 0.006))
          t.fail(row, "the label '" + label + "' does not match the columns d, b and t");
        auto p = orvilib::LShapeProfile::create();
        p->set_depth(leg1);
        p->set_width(leg2);
        p->set_thickness(th);
        // Uses the thickness from the designation, not the rounded t column.
        p->set_fillet_radius(filletFromK(t, row, t.positive(row, "k"), th));
        sizes.save(t, row, name, size, p, report);
        break;
      }
      case AiscShape::kRectangleHollow: {
        // Wall: the nominal thickness of the designation. Corners: the outside radius the
        // AISC Manual computes its properties with (2 tdes), the inside one concentric.
        const double h = t.positive(row, "Ht"), b = t.positive(row, "B");
        const double tnom = t.positive(row, "tnom"), tdes = t.positive(row, "tdes");
        // The design wall may not exceed the nominal one, and twice the nominal wall must stay
        // below both sides.
        if (2 * tnom >= b || 2 * tnom >= h || tdes > tnom)
          t.fail(row, "the walls (tnom, tdes) do not fit the section");
        auto p = orvilib::RectangleHollowProfile::create();
        p->set_x_dim(b);
        p->set_y_dim(h);
        p->set_wall_thickness(tnom);
        // For example, tnom 0.25 and tdes 0.233 give an outer radius of 0.466 and an inner radius
        // of 0.466 - 0.25 = 0.216.
        p->set_outer_fillet_radius(2 * tdes);
        p->set_inner_fillet_radius(2 * tdes - tnom);
        sizes.save(t, row, name, size, p, report);
        break;
      }
      case AiscShape::kRoundHollow: {
        // Round HSS and pipe use the nominal wall only; tdes is not read.
        const double od = t.positive(row, "OD"), tnom = t.positive(row, "tnom");
        if (2 * tnom >= od) t.fail(row, "the wall is thicker than half the diameter");
        auto p = orvilib::CircleHollowProfile::create();
        p->set_radius(od / 2);
        p->set_wall_thickness(tnom);
        sizes.save(t, row, name, size, p, report);
        break;
      }
    }
  }
}

}  // namespace

// One Names and one Sizes serve every family, so a name shared by two files is stored once and its
// sizes are checked across both files.
void addEnSections(Library& lib, const std::string& dataDir, Report& report) {
  Names names(lib);
  Sizes sizes(lib);
  for (const EnFamily& f : kEnFamilies)
    addEnFamily(names, sizes, dataDir + "/en-sections/derived", f, report);
}

// Loads the label file into a map from (file, shape) to (label, line in the label file), then lets
// each family take its labels out of it. Whatever remains afterwards is reported.
void addAiscShapes(Library& lib, const std::string& dataDir, Report& report) {
  const std::string dir = dataDir + "/aisc-shapes";
  const std::string labelsPath = dir + "/derived/aisc_labels.csv";
  const Table labelTable(labelsPath);
  const std::size_t file = labelTable.column("file"), shape = labelTable.column("shape"),
                    label = labelTable.column("label");
  std::map<std::pair<std::string, std::string>, std::pair<std::string, int>> labels;
  // A (file, shape) pair that appears twice in the label file fails on its second row.
  for (const Row& row : labelTable.rows())
    if (!labels
             .emplace(std::make_pair(row.cells[file], row.cells[shape]),
                      std::make_pair(row.cells[label], row.line))
             .second)
      labelTable.fail(
          row, "the shape " + row.cells[shape] + " of " + row.cells[file] + " is labelled twice");
  Names names(lib);
  Sizes sizes(lib);
  for (const AiscFamily& f : kAiscFamilies)
    addAiscFamily(names, sizes, dir, f, labels, labelsPath, report);
  // Only the first leftover in map order, by file then shape, is reported, with its line in the
  // label file.
  if (!labels.empty())
    throw InputError(labelsPath, labels.begin()->second.second,
                     "the shape " + labels.begin()->first.second + " is in no table of " +
                         labels.begin()->first.first);
}

}  // namespace reflibgen
