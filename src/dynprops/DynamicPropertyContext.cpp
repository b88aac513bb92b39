/*
 * Supplies the context that a value definition receives when it computes a value: the entity being
 * evaluated, a ply index, and a cache object the computation may keep between calls. The public
 * class is registered with the runtime class system when the module loads, unless it is already
 * registered. createObject builds the private implementation that holds these values, and queryX
 * looks up a context on another object by the registered class.
 */
#include "ol_db/DynamicPropertyContext.h"

namespace ol_db {
namespace {

class DynamicPropertyContextImpl : public DynamicPropertyContext {
 public:
  // The entity is held as a raw pointer, so it must outlive the context; the cache is held through
  // a smart pointer.
  DynamicPropertyContextImpl(const OdDbEntity* entity, long long plyIndex)
      : m_entity(entity), m_plyIndex(plyIndex) {}

  const OdDbEntity* entity() const override { return m_entity; }
  long long plyIndex() const override { return m_plyIndex; }
  long long& mutablePlyIndex() override { return m_plyIndex; }
  OdRxObject* dataCache() const override { return m_cache.get(); }
  void setDataCache(OdRxObject* cache) override {
    if (cache != m_cache.get()) m_cache = cache;
  }

 private:
  const OdDbEntity* m_entity;
  long long m_plyIndex;
  OdRxObjectPtr m_cache;
};

// Registers the class when the module is loaded, unless a host did already; unregisters it
// when the module is unloaded, if it still is registered (nothing may throw from here).
struct Registration {
  bool registered = false;
  // Checks desc() first because rxInit throws when the class is already registered. Only a
  // registration made here is undone later.
  Registration() {
    if (!DynamicPropertyContext::desc()) {
      DynamicPropertyContext::rxInit();
      registered = true;
    }
  }
  ~Registration() {
    // desc() is checked again so that rxUninit, which throws when nothing is registered, is never
    // called from this destructor.
    if (registered && DynamicPropertyContext::desc()) DynamicPropertyContext::rxUninit();
  }
};
const Registration s_registration;

}  // namespace

ODRX_DEFINE_MEMBERS(DynamicPropertyContext, ZrRxObject)

OdRxObjectPtr DynamicPropertyContext::pseudoConstructor() { return OdRxObjectPtr(); }

void DynamicPropertyContext::rxInit() {
  if (g_pDesc) throw OdError(eDuplicateRxClass, L"DynamicPropertyContext");
  g_pDesc = newOdRxClass(L"DynamicPropertyContext", OdRxObject::desc(),
                         &DynamicPropertyContext::pseudoConstructor);
}

void DynamicPropertyContext::rxUninit() {
  if (!g_pDesc) throw OdError(eUnregisteredClass, L"DynamicPropertyContext");
  deleteOdRxClass(g_pDesc);
  g_pDesc = nullptr;
}

ZrSmartPtr<DynamicPropertyContext> DynamicPropertyContext::createObject(const OdDbEntity* entity,
                                                                        long long plyIndex) {
  return ZrRxObjectImpl<DynamicPropertyContextImpl>::create(entity, plyIndex);
}

ZrSmartPtr<DynamicPropertyContext> DynamicPropertyContext::queryX(const OdRxObject* object) {
  if (!object || !desc()) return ZrSmartPtr<DynamicPropertyContext>();
  OdRxObject* found = object->queryX(desc());
  if (!found) return ZrSmartPtr<DynamicPropertyContext>();
  // The reference that queryX returns is attached without adding another, so it is released when
  // held goes out of scope on every return path.
  OdRxObjectPtr held(found, kOdRxObjAttach);
  if (!found->isA() || !found->isA()->isDerivedFrom(desc()))
    return ZrSmartPtr<DynamicPropertyContext>();
  return ZrSmartPtr<DynamicPropertyContext>(static_cast<DynamicPropertyContext*>(found));
}

OdSmartPtr<DynamicPropertyContext> DynamicPropertyContext::createVirtualObject() {
  if (!desc()) throw OdError(eUnregisteredClass, L"DynamicPropertyContext");
  OdRxObjectPtr made = desc()->create();
  return OdSmartPtr<DynamicPropertyContext>(made.get());
}

// Base-class defaults are no entity, ply index -1 and no cache. getValue refuses any context whose
// entity is null.
const OdDbEntity* DynamicPropertyContext::entity() const { return nullptr; }
long long DynamicPropertyContext::plyIndex() const { return -1; }
OdRxObject* DynamicPropertyContext::dataCache() const { return nullptr; }

}  // namespace ol_db
