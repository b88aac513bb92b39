#include "tdx/DbPropertiesData.h"

#include <set>

#include "DbValueOps.h"
#include "od/DbFiler.h"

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
}  // namespace

DbPropertiesData::DbPropertiesData() = default;

const DbPropertiesData::PropertyMap& DbPropertiesData::properties() const {
  assertReadEnabled();
  return m_properties;
}

const OdArray<OdString>& DbPropertiesData::instancePropertySets() const {
  assertReadEnabled();
  return m_instanceSets;
}

OdResult DbPropertiesData::dwgInFields(OdDbDwgFiler* filer) {
  assertWriteEnabled();
  OdResult r = OdDbObject::dwgInFields(filer);
  if (r != eOk) return r;
  if (filer->rdUInt8() != kFormatVersion) return eUnsupportedRecordVersion;

  // Read everything first: a refused record leaves the object as it was.
  OdArray<OdString> sets;
  const OdUInt32 numSets = filer->rdUInt32();
  if (numSets > filer->bytesLeft() / 4) return eInvalidRecord;
  std::set<OdString> seen;
  for (OdUInt32 i = 0; i < numSets; ++i) {
    OdString key = filer->rdString();
    if (key.isEmpty() || !seen.insert(key).second) return eInvalidRecord;
    sets.push_back(key);
  }
  PropertyMap props;
  const OdUInt32 numProps = filer->rdUInt32();
  if (numProps > filer->bytesLeft() / 8) return eInvalidRecord;
  for (OdUInt32 i = 0; i < numProps; ++i) {
    OdString key = filer->rdString();
    if (key.isEmpty()) return eInvalidRecord;
    std::shared_ptr<DbProperty> p = tdx::detail::readPropertyRecord(filer, false);
    if (!props.emplace(key, std::move(p)).second) return eInvalidRecord;
  }
  m_instanceSets = std::move(sets);
  m_properties.swap(props);
  return eOk;
}

void DbPropertiesData::dwgOutFields(OdDbDwgFiler* filer) const {
  OdDbObject::dwgOutFields(filer);
  filer->wrUInt8(kFormatVersion);
  filer->wrUInt32(m_instanceSets.size());
  for (const OdString& key : m_instanceSets) filer->wrString(key);
  filer->wrUInt32(static_cast<OdUInt32>(m_properties.size()));
  for (const auto& kv : m_properties) {
    filer->wrString(kv.first);
    tdx::detail::writePropertyRecord(filer, kv.second.get());
  }
}
