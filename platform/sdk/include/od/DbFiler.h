#pragma once
#include <cstddef>

#include "od/DbEnums.h"
#include "od/DbHandle.h"
#include "od/DbObjectId.h"
#include "od/GeValues.h"
#include "od/OdTypes.h"
#include "od/RxObject.h"

// Reads and writes the fields of database objects. Values are little-endian and fixed-width;
// strings are a 32-bit byte count followed by UTF-8; ids are filed as their 64-bit handle and
// read back through the filer's database (a null id when there is none or the handle is
// unknown). Reading past the end raises OdError eEndOfFile; a length or count that the
// remaining bytes cannot hold raises OdError eInvalidRecord before anything is allocated.
//
// A filer needs rdBytes/wrBytes, the position and its type and database; the typed calls have
// defaults built on rdBytes/wrBytes that a filer may replace with faster ones.
class ODSDK_API OdDbDwgFiler : public OdRxObject {
 public:
  ODRX_DECLARE_MEMBERS(OdDbDwgFiler);

  virtual OdDb::FilerType filerType() const = 0;
  // The database whose handles ids are resolved against; may be null.
  virtual OdDbDatabase* database() const = 0;
  virtual void seek(OdInt64 offset, OdDb::FilerSeekType whence) = 0;
  virtual OdUInt64 tell() const = 0;
  // Bytes that can still be read from the current position; the default does not know
  // (returns the largest value) and strings are then read in bounded pieces.
  virtual OdUInt64 bytesLeft() const;

  virtual void rdBytes(void* buffer, size_t numBytes) = 0;
  virtual void wrBytes(const void* buffer, size_t numBytes) = 0;

  virtual bool rdBool();
  virtual OdInt8 rdInt8();
  virtual OdUInt8 rdUInt8();
  virtual OdInt16 rdInt16();
  virtual OdUInt16 rdUInt16();
  virtual OdInt32 rdInt32();
  virtual OdUInt32 rdUInt32();
  virtual OdInt64 rdInt64();
  virtual OdUInt64 rdUInt64();
  virtual double rdDouble();
  virtual OdString rdString();
  virtual OdGePoint2d rdPoint2d();
  virtual OdGePoint3d rdPoint3d();
  virtual OdGeVector2d rdVector2d();
  virtual OdGeVector3d rdVector3d();
  virtual OdDbHandle rdHandle();
  virtual OdDbObjectId rdSoftOwnershipId();
  virtual OdDbObjectId rdHardOwnershipId();
  virtual OdDbObjectId rdSoftPointerId();
  virtual OdDbObjectId rdHardPointerId();

  virtual void wrBool(bool value);
  virtual void wrInt8(OdInt8 value);
  virtual void wrUInt8(OdUInt8 value);
  virtual void wrInt16(OdInt16 value);
  virtual void wrUInt16(OdUInt16 value);
  virtual void wrInt32(OdInt32 value);
  virtual void wrUInt32(OdUInt32 value);
  virtual void wrInt64(OdInt64 value);
  virtual void wrUInt64(OdUInt64 value);
  virtual void wrDouble(double value);
  virtual void wrString(const OdString& value);
  virtual void wrPoint2d(const OdGePoint2d& value);
  virtual void wrPoint3d(const OdGePoint3d& value);
  virtual void wrVector2d(const OdGeVector2d& value);
  virtual void wrVector3d(const OdGeVector3d& value);
  virtual void wrHandle(const OdDbHandle& value);
  virtual void wrSoftOwnershipId(const OdDbObjectId& id);
  virtual void wrHardOwnershipId(const OdDbObjectId& id);
  virtual void wrSoftPointerId(const OdDbObjectId& id);
  virtual void wrHardPointerId(const OdDbObjectId& id);

 protected:
  OdDbDwgFiler() = default;
  OdDbObjectId idFromHandle(OdUInt64 handle) const;
};
typedef OdSmartPtr<OdDbDwgFiler> OdDbDwgFilerPtr;
