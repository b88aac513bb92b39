/*
 * Keeps a dictionary's entries as a vector of (key, id) pairs sorted by key, and a snapshot
 * iterator over them. Lookups use a binary search. Entries whose id is null or erased stay stored
 * but are hidden from every reader, from the count and from filing. setAt erases a live object it
 * replaces if this dictionary owns it, and erasing the dictionary passes down to each owned entry.
 * dwgInFields restores the key order and keeps the last of any keys that were filed more than
 * once.
 */
#include "od/DbDictionary.h"

#include <algorithm>

#include "DbInternals.h"
#include "od/DbDatabase.h"
#include "od/DbFiler.h"

ODRX_DEFINE_BUILTIN_ABSTRACT_MEMBERS(OdDbDictionaryIterator, OdRxObject, L"")
ODRX_DEFINE_BUILTIN_MEMBERS(OdDbDictionary, OdDbObject, L"DICTIONARY")

bool OdDbDictionaryIterator::next() {
  // Returns false both when the iterator was already done and when this step moves it past the
  // last entry.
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
// The shared filter for every read: a null or erased id counts as absent.
bool visible(const OdDbObjectId& id) { return !id.isNull() && !id.isErased(); }

// Where `key` is or would go among entries ordered by key.
template <class Entries>
auto placeOf(Entries& entries, const OdString& key) {
  // Correct only while the entries stay sorted by key. setAt inserts at this position and
  // dwgInFields sorts, which keeps that true.
  return std::lower_bound(entries.begin(), entries.end(), key,
                          [](const auto& e, const OdString& k) { return e.first < k; });
}
}  // namespace

std::vector<OdDbDictionary::Entry>::const_iterator OdDbDictionary::find(const OdString& key) const {
  auto it = placeOf(m_entries, key);
  return it != m_entries.end() && it->first == key ? it : m_entries.end();
}

OdDbObjectId OdDbDictionary::getAt(const OdString& key) const {
  assertReadEnabled();
  auto it = find(key);
  // An erased entry reads as missing even though its key is still stored.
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
  // An object from a different database is refused. A new one is added with the dictionary as its
  // owner, and a resident one is taken over without notice.
  OdDbObjectId id = obj->isDBRO() ? obj->objectId() : db->addOdDbObject(obj, objectId());
  OdDbInternals::setOwnerSilently(obj, objectId());
  auto at = placeOf(m_entries, key);
  if (at != m_entries.end() && at->first == key) {
    const OdDbObjectId was = at->second;
    // Storing the same id again under its key erases nothing. An old object owned elsewhere is
    // unlinked from this key but not erased.
    if (!was.isNull() && was != id && !was.isErased()) {
      OdDbObjectPtr old = was.openObject(OdDb::kForWrite);
      if (old && old->ownerId() == objectId()) old->erase(true);
      // Reactors that insert or remove entries during the erasure invalidate vector iterators, so
      // the position is searched for again.
      at = placeOf(m_entries, key);  // the erasure's reactors may have changed the entries
    }
  }
  if (at != m_entries.end() && at->first == key)
    at->second = id;
  else
    m_entries.emplace(at, key, id);
  return id;
}

OdDbObjectId OdDbDictionary::remove(const OdString& key) {
  assertWriteEnabled();
  auto it = find(key);
  if (it == m_entries.end()) return OdDbObjectId();
  OdDbObjectId id = it->second;
  m_entries.erase(it);
  // A hidden entry is still removed, but it reports a null id as if it had been absent.
  return visible(id) ? id : OdDbObjectId();
}

bool OdDbDictionary::has(const OdString& key) const { return !getAt(key).isNull(); }

// setAt and dwgInFields never store an empty key, so an empty name can only mean the id was not
// found.
bool OdDbDictionary::has(const OdDbObjectId& id) const { return !nameAt(id).isEmpty(); }

OdString OdDbDictionary::nameAt(const OdDbObjectId& id) const {
  assertReadEnabled();
  if (!visible(id)) return OdString();
  // A linear scan that returns the first key under which the id is stored.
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
  // A snapshot: reactors of the objects may change the entries meanwhile.
  std::vector<OdDbObjectId> ids;
  ids.reserve(m_entries.size());
  // Ids are copied before any erasure starts, so reactors that change the entries cannot
  // invalidate this loop.
  for (auto& e : m_entries) ids.push_back(e.second);
  for (const OdDbObjectId& id : ids) {
    OdDbObjectPtr obj = id.openObject(OdDb::kForWrite, true);
    if (obj && obj->ownerId() == objectId()) obj->erase(erasing);
  }
}

OdResult OdDbDictionary::dwgInFields(OdDbDwgFiler* filer) {
  OdResult r = OdDbObject::dwgInFields(filer);
  if (r != eOk) return r;
  OdInt32 n = filer->rdInt32();
  if (n < 0) throw OdError(eInvalidRecord, L"negative dictionary entry count");
  // Each entry is read before it is stored, so a bogus count ends at the end of the record.
  std::vector<Entry> entries;
  for (OdInt32 i = 0; i < n; ++i) {
    OdString key = filer->rdString();
    OdDbObjectId id = filer->rdHardOwnershipId();
    // Entries with an empty key are skipped, and so are null ids, which includes handles unknown
    // to the database.
    if (!key.isEmpty() && !id.isNull()) entries.emplace_back(std::move(key), id);
  }
  // Filed in key order; a key filed twice keeps its last entry.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return a.first < b.first; });
  auto out = entries.begin();
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it + 1 != entries.end() && (it + 1)->first == it->first) continue;  // a later one
    if (out != it) *out = std::move(*it);
    ++out;
  }
  entries.erase(out, entries.end());
  entries.shrink_to_fit();
  // The entries are replaced only after the whole record has been read.
  m_entries.swap(entries);
  return eOk;
}

void OdDbDictionary::dwgOutFields(OdDbDwgFiler* filer) const {
  OdDbObject::dwgOutFields(filer);
  // numEntries counts with the same visibility test as the loop below, so the count matches the
  // entries written, which go out in key order.
  filer->wrInt32(static_cast<OdInt32>(numEntries()));
  for (auto& e : m_entries) {
    if (!visible(e.second)) continue;
    filer->wrString(e.first);
    filer->wrHardOwnershipId(e.second);
  }
}
