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
//
// XML exchange of the property model (namespaces, entity types, property definitions and
// sets; the vocabulary is the domain library's, docs/orvilib-xml.md) comes in two forms over
// one implementation: importFromXml/exportToXml, which say nothing about a failure (0, or no
// file), for callers that only need the outcome, and importXmlFile/exportXmlFile, which
// return a report whose failure text names the file and the cause, for callers that must tell
// a user. importObjectsXmlFile imports objects of every type the same way, reporting. Imports
// read any encoding pugixml detects (UTF-8, UTF-16/32 with a byte order mark, Latin-1 when the
// declaration says so), refuse a document that declares a DTD, rebuild the indexes and leave
// the library as it was when they fail; export writes UTF-8 and replaces the file atomically,
// so a failed export leaves it as it was.
#include <cstddef>
#include <cstdint>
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
  void propertySets(ConstSets& out, const OdRxClass* cls,
                    const orvilib::PropertyNamespace* ns) const;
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
  // Counts the rebuilds: what was read from the indexes stays valid while it is unchanged.
  std::uint64_t generation() const;

  // ---- XML exchange of the property model.
  struct XmlImportReport {
    unsigned int namespaces = 0;  // namespaces that own property sets afterwards
    std::size_t stored = 0;       // objects the import created or replaced
    OdString failure;             // empty on success; else names the file and the cause
  };
  struct XmlExportReport {
    std::size_t sets = 0;  // property sets written
    OdString failure;      // empty on success; else names the file and the cause
  };
  // Imports the property namespaces, entity types, property definitions and property sets of
  // the file at `path` (root element "VodiZudez" or "bimproj"; objects the library holds
  // already are kept as they are) and rebuilds the indexes. Returns the number of namespaces
  // that own sets afterwards; 0 when the file cannot be read, is no well-formed XML or has
  // another root, the library then unchanged. The last two arguments are not used.
  // orvilib::Exception of the import passes on (library unchanged, indexes not rebuilt).
  unsigned int importFromXml(const OdString& path, bool, const OdDbDatabase* db);
  // The same import, reporting: a failure (the causes above, or a refusal of the import with
  // the element it names) is the report's failure text, and the library is then unchanged.
  // Should the index rebuild fail after the import, the failure says so; the objects are then
  // stored (`stored`) and the indexes may be partly filled.
  XmlImportReport importXmlFile(const OdString& path);
  // ---- XML import of library objects of every type (materials, compositions, profiles,
  // units, the property model...).
  struct XmlObjectImportReport {
    std::size_t stored = 0;  // objects the import created or replaced
    std::size_t kept = 0;    // elements naming an object the library held already, kept as it was
    OdString failure;        // empty on success; else names the file and the cause
  };
  // Imports the object elements below the root element (any name) of the file at `path` in
  // one transaction and rebuilds the indexes. An object the library holds already under an
  // element's key takes the element's fields with `replaceExisting`, and is kept as it is
  // (counted in `kept`) without. `onStored`, when set, is called for every object stored (a
  // host's progress), inside the transaction. A failure (the file cannot be read, is no
  // well-formed XML, declares a DTD or holds no element; the import refuses an element, named
  // with its line and column) is the report's failure text, the library then unchanged; should
  // the index rebuild fail afterwards, the failure says so and `stored` counts what was stored.
  XmlObjectImportReport importObjectsXmlFile(const OdString& path, bool replaceExisting,
                                             const std::function<void()>& onStored = nullptr);
  // Writes the file at `path` under a "VodiZudez" root: with 1 <= namespaceIndex <= N (the
  // namespaces that own sets, in propertyNamespaces() order) the sets of that namespace with
  // what they refer to; otherwise (0 or beyond N) the whole property model. UTF-8, indented
  // with tabs, written to a temporary file that replaces `path`. A file that cannot be written
  // is silently not written; orvilib::Exception of the export passes on, no file written.
  void exportToXml(const OdString& path, unsigned int namespaceIndex) const;
  // The same export, reporting: what cannot be written or exported is the report's failure
  // text, and an existing file at `path` is then as it was.
  XmlExportReport exportXmlFile(const OdString& path, unsigned int namespaceIndex) const;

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
