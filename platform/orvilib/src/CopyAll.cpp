// Library::copyAll: every object of another library, family by family in an order that
// lets references resolve, each reference pointing at what its target became here.

#include <map>
#include <memory>
#include <vector>

#include "LibraryImpl.h"
#include "MergeFields.h"
#include "Schema.h"
#include "Store.h"
#include "orvilib/Library.h"

namespace orvilib {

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

  // The source is read before this library is locked: one lock at a time, so copies in
  // both directions at once cannot wait for each other.
  std::vector<std::unique_ptr<fields::Snapshot>> snapshots;
  for (const ClassInfo* family : fields::familyOrder())
    snapshots.push_back(std::make_unique<fields::Snapshot>(*source, *family));

  std::lock_guard<std::recursive_mutex> lock(m_impl->mutex);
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
    std::unique_ptr<WriteScope> all;
    if (transaction == kSingleTransaction) all = std::make_unique<WriteScope>(*m_impl);
    for (std::size_t f = 0; f < snapshots.size(); ++f) {
      for (const fields::Record& rec : snapshots[f]->records()) {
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
    if (all) all->commit();
  } catch (...) {
    // With one transaction nothing was stored; per object, what committed stays recorded.
    if (transaction == kSingleTransaction) mapping = before;
    throw;
  }
}

namespace {

// The ids of every family, in family order, each sorted.
std::vector<std::vector<unsigned int>> familyIds(const Library& lib) {
  Library::Impl& impl = Store::implOf(lib);
  std::lock_guard<std::recursive_mutex> lock(impl.mutex);
  impl.checkOpen();
  std::vector<std::vector<unsigned int>> ids;
  for (const ClassInfo* family : fields::familyOrder()) {
    ids.emplace_back();
    Statement& s = impl.store->sql("SELECT \"id\" FROM " + schema::quote(family->table()) +
                                   " ORDER BY \"id\"");
    Statement::Use use(s);
    while (s.step()) ids.back().push_back(static_cast<unsigned int>(s.getInt(0)));
  }
  return ids;
}

}  // namespace

bool Library::mapAsCopyOf(const std::shared_ptr<const Library>& source, IdMapping& mapping) const {
  if (!source) throw Exception("mapAsCopyOf: no source library");
  if (mapping.target() && mapping.target() != this)
    throw Exception("mapAsCopyOf: the id mapping belongs to another library");
  if (source.get() == this || source->unit() != unit()) return false;
  // One lock at a time, as copyAll takes them.
  const std::vector<std::vector<unsigned int>> theirs = familyIds(*source);
  if (familyIds(*this) != theirs) return false;
  for (std::size_t f = 0; f < theirs.size(); ++f) {
    const ObjectType family = fields::familyOrder()[f]->type();
    for (unsigned int id : theirs[f]) mapping.insert(source.get(), family, id, id);
  }
  return true;
}

}  // namespace orvilib
