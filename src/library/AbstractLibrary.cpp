// The abstract library interfaces over the domain library and the library wrapper.
#include <utility>

#include "InterfaceImpls.h"
#include "orvilib/Criteria.h"
#include "orvilib/IdMapping.h"
#include "orvilib/Library.h"

namespace ol_db {
namespace {

// Appends one interface wrapper per domain object after whatever `out` already holds, reserving
// room once for the whole batch. A null element is not skipped: each create specialization below
// returns nullptr for a null pointer, so it becomes a null entry at the same position.
template <class I, class T>
void wrapInto(std::vector<std::shared_ptr<I>>& out, const std::vector<ZrSmartPtr<T>>& objects) {
  out.reserve(out.size() + objects.size());
  for (const auto& o : objects) out.push_back(I::create(o.get()));
}

// The domain object of class T that an interface argument wraps; null for anything else.
template <class T, class I>
T* domainOf(const std::shared_ptr<I>& wrapped) {
  // Null both when `wrapped` is null and when its object() is null or not of kind T. Callers below
  // therefore treat a wrapper of the wrong class the same as no argument and return their empty
  // result.
  return wrapped ? detail::domainAs<T>(wrapped->object()) : nullptr;
}

}  // namespace

// ---- create

template <>
std::shared_ptr<IUnit> IUnit::create(const orvilib::Unit* unit) {
  // Each create specialization maps a null domain pointer to a null interface, so callers can pass
  // a lookup result's get() straight in. Every other pointer gets a fresh wrapper, so two calls
  // for one object give two distinct interface objects.
  if (!unit) return nullptr;
  return std::make_shared<PropertyUnitImpl<orvilib::Unit>>(unit);
}

template <>
std::shared_ptr<IPropertyNamespace> IPropertyNamespace::create(
    const orvilib::PropertyNamespace* ns) {
  if (!ns) return nullptr;
  return std::make_shared<PropertyNamespaceImpl<orvilib::PropertyNamespace>>(ns);
}

template <>
std::shared_ptr<IPropertyDefinition> IPropertyDefinition::create(
    const orvilib::PropertyDefinition* def) {
  if (!def) return nullptr;
  return std::make_shared<PropertyDefinitionImpl<orvilib::PropertyDefinition>>(def);
}

template <>
std::shared_ptr<IValueDefinition> IValueDefinition::create(const orvilib::ValueDefinition* def) {
  if (!def) return nullptr;
  return std::make_shared<ValueDefinitionImpl<orvilib::ValueDefinition>>(def);
}

template <>
std::shared_ptr<IPropertySet> IPropertySet::create(const orvilib::PropertySet* set) {
  if (!set) return nullptr;
  return std::make_shared<PropertySetImpl<orvilib::PropertySet>>(set);
}

// The LibraryImpl keeps only a weak reference to `lib`. The caller must keep the wrapper alive;
// once it is released, every LibraryImpl operation takes its early-return path.
template <>
std::shared_ptr<ILibrary> ILibrary::create(std::shared_ptr<Library> lib) {
  if (!lib) return nullptr;
  return std::make_shared<LibraryImpl<Library>>(lib);
}

// Recovers the wrapper only from a LibraryImpl<Library>. Any other ILibrary implementation gives
// null, and so does a LibraryImpl whose wrapper has expired, because wrapper() locks the weak
// pointer.
template <>
std::shared_ptr<Library> ILibrary::library<Library>() const {
  const auto* impl = dynamic_cast<const LibraryImpl<Library>*>(this);
  return impl ? impl->wrapper() : nullptr;
}

// ---- PropertySetImpl

template <class T>
std::shared_ptr<IPropertyNamespace> PropertySetImpl<T>::propertyNamespace() const {
  if (!m_obj) return nullptr;
  // Held in a smart pointer only for the duration of create. The returned interface holds its own
  // reference.
  const ZrSmartPtr<orvilib::PropertyNamespace> ns = m_obj->property_namespace();
  return IPropertyNamespace::create(ns.get());
}

template <class T>
OdArray<OdString> PropertySetImpl<T>::entityTypes() const {
  OdArray<OdString> names;
  if (!m_obj) return names;
  // Null entity types are skipped. The remaining names keep the domain's order.
  for (const auto& type : m_obj->entity_types())
    if (type) names.push_back(type->name());
  return names;
}

template <class T>
std::vector<std::shared_ptr<IPropertyDefinition>> PropertySetImpl<T>::propertyDefinitions() const {
  std::vector<std::shared_ptr<IPropertyDefinition>> out;
  if (m_obj) wrapInto(out, m_obj->property_definitions());
  return out;
}

template <class T>
std::vector<std::shared_ptr<IValueDefinition>> PropertySetImpl<T>::valueDefinitions() const {
  std::vector<std::shared_ptr<IValueDefinition>> out;
  if (m_obj) wrapInto(out, m_obj->value_definitions());
  return out;
}

template <class T>
std::shared_ptr<IPropertyDefinition> PropertySetImpl<T>::appendPropertyDefinition(
    const OdString& name, const PropertyType& type) {
  if (!m_obj) return nullptr;
  const auto def = m_obj->append_property_definition(name, type.toDomain());
  return IPropertyDefinition::create(def.get());
}

template <class T>
std::shared_ptr<IValueDefinition> PropertySetImpl<T>::appendValueDefinition(
    const OdString& name, const PropertyType& type) {
  if (!m_obj) return nullptr;
  const auto def = m_obj->append_value_definition(name, type.toDomain());
  return IValueDefinition::create(def.get());
}

template <class T>
void PropertySetImpl<T>::removeDefinition(std::shared_ptr<IPropertyDefinition> definition) {
  // Acts only when `definition` wraps a domain PropertyDefinition and this set has an object.
  // Anything else is ignored without any report. The pointer is re-wrapped as the
  // AbstractDefinition base that remove_definition takes.
  if (auto* def = domainOf<orvilib::PropertyDefinition>(definition); def && m_obj)
    m_obj->remove_definition(ZrSmartPtr<orvilib::AbstractDefinition>(def));
}

template <class T>
void PropertySetImpl<T>::removeDefinition(std::shared_ptr<IValueDefinition> definition) {
  if (auto* def = domainOf<orvilib::ValueDefinition>(definition); def && m_obj)
    m_obj->remove_definition(ZrSmartPtr<orvilib::AbstractDefinition>(def));
}

template <class T>
void PropertySetImpl<T>::save(std::shared_ptr<ILibrary> library) {
  // Saving needs three things: `library` must be a LibraryImpl<Library>, its wrapper must still be
  // alive, and the wrapper must expose a domain library. If any is missing, the call returns
  // without saving.
  const std::shared_ptr<Library> wrapper = library ? library->library<Library>() : nullptr;
  if (!m_obj || !wrapper || !wrapper->library()) return;
  m_obj->save(wrapper->library());
}

// The members above are defined in this file, so this explicit instantiation is what makes them
// available elsewhere. It covers only orvilib::PropertySet.
template class PropertySetImpl<orvilib::PropertySet>;

// ---- LibraryImpl

template <class L>
void LibraryImpl<L>::propertySets(PropertySets& out,
                                  const std::shared_ptr<IPropertyNamespace>& ns) const {
  // Unlike the class-based overloads, this one bypasses SetCache. It queries the domain library by
  // the namespace's id, so each call builds new wrappers.
  const std::shared_ptr<L> lib = m_lib.lock();
  auto* domainNs = domainOf<orvilib::PropertyNamespace>(ns);
  if (!lib || !lib->library() || !domainNs) return;
  std::vector<ZrSmartPtr<orvilib::PropertySet>> sets;
  lib->library()->get(sets, orvilib::PropertySetCriteria(domainNs->id()));
  wrapInto(out, sets);
}

template <class L>
typename LibraryImpl<L>::SetCache& LibraryImpl<L>::setCache(const L& lib) const {
  // A generation that differs from the stored one drops all three maps, so no wrapper of a set
  // from an older index is handed out. Example: the stored value is 0 and the wrapper reports 3,
  // so the maps are cleared and 3 is stored. Later calls see 3 and reuse the maps until the
  // wrapper's generation moves on.
  if (m_sets.generation != lib.generation()) {
    m_sets.byObject.clear();
    m_sets.byClass.clear();
    m_sets.byClassShared.clear();
    m_sets.generation = lib.generation();
  }
  return m_sets;
}

template <class L>
void LibraryImpl<L>::wrapIndexed(PropertySets& out, const L& lib,
                                 const Library::ConstSets& sets) const {
  // Refreshed first, so byObject belongs to the current generation before any lookup.
  SetCache& cache = setCache(lib);
  out.reserve(out.size() + sets.size());
  for (const auto& s : sets) {
    // operator[] inserts an empty slot on a miss, and create then fills it. The same domain set
    // therefore yields the same IPropertySet in byClass lists, in byClassShared lists and in
    // uncached name queries. A null set leaves the slot null, and a null entry is appended.
    std::shared_ptr<IPropertySet>& wrapped = cache.byObject[s.get()];
    if (!wrapped) wrapped = IPropertySet::create(s.get());
    out.push_back(wrapped);
  }
}

// The filter argument is ignored. Results are cached per entity class, a null `cls` included. A
// repeat call in the same generation never reaches the wrapper and only appends copies of the
// cached shared pointers.
template <class L>
void LibraryImpl<L>::propertySets(PropertySets& out, const OdRxClass* cls, const OdString&) const {
  const std::shared_ptr<L> lib = m_lib.lock();
  if (!lib) return;
  SetCache& cache = setCache(*lib);
  auto it = cache.byClass.find(cls);
  if (it == cache.byClass.end()) {
    Library::ConstSets sets;
    lib->propertySets(sets, cls);
    PropertySets wrapped;
    wrapIndexed(wrapped, *lib, sets);
    it = cache.byClass.emplace(cls, std::move(wrapped)).first;
  }
  out.insert(out.end(), it->second.begin(), it->second.end());
}

template <class L>
void LibraryImpl<L>::propertySets(PropertySets& out, const OdRxClass* cls,
                                  const OdArray<OdString>& names, const OdString&) const {
  const std::shared_ptr<L> lib = m_lib.lock();
  if (!lib) return;
  // A non-empty name list makes the result depend on `names`, so it is not cached. Going through
  // wrapIndexed still reuses the shared per-set wrappers.
  if (!names.empty()) {
    Library::ConstSets sets;
    lib->propertySets(sets, cls, names);
    wrapIndexed(out, *lib, sets);
    return;
  }
  SetCache& cache = setCache(*lib);
  auto it = cache.byClassShared.find(cls);
  if (it == cache.byClassShared.end()) {
    Library::ConstSets sets;
    // Here `names` is empty. The wrapper's answer for an empty list is what byClassShared stores
    // per class.
    lib->propertySets(sets, cls, names);
    PropertySets wrapped;
    wrapIndexed(wrapped, *lib, sets);
    it = cache.byClassShared.emplace(cls, std::move(wrapped)).first;
  }
  out.insert(out.end(), it->second.begin(), it->second.end());
}

template <class L>
void LibraryImpl<L>::usedPropertyNamespaces(PropertyNamespaces& out) const {
  // Takes its list from the wrapper's propertyNamespaces. The overload below asks the domain
  // library for all its namespaces instead.
  const std::shared_ptr<L> lib = m_lib.lock();
  if (!lib) return;
  Library::ConstNamespaces namespaces;
  lib->propertyNamespaces(namespaces);
  wrapInto(out, namespaces);
}

template <class L>
void LibraryImpl<L>::propertyNamespaces(PropertyNamespaces& out) const {
  const std::shared_ptr<L> lib = m_lib.lock();
  if (!lib || !lib->library()) return;
  std::vector<ZrSmartPtr<orvilib::PropertyNamespace>> namespaces;
  lib->library()->get(namespaces);
  wrapInto(out, namespaces);
}

template <class L>
std::shared_ptr<IPropertySet> LibraryImpl<L>::propertySet(const OdString& name,
                                                          unsigned int namespaceId) const {
  const std::shared_ptr<L> lib = m_lib.lock();
  if (!lib) return nullptr;
  // Looks the set up through the wrapper by name and namespace id, not through SetCache, so the
  // result is always a new wrapper.
  const auto set =
      lib->template get<orvilib::PropertySet>(orvilib::DefinitionKey(name, namespaceId));
  return IPropertySet::create(set.get());
}

// By id: the const form through the wrapper, the other from the domain library.
#define OL_DB_LIBRARY_IMPL_BY_ID(Interface, Domain, member)                  \
  template <class L>                                                         \
  std::shared_ptr<Interface> LibraryImpl<L>::member(unsigned int id) const { \
    const std::shared_ptr<L> lib = m_lib.lock();                             \
    if (!lib) return nullptr;                                                \
    const auto obj = lib->template get<orvilib::Domain>(id);                 \
    return Interface::create(obj.get());                                     \
  }                                                                          \
  template <class L>                                                         \
  std::shared_ptr<Interface> LibraryImpl<L>::member(unsigned int id) {       \
    const std::shared_ptr<L> lib = m_lib.lock();                             \
    if (!lib || !lib->library()) return nullptr;                             \
    const auto obj = lib->library()->template get<orvilib::Domain>(id);      \
    return Interface::create(obj.get());                                     \
  }
// Which overload runs depends on whether the caller holds a const or non-const LibraryImpl. Only
// the non-const one needs a domain library. Both give null when the wrapper has expired or no
// object has that id.
OL_DB_LIBRARY_IMPL_BY_ID(IPropertySet, PropertySet, propertySet)
OL_DB_LIBRARY_IMPL_BY_ID(IPropertyNamespace, PropertyNamespace, propertyNamespace)
OL_DB_LIBRARY_IMPL_BY_ID(IPropertyDefinition, PropertyDefinition, propertyDefinition)
OL_DB_LIBRARY_IMPL_BY_ID(IValueDefinition, ValueDefinition, valueDefinition)
#undef OL_DB_LIBRARY_IMPL_BY_ID

namespace {
// Library::uniqueName<T> for a definition-keyed type in the namespace `ns` wraps; empty when
// there is no wrapper or `ns` wraps no namespace.
template <class T, class L>
OdString uniqueIn(const std::weak_ptr<L>& weak, const std::shared_ptr<IPropertyNamespace>& ns,
                  const OdString& name) {
  const std::shared_ptr<L> lib = weak.lock();
  auto* domainNs = domainOf<orvilib::PropertyNamespace>(ns);
  if (!lib || !domainNs) return OdString();
  // The name and the namespace's id together form the key that the wrapper's uniqueName checks.
  return lib->template uniqueName<T>(orvilib::DefinitionKey(name, domainNs->id()));
}
}  // namespace

// The three unique-name methods differ only in the domain type they pass to uniqueIn.
template <class L>
OdString LibraryImpl<L>::uniqueSetName(const std::shared_ptr<IPropertyNamespace>& ns,
                                       const OdString& name) const {
  return uniqueIn<orvilib::PropertySet>(m_lib, ns, name);
}

template <class L>
OdString LibraryImpl<L>::uniquePropertyDefinitionName(const std::shared_ptr<IPropertyNamespace>& ns,
                                                      const OdString& name) const {
  return uniqueIn<orvilib::PropertyDefinition>(m_lib, ns, name);
}

template <class L>
OdString LibraryImpl<L>::uniqueValueDefinitionName(const std::shared_ptr<IPropertyNamespace>& ns,
                                                   const OdString& name) const {
  return uniqueIn<orvilib::ValueDefinition>(m_lib, ns, name);
}

// Null when the wrapper has expired, when it has no domain library, or when the library has no
// unit for `measure`.
template <class L>
std::shared_ptr<IUnit> LibraryImpl<L>::defaultUnit(const OdString& measure) const {
  const std::shared_ptr<L> lib = m_lib.lock();
  if (!lib || !lib->library()) return nullptr;
  const ZrSmartPtr<orvilib::Unit> unit = lib->library()->defaultUnit(measure);
  return IUnit::create(unit.get());
}

// add: a copy into this library by the object's own save; update: the library's save of an
// object it holds.
#define OL_DB_LIBRARY_IMPL_ADD_UPDATE(Interface, Domain)                   \
  template <class L>                                                       \
  void LibraryImpl<L>::add(const std::shared_ptr<Interface>& wrapped) {    \
    const std::shared_ptr<L> lib = m_lib.lock();                           \
    auto* obj = domainOf<orvilib::Domain>(wrapped);                        \
    if (!lib || !lib->library() || !obj) return;                           \
    obj->save(lib->library());                                             \
  }                                                                        \
  template <class L>                                                       \
  void LibraryImpl<L>::update(const std::shared_ptr<Interface>& wrapped) { \
    const std::shared_ptr<L> lib = m_lib.lock();                           \
    auto* obj = domainOf<orvilib::Domain>(wrapped);                        \
    if (!lib || !lib->library() || !obj) return;                           \
    lib->library()->save(ZrSmartPtr<orvilib::Domain>(obj));                \
  }
// Each add and update returns silently, with no result, in three cases: the wrapper has expired,
// it has no domain library, or the argument does not wrap the matching domain class.
OL_DB_LIBRARY_IMPL_ADD_UPDATE(IPropertyNamespace, PropertyNamespace)
OL_DB_LIBRARY_IMPL_ADD_UPDATE(IPropertySet, PropertySet)
OL_DB_LIBRARY_IMPL_ADD_UPDATE(IValueDefinition, ValueDefinition)
OL_DB_LIBRARY_IMPL_ADD_UPDATE(IPropertyDefinition, PropertyDefinition)
#undef OL_DB_LIBRARY_IMPL_ADD_UPDATE

template <class L>
void LibraryImpl<L>::reload() {
  // Once the wrapper has been released this does nothing.
  if (const std::shared_ptr<L> lib = m_lib.lock()) lib->reload();
}

// A removal that cannot be asked answers kNotFound, never kRemoved (0).
template <class L>
RemoveResult LibraryImpl<L>::remove(const std::shared_ptr<IValueDefinition>& definition) {
  const std::shared_ptr<L> lib = m_lib.lock();
  auto* obj = domainOf<orvilib::ValueDefinition>(definition);
  if (!lib || !lib->library() || !obj) return orvilib::kNotFound;
  return lib->library()->remove(ZrSmartPtr<orvilib::ValueDefinition>(obj));
}

// Same shape as the value-definition removal above. The domain library's answer is passed through
// unchanged.
template <class L>
RemoveResult LibraryImpl<L>::remove(const std::shared_ptr<IPropertyDefinition>& definition) {
  const std::shared_ptr<L> lib = m_lib.lock();
  auto* obj = domainOf<orvilib::PropertyDefinition>(definition);
  if (!lib || !lib->library() || !obj) return orvilib::kNotFound;
  return lib->library()->remove(ZrSmartPtr<orvilib::PropertyDefinition>(obj));
}

template <class L>
void LibraryImpl<L>::remove(const std::set<ObjectKey>& keys,
                            std::map<ObjectKey, RemoveResult>& results) {
  // A removal that cannot be asked marks every key kNotFound, which keeps results[key] from
  // reading as 0.
  const std::shared_ptr<L> lib = m_lib.lock();
  if (!lib || !lib->library()) {
    // A caller reading results[key] would otherwise see 0, "removed".
    for (const ObjectKey& k : keys) results[k] = orvilib::kNotFound;
    return;
  }
  std::set<orvilib::ObjectKey> domainKeys;
  // Each interface key is rebuilt as a domain key from its converted type and its id.
  for (const ObjectKey& k : keys) domainKeys.emplace(k.type.toDomain(), k.id);
  std::map<orvilib::ObjectKey, orvilib::RemoveResult> domainResults;
  lib->library()->remove(domainKeys, domainResults);
  // Only keys the domain library reports on are written back, their type converted with
  // fromDomain. Entries that `results` already held for other keys are left as they were.
  for (const auto& r : domainResults)
    results[ObjectKey(ObjectTypeWrapper::fromDomain(r.first.type), r.first.id)] = r.second;
}

template <class L>
std::shared_ptr<IPropertySet> LibraryImpl<L>::createPropertySet(
    const std::shared_ptr<IPropertyNamespace>& ns, const OdString& name) {
  const std::shared_ptr<L> lib = m_lib.lock();
  auto* domainNs = domainOf<orvilib::PropertyNamespace>(ns);
  if (!lib || !lib->library() || !domainNs) return nullptr;
  // The new set is created in `domainNs` under `name` and stored in a single save, with an
  // IdMapping built over the same domain library. The pointer save returns is what gets wrapped,
  // so a null return gives null.
  orvilib::IdMapping mapping(lib->library().get());
  const auto set = lib->library()->save(
      orvilib::PropertySet::create(ZrSmartPtr<orvilib::PropertyNamespace>(domainNs), name),
      mapping);
  return IPropertySet::create(set.get());
}

template <class L>
unsigned int LibraryImpl<L>::importFromXml(const OdString& path, bool replace,
                                           const OdDbDatabase* db) {
  const std::shared_ptr<L> lib = m_lib.lock();
  // Returns 0 when the wrapper has been released. Otherwise it returns whatever the wrapper's
  // import returns.
  return lib ? lib->importFromXml(path, replace, db) : 0;
}

template <class L>
void LibraryImpl<L>::exportToXml(const OdString& path, unsigned int namespaceIndex) {
  if (const std::shared_ptr<L> lib = m_lib.lock()) lib->exportToXml(path, namespaceIndex);
}

template <class L>
void LibraryImpl<L>::fileFilter(OdString& out) const {
  // `out` is left untouched once the wrapper has expired. Otherwise it is overwritten, not
  // appended to, with a label and an extension joined by a bar.
  if (m_lib.expired()) return;
  out = L"XML Files|xml";
}

// Library is the only L instantiated. ILibrary::create and ILibrary::library<Library> depend on
// exactly this specialization.
template class LibraryImpl<Library>;

}  // namespace ol_db
