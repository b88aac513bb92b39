#pragma once
// ol_db::Library: the shared, property-oriented view of one domain library (orvilib::Library).
// There is at most one live wrapper per domain library: get() hands them out from a
// process-wide registry of weak references keyed by the domain library's address, so every
// caller asking for the same library shares the indexes; a wrapper lives as long as someone
// holds its shared_ptr, and the next get() after that builds a fresh one.
//
// Indexes (rebuilt by the constructor and reload(), inside one orvilib::Session): property and
// value definitions by id and by PropertyKey (the name compared case-insensitively, then the
// namespace exactly: PropertyKeyLess), property sets in the library's order, by namespace
// name and by the drawing entity class their entity types name (entity types whose name is no
// registered run-time class are left out of the class index). Saving through the wrapper or
// the domain library does not update them: callers that add or rename definitions or sets
// call reload(). A rebuild that fails (orvilib::Exception) passes the exception on and leaves
// the indexes partly filled.
//
// Lookups never throw on a miss: null, or the output left as described. Single-threaded apart
// from get(), whose registry is guarded.
#include <functional>
#include <memory>
#include <vector>

#include "od/OdArray.h"
#include "od/OdString.h"
#include "ol_db/Export.h"
#include "ol_db/LibraryObjectTypes.h"
#include "ol_db/PropertyKey.h"
#include "ol_db/TypeSpecCache.h"
#include "orvilib/IdMapping.h"
#include "zrutils/ZrSmartPtr.h"

class OdDbDatabase;
class OdRxClass;

namespace orvilib {
class Library;
}

namespace ol_db {

class OL_DB_API Library {
 public:
  using InitLibraryFunc =
      std::function<void(const std::shared_ptr<orvilib::Library>&, OdDbDatabase*, bool,
                         const std::shared_ptr<const orvilib::Library>&)>;
  // A hook for the host; nothing in this module sets or calls it.
  static InitLibraryFunc initLibrary;

  // The wrapper of `lib` (the live one, or a new one); empty for an empty `lib`.
  // orvilib::Exception when a new wrapper's index rebuild fails.
  static std::shared_ptr<Library> get(const std::shared_ptr<orvilib::Library>& lib);
  static std::shared_ptr<const Library> get(const std::shared_ptr<const orvilib::Library>& lib);

  // Builds the indexes. Within the module wrappers are made through get() only.
  explicit Library(const std::shared_ptr<orvilib::Library>& lib);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  std::shared_ptr<const orvilib::Library> library() const;
  const std::shared_ptr<orvilib::Library>& library();

  // ---- Lookups (null when not found; pointers owned by the indexes).
  // The namespace of the first set of namespace `name` (exact); a namespace without sets is
  // not found.
  const orvilib::PropertyNamespace* propertyNamespace(const OdString& name) const;
  // The first set, in library order, whose (namespace name, name) matches `key` under
  // PropertyKeyLess.
  const orvilib::PropertySet* propertySet(const PropertyKey& key) const;
  // Id 0 gives null without a lookup.
  const orvilib::PropertyDefinition* propertyDefinition(unsigned int id) const;
  const orvilib::ValueDefinition* valueDefinition(unsigned int id) const;
  const orvilib::PropertyDefinition* propertyDefinition(const PropertyKey& key) const;
  const orvilib::ValueDefinition* valueDefinition(const PropertyKey& key) const;

  // ---- Lists.
  using ConstNamespaces = std::vector<ZrSmartPtr<const orvilib::PropertyNamespace>>;
  using ConstSets = std::vector<ZrSmartPtr<const orvilib::PropertySet>>;
  // Appends, in namespace-name order, the namespace of every namespace that has sets.
  void propertyNamespaces(ConstNamespaces& out) const;
  // Replaces `out` by the sets of the namespace named like `ns` (unchanged when it has none;
  // nothing for a null `ns`).
  void propertySets(ConstSets& out, const orvilib::PropertyNamespace* ns) const;
  // Appends the sets that apply to entity class `cls`.
  void propertySets(ConstSets& out, const OdRxClass* cls) const;
  // Appends the sets for `cls` whose namespace is named exactly like `ns` (nothing for null).
  void propertySets(ConstSets& out, const OdRxClass* cls, const orvilib::PropertyNamespace* ns) const;
  // Appends the sets for `cls`, leaving out each per-instance set whose key string
  // (PropertyKey(namespace, name).str()) is not among `names` (exact).
  void propertySets(ConstSets& out, const OdRxClass* cls, const OdArray<OdString>& names) const;
  // Every set, in library order.
  const ConstSets& propertySets() const;

  // ---- Cache and maintenance.
  // The type-spec cache, swept first (entries whose definition's text changed are dropped).
  TypeSpecCache& typeSpecCache() const;
  // Rebuilds every index. orvilib::Exception passes on.
  void reload();

  // ---- Typed access, instantiated for the types of LibraryObjectTypes.h.
  // Empty without a library or for id 0.
  template <class T>
  ZrSmartPtr<T> get(unsigned int id) const;
  // For the 36 types of OL_DB_WRAPPER_KEYED_TYPES. Empty without a library.
  template <class T>
  ZrSmartPtr<T> get(const LibraryKey<T>& key) const;
  // The object's own save into this wrapper's library: the stored object (a copy when `obj`
  // belongs to another library). Ids are the domain library's business; `mapping` gets what
  // it records. orvilib::Exception passes on.
  template <class T>
  ZrSmartPtr<T> save(const ZrSmartPtr<T>& obj);
  template <class T>
  ZrSmartPtr<const T> save(const ZrSmartPtr<const T>& obj);
  template <class T>
  ZrSmartPtr<T> save(const ZrSmartPtr<T>& obj, orvilib::IdMapping& mapping);
  template <class T>
  ZrSmartPtr<const T> save(const ZrSmartPtr<const T>& obj, orvilib::IdMapping& mapping);

  // A name for a new object of type T that no object of T in the library has: the key's name
  // when it is free, otherwise STEM-2, STEM-3, ... where STEM is the name without a trailing
  // "-DIGITS" (Wall -> Wall-2, Pipe-12 -> Pipe-2, Beam-A -> Beam-A-2). The key's other fields
  // are kept while probing. Without a library, the key's name. Instantiated for
  // PropertyNamespace, EntityType, Unit, Measure (NameKey) and PropertySet, ValueDefinition,
  // PropertyDefinition (DefinitionKey).
  template <class T>
  OdString uniqueName(const LibraryKey<T>& key) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> m_pImpl;
};

}  // namespace ol_db
