#pragma once

// An identity map for bulk reads: while a Session is open on a thread, every object that
// the thread loads from a library row comes back as the same object, so a rebuild of an
// index over many related objects loads each row once and sees one object per row.
// Sessions nest; the innermost is current. A Session holds a reference to each object it
// has handed out until it closes. Objects saved or removed while it is open are kept in
// step with it.

#include <map>
#include <memory>
#include <tuple>

#include "orvilib/Export.h"
#include "orvilib/Types.h"
#include "zrutils/ZrSmartPtr.h"

namespace orvilib {

class Library;
class Object;

class ORVILIB_API Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The innermost open session of the calling thread, or null.
  static Session* current();
  // Number of objects held.
  std::size_t size() const { return m_objects.size(); }

  // For the library: the object of `lib` with this family type and id, or null.
  Object* find(const Library* lib, ObjectType family, unsigned int id) const;
  void insert(const Library* lib, ObjectType family, unsigned int id, Object* obj);
  void erase(const Library* lib, ObjectType family, unsigned int id);

 private:
  using Key = std::tuple<const Library*, int, unsigned int>;
  std::map<Key, std::pair<std::weak_ptr<const Library>, ZrSmartPtr<Object>>> m_objects;
  Session* m_outer;
};

}  // namespace orvilib
