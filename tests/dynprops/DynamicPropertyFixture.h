/*
 * Before each test, an in-memory library gets a property set Fire in namespace Acme that applies
 * to lines, with six property definitions (four of them with defaults) and one value definition.
 * The library is then wrapped in the module's library interface, and a drawing holding one line is
 * made. Tests reach the line's dynamic properties through property(), which looks up their
 * definitions, and through stored() they read what the line's property store holds for a key.
 */
#pragma once
// A library with a property model for lines, and a drawing with a line, for the dynamic
// properties' tests.
#include <gtest/gtest.h>

#include <memory>

#include "../library/LibraryFixture.h"
#include "../tdx/TdxTestSupport.h"
#include "ol_db/DynamicProperty.h"
#include "ol_db/ILibrary.h"
#include "ol_db/Library.h"

namespace dyntest {

using orvilib::PropertyType;

class DynamicPropertyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lib = newMemoryLibrary();
    acme = saveNamespace(lib, L"Acme");
    SetPtr set = orvilib::PropertySet::create(acme, L"Fire");
    set->insert_entity_type(lineClass());
    set->append_property_definition(L"Rating", PropertyType::single(PropertyType::kInt32))
        ->set_default_value<int>(30);
    set->append_property_definition(L"Width", PropertyType::single(PropertyType::kDouble))
        ->set_default_value<double>(12.5);
    // Coated and Spot get no default, so reads with nothing stored give NoValue.
    set->append_property_definition(L"Coated", PropertyType::single(PropertyType::kBool));
    set->append_property_definition(L"Note", PropertyType::single(PropertyType::kString))
        ->set_default_value<OdString>(L"n/a");
    set->append_property_definition(L"Spot", PropertyType::single(PropertyType::kPoint3d));
    set->append_property_definition(L"Floors", PropertyType::single(PropertyType::kInt16))
        ->set_default_value<int>(7);
    set->append_value_definition(L"Area", PropertyType::single(PropertyType::kDouble));
    // fire keeps the saved copy, so tests can append definitions and save it again.
    fire = lib->save(set);
    wrapper = ol_db::Library::get(lib);
    ilib = ol_db::ILibrary::create(wrapper);
    drawing = tdxtest::Drawing::make();
    line = drawing.line();
  }

  // The property `name` of namespace Acme of the line, its definitions looked up.
  ol_db::DynamicProperty property(const wchar_t* name, const wchar_t* ns = L"Acme") const {
    return ol_db::DynamicProperty(ilib, line, ol_db::PropertyKey(ns, name), true, OdString());
  }
  std::shared_ptr<const DbProperty> stored(const wchar_t* key) const {
    // Goes straight to the line's property store by the stored key string, such as "Rating~Acme",
    // without any definitions; the tests treat a null result as nothing stored.
    return DbProperties::get(static_cast<const OdRxObject*>(line.get()))->getProperty(key);
  }

  LibraryPtr lib;
  NsPtr acme;
  SetPtr fire;
  std::shared_ptr<ol_db::Library> wrapper;
  std::shared_ptr<ol_db::ILibrary> ilib;
  tdxtest::Drawing drawing;
  OdDbObjectPtr line;
};

}  // namespace dyntest
