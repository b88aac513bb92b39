#pragma once
#include <atomic>

#include "od/RxObject.h"
#include "zrutils/Export.h"
#include "zrutils/ZrSmartPtr.h"

// Rx objects of the host framework. ZrRxObject is the common base; ZrRxObjectImpl<T> gives a
// class its atomic reference count, starting at 1 so that a new object is attached, not
// shared: `ZrSmartPtr<T>(new ZrRxObjectImpl<T>(...), kOdRxObjAttach)` or ZrRxObjectImpl<T>::create.
class ZRUTILS_API ZrRxObject : public OdRxObject {
 public:
  ODRX_DECLARE_MEMBERS(ZrRxObject);
};

template <class T>
class ZrRxObjectImpl : public T {
 public:
  template <class... Args>
  explicit ZrRxObjectImpl(Args&&... args) : T(std::forward<Args>(args)...) {}
  void addRef() override { m_refs.fetch_add(1, std::memory_order_relaxed); }
  void release() override {
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  long numRefs() const override { return m_refs.load(std::memory_order_relaxed); }
  template <class... Args>
  static ZrSmartPtr<T> create(Args&&... args) {
    return ZrSmartPtr<T>(new ZrRxObjectImpl<T>(std::forward<Args>(args)...), kOdRxObjAttach);
  }

 private:
  std::atomic<long> m_refs{1};
};

// Registers a framework class on first use (construct-on-first-use, never unregistered while
// the process runs): name, parent, optional pseudo-constructor.
ZRUTILS_API OdRxClass* newZrRxClass(const OdString& name, OdRxClass* parent,
                                    OdRxClass::PseudoConstructor pc = nullptr);

// Defines desc/isA/queryX/createObject/pseudoConstructor of a framework class (abstract:
// no pseudo-constructor) registered on first use.
#define ZR_DEFINE_RX_MEMBERS_NAMED(ClassName, ParentClass, RegisteredName)                  \
  OdRxClass* ClassName::g_pDesc = nullptr;                                                  \
  OdRxObjectPtr ClassName::pseudoConstructor() { return OdRxObjectPtr(); }                  \
  OdRxClass* ClassName::desc() {                                                            \
    static OdRxClass* s_desc = newZrRxClass(OdString(RegisteredName), ParentClass::desc()); \
    return s_desc;                                                                          \
  }                                                                                         \
  ODRX_DEFINE_RTTI_COMMON(ClassName, ParentClass)
#define ZR_DEFINE_RX_MEMBERS(ClassName, ParentClass) \
  ZR_DEFINE_RX_MEMBERS_NAMED(ClassName, ParentClass, L## #ClassName)
