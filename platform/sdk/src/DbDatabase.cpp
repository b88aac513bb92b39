/*
 * Creates, owns and tears down a drawing's objects. Each object lives in a handle-keyed stub that
 * object ids point at. addOdDbObject assigns handles from the handle seed, and getOdDbObjectId can
 * create an empty stub ahead of the object for a forward reference. Database reactors are kept as
 * smart pointers and notified of appends, modifications, erasures and header changes. The dying
 * flag, set first in the destructor, silences the notifications and blocks new objects, new
 * reactors and new stubs while teardown runs.
 */
#include "od/DbDatabase.h"

#include "DbInternals.h"
#include "od/DbBlockTableRecord.h"
#include "od/DbDictionary.h"
#include "od/DbEntity.h"
#include "od/DbMemoryFiler.h"
#include "od/DbProxy.h"
#include "od/RxModule.h"

ODRX_DEFINE_BUILTIN_ABSTRACT_MEMBERS(OdDbDatabaseReactor, OdRxObject, L"")
void OdDbDatabaseReactor::objectAppended(const OdDbDatabase*, const OdDbObject*) {}
void OdDbDatabaseReactor::objectModified(const OdDbDatabase*, const OdDbObject*) {}
void OdDbDatabaseReactor::objectErased(const OdDbDatabase*, const OdDbObject*, bool) {}
void OdDbDatabaseReactor::headerSysVarWillChange(const OdDbDatabase*, const OdString&) {}
void OdDbDatabaseReactor::headerSysVarChanged(const OdDbDatabase*, const OdString&) {}
void OdDbDatabaseReactor::goodbye(const OdDbDatabase*) {}

// A new drawing has an empty named-object dictionary and an empty model space.
OdRxObjectPtr OdDbDatabase::pseudoConstructor() {
  OdDbDatabasePtr db = OdDbInternals::newEmptyDatabase();
  OdDbDictionaryPtr nod = OdDbDictionary::createObject();
  // Both objects are added with no owner. Once the smart pointers go out of scope, the reference
  // taken by addOdDbObject is what keeps each of them alive.
  db->m_pImpl->nod = db->addOdDbObject(nod.get());
  OdDbBlockTableRecordPtr ms = OdDbBlockTableRecord::createObject();
  db->m_pImpl->modelSpace = db->addOdDbObject(ms.get());
  return OdRxObjectPtr(db.get());
}
ODRX_DEFINE_BUILTIN_IMPL(OdDbDatabase, OdRxObject, L"", &OdDbDatabase::pseudoConstructor)

void OdDbInternals::registerBuiltinClasses() {
  // Classes of this layer register on first use; a drawing being read must find them all.
  static const bool s_done = [] {
    OdDbObject::desc();
    OdDbEntity::desc();
    OdDbLine::desc();
    OdDbCircle::desc();
    OdDbPolyline::desc();
    OdDbDictionary::desc();
    OdDbDictionaryIterator::desc();
    OdDbBlockTableRecord::desc();
    OdDbProxyObject::desc();
    OdDbProxyEntity::desc();
    OdDbObjectReactor::desc();
    OdDbDatabaseReactor::desc();
    OdDbDwgFiler::desc();
    OdDbMemoryFiler::desc();
    OdRxModule::desc();
    return true;
  }();
  (void)s_done;
}

OdDbDatabasePtr OdDbInternals::newEmptyDatabase() {
  registerBuiltinClasses();
  OdDbDatabase::desc();
  // Attach mode adopts the reference the caller holds without adding another one.
  return OdDbDatabasePtr(new OdRxObjectImpl<OdDbDatabase>(), kOdRxObjAttach);
}

OdDbDatabase::OdDbDatabase() : m_pImpl(new Impl) {}

OdDbDatabase::~OdDbDatabase() {
  Impl& d = *m_pImpl;
  // Set before anything else so that notifications, addReactor, addOdDbObject and stub creation
  // all turn into no-ops or refusals during teardown.
  d.dying = true;
  // Reactors first, while every object can still be opened.
  std::vector<OdDbDatabaseReactorPtr> reactors;
  // Swapping the list out means a reactor that calls removeReactor from goodbye does not disturb
  // the loop.
  reactors.swap(d.reactors);
  for (auto& r : reactors) r->goodbye(this);
  reactors.clear();
  // Every object gets its goodbye before any object is detached, so a handler can still open other
  // objects.
  for (auto& e : d.stubs)
    if (e.second.object) OdDbInternals::fireGoodbye(e.second.object);
  // Then the objects; one still referenced elsewhere lives on outside any database.
  for (auto& e : d.stubs) {
    OdDbObject* obj = e.second.object;
    if (!obj) continue;
    e.second.object = nullptr;
    OdDbInternals::detach(obj);
    // This drops the reference taken in addOdDbObject, and only that one.
    obj->release();
  }
  delete m_pImpl;
}

void OdDbDatabase::addRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
void OdDbDatabase::release() {
  long n = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  // Reactors may take and drop references during goodbye: the database is gone already.
  if (n == 0 && !m_pImpl->dying) delete this;
}
long OdDbDatabase::numRefs() const { return m_refs.load(std::memory_order_relaxed); }

OdString OdDbDatabase::getFilename() const { return m_pImpl->fileName; }

OdDb::MeasurementValue OdDbDatabase::getMEASUREMENT() const {
  return static_cast<OdDb::MeasurementValue>(m_pImpl->measurement);
}
OdDb::UnitsValue OdDbDatabase::getINSUNITS() const {
  return static_cast<OdDb::UnitsValue>(m_pImpl->insunits);
}

namespace {
template <class F>
void changeHeader(const OdDbDatabase* db, std::vector<OdDbDatabaseReactorPtr>& reactors,
                  const wchar_t* name, F set) {
  OdString n(name);
  // The will-change and changed notifications bracket the assignment and carry the same variable
  // name.
  odForEachReactor(reactors, [&](OdDbDatabaseReactor* r) { r->headerSysVarWillChange(db, n); });
  set();
  odForEachReactor(reactors, [&](OdDbDatabaseReactor* r) { r->headerSysVarChanged(db, n); });
}
}  // namespace

void OdDbDatabase::setMEASUREMENT(OdDb::MeasurementValue value) {
  changeHeader(this, m_pImpl->reactors, L"MEASUREMENT",
               [&] { m_pImpl->measurement = static_cast<OdInt16>(value); });
}
void OdDbDatabase::setINSUNITS(OdDb::UnitsValue value) {
  changeHeader(this, m_pImpl->reactors, L"INSUNITS",
               [&] { m_pImpl->insunits = static_cast<OdInt16>(value); });
}
OdDbHandle OdDbDatabase::getHANDSEED() const { return OdDbHandle(m_pImpl->handseed); }

void OdDbDatabase::addReactor(OdDbDatabaseReactor* reactor) const {
  if (!reactor || m_pImpl->dying) return;
  for (auto& r : m_pImpl->reactors)
    if (r.get() == reactor) return;
  // A reactor that is already listed is ignored, so each one is notified once. The smart pointer
  // holds a reference for as long as it stays listed.
  m_pImpl->reactors.push_back(OdDbDatabaseReactorPtr(reactor));
}
void OdDbDatabase::removeReactor(OdDbDatabaseReactor* reactor) const {
  auto& list = m_pImpl->reactors;
  // Only the first match is removed. A reactor that is not listed is a no-op.
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->get() == reactor) {
      list.erase(it);
      return;
    }
  }
}

OdDbObjectId OdDbDatabase::addOdDbObject(OdDbObject* obj, const OdDbObjectId& ownerId,
                                         const OdDbHandle& handle) {
  if (!obj) throw OdError(eInvalidInput, L"null object");
  if (obj->isDBRO()) throw OdError(eAlreadyInDb);
  Impl& d = *m_pImpl;
  if (d.dying) throw OdError(eNotApplicable, L"database is being destroyed");
  // An explicit handle is used as given. Otherwise the search starts at the seed and skips stubs
  // that already exist. For example, with a seed of 10 and placeholder stubs at 10 and 11, the
  // object gets 12 and the seed becomes 13.
  OdUInt64 h = handle.isNull() ? d.handseed : handle.value();
  while (handle.isNull() && d.stubs.count(h)) ++h;  // forward references took it
  OdDbStub& slot = d.stubs[h];
  // An explicit handle may fill a placeholder stub that holds no object. A stub that already holds
  // an object is a duplicate.
  if (slot.object) throw OdError(eDuplicateKey, L"handle " + OdDbHandle(h).ascii());
  if (!slot.db) {
    slot.db = this;
    slot.handle = OdDbHandle(h);
  }
  if (h >= d.handseed) d.handseed = h + 1;
  // Ids hold the address of the stub, so a stub must stay at its address for as long as the
  // database exists.
  slot.object = obj;
  slot.erased = false;
  obj->addRef();
  OdDbInternals::attach(obj, &slot);
  OdDbInternals::setOwnerSilently(obj, ownerId);
  // Reactors are told only after the object is attached and owned, so they see it complete.
  OdDbInternals::notifyAppended(this, obj);
  return OdDbObjectId(&slot);
}

OdDbObjectId OdDbDatabase::getOdDbObjectId(const OdDbHandle& handle, bool createIfNotFound) {
  Impl& d = *m_pImpl;
  if (handle.isNull()) return OdDbObjectId();
  auto it = d.stubs.find(handle.value());
  if (it != d.stubs.end()) return OdDbObjectId(&it->second);
  if (!createIfNotFound || d.dying) return OdDbObjectId();
  // A placeholder stub with no object stands in for an object that will be added later under this
  // handle. Raising the seed keeps automatic handles off it: a handle of 0x40 with a seed of 0x20
  // moves the seed to 0x41.
  OdDbStub& slot = d.stubs[handle.value()];
  slot.db = this;
  slot.handle = handle;
  if (handle.value() >= d.handseed) d.handseed = handle.value() + 1;
  return OdDbObjectId(&slot);
}

OdDbObjectId OdDbDatabase::getOdDbObjectId(const OdDbHandle& handle) const {
  // Never creates a stub, so an unknown handle gives a null id.
  auto it = m_pImpl->stubs.find(handle.value());
  return it == m_pImpl->stubs.end() ? OdDbObjectId() : OdDbObjectId(&it->second);
}

OdDbObjectId OdDbDatabase::getNamedObjectsDictionaryId() const { return m_pImpl->nod; }
OdDbObjectId OdDbDatabase::getModelSpaceId() const { return m_pImpl->modelSpace; }

OdArray<OdDbObjectId> OdDbDatabase::objectIds(const OdRxClass* cls, bool includeErased) const {
  OdArray<OdDbObjectId> ids;
  for (auto& e : m_pImpl->stubs) {
    OdDbStub* s = &e.second;
    // Placeholder stubs are skipped. A null class matches every class.
    if (!s->object || (s->erased && !includeErased)) continue;
    if (cls && !s->object->isKindOf(cls)) continue;
    ids.append(OdDbObjectId(s));
  }
  return ids;
}

void OdDbInternals::notifyAppended(OdDbDatabase* db, const OdDbObject* obj) {
  // Silent when there is no database or when it is being destroyed.
  if (!db || db->m_pImpl->dying) return;
  odForEachReactor(db->m_pImpl->reactors,
                   [&](OdDbDatabaseReactor* r) { r->objectAppended(db, obj); });
}
void OdDbInternals::notifyModified(OdDbDatabase* db, const OdDbObject* obj) {
  if (!db || db->m_pImpl->dying) return;
  odForEachReactor(db->m_pImpl->reactors,
                   [&](OdDbDatabaseReactor* r) { r->objectModified(db, obj); });
}
void OdDbInternals::notifyErased(OdDbDatabase* db, const OdDbObject* obj, bool erasing) {
  if (!db || db->m_pImpl->dying) return;
  odForEachReactor(db->m_pImpl->reactors,
                   [&](OdDbDatabaseReactor* r) { r->objectErased(db, obj, erasing); });
}
