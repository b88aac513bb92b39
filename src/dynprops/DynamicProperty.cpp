/*
 * Represents one named property of one object: a key, plus whichever of an attribute, a property
 * definition with its set, or a value definition was found for it. The value itself lives in the
 * object's DbProperties store under the key's string form. Reads try the stored value first, then
 * the property definition's default, then a value definition that computes the value from a
 * DynamicPropertyContext. Before a stored value of a property definition is read or written,
 * castIn converts it once to the definition's type, but only while the object can be written. The
 * end of the file instantiates getValue and setValue for every type in DynamicValueTypes.
 */
#include "ol_db/DynamicProperty.h"

#include <limits>
#include <tuple>
#include <type_traits>

#include "od/DbObject.h"
#include "AttributeSets.h"
#include "ol_db/DynamicPropertyContext.h"
#include "ol_db/DynamicValueTypes.h"
#include "ol_db/ILibrary.h"
#include "ol_db/NameOrder.h"
#include "tdx/DbProperties.h"
#include "tdx/DbProperty.h"

namespace ol_db {
namespace {

bool sameName(const OdString& a, const OdString& b) { return compareNamesNoCase(a, b) == 0; }

// The definition's default for T: bool, the integer types (through int), double and text.
template <class T>
bool readDefault(const IPropertyDefinition& def, T& out) {
  // bool, double and OdString ask the definition directly. Other integer types go through an int
  // default and a range check, and any other type has no default.
  if constexpr (std::is_same<T, bool>::value || std::is_same<T, double>::value ||
                std::is_same<T, OdString>::value) {
    return def.defaultValue(out);
  } else if constexpr (std::is_integral<T>::value) {
    int i = 0;
    if (!def.defaultValue(i)) return false;
    // A default the type cannot hold is no default: wrapped, it would be another number.
    if (i < static_cast<long long>(std::numeric_limits<T>::min()) ||
        (i > 0 && static_cast<unsigned long long>(i) >
                      static_cast<unsigned long long>(std::numeric_limits<T>::max())))
      return false;
    // For T = unsigned char, a default of 300 is above 255 and -1 is below 0, so both give false.
    // A default of 200 passes and is stored as 200.
    out = static_cast<T>(i);
    return true;
  } else {
    (void)def;
    (void)out;
    return false;
  }
}

bool writable(const OdRxObject* object) {
  // An object that is not an OdDbObject counts as writable; an OdDbObject counts as writable only
  // while it is open for write.
  const OdDbObject* dbObject = object && object->isKindOf(OdDbObject::desc())
                                   ? static_cast<const OdDbObject*>(object)
                                   : nullptr;
  return !dbObject || dbObject->isWriteEnabled();
}

}  // namespace

// ---- Construction

DynamicProperty::DynamicProperty(const std::shared_ptr<ILibrary>& library,
                                 const OdRxObjectPtr& object, const PropertyKey& key, bool lookUp,
                                 const OdString& filter)
    : m_object(object), m_key(key), m_keyString(key.str()) {
  // Without lookUp or a library, the element carries only its key, so reads see only the stored
  // value.
  if (lookUp && library) lookUpDefinitions(library, filter);
}

// A null definition gives an empty key, and the key string is taken from that key.
DynamicProperty::DynamicProperty(const OdRxObjectPtr& object,
                                 const std::shared_ptr<IPropertyDefinition>& definition,
                                 const std::shared_ptr<IPropertySet>& set)
    : m_object(object),
      m_key(definition ? PropertyKey(*definition) : PropertyKey()),
      m_propertyDefinition(definition),
      m_propertySet(set),
      m_keyString(m_key.str()) {}

DynamicProperty::DynamicProperty(const OdRxObjectPtr& object,
                                 const std::shared_ptr<IValueDefinition>& definition,
                                 const std::shared_ptr<IPropertySet>& set)
    : m_object(object),
      m_key(definition ? PropertyKey(*definition) : PropertyKey()),
      m_valueDefinition(definition),
      m_propertySet(set),
      m_keyString(m_key.str()) {}

DynamicProperty::DynamicProperty(const OdRxObjectPtr& object,
                                 const std::shared_ptr<IAttributeSet>& set,
                                 const std::shared_ptr<IPropertyDefinition>& attribute)
    : m_object(object),
      m_key(attribute ? PropertyKey(*attribute) : PropertyKey()),
      m_attribute(attribute),
      m_attributeSet(set),
      m_keyString(m_key.str()) {}

// Looks the definition up by the key's id. A key of any other type, or an id the library does not
// know, leaves the key empty and sets no definition.
DynamicProperty::DynamicProperty(const std::shared_ptr<ILibrary>& library,
                                 const OdRxObjectPtr& object, const ObjectKey& key)
    : m_object(object) {
  if (!library) return;
  if (key.type.type() == ObjectTypeWrapper::PropertyDefinition) {
    m_propertyDefinition = std::as_const(*library).propertyDefinition(key.id);
    if (m_propertyDefinition) m_key = PropertyKey(*m_propertyDefinition);
  } else if (key.type.type() == ObjectTypeWrapper::ValueDefinition) {
    m_valueDefinition = std::as_const(*library).valueDefinition(key.id);
    if (m_valueDefinition) m_key = PropertyKey(*m_valueDefinition);
  }
  m_keyString = m_key.str();
}

DynamicProperty::DynamicProperty(const DynamicProperty&) = default;
DynamicProperty::DynamicProperty(DynamicProperty&&) noexcept = default;
DynamicProperty& DynamicProperty::operator=(const DynamicProperty&) = default;
DynamicProperty& DynamicProperty::operator=(DynamicProperty&&) noexcept = default;
DynamicProperty::~DynamicProperty() = default;

void DynamicProperty::lookUpDefinitions(const std::shared_ptr<ILibrary>& library,
                                        const OdString& filter) {
  // The class decides which sets the library gives; with no object the class is null.
  const OdRxClass* cls = m_object ? m_object->isA() : nullptr;
  // Attribute sets first: the first attribute of that name in a set of the key's namespace.
  for (const auto& set : attributeSetsFor(*library, cls, filter)) {
    if (!set || !sameName(set->namespaceName(), m_key.ns())) continue;
    for (const auto& attribute : set->attributes()) {
      if (attribute && sameName(attribute->name(), m_key.name())) {
        m_attribute = attribute;
        m_attributeSet = set;
        break;
      }
    }
    if (m_attribute && m_attributeSet) break;
  }

  // Instance property sets recorded in the object's store are passed along with the class and the
  // filter, as when the list is built.
  OdArray<OdString> instanceSets;
  if (const std::shared_ptr<const DbProperties> store =
          DbProperties::get(std::as_const(m_object).get()))
    instanceSets = store->instancePropertySets();
  ILibrary::PropertySets sets;
  library->propertySets(sets, cls, instanceSets, filter);
  for (const auto& set : sets) {
    if (!set || !sameName(set->namespaceName(), m_key.ns())) continue;
    bool found = false;
    // In each set of the key's namespace, a property definition is tried before a value
    // definition. A property-definition match ends the search over all sets.
    for (const auto& def : set->propertyDefinitions()) {
      if (def && sameName(def->name(), m_key.name())) {
        m_propertyDefinition = def;
        m_propertySet = set;
        found = true;
        break;
      }
    }
    if (found) break;
    for (const auto& def : set->valueDefinitions()) {
      if (def && sameName(def->name(), m_key.name())) {
        m_valueDefinition = def;
        m_propertySet = set;
        break;
      }
    }
  }
}

// ---- Accessors

std::shared_ptr<IPropertySet> DynamicProperty::propertySet() const { return m_propertySet; }
std::shared_ptr<IAttributeSet> DynamicProperty::attributeSet() const { return m_attributeSet; }
std::shared_ptr<IPropertyDefinition> DynamicProperty::propertyDefinition() const {
  return m_propertyDefinition;
}
std::shared_ptr<IValueDefinition> DynamicProperty::valueDefinition() const {
  return m_valueDefinition;
}
std::shared_ptr<IPropertyDefinition> DynamicProperty::attribute() const { return m_attribute; }

// A property definition is returned in preference to a value definition when both are set.
std::shared_ptr<IAbstractDefinition> DynamicProperty::abstractDefinition() const {
  if (m_propertyDefinition) return m_propertyDefinition;
  return m_valueDefinition;
}

// ---- Store access

std::shared_ptr<const DbProperty> DynamicProperty::property_(const OdRxObject* object) const {
  // A value definition computes its value, so no stored entry is read for it.
  if (m_valueDefinition) return nullptr;
  const std::shared_ptr<const DbProperties> store = DbProperties::get(object);
  return store ? store->getProperty(keyString()) : nullptr;
}

std::shared_ptr<DbProperty> DynamicProperty::storedIn(DbProperties* store) const {
  if (m_valueDefinition || !store) return nullptr;
  return store->getProperty(m_keyString);
}

// The first read casts the stored value to the definition's type if the object is writable. After
// the cast, when there is no property definition, or when the object is read-only, the stored
// value is returned as it is.
std::shared_ptr<const DbProperty> DynamicProperty::property() const {
  if (!m_object) return nullptr;
  DbProperties::checkReadability(m_object.get());
  if (m_castDone || !m_propertyDefinition || !writable(m_object.get()))
    return property_(static_cast<const OdRxObject*>(m_object.get()));
  const std::shared_ptr<DbProperties> store = DbProperties::get(m_object.get());
  castIn(store.get());
  return storedIn(store.get());
}

// Marks the object modified before fetching, because the caller receives a property it can change.
std::shared_ptr<DbProperty> DynamicProperty::property() {
  if (!m_object) return nullptr;
  DbProperties::markAsModified(m_object.get());
  const std::shared_ptr<DbProperties> store = DbProperties::get(m_object.get());
  castIn(store.get());
  return storedIn(store.get());
}

// Performs the same cast that the const property() would, for callers that do not need the value.
void DynamicProperty::castProperty() const {
  if (m_castDone || !m_propertyDefinition || !m_object || !writable(m_object.get())) return;
  castIn(DbProperties::get(m_object.get()).get());
}

void DynamicProperty::castIn(DbProperties* store) const {
  if (m_castDone || !m_propertyDefinition || !store) return;
  // The store's cast changes the object: an object open for read is cast by the first call
  // that may change it, so reading never fails for want of write access.
  if (!writable(m_object.get())) return;
  // The flag is set before the type checks, so an invalid definition type or an already matching
  // stored type is not checked again on later calls.
  m_castDone = true;
  const DbPropertyType type = m_propertyDefinition->dbType();
  if (!type.isValid()) return;
  const std::shared_ptr<const DbProperty> stored = std::as_const(*store).getProperty(m_keyString);
  // The store casts only a stored value of another type, or a key with no stored value.
  if (stored && stored->type() == type) return;
  store->castProperty(m_keyString, type);
}

std::shared_ptr<DbProperty> DynamicProperty::createProperty() {
  // An existing stored value is returned as it is, after the cast.
  if (std::shared_ptr<DbProperty> existing = property()) return existing;
  const std::shared_ptr<DbProperties> store = DbProperties::get(m_object.get());
  if (!store || !m_propertyDefinition) return nullptr;
  const DbPropertyType type = m_propertyDefinition->dbType();
  if (!type.isValid()) return nullptr;
  // Creates a fresh property of the definition's type and stores it under the key string. Returns
  // null if creating or storing fails.
  std::shared_ptr<DbProperty> created = type.createProperty();
  if (!created || !store->setProperty(keyString(), created)) return nullptr;
  return created;
}

void DynamicProperty::setProperty(const std::shared_ptr<DbProperty>& property) {
  const std::shared_ptr<DbProperties> store = DbProperties::get(m_object.get());
  if (!store) return;
  // Unlike setValue, this makes no definition or type check, and marks the object modified only
  // when the object has a store.
  DbProperties::markAsModified(m_object.get());
  store->setProperty(keyString(), property);
}

DbPropertyType DynamicProperty::type() const {
  // The stored value's type comes first, then the property definition, the value definition and
  // the attribute, in that order. An element with none of these gives the default DbPropertyType.
  if (const std::shared_ptr<const DbProperty> stored = property()) return stored->type();
  if (m_propertyDefinition) return m_propertyDefinition->dbType();
  if (m_valueDefinition) return m_valueDefinition->dbType();
  if (m_attribute) return m_attribute->dbType();
  return DbPropertyType();
}

bool DynamicProperty::exists() const {
  // The store is read only when neither definition is set, and then no cast is made.
  return m_propertyDefinition || m_valueDefinition || property() || m_attribute;
}

bool DynamicProperty::isSet() const {
  const std::shared_ptr<const DbProperty> stored = property();
  return stored && stored->isSet();
}

// Resets by key string whatever definitions the element has. Returns false when the object has no
// store or the store's reset returns false.
bool DynamicProperty::resetValue() {
  const std::shared_ptr<DbProperties> store = DbProperties::get(m_object.get());
  return store && store->resetProperty(keyString());
}

// ---- Values

template <class T>
DynamicProperty::Result DynamicProperty::getValue(T& value, const OdRxObject* context) const {
  // A stored value that cannot be read as T is reported as a type mismatch and does not fall back
  // to the default.
  if (const std::shared_ptr<const DbProperty> stored = property()) {
    if (stored->get(value)) return Ok;
    value = T();
    return TypeMismatch;
  }
  if (m_propertyDefinition) {
    // The default is used only when T is exactly the definition's type. For example, an int
    // definition asked for getValue<double> gives TypeMismatch even if it has a default.
    if (m_propertyDefinition->dbType() != DbPropertyType::get<T>()) return TypeMismatch;
    T fallback{};
    if (readDefault(*m_propertyDefinition, fallback)) {
      value = fallback;
      return Ok;
    }
    value = T();
    return NoValue;
  }
  // There is no stored value, no property definition and no value definition, so nothing can be
  // read.
  if (!m_valueDefinition) {
    value = T();
    return NotAvailable;
  }
  const OdRxClass* contextClass = DynamicPropertyContext::desc();
  // A value definition needs a DynamicPropertyContext whose entity is not null, and T must be
  // exactly the definition's type.
  if (!context || !contextClass || !context->isA()->isDerivedFrom(contextClass) ||
      !static_cast<const DynamicPropertyContext*>(context)->entity() ||
      m_valueDefinition->dbType() != DbPropertyType::get<T>())
    return TypeMismatch;
  const OdDbObjectPtr object(m_object.get());  // OdError_NotThatKindOfClass for no drawing object
  // The value definition computes the value from the object and the context; any result other than
  // Ok leaves value as T().
  const Result computed = m_valueDefinition->value(value, object, context);
  if (computed != Ok) value = T();
  return computed;
}

template <class T>
DynamicProperty::Result DynamicProperty::setValue(const T& value) {
  const std::shared_ptr<DbProperties> store =
      m_object ? DbProperties::get(m_object.get()) : nullptr;
  if (!store) return NotAvailable;
  // acceptsValue runs first, so a refused value gives InvalidValue even when its type is also
  // wrong.
  if (m_propertyDefinition && !m_propertyDefinition->acceptsValue(value)) return InvalidValue;
  // Settle the type before anything is marked modified: a refused value changes nothing.
  const DbPropertyType wanted = DbPropertyType::get<T>();
  const DbPropertyType defined =
      m_propertyDefinition ? m_propertyDefinition->dbType() : DbPropertyType();
  if (defined.isValid()) {
    if (defined != wanted) return TypeMismatch;
  } else {
    const std::shared_ptr<const DbProperty> stored =
        m_valueDefinition ? nullptr : std::as_const(*store).getProperty(m_keyString);
    // Without a valid defined type, an existing stored value must already be of type T. With
    // nothing stored, only an element with no property definition may go on. For example,
    // setValue(2.5) on a key with no definition and no stored value stores a new
    // DbPropertyContainer<double>.
    if (stored ? stored->type() != wanted : m_propertyDefinition != nullptr) return TypeMismatch;
  }
  DbProperties::markAsModified(m_object.get());
  // The cast puts the stored value into the definition's type before set is tried on it.
  castIn(store.get());
  if (std::shared_ptr<DbProperty> stored = storedIn(store.get()))
    return stored->set(value) ? Ok : TypeMismatch;
  std::shared_ptr<DbProperty> created;
  if (m_propertyDefinition)
    created = defined.createProperty();
  else
    created = std::make_shared<DbPropertyContainer<T>>();
  if (!created || !created->set(value)) return TypeMismatch;
  // NotAvailable here means the store refused the new entry.
  return store->setProperty(keyString(), created) ? Ok : NotAvailable;
}

// getValue and setValue for every value type, from the one list: taking their addresses in a
// table that is instantiated here (with external linkage, so that it is kept) makes the module
// define and export all 2 x 95.
namespace instantiation {
template <class List>
struct ValueTypeMembers;
template <class... Ts>
struct ValueTypeMembers<tdx::DbTypeList<Ts...>> {
  // Holds one member pointer per listed type for getValue, then one per type for setValue, in list
  // order.
  static const std::tuple<decltype(&DynamicProperty::getValue<Ts>)...,
                          decltype(&DynamicProperty::setValue<Ts>)...>
      table;
};
template <class... Ts>
const std::tuple<decltype(&DynamicProperty::getValue<Ts>)...,
                 decltype(&DynamicProperty::setValue<Ts>)...>
    ValueTypeMembers<tdx::DbTypeList<Ts...>>::table{&DynamicProperty::getValue<Ts>...,
                                                    &DynamicProperty::setValue<Ts>...};
template struct ValueTypeMembers<DynamicValueTypes>;
}  // namespace instantiation

}  // namespace ol_db
