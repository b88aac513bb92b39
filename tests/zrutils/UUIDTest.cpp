/*
 * Tests for ut::UUID. Name-based generation is compared with uuidgen results, and the URL
 * namespace constant with libuuid's url template. Parsing is checked for the accepted text forms
 * and for many rejected ones. Ordering, equality and hashing are checked against libuuid's
 * uuid_compare. A failed parse must leave its target untouched, which the tests confirm with a
 * marker value.
 */
#include "zrutils/UUID.h"

#include <gtest/gtest.h>
#include <uuid/uuid.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

using ut::UUID;

namespace {

// Parses text that must be valid; if it is not, the failure is recorded and a default UUID is
// returned.
UUID parsed(const char* text) {
  UUID u;
  EXPECT_TRUE(UUID::fromString(text, u)) << text;
  return u;
}

// Compares with libuuid; uuid_compare only promises a sign, so the result is reduced to -1, 0 or 1
// to match the test's own three-way value.
int libuuidCompare(const UUID& a, const UUID& b) {
  uuid_t x, y;
  std::memcpy(x, a.bytes().data(), 16);
  std::memcpy(y, b.bytes().data(), 16);
  const int c = uuid_compare(x, y);
  return (c > 0) - (c < 0);
}

}  // namespace

// Expected values from `uuidgen --sha1 --namespace <ns> --name <name>`.
TEST(UUIDTest, NameBasedMatchesUuidgen) {
  const UUID dns = parsed("6ba7b810-9dad-11d1-80b4-00c04fd430c8");
  // derived equals the first row's expected result, so the last row also checks generation from a
  // namespace that generate itself produced.
  const UUID derived = parsed("fdb420ba-c7a0-5bc0-b348-39fd508cc82c");
  struct Case {
    UUID ns;
    const char* name;
    const char* expected;
  } cases[] = {
      {UUID::s_cURLNameSpace, "https://example.org/x", "fdb420ba-c7a0-5bc0-b348-39fd508cc82c"},
      {UUID::s_cURLNameSpace, "https://example.org/properties/ol_db/Orvilib/definition",
       "94fc2ffe-493c-5016-bad2-1d81883361e3"},
      {UUID::s_cURLNameSpace, "a", "e1407479-3136-56c0-9908-bb02fb0339e2"},
      {UUID::s_cURLNameSpace, "", "1b4db7eb-4057-5ddf-91e0-36dec72071f5"},
      {UUID::s_cURLNameSpace, "h\xc3\xa9llo w\xc3\xb6rld", "4ab80968-3866-5d37-b918-24f91c0e3485"},
      {dns, "www.example.com", "2ed6657d-e927-568b-95e1-2665a8aea6a2"},
      {derived, "CutPatternName", "415fb807-c0ef-55bf-a42f-c0583cb159f4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const UUID u = UUID::generate(c.ns, c.name);
    EXPECT_EQ(u.toString(), OdString(c.expected));
    // The version sits in the high nibble of byte 6, and the variant in the top two bits of byte
    // 8.
    EXPECT_EQ(u.bytes()[6] >> 4, 5);       // version 5
    EXPECT_EQ(u.bytes()[8] & 0xc0, 0x80);  // RFC 4122 variant
    // A wide name is hashed as its UTF-8 bytes.
    EXPECT_EQ(UUID::generate(c.ns, OdString::fromUtf8(c.name, std::strlen(c.name))), u);
  }
  // A null name is the empty name; an explicit length may include NUL bytes.
  EXPECT_EQ(UUID::generate(UUID::s_cURLNameSpace, nullptr),
            UUID::generate(UUID::s_cURLNameSpace, ""));
  // With length 3, the NUL and the 'b' are hashed too, so the result differs from the name "a".
  EXPECT_NE(UUID::generate(UUID::s_cURLNameSpace, "a\0b", 3),
            UUID::generate(UUID::s_cURLNameSpace, "a"));
}

TEST(UUIDTest, UrlNameSpaceIsLibuuidTemplate) {
  // uuid_get_template returns libuuid's predefined namespace for a known name, or null otherwise.
  const uuid_t* tmpl = uuid_get_template("url");
  ASSERT_NE(tmpl, nullptr);
  EXPECT_EQ(std::memcmp(*tmpl, UUID::s_cURLNameSpace.bytes().data(), 16), 0);
  EXPECT_EQ(UUID::s_cURLNameSpace.toString(), OdString("6ba7b811-9dad-11d1-80b4-00c04fd430c8"));
}

TEST(UUIDTest, ParsesTextFormsAndRejectsOthers) {
  const UUID url = UUID::s_cURLNameSpace;
  // Lower case, upper case and braced forms must all parse, through both the narrow overload and
  // the OdString overload.
  for (const char* good :
       {"6ba7b811-9dad-11d1-80b4-00c04fd430c8", "6BA7B811-9DAD-11D1-80B4-00C04FD430C8",
        "{6ba7b811-9dad-11d1-80b4-00c04fd430c8}"}) {
    SCOPED_TRACE(good);
    UUID u;
    ASSERT_TRUE(UUID::fromString(good, u));
    EXPECT_EQ(u, url);
    UUID w;
    ASSERT_TRUE(UUID::fromString(OdString(good), w));
    EXPECT_EQ(w, url);
  }
  const char* bad[] = {
      "",
      "6ba7b811-9dad-11d1-80b4-00c04fd430c",     // short
      "6ba7b811-9dad-11d1-80b4-00c04fd430c8a",   // long
      "6ba7b8119dad-11d1-80b4-00c04fd430c8a",    // hyphen missing
      "6ba7b81-19dad-11d1-80b4-00c04fd430c8",    // hyphen misplaced
      "6ba7b811-9dad-11d1-80b4-00c04fd430cg",    // not hex
      "6ba7b811-9dad-11d1-80b4 00c04fd430c8",    // space for hyphen
      "{6ba7b811-9dad-11d1-80b4-00c04fd430c8",   // unbalanced brace
      "(6ba7b811-9dad-11d1-80b4-00c04fd430c8)",  // other brackets
      "+ba7b811-9dad-11d1-80b4-00c04fd430c8",
  };
  // marker is a non-null generated value, so any overwrite on a failed parse would show.
  const UUID marker = UUID::generate(url, "marker");
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    UUID u = marker;
    EXPECT_FALSE(UUID::fromString(text, u));
    EXPECT_EQ(u, marker);  // untouched
    EXPECT_FALSE(UUID::fromString(OdString(text), u));
    EXPECT_EQ(u, marker);
  }
  UUID u = marker;
  EXPECT_FALSE(UUID::fromString(static_cast<const char*>(nullptr), u));
  // Wide characters that narrow to valid hex digits must not pass.
  OdString wide(L"6ba7b811-9dad-11d1-80b4-00c04fd430c8");
  // A code unit above 0xFF must be rejected as a whole, not judged by its low byte.
  wide.setAt(0, static_cast<OdChar>(0x136));  // 0x36 is '6'
  EXPECT_FALSE(UUID::fromString(wide, u));
  OdString withNul(L"6ba7b811-9dad-11d1-80b4-00c04fd430c8");
  // A NUL in place of the last digit must make the parse fail.
  withNul.setAt(35, L'\0');
  EXPECT_FALSE(UUID::fromString(withNul, u));
  EXPECT_EQ(u, marker);
}

TEST(UUIDTest, NullOrderAndHash) {
  EXPECT_TRUE(UUID().isNull());
  EXPECT_EQ(UUID().toString(), OdString("00000000-0000-0000-0000-000000000000"));
  EXPECT_FALSE(UUID::s_cURLNameSpace.isNull());

  // The null UUID, the namespace and eight generated ids are compared in every pair, each id with
  // itself included.
  std::vector<UUID> ids{UUID(), UUID::s_cURLNameSpace};
  for (const char* name : {"a", "b", "c", "d", "e", "f", "g", "h"})
    ids.push_back(UUID::generate(UUID::s_cURLNameSpace, name));
  for (const UUID& a : ids) {
    for (const UUID& b : ids) {
      SCOPED_TRACE(a.toString().toUtf8() + " vs " + b.toString().toUtf8());
      // Three-way result from the UUID operators, in the same -1, 0, 1 form as libuuidCompare.
      const int ours = (a > b) - (a < b);
      EXPECT_EQ(ours, libuuidCompare(a, b));
      EXPECT_EQ(a == b, ours == 0);
      // The byte order is also the order of the text form.
      EXPECT_EQ(a < b, a.toString() < b.toString());
    }
  }
  // All distinct ids must land in the set, and regenerating "c" finds it again, which shows
  // generate is deterministic and hashing agrees with equality.
  std::unordered_set<UUID> set(ids.begin(), ids.end());
  EXPECT_EQ(set.size(), ids.size());
  EXPECT_EQ(set.count(UUID::generate(UUID::s_cURLNameSpace, "c")), 1u);
  EXPECT_EQ(set.count(UUID::generate(UUID::s_cURLNameSpace, "z")), 0u);
}
