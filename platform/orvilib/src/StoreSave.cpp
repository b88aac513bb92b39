// Saving: objects of the library are updated, new ones inserted, objects of other
// libraries copied with what they refer to (resolved by key, lengths converted).

#include <algorithm>
#include <cmath>
#include <cstring>

#include "FieldOps.h"
#include "Schema.h"
#include "Store.h"
#include "StoreSave.h"
#include "orvilib/Composition.h"
#include "orvilib/Material.h"
#include "orvilib/Session.h"

namespace orvilib {

using schema::quote;

namespace {

std::string describe(const ClassInfo& cls, unsigned int id) {
  return std::string(cls.name()) + " " + std::to_string(id);
}

std::string keyText(const ClassInfo& cls, const Object& obj) {
  for (const Field* f : cls.keyFields())
    if (f->kind == FieldKind::kText) return fieldValue<OdString>(obj, *f).toUtf8();
  return std::string();
}

}  // namespace

double Store::scaleFrom(const Library* source) const {
  if (!source) return 1.0;
  return millimetresPer(implOf(*source).unit) / millimetresPer(m_impl.unit);
}

// Whether storing `obj` is exactly one INSERT or UPDATE: a new or own object of a class
// with one table, referring only to unmodified objects of this library, with no
// collection to write. Such a save needs no savepoint.
bool Store::isSingleWrite(const Object& obj) {
  // With a session current, saveNew also registers the new object in the session after its insert,
  // so no save inside a session counts as a single write.
  if (Session::current()) return false;
  const ClassInfo& cls = obj.classInfo();
  const bool own = obj.belongsTo(&m_lib);
  // A foreign object that is already stored is matched by key before it is copied, and an abstract
  // class throws, so neither of these is a single write.
  if ((!own && !obj.isNew()) || cls.isAbstract()) return false;
  // A class whose rows span several tables needs one INSERT per table.
  if (queries(cls).insert.size() != 1) return false;
  for (const Field* f : cls.allFields()) {
    if (f->kind == FieldKind::kRef) {
      // A reference to an object of another library, or to a modified object, would be saved
      // first, which adds statements.
      if (Object* o = fieldValue<Ref>(obj, *f).object())
        if (!o->belongsTo(&m_lib) || o->isModified()) return false;
      continue;
    }
    // A loaded collection is written for an own object whenever it is loaded (its old entries are
    // deleted and all are inserted again), and for a new object only when it has entries, because
    // writeCollections skips empty collections of fresh rows.
    bool written = false;
    withCollectionType(f->kind, [&](auto* t) {
      const auto& l = fieldValue<std::remove_pointer_t<decltype(t)>>(obj, *f);
      written = l.loaded && (own || !l.value.empty());
    });
    if (written) return false;
  }
  return true;
}

ZrSmartPtr<Object> Store::save(const Object& obj, IdMapping* mapping) {
  // A mapping with no target passes this check; one whose target is another library is refused.
  if (mapping && mapping->target() && mapping->target() != &m_lib)
    throw Exception("the id mapping belongs to another library");
  SaveContext ctx;
  ctx.mapping = mapping;
  const ClassInfo& cls = obj.classInfo();
  ctx.singleWrite = isSingleWrite(obj);
  // A save of more than one statement makes sure a savepoint exists before anything is written.
  if (!ctx.singleWrite) m_impl.ensureSavepoint();
  if (obj.belongsTo(&m_lib)) {
    saveOwn(obj, ctx);
    return ZrSmartPtr<Object>(const_cast<Object*>(&obj));
  }
  // saveNew binds a new object to this library when it inserts it. When the key was already taken,
  // the object is not bound, and the object it matched is loaded by id instead.
  if (obj.isNew()) {
    unsigned int id = saveNew(obj, ctx, true);
    if (obj.belongsTo(&m_lib)) return ZrSmartPtr<Object>(const_cast<Object*>(&obj));
    return load(cls, id);
  }
  // A stored object of another library is copied or matched by key, and the object in this library
  // is returned.
  return load(cls, saveForeign(obj, ctx, true));
}

// Works like save but returns only the id, and sets ctx.lettingGo so that no rollback restores
// this object's state. A stored foreign object goes through save unchanged.
unsigned int Store::saveLettingGo(const Object& obj) {
  const bool own = obj.belongsTo(&m_lib);
  if (!obj.isNew() && !own) return save(obj, nullptr)->id();
  SaveContext ctx;
  ctx.singleWrite = isSingleWrite(obj);
  if (!ctx.singleWrite) m_impl.ensureSavepoint();
  ctx.lettingGo = &obj;
  return own ? saveOwn(obj, ctx) : saveNew(obj, ctx, true);
}

// Finds the id in this library that `target` stands for, saving the target first when needed. An
// own object is saved only if it is modified and not already in ctx.done, otherwise its id is
// used. A foreign object already met returns its id from ctx.done, so each one is written once per
// save.
unsigned int Store::resolve(const Object& target, SaveContext& ctx) {
  if (target.belongsTo(&m_lib)) {
    // saveOwn enters the object in ctx.done before it resolves the object's fields, so a cycle of
    // own objects ends here and does not recurse.
    if (target.isModified() && !ctx.done.count(&target)) return saveOwn(target, ctx);
    return target.id();
  }
  auto done = ctx.done.find(&target);
  if (done != ctx.done.end()) return done->second;
  if (target.isNew()) return saveNew(target, ctx, false);
  return saveForeign(target, ctx, false);
}

// Fills r with the resolved id of each reference and the entries of each collection to write. With
// allCollections false (own objects), unloaded collections are skipped and their stored entries
// stay untouched. New and foreign objects load every collection, so the copy is whole.
void Store::resolveFields(const Object& obj, SaveContext& ctx, double scale, bool allCollections,
                          Resolved& r) {
  const ClassInfo& cls = obj.classInfo();
  const bool own = obj.belongsTo(&m_lib);
  for (const Field* f : cls.allFields()) {
    const FieldOps& ops = fieldOps(f->kind);
    if (ops.entries) {
      if (!ops.loaded(obj, *f)) {
        if (!allCollections) continue;
        obj.loadCollection(f->storage(const_cast<Object&>(obj)));
      }
      Resolved::Collection& c = r.collections[f];
      c.write = true;
      // Length entries are scaled into this library's unit. A null link gets id 0.
      forEachEntry(obj, *f, f->isLength() ? scale : 1.0, [&](Object* link, Entry& e) {
        e.id = link ? resolve(*link, ctx) : 0;
        // After storing, the in-memory entries would still point into the other library, so
        // adoptResolution unloads this collection.
        if (link && !link->belongsTo(&m_lib)) c.adopt = true;
        c.entries.push_back(std::move(e));
      });
      continue;
    }
    // A field with neither entries nor a link column is a plain value, and bindFields binds it
    // later.
    if (!ops.linkColumn) continue;  // a value
    // A reference, in the owner's row.
    const Ref& ref = fieldValue<Ref>(obj, *f);
    unsigned int id = 0;
    if (Object* o = ref.object()) {
      id = resolve(*o, ctx);
      if (!o->belongsTo(&m_lib)) r.adoptRefs.push_back(f);
    } else if (ref.storedId() != 0) {
      if (own) {
        id = ref.storedId();
      } else if (ZrSmartPtr<Object> loaded = ref.get(obj, f->target)) {
        id = resolve(*loaded, ctx);
        r.adoptRefs.push_back(f);
      }
    }
    // A required reference that resolves to nothing stops the save before this object's rows are
    // written.
    if (id == 0 && f->isRequired())
      throw ConsistencyError(std::string(cls.name()) + " \"" + keyText(cls, obj) +
                             "\": " + f->name + " must name an object");
    r.refs[f] = id;
  }
}

// Gives the id of a stored object with the same key as `obj`, or 0 when there is none. Reference
// key fields use their ids from r, so a key that names a foreign object compares by that object's
// id here. On a match, kind is set from column 1 when the class has a kind column, else from the
// class itself.
unsigned int Store::findByKey(const ClassInfo& cls, const Object& obj, const Resolved& r,
                              int& kind) {
  Statement& s = prepare(queries(cls).idByKey);
  Statement::Use use(s);
  detail::LookupKey key;
  // When the kind is part of the key, only objects of this exact type match.
  if (cls.kindInKey()) key.type = cls.type();
  for (const Field* f : cls.keyFields()) {
    const auto toKey = fieldOps(f->kind).toKey;
    if (!toKey) throw Exception(std::string("unsupported key field ") + f->name);
    // A reference names what it was resolved to here (a value ignores it).
    auto it = r.refs.find(f);
    const unsigned int ref = it == r.refs.end() ? 0 : it->second;
    toKey(obj, *f, &ref, key);
  }
  int p = 1;
  bindKey(s, p, cls, key);
  if (!s.step()) return 0;
  kind = cls.hasKind() ? static_cast<int>(s.getInt(1)) : cls.type();
  return static_cast<unsigned int>(s.getInt(0));
}

// Binds one table's columns in field order and advances p. Value fields bind themselves, with
// lengths scaled. A reference binds its resolved id, or 0 when it is not in r.
void Store::bindFields(Statement& s, int& p, const ClassInfo& table, const Object& src,
                       const Resolved& r, double scale) {
  for (const Field& f : table.fields()) {
    if (const auto bind = fieldOps(f.kind).bind) {
      bind(s, p, src, f, f.isLength() ? scale : 1.0, table.name());
      continue;
    }
    // A reference: the id it was resolved to in this library.
    auto it = r.refs.find(&f);
    s.bindId(p++, it == r.refs.end() ? 0 : it->second);
  }
}

// Inserts one row per table of the class. The root row binds the kind when the class has one, and
// the new id comes from SQLite's last insert rowid. Every other table binds that id first, so its
// row must come after the root's, because before that id is still 0.
unsigned int Store::insertRows(const ClassInfo& cls, const Object& src, const Resolved& r,
                               double scale) {
  ClassQueries& q = queries(cls);
  unsigned int id = 0;
  for (auto& [table, slot] : q.insert) {
    Statement& s = prepare(slot);
    Statement::Use use(s);
    int p = 1;
    if (table->isRoot()) {
      if (cls.hasKind()) s.bind(p++, static_cast<long long>(cls.type()));
    } else {
      s.bind(p++, static_cast<long long>(id));
    }
    bindFields(s, p, *table, src, r, scale);
    s.run();
    if (table->isRoot()) {
      long long rowid = sqlite3_last_insert_rowid(m_db);
      // Ids are unsigned 32-bit, so a rowid that is not positive or exceeds 0xFFFFFFFF cannot be
      // stored as one.
      if (rowid <= 0 || rowid > 0xFFFFFFFFLL) throw Exception("the library has run out of ids");
      id = static_cast<unsigned int>(rowid);
    }
  }
  return id;
}

// Updates each table's row, binding the id last for the WHERE clause. A root update that changes
// no row means the object was deleted from the library meanwhile.
void Store::updateRows(const ClassInfo& cls, unsigned int id, const Object& src, const Resolved& r,
                       double scale) {
  ClassQueries& q = queries(cls);
  for (auto& [table, slot] : q.update) {
    Statement& s = prepare(slot);
    Statement::Use use(s);
    int p = 1;
    bindFields(s, p, *table, src, r, scale);
    s.bind(p++, static_cast<long long>(id));
    s.run();
    if (table->isRoot() && sqlite3_changes(m_db) == 0)
      throw Exception(describe(cls, id) + " is no longer in the library");
  }
}

// Builds the SQL parts once per field and caches them in m_collections. The columns are owner,
// then position for ordered entries, then the entry id, then extraColumns more. For example,
// positioned with one extra column gives 2 + 1 + 1 = 4 and the placeholder group "(?, ?, ?, ?)".
// q.insert keeps one lazily built statement per row count.
Store::CollectionQueries& Store::collectionQueries(const ClassInfo& cls, const Field& field) {
  CollectionQueries& q = m_collections[&field];
  if (q.table.empty()) {
    q.table = quote(schema::childTable(schema::declaringClass(cls, field), field));
    const bool positioned = fieldOps(field.kind).child->positioned;
    q.columns = std::string("(\"owner\", ") + (positioned ? "\"position\", " : "") +
                entryColumns(field) + ")";
    const int count = (positioned ? 2 : 1) + 1 + fieldOps(field.kind).child->extraColumns;
    q.values = "(?";
    for (int i = 1; i < count; ++i) q.values += ", ?";
    q.values += ")";
    q.insert.resize(kRowsPerInsert);
  }
  return q;
}

void Store::writeCollections(const ClassInfo& cls, unsigned int id, const Resolved& r, bool fresh) {
  for (const auto& [f, c] : r.collections) {
    // A fresh row has no old entries, so an empty collection has nothing to delete or insert.
    if (!c.write || (fresh && c.entries.empty())) continue;
    CollectionQueries& q = collectionQueries(cls, *f);
    // For an existing owner, all old entries are deleted and the whole collection is inserted
    // again.
    if (!fresh) {
      if (!q.remove)
        q.remove =
            std::make_unique<Statement>(m_db, "DELETE FROM " + q.table + " WHERE \"owner\" = ?");
      Statement& s = *q.remove;
      Statement::Use use(s);
      s.bind(1, static_cast<long long>(id));
      s.run();
    }
    insertCollectionRows(cls, *f, {{id, &r}});
  }
}

// Inserts the entries of `field` for several owners. Every entry is checked by entryFault before
// any row is written, so a bad entry writes nothing. Rows go in chunks of at most kRowsPerInsert;
// if that were 64, then 150 entries would take statements of 64, 64 and 22 rows.
void Store::insertCollectionRows(
    const ClassInfo& cls, const Field& field,
    const std::vector<std::pair<unsigned int, const Resolved*>>& owners) {
  const FieldOps& ops = fieldOps(field.kind);
  std::size_t total = 0;
  for (const auto& [id, r] : owners) {
    const Resolved::Collection& c = r->collections.at(&field);
    total += c.entries.size();
    for (const Entry& e : c.entries)
      if (const char* fault = ops.entryFault(e)) throw Exception(fault);
  }
  CollectionQueries& q = collectionQueries(cls, field);
  const bool positioned = ops.child->positioned;
  std::size_t owner = 0, item = 0;  // the next entry
  // Several rows per statement: each statement costs far more than a row.
  while (total > 0) {
    const std::size_t n = std::min(kRowsPerInsert, total);
    // The statement for n rows sits in slot n-1 and is built the first time it is needed.
    std::unique_ptr<Statement>& slot = q.insert[n - 1];
    if (!slot) {
      std::string text = "INSERT INTO " + q.table + q.columns + " VALUES" + q.values;
      for (std::size_t k = 1; k < n; ++k) text += ", " + q.values;
      slot = std::make_unique<Statement>(m_db, text);
    }
    Statement& s = *slot;
    Statement::Use use(s);
    int p = 1;
    for (std::size_t k = 0; k < n; ++k, ++item) {
      // Steps to the next owner that has entries left, skipping empty collections. The position
      // bound is the entry's index within its own owner, restarting at 0.
      while (item >= owners[owner].second->collections.at(&field).entries.size()) {
        ++owner;
        item = 0;
      }
      const Entry& e = owners[owner].second->collections.at(&field).entries[item];
      s.bind(p++, static_cast<long long>(owners[owner].first));
      if (positioned) s.bind(p++, static_cast<long long>(item));
      s.bindId(p++, e.id);
      ops.bindEntry(s, p, e);
    }
    s.run();
    total -= n;
  }
}

// Points references of a stored object at what they became in this library, so that the
// object reads back what was stored. Undone with the transaction.
void Store::adoptResolution(const Object& obj, const Resolved& r, bool restorable) {
  Object& o = const_cast<Object&>(obj);
  // Keeps the object alive for the rollback callbacks registered below.
  ZrSmartPtr<Object> keep(&o);
  for (const Field* f : r.adoptRefs) {
    Ref& ref = fieldValue<Ref>(o, *f);
    Ref old = ref;
    // The reference now holds the id its target was stored as here. The old Ref is put back on
    // rollback unless the save is letting go.
    ref.setStoredId(r.refs.at(f));
    if (restorable) m_impl.onRollback([keep, f, old] { fieldValue<Ref>(*keep, *f) = old; });
  }
  for (const auto& entry : r.collections) {
    const Field* f = entry.first;
    if (!entry.second.adopt) continue;
    withCollectionType(f->kind, [&](auto* t) {
      using L = std::remove_pointer_t<decltype(t)>;
      L& lazy = fieldValue<L>(o, *f);
      // The collection is emptied and marked unloaded, so the next read fetches entries from this
      // library. Rollback puts the old entries back as loaded.
      auto old = lazy.value;
      lazy.value = {};
      lazy.loaded = false;
      if (!restorable) return;
      m_impl.onRollback([keep, f, old] {
        auto& l = fieldValue<L>(*keep, *f);
        l.value = old;
        l.loaded = true;
      });
    });
  }
}

// Handles an incoming object whose key is already held by `existing`. With mayReuse the existing
// object is used silently; otherwise the reactor decides. Only use-existing and replace-existing
// proceed, and a key held by another class always throws. Replace overwrites the existing rows and
// collections with the incoming values. Either way the existing id is returned.
unsigned int Store::notUnique(const ClassInfo& cls, const Object& incoming, unsigned int existing,
                              int existingKind, bool mayReuse, Resolved& r, double scale) {
  const ObjectKey key(static_cast<ObjectType>(existingKind), existing);
  const std::string what = std::string(cls.name()) + " \"" + keyText(cls, incoming) + "\"";
  NotUniqueResolution answer = kUseExisting;
  if (!mayReuse) answer = m_impl.reactor().onNotUnique(m_lib.shared_from_this(), key, incoming);
  if (answer != kUseExisting && answer != kReplaceExisting)
    throw ObjectNotUnique(what + " is not unique in library " + m_impl.path, key);
  if (existingKind != cls.type())
    throw ObjectNotUnique(
        what + " has the key of an object of another class in library " + m_impl.path, key);
  if (answer == kReplaceExisting) {
    m_impl.ensureSavepoint();  // the failed insert wrote nothing
    updateRows(cls, existing, incoming, r, scale);
    // Every collection in r is rewritten, so the existing object's old entries are replaced.
    for (auto& entry : r.collections) entry.second.write = true;
    writeCollections(cls, existing, r, false);
    m_impl.noteSaved(ObjectKey(cls.type(), existing), nullptr);
    m_impl.noteModified(cls.type());
  }
  return existing;
}

// Updates an object of this library. A unique-key clash is reported with the key of the object
// that holds the key, and no reuse or replace is offered.
unsigned int Store::saveOwn(const Object& obj, SaveContext& ctx) {
  const ClassInfo& cls = obj.classInfo();
  const unsigned int id = obj.id();
  ctx.done[&obj] = id;
  Resolved r;
  resolveFields(obj, ctx, 1.0, false, r);
  try {
    updateRows(cls, id, obj, r, 1.0);
  } catch (const UniqueViolation&) {
    int kind = cls.type();
    unsigned int existing = findByKey(cls, obj, r, kind);
    throw ObjectNotUnique(std::string(cls.name()) + " \"" + keyText(cls, obj) +
                              "\" is not unique in library " + m_impl.path,
                          ObjectKey(static_cast<ObjectType>(kind), existing));
  }
  writeCollections(cls, id, r, false);
  const bool restorable = ctx.lettingGo != &obj;
  adoptResolution(obj, r, restorable);
  // The modified flag is cleared, and it is set again on rollback unless the save is letting go.
  if (obj.m_modified) {
    obj.m_modified = false;
    ZrSmartPtr<Object> keep(const_cast<Object*>(&obj));
    if (restorable) m_impl.onRollback([keep] { keep->m_modified = true; });
  }
  m_impl.noteSaved(obj.objectKey(), &obj);
  m_impl.noteModified(cls.type());
  return id;
}

// Inserts an object that is not stored anywhere. ctx.active holds the objects whose references are
// being resolved; meeting one of them again means a cycle through objects that each need the
// other's id first.
unsigned int Store::saveNew(const Object& obj, SaveContext& ctx, bool topLevel) {
  const ClassInfo& cls = obj.classInfo();
  if (cls.isAbstract())
    throw Exception(std::string("cannot store an object of the abstract class ") + cls.name());
  if (!ctx.active.insert(&obj).second)
    throw ConsistencyError(std::string(cls.name()) + " \"" + keyText(cls, obj) +
                           "\" refers to itself");
  Resolved r;
  resolveFields(obj, ctx, 1.0, true, r);
  unsigned int id = 0;
  // A referenced new object whose key already exists is matched silently. The object asked for
  // tries its insert, and only a unique clash sends it to notUnique.
  if (!topLevel) {
    int kind = cls.type();
    if (unsigned int existing = findByKey(cls, obj, r, kind)) {
      id = notUnique(cls, obj, existing, kind, true, r, 1.0);
      ctx.done[&obj] = id;
      ctx.active.erase(&obj);
      return id;
    }
  }
  // What may fail or allocate happens before the insert: a save without a savepoint must
  // not fail after its one statement.
  const bool wasModified = obj.m_modified;
  ZrSmartPtr<Object> keep(const_cast<Object*>(&obj));
  std::function<void()> undoBind = [keep, wasModified] {
    unbind(*keep);
    keep->m_modified = wasModified;
  };
  m_impl.reserve();
  // The map entry is made now, and a std::map reference stays valid while other entries are added
  // during the save.
  unsigned int& done = ctx.done[&obj];
  try {
    id = insertRows(cls, obj, r, 1.0);
  } catch (const UniqueViolation&) {
    int kind = cls.type();
    unsigned int existing = findByKey(cls, obj, r, kind);
    // A clash that matches no object by key is rethrown unchanged.
    if (!existing) throw;
    id = notUnique(cls, obj, existing, kind, false, r, 1.0);
    done = id;
    ctx.active.erase(&obj);
    return id;
  }
  writeCollections(cls, id, r, true);
  bind(obj, m_lib, id);
  obj.m_modified = false;
  const bool restorable = ctx.lettingGo != &obj;
  if (restorable) m_impl.onRollback(std::move(undoBind));
  adoptResolution(obj, r, restorable);
  // Within a session the new object is registered under its family's root type, and it is removed
  // again on rollback.
  if (Session* session = Session::current()) {
    session->insert(&m_lib, cls.root().type(), id, keep.get());
    const Library* lib = &m_lib;
    ObjectType family = cls.root().type();
    m_impl.onRollback([lib, family, id] {
      if (Session* s = Session::current()) s->erase(lib, family, id);
    });
  }
  m_impl.noteSaved(ObjectKey(cls.type(), id), &obj);
  m_impl.noteModified(cls.type());
  done = id;
  ctx.active.erase(&obj);
  return id;
}

// Copies an object of another library. If its id mapping names an object of the same class that is
// still present, that id is used. Otherwise a key match is used, and failing that a new row is
// inserted with lengths scaled from the source unit. The mapping then records the source id
// against the id here.
unsigned int Store::saveForeign(const Object& src, SaveContext& ctx, bool topLevel) {
  const ClassInfo& cls = src.classInfo();
  std::shared_ptr<Library> source = src.library();
  if (!source) throw Exception(describe(cls, src.id()) + " belongs to a library that is closed");
  if (ctx.mapping) {
    if (unsigned int mapped = ctx.mapping->find(source.get(), cls.type(), src.id())) {
      Statement& s = prepare(queries(cls).kindById);
      if (cls.hasKind()) {
        Statement::Use use(s);
        s.bind(1, static_cast<long long>(mapped));
        // A mapped id whose row now holds another kind is ignored, and the object is resolved
        // again.
        if (s.step() && s.getInt(0) == cls.type()) return mapped;
      } else if (load(cls, mapped)) {
        return mapped;
      }
    }
  }
  if (!ctx.active.insert(&src).second)
    throw ConsistencyError(std::string(cls.name()) + " \"" + keyText(cls, src) +
                           "\" refers to itself");
  const double scale = scaleFrom(source.get());
  Resolved r;
  resolveFields(src, ctx, scale, true, r);
  int kind = cls.type();
  unsigned int id = findByKey(cls, src, r, kind);
  if (id) {
    // A referenced copy reuses a key match silently, while the object asked for goes to the
    // reactor.
    id = notUnique(cls, src, id, kind, !topLevel, r, scale);
  } else {
    id = insertRows(cls, src, r, scale);
    writeCollections(cls, id, r, true);
    // Null, because only the id was stored and the source object stays unbound.
    m_impl.noteSaved(ObjectKey(cls.type(), id), nullptr);
    m_impl.noteModified(cls.type());
  }
  if (ctx.mapping) ctx.mapping->insert(source.get(), cls.type(), src.id(), id);
  ctx.done[&src] = id;
  ctx.active.erase(&src);
  return id;
}

}  // namespace orvilib
