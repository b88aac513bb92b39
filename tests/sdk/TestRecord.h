#pragma once
// A database object class that the tests register and unregister at will.
#include <vector>

#include "od/DbFiler.h"
#include "od/DbObject.h"

class SdkTestRecord : public OdDbObject {
 public:
  ODRX_DECLARE_MEMBERS(SdkTestRecord);
  static void rxInit() {
    g_pDesc = newOdRxClass(L"SdkTestRecord", OdDbObject::desc(), &pseudoConstructor);
  }
  static void rxUninit() {
    deleteOdRxClass(g_pDesc);
    g_pDesc = nullptr;
  }

  OdString name;
  OdInt64 value = 0;
  std::vector<OdUInt8> blob;
  OdDbObjectId ref;
  // When set, dwgInFields refuses records (as a newer record version would be refused).
  static bool s_refuse;
  // When set, each dwgOutFields files one byte more than the last (a record that does not
  // come out the same twice).
  static bool s_unstable;
  mutable OdUInt32 m_extra = 0;

  OdResult dwgInFields(OdDbDwgFiler* filer) override {
    OdResult r = OdDbObject::dwgInFields(filer);
    if (r != eOk) return r;
    if (s_refuse) return eUnsupportedRecordVersion;
    name = filer->rdString();
    value = filer->rdInt64();
    OdUInt32 n = filer->rdUInt32();
    if (n > filer->bytesLeft()) throw OdError(eInvalidRecord, L"blob");
    blob.resize(n);
    filer->rdBytes(blob.data(), n);
    ref = filer->rdSoftPointerId();
    return eOk;
  }
  void dwgOutFields(OdDbDwgFiler* filer) const override {
    OdDbObject::dwgOutFields(filer);
    filer->wrString(name);
    filer->wrInt64(value);
    filer->wrUInt32(static_cast<OdUInt32>(blob.size()));
    filer->wrBytes(blob.data(), blob.size());
    filer->wrSoftPointerId(ref);
    if (s_unstable)
      for (OdUInt32 i = 0, n = ++m_extra; i < n; ++i) filer->wrUInt8(0);
  }

 protected:
  SdkTestRecord() = default;
};
typedef OdSmartPtr<SdkTestRecord> SdkTestRecordPtr;

// Registers the class for a scope.
struct SdkTestRecordRegistration {
  SdkTestRecordRegistration() { SdkTestRecord::rxInit(); }
  ~SdkTestRecordRegistration() {
    if (SdkTestRecord::g_pDesc) SdkTestRecord::rxUninit();
  }
};
