/*
 * Keeps one session per scope on a per-thread stack: a constructor makes itself current, and its
 * destructor restores the outer one, so sessions must end in reverse order on the thread that made
 * them. While a session is current, the store reuses the Object cached under (library, family,
 * id), so repeated loads of one row share an instance.
 */
#include "orvilib/Session.h"

#include "orvilib/Library.h"
#include "orvilib/Object.h"

namespace orvilib {

namespace {
thread_local Session* t_current = nullptr;
}

Session::Session() : m_outer(t_current) { t_current = this; }

Session::~Session() { t_current = m_outer; }

Session* Session::current() { return t_current; }

Object* Session::find(const Library* lib, ObjectType family, unsigned int id) const {
  auto it = m_objects.find(Key(lib, family, id));
  if (it == m_objects.end()) return nullptr;
  // A library that died and another that took its address are different libraries.
  if (it->second.first.lock().get() != lib) return nullptr;
  return it->second.second.get();
}

void Session::insert(const Library* lib, ObjectType family, unsigned int id, Object* obj) {
  // Also keeps a weak handle to the library, so find() can reject an entry whose library has been
  // destroyed.
  m_objects[Key(lib, family, id)] = {lib->weak_from_this(), ZrSmartPtr<Object>(obj)};
}

void Session::erase(const Library* lib, ObjectType family, unsigned int id) {
  m_objects.erase(Key(lib, family, id));
}

}  // namespace orvilib
