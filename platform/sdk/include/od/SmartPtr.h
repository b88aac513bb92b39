#pragma once
#include <cstddef>
#include <type_traits>
#include <utility>

#include "od/OdError.h"

class OdRxObject;
class OdRxClass;

// Passed to a smart pointer constructor to take over a reference the caller already holds.
enum OdRxObjMod { kOdRxObjAttach };

// Intrusive pointer to an Rx object. Built from a pointer of another Rx type it casts through
// queryX and raises OdError_NotThatKindOfClass when the object is not a T; the static
// T::cast() answers null instead. An empty pointer is a valid "none".
template <class T>
class OdSmartPtr {
 public:
  OdSmartPtr() noexcept : m_p(nullptr) {}
  OdSmartPtr(std::nullptr_t) noexcept : m_p(nullptr) {}  // NOLINT
  OdSmartPtr(const T* p, OdRxObjMod) noexcept : m_p(const_cast<T*>(p)) {}
  OdSmartPtr(const T* p) noexcept : m_p(const_cast<T*>(p)) { addRef(); }  // NOLINT
  template <class U, typename = std::enable_if_t<!std::is_convertible<U*, T*>::value &&
                                                 std::is_base_of<OdRxObject, U>::value>>
  OdSmartPtr(const U* p) : m_p(nullptr) {  // NOLINT
    queryFrom(p);
  }
  OdSmartPtr(const OdSmartPtr& o) noexcept : m_p(o.m_p) { addRef(); }
  OdSmartPtr(OdSmartPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
  template <class U, typename = std::enable_if_t<std::is_convertible<U*, T*>::value>>
  OdSmartPtr(const OdSmartPtr<U>& o) noexcept : m_p(o.get()) {  // NOLINT
    addRef();
  }
  template <class U, typename = void,
            typename = std::enable_if_t<!std::is_convertible<U*, T*>::value>>
  OdSmartPtr(const OdSmartPtr<U>& o) : m_p(nullptr) {  // NOLINT
    queryFrom(o.get());
  }
  ~OdSmartPtr() { release(); }

  OdSmartPtr& operator=(OdSmartPtr o) noexcept {
    std::swap(m_p, o.m_p);
    return *this;
  }

  T* get() const noexcept { return m_p; }
  T* operator->() const {
    if (!m_p) throw OdError(eNullObjectId, L"empty smart pointer");
    return m_p;
  }
  T& operator*() const { return *operator->(); }
  operator T*() const noexcept { return m_p; }  // NOLINT
  bool isNull() const noexcept { return m_p == nullptr; }

  void release() noexcept;
  // Gives up the reference without releasing it.
  T* detach() noexcept {
    T* p = m_p;
    m_p = nullptr;
    return p;
  }
  void attach(T* p) noexcept {
    release();
    m_p = p;
  }

 private:
  void addRef() noexcept;
  void queryFrom(const OdRxObject* p);
  T* m_p;
};
