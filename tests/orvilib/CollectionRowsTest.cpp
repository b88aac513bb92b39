// Collections are written several rows per statement: lists of any length around the
// statement's row count keep their order, replace the old rows and fail as a whole.

#include <cmath>
#include <cstdio>

#include "LibraryFixture.h"

using namespace orvilib;
using orvilib_test::LibraryTest;

namespace {

OdString numbered(const char* stem, std::size_t i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%03zu", stem, i);
  return OdString(buf);
}

std::vector<OdString> names(const std::vector<ZrSmartPtr<PropertyDefinition>>& defs) {
  std::vector<OdString> out;
  for (const auto& d : defs) out.push_back(d->name());
  return out;
}

}  // namespace

TEST_F(LibraryTest, ListsOfAnyLengthKeepTheirOrderAndReplaceTheOldRows) {
  auto lib = newLibrary();
  auto ns = lib->save(PropertyNamespace::create(L"User"));
  for (std::size_t n : {1u, 31u, 32u, 33u, 65u, 70u}) {
    auto set = PropertySet::create(ns, numbered("Set", n));
    std::vector<OdString> expected;
    // Reverse name order, so that the stored order cannot come from the names.
    for (std::size_t i = n; i-- > 0;) {
      set->append_property_definition(numbered(n % 2 ? "A" : "B", i * 1000 + n),
                                      PropertyType::single(PropertyType::kDouble));
      expected.push_back(numbered(n % 2 ? "A" : "B", i * 1000 + n));
    }
    lib->save(set);
    auto back = lib->get<PropertySet>(set->id());
    ASSERT_TRUE(back);
    EXPECT_EQ(names(back->property_definitions()), expected) << n << " definitions";

    // Saved again shorter: the old rows go, the remaining ones keep their order.
    while (back->property_definitions().size() > n / 2)
      back->remove_definition(
          ZrSmartPtr<AbstractDefinition>(back->property_definitions().back().get()));
    expected.resize(n / 2);
    lib->save(back);
    EXPECT_EQ(names(lib->get<PropertySet>(set->id())->property_definitions()), expected)
        << n << " halved";
  }
}

TEST_F(LibraryTest, ManyPliesAndCustomValuesRoundTripAndABadPlyStoresNothing) {
  auto lib = newLibrary();
  std::vector<ZrSmartPtr<CustomProperty>> props;
  auto material = Material::create(L"Steel");
  for (std::size_t i = 0; i < 40; ++i) {
    props.push_back(CustomProperty::create(numbered("P", i), kMaterial));
    material->set_custom_value(props.back(), numbered("value ", i));
  }
  auto wall = Composition::create(L"Wall");
  for (std::size_t i = 0; i < 40; ++i)
    wall->append_ply(Ply(material, 1.0 + static_cast<double>(i), kStructure));
  lib->save(wall);

  auto back = lib->get<Composition>(NameKey(L"Wall"));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->plies_size(), 40u);
  for (std::size_t i = 0; i < 40; ++i)
    EXPECT_EQ(back->plies()[i].thickness, 1.0 + static_cast<double>(i));
  auto steel = lib->get<Material>(NameKey(L"Steel"));
  ASSERT_TRUE(steel);
  EXPECT_EQ(steel->custom_values().size(), 40u);
  for (std::size_t i = 0; i < 40; ++i)
    EXPECT_EQ(
        steel->custom_value(lib->get<CustomProperty>(NameTypeKey(numbered("P", i), kMaterial))),
        numbered("value ", i));

  // A ply past the first statement's rows that is not a number: the whole save fails.
  auto bad = Composition::create(L"Bad");
  for (std::size_t i = 0; i < 40; ++i)
    bad->append_ply(Ply(steel, i == 35 ? std::nan("") : 1.0, kStructure));
  EXPECT_THROW(lib->save(bad), Exception);
  EXPECT_EQ(bad->id(), 0u);
  EXPECT_FALSE(lib->get<Composition>(NameKey(L"Bad")));
  EXPECT_EQ(count<Composition>(lib), 1u);
}
