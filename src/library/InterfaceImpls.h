/*
 * Adapts the domain property model (units, namespaces, property and value definitions, property
 * sets) and the library wrapper to the abstract interfaces, as thin null-checking forwarders.
 * Getters that return const OdString& fall back to one shared static empty string, so a reference
 * is always valid. Both definition kinds share a base templated on their interface, domain type
 * and reported object type, and add only their own members. Each adapter exposes its domain object
 * through object(), which is how AbstractLibrary.cpp recovers domain objects from interface
 * arguments. LibraryImpl also caches property-set wrappers per index generation of the wrapper.
 */
#pragma once
// The module's implementations of the abstract library interfaces (ol_db/ILibrary.h). Each
// holds a counted reference to the domain object it wraps (LibraryImpl: a weak reference to
// the library wrapper) and forwards to it; one with no object gives every operation its
// empty result.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "ol_db/ILibrary.h"
#include "ol_db/Library.h"
#include "orvilib/PropertyModel.h"
#include "zrutils/ZrSmartPtr.h"

namespace ol_db {

namespace detail {
// A function-local static, initialised once on first use, so the returned reference never dangles
// the way a temporary's would.
inline const OdString& emptyText() {
  static const OdString s_empty;
  return s_empty;
}

// Whether `obj` is an object of class T (or derived from it).
template <class T>
T* domainAs(orvilib::Object* obj) {
  // Returns the cast pointer rather than a bool, and null for a null `obj`. The static_cast is
  // reached only after isKindOf has matched T's class descriptor.
  return obj && obj->isKindOf(T::desc()) ? static_cast<T*>(obj) : nullptr;
}
}  // namespace detail

template <class T>
class PropertyUnitImpl final : public IUnit {
 public:
  // The constructors take const pointers, as the create functions pass them, but store non-const
  // ones so the setters can change the object.
  explicit PropertyUnitImpl(const T* unit) : m_obj(const_cast<T*>(unit)) {}

  const OdString& label() const override { return m_obj ? m_obj->label() : detail::emptyText(); }
  const OdString& measureName() const override {
    // Kept so that the name outlives this call.
    m_measure = m_obj ? m_obj->measure() : ZrSmartPtr<orvilib::Measure>();
    return m_measure ? m_measure->name() : detail::emptyText();
  }
  orvilib::Object* object() const override { return m_obj.get(); }

 private:
  ZrSmartPtr<T> m_obj;
  mutable ZrSmartPtr<orvilib::Measure> m_measure;
};

template <class T>
class PropertyNamespaceImpl final : public IPropertyNamespace {
 public:
  explicit PropertyNamespaceImpl(const T* ns) : m_obj(const_cast<T*>(ns)) {}

  const OdString& label() const override { return m_obj ? m_obj->label() : detail::emptyText(); }
  void setLabel(const OdString& label) override {
    if (m_obj) m_obj->set_label(label);
  }
  OdString displayName() const override {
    if (!m_obj) return OdString();
    // Returned by value. The label is used when one is set, otherwise the name, and the result is
    // empty with no object.
    return m_obj->has_label() ? m_obj->label() : m_obj->name();
  }
  const OdString& name() const override { return m_obj ? m_obj->name() : detail::emptyText(); }
  bool visible() const override { return m_obj && m_obj->visible(); }
  void setVisible(bool visible) override {
    if (m_obj) m_obj->set_visible(visible);
  }
  bool editable() const override { return m_obj && m_obj->editable(); }
  // With no object, id() reports 0 and the bool getters report false.
  unsigned int id() const override { return m_obj ? m_obj->id() : 0; }
  orvilib::Object* object() const override { return m_obj.get(); }

 private:
  ZrSmartPtr<T> m_obj;
};

// Slots 0..20, shared by property and value definitions.
template <class Interface, class T, ObjectTypeWrapper::ObjectType kType>
class AbstractDefinitionImpl : public Interface {
 public:
  // Reports the same values as the other adapters when it has no object: 0, false, empty text or
  // null.
  explicit AbstractDefinitionImpl(const T* def) : m_obj(const_cast<T*>(def)) {}

  unsigned int id() const override { return m_obj ? m_obj->id() : 0; }
  bool visible() const override { return m_obj && m_obj->visible(); }
  // Fetches the namespace anew on each call. It is false when there is no object or the object has
  // no namespace.
  bool namespaceVisible() const override {
    const ZrSmartPtr<orvilib::PropertyNamespace>& ns = loadNamespace();
    return ns && ns->visible();
  }
  bool hasLabel() const override { return m_obj && m_obj->has_label(); }
  const OdString& label() const override { return m_obj ? m_obj->label() : detail::emptyText(); }
  const OdString& namespaceName() const override {
    const ZrSmartPtr<orvilib::PropertyNamespace>& ns = loadNamespace();
    return ns ? ns->name() : detail::emptyText();
  }
  const OdString& name() const override { return m_obj ? m_obj->name() : detail::emptyText(); }
  const OdString& description() const override {
    return m_obj ? m_obj->description() : detail::emptyText();
  }
  OdString displayName() const override {
    if (!m_obj) return OdString();
    return m_obj->has_label() ? m_obj->label() : m_obj->name();
  }
  PropertyType type() const override {
    // Both types come from the domain type. PropertyType converts it directly, and
    // dbPropertyTypeOf maps it to a DbPropertyType. A default value of each is returned with no
    // object.
    return m_obj ? PropertyType::fromDomain(m_obj->type()) : PropertyType();
  }
  DbPropertyType dbType() const override {
    return m_obj ? dbPropertyTypeOf(m_obj->type()) : DbPropertyType();
  }
  std::shared_ptr<IUnit> unit() const override {
    if (!m_obj) return nullptr;
    // A fresh IUnit wrapper on each call, or null when the definition has no unit.
    const ZrSmartPtr<orvilib::Unit> u = m_obj->unit();
    return IUnit::create(u.get());
  }
  // Constant answers that do not depend on the domain object. The reported object type is the
  // kType template argument, fixed per subclass.
  bool isReadOnly() const override { return false; }
  const OdString& category() const override { return detail::emptyText(); }
  ObjectTypeWrapper::ObjectType objectType() const override { return kType; }
  void setLabel(const OdString& label) override {
    if (m_obj) m_obj->set_label(label);
  }
  void clearLabel() override {
    if (m_obj) m_obj->clear_label();
  }
  void setName(const OdString& name) override {
    if (m_obj) m_obj->set_name(name);
  }
  void setDescription(const OdString& description) override {
    if (m_obj) m_obj->set_description(description);
  }
  void setType(const PropertyType& type) override {
    if (m_obj) m_obj->set_type(type.toDomain());
  }
  orvilib::Object* object() const override { return m_obj.get(); }

 protected:
  // Protected, so this base is destroyed only as part of one of the two final classes below.
  ~AbstractDefinitionImpl() = default;
  // Kept so that names read from the namespace outlive the call.
  const ZrSmartPtr<orvilib::PropertyNamespace>& loadNamespace() const {
    // Refetched on each call, so namespaceName and namespaceVisible reflect the namespace the
    // definition has now. Each call also replaces the reference held from the previous one.
    m_ns = m_obj ? m_obj->property_namespace() : ZrSmartPtr<orvilib::PropertyNamespace>();
    return m_ns;
  }

  ZrSmartPtr<T> m_obj;
  mutable ZrSmartPtr<orvilib::PropertyNamespace> m_ns;
};

template <class T>
// Every value is accepted: the acceptsValue family keeps the interface's answers.
class PropertyDefinitionImpl final
    : public AbstractDefinitionImpl<IPropertyDefinition, T, ObjectTypeWrapper::PropertyDefinition> {
  using Base =
      AbstractDefinitionImpl<IPropertyDefinition, T, ObjectTypeWrapper::PropertyDefinition>;

 public:
  explicit PropertyDefinitionImpl(const T* def) : Base(def) {}

  const OdString& typeSpec() const override {
    return this->m_obj ? this->m_obj->type_spec() : detail::emptyText();
  }
  // This adapter never offers a value list, whatever the domain object holds.
  bool hasValueList() const override { return false; }
  const std::vector<OdString>* valueList() const override { return nullptr; }
  // Each overload is false with no object, and `out` is then left untouched. Otherwise it returns
  // whatever the domain's default_value for that type reports.
  bool defaultValue(bool& out) const override {
    return this->m_obj && this->m_obj->default_value(out);
  }
  bool defaultValue(int& out) const override {
    return this->m_obj && this->m_obj->default_value(out);
  }
  bool defaultValue(double& out) const override {
    return this->m_obj && this->m_obj->default_value(out);
  }
  bool defaultValue(OdString& out) const override {
    return this->m_obj && this->m_obj->default_value(out);
  }
  void setTypeSpec(const OdString& typeSpec) override {
    if (this->m_obj) this->m_obj->set_type_spec(typeSpec);
  }
};

template <class T>
// No value is computed: the value family keeps the interface's answers (TypeMismatch).
class ValueDefinitionImpl final
    : public AbstractDefinitionImpl<IValueDefinition, T, ObjectTypeWrapper::ValueDefinition> {
  using Base = AbstractDefinitionImpl<IValueDefinition, T, ObjectTypeWrapper::ValueDefinition>;

 public:
  explicit ValueDefinitionImpl(const T* def) : Base(def) {}

  const OdString& valueSpec() const override {
    return this->m_obj ? this->m_obj->value_spec() : detail::emptyText();
  }
  void setValueSpec(const OdString& valueSpec) override {
    if (this->m_obj) this->m_obj->set_value_spec(valueSpec);
  }
  // The adapter keeps no evaluator or cached value, so invalidation has nothing to drop, isCached
  // is false and evaluator() is null.
  void invalidate() override {}
  void setUnit(const std::shared_ptr<IUnit>& unit) override {
    // Takes effect only when `unit` wraps a domain Unit and this definition has an object. A null
    // or foreign unit leaves the current unit as it is, rather than clearing it.
    orvilib::Unit* u = unit ? detail::domainAs<orvilib::Unit>(unit->object()) : nullptr;
    if (this->m_obj && u) this->m_obj->set_unit(ZrSmartPtr<orvilib::Unit>(u));
  }
  bool isCached() const override { return false; }
  const OdRxObject* evaluator() const override { return nullptr; }
};

template <class T>
class PropertySetImpl final : public IPropertySet {
 public:
  explicit PropertySetImpl(const T* set) : m_obj(const_cast<T*>(set)) {}

  bool visible() const override { return m_obj && m_obj->visible(); }
  bool hasLabel() const override { return m_obj && m_obj->has_label(); }
  bool perInstance() const override { return m_obj && m_obj->per_instance(); }
  const OdString& label() const override { return m_obj ? m_obj->label() : detail::emptyText(); }
  const OdString& namespaceName() const override {
    // Same pattern as the definitions' namespace lookup: refetched on each call and held in m_ns,
    // so the returned name stays valid until the next call.
    m_ns = m_obj ? m_obj->property_namespace() : ZrSmartPtr<orvilib::PropertyNamespace>();
    return m_ns ? m_ns->name() : detail::emptyText();
  }
  const OdString& name() const override { return m_obj ? m_obj->name() : detail::emptyText(); }
  unsigned int id() const override { return m_obj ? m_obj->id() : 0; }
  OdString displayName() const override {
    if (!m_obj) return OdString();
    return m_obj->has_label() ? m_obj->label() : m_obj->name();
  }
  // The out-of-class members are defined in AbstractLibrary.cpp and instantiated there only for
  // orvilib::PropertySet.
  std::shared_ptr<IPropertyNamespace> propertyNamespace() const override;
  OdArray<OdString> entityTypes() const override;
  orvilib::Object* object() const override { return m_obj.get(); }
  std::vector<std::shared_ptr<IPropertyDefinition>> propertyDefinitions() const override;
  std::vector<std::shared_ptr<IValueDefinition>> valueDefinitions() const override;
  void setLabel(const OdString& label) override {
    if (m_obj) m_obj->set_label(label);
  }
  void setName(const OdString& name) override {
    if (m_obj) m_obj->set_name(name);
  }
  void setVisible(bool visible) override {
    if (m_obj) m_obj->set_visible(visible);
  }
  void setPerInstance(bool perInstance) override {
    if (m_obj) m_obj->set_per_instance(perInstance);
  }
  // False with no object. Otherwise the result is the domain's answer for that name.
  bool insertEntityType(const OdString& name) override {
    return m_obj && m_obj->insert_entity_type(name);
  }
  void removeEntityType(const OdString& name) override {
    if (m_obj) m_obj->remove_entity_type(name);
  }
  std::shared_ptr<IPropertyDefinition> appendPropertyDefinition(const OdString& name,
                                                                const PropertyType& type) override;
  std::shared_ptr<IValueDefinition> appendValueDefinition(const OdString& name,
                                                          const PropertyType& type) override;
  void removeDefinition(std::shared_ptr<IPropertyDefinition> definition) override;
  void removeDefinition(std::shared_ptr<IValueDefinition> definition) override;
  // Positions are passed unchanged to the domain. The result is false with no object, otherwise
  // the domain's answer.
  bool swapPropertyDefinitions(std::size_t a, std::size_t b) override {
    return m_obj && m_obj->swap_property_definitions(a, b);
  }
  bool swapValueDefinitions(std::size_t a, std::size_t b) override {
    return m_obj && m_obj->swap_value_definitions(a, b);
  }
  void clearDefinitions() override {
    if (m_obj) m_obj->clear_definitions();
  }
  // Identical to clearDefinitions, which it forwards to.
  void removeAllDefinitions() override { clearDefinitions(); }
  void save(std::shared_ptr<ILibrary> library) override;

 private:
  ZrSmartPtr<T> m_obj;
  mutable ZrSmartPtr<orvilib::PropertyNamespace> m_ns;
};

template <class L>
class LibraryImpl final : public ILibrary {
 public:
  // The weak reference does not keep the wrapper alive. Each operation locks it first and returns
  // its empty result once it has expired.
  explicit LibraryImpl(const std::shared_ptr<L>& lib) : m_lib(lib) {}

  std::shared_ptr<L> wrapper() const { return m_lib.lock(); }

  void propertySets(PropertySets& out,
                    const std::shared_ptr<IPropertyNamespace>& ns) const override;
  void propertySets(PropertySets& out, const OdRxClass* cls, const OdString& filter) const override;
  void propertySets(PropertySets& out, const OdRxClass* cls, const OdArray<OdString>& names,
                    const OdString& filter) const override;
  // Attribute sets are not supported. These overloads leave `out` unchanged, add and update ignore
  // their argument, and remove answers kRefused.
  void attributeSets(AttributeSets&, std::shared_ptr<IPropertyNamespace>) const override {}
  void attributeSets(AttributeSets&, const OdRxClass*) const override {}
  void attributeSets(AttributeSets&, const OdString&) const override {}
  void usedPropertyNamespaces(PropertyNamespaces& out) const override;
  void propertyNamespaces(PropertyNamespaces& out) const override;
  std::shared_ptr<IPropertySet> propertySet(const OdString& name,
                                            unsigned int namespaceId) const override;
  std::shared_ptr<IPropertySet> propertySet(unsigned int id) const override;
  std::shared_ptr<IPropertySet> propertySet(unsigned int id) override;
  std::shared_ptr<IPropertyNamespace> propertyNamespace(unsigned int id) const override;
  std::shared_ptr<IPropertyNamespace> propertyNamespace(unsigned int id) override;
  std::shared_ptr<IPropertyDefinition> propertyDefinition(unsigned int id) const override;
  std::shared_ptr<IPropertyDefinition> propertyDefinition(unsigned int id) override;
  std::shared_ptr<IValueDefinition> valueDefinition(unsigned int id) const override;
  std::shared_ptr<IValueDefinition> valueDefinition(unsigned int id) override;
  OdString uniqueSetName(const std::shared_ptr<IPropertyNamespace>& ns,
                         const OdString& name) const override;
  OdString uniquePropertyDefinitionName(const std::shared_ptr<IPropertyNamespace>& ns,
                                        const OdString& name) const override;
  OdString uniqueValueDefinitionName(const std::shared_ptr<IPropertyNamespace>& ns,
                                     const OdString& name) const override;
  std::shared_ptr<IUnit> defaultUnit(const OdString& measure) const override;
  void add(const std::shared_ptr<IAttributeSet>&) override {}
  void add(const std::shared_ptr<IPropertyNamespace>& ns) override;
  void add(const std::shared_ptr<IPropertySet>& set) override;
  void add(const std::shared_ptr<IValueDefinition>& definition) override;
  void add(const std::shared_ptr<IPropertyDefinition>& definition) override;
  void update(const std::shared_ptr<IAttributeSet>&) override {}
  void update(const std::shared_ptr<IPropertyNamespace>& ns) override;
  void update(const std::shared_ptr<IPropertySet>& set) override;
  void update(const std::shared_ptr<IValueDefinition>& definition) override;
  void update(const std::shared_ptr<IPropertyDefinition>& definition) override;
  void reload() override;
  RemoveResult remove(const std::shared_ptr<IAttributeSet>&) override { return orvilib::kRefused; }
  RemoveResult remove(const std::shared_ptr<IValueDefinition>& definition) override;
  RemoveResult remove(const std::shared_ptr<IPropertyDefinition>& definition) override;
  void remove(const std::set<ObjectKey>& keys, std::map<ObjectKey, RemoveResult>& results) override;
  std::shared_ptr<IPropertySet> createPropertySet(const std::shared_ptr<IPropertyNamespace>& ns,
                                                  const OdString& name) override;
  unsigned int importFromXml(const OdString& path, bool replace, const OdDbDatabase* db) override;
  void exportToXml(const OdString& path, unsigned int namespaceIndex) override;
  void fileFilter(OdString& out) const override;

 private:
  // The interface objects of the wrapper's indexed sets, made once per index generation:
  // asking for the sets of an entity class is then as cheap as asking the wrapper.
  struct SetCache {
    // Starts at 0. A wrapper already at generation 0 matches without a clear, which is harmless
    // because the maps start empty.
    std::uint64_t generation = 0;
    // Keyed by domain set pointer, so one wrapper per set is shared across every class list and
    // query within a generation.
    std::unordered_map<const orvilib::PropertySet*, std::shared_ptr<IPropertySet>> byObject;
    // Keyed by entity class pointer, a null class included. It holds full lists as the wrapper
    // reported them for that class.
    std::unordered_map<const OdRxClass*, PropertySets> byClass;
    // The same without the per-instance sets (an entity with none attached).
    std::unordered_map<const OdRxClass*, PropertySets> byClassShared;
  };
  SetCache& setCache(const L& lib) const;
  void wrapIndexed(PropertySets& out, const L& lib, const Library::ConstSets& sets) const;

  // Weak, so the adapter never extends the wrapper's lifetime. See ILibrary::create.
  std::weak_ptr<L> m_lib;
  // Mutable, so the const propertySets overloads can fill and clear it.
  mutable SetCache m_sets;
};

}  // namespace ol_db
