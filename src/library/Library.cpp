/*
 * Keeps one wrapper per domain library and gives it in-memory indexes of property definitions,
 * value definitions and property sets. Library::get hands out the wrapper already registered for a
 * library's address while some caller still holds it, and otherwise builds a new one. The
 * constructor and reload() refill every index through Impl::rebuild and raise the generation
 * counter. All lookups and lists read only these indexes, so they show the library as it was at
 * the last rebuild.
 */
#include "ol_db/Library.h"

#include <mutex>
#include <optional>

#include "LibraryImpl.h"
#include "od/RxObject.h"
#include "orvilib/Session.h"

namespace ol_db {
namespace {

// The process-wide registry of wrappers, by the address of their domain library.
struct Registry {
  std::recursive_mutex mutex;
  // Weak pointers keep the registry from holding wrappers alive; the key is a raw address, so an
  // entry can outlive its wrapper until get replaces or sweeps it.
  std::map<const orvilib::Library*, std::weak_ptr<Library>> wrappers;
};
// A function-local static is built on first use, so no other static's initialisation order
// matters.
Registry& registry() {
  static Registry s_registry;
  return s_registry;
}

// Sets and definitions without a namespace are indexed under the empty name, and a key with an
// empty namespace finds them.
OdString namespaceName(const ZrSmartPtr<orvilib::PropertyNamespace>& ns) {
  return ns ? ns->name() : OdString();
}

}  // namespace

Library::InitLibraryFunc Library::initLibrary;

// A null library gives null. Two calls with the same library return the same wrapper as long as
// one of them is still held.
std::shared_ptr<Library> Library::get(const std::shared_ptr<orvilib::Library>& lib) {
  if (!lib) return nullptr;
  Registry& r = registry();
  std::lock_guard<std::recursive_mutex> lock(r.mutex);
  auto it = r.wrappers.find(lib.get());
  if (it != r.wrappers.end())
    if (std::shared_ptr<Library> live = it->second.lock()) return live;
  // The new wrapper's full rebuild runs while the registry lock is held.
  auto wrapper = std::make_shared<Library>(lib);
  // Drop expired entries so the registry does not grow with every library ever opened.
  for (auto e = r.wrappers.begin(); e != r.wrappers.end();)
    e = e->second.expired() ? r.wrappers.erase(e) : std::next(e);
  // Plain assignment also overwrites an expired entry whose address a new library now reuses.
  r.wrappers[lib.get()] = wrapper;
  return wrapper;
}

// Casting away const lets both overloads share one registry entry; the caller still gets only the
// const interface.
std::shared_ptr<const Library> Library::get(const std::shared_ptr<const orvilib::Library>& lib) {
  return get(std::const_pointer_cast<orvilib::Library>(lib));
}

Library::Library(const std::shared_ptr<orvilib::Library>& lib) : m_pImpl(new Impl(lib)) {
  m_pImpl->rebuild();
}

Library::~Library() = default;

std::shared_ptr<const orvilib::Library> Library::library() const { return m_pImpl->library; }
const std::shared_ptr<orvilib::Library>& Library::library() { return m_pImpl->library; }

// Leaves generation and typeSpecCache untouched; only rebuild advances the counter.
void Library::Impl::clear() {
  definitionsById.clear();
  definitionsByKey.clear();
  valueDefinitionsById.clear();
  valueDefinitionsByKey.clear();
  propertySets.clear();
  setKeys.clear();
  setsByClass.clear();
  setsByNamespace.clear();
}

void Library::Impl::rebuild() {
  clear();
  // The counter rises even without a library, so a caller comparing generations sees every reload.
  ++generation;
  if (!library) return;
  // One object per row for the whole rebuild: the namespaces and entity types loaded first
  // are the ones the definitions and sets refer to, without a query per reference.
  orvilib::Session session;
  // One read transaction for all the queries: a file library then takes its lock once.
  std::optional<orvilib::Library::Transaction> reading;
  // A read-only library gets no transaction, and then nothing is committed at the end.
  if (!library->isReadOnly()) reading.emplace(*library);
  std::vector<ZrSmartPtr<orvilib::PropertyNamespace>> namespaces;
  library->get(namespaces);
  std::vector<ZrSmartPtr<orvilib::EntityType>> entityTypes;
  library->get(entityTypes);

  std::vector<ZrSmartPtr<orvilib::PropertyDefinition>> definitions;
  library->get(definitions);
  for (const auto& d : definitions) {
    // A duplicate id or key keeps the later object. Keys compare names by collation key, so
    // "Width" and "width" in one namespace are one key.
    definitionsById[d->id()] = d;
    definitionsByKey[IndexKey(nameSortKey(d->name()), namespaceName(d->property_namespace()))] = d;
  }
  std::vector<ZrSmartPtr<orvilib::ValueDefinition>> values;
  library->get(values);
  for (const auto& v : values) {
    valueDefinitionsById[v->id()] = v;
    valueDefinitionsByKey[IndexKey(nameSortKey(v->name()),
                                   namespaceName(v->property_namespace()))] = v;
  }

  // Entity type name -> registered run-time class (null: none), asked once per name.
  std::map<OdString, const OdRxClass*> classes;
  std::vector<ZrSmartPtr<orvilib::PropertySet>> sets;
  library->get(sets);
  propertySets.reserve(sets.size());
  setKeys.reserve(sets.size());
  for (const auto& s : sets) {
    const OdString ns = namespaceName(s->property_namespace());
    propertySets.push_back(s);
    // setKeys stays parallel to propertySets: index i of each describes the same set.
    setKeys.emplace_back(nameSortKey(s->name()), ns);
    setsByNamespace[ns].push_back(s);
    for (const auto& type : s->entity_types()) {
      if (!type) continue;
      auto c = classes.find(type->name());
      if (c == classes.end())
        c = classes.emplace(type->name(), odrxClassDictionary()->getAt(type->name())).first;
      // Types without a registered class index nothing; a set appears once for each listed type
      // that has one.
      if (c->second) setsByClass[c->second].push_back(s);
    }
  }
  if (reading) reading->commit();
}

void Library::reload() { m_pImpl->rebuild(); }

std::uint64_t Library::generation() const { return m_pImpl->generation; }

// Stale entries are swept on every access, before the cache is returned.
TypeSpecCache& Library::typeSpecCache() const {
  m_pImpl->typeSpecCache.sweep();
  return m_pImpl->typeSpecCache;
}

// ---- Lookups

const orvilib::PropertyNamespace* Library::propertyNamespace(const OdString& name) const {
  // A namespace is found only through its sets, so a namespace that no set uses gives null.
  auto it = m_pImpl->setsByNamespace.find(name);
  if (it == m_pImpl->setsByNamespace.end() || it->second.empty()) return nullptr;
  // The set keeps the namespace it loaded, so the pointer lives as long as the index.
  return it->second.front()->property_namespace().get();
}

const orvilib::PropertySet* Library::propertySet(const PropertyKey& key) const {
  const IndexKey wanted(key);
  // A linear scan in load order: if two sets share a key, the first one is returned.
  for (std::size_t i = 0; i < m_pImpl->setKeys.size(); ++i)
    if (m_pImpl->setKeys[i].matches(wanted)) return m_pImpl->propertySets[i].get();
  return nullptr;
}

const orvilib::PropertyDefinition* Library::propertyDefinition(unsigned int id) const {
  // Id 0 never reaches the map.
  if (id == 0) return nullptr;
  auto it = m_pImpl->definitionsById.find(id);
  return it == m_pImpl->definitionsById.end() ? nullptr : it->second.get();
}

const orvilib::ValueDefinition* Library::valueDefinition(unsigned int id) const {
  if (id == 0) return nullptr;
  auto it = m_pImpl->valueDefinitionsById.find(id);
  return it == m_pImpl->valueDefinitionsById.end() ? nullptr : it->second.get();
}

const orvilib::PropertyDefinition* Library::propertyDefinition(const PropertyKey& key) const {
  auto it = m_pImpl->definitionsByKey.find(IndexKey(key));
  return it == m_pImpl->definitionsByKey.end() ? nullptr : it->second.get();
}

const orvilib::ValueDefinition* Library::valueDefinition(const PropertyKey& key) const {
  auto it = m_pImpl->valueDefinitionsByKey.find(IndexKey(key));
  return it == m_pImpl->valueDefinitionsByKey.end() ? nullptr : it->second.get();
}

// ---- Lists

void Library::propertyNamespaces(ConstNamespaces& out) const {
  // Namespaces come out in the map's order of namespace names, one per name that has sets.
  for (const auto& entry : m_pImpl->setsByNamespace)
    if (!entry.second.empty()) out.push_back(entry.second.front()->property_namespace());
}

void Library::propertySets(ConstSets& out, const orvilib::PropertyNamespace* ns) const {
  if (!ns) return;
  auto it = m_pImpl->setsByNamespace.find(ns->name());
  // This overload replaces `out`; the class-based overloads append to it.
  if (it != m_pImpl->setsByNamespace.end()) out = it->second;
}

void Library::propertySets(ConstSets& out, const OdRxClass* cls) const {
  auto it = m_pImpl->setsByClass.find(cls);
  // No set is ever indexed under a null class, so a null class adds nothing.
  if (it != m_pImpl->setsByClass.end()) out.insert(out.end(), it->second.begin(), it->second.end());
}

void Library::propertySets(ConstSets& out, const OdRxClass* cls,
                           const orvilib::PropertyNamespace* ns) const {
  if (!ns) return;
  auto it = m_pImpl->setsByClass.find(cls);
  if (it == m_pImpl->setsByClass.end()) return;
  for (const auto& s : it->second)
    if (namespaceName(s->property_namespace()) == ns->name()) out.push_back(s);
}

void Library::propertySets(ConstSets& out, const OdRxClass* cls,
                           const OdArray<OdString>& names) const {
  auto it = m_pImpl->setsByClass.find(cls);
  if (it == m_pImpl->setsByClass.end()) return;
  for (const auto& s : it->second) {
    // Sets that are not per-instance are always listed. A per-instance set is listed only if
    // `names` holds its key string exactly, for example "Fire~Safety" for set "Fire" in namespace
    // "Safety".
    if (s->per_instance()) {
      const OdString key = PropertyKey(namespaceName(s->property_namespace()), s->name()).str();
      bool named = false;
      for (unsigned i = 0; i < names.size() && !named; ++i) named = names[i] == key;
      if (!named) continue;
    }
    out.push_back(s);
  }
}

// The reference points into the indexes and changes with the next rebuild.
const Library::ConstSets& Library::propertySets() const { return m_pImpl->propertySets; }

}  // namespace ol_db
