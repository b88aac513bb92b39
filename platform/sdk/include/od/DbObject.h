#pragma once
#include <atomic>
#include <memory>
#include <vector>

#include "od/DbEnums.h"
#include "od/DbObjectId.h"
#include "od/RxObject.h"

class OdDbDwgFiler;
class OdDbObject;
struct OdDbInternals;

// Hears what happens to the objects it is attached to (OdDbObject::addReactor). Attached
// reactors are held by a counted reference. Every notification does nothing by default.
class ODSDK_API OdDbObjectReactor : public OdRxObject {
 public:
  ODRX_DECLARE_MEMBERS(OdDbObjectReactor);
  // The object was opened for write (upgradeOpen or openObject(kForWrite)).
  virtual void openedForModify(const OdDbObject* obj);
  // A modified object is being closed or downgraded; it is open for notify (readable).
  virtual void modified(const OdDbObject* obj);
  virtual void erased(const OdDbObject* obj, bool erasing = true);
  // The object is about to be destroyed (its database goes away, or its last reference).
  virtual void goodbye(const OdDbObject* obj);
  // The object has just been closed.
  virtual void objectClosed(const OdDbObjectId& id);
};
typedef OdSmartPtr<OdDbObjectReactor> OdDbObjectReactorPtr;

// Base of every database object.
//
// Open/close discipline: an object in a database is open while someone holds a smart pointer
// from openObject (the database's own reference does not count); the last such release
// closes it, as does close(). An object that is in no database is always read- and
// write-enabled. assertWriteEnabled(.., recordModified = true) marks the object modified; the
// `modified` notification goes to its reactors (and the database's objectModified) when it is
// closed or downgraded, so a caller may hold it open across a whole change.
//
// Single-threaded, like the document it belongs to; only the reference count is atomic.
class ODSDK_API OdDbObject : public OdRxObject {
 public:
  ODRX_DECLARE_MEMBERS(OdDbObject);
  typedef void OdRxCountsItself;
  ~OdDbObject() override;

  void addRef() override;
  void release() override;
  long numRefs() const override;

  // Identity and ownership.
  OdDbObjectId objectId() const;   // null when not in a database
  OdDbDatabase* database() const;  // null when not in a database
  bool isDBRO() const { return m_pStub != nullptr; }
  OdDbHandle getDbHandle() const;
  OdDbObjectId ownerId() const { return m_ownerId; }
  virtual void setOwnerId(const OdDbObjectId& ownerId);

  // Open state.
  OdDb::OpenMode openMode() const;
  bool isReadEnabled() const;
  bool isWriteEnabled() const;
  bool isNotifyEnabled() const;
  bool isNotifying() const { return m_notifying; }
  // True once assertWriteEnabled(.., true) ran since the object was opened.
  bool isModified() const { return m_modified; }
  // OdError eNotOpenForRead (61) unless read-enabled.
  void assertReadEnabled() const;
  // OdError eNotOpenForWrite unless write-enabled. autoUndo is accepted for compatibility:
  // this layer keeps no undo. recordModified marks the object modified.
  void assertWriteEnabled(bool autoUndo = true, bool recordModified = true);
  // Read -> write. OdError eNotOpenForRead when the object is not open.
  void upgradeOpen();
  // Write -> read, delivering `modified` first when the object was modified.
  void downgradeOpen();
  // Closes the object now (delivering `modified` when it was modified). Smart pointers that
  // still hold it keep a reference but no longer an open object.
  void close();

  // Erasing: the object stays in its database (ids keep resolving) but is skipped by
  // dictionaries, model space, iteration and saving. Needs write access. Erasing a dictionary
  // or model space erases what it owns; erasing an object erases its extension dictionary.
  // Returns eOk (also when the state does not change) or eNotInDatabase.
  OdResult erase(bool erasing = true);
  bool isErased() const;

  // Transient reactors (not filed). Adding one twice keeps one entry.
  void addReactor(OdDbObjectReactor* reactor) const;
  void removeReactor(OdDbObjectReactor* reactor) const;

  // The object's own dictionary for application data. createExtensionDictionary needs write
  // access and a database (OdError eNotInDatabase); it does nothing when one exists already.
  void createExtensionDictionary();
  OdDbObjectId extensionDictionary() const;
  // Erases the extension dictionary when it is empty; false when there is none or it is not.
  bool releaseExtensionDictionary();

  // Filing of the object's own fields. Derived classes call the base first. The base files
  // the owner (soft pointer) and the extension dictionary (hard ownership). dwgInFields
  // returns eOk or a failure result; the filer raises OdError on damaged input.
  virtual OdResult dwgInFields(OdDbDwgFiler* filer);
  virtual void dwgOutFields(OdDbDwgFiler* filer) const;

 protected:
  OdDbObject();
  // Erase hook of owners: erase or unerase what this object owns. The base does the
  // extension dictionary.
  virtual void subErase(bool erasing);

 private:
  friend struct OdDbInternals;
  void openFor(OdDb::OpenMode mode);
  void closeOrDowngrade(OdDb::OpenMode endMode);
  void destroy();

  std::atomic<long> m_refs{1};
  OdDbStub* m_pStub = nullptr;
  OdDbObjectId m_ownerId;
  OdDbObjectId m_xDictId;
  OdDb::OpenMode m_mode = OdDb::kNotOpen;
  bool m_modified = false;
  bool m_modifiedPending = false;
  bool m_notifying = false;
  bool m_dying = false;
  // Made by the first addReactor: most objects never have one, and a drawing has many objects.
  mutable std::unique_ptr<std::vector<OdDbObjectReactorPtr>> m_reactors;
  const std::vector<OdDbObjectReactorPtr>& reactors() const;
};
typedef OdSmartPtr<OdDbObject> OdDbObjectPtr;
