/*
 * Implements the base object's shared machinery: a two-way link between objects and the reactors
 * told of their changes and destruction, on-demand loading of collections through the owning
 * library's store, cloning and comparison driven by the class's field table, and resolution of
 * references from ids. Objects and reactors each keep a list of the other; watch, unwatch and both
 * destructors keep the two lists in step. touch flags an object modified and notifies its
 * reactors. clone and sameFields walk allFields, using the field kind's FieldOps entry where there
 * is one and otherwise treating the field as a collection or a reference.
 */
#include "orvilib/Object.h"

#include <algorithm>

#include "FieldOps.h"
#include "LibraryImpl.h"
#include "Store.h"
#include "orvilib/Composition.h"
#include "orvilib/Library.h"
#include "orvilib/Material.h"
#include "orvilib/PropertyModel.h"

namespace orvilib {

ZR_DEFINE_RX_MEMBERS_NAMED(Object, ZrRxObject, L"orvilib::Object")

// ---------------------------------------------------------------------------------------
// Reactors

ObjectReactor::~ObjectReactor() {
  // Removes this reactor from every watched object's list, so no object later calls into a
  // destroyed reactor; the const_cast is needed because watched objects are held as const
  // pointers.
  for (const Object* obj : m_watched) {
    auto& rs = const_cast<Object*>(obj)->m_reactors;
    rs.erase(std::remove(rs.begin(), rs.end(), this), rs.end());
  }
}

void ObjectReactor::watch(const Object* obj) {
  // Null and already watched objects are ignored, so each pair appears at most once, and both
  // lists gain their entry together.
  if (!obj || isWatching(obj)) return;
  m_watched.push_back(obj);
  const_cast<Object*>(obj)->m_reactors.push_back(this);
}

void ObjectReactor::unwatch(const Object* obj) {
  // An object that is not watched is left alone; otherwise the entry goes from both lists.
  auto it = std::find(m_watched.begin(), m_watched.end(), obj);
  if (it == m_watched.end()) return;
  m_watched.erase(it);
  auto& rs = const_cast<Object*>(obj)->m_reactors;
  rs.erase(std::remove(rs.begin(), rs.end(), this), rs.end());
}

bool ObjectReactor::isWatching(const Object* obj) const {
  return std::find(m_watched.begin(), m_watched.end(), obj) != m_watched.end();
}

// Default handlers do nothing, so a reactor overrides only the events it needs.
void ObjectReactor::modified(const Object*) {}
void ObjectReactor::saved(const Object*) {}
void ObjectReactor::erased(const Object*) {}
void ObjectReactor::goodbye(const Object*) {}

// ---------------------------------------------------------------------------------------
// Object

Object::~Object() {
  // The list is swapped out first, and this object is dropped from each reactor's watched list
  // before goodbye; a reactor that calls unwatch from goodbye then finds nothing to remove and
  // never touches this dying object's list.
  std::vector<ObjectReactor*> rs;
  rs.swap(m_reactors);
  for (ObjectReactor* r : rs) {
    r->m_watched.erase(std::remove(r->m_watched.begin(), r->m_watched.end(), this),
                       r->m_watched.end());
    r->goodbye(this);
  }
}

bool Object::belongsTo(const Library* lib) const {
  // True only for a stored object (id not 0) of this very library while the library is still
  // alive; a null lib gives false.
  return lib && m_id != 0 && m_libraryPtr == lib && !m_library.expired();
}

void Object::touch() {
  m_modified = true;
  // The modified flag is set even without reactors. Handlers run over a copy because they may
  // watch or unwatch during the loop, and the isWatching check skips a reactor unwatched by an
  // earlier handler.
  if (m_reactors.empty()) return;
  std::vector<ObjectReactor*> rs = m_reactors;
  for (ObjectReactor* r : rs)
    if (r->isWatching(this)) r->modified(this);
}

void Object::loadCollection(const void* member) const {
  const Field* field = nullptr;
  // The field is found by comparing storage addresses; a member that is no collection of this
  // object, or a closed library, throws. Loading runs under the library's recursive mutex after
  // checkOpen.
  for (const Field* f : classInfo().allFields())
    if (f->isCollection() && f->storage(const_cast<Object&>(*this)) == member) field = f;
  if (!field) throw Exception("not a collection of this object");
  std::shared_ptr<Library> lib = library();
  if (!lib)
    throw Exception(std::string("the library of this ") + classInfo().name() + " is closed");
  Library::Impl& impl = Store::implOf(*lib);
  std::lock_guard<std::recursive_mutex> lock(impl.mutex);
  impl.checkOpen();
  impl.store->loadCollection(*this, *field);
}

ZrSmartPtr<Object> Object::saveTo(const std::shared_ptr<Library>& lib, IdMapping* mapping) const {
  if (!lib) throw Exception("no library to save into");
  return lib->saveObject(*this, mapping);
}

namespace {

bool sameTarget(const Object* a, const Object* b);

// Keys compare what their references name by key in turn.
constexpr LinkCompare kByKey{false, &sameTarget};

// Whether the key fields of two objects of one class name the same thing.
bool sameKey(const Object& a, const Object& b) {
  if (&a.classInfo() != &b.classInfo()) return false;
  // Stored objects of one library compare by id; otherwise every key field must match, with
  // references compared by key again through kByKey, recursing along chains of key references.
  if (a.library() == b.library() && a.id() != 0) return a.id() == b.id();
  for (const Field* f : a.classInfo().keyFields())
    if (!fieldOps(f->kind).sameKey(a, b, *f, kByKey)) return false;
  return true;
}

bool sameTarget(const Object* a, const Object* b) {
  // Two nulls match, a null and an object do not; the same pointer matches without looking at
  // keys.
  if (!a || !b) return a == b;
  if (a == b) return true;
  return sameKey(*a, *b);
}

}  // namespace

ZrSmartPtr<Object> Object::clone() const {
  const ClassInfo& cls = classInfo();
  // Abstract classes throw. Kinds with a copy operation copy at scale 1.0; collections take the
  // source's contents through loaded; any other field is a reference, resolved to the object
  // itself because the copy has no library to resolve an id in.
  if (cls.isAbstract())
    throw Exception(std::string("cannot copy an object of the abstract class ") + cls.name());
  ZrSmartPtr<Object> copy(cls.create(), kOdRxObjAttach);
  Object& dst = *copy;
  for (const Field* f : cls.allFields()) {
    if (const auto copyValue = fieldOps(f->kind).copy) {
      copyValue(*this, dst, *f, 1.0);
      continue;
    }
    const bool collection = withCollectionType(f->kind, [&](auto* t) {
      using L = std::remove_pointer_t<decltype(t)>;
      fieldValue<L>(dst, *f).value = loaded(fieldValue<L>(*this, *f)).value;
    });
    // The copy belongs to no library, so a reference holds the referenced object itself.
    if (!collection)
      fieldValue<Ref>(dst, *f).set(fieldValue<Ref>(*this, *f).get(*this, f->target).get());
  }
  dst.m_modified = true;
  return copy;
}

bool Object::sameFields(const Object& other) const {
  const ClassInfo& cls = classInfo();
  if (&cls != &other.classInfo()) return false;
  // The first LinkCompare value is true only when both objects share one non-null library pointer;
  // kByKey passes false to compare references by key.
  const LinkCompare cmp{m_libraryPtr == other.m_libraryPtr && m_libraryPtr, &sameTarget};
  for (const Field* f : cls.allFields()) {
    const FieldOps& ops = fieldOps(f->kind);
    if (ops.same) {
      if (!ops.same(*this, other, *f)) return false;
      continue;
    }
    // Collections compare in memory: this object's is loaded first, then the other's.
    if (ops.loaded) {
      if (!ops.loaded(*this, *f)) loadCollection(f->storage(const_cast<Object&>(*this)));
      if (!ops.loaded(other, *f)) other.loadCollection(f->storage(const_cast<Object&>(other)));
    }
    if (!ops.sameLinks(*this, other, *f, cmp)) return false;
  }
  return true;
}

OdString displayName(const Object& obj) {
  const auto& keys = obj.classInfo().keyFields();
  // Gives the first key field's text, or, when that field is a reference, the display name of its
  // target, recursively: a Profile shows its ProfileName's name. No key, another kind or an
  // unresolved reference gives an empty string.
  if (keys.empty()) return OdString();
  const Field& f = *keys.front();
  if (f.kind == FieldKind::kText) return fieldValue<OdString>(obj, f);
  if (f.kind != FieldKind::kRef) return OdString();
  ZrSmartPtr<Object> target = fieldValue<Ref>(obj, f).get(obj, f.target);
  return target ? displayName(*target) : OdString();
}

// ---------------------------------------------------------------------------------------
// References

ZrSmartPtr<Object> Ref::get(const Object& owner, ObjectType target) const {
  // A resolved object is cached in m_object, so later calls skip the lookup. Id 0 means no
  // reference, and an owner without a library returns empty without caching; a null result from
  // getObject is retried next time.
  if (m_object) return m_object;
  if (m_id == 0) return ZrSmartPtr<Object>();
  std::shared_ptr<Library> lib = owner.library();
  if (!lib) return ZrSmartPtr<Object>();
  m_object = lib->getObject(ClassInfo::get(target), m_id);
  return m_object;
}

}  // namespace orvilib
