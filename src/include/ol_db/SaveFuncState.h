#pragma once
// SaveFuncStateT: puts a new value in place through an object's setter and restores the
// saved one when the scope ends. restore() does it early, letting what the setter throws
// reach the caller; a restore left to the destructor swallows it (nothing may leave a
// destructor, and it may run during unwinding).
#include <functional>
#include <utility>

namespace ol_db {

template <class T, class V>
class SaveFuncStateT {
 public:
  SaveFuncStateT(T& obj, V (T::*getter)() const, void (T::*setter)(V), V value)
      : m_restore([&obj, setter, saved = (obj.*getter)()] { (obj.*setter)(saved); }) {
    (obj.*setter)(std::move(value));
  }
  ~SaveFuncStateT() {
    try {
      restore();
    } catch (...) {
    }
  }
  SaveFuncStateT(const SaveFuncStateT&) = delete;
  SaveFuncStateT& operator=(const SaveFuncStateT&) = delete;

  // Puts the saved value back now (once).
  void restore() {
    std::function<void()> f;
    f.swap(m_restore);
    if (f) f();
  }

 private:
  std::function<void()> m_restore;
};

}  // namespace ol_db
