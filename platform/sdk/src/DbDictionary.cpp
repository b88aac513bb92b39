#include "od/DbDictionary.h"

#include "DbInternals.h"
#include "od/DbDatabase.h"
#include "od/DbFiler.h"

ODRX_DEFINE_BUILTIN_ABSTRACT_MEMBERS(OdDbDictionaryIterator, OdRxObject, L"")
ODRX_DEFINE_BUILTIN_MEMBERS(OdDbDictionary, OdDbObject, L"DICTIONARY")

bool OdDbDictionaryIterator::next() {
  if (done()) return false;
  ++m_pos;
  return !done();
}
OdString OdDbDictionaryIterator::name() const {
  if (done()) throw OdError(eInvalidInput, L"dictionary iterator is done");
  return m_entries[m_pos].first;
}
OdDbObjectId OdDbDictionaryIterator::objectId() const {
  if (done()) throw OdError(eInvalidInput, L"dictionary iterator is done");
  return m_entries[m_pos].second;
}
OdDbObjectPtr OdDbDictionaryIterator::getObject(OdDb::OpenMode mode) const {
  return objectId().openObject(mode);
}

namespace {
bool visible(const OdDbObjectId& id) { return !id.isNull() && !id.isErased(); }
}  // namespace

OdDbObjectId OdDbDictionary::getAt(const OdString& key) const {
  assertReadEnabled();
  auto it = m_entries.find(key);
  return it != m_entries.end() && visible(it->second) ? it->second : OdDbObjectId();
}

OdDbObjectPtr OdDbDictionary::getAt(const OdString& key, OdDb::OpenMode mode) const {
  return getAt(key).openObject(mode);
}

OdDbObjectId OdDbDictionary::setAt(const OdString& key, OdDbObject* obj) {
  if (key.isEmpty() || !obj) throw OdError(eInvalidInput, L"dictionary key or object missing");
  if (!isDBRO()) throw OdError(eNotInDatabase, L"dictionary");
  assertWriteEnabled();
  OdDbDatabase* db = database();
  if (obj->isDBRO() && obj->database() != db) throw OdError(eAlreadyInDb, key);
  OdDbObjectId id = obj->isDBRO() ? obj->objectId() : db->addOdDbObject(obj, objectId());
  OdDbInternals::setOwnerSilently(obj, objectId());
  OdDbObjectId& slot = m_entries[key];
  if (!slot.isNull() && slot != id && !slot.isErased()) {
    OdDbObjectPtr old = slot.openObject(OdDb::kForWrite);
    if (old && old->ownerId() == objectId()) old->erase(true);
  }
  slot = id;
  return id;
}

OdDbObjectId OdDbDictionary::remove(const OdString& key) {
  assertWriteEnabled();
  auto it = m_entries.find(key);
  if (it == m_entries.end()) return OdDbObjectId();
  OdDbObjectId id = it->second;
  m_entries.erase(it);
  return visible(id) ? id : OdDbObjectId();
}

bool OdDbDictionary::has(const OdString& key) const { return !getAt(key).isNull(); }

bool OdDbDictionary::has(const OdDbObjectId& id) const { return !nameAt(id).isEmpty(); }

OdString OdDbDictionary::nameAt(const OdDbObjectId& id) const {
  assertReadEnabled();
  if (!visible(id)) return OdString();
  for (auto& e : m_entries)
    if (e.second == id) return e.first;
  return OdString();
}

OdUInt32 OdDbDictionary::numEntries() const {
  assertReadEnabled();
  OdUInt32 n = 0;
  for (auto& e : m_entries)
    if (visible(e.second)) ++n;
  return n;
}

OdDbDictionaryIteratorPtr OdDbDictionary::newIterator() const {
  assertReadEnabled();
  OdDbDictionaryIteratorPtr it = OdRxObjectImpl<OdDbDictionaryIterator>::createObject();
  for (auto& e : m_entries)
    if (visible(e.second)) it->m_entries.emplace_back(e.first, e.second);
  return it;
}

void OdDbDictionary::subErase(bool erasing) {
  OdDbObject::subErase(erasing);
  for (auto& e : m_entries) {
    OdDbObjectPtr obj = e.second.openObject(OdDb::kForWrite, true);
    if (obj && obj->ownerId() == objectId()) obj->erase(erasing);
  }
}

OdResult OdDbDictionary::dwgInFields(OdDbDwgFiler* filer) {
  OdResult r = OdDbObject::dwgInFields(filer);
  if (r != eOk) return r;
  OdInt32 n = filer->rdInt32();
  if (n < 0) throw OdError(eInvalidRecord, L"negative dictionary entry count");
  // Each entry is read before it is stored, so a bogus count ends at the end of the record.
  std::map<OdString, OdDbObjectId> entries;
  for (OdInt32 i = 0; i < n; ++i) {
    OdString key = filer->rdString();
    OdDbObjectId id = filer->rdHardOwnershipId();
    if (!key.isEmpty() && !id.isNull()) entries[key] = id;
  }
  m_entries.swap(entries);
  return eOk;
}

void OdDbDictionary::dwgOutFields(OdDbDwgFiler* filer) const {
  OdDbObject::dwgOutFields(filer);
  filer->wrInt32(static_cast<OdInt32>(numEntries()));
  for (auto& e : m_entries) {
    if (!visible(e.second)) continue;
    filer->wrString(e.first);
    filer->wrHardOwnershipId(e.second);
  }
}
