// The process-wide id tables for updating entities after library objects got new ids.
#include <gtest/gtest.h>

#include "ol_db/LibraryIdsUpdateHelper.h"

namespace {

using ol_db::LibraryIdsUpdateHelper;
using Mapping = LibraryIdsUpdateHelper::Mapping;

// Checks a helper that holds two tables from an old id of some kind to a new id: one set by
// setOrvilibMapping and one by setBimprojMapping. Composition and profile lookups answer only from
// the first table, and spatial-location lookups only from the second. A miss returns false and
// leaves the output untouched. Setting a table replaces it, and reset clears both. getUpdateHelper
// returns one shared instance, so a test that changes it must reset it.
TEST(LibraryIdsUpdateHelperTest, LookupsAnswerFromTheirOwnTableOnly) {
  LibraryIdsUpdateHelper h;
  // The same old id under every kind, in both tables, with different new ids.
  h.setOrvilibMapping({{{LibraryIdsUpdateHelper::Composition, 7}, 70},
                       {{LibraryIdsUpdateHelper::Profile, 7}, 71},
                       {{LibraryIdsUpdateHelper::SpatialLocation, 7}, 72}});
  h.setBimprojMapping({{{LibraryIdsUpdateHelper::Composition, 8}, 80},
                       {{LibraryIdsUpdateHelper::Profile, 8}, 81},
                       {{LibraryIdsUpdateHelper::SpatialLocation, 8}, 82}});
  // Each case names its getter through a member pointer, so one loop checks every getter against
  // both tables.
  const struct {
    const char* what;
    bool (LibraryIdsUpdateHelper::*get)(unsigned int, unsigned int&) const;
    unsigned int oldId;
    bool found;
    unsigned int newId;
  } cases[] = {
      {"composition", &LibraryIdsUpdateHelper::getComposition, 7, true, 70},
      {"profile", &LibraryIdsUpdateHelper::getProfile, 7, true, 71},
      {"spatial location from the library table", &LibraryIdsUpdateHelper::getSpatialLocation, 7,
       false, 0},
      {"composition from the project table", &LibraryIdsUpdateHelper::getComposition, 8, false, 0},
      {"profile from the project table", &LibraryIdsUpdateHelper::getProfile, 8, false, 0},
      {"spatial location", &LibraryIdsUpdateHelper::getSpatialLocation, 8, true, 82},
      {"unknown id", &LibraryIdsUpdateHelper::getComposition, 9, false, 0},
      {"id 0", &LibraryIdsUpdateHelper::getProfile, 0, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // 12345 is a marker: a getter that misses must not write to its output.
    unsigned int newId = 12345;
    EXPECT_EQ((h.*c.get)(c.oldId, newId), c.found);
    EXPECT_EQ(newId, c.found ? c.newId : 12345u) << "a miss leaves the output as it was";
  }
}

TEST(LibraryIdsUpdateHelperTest, ValidityFollowsSettingAndReset) {
  LibraryIdsUpdateHelper h;
  EXPECT_FALSE(h.isValid());
  // An empty mapping makes the helper valid yet holding no mapping, so isValid and the has-checks
  // answer different questions.
  h.setOrvilibMapping(Mapping());
  EXPECT_TRUE(h.isValid()) << "an empty table still makes the holder valid";
  EXPECT_FALSE(h.hasOrvilibMapping());
  EXPECT_FALSE(h.hasBimprojMapping());

  h.setBimprojMapping({{{LibraryIdsUpdateHelper::SpatialLocation, 1}, 2}});
  EXPECT_TRUE(h.hasBimprojMapping());
  EXPECT_FALSE(h.hasOrvilibMapping());

  // reset clears both tables and validity, and lookups then miss.
  h.reset();
  EXPECT_FALSE(h.isValid());
  EXPECT_FALSE(h.hasOrvilibMapping());
  EXPECT_FALSE(h.hasBimprojMapping());
  unsigned int newId = 0;
  EXPECT_FALSE(h.getSpatialLocation(1, newId));
}

TEST(LibraryIdsUpdateHelperTest, SettingATableReplacesTheOldOne) {
  LibraryIdsUpdateHelper h;
  h.setOrvilibMapping({{{LibraryIdsUpdateHelper::Composition, 1}, 10}});
  // The second call replaces the first table instead of merging into it, so id 1 under composition
  // is gone.
  h.setOrvilibMapping({{{LibraryIdsUpdateHelper::Profile, 2}, 20}});
  unsigned int newId = 0;
  EXPECT_FALSE(h.getComposition(1, newId));
  EXPECT_TRUE(h.getProfile(2, newId));
  EXPECT_EQ(newId, 20u);
}

TEST(LibraryIdsUpdateHelperTest, TheProcessHasOneHelper) {
  LibraryIdsUpdateHelper* h = LibraryIdsUpdateHelper::getUpdateHelper();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(LibraryIdsUpdateHelper::getUpdateHelper(), h);
  // The instance is process-wide, so whatever a test stores here outlives that test unless it is
  // reset.
  h->setOrvilibMapping({{{LibraryIdsUpdateHelper::Composition, 3}, 4}});
  unsigned int newId = 0;
  EXPECT_TRUE(LibraryIdsUpdateHelper::getUpdateHelper()->getComposition(3, newId));
  // Reset so that later tests see an empty helper.
  h->reset();
  EXPECT_FALSE(LibraryIdsUpdateHelper::getUpdateHelper()->isValid());
}

}  // namespace
