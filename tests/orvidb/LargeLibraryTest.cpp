// A library too large to be held more than once at a time: an import of thousands of objects,
// whose compositions name materials stored earlier in the same import, and the link of that
// drawing to a shared file. The drawing's embedded image is larger than what a save holds in
// memory, so it is streamed into the file. What the drawing lists stays the same throughout.
#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "OrvidbFixture.h"

namespace {

using nlohmann::json;

constexpr int kMaterials = 15000;
constexpr int kCompositions = 40;

std::string materialName(int i) {
  char name[32];
  std::snprintf(name, sizeof name, "Material %06d", i);
  return name;
}

// "composition: material" of every ply of the library file, sorted.
std::vector<std::string> pliesIn(const std::string& file) {
  std::vector<std::string> out;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(
                db,
                "SELECT c.name || ': ' || m.name FROM composition_plies p "
                "JOIN composition c ON c.id = p.owner JOIN material m ON m.id = p.material",
                -1, &s, nullptr),
            SQLITE_OK)
      << sqlite3_errmsg(db);
  while (s && sqlite3_step(s) == SQLITE_ROW)
    out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  sqlite3_finalize(s);
  sqlite3_close(db);
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(OrvidbTest, ALargeImportAndItsLinkToASharedFileKeepEveryObject) {
  const std::string d = path("large.odb"), xml = path("large.xml"), team = path("team.orvilib");
  {
    std::ofstream out(xml);
    out << "<VodiZudez>\n";
    // Compositions first: their plies name materials the document holds further down.
    for (int c = 0; c < kCompositions; ++c) {
      out << "  <Composition name=\"Wall " << c << "\">";
      for (int p = 0; p < 3; ++p)
        out << "<plies material=\"" << materialName((c * 977 + p * 131) % kMaterials)
            << "\" thickness=\"" << 10 * (p + 1) << "\" function=\"1\"/>";
      out << "</Composition>\n";
    }
    for (int i = 0; i < kMaterials; ++i)
      out << "  <Material name=\"" << materialName(i) << "\" description=\"number " << i
          << "\" type=\"" << (i % 2 ? "Wood" : "Metal")
          << "\" cut_pattern.type=\"1\" cut_pattern.name=\"ANSI31\"/>\n";
    out << "</VodiZudez>\n";
  }
  ASSERT_EQ(orvidb("new " + d + " --metric").status, 0);
  const Result imported = orvidb("import " + d + " " + xml + " --json");
  ASSERT_EQ(imported.status, 0) << imported.err;
  EXPECT_EQ(json::parse(imported.out)["imported"], kMaterials + kCompositions) << imported.out;
  EXPECT_GT(fs::file_size(d), 1024u * 1024u) << "the embedded image is to exceed what a save holds";

  auto listed = [&](const char* type) {
    const Result r = orvidb("list " + d + " " + type + " --json");
    EXPECT_EQ(r.status, 0) << r.err;
    return json::parse(r.out);
  };
  const json materials = listed("materials"), compositions = listed("compositions");
  ASSERT_EQ(materials["count"], kMaterials);
  ASSERT_EQ(compositions["count"], kCompositions);
  for (const json& m : materials["objects"]) {
    const std::string key = m["key"];
    const int i = std::stoi(key.substr(key.size() - 6));
    ASSERT_EQ(m["type"], i % 2 ? "Wood" : "Metal") << key;
  }
  for (const json& c : compositions["objects"]) {
    ASSERT_EQ(c["plies"], 3) << c["key"];
    EXPECT_EQ(c["thickness"]["value"], 60) << c["key"];
  }
  // The plies name the materials the import stored after their compositions.
  std::vector<std::string> expected;
  for (int c = 0; c < kCompositions; ++c)
    for (int p = 0; p < 3; ++p)
      expected.push_back("Wall " + std::to_string(c) + ": " +
                         materialName((c * 977 + p * 131) % kMaterials));
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(orvidb("extract " + d + " " + path("embedded.orvilib")).status, 0);
  EXPECT_EQ(pliesIn(path("embedded.orvilib")), expected);

  const Result linked = orvidb("link " + d + " --external " + team + " --create");
  ASSERT_EQ(linked.status, 0) << linked.err;
  EXPECT_LT(fs::file_size(d), 64u * 1024u) << "the drawing no longer embeds its library";
  const json after = listed("materials"), afterCompositions = listed("compositions");
  EXPECT_EQ(after["place"], "cached copy of " + team);
  EXPECT_TRUE(after["objects"] == materials["objects"])
      << "the shared file lists what the drawing held";
  EXPECT_TRUE(afterCompositions["objects"] == compositions["objects"]);
  EXPECT_EQ(pliesIn(team), expected);
}

}  // namespace
