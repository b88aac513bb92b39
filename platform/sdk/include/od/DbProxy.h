#pragma once
#include <vector>

#include "od/DbEntity.h"
#include "od/DbObject.h"

// Stand-ins for objects whose class was not registered when the drawing was read (or whose
// own reader refused their record). They keep the original class name and the record bytes
// and write them back unchanged, byte for byte, when the drawing is saved; reading that
// drawing again with the class registered restores the original object. Owner and extension
// dictionary are taken from the record where it starts with the base object's fields.
class ODSDK_API OdDbProxyObject : public OdDbObject {
 public:
  ODRX_DECLARE_MEMBERS(OdDbProxyObject);
  const OdString& originalClassName() const { return m_className; }
  const std::vector<OdUInt8>& data() const { return m_data; }
  // Why the record is a proxy: eOk when its class was not registered; otherwise what the
  // class's reader answered (eInvalidRecord for a damaged record, eUnsupportedRecordVersion
  // for a later format). Not filed: it is what this session's reading found.
  OdResult readFailure() const { return m_readFailure; }

  // Filed through other filers (copy, undo) as class name, length and bytes.
  OdResult dwgInFields(OdDbDwgFiler* filer) override;
  void dwgOutFields(OdDbDwgFiler* filer) const override;

 protected:
  OdDbProxyObject() = default;

 private:
  friend struct OdDbInternals;
  OdString m_className;
  std::vector<OdUInt8> m_data;
  OdResult m_readFailure = eOk;
};
typedef OdSmartPtr<OdDbProxyObject> OdDbProxyObjectPtr;

class ODSDK_API OdDbProxyEntity : public OdDbEntity {
 public:
  ODRX_DECLARE_MEMBERS(OdDbProxyEntity);
  const OdString& originalClassName() const { return m_className; }
  const std::vector<OdUInt8>& data() const { return m_data; }
  // As OdDbProxyObject::readFailure.
  OdResult readFailure() const { return m_readFailure; }

  OdResult dwgInFields(OdDbDwgFiler* filer) override;
  void dwgOutFields(OdDbDwgFiler* filer) const override;

 protected:
  OdDbProxyEntity() = default;

 private:
  friend struct OdDbInternals;
  OdString m_className;
  std::vector<OdUInt8> m_data;
  OdResult m_readFailure = eOk;
};
typedef OdSmartPtr<OdDbProxyEntity> OdDbProxyEntityPtr;
