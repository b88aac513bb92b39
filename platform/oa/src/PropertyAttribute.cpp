/*
 * Defines the runtime class records of the attribute classes and the bodies of the enumeration and
 * boolean attributes. An enumeration keeps one vector of items: the pairs given at creation come
 * first, in their given order, and m_created marks where the part filled by insert begins. Only
 * that tail is kept sorted, so insert searches just the tail. Lookups scan every item in order, so
 * the first match wins.
 */
#include "oa/PropertyAttribute.h"

#include <algorithm>

#include "od/OdError.h"

namespace oa {

ZR_DEFINE_RX_MEMBERS_NAMED(PropertyAttribute, ZrRxObject, L"oa::PropertyAttribute")
ZR_DEFINE_RX_MEMBERS_NAMED(CategoryAttribute, PropertyAttribute, L"oa::CategoryAttribute")
ZR_DEFINE_RX_MEMBERS_NAMED(EnumerationAttribute, PropertyAttribute, L"oa::EnumerationAttribute")
ZR_DEFINE_RX_MEMBERS_NAMED(BooleanValueAttribute, PropertyAttribute, L"oa::BooleanValueAttribute")

const int CategoryAttribute::s_cDefaultPropertyWeight = 1000;

CategoryAttributeImpl::CategoryAttributeImpl(const ZrSmartPtr<const PropertyCategory>& category,
                                             int weight)
    : m_category(category), m_weight(weight) {}

ZrSmartPtr<EnumerationAttribute> EnumerationAttribute::createObject(
    const std::vector<std::pair<OdString, tdx::PropertyValue>>& pairs) {
  ZrSmartPtr<EnumerationAttribute> attr = ZrRxObjectImpl<EnumerationAttribute>::create();
  for (const auto& p : pairs) {
    tdx::PropertyValue present;
    // findValue only tests whether the label is already present, so a repeated label keeps its
    // first value; pairs (A,1), (B,2), (A,3) give the items A=1 and B=2.
    if (!attr->findValue(p.first, present)) attr->m_items.push_back(Item{p.first, p.second});
  }
  // Taken after deduplication, so it counts the items kept, not the pairs passed in.
  attr->m_created = attr->m_items.size();
  return attr;
}

bool EnumerationAttribute::insert(const OdString& label, const tdx::PropertyValue& value) {
  tdx::PropertyValue present;
  if (findValue(label, present)) return false;
  auto first = m_items.begin() + static_cast<std::ptrdiff_t>(m_created);
  auto pos = std::upper_bound(first, m_items.end(), label,
                              [](const OdString& l, const Item& item) { return l < item.label; });
  m_items.insert(pos, Item{label, value});
  return true;
}

const EnumerationAttribute::Item& EnumerationAttribute::at(size_t index) const {
  if (index >= m_items.size()) throw OdError(eInvalidInput, L"enumeration index out of range");
  return m_items[index];
}

// Several labels may share one value; the earliest listed is returned.
bool EnumerationAttribute::findLabel(const tdx::PropertyValue& value, OdString& label) const {
  for (const Item& item : m_items) {
    if (item.value == value) {
      label = item.label;
      return true;
    }
  }
  return false;
}

bool EnumerationAttribute::findValue(const OdString& label, tdx::PropertyValue& value) const {
  for (const Item& item : m_items) {
    if (item.label == label) {
      value = item.value;
      return true;
    }
  }
  return false;
}

ZrSmartPtr<const BooleanValueAttribute> BooleanValueAttribute::getYesNo() {
  // Made once and kept for the life of the process: definitions hand it out at any time.
  static BooleanValueAttribute* s_yesNo =
      ZrRxObjectImpl<BooleanValueAttribute>::create(OdString(L"Yes"), OdString(L"No")).detach();
  return ZrSmartPtr<const BooleanValueAttribute>(s_yesNo);
}

ZrSmartPtr<BooleanValueAttribute> BooleanValueAttribute::createObject(const OdString& trueText,
                                                                      const OdString& falseText) {
  return ZrRxObjectImpl<BooleanValueAttribute>::create(trueText, falseText);
}

}  // namespace oa
