// The static palette definitions of materials and compositions, their shared identity
// objects and enumerations.
#include <string>
#include <utility>
#include <vector>

#include "ol_db/Translate.h"
#include "orvilib/Criteria.h"
#include "orvilib/Library.h"
#include "propsources/Definitions.h"

namespace ol_db {

// Prefix of every namespace path in this file; changing it changes every GUID derived through
// orvilibNamespaceUuid.
const char* const kOrganisationUriRoot = "https://orvilib.org";

// Appends path to the root, with a null path adding nothing. The whole text and its byte length go
// to UUID::generate under the URL namespace.
ut::UUID orvilibNamespaceUuid(const char* path) {
  const std::string text = std::string(kOrganisationUriRoot) + (path ? path : "");
  return ut::UUID::generate(ut::UUID::s_cURLNameSpace, text.c_str(), text.size());
}

// Namespace for the GUIDs of static definitions, built once and shared by every caller.
const ut::UUID& staticDefinitionNamespace() {
  static const ut::UUID s_uuid = orvilibNamespaceUuid("/properties/ol_db/Orvilib/definition");
  return s_uuid;
}

// Namespace that customDefinition hashes each custom property's name under.
const ut::UUID& customDefinitionNamespace() {
  static const ut::UUID s_uuid =
      orvilibNamespaceUuid("/properties/ol_db/Custom-Orvilib/definition");
  return s_uuid;
}

namespace {

const ut::UUID& categoryNamespace() {
  static const ut::UUID s_uuid = orvilibNamespaceUuid("/properties/ol_db/Orvilib/category");
  return s_uuid;
}

// The GUID comes from the untranslated name, while only localName carries the translation, so the
// category's identity does not depend on the language.
ZrSmartPtr<const oa::PropertyCategory> makeCategory(const char* name, const OdString& localName) {
  return ZrRxObjectImpl<oa::PropertyCategoryImpl>::create(
      ut::UUID::generate(categoryNamespace(), name), OdString::fromUtf8(name), localName, 0,
      ZrSmartPtr<const oa::PropertyCategory>());
}

using Pairs = std::vector<std::pair<OdString, tdx::PropertyValue>>;

// Builds a new attribute on each call, so each caller that needs a shared one keeps its own static
// copy. The values are the ints the pattern getters read.
ZrSmartPtr<const oa::PropertyAttribute> makePatternTypes() {
  return oa::EnumerationAttribute::createObject(Pairs{{tr(L"None"), tdx::PropertyValue(-1)},
                                                      {tr(L"User defined"), tdx::PropertyValue(0)},
                                                      {tr(L"Predefined"), tdx::PropertyValue(1)},
                                                      {tr(L"Custom"), tdx::PropertyValue(2)}});
}

}  // namespace

// Created on the first call, so the translated label is fixed in whatever language tr gives at
// that moment.
const ZrSmartPtr<const oa::PropertyCategory>& materialCategory() {
  static const ZrSmartPtr<const oa::PropertyCategory> s_category =
      makeCategory("Physical Material", tr(L"Physical Material"));
  return s_category;
}

const ZrSmartPtr<const oa::PropertyCategory>& compositionCategory() {
  static const ZrSmartPtr<const oa::PropertyCategory> s_category =
      makeCategory("Composition", tr(L"Composition"));
  return s_category;
}

// The root namespace has no parent; customPropertyNamespace hangs below it.
const ZrSmartPtr<const oa::PropertyNamespace>& orvilibPropertyNamespace() {
  static const ZrSmartPtr<const oa::PropertyNamespace> s_namespace =
      ZrRxObjectImpl<oa::PropertyNamespaceImpl>::create(ZrSmartPtr<const oa::PropertyNamespace>(),
                                                        L"Orvilib");
  return s_namespace;
}

const ZrSmartPtr<const oa::PropertyNamespace>& customPropertyNamespace() {
  static const ZrSmartPtr<const oa::PropertyNamespace> s_namespace =
      ZrRxObjectImpl<oa::PropertyNamespaceImpl>::create(orvilibPropertyNamespace(), L"Custom");
  return s_namespace;
}

// Each pattern type has its own attribute (same content).
ZrSmartPtr<const oa::PropertyAttribute> patternTypeEnumeration(const OdChar* propertyName) {
  // Only the cut pattern type's name picks s_cut. Any other name, SurfacePatternType or unknown,
  // gets s_surface; both objects hold identical pairs.
  if (OdString(propertyName) == PropStatic::CutPatternType::kName) {
    static const ZrSmartPtr<const oa::PropertyAttribute> s_cut = makePatternTypes();
    return s_cut;
  }
  static const ZrSmartPtr<const oa::PropertyAttribute> s_surface = makePatternTypes();
  return s_surface;
}

// Values are cast to int because DefaultFunction::get stores an int, so the palette can match the
// value read against these entries.
ZrSmartPtr<const oa::PropertyAttribute> defaultFunctionEnumeration() {
  static const ZrSmartPtr<const oa::PropertyAttribute> s_functions =
      oa::EnumerationAttribute::createObject(
          Pairs{{tr(L"None"), tdx::PropertyValue(static_cast<int>(orvilib::kFunctionNone))},
                {tr(L"Structure"), tdx::PropertyValue(static_cast<int>(orvilib::kStructure))},
                {tr(L"Substrate"), tdx::PropertyValue(static_cast<int>(orvilib::kSubstrate))},
                {tr(L"Insulation"), tdx::PropertyValue(static_cast<int>(orvilib::kInsulation))},
                {tr(L"Finish 1"), tdx::PropertyValue(static_cast<int>(orvilib::kFinish1))},
                {tr(L"Finish 2"), tdx::PropertyValue(static_cast<int>(orvilib::kFinish2))},
                {tr(L"Membrane"), tdx::PropertyValue(static_cast<int>(orvilib::kMembrane))}});
  return s_functions;
}

namespace {

// The built-in composition types by number and by their untranslated name.
struct BuiltInType {
  // Compared with Composition::type() when reading and passed to set_type when writing.
  int type;
  const OdChar* name;
};
// The untranslated names here must equal the values offered at 708, because set matches the text
// the palette sends back against them.
constexpr BuiltInType kBuiltInTypes[] = {{orvilib::kWall, L"Wall"},
                                         {orvilib::kRoof, L"Roof"},
                                         {orvilib::kSlab, L"Slab"},
                                         {orvilib::kGenericComposition, L"Generic"}};

}  // namespace

// Made for each request: the built-in types, then the composition types of the object's
// library in the order the library gives them.
ZrSmartPtr<const oa::PropertyAttribute> compositionTypeEnumeration(const OdRxObject* object) {
  // Built for every request because the library's types vary. Labels are translated, but values
  // stay the untranslated names that CompositionType::set looks up.
  ZrSmartPtr<oa::EnumerationAttribute> types = oa::EnumerationAttribute::createObject(
      Pairs{{tr(L"Wall"), tdx::PropertyValue(L"Wall")},
            {tr(L"Roof"), tdx::PropertyValue(L"Roof")},
            {tr(L"Slab"), tdx::PropertyValue(L"Slab")},
            {tr(L"Generic"), tdx::PropertyValue(L"Generic")}});
  // When the object is not a composition or has no library, only the four built-in entries are
  // offered.
  if (const orvilib::Composition* c = ownerOf<orvilib::Composition>(object)) {
    if (const std::shared_ptr<orvilib::Library> lib = c->library()) {
      std::vector<ZrSmartPtr<orvilib::CompositionType>> all;
      lib->get(all);
      for (const auto& t : all) types->insert(t->name(), tdx::PropertyValue(t->name()));
    }
  }
  return types;
}

namespace PropStatic {

// A composition type from the library takes precedence; otherwise c.type() is looked up in
// kBuiltInTypes. If neither gives a name, for example kCustomComposition with no type set, it
// answers false and v is untouched.
bool CompositionType::get(const Composition& c, PropertyValue& v) {
  OdString name;
  if (const ZrSmartPtr<orvilib::CompositionType> t = c.composition_type()) {
    name = t->name();
  } else {
    for (const BuiltInType& b : kBuiltInTypes)
      if (b.type == c.type()) name = b.name;
  }
  if (name.isEmpty()) return false;
  v = PropertyValue(name);
  return true;
}

// Built-in names are checked before the library. A library type named Wall is therefore offered
// but never chosen: setting Wall selects the built-in.
bool CompositionType::set(Composition& c, const PropertyValue& v) {
  OdString name;
  if (!v.get(name)) return false;
  for (const BuiltInType& b : kBuiltInTypes) {
    if (name == b.name) {
      c.set_type(b.type);
      // The library type is cleared so that get falls back to the built-in table rather than
      // reporting a stale library type.
      c.set_composition_type(ZrSmartPtr<orvilib::CompositionType>());
      return true;
    }
  }
  const std::shared_ptr<orvilib::Library> lib = c.library();
  // Without a library only built-in names can be set, and the composition is left unchanged.
  if (!lib) return false;
  std::vector<ZrSmartPtr<orvilib::CompositionType>> found;
  // An exact name match is required; if several types match, the first one the library returns is
  // used.
  lib->get(found, orvilib::StringCriteria(name, orvilib::Criteria::kExact));
  if (found.empty()) return false;
  c.set_type(orvilib::kCustomComposition);
  c.set_composition_type(found.front());
  return true;
}

}  // namespace PropStatic

// ---- The one definition per tag and owner, and the lists.

namespace {

// One definition per Tag and Owner, made on first use. Lists and find hand out the same pointer,
// while Name for Material and Name for Composition are two distinct objects.
template <class Tag, class Owner>
const oa::PropertyDefinition::Ptr& definition() {
  static const oa::PropertyDefinition::Ptr s_definition =
      ZrRxObjectImpl<OrvilibStaticPropertyDefinition<Tag, Owner>>::create();
  return s_definition;
}

// The fold pushes the definitions in the order the tags are written, which becomes the palette's
// order.
template <class Owner, class... Tags>
void append(oa::PropertyDefinition::List& out) {
  out.reserve(out.size() + sizeof...(Tags));
  (out.push_back(definition<Tags, Owner>()), ...);
}

// Tags are tried in order, and the first one whose kName equals name wins. The isNull test stops
// later tags from overwriting it, and an unknown name leaves the result null.
template <class Owner, class... Tags>
oa::PropertyDefinition::Ptr find(const OdString& name) {
  oa::PropertyDefinition::Ptr found;
  ((found.isNull() && name == Tags::kName ? void(found = definition<Tags, Owner>()) : void()), ...);
  return found;
}

namespace S = PropStatic;
#define OL_DB_MATERIAL_TAGS                                                                   \
  S::Name, S::Description, S::Comments, S::MaterialType, S::Appearance, S::CutPatternType,    \
      S::SurfacePatternType, S::Label, S::Manufacturer, S::Mark, S::Model, S::Classification, \
      S::Cost, S::Keynote, S::URL, S::UniqueCode, S::Density, S::SpecificHeat,                \
      S::ThermalConductivity, S::UnionSection, S::UnionElevation, S::DefaultFunction,         \
      S::VariableThickness
// These tags are absent from the material list and reached only through find, since the pattern
// type properties show them as children.
#define OL_DB_PATTERN_DETAIL_TAGS                                                \
  S::CutPatternName, S::CutPatternScale, S::CutPatternAngle, S::CutPatternCross, \
      S::SurfacePatternName, S::SurfacePatternScale, S::SurfacePatternAngle,     \
      S::SurfacePatternCross
#define OL_DB_COMPOSITION_TAGS                                                                  \
  S::Name, S::Description, S::Comments, S::CompositionType, S::FirstCorePly, S::LastCorePly,    \
      S::StructuralPly, S::VariablePly, S::VariablePlyMinThickness, S::VariablePlyMaxThickness, \
      S::Plies

}  // namespace

void getMaterialPropertyDefinitions(oa::PropertyDefinition::List& out) {
  append<orvilib::Material, OL_DB_MATERIAL_TAGS>(out);
}

void getCompositionPropertyDefinitions(oa::PropertyDefinition::List& out) {
  append<orvilib::Composition, OL_DB_COMPOSITION_TAGS>(out);
}

// Owner must be exactly one of the two classes. For a material the listed tags are searched before
// the pattern details; any other class gets null.
oa::PropertyDefinition::Ptr getOrvilibStaticPropertyDefinition(const OdString& name,
                                                               const OdRxClass* owner) {
  if (owner == orvilib::Material::desc()) {
    oa::PropertyDefinition::Ptr d = find<orvilib::Material, OL_DB_MATERIAL_TAGS>(name);
    return d ? d : find<orvilib::Material, OL_DB_PATTERN_DETAIL_TAGS>(name);
  }
  if (owner == orvilib::Composition::desc())
    return find<orvilib::Composition, OL_DB_COMPOSITION_TAGS>(name);
  return oa::PropertyDefinition::Ptr();
}

#undef OL_DB_MATERIAL_TAGS
#undef OL_DB_PATTERN_DETAIL_TAGS
#undef OL_DB_COMPOSITION_TAGS

// Definitions not built from OrvilibStaticPropertyDefinitionBase, such as custom ones, report
// kUnitNone.
EPropertyUnit getOrvilibPropertyUnit(const oa::PropertyDefinition& definition) {
  const auto* own = dynamic_cast<const OrvilibStaticPropertyDefinitionBase*>(&definition);
  return own ? own->unit() : kUnitNone;
}

const char* orvilibUnitSymbol(EPropertyUnit unit, const orvilib::Library* library) {
  switch (unit) {
    case kUnitNone: break;
    case kUnitLength:
      // A length has no symbol without a library; otherwise it is in for kInch and mm for any
      // other unit.
      if (!library) break;
      return library->unit() == orvilib::kInch ? "in" : "mm";
    case kUnitDensity: return "kg/m3";
    case kUnitSpecificHeat: return "J/(kg K)";
    case kUnitThermalConductivity: return "W/(m K)";
  }
  // kUnitNone, a length without a library and any value the switch does not list all end here.
  return nullptr;
}

// ---- Custom values.

namespace {

template <class Owner>
oa::PropertyDefinition::Ptr customDefinition(const ZrSmartPtr<orvilib::CustomProperty>& property,
                                             const OdChar* ownerWord) {
  // A null property yields a null definition.
  if (!property) return oa::PropertyDefinition::Ptr();
  const OdString name = property->name();
  // The GUID depends only on the property name, so same-named custom properties of materials and
  // compositions share it. The text passed is the owner word joined to the name with no separator,
  // for example Material plus Color giving MaterialColor.
  return ZrRxObjectImpl<OrvilibDynamicPropertyDefinition<Owner>>::create(
      ut::UUID::generate(customDefinitionNamespace(), name), property, OdString(ownerWord) + name);
}

}  // namespace

oa::PropertyDefinition::Ptr createMaterialCustomPropertyDefinition(
    const ZrSmartPtr<orvilib::CustomProperty>& property) {
  return customDefinition<orvilib::Material>(property, L"Material");
}

oa::PropertyDefinition::Ptr createCompositionCustomPropertyDefinition(
    const ZrSmartPtr<orvilib::CustomProperty>& property) {
  return customDefinition<orvilib::Composition>(property, L"Composition");
}

}  // namespace ol_db
