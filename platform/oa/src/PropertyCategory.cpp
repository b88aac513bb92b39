/*
 * Registers PropertyCategory with the runtime class system under its qualified name, and gives
 * PropertyCategoryImpl a constructor that stores GUID, names, weight and parent as given.
 */
#include "oa/PropertyCategory.h"

namespace oa {

ZR_DEFINE_RX_MEMBERS_NAMED(PropertyCategory, ZrRxObject, L"oa::PropertyCategory")

PropertyCategoryImpl::PropertyCategoryImpl(const ut::UUID& guid, const OdString& globalName,
                                           const OdString& localName, int weight,
                                           const ZrSmartPtr<const PropertyCategory>& parent)
    : m_guid(guid),
      m_globalName(globalName),
      m_localName(localName),
      m_weight(weight),
      m_parent(parent) {}

}  // namespace oa
