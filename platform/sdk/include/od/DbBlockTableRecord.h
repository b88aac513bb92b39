#pragma once
#include <vector>

#include "od/DbEntity.h"
#include "od/OdArray.h"

// The container that owns a drawing's entities: model space (OdDbDatabase::getModelSpaceId).
// Entities keep the order in which they were appended.
class ODSDK_API OdDbBlockTableRecord : public OdDbObject {
 public:
  ODRX_DECLARE_MEMBERS(OdDbBlockTableRecord);
  OdString getName() const;
  void setName(const OdString& name);
  // Adds the entity to this container's database (when it is in none) and makes this its
  // owner. Needs write access and a database-resident container (OdError eNotInDatabase);
  // an entity of another database raises eAlreadyInDb, a null one eInvalidInput.
  OdDbObjectId appendOdDbEntity(OdDbEntity* entity);
  // Ids in append order; erased entities only when asked for.
  OdArray<OdDbObjectId> entityIds(bool includeErased = false) const;

  OdResult dwgInFields(OdDbDwgFiler* filer) override;
  void dwgOutFields(OdDbDwgFiler* filer) const override;

 protected:
  OdDbBlockTableRecord();
  void subErase(bool erasing) override;

 private:
  OdString m_name;
  std::vector<OdDbObjectId> m_entities;
};
typedef OdSmartPtr<OdDbBlockTableRecord> OdDbBlockTableRecordPtr;
