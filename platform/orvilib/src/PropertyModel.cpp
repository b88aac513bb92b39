/*
 * Describes the property-model classes and implements the editing interface of property sets.
 * Measures, units, namespaces and entity types are keyed by name; definitions and sets by name
 * within a required namespace, and a unit requires a measure. PropertySet keeps three ordered
 * reference lists: entity types, property definitions and value definitions. Every edit works on a
 * list through loaded(...) and, when something changes, calls touch so the set is flagged modified
 * and its reactors hear of it; a rejected edit returns false without touching.
 */
#include "orvilib/PropertyModel.h"

#include <algorithm>

#include "Describe.h"
#include "orvilib/Library.h"

namespace orvilib {

// Binds each class to its parent and runtime name; both definition kinds derive from
// AbstractDefinition.
ZR_DEFINE_RX_MEMBERS_NAMED(Measure, Object, L"orvilib::Measure")
ZR_DEFINE_RX_MEMBERS_NAMED(Unit, Object, L"orvilib::Unit")
ZR_DEFINE_RX_MEMBERS_NAMED(PropertyNamespace, Object, L"orvilib::PropertyNamespace")
ZR_DEFINE_RX_MEMBERS_NAMED(EntityType, Object, L"orvilib::EntityType")
ZR_DEFINE_RX_MEMBERS_NAMED(AbstractDefinition, Object, L"orvilib::AbstractDefinition")
ZR_DEFINE_RX_MEMBERS_NAMED(PropertyDefinition, AbstractDefinition, L"orvilib::PropertyDefinition")
ZR_DEFINE_RX_MEMBERS_NAMED(ValueDefinition, AbstractDefinition, L"orvilib::ValueDefinition")
ZR_DEFINE_RX_MEMBERS_NAMED(PropertySet, Object, L"orvilib::PropertySet")

ClassInfo Measure::describe() {
  // A measure is keyed by name; its label is free text.
  return ORVILIB_CLASS(Measure, "measure", kUnknownObject,
                       ORVILIB_FIELD(Measure, name, kText, kKeyField),
                       ORVILIB_FIELD(Measure, label, kText, 0));
}

ClassInfo Unit::describe() {
  // A unit is keyed by its name alone; its measure is required but does not set two units of one
  // name apart. The factor is a plain double, not a length, so unit scaling leaves it alone.
  return ORVILIB_CLASS(Unit, "unit", kUnknownObject, ORVILIB_FIELD(Unit, name, kText, kKeyField),
                       ORVILIB_FIELD(Unit, label, kText, 0),
                       ORVILIB_FIELD(Unit, factor, kDouble, 0),
                       ORVILIB_LINK(Unit, "measure", m_measure, kRef, kMeasure, kRequiredField));
}

ClassInfo PropertyNamespace::describe() {
  // A namespace is keyed by name; label is an optional text and the two flags are plain booleans.
  return ORVILIB_CLASS(PropertyNamespace, "property_namespace", kUnknownObject,
                       ORVILIB_FIELD(PropertyNamespace, name, kText, kKeyField),
                       ORVILIB_FIELD(PropertyNamespace, label, kOptText, 0),
                       ORVILIB_FIELD(PropertyNamespace, visible, kBool, 0),
                       ORVILIB_FIELD(PropertyNamespace, editable, kBool, 0));
}

ClassInfo EntityType::describe() {
  // Entity types are keyed by name, which is why insert_entity_type can look one up by NameKey.
  return ORVILIB_CLASS(EntityType, "entity_type", kUnknownObject,
                       ORVILIB_FIELD(EntityType, name, kText, kKeyField),
                       ORVILIB_FIELD(EntityType, label, kText, 0));
}

ClassInfo AbstractDefinition::describe() {
  // Abstract; both definition kinds inherit the key of name plus namespace, and the namespace is
  // also required. The unit reference is optional and not part of the key.
  return ORVILIB_ABSTRACT_CLASS(AbstractDefinition, "definition", kUnknownObject,
                                ORVILIB_FIELD(AbstractDefinition, name, kText, kKeyField),
                                ORVILIB_LINK(AbstractDefinition, "namespace", m_property_namespace,
                                             kRef, kPropertyNamespace, kKeyField | kRequiredField),
                                ORVILIB_FIELD(AbstractDefinition, label, kOptText, 0),
                                ORVILIB_FIELD(AbstractDefinition, description, kText, 0),
                                ORVILIB_FIELD(AbstractDefinition, visible, kBool, 0),
                                ORVILIB_FIELD(AbstractDefinition, type, kPropertyType, 0),
                                ORVILIB_LINK(AbstractDefinition, "unit", m_unit, kRef, kUnit, 0));
}

ClassInfo PropertyDefinition::describe() {
  // Beside the text type_spec, the defaults are held in four optional kinds, one per value type.
  return ORVILIB_CLASS(PropertyDefinition, "property_definition", kAbstractDefinition,
                       ORVILIB_FIELD(PropertyDefinition, type_spec, kText, 0),
                       ORVILIB_FIELD(PropertyDefinition, default_bool, kOptBool, 0),
                       ORVILIB_FIELD(PropertyDefinition, default_int, kOptInt, 0),
                       ORVILIB_FIELD(PropertyDefinition, default_double, kOptDouble, 0),
                       ORVILIB_FIELD(PropertyDefinition, default_text, kOptText, 0));
}

ClassInfo ValueDefinition::describe() {
  // Adds only a text value_spec to the inherited fields.
  return ORVILIB_CLASS(ValueDefinition, "value_definition", kAbstractDefinition,
                       ORVILIB_FIELD(ValueDefinition, value_spec, kText, 0));
}

ClassInfo PropertySet::describe() {
  // Keyed by name within a required namespace; the three reference lists, targeting entity types,
  // property definitions and value definitions, are the collections the methods below edit.
  return ORVILIB_CLASS(
      PropertySet, "property_set", kUnknownObject,
      ORVILIB_FIELD(PropertySet, name, kText, kKeyField),
      ORVILIB_LINK(PropertySet, "namespace", m_property_namespace, kRef, kPropertyNamespace,
                   kKeyField | kRequiredField),
      ORVILIB_FIELD(PropertySet, label, kOptText, 0), ORVILIB_FIELD(PropertySet, visible, kBool, 0),
      ORVILIB_FIELD(PropertySet, per_instance, kBool, 0),
      ORVILIB_LINK(PropertySet, "entity_types", m_entity_types, kRefList, kEntityType, 0),
      ORVILIB_LINK(PropertySet, "property_definitions", m_property_definitions, kRefList,
                   kPropertyDefinition, 0),
      ORVILIB_LINK(PropertySet, "value_definitions", m_value_definitions, kRefList,
                   kValueDefinition, 0));
}

ZrSmartPtr<Measure> Measure::create(const OdString& name) {
  // The create helpers assign members directly and do not call touch.
  ZrSmartPtr<Measure> m = create();
  m->m_name = name;
  return m;
}

ZrSmartPtr<Unit> Unit::create(const OdString& symbol, double factor,
                              const ZrSmartPtr<Measure>& measure) {
  ZrSmartPtr<Unit> u = create();
  // The symbol is stored as the name, so it is the unit's key.
  u->m_name = symbol;
  u->m_factor = factor;
  u->m_measure.set(measure.get());
  return u;
}

ZrSmartPtr<PropertyNamespace> PropertyNamespace::create(const OdString& name) {
  ZrSmartPtr<PropertyNamespace> n = create();
  n->m_name = name;
  return n;
}

ZrSmartPtr<EntityType> EntityType::create(const OdString& name) {
  ZrSmartPtr<EntityType> e = create();
  e->m_name = name;
  return e;
}

ZrSmartPtr<PropertyDefinition> PropertyDefinition::create(const ZrSmartPtr<PropertyNamespace>& ns,
                                                          const OdString& name,
                                                          const PropertyType& type) {
  // Unlike the other helpers, the definitions are filled through their setters rather than direct
  // member assignment.
  ZrSmartPtr<PropertyDefinition> d = create();
  d->set_name(name);
  d->set_property_namespace(ns);
  d->set_type(type);
  return d;
}

ZrSmartPtr<ValueDefinition> ValueDefinition::create(const ZrSmartPtr<PropertyNamespace>& ns,
                                                    const OdString& name,
                                                    const PropertyType& type) {
  ZrSmartPtr<ValueDefinition> d = create();
  d->set_name(name);
  d->set_property_namespace(ns);
  d->set_type(type);
  return d;
}

ZrSmartPtr<PropertySet> PropertySet::create(const ZrSmartPtr<PropertyNamespace>& ns,
                                            const OdString& name) {
  ZrSmartPtr<PropertySet> s = create();
  s->m_name = name;
  s->m_property_namespace.set(ns.get());
  return s;
}

namespace {
// Narrows each element with static_cast and no check, relying on the list holding only objects of
// the field's target class.
template <class T>
std::vector<ZrSmartPtr<T>> typed(const std::vector<ZrSmartPtr<Object>>& list) {
  std::vector<ZrSmartPtr<T>> out;
  out.reserve(list.size());
  for (const auto& o : list) out.emplace_back(static_cast<T*>(o.get()));
  return out;
}

bool swapIn(std::vector<ZrSmartPtr<Object>>& v, std::size_t a, std::size_t b) {
  // An index past the end on either side returns false and leaves the list alone; equal valid
  // indices swap in place and return true, so the caller still touches.
  if (a >= v.size() || b >= v.size()) return false;
  std::swap(v[a], v[b]);
  return true;
}
}  // namespace

std::vector<ZrSmartPtr<EntityType>> PropertySet::entity_types() const {
  return typed<EntityType>(loaded(m_entity_types).value);
}

bool PropertySet::insert_entity_type(const OdString& name) {
  auto& list = loaded(m_entity_types).value;
  // A name already listed returns false. Otherwise the set's library supplies its entity type of
  // that name if the set has a live library; failing that a new unsaved EntityType is made.
  // Inserting "Wall" twice: the second call returns false.
  for (const auto& e : list)
    if (static_cast<const EntityType*>(e.get())->name() == name) return false;
  ZrSmartPtr<EntityType> type;
  if (std::shared_ptr<Library> lib = library()) type = lib->get<EntityType>(NameKey(name));
  if (!type) type = EntityType::create(name);
  list.emplace_back(type.get());
  touch();
  return true;
}

bool PropertySet::remove_entity_type(const OdString& name) {
  auto& list = loaded(m_entity_types).value;
  // Drops only the first entry with that name from this set; the entity type object itself is not
  // erased.
  auto it = std::find_if(list.begin(), list.end(), [&](const ZrSmartPtr<Object>& e) {
    return static_cast<const EntityType*>(e.get())->name() == name;
  });
  if (it == list.end()) return false;
  list.erase(it);
  touch();
  return true;
}

std::vector<ZrSmartPtr<PropertyDefinition>> PropertySet::property_definitions() const {
  return typed<PropertyDefinition>(loaded(m_property_definitions).value);
}

std::vector<ZrSmartPtr<ValueDefinition>> PropertySet::value_definitions() const {
  return typed<ValueDefinition>(loaded(m_value_definitions).value);
}

ZrSmartPtr<PropertyDefinition> PropertySet::append_property_definition(const OdString& name,
                                                                       const PropertyType& type) {
  // The new definition takes the set's own namespace; no check rejects an existing definition of
  // the same name.
  ZrSmartPtr<PropertyDefinition> d = PropertyDefinition::create(property_namespace(), name, type);
  loaded(m_property_definitions).value.emplace_back(d.get());
  touch();
  return d;
}

ZrSmartPtr<ValueDefinition> PropertySet::append_value_definition(const OdString& name,
                                                                 const PropertyType& type) {
  ZrSmartPtr<ValueDefinition> d = ValueDefinition::create(property_namespace(), name, type);
  loaded(m_value_definitions).value.emplace_back(d.get());
  touch();
  return d;
}

bool PropertySet::append_definition(const ZrSmartPtr<AbstractDefinition>& def) {
  if (!def) return false;
  // Value definitions and their subclasses go to the value list, every other definition to the
  // property list. Duplicates are rejected by object identity only, so the same stored definition
  // loaded as a second object is not caught here, unlike in remove_definition.
  RefList& list =
      def->isKindOf(ValueDefinition::desc()) ? m_value_definitions : m_property_definitions;
  auto& v = loaded(list).value;
  if (std::find(v.begin(), v.end(), ZrSmartPtr<Object>(def.get())) != v.end()) return false;
  v.emplace_back(def.get());
  touch();
  return true;
}

bool PropertySet::remove_definition(const ZrSmartPtr<AbstractDefinition>& def) {
  if (!def) return false;
  // Searches the property list first and then the value list, removing only the first match.
  for (RefList* list : {&m_property_definitions, &m_value_definitions}) {
    auto& v = loaded(*list).value;
    // The same object, or the same stored definition loaded twice.
    auto it = std::find_if(v.begin(), v.end(), [&](const ZrSmartPtr<Object>& o) {
      return o.get() == def.get() ||
             (def->id() != 0 && o->id() == def->id() && o->library() == def->library());
    });
    if (it != v.end()) {
      v.erase(it);
      touch();
      return true;
    }
  }
  return false;
}

bool PropertySet::swap_property_definitions(std::size_t a, std::size_t b) {
  // Reorders in place; out-of-range indices return false without marking the set modified.
  if (!swapIn(loaded(m_property_definitions).value, a, b)) return false;
  touch();
  return true;
}

bool PropertySet::swap_value_definitions(std::size_t a, std::size_t b) {
  if (!swapIn(loaded(m_value_definitions).value, a, b)) return false;
  touch();
  return true;
}

void PropertySet::clear_definitions() {
  // Empties both lists and touches even when they were already empty.
  loaded(m_property_definitions).value.clear();
  loaded(m_value_definitions).value.clear();
  touch();
}

}  // namespace orvilib
