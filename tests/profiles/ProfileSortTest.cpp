// The order of profile lists. Synthetic cases (sizes users know the order of) and the
// published section tables under data/ (AISC shapes in inches, EN sections in millimetres):
// within each family, the order must follow the table's numeric columns (nominal size, then
// thickness or weight), whatever order the profiles come in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/StrictWeakOrdering.h"
#include "ol_db/ProfileLabels.h"
#include "orvilib/Profile.h"

namespace {

using ol_db::sortProfiles;
using orvilib::Profile;
using Profiles = std::vector<ZrSmartPtr<Profile>>;

OdString od(const std::string& utf8) { return OdString::fromUtf8(utf8); }

// Makes in-memory profiles; profiles of the same (standard, name) share their name object.
class ProfileMaker {
 public:
  ZrSmartPtr<Profile> operator()(const std::string& standard, const std::string& name,
                                 const std::string& size) {
    ZrSmartPtr<orvilib::ProfileName>& n = m_names[standard + "|" + name];
    if (!n) {
      ZrSmartPtr<orvilib::ProfileStandard>& s = m_standards[standard];
      if (!s && !standard.empty()) s = orvilib::ProfileStandard::create(od(standard));
      n = orvilib::ProfileName::create(od(name), s);
    }
    ZrSmartPtr<orvilib::IShapeProfile> p = orvilib::IShapeProfile::create();
    p->set_profile_name(n);
    p->set_size(od(size));
    return p;
  }

 private:
  std::map<std::string, ZrSmartPtr<orvilib::ProfileStandard>> m_standards;
  std::map<std::string, ZrSmartPtr<orvilib::ProfileName>> m_names;
};

std::string text(const ZrSmartPtr<Profile>& p) {
  if (!p) return "<null>";
  ZrSmartPtr<orvilib::ProfileName> n = p->profile_name();
  if (!n) return "<no name>|" + p->size().toUtf8();
  ZrSmartPtr<orvilib::ProfileStandard> s = n->standard();
  return (s ? s->name().toUtf8() + "|" : std::string()) + n->name().toUtf8() + "|" +
         p->size().toUtf8();
}

std::vector<std::string> texts(const Profiles& profiles) {
  std::vector<std::string> out;
  for (const auto& p : profiles) out.push_back(text(p));
  return out;
}

// Sorts shuffles (and the reverse) of `expected` and checks that each comes back as it is.
void expectSortsTo(const Profiles& expected) {
  std::mt19937 rng(16);
  for (int round = 0; round < 4; ++round) {
    Profiles profiles = expected;
    if (round == 0)
      std::reverse(profiles.begin(), profiles.end());
    else
      std::shuffle(profiles.begin(), profiles.end(), rng);
    sortProfiles(profiles);
    EXPECT_EQ(texts(profiles), texts(expected));
  }
}

TEST(ProfileSortTest, SizesFollowTheLexiNumericalOrderWithInchFractions) {
  ProfileMaker make;
  const struct {
    const char* what;
    const char* standard;
    const char* name;
    std::vector<const char*> sizes;
  } cases[] = {
      {"a fraction before whole numbers", "EN", "X", {"1-1/2", "9", "10"}},
      {"W8X10 before W10X12", "AISC", "W", {"8X10", "8X31", "10X12", "10X112", "14X90"}},
      {"angle thicknesses", "AISC", "L", {"4X4X1/4", "4X4X5/16", "4X4X3/8", "4X4X1/2", "4X4X3/4"}},
      {"angle legs with fractions",
       "AISC",
       "L",
       {"2-1/2X2X1/4", "3X2X1/4", "3-1/2X3X1/4", "4X3-1/2X1/4", "4X4X1/4"}},
      {"pipes",
       "AISC",
       "Pipe",
       {"1/2STD", "1/2XS", "3/4STD", "1STD", "1-1/4STD", "1-1/2STD", "2STD", "12STD"}},
      {"rectangular hollow",
       "EN 10210-2",
       "RHS",
       {"50-30-2.6", "50-30-3.2", "60-40-2.6", "100-50-4", "100-60-3"}},
      {"circular hollow",
       "EN 10210-2",
       "CHS",
       {"21.3-2.3", "21.3-2.6", "26.9-2.3", "114.3-3.6", "1016-30"}},
      {"not fractions: 3/5, 5/4", "X", "Y", {"3/4", "1", "1-1/2", "2", "3/5", "5/4"}},
      {"decimal weights", "AISC", "W", {"6X8.5", "6X9", "6X12", "8X10"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Profiles expected;
    for (const char* size : c.sizes) expected.push_back(make(c.standard, c.name, size));
    expectSortsTo(expected);
  }
}

TEST(ProfileSortTest, StandardThenNameThenSize) {
  ProfileMaker make;
  // Standards and names compare ordinally ("HEA" < "HEB" < "IPE"; "EN 10210-2" < "EN 10365";
  // upper case before lower case), sizes lexi-numerically.
  expectSortsTo({make("AISC", "L", "4X4X1/4"), make("AISC", "W", "8X10"),
                 make("AISC", "W", "10X12"), make("EN 10210-2", "RHS", "50-30-2.6"),
                 make("EN 10365", "HEA", "100"), make("EN 10365", "HEA", "1000"),
                 make("EN 10365", "HEB", "100"), make("EN 10365", "IPE", "80"),
                 make("EN 10365", "IPE", "200"), make("EN 10365", "IPEa", "100"),
                 make("EN 10365", "ipe", "80")});

  // Profiles without a standard (or a name, or null) come after all others, in no defined
  // order among themselves.
  Profiles profiles = {
      make("", "IPE", "100"),         nullptr,
      make("EN 10365", "IPE", "200"), ZrSmartPtr<Profile>(orvilib::IShapeProfile::create()),
      make("", "HEA", "9"),           make("EN 10365", "IPE", "80")};
  sortProfiles(profiles);
  ASSERT_EQ(profiles.size(), 6u);
  EXPECT_EQ(text(profiles[0]), "EN 10365|IPE|80");
  EXPECT_EQ(text(profiles[1]), "EN 10365|IPE|200");
  std::vector<std::string> rest = texts(Profiles(profiles.begin() + 2, profiles.end()));
  std::sort(rest.begin(), rest.end());
  EXPECT_EQ(rest, (std::vector<std::string>{"<no name>|", "<null>", "HEA|9", "IPE|100"}));

  // Names are what count, not name objects: two objects of the same standard and name sort
  // as one series.
  ProfileMaker other;
  expectSortsTo({make("EN 10365", "IPE", "80"), other("EN 10365", "IPE", "100"),
                 make("EN 10365", "IPE", "120"), other("EN 10365", "IPE", "140")});
  Profiles none;
  sortProfiles(none);
  EXPECT_TRUE(none.empty());
}

TEST(ProfileSortTest, InchFractionsMergeIntoOneNumber) {
  const struct {
    const char* size;
    const char* tokens;
  } cases[] = {
      {"1-1/2", "1.5"},
      {"3/4", "0.75"},
      {"3/5", "3 / 5"},  // denominator not a power of two
      {"5/4", "5 / 4"},  // improper
      {"2/2", "2 / 2"},  // a whole
      {"1/2/4", "1 / 2 / 4"},
      {"x/1/2", "x / 1 / 2"},
      {"a-1/2", "a - 0.5"},
      {"4X3-1/2X1/4", "4 X 3.5 X 0.25"},
      {"1/2STD", "0.5 STD"},
      {"1-1/4STD", "1.25 STD"},
      {"50-30-2.6", "50 - 30 - 2.6"},
      {"1.5/2", "1.5 / 2"},  // a double numerator
      {"1/", "1 /"},
      {"/2", "/ 2"},
      {"1-3/8 x 2-1/4", "1.375 x 2.25"},
      {"L 1/2x1/4", "L 0.5 x 0.25"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    std::ostringstream os;
    for (const auto& t : ol_db::profileSizeTokens(od(c.size))) {
      if (os.tellp() > 0) os << ' ';
      if (ut::LexiNumericalSorter::isText(t))
        os << boost::get<OdString>(t).toUtf8();
      else
        os << ut::LexiNumericalSorter::getAsDouble(t);
    }
    EXPECT_EQ(os.str(), c.tokens);
  }
}

// The order std::sort is given must be a strict weak ordering, with the fraction merge too.
TEST(ProfileSortTest, TheSizeOrderIsAStrictWeakOrdering) {
  ordering_test::expectStrictWeakOrdering(ut::LexiNumericalSorter(ol_db::mergeInchFractions),
                                          ordering_test::randomKeys());
}

// ---- The published tables.

std::vector<std::string> splitCsv(const std::string& line) {
  std::vector<std::string> cells;
  std::stringstream in(line);
  std::string cell;
  while (std::getline(in, cell, ',')) cells.push_back(cell);
  if (!line.empty() && line.back() == ',') cells.emplace_back();
  return cells;
}

// A CSV file as rows of named cells.
std::vector<std::map<std::string, std::string>> readCsv(const std::string& relative) {
  const std::string file = std::string(ORVI_SOURCE_DIR) + "/data/" + relative;
  std::ifstream in(file);
  EXPECT_TRUE(in) << "cannot read " << file;
  std::string line;
  std::getline(in, line);
  const std::vector<std::string> header = splitCsv(line);
  std::vector<std::map<std::string, std::string>> rows;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const std::vector<std::string> cells = splitCsv(line);
    std::map<std::string, std::string> row;
    for (std::size_t i = 0; i < header.size() && i < cells.size(); ++i) row[header[i]] = cells[i];
    rows.push_back(std::move(row));
  }
  return rows;
}

double number(const std::map<std::string, std::string>& row, const std::string& column) {
  const auto it = row.find(column);
  if (it == row.end()) {
    ADD_FAILURE() << "no column " << column;
    return 0.0;
  }
  char* end = nullptr;
  const double v = std::strtod(it->second.c_str(), &end);
  EXPECT_TRUE(end && *end == '\0' && end != it->second.c_str()) << column << " = " << it->second;
  return v;
}

// The leading letters of a designation ("W", "Pipe", "HSS", "IPEa") and the rest.
std::pair<std::string, std::string> splitDesignation(const std::string& label) {
  std::size_t i = 0;
  while (i < label.size() && std::isalpha(static_cast<unsigned char>(label[i]))) ++i;
  return {label.substr(0, i), label.substr(i)};
}

// One profile of a table: where it goes in the catalogue and what the order must follow.
struct Row {
  std::string family;  // the table
  std::string standard, name, size;
  std::vector<double> key;  // the numeric columns, most significant first
};

// Sorts all rows' profiles together (shuffled) and checks each family's subsequence against
// its numeric keys.
void expectFamiliesFollowTheirColumns(const std::vector<Row>& rows, std::size_t families) {
  ProfileMaker make;
  Profiles profiles;
  std::map<const Profile*, const Row*> rowOf;
  for (const Row& r : rows) {
    profiles.push_back(make(r.standard, r.name, r.size));
    rowOf[profiles.back().get()] = &r;
  }
  std::shuffle(profiles.begin(), profiles.end(), std::mt19937(8));
  sortProfiles(profiles);
  ASSERT_EQ(profiles.size(), rows.size());

  std::map<std::string, std::vector<const Row*>> byFamily;
  for (const auto& p : profiles) byFamily[rowOf.at(p.get())->family].push_back(rowOf.at(p.get()));
  EXPECT_EQ(byFamily.size(), families);
  for (const auto& [family, sorted] : byFamily) {
    SCOPED_TRACE(family + " (" + std::to_string(sorted.size()) + " profiles)");
    for (std::size_t i = 1; i < sorted.size(); ++i) {
      EXPECT_LE(sorted[i - 1]->key, sorted[i]->key)
          << sorted[i - 1]->name << sorted[i - 1]->size << " comes before " << sorted[i]->name
          << sorted[i]->size;
    }
  }
}

TEST(ProfileSortTest, EveryAiscFamilyFollowsItsNumericColumns) {
  // file, key columns ("nominal": the designation's first number, the nominal depth; an
  // angle's legs are columns d and b, long leg first as in its designation).
  const std::map<std::string, std::vector<std::string>> families = {
      {"W_shapes.csv", {"nominal", "weight"}},
      {"S_shapes.csv", {"nominal", "weight"}},
      {"HP_shapes.csv", {"nominal", "weight"}},
      {"C_shapes.csv", {"nominal", "weight"}},
      {"MC_shapes.csv", {"nominal", "weight"}},
      {"WT_shapes.csv", {"nominal", "weight"}},
      {"L_shapes.csv", {"long leg", "short leg", "t"}},
      {"HSS_shapes.csv", {"Ht", "B", "tnom"}},
      {"HSS_R_shapes.csv", {"OD", "tnom"}},
      {"PIPE_shapes.csv", {"OD", "tnom"}},
  };
  std::map<std::string, std::string> labelOf;  // "file|shape" -> designation
  for (const auto& r : readCsv("aisc-shapes/derived/aisc_labels.csv"))
    labelOf[r.at("file") + "|" + r.at("shape")] = r.at("label");

  std::vector<Row> rows;
  for (const auto& [file, columns] : families) {
    const auto table = readCsv("aisc-shapes/" + file);
    EXPECT_GT(table.size(), 10u) << file;
    for (const auto& r : table) {
      const auto label = labelOf.find(file + "|" + r.at("shape"));
      ASSERT_NE(label, labelOf.end()) << file << " " << r.at("shape");
      const auto [name, size] = splitDesignation(label->second);
      Row row{file, "AISC", name, size, {}};
      for (const std::string& c : columns) {
        if (c == "nominal")
          row.key.push_back(std::strtod(size.c_str(), nullptr));
        else if (c == "long leg")
          row.key.push_back(std::max(number(r, "d"), number(r, "b")));
        else if (c == "short leg")
          row.key.push_back(std::min(number(r, "d"), number(r, "b")));
        else
          row.key.push_back(number(r, c));
      }
      rows.push_back(std::move(row));
    }
  }
  EXPECT_EQ(rows.size(), labelOf.size()) << "every labelled shape is in a family";
  expectFamiliesFollowTheirColumns(rows, families.size());
}

TEST(ProfileSortTest, EveryEnFamilyFollowsItsNumericColumns) {
  // file, standard, profile name, key columns; the size is the designation without its
  // leading letters (one IPEa row is written "IPEA450"). The derived tables only (UPN's
  // source holds UPE values and is left out).
  const struct {
    const char* file;
    const char* standard;
    const char* name;
    std::vector<std::string> columns;
  } families[] = {
      {"ibeam_ipe.csv", "EN 10365", "IPE", {"h_mm", "tw_mm"}},
      {"ibeam_ipe750.csv", "EN 10365", "IPE", {"h_mm", "tw_mm"}},
      {"ibeam_ipea.csv", "EN 10365", "IPEa", {"h_mm", "tw_mm"}},
      {"ibeam_ipeo.csv", "EN 10365", "IPEo", {"h_mm", "tw_mm"}},
      {"ibeam_iper.csv", "EN 10365", "IPEr", {"h_mm", "tw_mm"}},
      {"ibeam_ipev.csv", "EN 10365", "IPEv", {"h_mm", "tw_mm"}},
      {"ibeam_hea.csv", "EN 10365", "HEA", {"h_mm", "tw_mm"}},
      {"ibeam_heaa.csv", "EN 10365", "HEAA", {"h_mm", "tw_mm"}},
      {"ibeam_heb.csv", "EN 10365", "HEB", {"h_mm", "tw_mm"}},
      {"ibeam_hem.csv", "EN 10365", "HEM", {"h_mm", "tw_mm"}},
      {"ibeam_inp.csv", "EN 10365", "IPN", {"h_mm", "tw_mm"}},
      {"cbeam_upe.csv", "EN 10365", "UPE", {"h_mm", "tw_mm"}},
      {"cbeam_uap.csv", "NF A45-255", "UAP", {"h_mm", "tw_mm"}},
      {"lbeam_lnp_equal.csv", "EN 10056-1", "LNP", {"a_mm", "t_mm"}},
      {"lbeam_lnp_unequal.csv", "EN 10056-1", "LNP", {"a_mm", "b_mm", "t_mm"}},
      {"hollow_circle.csv", "EN 10210-2", "CHS", {"D_mm", "t_mm"}},
      {"hollow_square.csv", "EN 10210-2", "SHS", {"b_mm", "t_mm"}},
      {"hollow_rectangular.csv", "EN 10210-2", "RHS", {"h_mm", "b_mm", "t_mm"}},
  };
  std::vector<Row> rows;
  for (const auto& f : families) {
    const auto table = readCsv(std::string("en-sections/derived/") + f.file);
    EXPECT_GE(table.size(), 2u) << f.file;
    for (const auto& r : table) {
      const std::string& designation = r.at("designation");
      Row row{f.file, f.standard, f.name, splitDesignation(designation).second, {}};
      for (const std::string& c : f.columns) row.key.push_back(number(r, c));
      rows.push_back(std::move(row));
    }
  }
  expectFamiliesFollowTheirColumns(rows, std::size(families));
}

}  // namespace
