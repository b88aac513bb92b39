#pragma once
// The abstract library interfaces: how the dynamic properties see a library and its property
// model (namespaces, sets, property and value definitions, units) without the domain
// library's classes. Each interface but IAttributeSet has one implementation in the module
// that forwards to the orvilib object it wraps; ILibrary's forwards to the library wrapper
// (ol_db::Library) and holds it weakly, so an ILibrary never keeps a library alive: once the
// wrapper is gone every operation does nothing and gives its empty result.
//
// Objects are made by the static create functions and held by std::shared_ptr; create of a
// null object (or an empty wrapper) gives an empty pointer. The destructors are protected and
// not virtual: an object dies through the control block create made for its concrete class.
//
// The order of the virtual operations below is their slot order and is kept: other modules
// are built against it. The two per-type families (IPropertyDefinition::acceptsValue,
// IValueDefinition::value) have one overload per type of DefinitionOverloadTypes, made from
// that list: the first type of the list takes the last slot of the family.
//
// An operation given an interface object that wraps no domain object of the expected class
// does nothing and gives its empty result. Exceptions of the domain library pass through.
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "od/DbObject.h"
#include "od/OdArray.h"
#include "od/OdString.h"
#include "ol_db/DynamicValueTypes.h"
#include "ol_db/Export.h"
#include "ol_db/ObjectKey.h"
#include "ol_db/PropertyResult.h"
#include "ol_db/PropertyType.h"
#include "tdx/DbPropertyType.h"

class OdDbDatabase;
class OdRxClass;
class OdRxObject;

namespace orvilib {
class Object;
class PropertyDefinition;
class PropertyNamespace;
class PropertySet;
class Unit;
class ValueDefinition;
}  // namespace orvilib

namespace ol_db {

class ILibrary;
class IPropertyNamespace;
class Library;
class IUnit;

using RemoveResult = orvilib::RemoveResult;

class OL_DB_API IUnit : public std::enable_shared_from_this<IUnit> {
 public:
  template <class T>
  static std::shared_ptr<IUnit> create(const T* unit);

  virtual const OdString& label() const = 0;
  // The name of the unit's measure ("LENGTH").
  virtual const OdString& measureName() const = 0;
  virtual orvilib::Object* object() const = 0;

 protected:
  ~IUnit() = default;
};

class OL_DB_API IPropertyNamespace : public std::enable_shared_from_this<IPropertyNamespace> {
 public:
  template <class T>
  static std::shared_ptr<IPropertyNamespace> create(const T* ns);

  virtual const OdString& label() const = 0;
  virtual void setLabel(const OdString& label) = 0;
  // The label when it has one, otherwise the name.
  virtual OdString displayName() const = 0;
  virtual const OdString& name() const = 0;
  virtual bool visible() const = 0;
  virtual void setVisible(bool visible) = 0;
  virtual bool editable() const = 0;
  virtual unsigned int id() const = 0;
  virtual orvilib::Object* object() const = 0;

 protected:
  ~IPropertyNamespace() = default;
};

// What property and value definitions share.
class OL_DB_API IAbstractDefinition : public std::enable_shared_from_this<IAbstractDefinition> {
 public:
  // 0 without an object.
  virtual unsigned int id() const = 0;
  virtual bool visible() const = 0;
  // Whether the definition's namespace is visible.
  virtual bool namespaceVisible() const = 0;
  virtual bool hasLabel() const = 0;
  virtual const OdString& label() const = 0;
  virtual const OdString& namespaceName() const = 0;
  virtual const OdString& name() const = 0;
  virtual const OdString& description() const = 0;
  // The label when it has one, otherwise the name.
  virtual OdString displayName() const = 0;
  // {0, 0} without an object; a map's value element is not part of it (see dbType).
  virtual PropertyType type() const = 0;
  // The entity store's type of the values (dbPropertyTypeOf of the domain type).
  virtual DbPropertyType dbType() const = 0;
  virtual std::shared_ptr<IUnit> unit() const = 0;
  // Definitions of a library can always be edited here: false.
  virtual bool isReadOnly() const = 0;
  // Definitions have no palette category of their own here: the empty text.
  virtual const OdString& category() const = 0;
  // ObjectTypeWrapper::PropertyDefinition or ::ValueDefinition.
  virtual ObjectTypeWrapper::ObjectType objectType() const = 0;
  virtual void setLabel(const OdString& label) = 0;
  virtual void clearLabel() = 0;
  virtual void setName(const OdString& name) = 0;
  virtual void setDescription(const OdString& description) = 0;
  // The two numbers; a map's value element becomes 0.
  virtual void setType(const PropertyType& type) = 0;
  virtual orvilib::Object* object() const = 0;

 protected:
  ~IAbstractDefinition() = default;
};

class IPropertyDefinition;
class IValueDefinition;

namespace detail {

// The operations of a property definition that come before its acceptsValue family.
class OL_DB_API PropertyDefinitionOps : public IAbstractDefinition {
 public:
  virtual const OdString& typeSpec() const = 0;
  // No list of allowed values here: false, and null.
  virtual bool hasValueList() const = 0;
  virtual const std::vector<OdString>* valueList() const = 0;
  // The definition's default of that type: true and `out` set when it has one.
  virtual bool defaultValue(bool& out) const = 0;
  // Every integer type reads its default through this one.
  virtual bool defaultValue(int& out) const = 0;
  virtual bool defaultValue(double& out) const = 0;
  virtual bool defaultValue(OdString& out) const = 0;
  virtual void setTypeSpec(const OdString& typeSpec) = 0;

 protected:
  ~PropertyDefinitionOps() = default;
};

// The operations of a value definition that come before its value family.
class OL_DB_API ValueDefinitionOps : public IAbstractDefinition {
 public:
  virtual const OdString& valueSpec() const = 0;
  virtual void setValueSpec(const OdString& valueSpec) = 0;
  // Forgets a computed value; nothing is kept between calls here.
  virtual void invalidate() = 0;
  // A unit interface wrapping a domain unit; anything else is ignored.
  virtual void setUnit(const std::shared_ptr<IUnit>& unit) = 0;
  // Values are computed on every call here: false, and null.
  virtual bool isCached() const = 0;
  virtual const OdRxObject* evaluator() const = 0;

 protected:
  ~ValueDefinitionOps() = default;
};

// `virtual bool acceptsValue(const T&) const` for every T of the list, on top of Base. Each
// level derives from the rest of the list, so the first type takes the last slot. A
// definition that does not restrict its values keeps the answer given here: true.
template <class Base, class List>
class AcceptsValueFamily;
template <class Base, class T>
class AcceptsValueFamily<Base, tdx::DbTypeList<T>> : public Base {
 public:
  virtual bool acceptsValue(const T&) const { return true; }

 protected:
  ~AcceptsValueFamily() = default;
};
template <class Base, class T, class... Rest>
class AcceptsValueFamily<Base, tdx::DbTypeList<T, Rest...>>
    : public AcceptsValueFamily<Base, tdx::DbTypeList<Rest...>> {
 public:
  using AcceptsValueFamily<Base, tdx::DbTypeList<Rest...>>::acceptsValue;
  virtual bool acceptsValue(const T&) const { return true; }

 protected:
  ~AcceptsValueFamily() = default;
};

// `virtual PropertyResult::Result value(T&, const OdDbObjectPtr&, const OdRxObject*) const`
// for every T of the list, laid out like AcceptsValueFamily. A definition that computes no
// value of a type keeps the answer given here: TypeMismatch.
template <class Base, class List>
class ValueFamily;
template <class Base, class T>
class ValueFamily<Base, tdx::DbTypeList<T>> : public Base {
 public:
  virtual PropertyResult::Result value(T&, const OdDbObjectPtr&, const OdRxObject*) const {
    return PropertyResult::TypeMismatch;
  }

 protected:
  ~ValueFamily() = default;
};
template <class Base, class T, class... Rest>
class ValueFamily<Base, tdx::DbTypeList<T, Rest...>>
    : public ValueFamily<Base, tdx::DbTypeList<Rest...>> {
 public:
  using ValueFamily<Base, tdx::DbTypeList<Rest...>>::value;
  virtual PropertyResult::Result value(T&, const OdDbObjectPtr&, const OdRxObject*) const {
    return PropertyResult::TypeMismatch;
  }

 protected:
  ~ValueFamily() = default;
};

}  // namespace detail

// A property whose value is stored on entities. acceptsValue(value) answers whether the
// definition takes that value; the dynamic properties ask it before storing one.
class OL_DB_API IPropertyDefinition
    : public detail::AcceptsValueFamily<detail::PropertyDefinitionOps, DefinitionOverloadTypes> {
 public:
  template <class T>
  static std::shared_ptr<IPropertyDefinition> create(const T* definition);

  // shared_from_this typed as this interface. A second enable_shared_from_this base would
  // make the one of IAbstractDefinition ambiguous, and std::shared_ptr would then set
  // neither; so this one is derived from it.
  std::shared_ptr<IPropertyDefinition> shared_from_this() {
    return std::static_pointer_cast<IPropertyDefinition>(IAbstractDefinition::shared_from_this());
  }
  std::shared_ptr<const IPropertyDefinition> shared_from_this() const {
    return std::static_pointer_cast<const IPropertyDefinition>(
        IAbstractDefinition::shared_from_this());
  }

 protected:
  ~IPropertyDefinition() = default;
};

// A property whose value is computed for an object (value(out, object, context)).
class OL_DB_API IValueDefinition
    : public detail::ValueFamily<detail::ValueDefinitionOps, DefinitionOverloadTypes> {
 public:
  template <class T>
  static std::shared_ptr<IValueDefinition> create(const T* definition);

  std::shared_ptr<IValueDefinition> shared_from_this() {
    return std::static_pointer_cast<IValueDefinition>(IAbstractDefinition::shared_from_this());
  }
  std::shared_ptr<const IValueDefinition> shared_from_this() const {
    return std::static_pointer_cast<const IValueDefinition>(
        IAbstractDefinition::shared_from_this());
  }

 protected:
  ~IValueDefinition() = default;
};

class OL_DB_API IPropertySet : public std::enable_shared_from_this<IPropertySet> {
 public:
  template <class T>
  static std::shared_ptr<IPropertySet> create(const T* set);

  virtual bool visible() const = 0;
  virtual bool hasLabel() const = 0;
  virtual bool perInstance() const = 0;
  virtual const OdString& label() const = 0;
  virtual const OdString& namespaceName() const = 0;
  virtual const OdString& name() const = 0;
  // 0 without an object.
  virtual unsigned int id() const = 0;
  // The label when it has one, otherwise the name.
  virtual OdString displayName() const = 0;
  virtual std::shared_ptr<IPropertyNamespace> propertyNamespace() const = 0;
  // The names of the entity types the set applies to, in their order.
  virtual OdArray<OdString> entityTypes() const = 0;
  virtual orvilib::Object* object() const = 0;
  virtual std::vector<std::shared_ptr<IPropertyDefinition>> propertyDefinitions() const = 0;
  virtual std::vector<std::shared_ptr<IValueDefinition>> valueDefinitions() const = 0;
  virtual void setLabel(const OdString& label) = 0;
  virtual void setName(const OdString& name) = 0;
  virtual void setVisible(bool visible) = 0;
  virtual void setPerInstance(bool perInstance) = 0;
  // False when the set has that entity type already.
  virtual bool insertEntityType(const OdString& name) = 0;
  virtual void removeEntityType(const OdString& name) = 0;
  // A new definition of the set's namespace, appended; stored when the set is saved.
  virtual std::shared_ptr<IPropertyDefinition> appendPropertyDefinition(
      const OdString& name, const PropertyType& type) = 0;
  virtual std::shared_ptr<IValueDefinition> appendValueDefinition(const OdString& name,
                                                                  const PropertyType& type) = 0;
  // Takes the definition out of the set; it stays in the library.
  virtual void removeDefinition(std::shared_ptr<IPropertyDefinition> definition) = 0;
  virtual void removeDefinition(std::shared_ptr<IValueDefinition> definition) = 0;
  // Swaps two positions; false when either is out of range.
  virtual bool swapPropertyDefinitions(std::size_t a, std::size_t b) = 0;
  virtual bool swapValueDefinitions(std::size_t a, std::size_t b) = 0;
  virtual void clearDefinitions() = 0;
  // The same as clearDefinitions.
  virtual void removeAllDefinitions() = 0;
  // Stores the set (and its new definitions) in the library `library` wraps; nothing when it
  // wraps none.
  virtual void save(std::shared_ptr<ILibrary> library) = 0;

 protected:
  ~IPropertySet() = default;
};

// A named group of attribute definitions that belongs to a namespace, like a property set.
// The module's libraries have none; other implementations may.
class OL_DB_API IAttributeSet : public std::enable_shared_from_this<IAttributeSet> {
 public:
  virtual unsigned int id() const = 0;
  virtual bool visible() const = 0;
  virtual bool hasLabel() const = 0;
  virtual const OdString& label() const = 0;
  virtual const OdString& namespaceName() const = 0;
  virtual const OdString& name() const = 0;
  virtual OdString displayName() const = 0;
  virtual OdArray<OdString> entityTypes() const = 0;
  virtual std::shared_ptr<IPropertyNamespace> propertyNamespace() const = 0;
  virtual orvilib::Object* object() const = 0;
  virtual bool perInstance() const = 0;
  virtual std::vector<std::shared_ptr<IPropertyDefinition>> attributes() const = 0;
  virtual void setVisible(bool visible) = 0;

 protected:
  ~IAttributeSet() = default;
};

class OL_DB_API ILibrary : public std::enable_shared_from_this<ILibrary> {
 public:
  using PropertySets = std::vector<std::shared_ptr<IPropertySet>>;
  using PropertyNamespaces = std::vector<std::shared_ptr<IPropertyNamespace>>;
  using AttributeSets = std::vector<std::shared_ptr<IAttributeSet>>;

  // Holds `lib` weakly; empty for an empty `lib`. Made for L = ol_db::Library.
  template <class L>
  static std::shared_ptr<ILibrary> create(std::shared_ptr<L> lib);
  // The wrapper this interface forwards to: empty when it is gone, or when this is not the
  // module's implementation over an L. Made for L = ol_db::Library.
  template <class L>
  std::shared_ptr<L> library() const;

  // Lists append to `out`, in the library's order.
  // The sets of namespace `ns`, asked of the library itself.
  virtual void propertySets(PropertySets& out,
                            const std::shared_ptr<IPropertyNamespace>& ns) const = 0;
  // The sets that apply to entity class `cls` (the wrapper's index). `filter` is not used.
  virtual void propertySets(PropertySets& out, const OdRxClass* cls,
                            const OdString& filter) const = 0;
  // The same, leaving out the per-instance sets whose key string is not among `names`.
  virtual void propertySets(PropertySets& out, const OdRxClass* cls, const OdArray<OdString>& names,
                            const OdString& filter) const = 0;
  // Attribute sets: the module's libraries have none, so these give nothing.
  virtual void attributeSets(AttributeSets& out, std::shared_ptr<IPropertyNamespace> ns) const = 0;
  virtual void attributeSets(AttributeSets& out, const OdRxClass* cls) const = 0;
  virtual void attributeSets(AttributeSets& out, const OdString& filter) const = 0;
  // The namespaces that own at least one set, in name order.
  virtual void usedPropertyNamespaces(PropertyNamespaces& out) const = 0;
  // Every namespace of the library.
  virtual void propertyNamespaces(PropertyNamespaces& out) const = 0;
  virtual std::shared_ptr<IPropertySet> propertySet(const OdString& name,
                                                    unsigned int namespaceId) const = 0;
  // By id: the const form through the wrapper (empty for id 0 without asking), the other
  // from the library directly. Both give the same object.
  virtual std::shared_ptr<IPropertySet> propertySet(unsigned int id) const = 0;
  virtual std::shared_ptr<IPropertySet> propertySet(unsigned int id) = 0;
  virtual std::shared_ptr<IPropertyNamespace> propertyNamespace(unsigned int id) const = 0;
  virtual std::shared_ptr<IPropertyNamespace> propertyNamespace(unsigned int id) = 0;
  virtual std::shared_ptr<IPropertyDefinition> propertyDefinition(unsigned int id) const = 0;
  virtual std::shared_ptr<IPropertyDefinition> propertyDefinition(unsigned int id) = 0;
  virtual std::shared_ptr<IValueDefinition> valueDefinition(unsigned int id) const = 0;
  virtual std::shared_ptr<IValueDefinition> valueDefinition(unsigned int id) = 0;
  // A name no set (property definition, value definition) of namespace `ns` has yet: `name`
  // when free, else NAME-2, NAME-3, ... (Library::uniqueName). `name` when there is nothing
  // to ask.
  virtual OdString uniqueSetName(const std::shared_ptr<IPropertyNamespace>& ns,
                                 const OdString& name) const = 0;
  virtual OdString uniquePropertyDefinitionName(const std::shared_ptr<IPropertyNamespace>& ns,
                                                const OdString& name) const = 0;
  virtual OdString uniqueValueDefinitionName(const std::shared_ptr<IPropertyNamespace>& ns,
                                             const OdString& name) const = 0;
  // The library's default unit of measure `measure`.
  virtual std::shared_ptr<IUnit> defaultUnit(const OdString& measure) const = 0;
  // Attribute sets: nothing here.
  virtual void add(const std::shared_ptr<IAttributeSet>& attributes) = 0;
  // Copies the object into this library (its own save into this library).
  virtual void add(const std::shared_ptr<IPropertyNamespace>& ns) = 0;
  virtual void add(const std::shared_ptr<IPropertySet>& set) = 0;
  virtual void add(const std::shared_ptr<IValueDefinition>& definition) = 0;
  virtual void add(const std::shared_ptr<IPropertyDefinition>& definition) = 0;
  // Attribute sets: nothing here.
  virtual void update(const std::shared_ptr<IAttributeSet>& attributes) = 0;
  // Stores the changes of an object of this library.
  virtual void update(const std::shared_ptr<IPropertyNamespace>& ns) = 0;
  virtual void update(const std::shared_ptr<IPropertySet>& set) = 0;
  virtual void update(const std::shared_ptr<IValueDefinition>& definition) = 0;
  virtual void update(const std::shared_ptr<IPropertyDefinition>& definition) = 0;
  // Rebuilds the wrapper's indexes (Library::reload).
  virtual void reload() = 0;
  // Attribute sets: refused (orvilib::kRefused), nothing removed.
  virtual RemoveResult remove(const std::shared_ptr<IAttributeSet>& attributes) = 0;
  // The library's removal result; orvilib::kNotFound when the wrapper is gone or the argument
  // wraps no definition of that kind.
  virtual RemoveResult remove(const std::shared_ptr<IValueDefinition>& definition) = 0;
  virtual RemoveResult remove(const std::shared_ptr<IPropertyDefinition>& definition) = 0;
  // Removes the objects `keys` name in one go, each with its result under its key. When the
  // wrapper is gone every key gets orvilib::kNotFound.
  virtual void remove(const std::set<ObjectKey>& keys,
                      std::map<ObjectKey, RemoveResult>& results) = 0;
  // A new set `name` of namespace `ns`, stored.
  virtual std::shared_ptr<IPropertySet> createPropertySet(
      const std::shared_ptr<IPropertyNamespace>& ns, const OdString& name) = 0;
  // Library::importFromXml and exportToXml; 0, respectively nothing, when the wrapper is gone.
  virtual unsigned int importFromXml(const OdString& path, bool replace,
                                     const OdDbDatabase* db) = 0;
  virtual void exportToXml(const OdString& path, unsigned int namespaceIndex) = 0;
  // The file-dialog filter of the XML exchange: "XML Files|xml".
  virtual void fileFilter(OdString& out) const = 0;

 protected:
  ~ILibrary() = default;
};

// The module's implementations, over the domain classes and the library wrapper.
template <>
OL_DB_API std::shared_ptr<IUnit> IUnit::create(const orvilib::Unit* unit);
template <>
OL_DB_API std::shared_ptr<IPropertyNamespace> IPropertyNamespace::create(
    const orvilib::PropertyNamespace* ns);
template <>
OL_DB_API std::shared_ptr<IPropertyDefinition> IPropertyDefinition::create(
    const orvilib::PropertyDefinition* definition);
template <>
OL_DB_API std::shared_ptr<IValueDefinition> IValueDefinition::create(
    const orvilib::ValueDefinition* definition);
template <>
OL_DB_API std::shared_ptr<IPropertySet> IPropertySet::create(const orvilib::PropertySet* set);
template <>
OL_DB_API std::shared_ptr<ILibrary> ILibrary::create(std::shared_ptr<Library> lib);
template <>
OL_DB_API std::shared_ptr<Library> ILibrary::library<Library>() const;

}  // namespace ol_db
