#pragma once

// A library: one SQLite file of library objects. Libraries come from LibraryManager
// (orvilib/LibraryManager.h), one Library object per open path. All members are
// thread-safe (one lock per library); objects themselves belong to one thread at a time.
//
// Reading: get<T>(id), get<T>(key) and get<T>(vector&, criteria) return new objects on
// every call, except within a Session (orvilib/Session.h). References and collections of
// a loaded object load on first use.
//
// Writing: save<T>(obj) stores
//   - an object of this library: its fields (and its loaded collections), and every
//     modified object of this library that it refers to;
//   - a new object (never stored): inserts it, and with it every new object it refers
//     to; the object then belongs to this library;
//   - an object of another library: a copy. What the copy refers to is looked up in this
//     library by key and reused when present, otherwise copied too (recursively); lengths
//     are converted from the source's unit to this library's unit. The stored copy is
//     returned and recorded in the IdMapping, if one is given.
// A save runs in one transaction: when it fails, nothing of it is stored and the objects
// involved are as they were. A key that another object holds is put to the reactor's
// onNotUnique question (by default: ObjectNotUnique); what a saved object refers to is
// reused by key without asking.
//
// Removing: remove<T>(obj) asks the reactor's onRemove question; objects that refer to the
// removed object are each put to the remove handler (removed, user). Without a handler,
// or when it objects, the removal is refused with kInUse. When every answer agrees, the
// references are dropped: optional references become empty, list entries and custom
// values go, and objects that cannot exist without the removed one (a unit without its
// measure, a definition or set without its namespace) are removed with it, asking the
// same questions.
//
// Notifications (Reactor of the LibraryManager): onSaved for every stored object,
// onRemoved for every removed one and onModified once per type touched, all after the
// outermost transaction committed, in the order the changes were made.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "orvilib/Criteria.h"
#include "orvilib/Exception.h"
#include "orvilib/Export.h"
#include "orvilib/IdMapping.h"
#include "orvilib/Merge.h"
#include "orvilib/Object.h"
#include "orvilib/Types.h"
#include "orvilib/Xml.h"

namespace orvilib {

class Unit;
class LibraryManager;
class Store;

namespace detail {
// A key in the form the store looks it up: the key's text, the id of the object it
// names (or 0), and a type number (or 0).
struct LookupKey {
  OdString text;
  unsigned int ref = 0;
  int type = 0;
};
inline LookupKey lookupKey(const NameKey& k) { return {k.name, 0, 0}; }
inline LookupKey lookupKey(const ProfileKey& k) { return {k.size, k.profileName, 0}; }
inline LookupKey lookupKey(const ProfileNameKey& k) { return {k.name, k.standard, 0}; }
inline LookupKey lookupKey(const DefinitionKey& k) { return {k.name, k.ns, 0}; }
inline LookupKey lookupKey(const NameTypeKey& k) { return {k.name, 0, k.type}; }

template <class K>
struct IsKey : std::false_type {};
template <>
struct IsKey<NameKey> : std::true_type {};
template <>
struct IsKey<ProfileKey> : std::true_type {};
template <>
struct IsKey<ProfileNameKey> : std::true_type {};
template <>
struct IsKey<DefinitionKey> : std::true_type {};
template <>
struct IsKey<NameTypeKey> : std::true_type {};

template <class T>
ZrSmartPtr<T> downcast(ZrSmartPtr<Object> p) {
  return ZrSmartPtr<T>(static_cast<T*>(p.detach()), kOdRxObjAttach);
}
}  // namespace detail

class ORVILIB_API Library : public std::enable_shared_from_this<Library> {
 public:
  // Library notifications and questions. Install one with LibraryManager::setReactor.
  // Without one, the base's behaviour applies.
  class ORVILIB_API Reactor {
   public:
    virtual ~Reactor();
    virtual void onSaved(const std::shared_ptr<const Library>& lib, const ObjectKey& key);
    // May the object be removed? The base answers kRemoveAgreed.
    virtual RemoveResolution onRemove(const std::shared_ptr<const Library>& lib,
                                      const ObjectKey& key);
    virtual void onRemoved(const std::shared_ptr<const Library>& lib, const ObjectKey& key);
    virtual void onModified(const std::shared_ptr<const Library>& lib, ObjectType type);
    // A rollback failed and left the transaction open: the library closed its connection,
    // which ends the transaction, and opens it again (at once, or when next used; until
    // then every use raises). Either way the library holds what it held before the
    // transaction; the failure that caused the rollback still reaches its caller. `what`
    // names the library and the cause. Called during the rollback: must not raise.
    virtual void onRollbackFailed(const std::shared_ptr<const Library>& lib,
                                  const std::string& what);
    // `incoming` cannot be stored because `existing` has its key. The base raises
    // ObjectNotUnique. Only kRaiseNotUnique applies when an object of the library itself
    // is given the key of another.
    virtual NotUniqueResolution onNotUnique(const std::shared_ptr<const Library>& lib,
                                            const ObjectKey& existing, const Object& incoming);
  };

  // Answers every removal question with N (Library::FixedRemoveReactor<0> agrees).
  template <int N>
  struct FixedRemoveReactor {
    RemoveResolution operator()(const Object*, const Object*) const {
      return static_cast<RemoveResolution>(N);
    }
  };
  // Asked for each object `user` that refers to the object `removed`.
  using RemoveHandler = std::function<RemoveResolution(const Object* removed, const Object* user)>;

  // A transaction around several operations: everything inside commits together or not
  // at all. Nested transactions are savepoints. Notifications wait for the outermost
  // commit. Rolls back unless commit() was called. REQUIRES: a writable library
  // (else orvilib::Exception).
  class ORVILIB_API Transaction {
   public:
    explicit Transaction(Library& lib);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

   private:
    Library& m_lib;
    bool m_done = false;
  };

  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // ---- Reading. Id 0 and missing objects give an empty pointer. Storage failures and
  // damaged data raise orvilib::Exception.
  template <class T>
  ZrSmartPtr<T> get(unsigned int id) const {
    return detail::downcast<T>(getObject(T::staticClassInfo(), id));
  }
  template <class T, class K, typename = std::enable_if_t<detail::IsKey<K>::value>>
  ZrSmartPtr<T> get(const K& key) const {
    static_assert(std::is_same<K, typename ObjectTraits<T>::key_type>::value,
                  "not the key type of this class");
    return detail::downcast<T>(getObject(T::staticClassInfo(), detail::lookupKey(key)));
  }
  // Appends the objects of class T (and classes derived from it) that meet the criteria,
  // in id order; returns how many were appended.
  template <class T>
  std::size_t get(std::vector<ZrSmartPtr<T>>& out, const Criteria& criteria = Criteria()) const {
    std::vector<ZrSmartPtr<Object>> objs;
    getObjects(T::staticClassInfo(), criteria, objs);
    out.reserve(out.size() + objs.size());
    for (auto& o : objs) out.push_back(detail::downcast<T>(std::move(o)));
    return objs.size();
  }

  // ---- Writing (see the header comment). A read-only library raises orvilib::Exception.
  template <class T>
  ZrSmartPtr<T> save(const ZrSmartPtr<T>& obj) {
    if (!obj) throw Exception("no object to save");
    return detail::downcast<T>(saveObject(*obj, nullptr));
  }
  template <class T>
  ZrSmartPtr<T> save(const ZrSmartPtr<T>& obj, IdMapping& mapping) {
    if (!obj) throw Exception("no object to save");
    return detail::downcast<T>(saveObject(*obj, &mapping));
  }
  // An empty pointer, or an object this library does not hold, gives kNotFound.
  template <class T>
  RemoveResult remove(const ZrSmartPtr<T>& obj, const RemoveHandler& handler = RemoveHandler()) {
    return obj ? removeObject(*obj, handler) : kNotFound;
  }
  // Removes the objects named by `keys` (an object is found by the class its key names
  // or any class derived from it); each gets its result. Objects of the set that refer
  // to each other do not block each other. One transaction; each key's removal is
  // undone on its own when it is refused.
  void remove(const std::set<ObjectKey>& keys, std::map<ObjectKey, RemoveResult>& results,
              const RemoveHandler& handler = RemoveHandler());

  // --- copy, merge and XML exchange (CopyAll.cpp, Merge.cpp, Xml.cpp) ---
  // Rules: docs/orvilib-merge.md and docs/orvilib-xml.md. Each is one transaction (copyAll:
  // as `transaction` says): on failure the library is as it was and the exception passes on.
  using ImportOptions = orvilib::ImportOptions;
  using ExportOptions = orvilib::ExportOptions;
  using ConflictHandler = orvilib::ConflictHandler;

  // Copies every object of `source` into this library, references pointing at the copies
  // and lengths converted; an object whose key this library holds already is not copied
  // but stands for it. `mapping` gets (source, type, source id) -> id here for every
  // object. REQUIRES: source is another open library (else orvilib::Exception).
  void copyAll(const std::shared_ptr<const Library>& source, IdMapping& mapping,
               TransactionType transaction = kSingleTransaction);
  // copyAll from a library whose file this library's file is a byte copy of (such as an
  // external library's cached copy made from the file just written): every object is here
  // under its id already, so nothing is read or written, and `mapping` records each as
  // itself. False, with `mapping` as it was, when the two do not hold the same objects of
  // each family under the same ids in the same unit: copyAll then does the work.
  bool mapAsCopyOf(const std::shared_ptr<const Library>& source, IdMapping& mapping) const;

  // Three-way merge into this library (theirs) of `cache` (yours), both descendants of
  // `base`; objects of the types in `types` only. Conflicts go to `onConflict`, removal
  // questions to `onRemove`; `mapping` gets the id here of every cache object the merge
  // wrote or matched. When the cache has a change journal (startJournal) only the objects
  // it names are read and compared, in the three libraries; without one, or with
  // kCompareAll, every object is. Both give the same result.
  enum MergeScope { kJournaledChanges, kCompareAll };
  void merge(const std::shared_ptr<const Library>& cache,
             const std::shared_ptr<const Library>& base, IdMapping& mapping,
             const ConflictHandler& onConflict, const RemoveHandler& onRemove,
             const std::set<ObjectType>& types, MergeScope scope = kJournaledChanges);

  // ---- The change journal: from startJournal() on, the library remembers every object it
  // writes or removes, and every object a removal changes (their family type and id), for
  // as long as it is open. Kept in memory only: a library opened again has none. A caller
  // starts it where this library equals the base it will be merged against (a cache just
  // loaded from its file, or just given the file's merged state); merge() then reads only
  // what changed. startJournal() begins an empty one; replaceContent() ends it. The
  // journal may name more objects than changed (a rolled-back write stays in it); it never
  // misses one.
  // startJournal raises orvilib::Exception inside a transaction: writes made before it in
  // the transaction would be missed.
  void startJournal();
  // Starts it only when this library and the in-memory file `base` (a MemFs name) hold the
  // same bytes and this library is in memory and outside a transaction, all checked under
  // this library's lock, so that no earlier write can be missed. Returns whether it did.
  bool startJournalIfSameAs(const std::string& base);
  void endJournal();
  bool hasJournal() const;
  // Sorted by family type, then id. Empty when there is no journal.
  std::vector<ObjectKey> journal() const;

  // Imports the object elements below `node` (every type, or the classes in `types` and
  // those derived from them). Returns how many objects were stored (created or replaced).
  // orvilib::Exception naming the element for malformed input.
  std::size_t importFromXml(pugi::xml_node node, const ImportOptions& options = ImportOptions());
  std::size_t importFromXml(pugi::xml_node node, const std::set<ObjectType>& types,
                            const ImportOptions& options = ImportOptions());
  // Appends to `node` the elements of the objects that `keys` select, with what they need.
  // (T, 0) selects every object of class T; (kPropertyNamespace, 0) the whole property
  // model (measures, units, namespaces, entity types, definitions and sets).
  void exportToXml(pugi::xml_node node, const std::set<ObjectKey>& keys,
                   const ExportOptions& options = ExportOptions()) const;
  // --- end of copy, merge and XML exchange ---

  // ---- Untyped forms of the above.
  ZrSmartPtr<Object> getObject(const ClassInfo& cls, unsigned int id) const;
  ZrSmartPtr<Object> getObject(const ClassInfo& cls, const detail::LookupKey& key) const;
  void getObjects(const ClassInfo& cls, const Criteria& criteria,
                  std::vector<ZrSmartPtr<Object>>& out) const;
  // REQUIRES: obj is of a concrete class.
  ZrSmartPtr<Object> saveObject(const Object& obj, IdMapping* mapping);
  RemoveResult removeObject(const Object& obj, const RemoveHandler& handler);

  // ---- The library itself.
  // The path it was opened with: "memvfs://NAME" or an absolute file path.
  const std::string& path() const;
  bool isReadOnly() const;
  // Created by the LibraryManager::create call that opened it.
  bool isNew() const;
  LibraryUnit unit() const;
  OdString name() const;
  OdString region() const;
  void region(const OdString& text);
  OdString locale() const;
  void locale(const OdString& text);
  // The default unit of the measure named `measure`; empty when there is none.
  ZrSmartPtr<Unit> defaultUnit(const OdString& measure) const;
  // Makes `unit` (stored in this library first, like save) the default of its measure.
  void setDefaultUnit(const ZrSmartPtr<Unit>& unit);
  // Every object type number.
  static std::set<ObjectType> allTypes();
  // The schema version this library's file has, and the one this code writes.
  int schemaVersion() const;
  static int currentSchemaVersion();
  // Closed by LibraryManager::removeAndCloseSqliteDb: every operation then raises.
  bool isOpen() const;
  // Replaces this library's whole content by `source`'s, page for page (SQLite's online
  // backup: `source` is read under its shared lock, waiting up to the busy timeout, and
  // written here in one transaction), as a cache takes the state of its file after a
  // merge. Objects handed out before keep their ids; nothing is notified; the journal
  // ends. Busy when the
  // source stays locked; orvilib::Exception when this library is read-only or inside a
  // transaction, or the copy fails. On any failure this library is as it was.
  // With `journalSource`, `source` then starts an empty change journal at the state copied,
  // under the same lock: no write of `source` can fall between the copy and the journal.
  void replaceContent(const Library& source, bool journalSource = false);

  // The library's internals (opaque outside the library's sources).
  struct Impl;

 private:
  friend class LibraryManager;
  friend class Store;
  Library();
  std::unique_ptr<Impl> m_impl;
};

}  // namespace orvilib
