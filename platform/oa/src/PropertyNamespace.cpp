#include "oa/PropertyNamespace.h"

namespace oa {

ZR_DEFINE_RX_MEMBERS_NAMED(PropertyNamespace, ZrRxObject, L"oa::PropertyNamespace")

OdString PropertyNamespace::localName() const { return name(); }

OdString PropertyNamespace::qualifiedName() const {
  OdString result = name();
  // Parents are fixed at construction, so the chain is finite; the bound is a guard only.
  int depth = 0;
  for (ZrSmartPtr<const PropertyNamespace> p = parent(); p && depth < 256; p = p->parent(), ++depth)
    result = p->name() + L"." + result;
  return result;
}

PropertyNamespaceImpl::PropertyNamespaceImpl(const ZrSmartPtr<const PropertyNamespace>& parent,
                                             const OdString& name)
    : m_parent(parent), m_name(name) {}

}  // namespace oa
