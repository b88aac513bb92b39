#pragma once
#include <cstddef>
#include <vector>

#include "od/DbEnums.h"
#include "od/DbHandle.h"
#include "od/DbObject.h"
#include "od/DbObjectId.h"
#include "od/OdArray.h"
#include "od/RxObject.h"

class OdDbDatabase;

// Hears what happens in a database it is attached to (OdDbDatabase::addReactor). Attached
// reactors are held by a counted reference. Every notification does nothing by default.
class ODSDK_API OdDbDatabaseReactor : public OdRxObject {
 public:
  ODRX_DECLARE_MEMBERS(OdDbDatabaseReactor);
  virtual void objectAppended(const OdDbDatabase* db, const OdDbObject* obj);
  virtual void objectModified(const OdDbDatabase* db, const OdDbObject* obj);
  virtual void objectErased(const OdDbDatabase* db, const OdDbObject* obj, bool erased = true);
  virtual void headerSysVarWillChange(const OdDbDatabase* db, const OdString& name);
  virtual void headerSysVarChanged(const OdDbDatabase* db, const OdString& name);
  // The database is being destroyed; its objects are still there and can be opened.
  virtual void goodbye(const OdDbDatabase* db);
};
typedef OdSmartPtr<OdDbDatabaseReactor> OdDbDatabaseReactorPtr;

class OdDbDatabase;
typedef OdSmartPtr<OdDbDatabase> OdDbDatabasePtr;

// A drawing: header variables, handles and ids, objects, the named-object dictionary and
// model space, reactors, and the drawing file.
//
// OdDbDatabase::createObject() gives a new drawing with an empty named-object dictionary and
// an empty model space. Destroying the database (last release) first tells its reactors
// `goodbye`, then tells every object's reactors `goodbye`, then releases the objects; objects
// still referenced elsewhere survive outside any database, and ids of the database must no
// longer be used.
//
// The drawing file (format of this layer): magic "OVDWG\r\n\x1a", format version (1), header
// variables, handle seed, and one record per object that is not erased (handle, class name,
// owner, the bytes of dwgOutFields), closed by a CRC-32. readFile/readBuffer raise OdError
// eBadDwgFile with a detail on a damaged or foreign file; an object whose class is not
// registered, or whose dwgInFields refuses its record, becomes an OdDbProxyObject /
// OdDbProxyEntity that is written back byte for byte.
class ODSDK_API OdDbDatabase : public OdRxObject {
 public:
  ODRX_DECLARE_MEMBERS(OdDbDatabase);
  typedef void OdRxCountsItself;

  void addRef() override;
  void release() override;
  long numRefs() const override;

  // Reading. OdError eFileNotFound / eFileAccessErr for the file itself, eBadDwgFile for its
  // content. The file name of the result is the absolute path.
  static OdDbDatabasePtr readFile(const OdString& path);
  // fileName becomes getFilename() (objects may look files up beside the drawing).
  static OdDbDatabasePtr readBuffer(const void* data, size_t size,
                                    const OdString& fileName = OdString());
  // Writing: the drawing is streamed object by object into a temporary file beside the
  // target, which is renamed over it once complete, so a failed save (a failing object, a
  // full disk) leaves the old file as it was and the drawing is never held whole in memory
  // as well. OdError eFileAccessErr when the file cannot be written; an object's own error
  // as it raised it. On success the file name becomes the absolute path.
  void writeFile(const OdString& path);
  std::vector<OdUInt8> writeBuffer() const;
  // Absolute path of the file last read or written; empty for a new drawing.
  OdString getFilename() const;

  // Header variables. Setting one tells the reactors headerSysVarWillChange/Changed with its
  // name ("MEASUREMENT", "INSUNITS"). Values outside the enumerations are kept as given.
  OdDb::MeasurementValue getMEASUREMENT() const;
  void setMEASUREMENT(OdDb::MeasurementValue value);
  OdDb::UnitsValue getINSUNITS() const;
  void setINSUNITS(OdDb::UnitsValue value);
  // The next handle to be given out.
  OdDbHandle getHANDSEED() const;

  void addReactor(OdDbDatabaseReactor* reactor) const;
  void removeReactor(OdDbDatabaseReactor* reactor) const;

  // Makes obj database-resident under a new handle (or the given one when it is free; a
  // handle in use raises eDuplicateKey) with the given owner. The object is open for write
  // for the caller's reference. OdError eAlreadyInDb when it is in a database, eInvalidInput
  // for null. Tells the reactors objectAppended.
  OdDbObjectId addOdDbObject(OdDbObject* obj, const OdDbObjectId& ownerId = OdDbObjectId::kNull,
                             const OdDbHandle& handle = OdDbHandle());
  // The id of the object with that handle, or the null id. With createIfNotFound a new id
  // without an object is made for a handle never seen (a forward reference).
  OdDbObjectId getOdDbObjectId(const OdDbHandle& handle, bool createIfNotFound = false);
  OdDbObjectId getOdDbObjectId(const OdDbHandle& handle) const;
  OdDbObjectId getNamedObjectsDictionaryId() const;
  OdDbObjectId getModelSpaceId() const;
  // Ids of the objects of class cls or derived from it (every object for null), in handle
  // order; erased ones only when asked for.
  OdArray<OdDbObjectId> objectIds(const OdRxClass* cls = nullptr, bool includeErased = false) const;

 protected:
  OdDbDatabase();
  ~OdDbDatabase() override;

 private:
  friend struct OdDbInternals;
  struct Impl;
  Impl* m_pImpl;
  std::atomic<long> m_refs{1};
};
