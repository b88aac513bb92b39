/*
 * Builds the list of dynamic properties an object shows, as up to four groups appended in order:
 * mapped stored values, attributes from the library's attribute sets, property and value
 * definitions from the library's property sets, and stored values that no earlier group covers.
 * The delegating constructors choose which groups run, whether the list is limited to one property
 * set or one namespace, the filter text, and whether duplicate definition ids are kept.
 * CoveredKeys records the elements of groups 2 and 3 so that group 4 leaves out stored values they
 * already show. The remaining methods walk the finished list and reach each element's store
 * through StoreOf.
 */
#include "ol_db/DynamicProperties.h"

#include "AttributeSets.h"

#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "ol_db/ILibrary.h"
#include "ol_db/NameOrder.h"
#include "orvilib/Object.h"
#include "tdx/DbProperties.h"
#include "tdx/DbProperty.h"

namespace ol_db {
namespace {

// The keys of groups 2 and 3, by their elements' positions; the case-insensitive key set is
// made only when there are stored values to check against it.
class CoveredKeys {
 public:
  // Holds a reference to the list being built and positions in it rather than element pointers,
  // because the list may reallocate as it grows. The list must outlive this object.
  explicit CoveredKeys(const std::vector<DynamicProperty>& properties) : m_properties(properties) {}
  void add(std::size_t index) { m_indexes.push_back(index); }
  // The set is built on the first call from the positions added so far, so later adds are not
  // seen. The constructor makes every add before its first covers. A key matches when its name
  // gives the same nameSortKey and its namespace is equal.
  bool covers(const PropertyKey& key) {
    if (!m_built) {
      for (std::size_t i : m_indexes) {
        const PropertyKey& k = m_properties[i].propertyKey();
        m_set.emplace(nameSortKey(k.name()), k.ns());
      }
      m_built = true;
    }
    return m_set.count(std::make_pair(nameSortKey(key.name()), key.ns())) != 0;
  }

 private:
  const std::vector<DynamicProperty>& m_properties;
  std::vector<std::size_t> m_indexes;
  std::set<std::pair<std::string, OdString>> m_set;
  bool m_built = false;
};

// Definition ids seen so far, kept sorted; true when `id` is new.
bool firstSighting(std::vector<unsigned int>& seen, unsigned int id) {
  // Binary search in the sorted list. With seen {3, 7}, id 5 is inserted at position 1, giving {3,
  // 5, 7}, and the call returns true. Id 7 returns false and leaves the list unchanged.
  const auto at = std::lower_bound(seen.begin(), seen.end(), id);
  if (at != seen.end() && *at == id) return false;
  seen.insert(at, id);
  return true;
}

// The same library object: the domain library hands out a new instance per query, so two
// instances of one object are told by their library and id.
bool sameObject(const orvilib::Object* a, const orvilib::Object* b) {
  // Pointer equality is checked first, which also makes two nulls the same. Otherwise both objects
  // must agree on a non-zero id, a type and a library, so an object with id 0 matches only itself.
  if (a == b) return true;
  return a && b && a->id() != 0 && a->id() == b->id() && a->objectType() == b->objectType() &&
         a->library() == b->library();
}

// The store of an object, asked once for a run of elements of the same object (as a
// collection's elements all are).
class StoreOf {
 public:
  // Asks for a store only when the object differs from the previous call, and a null object gives
  // null. The shared pointer keeps the last store alive, so the raw pointer stays valid until a
  // different object is passed.
  DbProperties* operator()(OdRxObject* object) {
    if (object != m_object) {
      m_object = object;
      m_store = object ? DbProperties::get(object) : nullptr;
    }
    return m_store.get();
  }

 private:
  OdRxObject* m_object = nullptr;
  std::shared_ptr<DbProperties> m_store;
};

}  // namespace

// All sets and namespaces are included, with no filter; duplicate ids are kept or dropped as the
// flag says.
DynamicProperties::DynamicProperties(const std::shared_ptr<ILibrary>& library,
                                     const OdRxObjectPtr& object, bool includeDuplicates)
    : DynamicProperties(library, object, nullptr, nullptr, false, includeDuplicates, OdString()) {}

// Only the given set is used, so both stored groups and the attributes are left out, and each
// definition id appears once.
DynamicProperties::DynamicProperties(const std::shared_ptr<ILibrary>& library,
                                     const OdRxObjectPtr& object,
                                     const std::shared_ptr<IPropertySet>& set,
                                     const OdString& filter)
    : DynamicProperties(library, object, set, nullptr, false, false, filter) {}

// Only sets and attribute sets of the given namespace are used, and both stored groups are left
// out.
DynamicProperties::DynamicProperties(const std::shared_ptr<ILibrary>& library,
                                     const OdRxObjectPtr& object,
                                     const std::shared_ptr<IPropertyNamespace>& ns,
                                     bool includeDuplicates)
    : DynamicProperties(library, object, nullptr, ns, false, includeDuplicates, OdString()) {}

// With no library this gives only group 1, the mapped stored values, and no definitions are looked
// up for them.
DynamicProperties::DynamicProperties(const OdRxObjectPtr& object, StaticPropertiesTag)
    : DynamicProperties(nullptr, object, nullptr, nullptr, true, false, OdString()) {}

// All groups are included, limited by the filter text, and duplicate definition ids are kept.
DynamicProperties::DynamicProperties(const std::shared_ptr<ILibrary>& library,
                                     const OdRxObjectPtr& object, const OdString& filter)
    : DynamicProperties(library, object, nullptr, nullptr, false, true, filter) {}

DynamicProperties::DynamicProperties(const DynamicProperties&) = default;
DynamicProperties::DynamicProperties(DynamicProperties&&) noexcept = default;
DynamicProperties& DynamicProperties::operator=(const DynamicProperties&) = default;
DynamicProperties& DynamicProperties::operator=(DynamicProperties&&) noexcept = default;
DynamicProperties::~DynamicProperties() = default;

DynamicProperties::DynamicProperties(const std::shared_ptr<ILibrary>& library,
                                     const OdRxObjectPtr& object,
                                     const std::shared_ptr<IPropertySet>& onlySet,
                                     const std::shared_ptr<IPropertyNamespace>& onlyNs,
                                     bool storedOnly, bool includeDuplicates,
                                     const OdString& filter) {
  // An object with no store still gets groups 2 and 3; the library is then asked by class and
  // filter alone.
  const std::shared_ptr<const DbProperties> store =
      object ? DbProperties::get(static_cast<const OdRxObject*>(object.get())) : nullptr;
  // Restricting to a set or a namespace drops both stored groups.
  const bool withStored = !onlySet && !onlyNs && store;

  // 1. Stored and mapped.
  if (withStored) {
    m_properties.reserve(store->count());
    for (const auto& entry : *store)
      if (entry.second && entry.second->isMapped())
        m_properties.emplace_back(library, object, PropertyKey::fromString(entry.first), true,
                                  OdString());
  }
  // The static-properties list stops here and never asks the library.
  if (storedOnly) return;

  CoveredKeys covered(m_properties);
  if (library && object) {
    const OdRxClass* cls = object->isA();
    const orvilib::Object* nsObject = onlyNs ? onlyNs->object() : nullptr;
    // 2. Attributes.
    if (!onlySet) {
      // With a namespace restriction, attribute sets that have no namespace, or another namespace
      // object, are skipped.
      for (const auto& set : attributeSetsFor(*library, cls, filter)) {
        if (!set) continue;
        if (onlyNs) {
          const std::shared_ptr<IPropertyNamespace> ns = set->propertyNamespace();
          if (!ns || !sameObject(ns->object(), nsObject)) continue;
        }
        for (const auto& attribute : set->attributes()) {
          m_properties.emplace_back(object, set, attribute);
          covered.add(m_properties.size() - 1);
        }
      }
    }
    // 3. Definitions, each id once unless duplicates are asked for.
    ILibrary::PropertySets sets;
    // With a store, the object's instance property sets are passed along with the class and the
    // filter.
    if (store)
      library->propertySets(sets, cls, store->instancePropertySets(), filter);
    else
      library->propertySets(sets, cls, filter);
    // The definitions of every kept set first, so that room is made once for all of them
    // (reserving per set would move the elements already listed at every set).
    struct Kept {
      std::shared_ptr<IPropertySet> set;
      std::vector<std::shared_ptr<IPropertyDefinition>> definitions;
      std::vector<std::shared_ptr<IValueDefinition>> values;
    };
    std::vector<Kept> kept;
    kept.reserve(sets.size());
    std::size_t room = 0;
    for (const auto& set : sets) {
      if (!set) continue;
      if (onlySet && !sameObject(set->object(), onlySet->object())) continue;
      if (onlyNs) {
        const std::shared_ptr<IPropertyNamespace> ns = set->propertyNamespace();
        if (!ns || !sameObject(ns->object(), nsObject)) continue;
      }
      // Each kept set's definition lists are fetched once here and reused by the loop below.
      kept.push_back({set, set->propertyDefinitions(), set->valueDefinitions()});
      room += kept.back().definitions.size() + kept.back().values.size();
    }
    m_properties.reserve(m_properties.size() + room);
    // Property definition ids and value definition ids are tracked separately, so a property
    // definition and a value definition that share an id both appear.
    std::vector<unsigned int> propertyIds, valueIds;
    for (const Kept& k : kept) {
      // A host's set may list an empty entry; the lookup skips it too.
      for (const auto& def : k.definitions) {
        if (!def) continue;
        // firstSighting runs even when duplicates are kept, so the id is always recorded. With
        // duplicates off, a definition whose id an earlier set already gave is dropped, so the
        // earlier set wins.
        if (!firstSighting(propertyIds, def->id()) && !includeDuplicates) continue;
        m_properties.emplace_back(object, def, k.set);
        covered.add(m_properties.size() - 1);
      }
      // Within one set, property definitions come before value definitions.
      for (const auto& def : k.values) {
        if (!def) continue;
        if (!firstSighting(valueIds, def->id()) && !includeDuplicates) continue;
        m_properties.emplace_back(object, def, k.set);
        covered.add(m_properties.size() - 1);
      }
    }
  }

  // 4. Stored and not covered.
  if (withStored) {
    // Room is reserved for every stored entry, even though mapped and covered entries are skipped.
    m_properties.reserve(m_properties.size() + store->count());
    for (const auto& entry : *store) {
      if (!entry.second || entry.second->isMapped()) continue;
      PropertyKey key = PropertyKey::fromString(entry.first);
      // A stored value that a group 2 or group 3 element already shows is not listed a second
      // time.
      if (covered.covers(key)) continue;
      m_properties.emplace_back(library, object, key, true, OdString());
    }
  }
}

// Each isSet reads through the element's property accessor, which may cast the stored value to its
// definition's type when the object is open for write.
bool DynamicProperties::isAnySet() const {
  for (const DynamicProperty& p : m_properties)
    if (p.isSet()) return true;
  return false;
}

void DynamicProperties::resetAllValues() {
  // Elements of one object usually sit together, so StoreOf fetches each store once per run.
  // Elements with no object, or whose object has no store, are skipped.
  StoreOf stores;
  for (const DynamicProperty& p : m_properties)
    if (DbProperties* store = stores(p.object().get())) store->resetProperty(p.keyString());
}

void DynamicProperties::purgeValues() {
  StoreOf stores;
  // Walks from the end, where group 4 sits, and stops at the first element that has a property set
  // or whose stored value is mapped. Only the trailing elements before that point are reset.
  for (auto it = m_properties.rbegin(); it != m_properties.rend(); ++it) {
    if (it->propertySet()) return;
    const std::shared_ptr<DbProperty> stored = it->property();
    if (stored && stored->isMapped()) return;
    if (DbProperties* store = stores(it->object().get())) store->resetProperty(it->keyString());
  }
}

}  // namespace ol_db
