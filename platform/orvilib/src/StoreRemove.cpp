// Removing: the reactor's question for every object removed, the remove handler for
// every object that uses one, then detaching and deleting in one plan.

#include "FieldOps.h"
#include "Schema.h"
#include "Store.h"
#include "orvilib/Session.h"

namespace orvilib {

using schema::quote;

namespace {

// A field that refers to objects of a family, and the class that declares it.
struct Referrer {
  const ClassInfo* owner;
  const Field* field;
};

// Built once on first call from every class's fields: each reference or collection field is filed
// under the root type of its target class, so a subclass's objects are found by fields aimed at
// any class of the family. A family no field names gets the empty list.
const std::vector<Referrer>& referrersOf(ObjectType family) {
  static const std::map<int, std::vector<Referrer>> all = [] {
    std::map<int, std::vector<Referrer>> m;
    for (const ClassInfo* c : ClassInfo::all())
      for (const Field& f : c->fields())
        if (f.kind == FieldKind::kRef || f.isCollection())
          m[ClassInfo::get(f.target).root().type()].push_back(Referrer{c, &f});
    return m;
  }();
  static const std::vector<Referrer> none;
  auto it = all.find(family);
  return it == all.end() ? none : it->second;
}

// Any answer but agreement objects.
bool objects(RemoveResolution r) { return r != kRemoveAgreed; }

}  // namespace

// Planned without writing anything, so a refusal or kInUse anywhere leaves the library untouched.
struct Store::RemovePlan {
  struct Detach {
    const ClassInfo* owner;
    const Field* field;
    unsigned int ownerId;
    unsigned int target;
  };
  // Each (family, id) planned so far; it stops cycles of required references and keeps the reactor
  // from being asked twice about one object.
  FamilyIds visited;
  // In the order planned: a cascaded user is appended before the object it refers to, so its row
  // goes first.
  std::vector<std::pair<const ClassInfo*, unsigned int>> deletes;
  std::vector<Detach> detaches;
  // Types of users whose reference or entry is detached, noted as modified once the writes are
  // done.
  std::vector<ObjectType> modified;
};

// Keys whose type names no known class are dropped.
Store::FamilyIds Store::familyIds(const std::set<ObjectKey>& keys) {
  FamilyIds ids;
  for (const ObjectKey& k : keys)
    if (const ClassInfo* c = ClassInfo::find(k.type)) ids.insert({c->root().type(), k.id});
  return ids;
}

RemoveResult Store::plan(const ObjectKey& key, const Library::RemoveHandler& handler,
                         const FamilyIds& together, RemovePlan& rp) {
  const ClassInfo* cls = ClassInfo::find(key.type);
  if (!cls) return kNotFound;
  ZrSmartPtr<Object> obj = load(*cls, key.id);
  if (!obj) return kNotFound;
  const ClassInfo& real = obj->classInfo();
  const int family = real.root().type();
  // Checked before the reactor is asked, so an object reached twice (say A and B both require C)
  // is asked about once.
  if (rp.visited.count({family, key.id})) return kRemoved;
  const ObjectKey realKey(real.type(), key.id);
  if (objects(m_impl.reactor().onRemove(m_lib.shared_from_this(), realKey))) return kRefused;
  rp.visited.insert({family, key.id});

  for (const Referrer& ref : referrersOf(static_cast<ObjectType>(family))) {
    const std::string query = ref.field->isCollection()
                                  ? "SELECT DISTINCT \"owner\" FROM " +
                                        quote(schema::childTable(*ref.owner, *ref.field)) +
                                        " WHERE " + quote(fieldOps(ref.field->kind).linkColumn) +
                                        " = ?"
                                  : "SELECT \"id\" FROM " + quote(ref.owner->table()) + " WHERE " +
                                        quote(ref.field->name) + " = ?";
    std::vector<unsigned int> users;
    {
      Statement& s = sql(query);
      Statement::Use use(s);
      s.bind(1, static_cast<long long>(key.id));
      while (s.step()) users.push_back(static_cast<unsigned int>(s.getInt(0)));
    }
    const int userFamily = ref.owner->root().type();
    // A required reference cannot be set to NULL, so its owner must go too; optional references
    // and collection entries are only detached.
    const bool cascade = ref.field->kind == FieldKind::kRef && ref.field->isRequired();
    for (unsigned int userId : users) {
      // An object that refers to itself does not block its own removal.
      if (userFamily == family && userId == key.id) continue;
      ZrSmartPtr<Object> user = load(*ref.owner, userId);
      if (!user) continue;
      const bool alsoRemoved =
          rp.visited.count({userFamily, userId}) || together.count({userFamily, userId});
      // A user that is not being removed anyway blocks unless a handler is given and agrees.
      if (!alsoRemoved && (!handler || objects(handler(obj.get(), user.get())))) return kInUse;
      if (cascade) {
        // Any outcome but kRemoved for the user (refused, in use, not found) makes this object in
        // use.
        if (plan(ObjectKey(user->objectType(), userId), handler, together, rp) != kRemoved)
          return kInUse;
      } else {
        rp.detaches.push_back(RemovePlan::Detach{ref.owner, ref.field, userId, key.id});
        rp.modified.push_back(user->objectType());
      }
    }
  }
  // Appended after all cascades, so every dependent delete precedes this one.
  rp.deletes.emplace_back(&real, key.id);
  return kRemoved;
}

RemoveResult Store::remove(const ObjectKey& key, const Library::RemoveHandler& handler,
                           const FamilyIds& together, FamilyIds& removed, const Object* inMemory) {
  RemovePlan p;
  // Already removed earlier in the same pass: reported as removed without planning or asking
  // again.
  if (const ClassInfo* c = ClassInfo::find(key.type))
    if (removed.count({c->root().type(), key.id})) return kRemoved;
  RemoveResult result = plan(key, handler, together, p);
  if (result != kRemoved) return result;

  for (const RemovePlan::Detach& d : p.detaches) {
    // A reference lives in its owner's row, a collection's entry in the child table.
    const FieldOps& ops = fieldOps(d.field->kind);
    const bool entry = d.field->isCollection();
    const std::string table = entry              ? quote(schema::childTable(*d.owner, *d.field))
                              : d.owner->table() ? quote(d.owner->table())
                                                 : std::string();
    const std::string owner = entry ? "\"owner\"" : "\"id\"";
    const std::string link = quote(entry ? ops.linkColumn : d.field->name);
    const std::string where = " WHERE " + owner + " = ? AND " + link + " = ?";
    // Some field kinds lose the whole entry row on detach; the others keep the row with the link
    // set to NULL.
    const std::string query = ops.detachRemovesEntry
                                  ? "DELETE FROM " + table + where
                                  : "UPDATE " + table + " SET " + link + " = NULL" + where;
    Statement& s = sql(query);
    Statement::Use use(s);
    s.bind(1, static_cast<long long>(d.ownerId));
    s.bind(2, static_cast<long long>(d.target));
    s.run();
    m_impl.journalChange(d.owner->root().type(), d.ownerId);
  }
  // Runs in plan order, users before what they required.
  for (const auto& [cls, id] : p.deletes) {
    Statement& s = prepare(queries(*cls).remove);
    Statement::Use use(s);
    s.bind(1, static_cast<long long>(id));
    s.run();
    const ObjectType family = cls->root().type();
    removed.insert({family, id});
    if (Session* session = Session::current()) session->erase(&m_lib, family, id);
    // Matched by id and family root, so a key of a base class still finds the caller's object of a
    // subclass.
    const bool isThat =
        inMemory && inMemory->id() == id && &inMemory->classInfo().root() == &cls->root();
    m_impl.noteRemoved(ObjectKey(cls->type(), id), isThat ? inMemory : nullptr);
    if (isThat) {
      unbind(*inMemory);
      // Holds the object until the transaction ends, so a rollback can bind it again under the
      // same id.
      ZrSmartPtr<Object> keep(const_cast<Object*>(inMemory));
      Library* lib = &m_lib;
      const unsigned int removedId = id;
      m_impl.onRollback([keep, lib, removedId] { bind(*keep, *lib, removedId); });
    }
    m_impl.noteModified(cls->type());
  }
  for (ObjectType t : p.modified) m_impl.noteModified(t);
  return kRemoved;
}

RemoveResult Store::remove(const ObjectKey& key, const Library::RemoveHandler& handler,
                           const std::set<ObjectKey>& together, std::set<ObjectKey>& removed,
                           const Object* inMemory) {
  FamilyIds gone;
  // `removed` holds (family type, id) keys as this overload fills it, so they convert without a
  // class lookup.
  for (const ObjectKey& k : removed) gone.insert({k.type, k.id});
  RemoveResult r = remove(key, handler, familyIds(together), gone, inMemory);
  for (const auto& [family, id] : gone)
    removed.insert(ObjectKey(static_cast<ObjectType>(family), id));
  return r;
}

}  // namespace orvilib
