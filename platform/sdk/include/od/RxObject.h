#pragma once
#include <atomic>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "od/OdAlloc.h"
#include "od/OdError.h"
#include "od/OdString.h"
#include "od/SmartPtr.h"

// Allocation of Rx objects goes through the SDK heap.
#define ODRX_HEAP_OPERATORS()                                      \
  static void* operator new(size_t s) { return ::odrxAlloc(s); }   \
  static void operator delete(void* p) { ::odrxFree(p); }          \
  static void* operator new[](size_t s) { return ::odrxAlloc(s); } \
  static void operator delete[](void* p) { ::odrxFree(p); }        \
  static void* operator new(size_t, void* p) { return p; }         \
  static void operator delete(void*, void*) {}

// The root of the run-time class system. Reference counting is supplied by the concrete
// wrapper (OdRxObjectImpl, OdStaticRxObject, or a class of its own).
class ODSDK_API OdRxObject {
 protected:
  OdRxObject() = default;

 public:
  ODRX_HEAP_OPERATORS()
  OdRxObject(const OdRxObject&) = delete;
  OdRxObject& operator=(const OdRxObject&) = delete;
  virtual ~OdRxObject();

  static OdRxClass* desc();
  static OdSmartPtr<OdRxObject> cast(const OdRxObject* p);

  // Returns this object, with a reference added, when it is of class cls or derived from it;
  // otherwise null. Extension protocols may answer for other classes.
  virtual OdRxObject* queryX(const OdRxClass* cls) const;
  virtual OdRxClass* isA() const;
  virtual void addRef() = 0;
  virtual void release() = 0;
  virtual long numRefs() const;

  bool isKindOf(const OdRxClass* cls) const;
  // queryX that raises OdError_NotThatKindOfClass instead of answering null.
  OdRxObject* x(const OdRxClass* cls) const;
};

typedef OdSmartPtr<OdRxObject> OdRxObjectPtr;

// A run-time class: its name, parent, pseudo-constructor and registration data.
class ODSDK_API OdRxClass : public OdRxObject {
 public:
  typedef OdRxObjectPtr (*PseudoConstructor)();
  typedef void (*AppNameChangeFunc)(const OdRxClass* cls, OdString& newAppName, int saveVer);

  struct Init {
    OdString name;
    OdRxClass* parent = nullptr;
    PseudoConstructor constructor = nullptr;
    int dwgVersion = 0;
    int maintVersion = 0;
    int proxyFlags = 0;
    OdString dxfName;
    OdString appName;
    AppNameChangeFunc appNameChange = nullptr;
    int customFlags = 0;
    void* userData = nullptr;
  };
  explicit OdRxClass(const Init& init);
  ~OdRxClass() override;

  static OdRxClass* desc();
  OdRxClass* isA() const override;
  void addRef() override;
  void release() override;
  long numRefs() const override;

  const OdString& name() const { return m_init.name; }
  OdRxClass* myParent() const { return m_init.parent; }
  // A new instance from the pseudo-constructor; OdError eNotApplicable when there is none.
  OdRxObjectPtr create() const;
  PseudoConstructor constructor() const { return m_init.constructor; }
  void setConstructor(PseudoConstructor pc) { m_init.constructor = pc; }
  // True when this class is cls or derives from it.
  bool isDerivedFrom(const OdRxClass* cls) const;
  const OdString& appName() const { return m_init.appName; }
  AppNameChangeFunc appNameCallbackPtr() const { return m_init.appNameChange; }
  void setAppNameCallback(AppNameChangeFunc f) { m_init.appNameChange = f; }
  // Runs the application-name-change callback, if any, on a copy of the application name.
  OdString appNameForSave(int saveVer) const;
  const OdString& dxfName() const { return m_init.dxfName; }
  int getClassVersion(int* maintVersion = nullptr) const {
    if (maintVersion) *maintVersion = m_init.maintVersion;
    return m_init.dwgVersion;
  }
  int proxyFlags() const { return m_init.proxyFlags; }
  int customFlags() const { return m_init.customFlags; }
  void* userData() const { return m_init.userData; }

 private:
  Init m_init;
  std::atomic<long> m_refs{1};
};

// The process-wide dictionary of registered run-time classes, keyed by class name.
// Thread-safe. Built on first use, so static registrations in any module find it.
class ODSDK_API OdRxClassDictionary {
 public:
  OdRxClass* getAt(const OdString& name) const;
  bool has(const OdString& name) const { return getAt(name) != nullptr; }
  bool contains(const OdRxClass* cls) const;
  size_t numEntries() const;
  std::vector<OdRxClass*> classes() const;  // in name order
};
ODSDK_API OdRxClassDictionary* odrxClassDictionary();

// Registers a new class. OdError 314 when a class of that name is registered already.
ODSDK_API OdRxClass* newOdRxClass(const OdString& name, OdRxClass* parent,
                                  OdRxClass::PseudoConstructor pc = nullptr, int dwgVer = 0,
                                  int maintVer = 0, int proxyFlags = 0,
                                  const OdString& dxfName = OdString(),
                                  const OdString& appName = OdString(),
                                  OdRxClass::AppNameChangeFunc appNameChange = nullptr,
                                  int customFlags = 0, void* userData = nullptr);
// Unregisters and releases a class. OdError 255 when it is null or not registered.
ODSDK_API void deleteOdRxClass(OdRxClass* cls);
// For classes the SDK layer itself provides: registered once, on first use, never removed.
ODSDK_API OdRxClass* odrxBuiltinClass(const OdRxClass::Init& init);

// A class that keeps its own reference count (database objects close when only their
// database holds them) declares `typedef void OdRxCountsItself;`; OdRxObjectImpl then adds
// no count of its own to it.
template <class T, class = void>
struct OdRxHasOwnCount : std::false_type {};
template <class T>
struct OdRxHasOwnCount<T, std::void_t<typename T::OdRxCountsItself>> : std::true_type {};

// Reference counting for heap objects; the count starts at 1 (createObject attaches).
template <class T, class TInterface = T, bool = OdRxHasOwnCount<T>::value>
class OdRxObjectImpl : public T {
 public:
  template <class... Args>
  explicit OdRxObjectImpl(Args&&... args) : T(std::forward<Args>(args)...) {}
  void addRef() override { m_refs.fetch_add(1, std::memory_order_relaxed); }
  void release() override {
    if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  long numRefs() const override { return m_refs.load(std::memory_order_relaxed); }
  static OdSmartPtr<TInterface> createObject() {
    return OdSmartPtr<TInterface>(static_cast<TInterface*>(new OdRxObjectImpl<T, TInterface>()),
                                  kOdRxObjAttach);
  }

 private:
  std::atomic<long> m_refs{1};
};

// For classes that count themselves: only the heap construction.
template <class T, class TInterface>
class OdRxObjectImpl<T, TInterface, true> : public T {
 public:
  template <class... Args>
  explicit OdRxObjectImpl(Args&&... args) : T(std::forward<Args>(args)...) {}
  static OdSmartPtr<TInterface> createObject() {
    return OdSmartPtr<TInterface>(static_cast<TInterface*>(new OdRxObjectImpl<T, TInterface>()),
                                  kOdRxObjAttach);
  }
};

// An object with static or owner-managed lifetime: counting does nothing.
template <class T>
class OdStaticRxObject : public T {
 public:
  template <class... Args>
  explicit OdStaticRxObject(Args&&... args) : T(std::forward<Args>(args)...) {}
  void addRef() override {}
  void release() override {}
  long numRefs() const override { return 1; }
};

template <class T>
void OdSmartPtr<T>::addRef() noexcept {
  if (m_p) const_cast<OdRxObject*>(static_cast<const OdRxObject*>(m_p))->addRef();
}
template <class T>
void OdSmartPtr<T>::release() noexcept {
  if (m_p) {
    T* p = m_p;
    m_p = nullptr;
    // const_cast: OdSmartPtr<const T> releases the reference it holds like any other.
    const_cast<OdRxObject*>(static_cast<const OdRxObject*>(p))->release();
  }
}
template <class T>
void OdSmartPtr<T>::queryFrom(const OdRxObject* p) {
  if (!p) return;
  OdRxObject* q = p->queryX(T::desc());
  if (!q) throw OdError_NotThatKindOfClass(p->isA(), T::desc());
  m_p = static_cast<T*>(q);
}

// Run-time class members of a class. Define them with ODRX_DEFINE_MEMBERS (registered by
// rxInit/rxUninit) or ODRX_DEFINE_BUILTIN_MEMBERS (registered on first use).
#define ODRX_DECLARE_MEMBERS(ClassName)                                                    \
 public:                                                                                   \
  static OdSmartPtr<ClassName> cast(const OdRxObject* pObj) {                              \
    if (!pObj || !ClassName::desc()) return OdSmartPtr<ClassName>();                       \
    return OdSmartPtr<ClassName>(static_cast<ClassName*>(pObj->queryX(ClassName::desc())), \
                                 kOdRxObjAttach);                                          \
  }                                                                                        \
  static OdRxClass* g_pDesc;                                                               \
  static OdRxClass* desc();                                                                \
  OdRxClass* isA() const override;                                                         \
  OdRxObject* queryX(const OdRxClass* pClass) const override;                              \
  static OdSmartPtr<ClassName> createObject();                                             \
  static OdRxObjectPtr pseudoConstructor()

#define ODRX_DEFINE_RTTI_COMMON(ClassName, ParentClass)                  \
  OdRxClass* ClassName::isA() const { return ClassName::desc(); }        \
  OdRxObject* ClassName::queryX(const OdRxClass* pClass) const {         \
    return ParentClass::queryX(pClass);                                  \
  }                                                                      \
  OdSmartPtr<ClassName> ClassName::createObject() {                      \
    OdRxClass* c = ClassName::desc();                                    \
    if (!c) throw OdError(eUnregisteredClass, OdString(L## #ClassName)); \
    OdRxObjectPtr obj = c->create();                                     \
    return OdSmartPtr<ClassName>(obj.get());                             \
  }

// A class registered by the SDK layer itself on first use. CtorPtr is the pseudo-constructor
// (&ClassName::pseudoConstructor or nullptr for an abstract class).
#define ODRX_DEFINE_BUILTIN_IMPL(ClassName, ParentClass, DxfName, CtorPtr) \
  OdRxClass* ClassName::g_pDesc = nullptr;                                 \
  OdRxClass* ClassName::desc() {                                           \
    static OdRxClass* s_desc = [] {                                        \
      OdRxClass::Init init;                                                \
      init.name = OdString(L## #ClassName);                                \
      init.parent = ParentClass::desc();                                   \
      init.constructor = CtorPtr;                                          \
      init.dxfName = OdString(DxfName);                                    \
      init.appName = OdString(L"ObjectDBX Classes");                       \
      return odrxBuiltinClass(init);                                       \
    }();                                                                   \
    return s_desc;                                                         \
  }                                                                        \
  ODRX_DEFINE_RTTI_COMMON(ClassName, ParentClass)

#define ODRX_DEFINE_BUILTIN_MEMBERS(ClassName, ParentClass, DxfName) \
  OdRxObjectPtr ClassName::pseudoConstructor() {                     \
    return OdRxObjectImpl<ClassName>::createObject();                \
  }                                                                  \
  ODRX_DEFINE_BUILTIN_IMPL(ClassName, ParentClass, DxfName, &ClassName::pseudoConstructor)

#define ODRX_DEFINE_BUILTIN_ABSTRACT_MEMBERS(ClassName, ParentClass, DxfName) \
  OdRxObjectPtr ClassName::pseudoConstructor() { return OdRxObjectPtr(); }    \
  ODRX_DEFINE_BUILTIN_IMPL(ClassName, ParentClass, DxfName, nullptr)

// A class registered and unregistered explicitly through ClassName::rxInit()/rxUninit();
// desc() is null while it is not registered.
#define ODRX_DEFINE_MEMBERS(ClassName, ParentClass)           \
  OdRxClass* ClassName::g_pDesc = nullptr;                    \
  OdRxClass* ClassName::desc() { return ClassName::g_pDesc; } \
  ODRX_DEFINE_RTTI_COMMON(ClassName, ParentClass)
