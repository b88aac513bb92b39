// Library::copyAll: every object of another library, family by family in an order that
// lets references resolve, each reference pointing at what its target became here.

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "LibraryImpl.h"
#include "MergeFields.h"
#include "Schema.h"
#include "Sqlite.h"
#include "Store.h"
#include "orvilib/Library.h"

namespace orvilib {

namespace {

// How many objects copyAll reads at a time: what it holds of the source is one slice.
constexpr std::size_t kSlice = 2048;

// The ids of one family of a library, in order.
std::vector<unsigned int> idsOf(Store& store, const ClassInfo& family) {
  std::vector<unsigned int> ids;
  Statement& s =
      store.sql("SELECT \"id\" FROM " + schema::quote(family.table()) + " ORDER BY \"id\"");
  Statement::Use use(s);
  while (s.step()) ids.push_back(static_cast<unsigned int>(s.getInt(0)));
  return ids;
}

// A read transaction on a connection for its scope: slices read one after another see one
// state of the file, whoever writes it meanwhile. Nothing when the connection is inside a
// transaction already (which gives the same).
class ReadTransaction {
 public:
  explicit ReadTransaction(sqlite3* db) : m_db(sqlite3_get_autocommit(db) ? db : nullptr) {
    if (m_db) execSql(m_db, "BEGIN");
  }
  ~ReadTransaction() {
    // A read transaction has nothing to keep: ending it is all that matters.
    if (m_db && sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
      sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

 private:
  sqlite3* m_db;
};

}  // namespace

void Library::copyAll(const std::shared_ptr<const Library>& source, IdMapping& mapping,
                      TransactionType transaction) {
  if (!source) throw Exception("copyAll: no source library");
  if (source.get() == this)
    throw Exception("copyAll: library " + path() + " cannot be copied into itself");
  if (mapping.target() && mapping.target() != this)
    throw Exception("copyAll: the id mapping belongs to another library");
  if (transaction != kTransactionPerObject && transaction != kSingleTransaction)
    throw Exception("copyAll: unknown transaction type " +
                    std::to_string(static_cast<int>(transaction)));

  // The source is read a slice at a time, so both libraries stay locked for the whole
  // copy. The locks are taken together: copies in both directions at once cannot wait for
  // each other.
  Impl& from = *source->m_impl;
  std::scoped_lock locks(from.mutex, m_impl->mutex);
  from.checkOpen();
  m_impl->checkWritable();
  Store& store = *m_impl->store;
  const double scale = fields::lengthScale(source->unit(), unit());

  // The objects of this library that copies point at, by (family, id): loaded when first
  // pointed at, so that only the targets of references are held, not every copy.
  std::map<std::pair<int, unsigned int>, ZrSmartPtr<Object>> here;
  auto map = [&](ObjectType family, unsigned int sourceId) -> ZrSmartPtr<Object> {
    const unsigned int id = mapping.find(source.get(), family, sourceId);
    if (id == 0) return ZrSmartPtr<Object>();
    auto it = here.find({family, id});
    if (it != here.end()) return it->second;
    ZrSmartPtr<Object> obj = store.load(ClassInfo::get(family), id);
    here[{family, id}] = obj;
    return obj;
  };

  const IdMapping before = mapping;
  try {
    ReadTransaction reading(from.db);
    std::unique_ptr<WriteScope> all;
    if (transaction == kSingleTransaction) all = std::make_unique<WriteScope>(*m_impl);
    for (const ClassInfo* family : fields::familyOrder()) {
      const std::vector<unsigned int> ids = idsOf(*from.store, *family);
      for (std::size_t first = 0; first < ids.size(); first += kSlice) {
        const std::size_t last = std::min(first + kSlice, ids.size()) - 1;
        const fields::Snapshot slice(*source, *family, ids[first], ids[last]);
        for (const fields::Record& rec : slice.records()) {
          std::unique_ptr<WriteScope> one;
          if (!all) one = std::make_unique<WriteScope>(*m_impl);
          ZrSmartPtr<Object> copy = fields::transfer(rec, scale, map);
          // The copy goes with this step: the transaction need not hold it to its end.
          const ZrSmartPtr<Object> found = fields::findByKey(*this, *copy);
          const unsigned int id = found ? found->id() : store.saveLettingGo(*copy);
          if (one) one->commit();
          mapping.insert(source.get(), rec.obj->objectType(), rec.id(), id);
        }
      }
    }
    if (all) all->commit();
  } catch (...) {
    // With one transaction nothing was stored; per object, what committed stays recorded.
    if (transaction == kSingleTransaction) mapping = before;
    throw;
  }
  // The copy filled both page caches with pages that nobody is about to read again.
  sqlite3_db_release_memory(m_impl->db);
  sqlite3_db_release_memory(from.db);
}

namespace {

// The ids of every family, in family order, each sorted.
std::vector<std::vector<unsigned int>> familyIds(const Library& lib) {
  Library::Impl& impl = Store::implOf(lib);
  std::lock_guard<std::recursive_mutex> lock(impl.mutex);
  impl.checkOpen();
  std::vector<std::vector<unsigned int>> ids;
  for (const ClassInfo* family : fields::familyOrder()) ids.push_back(idsOf(*impl.store, *family));
  return ids;
}

}  // namespace

bool Library::mapAsCopyOf(const std::shared_ptr<const Library>& source, IdMapping& mapping) const {
  if (!source) throw Exception("mapAsCopyOf: no source library");
  if (mapping.target() && mapping.target() != this)
    throw Exception("mapAsCopyOf: the id mapping belongs to another library");
  if (source.get() == this || source->unit() != unit()) return false;
  // One lock at a time: each side's ids are read on their own.
  const std::vector<std::vector<unsigned int>> theirs = familyIds(*source);
  if (familyIds(*this) != theirs) return false;
  for (std::size_t f = 0; f < theirs.size(); ++f) {
    const ObjectType family = fields::familyOrder()[f]->type();
    for (unsigned int id : theirs[f]) mapping.insert(source.get(), family, id, id);
  }
  return true;
}

}  // namespace orvilib
