#pragma once
#include <utility>
#include <vector>

#include "od/OdString.h"
#include "oa/Export.h"
#include "oa/PropertyCategory.h"
#include "tdx/PropertyValue.h"
#include "zrutils/ZrRxObject.h"

namespace oa {

// Extra information a definition offers about its property (PropertyDefinition::getAttribute
// is asked by attribute class: CategoryAttribute::desc(), EnumerationAttribute::desc(), ...).
class OA_API PropertyAttribute : public ZrRxObject {
  OA_CONST_COUNTED(PropertyAttribute)
  ODRX_DECLARE_MEMBERS(PropertyAttribute);
};

// The category a property is shown in, and the property's weight inside it (ascending).
class OA_API CategoryAttribute : public PropertyAttribute {
  OA_CONST_COUNTED(CategoryAttribute)
  ODRX_DECLARE_MEMBERS(CategoryAttribute);

  // The weight of a property that asks for no particular place.
  static const int s_cDefaultPropertyWeight;

  virtual ZrSmartPtr<const PropertyCategory> getCategory() const = 0;
  virtual int getWeight() const = 0;
};

// Holds a counted reference to its category and a weight.
class OA_API CategoryAttributeImpl : public CategoryAttribute {
 public:
  explicit CategoryAttributeImpl(const ZrSmartPtr<const PropertyCategory>& category,
                                 int weight = s_cDefaultPropertyWeight);
  ZrSmartPtr<const PropertyCategory> getCategory() const override { return m_category; }
  int getWeight() const override { return m_weight; }

 private:
  ZrSmartPtr<const PropertyCategory> m_category;
  int m_weight;
};

// An attribute kept by value inside the object that offers it (a definition's own category
// attribute): references to it count on that owner, so whoever holds the attribute keeps the
// owner, and with it the attribute, alive.
//   oa::OwnedAttribute<oa::CategoryAttributeImpl> m_category{this, category};
template <class T>
class OwnedAttribute : public T {
 public:
  template <class... Args>
  explicit OwnedAttribute(const OdRxObject* owner, Args&&... args)
      : T(std::forward<Args>(args)...), m_owner(owner) {}
  void addRef() override { const_cast<OdRxObject*>(m_owner)->addRef(); }
  void release() override { const_cast<OdRxObject*>(m_owner)->release(); }
  long numRefs() const override { return m_owner->numRefs(); }

 private:
  const OdRxObject* m_owner;
};

// The labelled choices of an enumerated property, in the order they are listed.
// Labels are unique: a later pair with a label already present is left out.
class OA_API EnumerationAttribute : public PropertyAttribute {
  OA_CONST_COUNTED(EnumerationAttribute)
  ODRX_DECLARE_MEMBERS(EnumerationAttribute);

  struct Item {
    OdString label;
    tdx::PropertyValue value;
  };
  using Items = std::vector<Item>;
  using const_iterator = Items::const_iterator;

  // The pairs (label, value) in the given order.
  static ZrSmartPtr<EnumerationAttribute> createObject(
      const std::vector<std::pair<OdString, tdx::PropertyValue>>& pairs);

  // The sorted-map insert: adds the pair among the items inserted this way, in ordinal order
  // of the labels, after the items the attribute was created with. False, and nothing
  // changed, when the label is present already.
  bool insert(const OdString& label, const tdx::PropertyValue& value);

  const_iterator begin() const { return m_items.begin(); }
  const_iterator end() const { return m_items.end(); }
  size_t size() const { return m_items.size(); }
  const Item& at(size_t index) const;  // OdError eInvalidInput out of range

  // The label of the first item with that value / the value of that label; false if none.
  bool findLabel(const tdx::PropertyValue& value, OdString& label) const;
  bool findValue(const OdString& label, tdx::PropertyValue& value) const;

 protected:
  EnumerationAttribute() = default;

 private:
  Items m_items;
  size_t m_created = 0;  // items given at creation; inserted ones follow, sorted
};

// How a boolean property shows its two values.
class OA_API BooleanValueAttribute : public PropertyAttribute {
  OA_CONST_COUNTED(BooleanValueAttribute)
  ODRX_DECLARE_MEMBERS(BooleanValueAttribute);

  // The shared attribute showing "Yes" and "No".
  static ZrSmartPtr<const BooleanValueAttribute> getYesNo();
  // A new attribute with its own texts.
  static ZrSmartPtr<BooleanValueAttribute> createObject(const OdString& trueText,
                                                        const OdString& falseText);

  const OdString& trueText() const { return m_true; }
  const OdString& falseText() const { return m_false; }
  const OdString& text(bool value) const { return value ? m_true : m_false; }

 protected:
  BooleanValueAttribute(const OdString& trueText, const OdString& falseText)
      : m_true(trueText), m_false(falseText) {}

 private:
  OdString m_true;
  OdString m_false;
};

}  // namespace oa
