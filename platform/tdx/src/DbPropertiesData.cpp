#include "tdx/DbPropertiesData.h"

#include <cstring>
#include <limits>
#include <set>

#include "DbValueOps.h"
#include "od/DbFiler.h"
#include "od/DbMemoryFiler.h"

const OdChar* const DbPropertiesData::kDictionaryKey = L"TDX_PROPERTIES";
const OdChar* const DbPropertiesData::kClassName = L"DbPropertiesData";

ODRX_DEFINE_MEMBERS(DbPropertiesData, OdDbObject)

OdRxObjectPtr DbPropertiesData::pseudoConstructor() {
  return OdRxObjectImpl<DbPropertiesData>::createObject();
}

void DbPropertiesData::rxInit() {
  if (g_pDesc) throw OdError(eDuplicateRxClass, kClassName);
  g_pDesc = newOdRxClass(kClassName, OdDbObject::desc(), &DbPropertiesData::pseudoConstructor, 0, 0,
                         0, L"TDX_PROPERTIES", L"TdxExtensions|Description: entity property store");
}

void DbPropertiesData::rxUninit() {
  if (!g_pDesc) throw OdError(eUnregisteredClass, kClassName);
  OdRxClass* c = g_pDesc;
  g_pDesc = nullptr;
  deleteOdRxClass(c);
}

namespace {
// The store is there as soon as the library is: drawings read later find the class.
struct Registration {
  Registration() {
    try {
      if (!DbPropertiesData::desc()) DbPropertiesData::rxInit();
    } catch (const OdError&) {
      // Another copy of the class is registered under this name; leave it in place.
    }
  }
} s_registration;

// A kept record: its byte count (4 bytes), then the bytes, in one block.
const size_t kCountSize = 4;
OdUInt32 keptSize(const OdUInt8* kept) {
  OdUInt32 n;
  std::memcpy(&n, kept, kCountSize);
  return n;
}
const OdUInt8* keptBytes(const OdUInt8* kept) { return kept + kCountSize; }

}  // namespace

DbPropertiesData::DbPropertiesData() = default;
DbPropertiesData::~DbPropertiesData() = default;

DbPropertiesData::Values& DbPropertiesData::values() const {
  if (!m_values) {
    auto values = std::make_unique<Values>();
    if (m_record) {
      OdStaticRxObject<OdDbMemoryFiler> filer;
      filer.openView(keptBytes(m_record.get()), keptSize(m_record.get()));
      filer.setDatabase(database());
      // Its values filed these bytes against this same database: they read.
      if (readValues(&filer, *values) != eOk || filer.bytesLeft() != 0)
        throw OdError(eInvalidRecord, L"a kept property record no longer reads");
    }
    m_values = std::move(values);
    m_record.reset();
  }
  return *m_values;
}

const DbPropertiesData::PropertyMap& DbPropertiesData::properties() const {
  assertReadEnabled();
  return values().properties;
}

const OdArray<OdString>& DbPropertiesData::instancePropertySets() const {
  assertReadEnabled();
  return values().instanceSets;
}

OdResult DbPropertiesData::readValues(OdDbDwgFiler* filer, Values& out) {
  if (filer->rdUInt8() != kFormatVersion) return eUnsupportedRecordVersion;
  const OdUInt32 numSets = filer->rdUInt32();
  if (numSets > filer->bytesLeft() / 4) return eInvalidRecord;
  std::set<OdString> seen;
  for (OdUInt32 i = 0; i < numSets; ++i) {
    OdString key = filer->rdString();
    if (key.isEmpty() || !seen.insert(key).second) return eInvalidRecord;
    out.instanceSets.push_back(key);
  }
  const OdUInt32 numProps = filer->rdUInt32();
  if (numProps > filer->bytesLeft() / 8) return eInvalidRecord;
  for (OdUInt32 i = 0; i < numProps; ++i) {
    OdString key = filer->rdString();
    if (key.isEmpty()) return eInvalidRecord;
    std::shared_ptr<DbProperty> p = tdx::detail::readPropertyRecord(filer, false);
    if (!out.properties.emplace(key, std::move(p)).second) return eInvalidRecord;
  }
  return eOk;
}

void DbPropertiesData::writeValues(OdDbDwgFiler* filer, const Values& values) {
  filer->wrUInt8(kFormatVersion);
  filer->wrUInt32(values.instanceSets.size());
  for (const OdString& key : values.instanceSets) filer->wrString(key);
  filer->wrUInt32(static_cast<OdUInt32>(values.properties.size()));
  for (const auto& kv : values.properties) {
    filer->wrString(kv.first);
    tdx::detail::writePropertyRecord(filer, kv.second.get());
  }
}

OdResult DbPropertiesData::dwgInFields(OdDbDwgFiler* filer) {
  assertWriteEnabled();
  OdResult r = OdDbObject::dwgInFields(filer);
  if (r != eOk) return r;
  // Decoded first, also a record that is to be kept as bytes: a refused record leaves the
  // object as it was, and a kept one is known to read.
  auto values = std::make_unique<Values>();
  r = readValues(filer, *values);
  if (r != eOk) return r;
  // Kept as the bytes that the values file as (a record this layer wrote: the bytes read),
  // which decode to these values again against the same database, where the ids resolve.
  std::unique_ptr<OdUInt8[]> kept;
  if (isDBRO() && filer->database() == database()) {
    OdStaticRxObject<OdDbMemoryFiler> again;
    again.setDatabase(database());
    writeValues(&again, *values);
    const OdUInt64 n = again.length();
    if (n <= std::numeric_limits<OdUInt32>::max()) {
      values.reset();
      kept.reset(new OdUInt8[kCountSize + n]);
      const OdUInt32 count = static_cast<OdUInt32>(n);
      std::memcpy(kept.get(), &count, kCountSize);
      std::memcpy(kept.get() + kCountSize, again.buffer(), count);
    }
  }
  m_values = std::move(values);
  m_record = std::move(kept);
  return eOk;
}

void DbPropertiesData::dwgOutFields(OdDbDwgFiler* filer) const {
  OdDbObject::dwgOutFields(filer);
  if (m_record)
    filer->wrBytes(keptBytes(m_record.get()), keptSize(m_record.get()));
  else
    writeValues(filer, values());
}
