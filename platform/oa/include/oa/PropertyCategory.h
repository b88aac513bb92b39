#pragma once
#include "od/OdString.h"
#include "oa/Export.h"
#include "zrutils/UUID.h"
#include "zrutils/ZrRxObject.h"

namespace oa {

// A group of properties on the palette. Categories are ordered by ascending weight.
class OA_API PropertyCategory : public ZrRxObject {
  OA_CONST_COUNTED(PropertyCategory)
  ODRX_DECLARE_MEMBERS(PropertyCategory);

  virtual ut::UUID getGUID() const = 0;
  virtual OdString getGlobalName() const = 0;
  virtual OdString getLocalName() const = 0;
  virtual int getWeight() const = 0;
  virtual ZrSmartPtr<const PropertyCategory> getParent() const = 0;
};

// A category that reports exactly what it was made with.
// Create with ZrRxObjectImpl<PropertyCategoryImpl>::create(guid, global, local, weight, parent).
class OA_API PropertyCategoryImpl : public PropertyCategory {
 public:
  PropertyCategoryImpl(const ut::UUID& guid, const OdString& globalName, const OdString& localName,
                       int weight, const ZrSmartPtr<const PropertyCategory>& parent);
  ut::UUID getGUID() const override { return m_guid; }
  OdString getGlobalName() const override { return m_globalName; }
  OdString getLocalName() const override { return m_localName; }
  int getWeight() const override { return m_weight; }
  ZrSmartPtr<const PropertyCategory> getParent() const override { return m_parent; }

 private:
  ut::UUID m_guid;
  OdString m_globalName;
  OdString m_localName;
  int m_weight;
  ZrSmartPtr<const PropertyCategory> m_parent;
};

}  // namespace oa
