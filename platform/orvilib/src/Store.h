#pragma once

// The store: reads and writes library objects through their field tables. One per
// library; used under the library's lock.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "FieldOps.h"
#include "LibraryImpl.h"
#include "Sqlite.h"
#include "orvilib/Library.h"

namespace orvilib {

class Store {
 public:
  Store(Library& lib, Library::Impl& impl);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  static Library::Impl& implOf(const Library& lib) { return *lib.m_impl; }

  // ---- Reading
  ZrSmartPtr<Object> load(const ClassInfo& cls, unsigned int id);
  ZrSmartPtr<Object> loadByKey(const ClassInfo& cls, const detail::LookupKey& key);
  void loadAll(const ClassInfo& cls, const Criteria& criteria,
               std::vector<ZrSmartPtr<Object>>& out);
  // The objects of a concrete class whose ids lie in [first, last], in id order.
  void loadRange(const ClassInfo& cls, unsigned int first, unsigned int last,
                 std::vector<ZrSmartPtr<Object>>& out);
  // Fills a collection member of an object of this library.
  void loadCollection(const Object& owner, const Field& field);
  // The query that loadAll reads every object of a concrete class with, ready to step: the
  // rows in id order, the id in column 0, the kind next when the family has one, then the
  // columns of allFields() (what readObject reads). Under a Statement::Use.
  Statement& selectAll(const ClassInfo& cls);

  // ---- Writing (inside a WriteScope)
  ZrSmartPtr<Object> save(const Object& obj, IdMapping* mapping);
  // save() of an object that the caller lets go of at once (a copy made only to be stored,
  // held by nobody else): a rollback has nothing in memory to restore for it, so the
  // transaction does not hold it until its end. Returns the id of what stands for it in
  // this library.
  unsigned int saveLettingGo(const Object& obj);
  // Objects named by (family type, id).
  using FamilyIds = std::set<std::pair<int, unsigned int>>;
  static FamilyIds familyIds(const std::set<ObjectKey>& keys);
  // Removes the object (type, id). `together`: objects removed in the same call, which
  // do not block each other; `removed` collects what was removed; `inMemory`: the
  // caller's object, unbound and told when it goes.
  RemoveResult remove(const ObjectKey& key, const Library::RemoveHandler& handler,
                      const FamilyIds& together, FamilyIds& removed, const Object* inMemory);
  // The same with object keys of any class; `removed` gets (family type, id) keys.
  RemoveResult remove(const ObjectKey& key, const Library::RemoveHandler& handler,
                      const std::set<ObjectKey>& together, std::set<ObjectKey>& removed,
                      const Object* inMemory);

  // Inserts new objects of one concrete class whose references all name stored, unmodified
  // objects of this library, several rows per statement, with the ids AUTOINCREMENT would
  // give them one by one. All or nothing: false, with nothing written and nothing bound,
  // when the objects do not qualify or a statement fails; saving them one by one then
  // reports what failed. `lettingGo`: the caller lets go of the objects afterwards and
  // nobody else holds them, so that the transaction keeps none of them for a rollback.
  bool saveNewBatch(const std::vector<const Object*>& objs, bool lettingGo = false);
  // A new object of an import as the values of its columns (those of allFields() in order,
  // a reference's the id it names or NULL) and the entries of its lists and plies, each
  // with the id it links (0: none).
  struct NewEntries {
    const Field* field = nullptr;
    std::vector<Entry> entries;
  };
  struct NewRow {
    const BindValue* columns = nullptr;
    const std::vector<NewEntries>* entries = nullptr;
  };
  // saveNewBatch for objects nobody holds, given as rows: the same rows, ids and
  // notifications, without objects. Returns the id of the first (the others follow);
  // 0, with nothing written, when a statement fails (saving the objects one by one then
  // reports what failed) or the class cannot be written so (abstract, a session open).
  unsigned int saveNewRows(const ClassInfo& cls, const std::vector<NewRow>& rows);

  // ---- For Library and Object
  Statement& sql(const std::string& text);
  // Finalizes every prepared statement and prepares them on `db` from now on (null: the
  // library has no connection until the next call). REQUIRES: no statement in use.
  void useConnection(sqlite3* db);
  void deliver(const std::vector<Notification>& notes, const std::vector<ObjectType>& types);
  static void bind(const Object& obj, Library& lib, unsigned int id);
  static void unbind(const Object& obj);
  static bool hasReactors(const Object* obj);

 private:
  struct Slot {
    std::string text;
    std::unique_ptr<Statement> stmt;
  };
  struct ClassQueries {
    bool built = false;
    std::string columns;  // select list
    std::string from;     // tables and joins
    Slot selectById, selectByKey, selectAll, selectRange, kindById, idByKey, remove;
    std::vector<std::pair<const ClassInfo*, Slot>> insert, update;
    // Per entry of `insert`: its column list and value row, with the id in front (the
    // bulk save gives ids explicitly).
    std::vector<std::pair<std::string, std::string>> insertWithId;
  };
  struct SaveContext;
  struct Resolved;
  struct RemovePlan;
  // The rows of one collection: DELETE by owner, and INSERTs of 1..kRowsPerInsert rows.
  static constexpr std::size_t kRowsPerInsert = 32;
  struct CollectionQueries {
    std::string table, columns, values;
    std::unique_ptr<Statement> remove;
    std::vector<std::unique_ptr<Statement>> insert;  // by row count - 1
  };

  Statement& prepare(Slot& slot);
  // INSERT of `rows` rows into insert table `i` of `cls` with explicit ids (bulk save).
  Statement& batchInsert(const ClassInfo& cls, std::size_t i, std::size_t rows);
  // Takes back the rows of ids first..last of a bulk save that failed, and the ids.
  void takeBackBatch(const ClassInfo& root, long long first, long long last);
  // The new owners of each collection in a bulk save: (id, resolved fields).
  using BatchOwners = std::map<const Field*, std::vector<std::pair<unsigned int, const Resolved*>>>;
  // The INSERTs of a bulk save of `count` new objects of `cls` with ids from `first`, and
  // the entries of `owners`; bindRow(t, table, i, s, p) binds object i's columns of insert
  // table t. False, with what was written taken back, when a statement fails; a storage
  // fault passes on.
  template <class BindRow>
  bool insertBatch(const ClassInfo& cls, std::size_t count, long long first,
                   const BatchOwners& owners, BindRow&& bindRow);
  // The id AUTOINCREMENT would give the next object of a family.
  long long nextId(const ClassInfo& root);
  // Inserts the entries of collection `field` of new owners (id, resolved fields), several
  // rows per statement.
  void insertCollectionRows(const ClassInfo& cls, const Field& field,
                            const std::vector<std::pair<unsigned int, const Resolved*>>& owners);
  CollectionQueries& collectionQueries(const ClassInfo& cls, const Field& field);
  ClassQueries& queries(const ClassInfo& cls);
  // Binds the key's values in the order of the family's key conditions.
  void bindKey(Statement& s, int& p, const ClassInfo& cls, const detail::LookupKey& key);
  ZrSmartPtr<Object> readObject(Statement& s, const ClassInfo& cls);
  void readFields(Statement& s, int& col, const ClassInfo& cls, Object& obj);
  const ClassInfo* concreteClass(const ClassInfo& cls, long long kind) const;

  // Saving
  unsigned int resolve(const Object& target, SaveContext& ctx);
  unsigned int saveOwn(const Object& obj, SaveContext& ctx);
  unsigned int saveNew(const Object& obj, SaveContext& ctx, bool topLevel);
  unsigned int saveForeign(const Object& obj, SaveContext& ctx, bool topLevel);
  void resolveFields(const Object& obj, SaveContext& ctx, double scale, bool allCollections,
                     Resolved& out);
  unsigned int findByKey(const ClassInfo& cls, const Object& obj, const Resolved& r, int& kind);
  unsigned int insertRows(const ClassInfo& cls, const Object& src, const Resolved& r, double scale);
  void updateRows(const ClassInfo& cls, unsigned int id, const Object& src, const Resolved& r,
                  double scale);
  void bindFields(Statement& s, int& p, const ClassInfo& table, const Object& src,
                  const Resolved& r, double scale);
  // `fresh`: the object was just inserted, so it has no rows to delete.
  void writeCollections(const ClassInfo& cls, unsigned int id, const Resolved& r, bool fresh);
  bool isSingleWrite(const Object& obj);
  // `restorable`: the rollback restores the references (nobody else holds obj otherwise).
  void adoptResolution(const Object& obj, const Resolved& r, bool restorable = true);
  unsigned int notUnique(const ClassInfo& cls, const Object& incoming, unsigned int existing,
                         int existingKind, bool mayReuse, Resolved& r, double scale);
  double scaleFrom(const Library* source) const;

  // Removing
  RemoveResult plan(const ObjectKey& key, const Library::RemoveHandler& handler,
                    const FamilyIds& together, RemovePlan& plan);

  Library& m_lib;
  Library::Impl& m_impl;
  sqlite3* m_db;
  std::unordered_map<std::string, std::unique_ptr<Statement>> m_sql;
  std::vector<ClassQueries> m_queries;
  std::map<const Field*, CollectionQueries> m_collections;
  std::map<std::pair<const ClassInfo*, std::size_t>, std::unique_ptr<Statement>> m_batchInserts;
};

}  // namespace orvilib
