/*
 * Resolves object ids through their stubs: an id is null without a stub, valid once its stub holds
 * an object, and erased as the stub's flag says. Handles convert to and from hexadecimal text. Ids
 * are ordered by handle, then by database. Opening checks the id's state before the stub's object
 * is handed out in the requested mode.
 */
#include <cwctype>

#include "DbInternals.h"
#include "od/DbObjectId.h"

const OdDbObjectId OdDbObjectId::kNull;

OdDbHandle::OdDbHandle(const OdString& hex) {
  OdUInt64 v = 0;
  const int n = hex.getLength();
  // Accepts 1 to 16 hex digits of either case, so "1a" gives 26. Any other text leaves m_value as
  // it was initialized.
  if (n == 0 || n > 16) return;
  for (int i = 0; i < n; ++i) {
    OdChar c = hex.getAt(i);
    int d;
    if (c >= L'0' && c <= L'9')
      d = c - L'0';
    else if (c >= L'a' && c <= L'f')
      d = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F')
      d = c - L'A' + 10;
    else
      return;
    v = (v << 4) | static_cast<OdUInt64>(d);
  }
  m_value = v;
}

OdString OdDbHandle::ascii() const {
  OdString s;
  s.format(L"%llX", static_cast<unsigned long long>(m_value));
  return s;
}

bool OdDbObjectId::isValid() const { return m_stub && m_stub->object; }
bool OdDbObjectId::isErased() const { return m_stub && m_stub->erased; }
OdDbDatabase* OdDbObjectId::database() const { return m_stub ? m_stub->db : nullptr; }
OdDbHandle OdDbObjectId::getHandle() const { return m_stub ? m_stub->handle : OdDbHandle(); }

bool OdDbObjectId::operator<(const OdDbObjectId& o) const {
  // A null id sorts before every other id. Equal handles from different databases are ordered by
  // database pointer.
  if (m_stub == o.m_stub) return false;
  if (!m_stub) return true;
  if (!o.m_stub) return false;
  if (m_stub->handle != o.m_stub->handle) return m_stub->handle < o.m_stub->handle;
  return m_stub->db < o.m_stub->db;
}

OdResult OdDbObjectId::openObject(OdDbObjectPtr& result, OdDb::OpenMode mode,
                                  bool openErased) const {
  // Cleared first, so every failure leaves result null. The checks run in order: null id, a
  // forward reference with no object, erased, then an invalid mode.
  result.release();
  if (!m_stub) return eNullObjectId;
  if (!m_stub->object) return eKeyNotFound;
  if (m_stub->erased && !openErased) return eWasErased;
  if (mode != OdDb::kForRead && mode != OdDb::kForWrite && mode != OdDb::kForNotify)
    return eInvalidOpenState;
  result = OdDbInternals::open(m_stub, mode);
  return eOk;
}

OdDbObjectPtr OdDbObjectId::openObject(OdDb::OpenMode mode, bool openErased) const {
  OdDbObjectPtr p;
  openObject(p, mode, openErased);
  return p;
}

OdDbObjectPtr OdDbObjectId::safeOpenObject(OdDb::OpenMode mode, bool openErased) const {
  OdDbObjectPtr p;
  OdResult r = openObject(p, mode, openErased);
  // Every failure becomes an OdError carrying the code and naming the object by hex handle, or
  // "null id".
  if (r != eOk) {
    throw OdError(r, m_stub ? L"object " + m_stub->handle.ascii() : OdString(L"null id"));
  }
  return p;
}
