#pragma once
// DynamicPropertyContext: what a caller hands to DynamicProperty::getValue so that a value
// definition can compute a value: the entity, the ply of its composition (-1: none) and a
// cache object for the computation. This module stores the ply index and the cache and hands
// them on; it reads neither.
//
// A run-time class "DynamicPropertyContext" (parent: OdRxObject's class), registered when the
// module is loaded and unregistered when it is unloaded; it cannot be made through the class
// factory (createVirtualObject gives empty), only by createObject.
#include "od/DbEntity.h"
#include "od/RxObject.h"
#include "ol_db/Export.h"
#include "zrutils/ZrRxObject.h"
#include "zrutils/ZrSmartPtr.h"

namespace ol_db {

class OL_DB_API DynamicPropertyContext : public ZrRxObject {
 public:
  ODRX_DECLARE_MEMBERS(DynamicPropertyContext);

  // A new context for `entity` (not counted: the caller keeps it open while the context is
  // used; may be null, which no value definition computes for) and ply `plyIndex`.
  static ZrSmartPtr<DynamicPropertyContext> createObject(const OdDbEntity* entity,
                                                         long long plyIndex);
  // `object` as a context: empty for null and for anything that is no context.
  static ZrSmartPtr<DynamicPropertyContext> queryX(const OdRxObject* object);
  // The class's factory: OdError 255 while the class is not registered; empty otherwise.
  static OdSmartPtr<DynamicPropertyContext> createVirtualObject();
  // OdError 314 when registered already; rxUninit: OdError 255 when not registered.
  static void rxInit();
  static void rxUninit();

  virtual const OdDbEntity* entity() const;
  virtual long long plyIndex() const;
  virtual long long& mutablePlyIndex() = 0;
  virtual OdRxObject* dataCache() const;
  // Keeps a counted reference to `cache`, releasing the one it held.
  virtual void setDataCache(OdRxObject* cache) = 0;

 protected:
  DynamicPropertyContext() = default;
};

}  // namespace ol_db
