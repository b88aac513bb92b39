#pragma once
#include <functional>

#include "od/DbEnums.h"
#include "od/DbHandle.h"
#include "od/OdExport.h"
#include "od/SmartPtr.h"

class OdDbDatabase;
class OdDbObject;
struct OdDbStub;

// The run-time name of a database object: valid while its database lives (ids of a destroyed
// database must not be used). Equal ids name the same object; ordering follows the handle so
// that sorted containers of ids are stable across runs.
class ODSDK_API OdDbObjectId {
 public:
  static const OdDbObjectId kNull;

  OdDbObjectId() = default;
  explicit OdDbObjectId(OdDbStub* stub) : m_stub(stub) {}

  bool isNull() const { return m_stub == nullptr; }
  void setNull() { m_stub = nullptr; }
  // Non-null and naming an object that exists in its database (erased or not).
  bool isValid() const;
  bool isErased() const;
  OdDbDatabase* database() const;
  OdDbHandle getHandle() const;
  OdDbHandle handle() const { return getHandle(); }

  // The object opened in the given mode, or null when the id is null, names no object, or
  // names an erased object and openErased is false. The object closes when the last smart
  // pointer to it is released (or on close()).
  OdSmartPtr<OdDbObject> openObject(OdDb::OpenMode mode = OdDb::kForRead,
                                    bool openErased = false) const;
  // As openObject, but raises OdError (eNullObjectId, eWasErased, eKeyNotFound) instead of
  // answering null.
  OdSmartPtr<OdDbObject> safeOpenObject(OdDb::OpenMode mode = OdDb::kForRead,
                                        bool openErased = false) const;
  // As openObject, reporting through a result: eOk, eNullObjectId, eWasErased, eKeyNotFound.
  OdResult openObject(OdSmartPtr<OdDbObject>& result, OdDb::OpenMode mode = OdDb::kForRead,
                      bool openErased = false) const;

  bool operator==(const OdDbObjectId& o) const { return m_stub == o.m_stub; }
  bool operator!=(const OdDbObjectId& o) const { return m_stub != o.m_stub; }
  bool operator<(const OdDbObjectId& o) const;
  bool operator>(const OdDbObjectId& o) const { return o < *this; }
  bool operator<=(const OdDbObjectId& o) const { return !(o < *this); }
  bool operator>=(const OdDbObjectId& o) const { return !(*this < o); }

  OdDbStub* stub() const { return m_stub; }

 private:
  OdDbStub* m_stub = nullptr;
};

// An id tagged with the kind of reference it is (OdDb::ReferenceType). Two typed ids are
// equal when both the id and the tag are.
class ODSDK_API OdDbTypedId : public OdDbObjectId {
 public:
  OdDbTypedId() = default;
  OdDbTypedId(const OdDbObjectId& id, OdDb::ReferenceType type = OdDb::kSoftPointerRef)  // NOLINT
      : OdDbObjectId(id), m_type(type) {}
  OdDb::ReferenceType getRefType() const { return m_type; }
  void setRefType(OdDb::ReferenceType type) { m_type = type; }

  bool operator==(const OdDbTypedId& o) const {
    return OdDbObjectId::operator==(o) && m_type == o.m_type;
  }
  bool operator!=(const OdDbTypedId& o) const { return !(*this == o); }
  bool operator<(const OdDbTypedId& o) const {
    if (OdDbObjectId::operator<(o)) return true;
    if (o.OdDbObjectId::operator<(*this)) return false;
    return m_type < o.m_type;
  }

 private:
  OdDb::ReferenceType m_type = OdDb::kSoftPointerRef;
};

namespace std {
template <>
struct hash<OdDbObjectId> {
  size_t operator()(const OdDbObjectId& id) const noexcept {
    return std::hash<const void*>()(id.stub());
  }
};
}  // namespace std
