// The static and dynamic property sources of materials and compositions, and their manager.
#include "ol_db/OrvilibPropertySources.h"

#include "ol_db/OrvilibPropertyDefinitions.h"
#include "orvilib/Composition.h"
#include "orvilib/Material.h"

namespace ol_db_ {

namespace {
// Made once, on the first call, from a path under the organisation root. Every later call returns
// the same object. Its path differs from the dynamic source's only by the Custom- segment.
const ut::UUID& staticSourceGuid() {
  static const ut::UUID s_guid =
      ol_db::orvilibNamespaceUuid("/properties/ol_db/Orvilib/propertysource");
  return s_guid;
}
const ut::UUID& dynamicSourceGuid() {
  static const ut::UUID s_guid =
      ol_db::orvilibNamespaceUuid("/properties/ol_db/Custom-Orvilib/propertysource");
  return s_guid;
}

// One dynamic definition per entry of the object's custom-value map, in map order.
template <class Owner>
void appendCustom(oa::PropertyDefinition::List& out, const Owner& owner,
                  oa::PropertyDefinition::Ptr (*make)(const ZrSmartPtr<orvilib::CustomProperty>&)) {
  // Only the map's keys are read, and each is handed to make. The values are not looked at here,
  // and out is appended to but never cleared.
  const orvilib::CustomValueMap& values = owner.custom_values();
  out.reserve(out.size() + values.size());
  for (const auto& entry : values) out.push_back(make(entry.first));
}
}  // namespace

ut::UUID OrvilibStaticPropertySource::getGUID() const { return staticSourceGuid(); }
OdString OrvilibStaticPropertySource::getName() const { return L"ORVILIB-Static"; }

// Exactly the two classes: a class derived from either is not served.
void OrvilibStaticPropertySource::getPropertyDefinitions(
    List& out, const OdRxObject* object, const oa::PropertyOptions::Object& options) const {
  // Nothing is added when static properties are not wanted or the object is null, and out keeps
  // whatever it already held.
  if (!options.wantsStatic() || !object) return;
  // isA compares the exact class, so a subclass of Material or Composition gets no static
  // definitions. The dynamic source below uses isKindOf and still serves it.
  if (object->isA() == orvilib::Composition::desc())
    ol_db::getCompositionPropertyDefinitions(out);
  else if (object->isA() == orvilib::Material::desc())
    ol_db::getMaterialPropertyDefinitions(out);
}

ut::UUID OrvilibDynamicPropertySource::getGUID() const { return dynamicSourceGuid(); }
OdString OrvilibDynamicPropertySource::getName() const { return L"ORVILIB-Dynamic"; }

void OrvilibDynamicPropertySource::getPropertyDefinitions(
    List& out, const OdRxObject* object, const oa::PropertyOptions::Object& options) const {
  if (!options.wantsDynamic() || !object) return;
  if (object->isKindOf(orvilib::Composition::desc()))
    appendCustom(out, *static_cast<const orvilib::Composition*>(object),
                 &ol_db::createCompositionCustomPropertyDefinition);
  else if (object->isKindOf(orvilib::Material::desc()))
    appendCustom(out, *static_cast<const orvilib::Material*>(object),
                 &ol_db::createMaterialCustomPropertyDefinition);
}

}  // namespace ol_db_

namespace ol_db {

// One source per process, created on the first call and returned to every later caller.
ZrSmartPtr<oa::PropertySource> createOrvilibStaticPropertySource() {
  static const ZrSmartPtr<oa::PropertySource> s_source =
      ZrRxObjectImpl<ol_db_::OrvilibStaticPropertySource>::create();
  return s_source;
}

ZrSmartPtr<oa::PropertySource> createOrvilibDynamicPropertySource() {
  static const ZrSmartPtr<oa::PropertySource> s_source =
      ZrRxObjectImpl<ol_db_::OrvilibDynamicPropertySource>::create();
  return s_source;
}

oa::PropertySourceManager& orvilibPropertySources() {
  static oa::PropertySourceManager s_manager(L"ORVILIB",
                                             orvilibNamespaceUuid("/properties/ol_db/Orvilib"));
  // The sources are added only while the manager is empty, so repeated calls do not add them
  // twice; the static source goes in before the dynamic one.
  if (s_manager.begin() == s_manager.end()) {
    s_manager.add(createOrvilibStaticPropertySource());
    s_manager.add(createOrvilibDynamicPropertySource());
  }
  return s_manager;
}

}  // namespace ol_db
