#pragma once
#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

#include "od/OdError.h"
#include "od/RxObject.h"
#include "zrutils/Export.h"

// The host framework's intrusive pointer. It never casts: it holds a T (or a class derived
// from it) and adds and releases references; an empty pointer means "none".
template <class T>
class ZrSmartPtr {
 public:
  ZrSmartPtr() noexcept : m_p(nullptr) {}
  ZrSmartPtr(std::nullptr_t) noexcept : m_p(nullptr) {}  // NOLINT
  // Takes a new reference on p.
  ZrSmartPtr(T* p) noexcept : m_p(p) { addRef(); }  // NOLINT
  // Takes over the caller's reference.
  ZrSmartPtr(T* p, OdRxObjMod) noexcept : m_p(p) {}
  ZrSmartPtr(const ZrSmartPtr& o) noexcept : m_p(o.m_p) { addRef(); }
  ZrSmartPtr(ZrSmartPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
  template <class U, typename = std::enable_if_t<std::is_convertible<U*, T*>::value>>
  ZrSmartPtr(const ZrSmartPtr<U>& o) noexcept : m_p(o.get()) {  // NOLINT
    addRef();
  }
  ~ZrSmartPtr() { reset(); }
  ZrSmartPtr& operator=(ZrSmartPtr o) noexcept {
    std::swap(m_p, o.m_p);
    return *this;
  }

  T* get() const noexcept { return m_p; }
  // As OdSmartPtr's: using an empty pointer is a broken precondition, not a null dereference.
  T* operator->() const {
    if (!m_p) throw OdError(eNullObjectId, L"empty smart pointer");
    return m_p;
  }
  T& operator*() const { return *operator->(); }
  explicit operator bool() const noexcept { return m_p != nullptr; }
  bool isNull() const noexcept { return m_p == nullptr; }
  void reset() noexcept {
    if (m_p) {
      T* p = m_p;
      m_p = nullptr;
      // Counting is not a change of the object: a pointer to const counts too.
      const_cast<std::remove_const_t<T>*>(p)->release();
    }
  }
  T* detach() noexcept {
    T* p = m_p;
    m_p = nullptr;
    return p;
  }

  friend bool operator==(const ZrSmartPtr& a, const ZrSmartPtr& b) noexcept {
    return a.m_p == b.m_p;
  }
  friend bool operator!=(const ZrSmartPtr& a, const ZrSmartPtr& b) noexcept {
    return a.m_p != b.m_p;
  }
  friend bool operator==(const ZrSmartPtr& a, std::nullptr_t) noexcept { return !a.m_p; }
  friend bool operator!=(const ZrSmartPtr& a, std::nullptr_t) noexcept { return a.m_p != nullptr; }
  friend bool operator<(const ZrSmartPtr& a, const ZrSmartPtr& b) noexcept {
    return std::less<T*>()(a.m_p, b.m_p);
  }

 private:
  void addRef() noexcept {
    if (m_p) const_cast<std::remove_const_t<T>*>(m_p)->addRef();
  }
  T* m_p;
};

// Casts between ZrSmartPtr types through the run-time class system; empty when the object is
// not a T.
template <class T, class U>
ZrSmartPtr<T> zr_cast(const ZrSmartPtr<U>& p) {
  if (!p || !p->isKindOf(T::desc())) return ZrSmartPtr<T>();
  return ZrSmartPtr<T>(static_cast<T*>(p.get()));
}
