// Library::copyAll: every object of another library, family by family in an order that
// lets references resolve, each reference pointing at what its target became here.

#include <map>
#include <memory>
#include <vector>

#include "LibraryImpl.h"
#include "MergeFields.h"
#include "Store.h"
#include "orvilib/Library.h"

namespace orvilib {

void Library::copyAll(const std::shared_ptr<const Library>& source, IdMapping& mapping,
                      TransactionType transaction) {
  if (!source) throw Exception("copyAll: no source library");
  if (source.get() == this) throw Exception("copyAll: library " + path() + " cannot be copied into itself");
  if (mapping.target() && mapping.target() != this)
    throw Exception("copyAll: the id mapping belongs to another library");
  if (transaction != kTransactionPerObject && transaction != kSingleTransaction)
    throw Exception("copyAll: unknown transaction type " + std::to_string(static_cast<int>(transaction)));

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

}  // namespace orvilib
