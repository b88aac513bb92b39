/*
 * Gives each library object class a qualified run-time name and base class, and tells the
 * persistence layer how each is stored through describe(): its table name, its parent, its fields
 * with their value kinds, and which of them form the key. Asset is abstract and holds the name and
 * description shared by its three subclasses, which list only their own fields. Material ties the
 * others together through references to a material type, the three asset kinds and custom
 * properties. The name-taking create() overloads build a default object and then set its name.
 * Custom properties are ordered by name and then object type, and one given to an object must
 * apply to that object's class.
 */
#include "orvilib/Material.h"

#include "Describe.h"

namespace orvilib {

// Each line pairs a class with its base and a wide-string name. The three asset classes name Asset
// as base, matching the kAsset parent in their describe().
ZR_DEFINE_RX_MEMBERS_NAMED(Tag, Object, L"orvilib::Tag")
ZR_DEFINE_RX_MEMBERS_NAMED(Layer, Object, L"orvilib::Layer")
ZR_DEFINE_RX_MEMBERS_NAMED(MaterialType, Object, L"orvilib::MaterialType")
ZR_DEFINE_RX_MEMBERS_NAMED(CustomProperty, Object, L"orvilib::CustomProperty")
ZR_DEFINE_RX_MEMBERS_NAMED(Asset, Object, L"orvilib::Asset")
ZR_DEFINE_RX_MEMBERS_NAMED(PhysicalAsset, Asset, L"orvilib::PhysicalAsset")
ZR_DEFINE_RX_MEMBERS_NAMED(InformationAsset, Asset, L"orvilib::InformationAsset")
ZR_DEFINE_RX_MEMBERS_NAMED(BimAsset, Asset, L"orvilib::BimAsset")
ZR_DEFINE_RX_MEMBERS_NAMED(Material, Object, L"orvilib::Material")

ClassInfo Tag::describe() {
  // The key is the name alone; the description is stored but takes no part in the key.
  return ORVILIB_CLASS(Tag, "tag", kUnknownObject, ORVILIB_FIELD(Tag, name, kText, kKeyField),
                       ORVILIB_FIELD(Tag, description, kText, 0));
}

ClassInfo Layer::describe() {
  return ORVILIB_CLASS(Layer, "layer", kUnknownObject, ORVILIB_FIELD(Layer, name, kText, kKeyField),
                       ORVILIB_FIELD(Layer, description, kText, 0),
                       ORVILIB_FIELD(Layer, color, kInt, 0),
                       ORVILIB_FIELD(Layer, line_weight, kInt, 0));
}

ClassInfo MaterialType::describe() {
  return ORVILIB_CLASS(MaterialType, "material_type", kUnknownObject,
                       ORVILIB_FIELD(MaterialType, name, kText, kKeyField),
                       ORVILIB_FIELD(MaterialType, description, kText, 0));
}

ClassInfo CustomProperty::describe() {
  // The key has two fields, so two properties may share a name when they apply to different object
  // types. CustomPropertyLess orders by the same pair.
  return ORVILIB_CLASS(CustomProperty, "custom_property", kUnknownObject,
                       ORVILIB_FIELD(CustomProperty, name, kText, kKeyField),
                       ORVILIB_FIELD(CustomProperty, object_type, kInt, kKeyField),
                       ORVILIB_FIELD(CustomProperty, description, kText, 0));
}

ClassInfo Asset::describe() {
  // Abstract: no rows of plain Asset are made. setKindInKey() is applied to this description,
  // which the subclasses below take as parent through kAsset.
  return ORVILIB_ABSTRACT_CLASS(Asset, "asset", kUnknownObject,
                                ORVILIB_FIELD(Asset, name, kText, kKeyField),
                                ORVILIB_FIELD(Asset, description, kText, 0))
      .setKindInKey();
}

ClassInfo PhysicalAsset::describe() {
  // Only the fields added to Asset's name and description are listed. kOptDouble lets each
  // physical value be absent.
  return ORVILIB_CLASS(PhysicalAsset, "physical_asset", kAsset,
                       ORVILIB_FIELD(PhysicalAsset, density, kOptDouble, 0),
                       ORVILIB_FIELD(PhysicalAsset, specific_heat, kOptDouble, 0),
                       ORVILIB_FIELD(PhysicalAsset, thermal_conductivity, kOptDouble, 0));
}

ClassInfo InformationAsset::describe() {
  return ORVILIB_CLASS(InformationAsset, "information_asset", kAsset,
                       ORVILIB_FIELD(InformationAsset, label, kText, 0),
                       ORVILIB_FIELD(InformationAsset, manufacturer, kText, 0),
                       ORVILIB_FIELD(InformationAsset, mark, kText, 0),
                       ORVILIB_FIELD(InformationAsset, model, kText, 0),
                       ORVILIB_FIELD(InformationAsset, classification, kText, 0),
                       ORVILIB_FIELD(InformationAsset, cost, kText, 0),
                       ORVILIB_FIELD(InformationAsset, keynote, kText, 0),
                       ORVILIB_FIELD(InformationAsset, url, kText, 0),
                       ORVILIB_FIELD(InformationAsset, unique_code, kOptText, 0));
}

ClassInfo BimAsset::describe() {
  return ORVILIB_CLASS(BimAsset, "bim_asset", kAsset,
                       ORVILIB_FIELD(BimAsset, union_section, kBool, 0),
                       ORVILIB_FIELD(BimAsset, union_elevation, kBool, 0),
                       ORVILIB_FIELD(BimAsset, default_function, kInt, 0),
                       ORVILIB_FIELD(BimAsset, variable_thickness, kBool, 0));
}

ClassInfo Material::describe() {
  // Link order and kinds: "type" references a MaterialType, each asset slot references one
  // concrete asset class, and custom_values holds kCustomValues entries tied to CustomProperty.
  return ORVILIB_CLASS(
      Material, "material", kUnknownObject, ORVILIB_FIELD(Material, name, kText, kKeyField),
      ORVILIB_FIELD(Material, description, kText, 0), ORVILIB_FIELD(Material, comments, kText, 0),
      ORVILIB_FIELD(Material, appearance, kText, 0),
      ORVILIB_LINK(Material, "type", m_type, kRef, kMaterialType, 0),
      ORVILIB_FIELD(Material, cut_pattern, kPattern, 0),
      ORVILIB_FIELD(Material, surface_pattern, kPattern, 0),
      ORVILIB_LINK(Material, "information_asset", m_information_asset, kRef, kInformationAsset, 0),
      ORVILIB_LINK(Material, "physical_asset", m_physical_asset, kRef, kPhysicalAsset, 0),
      ORVILIB_LINK(Material, "bim_asset", m_bim_asset, kRef, kBimAsset, 0),
      ORVILIB_LINK(Material, "custom_values", m_custom_values, kCustomValues, kCustomProperty, 0));
}

// Builds the object with the default create() and then assigns the key field directly.
ZrSmartPtr<Tag> Tag::create(const OdString& name) {
  ZrSmartPtr<Tag> t = create();
  t->m_name = name;
  return t;
}

ZrSmartPtr<Layer> Layer::create(const OdString& name) {
  ZrSmartPtr<Layer> l = create();
  l->m_name = name;
  return l;
}

ZrSmartPtr<MaterialType> MaterialType::create(const OdString& name) {
  ZrSmartPtr<MaterialType> t = create();
  t->m_name = name;
  return t;
}

ZrSmartPtr<CustomProperty> CustomProperty::create(const OdString& name, ObjectType objectType) {
  ZrSmartPtr<CustomProperty> p = create();
  p->m_name = name;
  p->m_object_type = objectType;
  return p;
}

// The name is set through set_name(), because the name field is described on Asset.
ZrSmartPtr<PhysicalAsset> PhysicalAsset::create(const OdString& name) {
  ZrSmartPtr<PhysicalAsset> a = create();
  a->set_name(name);
  return a;
}

ZrSmartPtr<InformationAsset> InformationAsset::create(const OdString& name) {
  ZrSmartPtr<InformationAsset> a = create();
  a->set_name(name);
  return a;
}

ZrSmartPtr<BimAsset> BimAsset::create(const OdString& name) {
  ZrSmartPtr<BimAsset> a = create();
  a->set_name(name);
  return a;
}

ZrSmartPtr<Material> Material::create(const OdString& name) {
  ZrSmartPtr<Material> m = create();
  m->m_name = name;
  return m;
}

bool CustomPropertyLess::operator()(const ZrSmartPtr<CustomProperty>& a,
                                    const ZrSmartPtr<CustomProperty>& b) const {
  // A null sorts before any non-null, and two nulls compare equal. For example, (null, p) gives
  // true, while (p, null) and (null, null) give false.
  if (!a || !b) return !a && b;
  // Ties on the name fall to object_type, so two properties named the same are ordered by their
  // type value. This keeps the order in step with the two-field key.
  int c = a->name().compare(b->name());
  if (c != 0) return c < 0;
  return a->object_type() < b->object_type();
}

// Throws when the property is null or applies to a class other than the owner's objectType(). The
// message then names the property and the owner's class.
void checkCustomProperty(const Object& owner, const ZrSmartPtr<CustomProperty>& p) {
  if (!p) throw Exception("a custom value needs a custom property");
  if (p->object_type() != owner.objectType())
    throw Exception("custom property \"" + p->name().toUtf8() + "\" does not apply to " +
                    owner.classInfo().name() + " objects");
}

}  // namespace orvilib
