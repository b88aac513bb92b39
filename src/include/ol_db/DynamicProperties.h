#pragma once
// DynamicProperties: the dynamic properties of one object, a snapshot in four groups:
//   1. stored and mapped: the store's values marked mapped, in the store's order;
//   2. attributes of the attribute sets the library gives for the object's class;
//   3. definitions: for each property set that applies to the object's class (and its
//      per-instance sets), its property definitions, then its value definitions;
//   4. stored only: the store's other values whose key no element of groups 2 and 3 covers
//      (same name without regard to case, same namespace exactly).
// Groups 1 and 4 only without a given set or namespace; groups 2 to 4 only with a library and
// not for StaticPropertiesTag. A definition two sets share is listed once, with the first set,
// unless duplicates are asked for.
#include <memory>
#include <vector>

#include "od/OdString.h"
#include "od/RxObject.h"
#include "ol_db/DynamicProperty.h"
#include "ol_db/Export.h"

namespace ol_db {

class ILibrary;
class IPropertyNamespace;
class IPropertySet;

class OL_DB_API DynamicProperties {
 public:
  // Selects the stored, mapped values alone (no library).
  struct StaticPropertiesTag {};
  using Vector = std::vector<DynamicProperty>;
  using iterator = Vector::iterator;
  using const_iterator = Vector::const_iterator;

  DynamicProperties(const std::shared_ptr<ILibrary>& library, const OdRxObjectPtr& object,
                    bool includeDuplicates);
  // The definitions of `set` alone (if it applies to the object), with `filter`.
  DynamicProperties(const std::shared_ptr<ILibrary>& library, const OdRxObjectPtr& object,
                    const std::shared_ptr<IPropertySet>& set, const OdString& filter);
  // The attributes and definitions of namespace `ns` alone.
  DynamicProperties(const std::shared_ptr<ILibrary>& library, const OdRxObjectPtr& object,
                    const std::shared_ptr<IPropertyNamespace>& ns, bool includeDuplicates);
  DynamicProperties(const OdRxObjectPtr& object, StaticPropertiesTag);
  // Everything, duplicates included, with `filter`.
  DynamicProperties(const std::shared_ptr<ILibrary>& library, const OdRxObjectPtr& object,
                    const OdString& filter);
  DynamicProperties(const DynamicProperties&);
  DynamicProperties(DynamicProperties&&) noexcept;
  DynamicProperties& operator=(const DynamicProperties&);
  DynamicProperties& operator=(DynamicProperties&&) noexcept;
  ~DynamicProperties();

  std::size_t count() const { return m_properties.size(); }
  iterator begin() { return m_properties.begin(); }
  iterator end() { return m_properties.end(); }
  const_iterator begin() const { return m_properties.begin(); }
  const_iterator end() const { return m_properties.end(); }
  const_iterator cbegin() const { return m_properties.cbegin(); }
  const_iterator cend() const { return m_properties.cend(); }

  // Whether any element has a value set.
  bool isAnySet() const;
  // Removes every element's stored value (the objects are not marked modified by this call).
  void resetAllValues();
  // From the last element back: removes the stored values that no definition or mapping
  // accounts for, stopping at the first element with a property set or a mapped value.
  void purgeValues();

 private:
  DynamicProperties(const std::shared_ptr<ILibrary>& library, const OdRxObjectPtr& object,
                    const std::shared_ptr<IPropertySet>& set,
                    const std::shared_ptr<IPropertyNamespace>& ns, bool storedOnly,
                    bool includeDuplicates, const OdString& filter);

  Vector m_properties;
};

}  // namespace ol_db
