#include "od/DbProxy.h"

#include "DbInternals.h"
#include "od/DbFiler.h"
#include "od/DbMemoryFiler.h"

ODRX_DEFINE_BUILTIN_MEMBERS(OdDbProxyObject, OdDbObject, L"ACAD_PROXY_OBJECT")
ODRX_DEFINE_BUILTIN_MEMBERS(OdDbProxyEntity, OdDbEntity, L"ACAD_PROXY_ENTITY")

namespace {
// Other filers carry the class name and the bytes with a length.
void readProxy(OdDbDwgFiler* filer, OdString& className, std::vector<OdUInt8>& data) {
  OdString name = filer->rdString();
  OdUInt64 n = filer->rdUInt64();
  if (n > filer->bytesLeft()) throw OdError(eInvalidRecord, L"proxy data longer than the record");
  std::vector<OdUInt8> bytes;
  // Grown in pieces: a filer that does not know its remainder must not make us allocate n.
  const size_t kPiece = 1 << 16;
  while (bytes.size() < n) {
    size_t k = static_cast<size_t>(std::min<OdUInt64>(kPiece, n - bytes.size()));
    size_t at = bytes.size();
    bytes.resize(at + k);
    filer->rdBytes(bytes.data() + at, k);
  }
  className = name;
  data.swap(bytes);
}
void writeProxy(OdDbDwgFiler* filer, const OdString& className, const std::vector<OdUInt8>& data) {
  filer->wrString(className);
  filer->wrUInt64(data.size());
  filer->wrBytes(data.data(), data.size());
}
}  // namespace

OdResult OdDbProxyObject::dwgInFields(OdDbDwgFiler* filer) {
  assertWriteEnabled();
  readProxy(filer, m_className, m_data);
  return eOk;
}
void OdDbProxyObject::dwgOutFields(OdDbDwgFiler* filer) const {
  assertReadEnabled();
  writeProxy(filer, m_className, m_data);
}
OdResult OdDbProxyEntity::dwgInFields(OdDbDwgFiler* filer) {
  assertWriteEnabled();
  readProxy(filer, m_className, m_data);
  return eOk;
}
void OdDbProxyEntity::dwgOutFields(OdDbDwgFiler* filer) const {
  assertReadEnabled();
  writeProxy(filer, m_className, m_data);
}

void OdDbInternals::setProxy(OdDbObject* proxy, const OdString& className, const OdUInt8* data,
                             size_t size, OdResult readFailure) {
  OdString* name;
  std::vector<OdUInt8>* bytes;
  if (auto* po = dynamic_cast<OdDbProxyObject*>(proxy)) {
    name = &po->m_className;
    bytes = &po->m_data;
    po->m_readFailure = readFailure;
  } else {
    auto* pe = static_cast<OdDbProxyEntity*>(proxy);
    name = &pe->m_className;
    bytes = &pe->m_data;
    pe->m_readFailure = readFailure;
  }
  *name = className;
  bytes->assign(data, data + size);
  // Owner and extension dictionary, when the record starts with the base object's fields
  // (every class of this layer's convention does); otherwise they stay unknown.
  OdStaticRxObject<OdDbMemoryFiler> filer;
  filer.setDatabase(proxy->database());
  filer.openView(data, size);
  try {
    OdDbObjectId owner = filer.rdSoftPointerId();
    OdDbObjectId xdict = filer.rdHardOwnershipId();
    if (!owner.isNull()) proxy->m_ownerId = owner;
    proxy->m_xDictId = xdict;
  } catch (const OdError&) {
  }
}
