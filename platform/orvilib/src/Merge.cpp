// Library::merge: the three-way merge of a user's cache into a fresh copy of the shared
// library (the target), against the base both started from. Objects of base, cache and
// target with one id are one object (ids are never reused, so an id that the base lacks
// names an object added later on one side only). The rules: docs/orvilib-merge.md.
// With the cache's change journal, only the objects it names are read in the three
// libraries: the cost follows the change, not the library.

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "LibraryImpl.h"
#include "MergeFields.h"
#include "Schema.h"
#include "Store.h"
#include "orvilib/Library.h"

namespace orvilib {

namespace {

using fields::Record;
using fields::Snapshot;

class Merger {
 public:
  // `journal`: the cache's change journal (sorted by family, then id), or null to compare
  // every object.
  Merger(Library& target, const Library& cache, const Library& base, IdMapping& mapping,
         const ConflictHandler& onConflict, const Library::RemoveHandler& onRemove,
         const std::set<ObjectType>& types, const std::vector<ObjectKey>* journal)
      : m_journal(journal),
        m_target(target),
        m_impl(Store::implOf(target)),
        m_store(*m_impl.store),
        m_cache(cache),
        m_base(base),
        m_mapping(mapping),
        m_onConflict(onConflict),
        m_onRemove(onRemove),
        m_types(types),
        m_scale(fields::lengthScale(cache.unit(), target.unit())) {}

  // Reads the cache and the base; call before the target is locked.
  void readSources() {
    for (const ClassInfo* root : fields::familyOrder()) {
      Family f;
      f.root = root;
      f.accepted = std::any_of(root->concreteClasses().begin(), root->concreteClasses().end(),
                               [&](const ClassInfo* c) { return accepts(*c); });
      if (m_journal) {
        // Only what the cache changed: an object it never wrote is the base's as it was,
        // which every rule below leaves alone.
        for (const ObjectKey& k : *m_journal)
          if (k.type == root->type()) f.changed.push_back(k.id);
        if (f.accepted) {
          auto accept = [this](const ClassInfo& c) { return accepts(c); };
          f.base = std::make_unique<Snapshot>(m_base, *root, f.changed, accept);
          f.cache = std::make_unique<Snapshot>(m_cache, *root, f.changed, accept);
        }
        m_families.push_back(std::move(f));
        continue;
      }
      if (f.accepted) {
        auto accept = [this](const ClassInfo& c) { return accepts(c); };
        f.base = std::make_unique<Snapshot>(m_base, *root, accept);
        f.cache = std::make_unique<Snapshot>(m_cache, *root, accept);
      }
      // The base's ids of the family, read now, before the target is locked.
      const bool whole = std::all_of(root->concreteClasses().begin(), root->concreteClasses().end(),
                                     [&](const ClassInfo* c) { return accepts(*c); });
      if (whole) {
        std::vector<unsigned int>& ids = m_baseIds[root->type()];
        ids.reserve(f.base->records().size());
        for (const Record& r : f.base->records()) ids.push_back(r.id());
      } else {
        inBase(root->type(), 0);
      }
      m_families.push_back(std::move(f));
    }
  }

  // REQUIRES: the target locked, in a write transaction.
  void run() {
    for (Family& f : m_families)
      if (f.accepted) classify(f);
    removeDeleted();
    for (Family& f : m_families)
      if (f.accepted) write(f);
  }

 private:
  struct Family {
    const ClassInfo* root = nullptr;
    bool accepted = false;
    std::unique_ptr<Snapshot> base, cache, target;
    std::vector<const Record*> apply;    // cache objects whose state the target takes
    std::vector<const Record*> restore;  // cache objects the target lost, brought back
    std::vector<ObjectKey> remove;       // target objects to remove
    std::set<unsigned int> pending;      // ids of `apply` not written yet
    std::vector<unsigned int> changed;   // journaled ids of the family, sorted
  };

  bool accepts(const ClassInfo& cls) const {
    for (const ClassInfo* c : cls.chain())
      if (m_types.count(c->type())) return true;
    return false;
  }

  Family& family(ObjectType type) {
    for (Family& f : m_families)
      if (f.root->type() == type) return f;
    throw Exception("unknown object family " + std::to_string(static_cast<int>(type)));
  }

  // Whether the base holds object `id` of a family: what base, cache and target share.
  bool inBase(ObjectType familyType, unsigned int id) {
    if (m_journal) return inBaseById(familyType, id);
    auto it = m_baseIds.find(familyType);
    if (it == m_baseIds.end()) {
      std::vector<unsigned int> ids;
      Library::Impl& impl = Store::implOf(m_base);
      std::lock_guard<std::recursive_mutex> lock(impl.mutex);
      impl.checkOpen();
      Statement& s =
          impl.store->sql("SELECT \"id\" FROM " +
                          schema::quote(ClassInfo::get(familyType).table()) + " ORDER BY \"id\"");
      Statement::Use use(s);
      while (s.step()) ids.push_back(static_cast<unsigned int>(s.getInt(0)));
      it = m_baseIds.emplace(familyType, std::move(ids)).first;
    }
    return std::binary_search(it->second.begin(), it->second.end(), id);
  }

  // One lookup per id asked for: with a journal, the merge never reads a whole family.
  bool inBaseById(ObjectType familyType, unsigned int id) {
    if (id == 0) return false;
    auto known = m_baseHas.find({familyType, id});
    if (known != m_baseHas.end()) return known->second;
    Library::Impl& impl = Store::implOf(m_base);
    std::lock_guard<std::recursive_mutex> lock(impl.mutex);
    impl.checkOpen();
    Statement& s = impl.store->sql(
        "SELECT 1 FROM " + schema::quote(ClassInfo::get(familyType).table()) + " WHERE \"id\" = ?");
    Statement::Use use(s);
    s.bind(1, static_cast<long long>(id));
    const bool has = s.step();
    m_baseHas.emplace(std::make_pair(familyType, id), has);
    return has;
  }

  EMergeResolution ask(Object* theirs, Object* yours, const Object* base) {
    if (!m_onConflict) return kKeepTheirs;
    return m_onConflict(theirs, yours, base) == kTakeYours ? kTakeYours : kKeepTheirs;
  }

  // Decides what happens to every object the base has, before anything is written.
  void classify(Family& f) {
    auto accept = [this](const ClassInfo& c) { return accepts(c); };
    f.target = m_journal ? std::make_unique<Snapshot>(m_target, *f.root, f.changed, accept)
                         : std::make_unique<Snapshot>(m_target, *f.root, accept);
    auto history = [](ObjectType, unsigned int a, unsigned int b) { return a == b; };
    // Between cache and target an id names one object only when the base has it too.
    auto across = [this](ObjectType fam, unsigned int a, unsigned int b) {
      return a == b && (a == 0 || inBase(fam, a));
    };
    for (const Record& b : f.base->records()) {
      const Record* c = f.cache->find(b.id());
      const Record* t = f.target->find(b.id());
      const bool yoursChanged = c && !fields::sameValues(*c, b, history);
      const bool theirsChanged = t && !fields::sameValues(*t, b, history);
      if (c && t) {
        if (!yoursChanged) continue;
        if (!theirsChanged || (!fields::sameValues(*c, *t, across) &&
                               ask(t->obj.get(), c->obj.get(), b.obj.get()) == kTakeYours)) {
          f.apply.push_back(c);
          f.pending.insert(c->id());
        }
      } else if (t) {
        if (!theirsChanged || ask(t->obj.get(), nullptr, b.obj.get()) == kTakeYours)
          f.remove.push_back(t->obj->objectKey());
      } else if (c) {
        if (yoursChanged && ask(nullptr, c->obj.get(), b.obj.get()) == kTakeYours)
          f.restore.push_back(c);
      }
    }
  }

  // Removes what the cache removed, users before what they use.
  void removeDeleted() {
    std::set<ObjectKey> requested;
    for (const Family& f : m_families) requested.insert(f.remove.begin(), f.remove.end());
    for (auto f = m_families.rbegin(); f != m_families.rend(); ++f)
      for (const ObjectKey& key : f->remove) {
        WriteScope one(m_impl);
        if (m_store.remove(key, m_onRemove, requested, m_removed, nullptr) == kRemoved)
          one.commit();
        else
          one.rollback();
      }
  }

  bool removed(ObjectType familyType, unsigned int id) const {
    return m_removed.count(ObjectKey(familyType, id)) != 0;
  }

  // The target's object (family, id) as the merge left it; empty when it has none.
  ZrSmartPtr<Object> here(ObjectType familyType, unsigned int id) {
    if (id == 0 || removed(familyType, id)) return ZrSmartPtr<Object>();
    auto it = m_written.find({familyType, id});
    if (it != m_written.end()) return it->second;
    Family& f = family(familyType);
    if (f.target)
      if (const Record* r = f.target->find(id)) return r->obj;
    ZrSmartPtr<Object> obj = m_store.load(ClassInfo::get(familyType), id);
    m_written[{familyType, id}] = obj;
    return obj;
  }

  // What a reference of a cache object becomes in the target.
  ZrSmartPtr<Object> map(ObjectType familyType, unsigned int cacheId) {
    if (cacheId == 0) return ZrSmartPtr<Object>();
    if (unsigned int id = m_mapping.find(&m_cache, familyType, cacheId))
      return here(familyType, id);
    if (inBase(familyType, cacheId))
      if (ZrSmartPtr<Object> obj = here(familyType, cacheId)) return obj;
    // The target lacks it (removed there, or added in the cache): it comes from the cache.
    const Record* rec = nullptr;
    Record loaded;
    Family& f = family(familyType);
    if (f.cache) rec = f.cache->find(cacheId);
    if (!rec) {
      ZrSmartPtr<Object> obj = m_cache.getObject(ClassInfo::get(familyType), cacheId);
      if (!obj) return ZrSmartPtr<Object>();
      loaded = fields::recordOf(obj);
      rec = &loaded;
    }
    return insertOrMatch(*rec, false);
  }

  std::function<ZrSmartPtr<Object>(ObjectType, unsigned int)> mapper() {
    return [this](ObjectType fam, unsigned int id) { return map(fam, id); };
  }

  void record(const Record& c, const ZrSmartPtr<Object>& stored) {
    m_mapping.insert(&m_cache, c.obj->objectType(), c.id(), stored->id());
    m_written[{c.obj->classInfo().root().type(), stored->id()}] = stored;
  }

  // Writes the fields of cache object c into the target's object `id` (of c's class).
  ZrSmartPtr<Object> overwrite(const Record& c, unsigned int id) {
    ZrSmartPtr<Object> obj = fields::transfer(c, m_scale, mapper());
    Store::bind(*obj, m_target, id);
    m_store.save(*obj, nullptr);
    return obj;
  }

  // Inserts a copy of cache object c, or, when the target holds its key already, matches
  // it with that object; with `conflict` the handler decides whether yours overwrites it.
  // An object of another class under the key stays as it is.
  ZrSmartPtr<Object> insertOrMatch(const Record& c, bool conflict) {
    ZrSmartPtr<Object> copy = fields::transfer(c, m_scale, mapper());
    ZrSmartPtr<Object> theirs = fields::findByKey(m_target, *copy);
    ZrSmartPtr<Object> stored;
    if (!theirs) {
      stored = m_store.save(*copy, nullptr);
    } else {
      const bool yours = !conflict || ask(theirs.get(), c.obj.get(), nullptr) == kTakeYours;
      stored = yours && &theirs->classInfo() == &c.obj->classInfo() ? overwrite(c, theirs->id())
                                                                    : theirs;
    }
    record(c, stored);
    return stored;
  }

  // Gives a target object a key nobody holds, until its own change is applied.
  void park(Family& f, unsigned int id) {
    const Record* t = f.target->find(id);
    ZrSmartPtr<Object> obj =
        fields::transfer(*t, 1.0, [this](ObjectType fam, unsigned int x) { return here(fam, x); });
    for (const Field* k : obj->classInfo().keyFields())
      if (k->kind == FieldKind::kText) {
        fieldValue<OdString>(*obj, *k) += OdString((" \x01merge " + std::to_string(id)).c_str());
        break;
      }
    Store::bind(*obj, m_target, id);
    m_store.save(*obj, nullptr);
  }

  // Applies cache object c to the target object with its id. When another target object
  // holds c's new key: if the cache changes that one too (names swapped), it steps aside
  // until its own turn; otherwise that is a conflict, where yours removes the other
  // object first and theirs leaves the target's object as it is.
  void apply(Family& f, const Record& c) {
    f.pending.erase(c.id());
    ZrSmartPtr<Object> copy = fields::transfer(c, m_scale, mapper());
    ZrSmartPtr<Object> other = fields::findByKey(m_target, *copy);
    if (other && other->id() != c.id()) {
      if (&other->classInfo().root() == f.root && f.pending.count(other->id())) {
        park(f, other->id());
      } else {
        if (ask(other.get(), c.obj.get(), nullptr) != kTakeYours) return;
        WriteScope one(m_impl);
        if (m_store.remove(other->objectKey(), m_onRemove, {}, m_removed, nullptr) != kRemoved) {
          one.rollback();
          return;
        }
        one.commit();
      }
    }
    Store::bind(*copy, m_target, c.id());
    m_store.save(*copy, nullptr);
    record(c, copy);
  }

  void write(Family& f) {
    for (const Record* c : f.apply)
      if (!removed(f.root->type(), c->id())) apply(f, *c);
    for (const Record* c : f.restore)
      if (!m_mapping.find(&m_cache, c->obj->objectType(), c->id())) insertOrMatch(*c, false);
    // Added in the cache; a target object with the same key is a conflict, and the cache
    // object maps to it either way.
    for (const Record& c : f.cache->records())
      if (!inBase(f.root->type(), c.id()) && !m_mapping.find(&m_cache, c.obj->objectType(), c.id()))
        insertOrMatch(c, true);
  }

  const std::vector<ObjectKey>* m_journal;
  Library& m_target;
  Library::Impl& m_impl;
  Store& m_store;
  const Library& m_cache;
  const Library& m_base;
  IdMapping& m_mapping;
  const ConflictHandler& m_onConflict;
  const Library::RemoveHandler& m_onRemove;
  const std::set<ObjectType>& m_types;
  const double m_scale;
  std::vector<Family> m_families;
  std::map<ObjectType, std::vector<unsigned int>> m_baseIds;
  std::map<std::pair<ObjectType, unsigned int>, bool> m_baseHas;
  std::set<ObjectKey> m_removed;  // (family, id) of target objects removed
  std::map<std::pair<int, unsigned int>, ZrSmartPtr<Object>> m_written;
};

}  // namespace

void Library::merge(const std::shared_ptr<const Library>& cache,
                    const std::shared_ptr<const Library>& base, IdMapping& mapping,
                    const ConflictHandler& onConflict, const RemoveHandler& onRemove,
                    const std::set<ObjectType>& types, MergeScope scope) {
  if (!cache || !base) throw Exception("merge: no cache or no base library");
  if (cache.get() == this || base.get() == this)
    throw Exception("merge: library " + path() + " cannot be merged with itself");
  if (mapping.target() && mapping.target() != this)
    throw Exception("merge: the id mapping belongs to another library");

  std::vector<ObjectKey> journal;
  const bool journaled = scope == kJournaledChanges && cache->hasJournal();
  if (journaled) journal = cache->journal();
  Merger merger(*this, *cache, *base, mapping, onConflict, onRemove, types,
                journaled ? &journal : nullptr);
  merger.readSources();

  std::lock_guard<std::recursive_mutex> lock(m_impl->mutex);
  const IdMapping before = mapping;
  try {
    WriteScope write(*m_impl);
    merger.run();
    write.commit();
  } catch (...) {
    mapping = before;
    throw;
  }
}

}  // namespace orvilib
