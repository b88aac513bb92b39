#pragma once
#include <vector>

#include "od/OdString.h"
#include "oa/Export.h"
#include "oa/PropertyDefinition.h"
#include "oa/PropertyOptions.h"
#include "zrutils/UUID.h"
#include "zrutils/ZrRxObject.h"

namespace oa {

// Hands the framework the property definitions of objects. A source names itself (GUID and
// name) and lists definitions per object (slot 4); the other slots have defaults built on
// that listing. The operations in slot order:
class OA_API PropertySource : public ZrRxObject {
  OA_CONST_COUNTED(PropertySource)
  ODRX_DECLARE_MEMBERS(PropertySource);
  using List = PropertyDefinition::List;

  virtual ut::UUID getGUID() const = 0;  // 1
  virtual OdString getName() const = 0;  // 2
  // Every definition for the object: the listing of slot 4, each definition followed by its
  // children (getChildren with the object and options), depth first.
  virtual void getAllPropertyDefinitions(List& out, const OdRxObject* object,
                                         const PropertyOptions::Object& options) const;  // 3
  // The top-level definitions for the object, appended to `out`.
  virtual void getPropertyDefinitions(List& out, const OdRxObject* object,
                                      const PropertyOptions::Object& options) const = 0;  // 4
  // The definitions for every object of a class. Default: none (a source that lists per
  // object only).
  virtual void getPropertyDefinitions(List& out, const OdRxClass* cls,
                                      const PropertyOptions::Object& options) const;  // 5
  // Lookups: the first definition whose qualified name (PropertyQualifiedName::of) or GUID
  // matches, among getAllPropertyDefinitions for an object (all kinds) or the class listing
  // (slot 5) for a class, children included; empty when none matches.
  virtual PropertyDefinition::Ptr getPropertyDefinition(const PropertyQualifiedName& name,
                                                        const OdRxObject* object) const;  // 6
  virtual PropertyDefinition::Ptr getPropertyDefinition(const ut::UUID& guid,
                                                        const OdRxObject* object) const;  // 7
  virtual PropertyDefinition::Ptr getPropertyDefinition(const PropertyQualifiedName& name,
                                                        const OdRxClass* cls) const;  // 8
  virtual PropertyDefinition::Ptr getPropertyDefinition(const ut::UUID& guid,
                                                        const OdRxClass* cls) const;  // 9
};

// A named group of sources that a host registers as one. Sources are kept in the order
// added. Not thread-safe: fill it before several threads read it.
class OA_API PropertySourceManager {
 public:
  using Sources = std::vector<ZrSmartPtr<PropertySource>>;
  using const_iterator = Sources::const_iterator;

  PropertySourceManager(const OdString& name, const ut::UUID& guid);
  PropertySourceManager(const PropertySourceManager&) = delete;
  PropertySourceManager& operator=(const PropertySourceManager&) = delete;

  const OdString& getName() const { return m_name; }
  const ut::UUID& getGUID() const { return m_guid; }

  // Appends the source; false for a null source or one whose GUID is held already.
  bool add(const ZrSmartPtr<PropertySource>& source);
  // Takes the source with that GUID out; false when there is none.
  bool remove(const ut::UUID& guid);
  const_iterator begin() const { return m_sources.begin(); }
  const_iterator end() const { return m_sources.end(); }
  size_t count() const { return m_sources.size(); }
  ZrSmartPtr<PropertySource> find(const ut::UUID& guid) const;

 private:
  OdString m_name;
  ut::UUID m_guid;
  Sources m_sources;
};

}  // namespace oa
