// Selecting objects by criteria.

#include "LibraryFixture.h"

using namespace orvilib;
using orvilib_test::LibraryTest;

namespace {
// Turns each name into UTF-8 in result order, so the comparison below also checks order.
std::vector<std::string> names(const std::vector<ZrSmartPtr<Material>>& v) {
  std::vector<std::string> out;
  for (const auto& m : v) out.push_back(m->name().toUtf8());
  return out;
}
}  // namespace

// The expected lists follow the order of saving. Wildcards and quotes are stored inside the names
// to test literal matching.
TEST_F(LibraryTest, TextCriteriaTakeTheTextLiterally) {
  auto lib = newLibrary();
  for (const wchar_t* n : {L"Steel S235", L"Stainless steel", L"50% recycled", L"5_0 mix",
                           L"O'Neil", L"ÄRGER", L"ärger klein", L"Concrete"})
    lib->save(Material::create(n));

  struct Case {
    Criteria::MatchMode mode;
    const wchar_t* text;
    std::vector<std::string> expected;
  } cases[] = {
      {Criteria::kExact, L"Concrete", {"Concrete"}},
      {Criteria::kExact, L"concrete", {}},
      {Criteria::kContains, L"teel", {"Steel S235", "Stainless steel"}},
      {Criteria::kContains, L"%", {"50% recycled"}},
      {Criteria::kContains, L"_", {"5_0 mix"}},
      {Criteria::kContains, L"'", {"O'Neil"}},
      {Criteria::kStartsWith, L"St", {"Steel S235", "Stainless steel"}},
      {Criteria::kStartsWith, L"5%", {}},
      {Criteria::kEndsWith, L"steel", {"Stainless steel"}},
      {Criteria::kEndsWith, L"a very long suffix that is longer", {}},
      {Criteria::kExactIgnoreCase, L"CONCRETE", {"Concrete"}},
      {Criteria::kExactIgnoreCase, L"ärger", {"ÄRGER"}},
      {Criteria::kContainsIgnoreCase, L"ÄRG", {"ÄRGER", "ärger klein"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(OdString(c.text).toUtf8() + " mode " + std::to_string(c.mode));
    std::vector<ZrSmartPtr<Material>> found;
    lib->get(found, StringCriteria(c.text, c.mode));
    EXPECT_EQ(names(found), c.expected);
  }
  std::vector<ZrSmartPtr<Material>> all;
  // get with no criteria returns the number found: 8.
  EXPECT_EQ(lib->get(all), 8u) << "empty criteria select everything";
}

TEST_F(LibraryTest, UnitsAreSelectedByFactorAndMeasure) {
  auto lib = newLibrary();
  auto length = Measure::create(L"LENGTH");
  auto area = Measure::create(L"AREA");
  lib->save(Unit::create(L"mm", 0.001, length));
  lib->save(Unit::create(L"in", 0.0254, length));
  lib->save(Unit::create(L"m", 1.0, length));
  lib->save(Unit::create(L"m^2", 1.0, area));
  // The LENGTH measure was stored with the first unit. Its id is read back by name.
  const unsigned int lengthId = lib->get<Measure>(NameKey(L"LENGTH"))->id();

  struct Case {
    double factor;
    Criteria::Comparison op;
    unsigned int measure;
    std::vector<std::string> expected;
  } cases[] = {
      {25.4 / 1000, Criteria::kEqual, lengthId, {"in"}},  // computed, not literally 0.0254
      // Within the relative tolerance of 1e-9: equal, and not unequal; beyond it, neither.
      {0.0254 * (1 + 1e-12), Criteria::kEqual, lengthId, {"in"}},
      {0.0254 * (1 - 1e-12), Criteria::kNotEqual, lengthId, {"mm", "m"}},
      {0.0254 * (1 + 1e-6), Criteria::kEqual, lengthId, {}},
      {0.0254 * (1 + 1e-6), Criteria::kNotEqual, lengthId, {"mm", "in", "m"}},
      {1.0, Criteria::kEqual, 0, {"m", "m^2"}},
      {1.0, Criteria::kEqual, lengthId, {"m"}},
      {0.0254, Criteria::kLess, lengthId, {"mm"}},
      {0.0254, Criteria::kLessEqual, 0, {"mm", "in"}},
      {0.0254, Criteria::kGreater, lengthId, {"m"}},
      {0.0254, Criteria::kGreaterEqual, lengthId, {"in", "m"}},
      {0.0254, Criteria::kNotEqual, lengthId, {"mm", "m"}},
      {0.5, Criteria::kAny, lengthId, {"mm", "in", "m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.factor) + " op " + std::to_string(c.op));
    std::vector<ZrSmartPtr<Unit>> units;
    lib->get(units, UnitCriteria(c.factor, c.op, c.measure));
    std::vector<std::string> got;
    for (const auto& u : units) got.push_back(u->name().toUtf8());
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(LibraryTest, SetsByNamespaceAndProfilesBySize) {
  auto lib = newLibrary();
  auto a = lib->save(PropertyNamespace::create(L"A"));
  auto b = lib->save(PropertyNamespace::create(L"B"));
  lib->save(PropertySet::create(a, L"1"));
  lib->save(PropertySet::create(b, L"2"));
  lib->save(PropertySet::create(a, L"3"));
  std::vector<ZrSmartPtr<PropertySet>> sets;
  // Sets "1" and "3" belong to namespace A and come back in save order.
  lib->get(sets, PropertySetCriteria(a->id()));
  ASSERT_EQ(sets.size(), 2u);
  EXPECT_EQ(sets[0]->name(), OdString(L"1"));
  EXPECT_EQ(sets[1]->name(), OdString(L"3"));

  auto ipe = lib->save(ProfileName::create(L"IPE"));
  auto chs = lib->save(ProfileName::create(L"CHS"));
  auto i = IShapeProfile::create();
  i->set_profile_name(ipe);
  i->set_size(L"100");
  lib->save(i);
  auto c = CircleHollowProfile::create();
  c->set_profile_name(chs);
  c->set_size(L"100");
  lib->save(c);
  auto r = RectangleProfile::create();
  r->set_profile_name(ipe);
  r->set_size(L"200");
  lib->save(r);

  std::vector<ZrSmartPtr<Profile>> profiles;
  // Asking through the base Profile, the size matches both shape classes saved with "100". The
  // rectangle of size 200 is left out.
  lib->get(profiles, ProfileCriteria(L"100"));
  ASSERT_EQ(profiles.size(), 2u) << "every shape class of that size";
  EXPECT_EQ(profiles[0]->objectType(), kIShapeProfile);
  EXPECT_EQ(profiles[1]->objectType(), kCircleHollowProfile);
  profiles.clear();
  lib->get(profiles, ProfileCriteria(L"100", chs->id()));
  ASSERT_EQ(profiles.size(), 1u);
  std::vector<ZrSmartPtr<IShapeProfile>> shapes;
  // The result type narrows the class, so only the I-shape is found.
  EXPECT_EQ(lib->get(shapes, ProfileCriteria(L"100")), 1u);
  std::vector<ZrSmartPtr<ParametrizedProfile>> all;
  // All three profiles count as ParametrizedProfile.
  EXPECT_EQ(lib->get(all), 3u);
}

TEST_F(LibraryTest, CriteriaOnFieldsTheClassLacksAreRefused) {
  auto lib = newLibrary();
  std::vector<ZrSmartPtr<Material>> out;
  // Each criterion names a field the class lacks, a field of another kind, a comparison of the
  // wrong value type, or a mode outside the enum. Each is refused with an Exception.
  EXPECT_THROW(lib->get(out, UnitCriteria(1.0, Criteria::kEqual)), Exception);
  EXPECT_THROW(lib->get(out, Criteria().match("cut_pattern", Criteria::kExact, L"x")), Exception);
  EXPECT_THROW(lib->get(out, Criteria().where("name", Criteria::kEqual, 1)), Exception);
  EXPECT_THROW(lib->get(out, Criteria().match("name", static_cast<Criteria::MatchMode>(99), L"x")),
               Exception);
}
