/*
 * Runs the open and close life of a database object: reference counting through addRef and
 * release, the open mode in m_mode, and per-object reactors told of opening for write,
 * modification, erasure, closing and destruction. An object without a stub is outside any database
 * and counts as open for write. Writes checked by assertWriteEnabled mark the object modified.
 * Closing or downgrading sends modified notifications in rounds until none is pending. The last
 * release other than the database's closes the object. Erasure carries over to the extension
 * dictionary, and the base record files the owner and extension dictionary ids.
 */
#include "od/DbObject.h"

#include "DbInternals.h"
#include "od/DbDictionary.h"
#include "od/DbFiler.h"

ODRX_DEFINE_BUILTIN_ABSTRACT_MEMBERS(OdDbObjectReactor, OdRxObject, L"")
void OdDbObjectReactor::openedForModify(const OdDbObject*) {}
void OdDbObjectReactor::modified(const OdDbObject*) {}
void OdDbObjectReactor::erased(const OdDbObject*, bool) {}
void OdDbObjectReactor::goodbye(const OdDbObject*) {}
void OdDbObjectReactor::objectClosed(const OdDbObjectId&) {}

ODRX_DEFINE_BUILTIN_ABSTRACT_MEMBERS(OdDbObject, OdRxObject, L"")

namespace {
// A reactor that modifies the object on every `modified` would loop for ever.
const int kMaxNotifyRounds = 64;
OdString classNameOf(const OdDbObject* obj) {
  const OdRxClass* c = obj->isA();
  return c ? c->name() : OdString(L"(unregistered class)");
}
}  // namespace

OdDbObject::OdDbObject() = default;
OdDbObject::~OdDbObject() = default;

void OdDbObject::addRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }

long OdDbObject::numRefs() const { return m_refs.load(std::memory_order_relaxed); }

void OdDbObject::release() {
  // n is the count after this release. The m_dying check makes releases reached during destroy do
  // nothing.
  long n = m_refs.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (m_dying) return;
  if (n == 0) {
    destroy();
    return;
  }
  // Only the database's reference is left: the last opener is gone.
  if (n == 1 && m_pStub && m_mode != OdDb::kNotOpen && !m_notifying) {
    try {
      closeOrDowngrade(OdDb::kNotOpen);
    } catch (...) {
      // Reached from a smart pointer's destructor: nothing may escape. The object is closed.
      m_notifying = false;
      m_mode = OdDb::kNotOpen;
    }
  }
}

void OdDbObject::destroy() {
  // Set before goodbye fires, so references a reactor takes and drops cannot start a second
  // destroy.
  m_dying = true;
  OdDbInternals::fireGoodbye(this);
  delete this;
}

void OdDbInternals::fireGoodbye(OdDbObject* obj) {
  std::vector<OdDbObjectReactorPtr> list;
  // The list is moved out first. The object's list is empty while handlers run, and `list` keeps
  // each reactor alive until the loop ends.
  if (obj->m_reactors) list.swap(*obj->m_reactors);
  for (auto& r : list) r->goodbye(obj);
}

OdDbObjectId OdDbObject::objectId() const { return OdDbObjectId(m_pStub); }
OdDbDatabase* OdDbObject::database() const { return m_pStub ? m_pStub->db : nullptr; }
OdDbHandle OdDbObject::getDbHandle() const { return m_pStub ? m_pStub->handle : OdDbHandle(); }
void OdDbObject::setOwnerId(const OdDbObjectId& ownerId) {
  assertWriteEnabled();
  m_ownerId = ownerId;
}

// With no stub, an object passes every read and write check and reports kForWrite, but it is never
// notify-enabled.
OdDb::OpenMode OdDbObject::openMode() const { return m_pStub ? m_mode : OdDb::kForWrite; }
bool OdDbObject::isReadEnabled() const { return !m_pStub || m_mode != OdDb::kNotOpen; }
bool OdDbObject::isWriteEnabled() const { return !m_pStub || m_mode == OdDb::kForWrite; }
bool OdDbObject::isNotifyEnabled() const { return m_pStub && m_mode == OdDb::kForNotify; }

void OdDbObject::assertReadEnabled() const {
  if (!isReadEnabled()) throw OdError(eNotOpenForRead, classNameOf(this));
}

void OdDbObject::assertWriteEnabled(bool /*autoUndo*/, bool recordModified) {
  if (!isWriteEnabled()) throw OdError(eNotOpenForWrite, classNameOf(this));
  // m_modifiedPending is set only for an object in a database, so an object outside one sends no
  // modified notifications when it closes.
  if (recordModified) {
    m_modified = true;
    if (m_pStub) m_modifiedPending = true;
  }
}

void OdDbObject::openFor(OdDb::OpenMode mode) {
  // Read and notify opens take effect only on a closed object, so they never lower a write open.
  // openedForModify fires only on entering kForWrite, not on a repeated write open.
  switch (mode) {
    case OdDb::kForRead:
    case OdDb::kForNotify:
      if (m_mode == OdDb::kNotOpen) m_mode = mode;
      break;
    case OdDb::kForWrite: {
      bool was = m_mode == OdDb::kForWrite;
      m_mode = OdDb::kForWrite;
      if (!was)
        odForEachReactor(reactors(), [&](OdDbObjectReactor* r) { r->openedForModify(this); });
      break;
    }
    default: throw OdError(eInvalidOpenState);
  }
}

void OdDbObject::upgradeOpen() {
  if (!m_pStub || m_mode == OdDb::kForWrite) return;
  // A closed object cannot be upgraded; it has to be opened again through its id.
  if (m_mode == OdDb::kNotOpen) throw OdError(eNotOpenForRead, classNameOf(this));
  openFor(OdDb::kForWrite);
}

void OdDbObject::downgradeOpen() {
  if (!m_pStub || m_mode != OdDb::kForWrite) return;
  closeOrDowngrade(OdDb::kForRead);
}

void OdDbObject::close() {
  if (!m_pStub || m_mode == OdDb::kNotOpen || m_notifying) return;
  closeOrDowngrade(OdDb::kNotOpen);
}

void OdDbObject::closeOrDowngrade(OdDb::OpenMode endMode) {
  if (m_notifying) return;  // the notification loop below finishes the job
  struct NotifyingGuard {
    OdDbObject* o;
    ~NotifyingGuard() { o->m_notifying = false; }
  } guard{this};
  // Reactors may open the object again (and change it) while it is open for notify: keep
  // reporting until a round leaves it unmodified.
  for (int round = 0; m_modifiedPending && m_pStub && round < kMaxNotifyRounds; ++round) {
    m_modifiedPending = false;
    m_notifying = true;
    m_mode = OdDb::kForNotify;
    odForEachReactor(reactors(), [&](OdDbObjectReactor* r) { r->modified(this); });
    OdDbInternals::notifyModified(database(), this);
    m_notifying = false;
  }
  m_modifiedPending = false;
  m_mode = endMode;
  // objectClosed is sent only on a full close, after m_modified has been cleared, never on a
  // downgrade.
  if (endMode == OdDb::kNotOpen) {
    m_modified = false;
    OdDbObjectId id = objectId();
    odForEachReactor(reactors(), [&](OdDbObjectReactor* r) { r->objectClosed(id); });
  }
}

OdResult OdDbObject::erase(bool erasing) {
  if (!m_pStub) return eNotInDatabase;
  assertWriteEnabled();
  // Erasing twice, or unerasing a live object, returns eOk without any notification.
  if (m_pStub->erased == erasing) return eOk;
  // The stub's flag is set before subErase and the reactors run, so they already see the new
  // state.
  m_pStub->erased = erasing;
  subErase(erasing);
  odForEachReactor(reactors(), [&](OdDbObjectReactor* r) { r->erased(this, erasing); });
  OdDbInternals::notifyErased(database(), this, erasing);
  return eOk;
}

bool OdDbObject::isErased() const { return m_pStub && m_pStub->erased; }

void OdDbObject::subErase(bool erasing) {
  if (m_xDictId.isNull()) return;
  // The dictionary is opened even when erased, so that unerasing the owner also restores it.
  OdDbObjectPtr dict = m_xDictId.openObject(OdDb::kForWrite, true);
  if (dict) dict->erase(erasing);
}

void OdDbObject::addReactor(OdDbObjectReactor* reactor) const {
  if (!reactor) return;
  // The list is created on first use. Adding the same reactor twice is ignored, which keeps the
  // entries unique.
  if (!m_reactors) m_reactors.reset(new std::vector<OdDbObjectReactorPtr>);
  for (auto& r : *m_reactors)
    if (r.get() == reactor) return;
  m_reactors->push_back(OdDbObjectReactorPtr(reactor));
}

const std::vector<OdDbObjectReactorPtr>& OdDbObject::reactors() const {
  static const std::vector<OdDbObjectReactorPtr> s_none;
  return m_reactors ? *m_reactors : s_none;
}

void OdDbObject::removeReactor(OdDbObjectReactor* reactor) const {
  if (!m_reactors) return;
  for (auto it = m_reactors->begin(); it != m_reactors->end(); ++it) {
    if (it->get() == reactor) {
      m_reactors->erase(it);
      return;
    }
  }
}

void OdDbObject::createExtensionDictionary() {
  if (!m_pStub) throw OdError(eNotInDatabase, classNameOf(this));
  assertWriteEnabled();
  // An existing dictionary is kept unless its id no longer resolves or it is erased. Otherwise a
  // new one is added to the database with this object as its owner.
  if (!m_xDictId.isNull() && m_xDictId.isValid() && !m_xDictId.isErased()) return;
  OdDbDictionaryPtr dict = OdDbDictionary::createObject();
  m_xDictId = m_pStub->db->addOdDbObject(dict.get(), objectId());
}

OdDbObjectId OdDbObject::extensionDictionary() const {
  assertReadEnabled();
  if (m_xDictId.isNull() || m_xDictId.isErased()) return OdDbObjectId();
  return m_xDictId;
}

bool OdDbObject::releaseExtensionDictionary() {
  assertWriteEnabled();
  if (m_xDictId.isNull() || m_xDictId.isErased()) return false;
  OdDbDictionaryPtr dict = OdDbDictionary::cast(m_xDictId.openObject(OdDb::kForWrite).get());
  // Only an empty dictionary is released: it is erased and the id is cleared. A dictionary that
  // has entries or cannot be opened stays, and the method returns false.
  if (!dict || dict->numEntries() != 0) return false;
  dict->erase(true);
  m_xDictId.setNull();
  return true;
}

OdResult OdDbObject::dwgInFields(OdDbDwgFiler* filer) {
  assertWriteEnabled();
  // The base record holds the owner as a soft pointer, then the extension dictionary as a hard
  // owner.
  m_ownerId = filer->rdSoftPointerId();
  m_xDictId = filer->rdHardOwnershipId();
  return eOk;
}

void OdDbObject::dwgOutFields(OdDbDwgFiler* filer) const {
  assertReadEnabled();
  filer->wrSoftPointerId(m_ownerId);
  // An erased dictionary is filed as a null id, so reading the record back gives no dictionary.
  filer->wrHardOwnershipId(m_xDictId.isErased() ? OdDbObjectId() : m_xDictId);
}

OdDbObjectPtr OdDbInternals::open(OdDbStub* stub, OdDb::OpenMode mode) {
  // The smart pointer is taken before openFor, so the reference count already includes this opener
  // when openedForModify reactors run. stub->object must be non-null.
  OdDbObjectPtr p(stub->object);
  stub->object->openFor(mode);
  return p;
}
