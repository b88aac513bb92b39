#pragma once
// DynamicProperty: the value of a library-defined property (a property or value definition of
// a property set, ol_db/ILibrary.h) on one object, as a rule a drawing entity.
//
// The value lives in the object's entity property store (tdx DbProperties) under
// PropertyKey::str() of the property's key ("NAME~NAMESPACE", or "NAME"); nothing else
// identifies it, so two properties with equal keys address the same stored value. Without a
// stored value, getValue falls back to the property definition's default, and a property that
// has a value definition is computed by it in a DynamicPropertyContext (stored values of such
// properties are never read).
//
// Nothing is converted between value types: the type asked for must be the definition's (its
// dbType) or the stored property's. The one conversion is the default of the integer types,
// which every integer type reads through the definition's int default.
//
// getValue and setValue exist for the 95 value types of ol_db/DynamicValueTypes.h. A setValue
// that is refused (InvalidValue, TypeMismatch, NotAvailable for want of a store) changes
// nothing and marks nothing modified.
//
// A value type: copies share the object and the definitions. Used on the thread that holds the
// object open; const members may cast the stored value once (castProperty), so one
// DynamicProperty is not shared between threads.
#include <memory>

#include "od/OdString.h"
#include "od/RxObject.h"
#include "ol_db/Export.h"
#include "ol_db/ObjectKey.h"
#include "ol_db/PropertyKey.h"
#include "ol_db/PropertyResult.h"
#include "tdx/DbPropertyType.h"

class DbProperties;
class DbProperty;

namespace ol_db {

class IAbstractDefinition;
class IAttributeSet;
class ILibrary;
class IPropertyDefinition;
class IPropertySet;
class IValueDefinition;

class OL_DB_API DynamicProperty : public PropertyResult {
 public:
  // Result and its codes (Ok, NoValue, InvalidValue, TypeMismatch, NotAvailable) come from
  // PropertyResult.

  // The property `key` of `object`. With `lookUp`, the definitions are found in `library` for
  // the object's class and its per-instance sets (names and namespaces compared without
  // regard to case; a property definition in any matching set wins over value definitions).
  // The key stays as given: it names the stored value. The library is not kept.
  DynamicProperty(const std::shared_ptr<ILibrary>& library, const OdRxObjectPtr& object,
                  const PropertyKey& key, bool lookUp, const OdString& filter);
  // The property `definition` of `set` (the key is the definition's; empty without one).
  DynamicProperty(const OdRxObjectPtr& object,
                  const std::shared_ptr<IPropertyDefinition>& definition,
                  const std::shared_ptr<IPropertySet>& set);
  DynamicProperty(const OdRxObjectPtr& object, const std::shared_ptr<IValueDefinition>& definition,
                  const std::shared_ptr<IPropertySet>& set);
  // An attribute of an attribute set.
  DynamicProperty(const OdRxObjectPtr& object, const std::shared_ptr<IAttributeSet>& set,
                  const std::shared_ptr<IPropertyDefinition>& attribute);
  // The property or value definition `key` names in `library` (types PropertyDefinition and
  // ValueDefinition only); the empty key and no definition otherwise.
  DynamicProperty(const std::shared_ptr<ILibrary>& library, const OdRxObjectPtr& object,
                  const ObjectKey& key);
  DynamicProperty(const DynamicProperty&);
  DynamicProperty(DynamicProperty&&) noexcept;
  DynamicProperty& operator=(const DynamicProperty&);
  DynamicProperty& operator=(DynamicProperty&&) noexcept;
  ~DynamicProperty();

  const PropertyKey& propertyKey() const { return m_key; }
  const OdRxObjectPtr& object() const { return m_object; }
  std::shared_ptr<IPropertySet> propertySet() const;
  std::shared_ptr<IAttributeSet> attributeSet() const;
  std::shared_ptr<IPropertyDefinition> propertyDefinition() const;
  std::shared_ptr<IValueDefinition> valueDefinition() const;
  std::shared_ptr<IPropertyDefinition> attribute() const;
  // The property definition, else the value definition (never the attribute).
  std::shared_ptr<IAbstractDefinition> abstractDefinition() const;

  // The stored property; empty without an object or store, or for a property with a value
  // definition. The const form checks that the object may be read; the other marks it
  // modified (so it needs the object open for write). Both cast the stored value once to
  // the definition's type (castProperty).
  std::shared_ptr<const DbProperty> property() const;
  std::shared_ptr<DbProperty> property();
  // Once per DynamicProperty, while the object is open for write: a stored value whose type
  // is not the property definition's is brought to that type by the store. On an object
  // open for read it waits for a later call that may change the object.
  void castProperty() const;
  // The stored property, or a new one of the definition's type stored under the key.
  std::shared_ptr<DbProperty> createProperty();
  // Stores `property` under the key (marks the object modified).
  void setProperty(const std::shared_ptr<DbProperty>& property);

  // The stored property's type, else the definition's (property, value, attribute), else the
  // empty type.
  DbPropertyType type() const;
  // A definition, a stored value or an attribute.
  bool exists() const;
  // A stored value that is set.
  bool isSet() const;
  // Removes the stored value; false without a store (or when nothing was stored).
  bool resetValue();

  // The value: the stored one, else the definition's default, else the value definition's
  // computation in `context` (a DynamicPropertyContext naming an entity). The output is
  // reset to its empty value for NoValue, NotAvailable and failed computations; left as it
  // was when the definition's type is not T or the context is unusable (TypeMismatch).
  template <class T>
  Result getValue(T& value, const OdRxObject* context = nullptr) const;
  template <class T>
  Result setValue(const T& value);

  // The key string, PropertyKey::str().
  const OdString& keyString() const { return m_keyString; }

 private:
  std::shared_ptr<const DbProperty> property_(const OdRxObject* object) const;
  // The same with the object's store at hand (one store per call of a value member).
  std::shared_ptr<DbProperty> storedIn(DbProperties* store) const;
  void castIn(DbProperties* store) const;
  void lookUpDefinitions(const std::shared_ptr<ILibrary>& library, const OdString& filter);

  OdRxObjectPtr m_object;
  PropertyKey m_key;
  std::shared_ptr<IPropertyDefinition> m_propertyDefinition;
  std::shared_ptr<IValueDefinition> m_valueDefinition;
  std::shared_ptr<IPropertySet> m_propertySet;
  std::shared_ptr<IPropertyDefinition> m_attribute;
  std::shared_ptr<IAttributeSet> m_attributeSet;
  mutable bool m_castDone = false;
  OdString m_keyString;  // m_key.str(), made once
};

}  // namespace ol_db
