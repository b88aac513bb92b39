/*
 * Keeps a named block record and the list of entity ids it owns, adds entities to it, and files
 * both to and from DWG. appendOdDbEntity puts a new entity into the record's database with the
 * record as owner, or takes over one that is already in that database. Erasing or unerasing the
 * record passes down to each listed entity it still owns. Readers get erased entities left out
 * through entityIds, and dwgOutFields files only those same ids.
 */
#include "od/DbBlockTableRecord.h"

#include "DbInternals.h"
#include "od/DbDatabase.h"
#include "od/DbFiler.h"

ODRX_DEFINE_BUILTIN_MEMBERS(OdDbBlockTableRecord, OdDbObject, L"BLOCK_RECORD")

OdDbBlockTableRecord::OdDbBlockTableRecord() : m_name(L"*Model_Space") {}

OdString OdDbBlockTableRecord::getName() const {
  assertReadEnabled();
  return m_name;
}
void OdDbBlockTableRecord::setName(const OdString& name) {
  assertWriteEnabled();
  m_name = name;
}

OdDbObjectId OdDbBlockTableRecord::appendOdDbEntity(OdDbEntity* entity) {
  if (!entity) throw OdError(eInvalidInput, L"null entity");
  if (!isDBRO()) throw OdError(eNotInDatabase, L"block table record");
  assertWriteEnabled();
  OdDbDatabase* db = database();
  // An entity from a different database is refused; one with no database at all is added below,
  // owned by this record.
  if (entity->isDBRO() && entity->database() != db) throw OdError(eAlreadyInDb, L"entity");
  const bool resident = entity->isDBRO();
  // A resident entity keeps its id. A new one gets its handle from the database and is owned by
  // this record from the start.
  OdDbObjectId id = resident ? entity->objectId() : db->addOdDbObject(entity, objectId());
  // This also moves a resident entity to this record without notifying anyone.
  OdDbInternals::setOwnerSilently(entity, objectId());
  // Only an entity that was in the database already can be listed here; a new one skips the
  // scan, so that filling model space stays linear.
  if (resident)
    for (auto& e : m_entities)
      if (e == id) return id;
  m_entities.push_back(id);
  return id;
}

OdArray<OdDbObjectId> OdDbBlockTableRecord::entityIds(bool includeErased) const {
  assertReadEnabled();
  OdArray<OdDbObjectId> ids;
  for (auto& e : m_entities)
    if (includeErased || !e.isErased()) ids.append(e);
  return ids;
}

void OdDbBlockTableRecord::subErase(bool erasing) {
  OdDbObject::subErase(erasing);
  for (auto& e : m_entities) {
    // An entity that now belongs to another owner is left alone, so moving an entity out of this
    // record shields it from the record's erasure.
    OdDbObjectPtr obj = e.openObject(OdDb::kForWrite, true);
    if (obj && obj->ownerId() == objectId()) obj->erase(erasing);
  }
}

OdResult OdDbBlockTableRecord::dwgInFields(OdDbDwgFiler* filer) {
  OdResult r = OdDbObject::dwgInFields(filer);
  if (r != eOk) return r;
  OdString name = filer->rdString();
  OdInt32 n = filer->rdInt32();
  // Each id is filed as an 8-byte handle, so the count may not exceed the remaining bytes divided
  // by 8. For example, 40 bytes left allows at most 5 ids.
  if (n < 0 || static_cast<OdUInt64>(n) > filer->bytesLeft() / 8)
    throw OdError(eInvalidRecord, L"entity count");
  std::vector<OdDbObjectId> ids;
  for (OdInt32 i = 0; i < n; ++i) {
    OdDbObjectId id = filer->rdHardOwnershipId();
    // Handle 0 and handles unknown to the database both read as null ids and are dropped.
    if (!id.isNull()) ids.push_back(id);
  }
  // The fields are assigned only after the whole record has been read, so a read that throws
  // leaves the old name and list in place.
  m_name = name;
  m_entities.swap(ids);
  return eOk;
}

void OdDbBlockTableRecord::dwgOutFields(OdDbDwgFiler* filer) const {
  OdDbObject::dwgOutFields(filer);
  filer->wrString(m_name);
  // Erased entities are left out, and the count is taken from the same filtered list, so it
  // matches the ids that follow.
  OdArray<OdDbObjectId> ids = entityIds(false);
  filer->wrInt32(static_cast<OdInt32>(ids.size()));
  for (auto& id : ids) filer->wrHardOwnershipId(id);
}
