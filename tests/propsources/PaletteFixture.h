/*
 * Builds, before each test, an in-memory library holding: a material with a type, a cut pattern,
 * information, physical and BIM assets and two custom values; a material with none of these; a
 * composition type; and a three-ply composition. Tests reach the saved objects through the
 * fixture's fields. shown turns what a list of definitions reads from an object into a map keyed
 * by name, so the state of two objects, or of one object at two moments, can be compared with one
 * equality.
 */
#pragma once
// A library with a fully described material, a bare material and a composition of three
// plies, for the palette definitions' and sources' tests.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../library/LibraryFixture.h"
#include "oa/PropertyDefinition.h"
#include "ol_db/OrvilibPropertyDefinitions.h"
#include "orvilib/Composition.h"
#include "orvilib/Material.h"

namespace palettetest {

using orvilib::Composition;
using orvilib::Material;
using tdx::PropertyValue;
using MaterialPtr = ZrSmartPtr<Material>;
using CompositionPtr = ZrSmartPtr<Composition>;

class PaletteTest : public ::testing::Test {
 protected:
  // Each custom property is saved before the material takes a value of it, and each material
  // before the composition's plies refer to it. Every field keeps the pointer that save hands
  // back.
  void SetUp() override {
    lib = newMemoryLibrary();
    MaterialPtr m = Material::create(L"Brick");
    m->set_description(L"Clay brick");
    m->set_type(orvilib::MaterialType::create(L"Masonry"));
    orvilib::Pattern cut;
    // Type 1 makes the cut pattern list name, scale and angle as its children, which the pattern
    // tests rely on.
    cut.type = 1;
    cut.name = L"AR-BRSTD";
    cut.scale = 2.0;
    cut.angle = 0.5;
    m->set_cut_pattern(cut);
    auto info = orvilib::InformationAsset::create(L"Brick info");
    info->set_manufacturer(L"Acme");
    info->set_unique_code(L"B-1");
    m->set_information_asset(info);
    auto physical = orvilib::PhysicalAsset::create(L"Brick physics");
    physical->set_density(1800.0);
    physical->set_thermal_conductivity(0.8);
    m->set_physical_asset(physical);
    auto bim = orvilib::BimAsset::create(L"Brick bim");
    bim->set_default_function(orvilib::kStructure);
    m->set_bim_asset(bim);
    fireRating = lib->save(orvilib::CustomProperty::create(L"Fire rating", orvilib::kMaterial));
    supplier = lib->save(orvilib::CustomProperty::create(L"Supplier", orvilib::kMaterial));
    m->set_custom_value(supplier, L"Stone & Co");
    m->set_custom_value(fireRating, L"A1");
    brick = lib->save(m);
    bare = lib->save(Material::create(L"Bare"));

    facade = lib->save(orvilib::CompositionType::create(L"Facade"));
    CompositionPtr c = Composition::create(L"Wall 240");
    // Three plies with indices 0 to 2 (brick, bare, brick); the last core ply is set to index 2,
    // and the composition tests read it back as unsigned 2.
    c->append_ply(orvilib::Ply(brick, 115.0, orvilib::kFinish1));
    c->append_ply(orvilib::Ply(bare, 10.0));
    c->append_ply(orvilib::Ply(brick, 115.0, orvilib::kStructure));
    // The built-in wall type, which the CompositionType definition reads as "Wall".
    c->set_type(orvilib::kWall);
    c->set_last_core_ply(2);
    wall = lib->save(c);
  }

  // Every top-level value the definitions read (false reads as "-"), children and custom
  // values included: a fingerprint of what the palette shows.
  static std::map<std::string, std::string> shown(const OdRxObject* object,
                                                  const oa::PropertyDefinition::List& defs) {
    std::map<std::string, std::string> out;
    for (const auto& d : defs) {
      PropertyValue v;
      const bool ok = d->getValue(v, object);
      // Every part of the value enters the text, so values that differ only in kind, flags or one
      // typed part give different strings. A failed read becomes "-" instead of being left out, so
      // a definition that stops reading still changes the map.
      std::string text = ok ? std::to_string(v.kind()) + ":" + std::to_string(v.flags()) + ":" +
                                  std::string(v.text().toUtf8()) + ":" + std::to_string(v.real()) +
                                  ":" + std::to_string(v.integer()) + ":" +
                                  std::to_string(v.unsignedInteger()) + ":" +
                                  std::to_string(v.boolean())
                            : "-";
      // Keyed by global name: two definitions with the same global name share one entry, and the
      // later one overwrites it.
      out[std::string(d->getGlobalName().toUtf8())] = text;
    }
    return out;
  }

  // Set afresh by SetUp, since gtest builds a new fixture object for each test.
  LibraryPtr lib;
  MaterialPtr brick, bare;
  CompositionPtr wall;
  ZrSmartPtr<orvilib::CompositionType> facade;
  ZrSmartPtr<orvilib::CustomProperty> fireRating, supplier;
};

// Looks up the static definition by global name for exactly the material class; the tests read a
// false result as "no such definition for that class".
inline oa::PropertyDefinition::Ptr materialDef(const wchar_t* name) {
  return ol_db::getOrvilibStaticPropertyDefinition(name, Material::desc());
}
inline oa::PropertyDefinition::Ptr compositionDef(const wchar_t* name) {
  return ol_db::getOrvilibStaticPropertyDefinition(name, Composition::desc());
}

}  // namespace palettetest
