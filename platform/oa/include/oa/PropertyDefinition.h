#pragma once
#include <vector>

#include "od/OdString.h"
#include "oa/Export.h"
#include "oa/PropType.h"
#include "oa/PropertyAttribute.h"
#include "oa/PropertyNamespace.h"
#include "oa/PropertyOptions.h"
#include "tdx/PropertyValue.h"
#include "zrutils/UUID.h"
#include "zrutils/ZrRxObject.h"

namespace oa {

class PropertyDefinition;

// The name of a property across namespaces: the qualified name of its namespace ("" for
// none) and its global name. Compared member by member, exactly.
class OA_API PropertyQualifiedName {
 public:
  PropertyQualifiedName() = default;
  PropertyQualifiedName(const OdString& namespaceName, const OdString& name)
      : m_namespace(namespaceName), m_name(name) {}
  // The definition's namespace qualified name and global name.
  static PropertyQualifiedName of(const PropertyDefinition& definition);

  const OdString& namespaceName() const { return m_namespace; }
  const OdString& name() const { return m_name; }
  bool isEmpty() const { return m_namespace.isEmpty() && m_name.isEmpty(); }
  // "Orvilib.Custom:Width", or the name alone without a namespace.
  OdString toString() const;

  bool operator==(const PropertyQualifiedName& o) const {
    return m_namespace == o.m_namespace && m_name == o.m_name;
  }
  bool operator!=(const PropertyQualifiedName& o) const { return !(*this == o); }
  bool operator<(const PropertyQualifiedName& o) const {
    return m_namespace != o.m_namespace ? m_namespace < o.m_namespace : m_name < o.m_name;
  }

 private:
  OdString m_namespace;
  OdString m_name;
};

// A property the palette shows for objects: its identity, its value type, and how to read
// and write its value on an object. Definitions are shared: every operation is const and
// takes the object it is about. Values travel as tdx::PropertyValue.
//
// The operations in slot order; those with a body here are the framework defaults.
class OA_API PropertyDefinition : public ZrRxObject {
  OA_CONST_COUNTED(PropertyDefinition)
  ODRX_DECLARE_MEMBERS(PropertyDefinition);
  using Ptr = ZrSmartPtr<const PropertyDefinition>;
  using List = std::vector<Ptr>;

  virtual ut::UUID getGUID() const = 0;                                  // 1
  virtual OdString getGlobalName() const = 0;                            // 2
  virtual OdString getLocalName() const = 0;                             // 3
  virtual ZrSmartPtr<const PropertyNamespace> getNamespace() const = 0;  // 4
  // Default: no description (the empty text).
  virtual OdString description() const;         // 5
  virtual const PropType* getType() const = 0;  // 6
  // Default: none (empty) for every attribute class.
  virtual ZrSmartPtr<const PropertyAttribute> getAttribute(const OdRxClass* attributeClass,
                                                           const OdRxObject* object,
                                                           const OdRxObject* context) const;  // 7
  // Default: true for any object that is not null.
  virtual bool isApplicable(const OdRxObject* object) const;  // 8
  // Default: false.
  virtual bool isReadOnly(const OdRxObject* object) const;  // 9
  // Fills `value` from the object; true when it produced one.
  virtual bool getValue(tdx::PropertyValue& value, const OdRxObject* object) const = 0;  // 10
  // Appends the child definitions for the object. Default: none (false).
  virtual bool getChildren(List& out, const OdRxObject* object,
                           const PropertyOptions::Object& options) const;  // 11
  // Default: none (empty).
  virtual Ptr getParent() const;  // 12
  // Default: true when the value is not kVaries, its kind fits getType(), and the property is
  // not read-only for the object.
  virtual bool validateValue(const tdx::PropertyValue& value,
                             const OdRxObject* object) const;  // 13
  // Writes the value to the object; true when it changed the object.
  virtual bool setValue(OdRxObject* object, const tdx::PropertyValue& value) const = 0;  // 14

  PropertyQualifiedName qualifiedName() const { return PropertyQualifiedName::of(*this); }
};

}  // namespace oa
