// Reads the entity property store's record (DbPropertiesData) from fuzzed bytes, outside a
// drawing and, as the drawing reader does, as an object of a drawing (which keeps the record
// as bytes and decodes it on first use). Damage must end in a refusing result or OdError,
// never half-read; a record that reads must file out, and read and file out again to the
// same bytes, and both ways of reading must agree.
#include <cstdint>
#include <vector>

#include "od/DbDatabase.h"
#include "od/DbMemoryFiler.h"
#include "tdx/DbPropertiesData.h"

namespace {
std::vector<OdUInt8> filed(const DbPropertiesData& data, OdDbDatabase* db) {
  OdStaticRxObject<OdDbMemoryFiler> out;
  out.setDatabase(db);
  data.dwgOutFields(&out);
  return std::vector<OdUInt8>(out.buffer(), out.buffer() + out.length());
}

// The record read from `bytes` into `record`; eOk or why not. A refused record must leave
// the object as it was: empty.
OdResult readInto(DbPropertiesData& record, OdDbDatabase* db, const uint8_t* data, size_t size) {
  OdStaticRxObject<OdDbMemoryFiler> in;
  in.setDatabase(db);
  in.openView(data, size);
  OdResult read = eInvalidRecord;
  try {
    read = record.dwgInFields(&in);
  } catch (const OdError&) {
    read = eInvalidRecord;
  }
  if (read != eOk && (!record.properties().empty() || !record.instancePropertySets().empty()))
    __builtin_trap();
  return read;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OdDbDatabasePtr db = OdDbDatabase::createObject();  // ids resolve against it
  OdSmartPtr<DbPropertiesData> loose = DbPropertiesData::createObject();
  const OdResult looseRead = readInto(*loose, db.get(), data, size);
  // In a drawing: kept as bytes until used.
  OdSmartPtr<DbPropertiesData> resident = DbPropertiesData::createObject();
  db->addOdDbObject(resident.get());
  const OdResult residentRead = readInto(*resident, db.get(), data, size);
  if ((looseRead == eOk) != (residentRead == eOk)) __builtin_trap();
  if (looseRead != eOk) return 0;

  const std::vector<OdUInt8> first = filed(*loose, db.get());
  if (filed(*resident, db.get()) != first) __builtin_trap();  // kept bytes
  if (resident->properties().size() != loose->properties().size()) __builtin_trap();
  if (filed(*resident, db.get()) != first) __builtin_trap();  // decoded from them
  OdStaticRxObject<OdDbMemoryFiler> again;
  again.setDatabase(db.get());
  again.openView(first.data(), first.size());
  OdSmartPtr<DbPropertiesData> copy = DbPropertiesData::createObject();
  if (copy->dwgInFields(&again) != eOk) __builtin_trap();
  if (filed(*copy, db.get()) != first) __builtin_trap();
  return 0;
}
