/*
 * Finds property definitions for an object or a class by flattening a source's top-level
 * definitions and their children, depth first, into one list and searching it from the start.
 * Subclasses supply getPropertyDefinitions, and each lookup rebuilds the list on every call.
 * PropertySourceManager keeps an ordered list of sources whose GUIDs differ.
 */
#include "oa/PropertySource.h"

#include <algorithm>

namespace oa {

ZR_DEFINE_RX_MEMBERS_NAMED(PropertySource, ZrRxObject, L"oa::PropertySource")

namespace {

// Children of children are asked too; a definition that lists itself as a descendant would
// never end, so the walk stops at a depth no palette shows.
constexpr int kMaxChildDepth = 16;

// Pushes a definition before its children, so a parent precedes its descendants. A null definition
// is skipped together with its subtree. At kMaxChildDepth the definition is still listed but its
// children are not asked, so depths 0 through 16 appear.
void appendWithChildren(PropertyDefinition::List& out, const PropertyDefinition::Ptr& def,
                        const OdRxObject* object, const PropertyOptions::Object& options,
                        int depth) {
  if (!def) return;
  out.push_back(def);
  if (depth >= kMaxChildDepth) return;
  PropertyDefinition::List children;
  // The return value of getChildren is ignored; only what it appended counts.
  def->getChildren(children, object, options);
  for (const auto& child : children) appendWithChildren(out, child, object, options, depth + 1);
}

template <class Match>
PropertyDefinition::Ptr findIn(const PropertyDefinition::List& list, Match match) {
  // Returns the first match in list order, so when two definitions match, the one listed earlier
  // wins; null entries are skipped.
  for (const auto& def : list)
    if (def && match(*def)) return def;
  return PropertyDefinition::Ptr();
}

// Expands a class listing with the children a definition gives without an object.
PropertyDefinition::List classListing(const PropertySource& source, const OdRxClass* cls) {
  // Children are asked with a null object and default options.
  const PropertyOptions::Object all;
  PropertyDefinition::List top, out;
  source.getPropertyDefinitions(top, cls, all);
  for (const auto& def : top) appendWithChildren(out, def, nullptr, all, 0);
  return out;
}

}  // namespace

void PropertySource::getAllPropertyDefinitions(List& out, const OdRxObject* object,
                                               const PropertyOptions::Object& options) const {
  List top;
  getPropertyDefinitions(top, object, options);
  // Unlike the class form, the object and the caller's options reach every level of the children
  // walk.
  for (const auto& def : top) appendWithChildren(out, def, object, options, 0);
}

// The base lists nothing for a class, so the class-based lookups return an empty pointer unless a
// subclass overrides this.
void PropertySource::getPropertyDefinitions(List&, const OdRxClass*,
                                            const PropertyOptions::Object&) const {}

PropertyDefinition::Ptr PropertySource::getPropertyDefinition(const PropertyQualifiedName& name,
                                                              const OdRxObject* object) const {
  List all;
  // The search uses default options, whatever the caller would pass elsewhere.
  getAllPropertyDefinitions(all, object, PropertyOptions::Object());
  return findIn(all,
                [&](const PropertyDefinition& d) { return PropertyQualifiedName::of(d) == name; });
}

PropertyDefinition::Ptr PropertySource::getPropertyDefinition(const ut::UUID& guid,
                                                              const OdRxObject* object) const {
  List all;
  getAllPropertyDefinitions(all, object, PropertyOptions::Object());
  return findIn(all, [&](const PropertyDefinition& d) { return d.getGUID() == guid; });
}

PropertyDefinition::Ptr PropertySource::getPropertyDefinition(const PropertyQualifiedName& name,
                                                              const OdRxClass* cls) const {
  return findIn(classListing(*this, cls),
                [&](const PropertyDefinition& d) { return PropertyQualifiedName::of(d) == name; });
}

PropertyDefinition::Ptr PropertySource::getPropertyDefinition(const ut::UUID& guid,
                                                              const OdRxClass* cls) const {
  return findIn(classListing(*this, cls),
                [&](const PropertyDefinition& d) { return d.getGUID() == guid; });
}

PropertySourceManager::PropertySourceManager(const OdString& name, const ut::UUID& guid)
    : m_name(name), m_guid(guid) {}

bool PropertySourceManager::add(const ZrSmartPtr<PropertySource>& source) {
  // A null source, or one whose GUID is already registered, is refused, so each GUID appears once
  // in m_sources.
  if (!source || find(source->getGUID())) return false;
  m_sources.push_back(source);
  return true;
}

bool PropertySourceManager::remove(const ut::UUID& guid) {
  // Only the first match is erased; add never stores a second source with the same GUID.
  auto it = std::find_if(m_sources.begin(), m_sources.end(),
                         [&](const ZrSmartPtr<PropertySource>& s) { return s->getGUID() == guid; });
  if (it == m_sources.end()) return false;
  m_sources.erase(it);
  return true;
}

ZrSmartPtr<PropertySource> PropertySourceManager::find(const ut::UUID& guid) const {
  for (const auto& s : m_sources)
    if (s->getGUID() == guid) return s;
  return ZrSmartPtr<PropertySource>();
}

}  // namespace oa
