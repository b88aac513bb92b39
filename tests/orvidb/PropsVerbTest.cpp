// orvidb props: an entity's dynamic properties listed in the collection's order, written by
// the definition's type, reset and purged; refused values change nothing.
#include <zlib.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>

#include "od/OdTypes.h"

#include "OrvidbFixture.h"

namespace {

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The Fire set covers four definitions for Wall, and only Rating has a default, 30; the listings
// show this as "default 30".
const char* const kFireXml = R"(<library>
  <PropertyNamespace name="Fire"/>
  <EntityType name="Wall"/>
  <PropertyDefinition name="Rating" namespace="Fire" default_int="30" type.structure="1" type.element="5"/>
  <PropertyDefinition name="Reaction class" namespace="Fire" type.structure="1" type.element="10"/>
  <PropertyDefinition name="Spot" namespace="Fire" type.structure="1" type.element="16"/>
  <PropertyDefinition name="Tags" namespace="Fire" type.structure="2" type.element="10"/>
  <PropertySet name="Fire safety" namespace="Fire">
    <entity_types ref="Wall"/>
    <property_definitions ref="Rating" ref.namespace="Fire"/>
    <property_definitions ref="Reaction class" ref.namespace="Fire"/>
    <property_definitions ref="Spot" ref.namespace="Fire"/>
    <property_definitions ref="Tags" ref.namespace="Fire"/>
  </PropertySet>
</library>
)";

class PropsTest : public OrvidbTest {
 protected:
  void SetUp() override {
    OrvidbTest::SetUp();
    drawing = path("d.odb");
    std::ofstream(path("fire.xml")) << kFireXml;
    ASSERT_EQ(orvidb("new " + drawing).status, 0);
    ASSERT_EQ(orvidb("import " + drawing + " " + path("fire.xml")).status, 0);
    // entity add prints the new handles separated by whitespace, and the first two words become
    // first and second.
    const Result added = orvidb("entity add " + drawing + " wall --count 2");
    ASSERT_EQ(added.status, 0) << added.err;
    std::istringstream in(added.out);
    in >> first >> second;
  }
  Result props(const std::string& handle, const std::string& args = "") {
    // With args left empty, a trailing space ends the command line, which the shell ignores.
    return orvidb("props " + drawing + " " + handle + " " + args);
  }

  std::string drawing, first, second;
};

TEST_F(PropsTest, ListsDefinitionsWithDefaultsAndWritesByTheDefinitionsType) {
  Result shown = props(first);
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_EQ(shown.out, "dynamic properties of Wall " + first +
                           ": 4\n"
                           "  Fire|Rating          definition  int32          default 30\n"
                           "  Fire|Reaction class  definition  string         (NoValue)\n"
                           "  Fire|Spot            definition  point3d        (NoValue)\n"
                           "  Fire|Tags            definition  array<string>  (NoValue)\n");

  // Each value is given as text and read according to the type of its definition: an int32, a
  // string whose comma is kept, a point3d of three comma-separated numbers with spaces, and an
  // array written as a bracketed list.
  Result set = props(first,
                     "--set 'Fire|Rating=60' --set 'Fire|Reaction class=A2-s1,d0' "
                     "--set 'Fire|Spot=1, 2.5, 3' --set 'Fire|Tags=[north,exit]'");
  ASSERT_EQ(set.status, 0) << set.err;
  shown = props(first);
  EXPECT_TRUE(has(shown.out, "Fire|Rating          definition  int32          60\n")) << shown.out;
  EXPECT_TRUE(has(shown.out, "\"A2-s1,d0\"\n")) << shown.out;
  // The point3d comes back without the spaces it was typed with: "1, 2.5, 3" shows as "1,2.5,3".
  EXPECT_TRUE(has(shown.out, "point3d        1,2.5,3\n")) << shown.out;
  EXPECT_TRUE(has(shown.out, "[\"north\"; \"exit\"]\n")) << shown.out;
  // What props shows can be given back.
  EXPECT_EQ(props(first, "--set 'Fire|Tags=[\"north\"; \"exit\"; \"roof\"]'").status, 0);
  EXPECT_TRUE(has(props(first).out, "[\"north\"; \"exit\"; \"roof\"]")) << props(first).out;
  // The other wall keeps its defaults.
  EXPECT_TRUE(has(props(second).out, "default 30")) << props(second).out;

  // Reset drops the stored value, so the definition's default is listed again.
  ASSERT_EQ(props(first, "--reset 'Fire|Rating'").status, 0);
  EXPECT_TRUE(has(props(first).out, "default 30"));
}

TEST_F(PropsTest, RefusedValuesNameThePropertyAndChangeNothing) {
  // Rating is set first so that the wall has a stored record; before holds the file with it, and
  // every refused case must leave the file unchanged byte for byte.
  ASSERT_EQ(props(first, "--set 'Fire|Rating=60'").status, 0);
  const std::string before = slurp(drawing);
  struct Case {
    const char* args;
    int status;
    const char* message;
  };
  // 99999999999 is above the int32 maximum 2147483647; Spot needs three numbers; Nope has no
  // definition; a --set without '=' is a usage error with status 2.
  const Case cases[] = {
      {"--set 'Fire|Rating=abc'", 1, "property Fire|Rating of Wall"},
      {"--set 'Fire|Rating=99999999999'", 1, "is not a value of type int32"},
      {"--set 'Fire|Spot=1,2'", 1, "is not a value of type point3d"},
      {"--set 'Fire|Nope=1'", 1, "no definition"},
      {"--set 'Fire|Rating'", 2, "KEY=VALUE"},
      {"--set 'Fire|Rating=70' --set 'Fire|Spot=x'", 1,
       "Fire|Spot"},  // the first is not kept either
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = props(first, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_TRUE(has(r.err, c.message)) << r.err;
    EXPECT_EQ(slurp(drawing), before);
  }
  // No wall in this drawing has the handle FFFF, so props fails with status 1.
  EXPECT_EQ(props("FFFF").status, 1);
}

// The shell's single quotes around any text.
std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  // Each single quote becomes '\'' (close the quotes, an escaped quote, open again), so a'b is
  // passed as 'a'\''b'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// What props shows reads back as the same value: quotes, escapes and separators in texts and
// in lists of texts.
TEST_F(PropsTest, WhatIsShownReadsBackAsTheSameValue) {
  // given is the text passed to --set and shown is the text --json reports: bare items and texts
  // gain quotes, and a backslash is doubled, so a\b shows as "a\\b".
  const struct {
    const char* key;
    const char* given;  // as a user types it
    const char* shown;
  } cases[] = {
      {"Fire|Tags", R"(["x,y"])", R"(["x,y"])"},
      {"Fire|Tags", R"(["a\\b"])", R"(["a\\b"])"},
      {"Fire|Tags", R"([a\b])", R"(["a\\b"])"},
      {"Fire|Tags", R"(["say \"hi\""; "semi;colon"; "comma, too"])",
       R"(["say \"hi\""; "semi;colon"; "comma, too"])"},
      {"Fire|Tags", R"([" padded "; ""])", R"([" padded "; ""])"},
      {"Fire|Tags", R"(["ends in \\"])", R"(["ends in \\"])"},
      {"Fire|Tags", "[]", "[]"},
      {"Fire|Reaction class", R"("quote \" inside")", R"("quote \" inside")"},
      {"Fire|Reaction class", R"(a\b)", R"("a\\b")"},
      {"Fire|Reaction class", R"(""quoted twice"")", R"("\"quoted twice\"")"},
      {"Fire|Reaction class", R"("[not a list]")", R"("[not a list]")"},
  };
  // Returns the text field of the entry whose key matches, or "(not listed)" when there is none,
  // so a missing entry fails the comparison with a value that can be read.
  auto shown = [this](const std::string& key) {
    const Result r = props(first, "--json");
    EXPECT_EQ(r.status, 0) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    for (const auto& p : doc["properties"])
      if (p["key"] == key) return p["text"].get<std::string>();
    return std::string("(not listed)");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.given);
    const Result set = props(first, "--set " + shellQuoted(std::string(c.key) + "=" + c.given));
    ASSERT_EQ(set.status, 0) << set.err;
    const std::string once = shown(c.key);
    EXPECT_EQ(once, c.shown);
    // Given back as shown, it is the same value: shown the same, and the drawing unchanged.
    const Result again = props(first, "--set " + shellQuoted(std::string(c.key) + "=" + once));
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(shown(c.key), once);
  }
}

// Typed adds int32, real, bool, string, two-number and list-of-real definitions; Ratio, Scale and
// Open carry defaults.
const char* const kTypedXml = R"(<library>
  <PropertyNamespace name="Typed"/>
  <EntityType name="Wall"/>
  <PropertyDefinition name="Count" namespace="Typed" type.structure="1" type.element="5"/>
  <PropertyDefinition name="Length" namespace="Typed" type.structure="1" type.element="9"/>
  <PropertyDefinition name="Ratio" namespace="Typed" default_double="2.5" type.structure="1" type.element="9"/>
  <PropertyDefinition name="Scale" namespace="Typed" default_double="1" type.structure="1" type.element="9"/>
  <PropertyDefinition name="Load bearing" namespace="Typed" type.structure="1" type.element="0"/>
  <PropertyDefinition name="Open" namespace="Typed" default_bool="false" type.structure="1" type.element="0"/>
  <PropertyDefinition name="Note" namespace="Typed" type.structure="1" type.element="10"/>
  <PropertyDefinition name="Direction" namespace="Typed" type.structure="1" type.element="13"/>
  <PropertyDefinition name="Loads" namespace="Typed" type.structure="2" type.element="9"/>
  <PropertySet name="Typed" namespace="Typed">
    <entity_types ref="Wall"/>
    <property_definitions ref="Count" ref.namespace="Typed"/>
    <property_definitions ref="Length" ref.namespace="Typed"/>
    <property_definitions ref="Ratio" ref.namespace="Typed"/>
    <property_definitions ref="Scale" ref.namespace="Typed"/>
    <property_definitions ref="Load bearing" ref.namespace="Typed"/>
    <property_definitions ref="Open" ref.namespace="Typed"/>
    <property_definitions ref="Note" ref.namespace="Typed"/>
    <property_definitions ref="Direction" ref.namespace="Typed"/>
    <property_definitions ref="Loads" ref.namespace="Typed"/>
  </PropertySet>
</library>
)";

// --json gives each value with its type, whether it is the definition's default, and what the
// module answered; "text" is the cell the plain listing shows.
TEST_F(PropsTest, JsonValuesKeepTheirTypeDefaultAndResult) {
  std::ofstream(path("typed.xml")) << kTypedXml;
  // The plain import adds the Typed set next to Fire, so Wall now has the definitions of both
  // sets.
  const Result imported = orvidb("import " + drawing + " " + path("typed.xml"));
  ASSERT_EQ(imported.status, 0) << imported.err;
  // All rows act on the same wall in order, and a value set earlier stays in place: Length is set
  // to 0.25 and then to 3.
  const struct Case {
    const char* key;
    const char* given;  // nullptr: left unset
    const char* result;
    const char* value;  // compact JSON: reals carry a fraction, integers none
    bool isDefault;
    const char* text;
  } cases[] = {
      {"Fire|Rating", nullptr, "Ok", "30", true, "default 30"},
      {"Typed|Count", "-7", "Ok", "-7", false, "-7"},
      {"Typed|Length", "0.25", "Ok", "0.25", false, "0.25"},
      {"Typed|Length", "3", "Ok", "3.0", false, "3"},
      {"Typed|Ratio", nullptr, "Ok", "2.5", true, "default 2.5"},
      // A stored value equal to the default is the object's own.
      {"Typed|Scale", "1", "Ok", "1.0", false, "1"},
      {"Typed|Load bearing", "true", "Ok", "true", false, "true"},
      {"Typed|Open", nullptr, "Ok", "false", true, "default false"},
      {"Typed|Note", R"(say "hi", twice)", "Ok", R"("say \"hi\", twice")", false,
       R"("say \"hi\", twice")"},
      {"Fire|Spot", "1, -2.5, 3", "Ok", "[1.0,-2.5,3.0]", false, "1,-2.5,3"},
      {"Typed|Direction", "0,-1", "Ok", "[0.0,-1.0]", false, "0,-1"},
      {"Fire|Tags", "[north,exit]", "Ok", R"(["north","exit"])", false, R"(["north"; "exit"])"},
      {"Typed|Loads", "[]", "Ok", "[]", false, "[]"},
      {"Fire|Reaction class", nullptr, "NoValue", "null", false, "(NoValue)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + (c.given ? c.given : "(unset)"));
    if (c.given) {
      const Result set = props(first, "--set " + shellQuoted(std::string(c.key) + "=" + c.given));
      ASSERT_EQ(set.status, 0) << set.err;
    }
    const Result r = props(first, "--json");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    // If a key were listed twice, the last entry would be the one checked.
    const nlohmann::json* found = nullptr;
    for (const auto& p : doc["properties"])
      if (p["key"] == c.key) found = &p;
    ASSERT_TRUE(found) << r.out;
    const nlohmann::json& p = *found;
    EXPECT_EQ(p["group"], "definition");
    EXPECT_EQ(p["result"], c.result);
    // dump() gives compact JSON, so a real given as 3 reads "3.0", while the text cell shows 3.
    EXPECT_EQ(p["value"].dump(), c.value);
    EXPECT_EQ(p["default"], c.isDefault);
    EXPECT_EQ(p["computed"], false);
    EXPECT_EQ(p["text"], c.text);
  }
}

TEST_F(PropsTest, SettingAndResettingOnePropertyAtOnceIsAUsageError) {
  const std::string before = slurp(drawing);
  // Setting and resetting one key is refused as a usage error before anything is written; two
  // different keys are allowed.
  const Result r = props(first, "--reset 'Fire|Rating' --set 'Fire|Rating=4'");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(has(r.err, "props takes --set or --reset for Fire|Rating, not both")) << r.err;
  EXPECT_EQ(slurp(drawing), before);
  // Two properties, one of each, are fine.
  EXPECT_EQ(props(first, "--reset 'Fire|Rating' --set 'Fire|Spot=1,2,3'").status, 0);
}

// A record of stored values that is damaged in a file whose checksum is right.
TEST_F(PropsTest, ADamagedRecordIsSaidToBeDamagedAndKept) {
  ASSERT_EQ(props(first, "--set 'Fire|Rating=60'").status, 0);
  std::string bytes = slurp(drawing);
  // Setting Rating wrote a record holding this key text, and the byte right after the key is
  // overwritten.
  const std::string key = "Rating~Fire";  // NAME~NAMESPACE
  const std::size_t at = bytes.find(key);
  ASSERT_NE(at, std::string::npos);
  bytes[at + key.size()] = 9;  // the value's structure: no structure
  // The CRC-32 of every byte before the last four is recomputed and stored in those four bytes in
  // the memory order of OdUInt32, so the file passes its checksum and only the record is damaged.
  const uLong crc = ::crc32_z(0L, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size() - 4);
  const OdUInt32 c = static_cast<OdUInt32>(crc);
  std::memcpy(&bytes[bytes.size() - 4], &c, 4);
  std::ofstream(drawing, std::ios::binary | std::ios::trunc) << bytes;

  const std::string damaged = "the stored values of Wall " + first + " of " + drawing +
                              " are damaged (their record cannot be read)";
  // Listing, --set, --reset and --purge on the damaged wall each fail with status 1 and leave the
  // file as it was.
  for (const char* args : {"", "--set 'Fire|Rating=70'", "--reset 'Fire|Rating'", "--purge"}) {
    SCOPED_TRACE(args);
    const Result r = props(first, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, damaged)) << r.err;
    EXPECT_EQ(slurp(drawing), bytes);
  }
  // info still succeeds and reports exactly one unreadable object, of class DbPropertiesData with
  // cause damaged, and no proxies.
  const Result info = orvidb("info " + drawing + " --json");
  ASSERT_EQ(info.status, 0) << info.err;
  const auto unreadable = nlohmann::json::parse(info.out)["unreadable"];
  ASSERT_EQ(unreadable.size(), 1u) << info.out;
  EXPECT_EQ(unreadable[0]["class"], "DbPropertiesData");
  EXPECT_EQ(unreadable[0]["cause"], "damaged");
  EXPECT_EQ(nlohmann::json::parse(info.out)["proxies"]["count"], 0);
  // The other wall is untouched, and changing it keeps the damaged record as it is.
  ASSERT_EQ(props(second, "--set 'Fire|Rating=90'").status, 0);
  // The second wall's change is saved, and the key followed by the written byte 9 must still be in
  // the file.
  EXPECT_NE(slurp(drawing).find(key + '\x09'), std::string::npos) << "the damaged record is gone";
  EXPECT_EQ(props(first).status, 1);
}

TEST_F(PropsTest, ValuesNoDefinitionCoversAreStoredOnlyAndPurged) {
  // Rating is stored as 60, and then the set is imported again with --replace without its
  // reference to Rating.
  ASSERT_EQ(props(first, "--set 'Fire|Rating=60'").status, 0);
  // The set gives up Rating: the stored value is no longer accounted for.
  std::string without = kFireXml;
  // The search for this line finds the reference inside the set, and the erase removes exactly
  // that line with its newline.
  without.erase(
      without.find("    <property_definitions ref=\"Rating\""),
      std::string("    <property_definitions ref=\"Rating\" ref.namespace=\"Fire\"/>\n").size());
  std::ofstream(path("without.xml")) << without;
  const Result replaced = orvidb("import " + drawing + " " + path("without.xml") + " --replace");
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  Result shown = props(first);
  // The value no longer has a definition, so it is listed as "stored only"; --purge removes it and
  // leaves the three definitions still covered.
  EXPECT_TRUE(has(shown.out, "Fire|Rating          stored only  int32          60\n")) << shown.out;
  ASSERT_EQ(props(first, "--purge").status, 0);
  shown = props(first);
  EXPECT_FALSE(has(shown.out, "Fire|Rating")) << shown.out;
  EXPECT_TRUE(has(shown.out, ": 3\n")) << shown.out;
}

}  // namespace
