#pragma once

// The user-defined property model: measures and units, property namespaces, entity
// types, property and value definitions, and the property sets that group definitions
// for entity types.

#include <vector>

#include "orvilib/Object.h"

namespace orvilib {

// A physical quantity ("LENGTH", "AREA").
class ORVILIB_API Measure : public Object {
  ORVILIB_OBJECT(Measure)
  ORVILIB_CREATE(Measure)
  ORVILIB_TEXT(name)
  ORVILIB_TEXT(label)
 public:
  static ZrSmartPtr<Measure> create(const OdString& name);

 protected:
  Measure() = default;
};

// A unit of a measure: its symbol (the name, "mm"), a label, and the factor to the
// measure's SI unit (0.001 for "mm").
class ORVILIB_API Unit : public Object {
  ORVILIB_OBJECT(Unit)
  ORVILIB_CREATE(Unit)
  ORVILIB_TEXT(name)
  ORVILIB_TEXT(label)
  ORVILIB_VALUE(double, factor, 1.0)
  ORVILIB_REF(Measure, measure)
 public:
  static ZrSmartPtr<Unit> create(const OdString& symbol, double factor,
                                 const ZrSmartPtr<Measure>& measure);
  const OdString& symbol() const { return name(); }

 protected:
  Unit() = default;
};

class ORVILIB_API PropertyNamespace : public Object {
  ORVILIB_OBJECT(PropertyNamespace)
  ORVILIB_CREATE(PropertyNamespace)
  ORVILIB_TEXT(name)
  ORVILIB_OPT_TEXT(label)
  ORVILIB_VALUE(bool, visible, true)
  ORVILIB_VALUE(bool, editable, true)
 public:
  static ZrSmartPtr<PropertyNamespace> create(const OdString& name);

 protected:
  PropertyNamespace() = default;
};

// A kind of drawing entity that property sets apply to, named by its run-time class.
class ORVILIB_API EntityType : public Object {
  ORVILIB_OBJECT(EntityType)
  ORVILIB_CREATE(EntityType)
  ORVILIB_TEXT(name)
  ORVILIB_TEXT(label)
 public:
  static ZrSmartPtr<EntityType> create(const OdString& name);

 protected:
  EntityType() = default;
};

// What property and value definitions share. Keyed by (name, namespace).
class ORVILIB_API AbstractDefinition : public Object {
  ORVILIB_OBJECT(AbstractDefinition)
  ORVILIB_TEXT(name)
  ORVILIB_REF(PropertyNamespace, property_namespace)
  ORVILIB_OPT_TEXT(label)
  ORVILIB_TEXT(description)
  ORVILIB_VALUE(bool, visible, true)
  ORVILIB_VALUE(PropertyType, type, PropertyType())
  ORVILIB_REF(Unit, unit)
 protected:
  AbstractDefinition() = default;
};

// A property whose value is stored on entities, with a type specification text and
// typed default values (each of bool, int, double and text may be set or not).
class ORVILIB_API PropertyDefinition : public AbstractDefinition {
  ORVILIB_OBJECT(PropertyDefinition)
  ORVILIB_CREATE(PropertyDefinition)
  ORVILIB_TEXT(type_spec)
 public:
  static ZrSmartPtr<PropertyDefinition> create(const ZrSmartPtr<PropertyNamespace>& ns,
                                               const OdString& name, const PropertyType& type);
  // The default of type T (bool, int, double, OdString): true and `out` set when there is
  // one; false and `out` untouched otherwise.
  template <class T>
  bool default_value(T& out) const;
  template <class T>
  void set_default_value(const T& v);
  template <class T>
  void clear_default_value();

 protected:
  PropertyDefinition() = default;

 private:
  std::optional<bool> m_default_bool;
  std::optional<int> m_default_int;
  std::optional<double> m_default_double;
  std::optional<OdString> m_default_text;
  template <class T>
  std::optional<T>& defaultSlot();
  template <class T>
  const std::optional<T>& defaultSlot() const {
    return const_cast<PropertyDefinition*>(this)->defaultSlot<T>();
  }
};

template <>
inline std::optional<bool>& PropertyDefinition::defaultSlot<bool>() {
  return m_default_bool;
}
template <>
inline std::optional<int>& PropertyDefinition::defaultSlot<int>() {
  return m_default_int;
}
template <>
inline std::optional<double>& PropertyDefinition::defaultSlot<double>() {
  return m_default_double;
}
template <>
inline std::optional<OdString>& PropertyDefinition::defaultSlot<OdString>() {
  return m_default_text;
}

template <class T>
bool PropertyDefinition::default_value(T& out) const {
  const std::optional<T>& slot = defaultSlot<T>();
  if (!slot) return false;
  out = *slot;
  return true;
}
template <class T>
void PropertyDefinition::set_default_value(const T& v) {
  defaultSlot<T>() = v;
  touch();
}
template <class T>
void PropertyDefinition::clear_default_value() {
  defaultSlot<T>().reset();
  touch();
}

// A property whose value is computed for an entity, by a value specification text.
class ORVILIB_API ValueDefinition : public AbstractDefinition {
  ORVILIB_OBJECT(ValueDefinition)
  ORVILIB_CREATE(ValueDefinition)
  ORVILIB_TEXT(value_spec)
 public:
  static ZrSmartPtr<ValueDefinition> create(const ZrSmartPtr<PropertyNamespace>& ns,
                                            const OdString& name, const PropertyType& type);

 protected:
  ValueDefinition() = default;
};

// Definitions grouped for entity types, in a namespace. Keyed by (name, namespace).
// Definitions appended to a set are new objects of the set's namespace; saving the set
// stores them.
class ORVILIB_API PropertySet : public Object {
  ORVILIB_OBJECT(PropertySet)
  ORVILIB_CREATE(PropertySet)
  ORVILIB_TEXT(name)
  ORVILIB_REF(PropertyNamespace, property_namespace)
  ORVILIB_OPT_TEXT(label)
  ORVILIB_VALUE(bool, visible, true)
  ORVILIB_VALUE(bool, per_instance, false)
 public:
  static ZrSmartPtr<PropertySet> create(const ZrSmartPtr<PropertyNamespace>& ns,
                                        const OdString& name);

  std::vector<ZrSmartPtr<EntityType>> entity_types() const;
  // Adds the entity type of that name (the library's, or a new one); false when the set
  // has it already.
  bool insert_entity_type(const OdString& name);
  bool remove_entity_type(const OdString& name);

  std::vector<ZrSmartPtr<PropertyDefinition>> property_definitions() const;
  std::vector<ZrSmartPtr<ValueDefinition>> value_definitions() const;
  // A new definition of this set's namespace, appended.
  ZrSmartPtr<PropertyDefinition> append_property_definition(const OdString& name,
                                                            const PropertyType& type);
  ZrSmartPtr<ValueDefinition> append_value_definition(const OdString& name,
                                                      const PropertyType& type);
  // Appends an existing definition; false when the set has it already.
  bool append_definition(const ZrSmartPtr<AbstractDefinition>& def);
  // Takes the definition out of the set (the definition itself stays in the library).
  bool remove_definition(const ZrSmartPtr<AbstractDefinition>& def);
  // Swaps two positions; false when either is out of range.
  bool swap_property_definitions(std::size_t a, std::size_t b);
  bool swap_value_definitions(std::size_t a, std::size_t b);
  void clear_definitions();

 protected:
  PropertySet() = default;

 private:
  RefList m_entity_types;
  RefList m_property_definitions;
  RefList m_value_definitions;
};

ORVILIB_KEY_TYPE(Measure, NameKey);
ORVILIB_KEY_TYPE(Unit, NameKey);
ORVILIB_KEY_TYPE(PropertyNamespace, NameKey);
ORVILIB_KEY_TYPE(EntityType, NameKey);
ORVILIB_KEY_TYPE(AbstractDefinition, DefinitionKey);
ORVILIB_KEY_TYPE(PropertyDefinition, DefinitionKey);
ORVILIB_KEY_TYPE(ValueDefinition, DefinitionKey);
ORVILIB_KEY_TYPE(PropertySet, DefinitionKey);

}  // namespace orvilib
