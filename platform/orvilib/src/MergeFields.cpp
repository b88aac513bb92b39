/*
 * Helpers that read, compare and copy library objects family by family. `familyOrder` ranks the
 * families so that every family comes after the families its references and collections point to.
 * A `Snapshot` reads a family's objects, as a whole id range or as a list of ids, into id-sorted
 * `Record`s that also hold their collection entries. `sameValues` compares two records field by
 * field, using an id equivalence that the caller supplies. `transfer` builds a fresh object from a
 * record, scaling lengths and remapping every link, and `findByKey` looks up its key in a library.
 */
#include "MergeFields.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

#include "FieldOps.h"
#include "LibraryImpl.h"
#include "Schema.h"
#include "Store.h"
#include "orvilib/Composition.h"
#include "orvilib/Material.h"

namespace orvilib {
namespace fields {

// Built once and kept for the process. A family is placed only after every family it points to.
// For example, if A refers to B and B refers to nothing, the order is B, then A. Roots are tried
// in the order that `ClassInfo::all` gives them.
const std::vector<const ClassInfo*>& familyOrder() {
  static const std::vector<const ClassInfo*> order = [] {
    std::map<const ClassInfo*, std::set<const ClassInfo*>> needs;
    std::vector<const ClassInfo*> roots;
    for (const ClassInfo* c : ClassInfo::all()) {
      const ClassInfo* root = &c->root();
      if (root == c) roots.push_back(c);
      for (const Field& f : c->fields())
        if (f.kind == FieldKind::kRef || f.isCollection()) {
          // A link inside a family adds no need, so a family that refers to itself can never count
          // as a cycle.
          const ClassInfo* target = &ClassInfo::get(f.target).root();
          if (target != root) needs[root].insert(target);
        }
    }
    std::vector<const ClassInfo*> out;
    std::set<const ClassInfo*> placed;
    // Repeatedly take the first family (by type) whose needs are placed.
    while (out.size() < roots.size()) {
      bool progress = false;
      for (const ClassInfo* r : roots) {
        if (placed.count(r)) continue;
        const auto& n = needs[r];
        if (std::all_of(n.begin(), n.end(),
                        [&](const ClassInfo* x) { return placed.count(x) != 0; })) {
          out.push_back(r);
          placed.insert(r);
          progress = true;
          break;
        }
      }
      // A pass that places nothing means every family still left needs one that has not been
      // placed.
      if (!progress) throw Exception("the object classes refer to each other in a cycle");
    }
    return out;
  }();
  return order;
}

ObjectType targetFamily(const Field& f) { return ClassInfo::get(f.target).root().type(); }

// A field with no entry gets a shared empty list, so callers never need to check for a missing
// field.
const Items& Record::items(const Field* f) const {
  for (const auto& c : collections)
    if (c.first == f) return c.second;
  static const Items none;
  return none;
}

// The stored id wins over the linked object's id, and the result is 0 when neither is set.
unsigned int refId(const Object& obj, const Field& f) {
  const Ref& r = fieldValue<Ref>(obj, f);
  if (r.storedId() != 0) return r.storedId();
  return r.object() ? r.object()->id() : 0;
}

namespace {

// An owner with no child rows still gets an empty list for each collection field.
std::vector<std::pair<const Field*, Items>> emptyCollections(const ClassInfo& cls) {
  std::vector<std::pair<const Field*, Items>> out;
  for (const Field* f : cls.allFields())
    if (f->isCollection()) out.emplace_back(f, Items());
  return out;
}

Items& itemsOf(Record& r, const Field* f) {
  for (auto& c : r.collections)
    if (c.first == f) return c.second;
  r.collections.emplace_back(f, Items());
  return r.collections.back().second;
}

}  // namespace

// Does nothing when the field's kind has no `loaded` check or is already loaded. Otherwise it
// locks the object's library and loads the collection there.
void loadCollection(const Object& obj, const Field& f) {
  const auto loaded = fieldOps(f.kind).loaded;
  if (!loaded || loaded(obj, f)) return;
  std::shared_ptr<Library> lib = obj.library();
  if (!lib) throw Exception("the library of " + describe(obj) + " is closed");
  Library::Impl& impl = Store::implOf(*lib);
  std::lock_guard<std::recursive_mutex> lock(impl.mutex);
  impl.checkOpen();
  impl.store->loadCollection(obj, f);
}

// Entries are read with scale 1.0, so their values stay as stored. An entry's id is its linked
// object's id, or 0 when it has none.
Record recordOf(const ZrSmartPtr<Object>& obj) {
  Record r;
  r.obj = obj;
  for (const Field* f : obj->classInfo().allFields()) {
    if (!f->isCollection()) continue;
    loadCollection(*obj, *f);
    Items items;
    forEachEntry(*obj, *f, 1.0, [&](Object* link, Item& values) {
      values.id = link ? link->id() : 0u;
      items.push_back(std::move(values));
    });
    r.collections.emplace_back(f, std::move(items));
  }
  return r;
}

// The whole family: ids from 0 to the largest unsigned value.
Snapshot::Snapshot(const Library& lib, const ClassInfo& family,
                   const std::function<bool(const ClassInfo&)>& accept)
    : Snapshot(lib, family, 0, std::numeric_limits<unsigned int>::max(), accept) {}

Snapshot::Snapshot(const Library& lib, const ClassInfo& family, unsigned int first,
                   unsigned int last, const std::function<bool(const ClassInfo&)>& accept) {
  Library::Impl& impl = Store::implOf(lib);
  std::lock_guard<std::recursive_mutex> lock(impl.mutex);
  impl.checkOpen();
  Store& store = *impl.store;

  std::vector<const ClassInfo*> classes;
  for (const ClassInfo* c : family.concreteClasses())
    if (!accept || accept(*c)) classes.push_back(c);
  std::vector<ZrSmartPtr<Object>> objs;
  for (const ClassInfo* c : classes) store.loadRange(*c, first, last, objs);
  m_records.reserve(objs.size());
  for (auto& o : objs) {
    Record r;
    r.collections = emptyCollections(o->classInfo());
    r.obj = std::move(o);
    m_records.push_back(std::move(r));
  }
  // `find` relies on a binary search by id. Loads from several classes are merged, so they are
  // sorted again here.
  if (classes.size() > 1)
    std::sort(m_records.begin(), m_records.end(),
              [](const Record& a, const Record& b) { return a.id() < b.id(); });

  // Collections: each child table read once, in owner order.
  std::set<std::pair<const ClassInfo*, const Field*>> done;
  for (const ClassInfo* c : classes)
    for (const Field* f : c->allFields()) {
      if (!f->isCollection()) continue;
      const ClassInfo& decl = schema::declaringClass(*c, *f);
      // A collection declared on a shared base class is read only once for all the classes that
      // inherit it.
      if (!done.insert({&decl, f}).second) continue;
      const auto readEntry = fieldOps(f->kind).readEntry;
      Statement& s = store.sql(entryRowsQuery(decl, *f));
      Statement::Use use(s);
      s.bind(1, static_cast<long long>(first));
      s.bind(2, static_cast<long long>(last));
      Record* current = nullptr;
      long long currentOwner = -1;
      // Rows arrive grouped by owner, so `find` runs only when the owner changes. Rows are skipped
      // when the owner is not positive, too large for an id, or not in this snapshot, for example
      // because its class was not accepted.
      while (s.step()) {
        const long long owner = s.getInt(0);
        if (owner != currentOwner) {
          currentOwner = owner;
          current = owner > 0 && owner <= 0xFFFFFFFFLL
                        ? const_cast<Record*>(find(static_cast<unsigned int>(owner)))
                        : nullptr;
        }
        if (!current) continue;
        Item item;
        item.id = s.isNull(1) ? 0u : static_cast<unsigned int>(s.getInt(1));
        // Column 0 is the owner and column 1 the link. `readEntry` reads from column 2 on and
        // moves `col` forward as it goes.
        int col = 2;
        readEntry(s, col, item);
        itemsOf(*current, f).push_back(std::move(item));
      }
    }
}

// Ids are loaded one by one, and any id missing from the library or of an unaccepted class is
// skipped. Records keep the order of `ids`, so `find` works only when `ids` is ascending.
Snapshot::Snapshot(const Library& lib, const ClassInfo& family,
                   const std::vector<unsigned int>& ids,
                   const std::function<bool(const ClassInfo&)>& accept) {
  Library::Impl& impl = Store::implOf(lib);
  std::lock_guard<std::recursive_mutex> lock(impl.mutex);
  impl.checkOpen();
  for (unsigned int id : ids) {
    ZrSmartPtr<Object> obj = impl.store->load(family, id);
    if (obj && (!accept || accept(obj->classInfo()))) m_records.push_back(recordOf(obj));
  }
}

const Record* Snapshot::find(unsigned int id) const {
  auto it = std::lower_bound(m_records.begin(), m_records.end(), id,
                             [](const Record& r, unsigned int x) { return r.id() < x; });
  return it != m_records.end() && it->id() == id ? &*it : nullptr;
}

// A kind with no `same` operation always counts as equal.
bool sameScalar(const Object& a, const Object& b, const Field& f) {
  const FieldOps& ops = fieldOps(f.kind);
  return !ops.same || ops.same(a, b, f);
}

// Records of different classes are never equal. References and entry links are compared through
// `sameId` within the target family, so the caller decides when two ids name one object.
bool sameValues(const Record& a, const Record& b,
                const std::function<bool(ObjectType, unsigned int, unsigned int)>& sameId) {
  const ClassInfo& cls = a.obj->classInfo();
  if (&cls != &b.obj->classInfo()) return false;
  for (const Field* f : cls.allFields()) {
    const FieldOps& ops = fieldOps(f->kind);
    if (!ops.linkColumn) {
      if (!sameScalar(*a.obj, *b.obj, *f)) return false;
      continue;
    }
    const ObjectType family = targetFamily(*f);
    if (!ops.child) {  // a reference
      if (!sameId(family, refId(*a.obj, *f), refId(*b.obj, *f))) return false;
      continue;
    }
    const Items& x = a.items(f);
    const Items& y = b.items(f);
    if (x.size() != y.size()) return false;
    if (!ops.child->positioned) {
      // Without order (custom values): every entry of x has its equal in y.
      for (const Item& i : x) {
        bool found = false;
        for (const Item& j : y)
          if (sameId(family, i.id, j.id)) {
            found = ops.sameEntry(i, j);
            break;
          }
        if (!found) return false;
      }
      continue;
    }
    // Positioned collections must match entry by entry at each index k.
    for (std::size_t k = 0; k < x.size(); ++k)
      if (!sameId(family, x[k].id, y[k].id) || !ops.sameEntry(x[k], y[k])) return false;
  }
  return true;
}

// Only length fields get `scale`. For example, with a scale of 1000 a length field's copy receives
// 1000, while every other field receives 1.0. Kinds with no `copy` operation are skipped.
void copyScalars(const Object& src, Object& dst, double scale) {
  for (const Field* f : src.classInfo().allFields())
    if (const auto copy = fieldOps(f->kind).copy) copy(src, dst, *f, f->isLength() ? scale : 1.0);
}

void copyLinks(const Record& src, Object& dst, double scale,
               const std::function<ZrSmartPtr<Object>(ObjectType, unsigned int)>& map) {
  const ClassInfo& cls = src.obj->classInfo();
  for (const Field* f : cls.allFields()) {
    const FieldOps& ops = fieldOps(f->kind);
    if (!ops.linkColumn) continue;  // a value
    const ObjectType family = targetFamily(*f);
    // Each entry's id is mapped within the field's target family. Length-valued entries get the
    // scale.
    if (ops.setEntries) {
      setEntries(dst, *f, src.items(f), f->isLength() ? scale : 1.0,
                 [&](unsigned int id) { return map(family, id); });
      continue;
    }
    // A reference.
    const unsigned int id = refId(*src.obj, *f);
    // A reference with id 0 becomes null. Otherwise it takes whatever `map` returns, which may
    // also be null.
    fieldValue<Ref>(dst, *f).set(id ? map(family, id).get() : nullptr);
  }
}

// The new object has src's class and is bound to no library. Scalars are copied first, then links,
// which `map` resolves through the caller.
ZrSmartPtr<Object> transfer(
    const Record& src, double scale,
    const std::function<ZrSmartPtr<Object>(ObjectType, unsigned int)>& map) {
  const ClassInfo& cls = src.obj->classInfo();
  ZrSmartPtr<Object> out(cls.create(), kOdRxObjAttach);
  copyScalars(*src.obj, *out, scale);
  copyLinks(src, *out, scale, map);
  return out;
}

// The lookup runs on the class's root family, with the class type added to the key only when
// `kindInKey` is set. It throws on the first key field whose kind has no `toKey`.
ZrSmartPtr<Object> findByKey(const Library& lib, const Object& obj) {
  const ClassInfo& cls = obj.classInfo();
  detail::LookupKey key;
  if (cls.kindInKey()) key.type = cls.type();
  for (const Field* f : cls.keyFields()) {
    const auto toKey = fieldOps(f->kind).toKey;
    if (!toKey) throw Exception(std::string("unsupported key field ") + f->name);
    toKey(obj, *f, nullptr, key);  // a reference: the id it holds
  }
  return lib.getObject(cls.root(), key);
}

// When several key fields are text, the last one sets the quoted name. The id is added only when
// it is nonzero.
std::string describe(const Object& obj) {
  std::string text;
  for (const Field* f : obj.classInfo().keyFields())
    if (f->kind == FieldKind::kText) text = fieldValue<OdString>(obj, *f).toUtf8();
  std::string s = obj.classInfo().name();
  s += " \"" + text + "\"";
  if (obj.id()) s += " (id " + std::to_string(obj.id()) + ")";
  return s;
}

namespace {
// touch() is protected; a class derived from Object may name it.
struct Toucher : Object {
  // Taking the member pointer through the derived class is what makes the protected `touch`
  // reachable on any Object.
  static void mark(Object& obj) { (obj.*(&Toucher::touch))(); }
};
}  // namespace

void markModified(Object& obj) { Toucher::mark(obj); }

}  // namespace fields
}  // namespace orvilib
