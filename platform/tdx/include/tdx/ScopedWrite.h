#pragma once
#include "od/DbObject.h"
#include "tdx/Export.h"

namespace tdx {

// Holds a drawing object open for write while it lives, and gives it back as it found it.
//
// - An object open for read (or notify) is upgraded; the destructor downgrades it to read,
//   which delivers `modified` to its reactors when it was changed.
// - An object not open at all is opened for write through its id; the destructor closes it.
// - An object already open for write, or in no database, is only held.
// The object is held by a counted reference, so it stays open at least as long as this.
// Construction raises OdError: eInvalidInput for a null object; for an id, the errors of
// OdDbObjectId::safeOpenObject (null id, erased object, unknown handle).
class TDX_API ScopedWrite {
 public:
  explicit ScopedWrite(OdDbObject* object);
  explicit ScopedWrite(const OdDbObjectId& id);
  ~ScopedWrite();
  ScopedWrite(const ScopedWrite&) = delete;
  ScopedWrite& operator=(const ScopedWrite&) = delete;

  OdDbObject* object() const { return m_object.get(); }
  OdDbObject* operator->() const { return m_object.get(); }

 private:
  OdDbObjectPtr m_object;
  bool m_downgrade = false;
};

}  // namespace tdx
