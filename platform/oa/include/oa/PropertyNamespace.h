#pragma once
#include "od/OdString.h"
#include "oa/Export.h"
#include "zrutils/ZrRxObject.h"

namespace oa {

// A namespace of property names, possibly inside a parent namespace.
class OA_API PropertyNamespace : public ZrRxObject {
  OA_CONST_COUNTED(PropertyNamespace)
  ODRX_DECLARE_MEMBERS(PropertyNamespace);

  virtual ZrSmartPtr<const PropertyNamespace> parent() const = 0;
  virtual OdString name() const = 0;
  // The name shown to people; the framework shows the name itself.
  virtual OdString localName() const;
  // The names from the outermost namespace down to this one, joined by ".".
  OdString qualifiedName() const;
};

// A namespace holding its parent (counted; none for a top-level namespace) and its name.
// Create with ZrRxObjectImpl<PropertyNamespaceImpl>::create(parent, name).
class OA_API PropertyNamespaceImpl : public PropertyNamespace {
 public:
  PropertyNamespaceImpl(const ZrSmartPtr<const PropertyNamespace>& parent, const OdString& name);
  ZrSmartPtr<const PropertyNamespace> parent() const override { return m_parent; }
  OdString name() const override { return m_name; }

 private:
  ZrSmartPtr<const PropertyNamespace> m_parent;
  OdString m_name;
};

}  // namespace oa
