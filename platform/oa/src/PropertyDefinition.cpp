/*
 * Registers PropertyDefinition with the runtime class system and gives its virtual methods base
 * answers, mostly neutral defaults. validateValue combines getType and isReadOnly into a single
 * check. PropertyQualifiedName pairs a definition's namespace path with its global name.
 */
#include "oa/PropertyDefinition.h"

namespace oa {

ZR_DEFINE_RX_MEMBERS_NAMED(PropertyDefinition, ZrRxObject, L"oa::PropertyDefinition")

PropertyQualifiedName PropertyQualifiedName::of(const PropertyDefinition& definition) {
  ZrSmartPtr<const PropertyNamespace> ns = definition.getNamespace();
  // A definition without a namespace gets an empty namespace, which toString then leaves out.
  return PropertyQualifiedName(ns ? ns->qualifiedName() : OdString(), definition.getGlobalName());
}

OdString PropertyQualifiedName::toString() const {
  // Example: namespace "a.b" and name "x" give "a.b:x"; an empty namespace gives just "x".
  return m_namespace.isEmpty() ? m_name : m_namespace + L":" + m_name;
}

OdString PropertyDefinition::description() const { return OdString(); }

ZrSmartPtr<const PropertyAttribute> PropertyDefinition::getAttribute(const OdRxClass*,
                                                                     const OdRxObject*,
                                                                     const OdRxObject*) const {
  return ZrSmartPtr<const PropertyAttribute>();
}

bool PropertyDefinition::isApplicable(const OdRxObject* object) const { return object != nullptr; }

bool PropertyDefinition::isReadOnly(const OdRxObject*) const { return false; }

bool PropertyDefinition::getChildren(List&, const OdRxObject*,
                                     const PropertyOptions::Object&) const {
  return false;
}

PropertyDefinition::Ptr PropertyDefinition::getParent() const { return Ptr(); }

bool PropertyDefinition::validateValue(const tdx::PropertyValue& value,
                                       const OdRxObject* object) const {
  // Checks run in order: a varies value is refused first, then a missing type or one that does not
  // fit the value's kind, and last a read-only object.
  if (value.isVaries()) return false;
  const PropType* type = getType();
  if (!type || !type->fits(value.kind())) return false;
  return !isReadOnly(object);
}

}  // namespace oa
