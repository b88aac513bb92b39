#include "tdx/ScopedWrite.h"

#include "od/OdError.h"

namespace tdx {

namespace {
// Opening adds our reference (keeping the object open); upgrading makes it writable. At the
// end a downgrade delivers `modified` and gives a reader back its read access; when nobody
// else had it open, our release then closes it.
bool openForWrite(OdDbObjectPtr& obj) {
  if (obj->isWriteEnabled()) return false;
  obj->upgradeOpen();
  return true;
}
}  // namespace

ScopedWrite::ScopedWrite(OdDbObject* object) {
  if (!object) throw OdError(eInvalidInput, L"ScopedWrite of a null object");
  if (!object->isDBRO()) {
    m_object = object;
    return;
  }
  m_object = object->objectId().safeOpenObject(OdDb::kForRead, true);
  m_downgrade = openForWrite(m_object);
}

ScopedWrite::ScopedWrite(const OdDbObjectId& id) {
  m_object = id.safeOpenObject(OdDb::kForRead);
  m_downgrade = openForWrite(m_object);
}

ScopedWrite::~ScopedWrite() {
  if (m_downgrade && m_object) {
    try {
      m_object->downgradeOpen();
    } catch (...) {
      // A reactor failed while hearing `modified`; nothing may leave a destructor.
    }
  }
}

}  // namespace tdx
