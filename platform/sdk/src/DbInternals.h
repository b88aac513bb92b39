#pragma once
// Private plumbing between database, objects and the drawing file.
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "od/DbDatabase.h"
#include "od/DbObject.h"
#include "od/DbProxy.h"

// One per handle of a database; ids point at it. Owned by the database.
struct OdDbStub {
  OdDbDatabase* db = nullptr;
  OdDbHandle handle;
  OdDbObject* object = nullptr;  // the database's reference; null for a forward reference
  bool erased = false;
};

struct OdDbDatabase::Impl {
  std::map<OdUInt64, OdDbStub> stubs;  // handle order; a stub stays where it is made
  OdUInt64 handseed = 1;
  OdDbObjectId nod;
  OdDbObjectId modelSpace;
  OdString fileName;
  OdInt16 measurement = OdDb::kEnglish;
  OdInt16 insunits = OdDb::kUnitsUndefined;
  std::vector<OdDbDatabaseReactorPtr> reactors;
  bool dying = false;
};

struct OdDbInternals {
  static OdDbDatabase::Impl& impl(const OdDbDatabase* db) { return *db->m_pImpl; }
  static OdDbStub* stub(const OdDbObject* obj) { return obj->m_pStub; }
  static OdDbObjectPtr open(OdDbStub* stub, OdDb::OpenMode mode);
  static void setOwnerSilently(OdDbObject* obj, const OdDbObjectId& owner) {
    obj->m_ownerId = owner;
  }
  // Forget the modification a reader made while filing in.
  static void clearModified(OdDbObject* obj) {
    obj->m_modified = false;
    obj->m_modifiedPending = false;
  }
  static void detach(OdDbObject* obj) {
    obj->m_pStub = nullptr;
    obj->m_mode = OdDb::kNotOpen;
    obj->m_modifiedPending = false;
  }
  static void attach(OdDbObject* obj, OdDbStub* stub) {
    obj->m_pStub = stub;
    obj->m_mode = OdDb::kForWrite;
  }
  static void fireGoodbye(OdDbObject* obj);
  // `readFailure`: what the class's reader answered, eOk when the class is not registered.
  static void setProxy(OdDbObject* proxy, const OdString& className, const OdUInt8* data,
                       size_t size, OdResult readFailure);

  // Notifications to database reactors (skipped when the database is going away).
  static void notifyAppended(OdDbDatabase* db, const OdDbObject* obj);
  static void notifyModified(OdDbDatabase* db, const OdDbObject* obj);
  static void notifyErased(OdDbDatabase* db, const OdDbObject* obj, bool erasing);

  // Drawing file.
  // The drawing file's bytes, in order, handed to `emit` a piece at a time.
  static void writeDrawing(const OdDbDatabase* db,
                           const std::function<void(const OdUInt8*, size_t)>& emit);
  // `consumed(n)`, when given, hears that the first n bytes are not read again.
  static OdDbDatabasePtr readDrawing(const OdUInt8* data, size_t size, const OdString& fileName,
                                     const std::function<void(size_t)>& consumed = nullptr);
  // A database without named-object dictionary and model space (for reading).
  static OdDbDatabasePtr newEmptyDatabase();
  static void registerBuiltinClasses();
};

// Calls f(reactor) on a snapshot of a reactor list, skipping reactors removed meanwhile.
template <class R, class F>
void odForEachReactor(const std::vector<OdSmartPtr<R>>& list, F f) {
  if (list.empty()) return;
  std::vector<OdSmartPtr<R>> snapshot(list);
  for (auto& r : snapshot) {
    bool still = false;
    for (auto& cur : list)
      if (cur.get() == r.get()) {
        still = true;
        break;
      }
    if (still) f(r.get());
  }
}
