#pragma once
// The palette definition classes of materials and compositions, and the shared identity
// objects they report (categories, namespaces, GUID namespaces).
#include "oa/PropType.h"
#include "oa/PropertyAttribute.h"
#include "oa/PropertyCategory.h"
#include "oa/PropertyDefinition.h"
#include "oa/PropertyNamespace.h"
#include "ol_db/OrvilibPropertyDefinitions.h"
#include "orvilib/Composition.h"
#include "orvilib/Material.h"
#include "propsources/PropStatic.h"

namespace ol_db {

// ---- Shared identity, each made once on first use.

// The GUID namespaces of the static and of the custom definitions.
const ut::UUID& staticDefinitionNamespace();
const ut::UUID& customDefinitionNamespace();
// The categories "Physical Material" and "Composition".
const ZrSmartPtr<const oa::PropertyCategory>& materialCategory();
const ZrSmartPtr<const oa::PropertyCategory>& compositionCategory();
template <class Owner>
const ZrSmartPtr<const oa::PropertyCategory>& categoryOf();
template <>
inline const ZrSmartPtr<const oa::PropertyCategory>& categoryOf<orvilib::Material>() {
  return materialCategory();
}
template <>
inline const ZrSmartPtr<const oa::PropertyCategory>& categoryOf<orvilib::Composition>() {
  return compositionCategory();
}
// The property namespaces "Orvilib" and "Custom" (inside "Orvilib").
const ZrSmartPtr<const oa::PropertyNamespace>& orvilibPropertyNamespace();
const ZrSmartPtr<const oa::PropertyNamespace>& customPropertyNamespace();

// The enumeration a tag's kAttribute names, for `object`; empty for kNone and kYesNo.
ZrSmartPtr<const oa::PropertyAttribute> patternTypeEnumeration(const OdChar* propertyName);
ZrSmartPtr<const oa::PropertyAttribute> defaultFunctionEnumeration();
ZrSmartPtr<const oa::PropertyAttribute> compositionTypeEnumeration(const OdRxObject* object);

// The object as an Owner (exactly or derived), or null.
template <class Owner>
const Owner* ownerOf(const OdRxObject* object) {
  return object && object->isKindOf(Owner::desc()) ? static_cast<const Owner*>(object) : nullptr;
}

// ---- What every static definition tells beyond the framework's slots
// (getOrvilibPropertyUnit finds it by dynamic_cast).
class OrvilibStaticPropertyDefinitionBase : public oa::PropertyDefinition {
 public:
  virtual EPropertyUnit unit() const = 0;
};

// ---- The static definition of one property tag on one owner class.
template <class Tag, class Owner>
class OrvilibStaticPropertyDefinition : public OrvilibStaticPropertyDefinitionBase {
 public:
  OrvilibStaticPropertyDefinition()
      : m_name(Tag::kName), m_label(Tag::label()), m_category(this, categoryOf<Owner>()) {}

  ut::UUID getGUID() const override {
    static const ut::UUID s_guid =
        ut::UUID::generate(staticDefinitionNamespace(), OdString(Tag::kName));
    return s_guid;
  }
  OdString getGlobalName() const override { return m_name; }
  OdString getLocalName() const override { return m_label; }
  ZrSmartPtr<const oa::PropertyNamespace> getNamespace() const override {
    return orvilibPropertyNamespace();
  }
  const oa::PropType* getType() const override { return Tag::type(); }
  EPropertyUnit unit() const override { return Tag::kUnit; }

  ZrSmartPtr<const oa::PropertyAttribute> getAttribute(const OdRxClass* attributeClass,
                                                       const OdRxObject* object,
                                                       const OdRxObject* context) const override {
    using PropStatic::Attribute;
    if (attributeClass == oa::CategoryAttribute::desc())
      return ZrSmartPtr<const oa::PropertyAttribute>(&m_category);
    if (attributeClass == oa::EnumerationAttribute::desc()) {
      if (Tag::kAttribute == Attribute::kPatternType) return patternTypeEnumeration(Tag::kName);
      if (Tag::kAttribute == Attribute::kDefaultFunction) return defaultFunctionEnumeration();
      if (Tag::kAttribute == Attribute::kCompositionType) return compositionTypeEnumeration(object);
    }
    if (attributeClass == oa::BooleanValueAttribute::desc() && Tag::kAttribute == Attribute::kYesNo)
      return oa::BooleanValueAttribute::getYesNo();
    return oa::PropertyDefinition::getAttribute(attributeClass, object, context);
  }

  bool isReadOnly(const OdRxObject*) const override { return Tag::kReadOnly; }

  bool getValue(tdx::PropertyValue& value, const OdRxObject* object) const override {
    const Owner* owner = ownerOf<Owner>(object);
    return owner && Tag::get(*owner, value);
  }

  bool getChildren(List& out, const OdRxObject* object,
                   const oa::PropertyOptions::Object& options) const override;

  bool setValue(OdRxObject* object, const tdx::PropertyValue& value) const override {
    if (Tag::kReadOnly) return false;
    const Owner* owner = ownerOf<Owner>(object);
    return owner && Tag::set(*const_cast<Owner*>(owner), value);
  }

 private:
  OdString m_name;
  OdString m_label;
  oa::OwnedAttribute<oa::CategoryAttributeImpl> m_category;
};

// A pattern detail shown under its pattern type: read-only, and keeps its parent alive.
template <class Tag>
class OrvilibStaticChildPropertyDefinition
    : public OrvilibStaticPropertyDefinition<Tag, orvilib::Material> {
 public:
  explicit OrvilibStaticChildPropertyDefinition(const oa::PropertyDefinition::Ptr& parent)
      : m_parent(parent) {}
  bool isReadOnly(const OdRxObject*) const override { return true; }
  bool getChildren(oa::PropertyDefinition::List&, const OdRxObject*,
                   const oa::PropertyOptions::Object&) const override {
    return false;
  }
  oa::PropertyDefinition::Ptr getParent() const override { return m_parent; }
  bool setValue(OdRxObject*, const tdx::PropertyValue&) const override { return false; }

 private:
  oa::PropertyDefinition::Ptr m_parent;
};

namespace detail {
template <class Child>
void appendChild(oa::PropertyDefinition::List& out, const oa::PropertyDefinition* parent) {
  out.push_back(ZrRxObjectImpl<OrvilibStaticChildPropertyDefinition<Child>>::create(
      oa::PropertyDefinition::Ptr(parent)));
}
// The children of a pattern type: all four without an object; for a material, by its type
// (0 user defined: scale, angle, cross; 1 predefined and 2 custom: name, scale, angle).
template <class Tag>
bool patternChildren(oa::PropertyDefinition::List& out, const oa::PropertyDefinition* parent,
                     const OdRxObject* object) {
  using D = PropStatic::PatternDetails<Tag>;
  bool name = true, cross = true, scaleAndAngle = true;
  if (object) {
    const orvilib::Material* m = ownerOf<orvilib::Material>(object);
    if (!m) return false;
    tdx::PropertyValue type;
    Tag::get(*m, type);
    const long long t = type.integer();
    name = t == 1 || t == 2;
    cross = t == 0;
    scaleAndAngle = t >= 0 && t <= 2;
  }
  if (name) appendChild<typename D::Name>(out, parent);
  if (scaleAndAngle) {
    appendChild<typename D::Scale>(out, parent);
    appendChild<typename D::Angle>(out, parent);
  }
  if (cross) appendChild<typename D::Cross>(out, parent);
  return true;
}
}  // namespace detail

template <class Tag, class Owner>
bool OrvilibStaticPropertyDefinition<Tag, Owner>::getChildren(
    List& out, const OdRxObject* object, const oa::PropertyOptions::Object&) const {
  if constexpr (Tag::kAttribute == PropStatic::Attribute::kPatternType)
    return detail::patternChildren<Tag>(out, this, object);
  else
    return false;
}

// ---- The definition of one custom property's value on one owner class.
template <class Owner>
class OrvilibDynamicPropertyDefinition : public oa::PropertyDefinition {
 public:
  OrvilibDynamicPropertyDefinition(const ut::UUID& guid,
                                   const ZrSmartPtr<orvilib::CustomProperty>& property,
                                   const OdString& globalName)
      : m_guid(guid),
        m_property(property),
        m_globalName(globalName),
        m_namespace(customPropertyNamespace()),
        m_category(this, categoryOf<Owner>()) {}

  ut::UUID getGUID() const override { return m_guid; }
  OdString getGlobalName() const override { return m_globalName; }
  OdString getLocalName() const override { return m_property->name(); }
  ZrSmartPtr<const oa::PropertyNamespace> getNamespace() const override { return m_namespace; }
  const oa::PropType* getType() const override { return oa::PropType::String::getType(); }
  ZrSmartPtr<const oa::PropertyAttribute> getAttribute(const OdRxClass* attributeClass,
                                                       const OdRxObject* object,
                                                       const OdRxObject* context) const override {
    if (attributeClass == oa::CategoryAttribute::desc())
      return ZrSmartPtr<const oa::PropertyAttribute>(&m_category);
    return oa::PropertyDefinition::getAttribute(attributeClass, object, context);
  }
  // The value, or empty text when the object has none.
  bool getValue(tdx::PropertyValue& value, const OdRxObject* object) const override {
    const Owner* owner = ownerOf<Owner>(object);
    if (!owner) return false;
    value = owner->has_custom_value(m_property)
                ? tdx::PropertyValue(owner->custom_value(m_property))
                : tdx::PropertyValue(tdx::PropertyValue::kText);
    return true;
  }
  // Empty text clears the value; other text is stored.
  bool setValue(OdRxObject* object, const tdx::PropertyValue& value) const override {
    Owner* owner = const_cast<Owner*>(ownerOf<Owner>(object));
    OdString text;
    if (!owner) return false;
    if (PropStatic::isEmptyText(value))
      owner->clear_custom_value(m_property);
    else if (value.get(text))
      owner->set_custom_value(m_property, text);
    else
      return false;
    return true;
  }

 private:
  ut::UUID m_guid;
  ZrSmartPtr<orvilib::CustomProperty> m_property;
  OdString m_globalName;
  ZrSmartPtr<const oa::PropertyNamespace> m_namespace;
  oa::OwnedAttribute<oa::CategoryAttributeImpl> m_category;
};

}  // namespace ol_db
