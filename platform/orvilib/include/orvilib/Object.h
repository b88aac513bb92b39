#pragma once

// The base of every library object: a reference-counted Rx object that knows its library
// and its id there, references to other objects that load on first use, object reactors,
// and the macros that declare an object class's fields and accessors.

#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "orvilib/Exception.h"
#include "orvilib/Export.h"
#include "orvilib/Field.h"
#include "orvilib/Types.h"
#include "zrutils/ZrRxObject.h"
#include "zrutils/ZrSmartPtr.h"

namespace orvilib {

class Library;
class IdMapping;
class Object;

// Hears about the objects it watches. The reactor and the objects may die in any order:
// an object tells its reactors goodbye when it dies, and a reactor stops watching
// everything when it dies. Single-threaded, like the objects.
class ORVILIB_API ObjectReactor {
 public:
  ObjectReactor() = default;
  virtual ~ObjectReactor();
  ObjectReactor(const ObjectReactor&) = delete;
  ObjectReactor& operator=(const ObjectReactor&) = delete;

  // Starts (stops) receiving the notifications of obj. Watching twice is watching once.
  void watch(const Object* obj);
  void unwatch(const Object* obj);
  bool isWatching(const Object* obj) const;

  // A field of obj was set.
  virtual void modified(const Object* obj);
  // obj was stored in its library (after the transaction committed).
  virtual void saved(const Object* obj);
  // obj was removed from its library (after the transaction committed).
  virtual void erased(const Object* obj);
  // obj is being destroyed; the reactor no longer watches it afterwards.
  virtual void goodbye(const Object* obj);

 private:
  friend class Object;
  std::vector<const Object*> m_watched;
};

class ORVILIB_API Object : public ZrRxObject {
 public:
  ODRX_DECLARE_MEMBERS(Object);
  ~Object() override;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Id in the library that holds the object; 0 for an object that was never stored.
  unsigned int id() const { return m_id; }
  // The library that holds the object; empty for a new object or a closed library.
  std::shared_ptr<Library> library() const { return m_library.lock(); }
  // Whether `lib` holds this object.
  bool belongsTo(const Library* lib) const;
  // Never stored in any library.
  bool isNew() const { return m_id == 0; }
  // A setter ran since the object was loaded or last stored.
  bool isModified() const { return m_modified; }

  virtual const ClassInfo& classInfo() const = 0;
  ObjectType objectType() const { return classInfo().type(); }
  ObjectKey objectKey() const { return ObjectKey(objectType(), m_id); }

  // A new object of the same class with the same fields and references; it belongs to
  // no library until it is saved. Collections are loaded first.
  ZrSmartPtr<Object> clone() const;
  // Whether `other` is of the same class and every field is equal. Ids and libraries are
  // not compared; references compare by the key of what they name.
  bool sameFields(const Object& other) const;

  // Marks the object modified and tells its reactors, as a setter does (for code that
  // writes fields through the field table).
  void markModified() { touch(); }

  // Stores the object in `lib` (see Library::save) and returns the stored object.
  ZrSmartPtr<Object> saveTo(const std::shared_ptr<Library>& lib, IdMapping* mapping) const;

 protected:
  Object() = default;
  // Marks the object modified and tells its reactors.
  void touch();
  // Loads a collection member on first use.
  template <class L>
  const L& loaded(const L& member) const {
    if (!member.loaded) loadCollection(&member);
    return member;
  }

 private:
  friend class ObjectReactor;
  friend class Store;
  void loadCollection(const void* member) const;

  mutable unsigned int m_id = 0;
  mutable std::weak_ptr<Library> m_library;
  mutable const Library* m_libraryPtr = nullptr;
  mutable bool m_modified = false;
  std::vector<ObjectReactor*> m_reactors;
};

// A reference to another object. Loaded objects hold the id and load the object from the
// owner's library on first use; a set reference holds the object itself, which may be new
// or belong to another library until the owner is saved (see Library::save).
class ORVILIB_API Ref {
 public:
  bool isNull() const { return !m_object && m_id == 0; }
  // The referenced object of class `target`; empty when there is none or the owner's
  // library no longer holds it.
  ZrSmartPtr<Object> get(const Object& owner, ObjectType target) const;
  void set(Object* obj) {
    m_object = obj;
    m_id = 0;
  }
  // For the store: the id in the owner's library, the object not loaded yet.
  void setStoredId(unsigned int id) {
    m_object.reset();
    m_id = id;
  }
  unsigned int storedId() const { return m_id; }
  Object* object() const { return m_object.get(); }

 private:
  unsigned int m_id = 0;
  mutable ZrSmartPtr<Object> m_object;
};

// A collection member that loads from the library on first use.
template <class T>
struct Lazy {
  mutable T value{};
  mutable bool loaded = true;
};

// Ordered references (kRefList).
using RefList = Lazy<std::vector<ZrSmartPtr<Object>>>;

// The value of an optional, or the value-initialised T.
template <class T>
T valueOr(const std::optional<T>& o) {
  return o ? *o : T();
}

// The key type of each class: ObjectTraits<Material>::key_type is NameKey.
template <class T>
struct ObjectTraits;

#define ORVILIB_KEY_TYPE(Class, Key) \
  template <>                        \
  struct ObjectTraits<Class> {       \
    using key_type = Key;            \
    using unique_key_type = Key;     \
  }

// Declares the run-time class and the field table of an object class, and its typed save.
#define ORVILIB_OBJECT(ClassName)                                                         \
  ODRX_DECLARE_MEMBERS(ClassName);                                                        \
                                                                                          \
 public:                                                                                  \
  static ::orvilib::ClassInfo describe();                                                 \
  static const ::orvilib::ClassInfo& staticClassInfo() {                                  \
    return ::orvilib::ClassInfo::get(::orvilib::k##ClassName);                            \
  }                                                                                       \
  const ::orvilib::ClassInfo& classInfo() const override { return staticClassInfo(); }    \
  ZrSmartPtr<ClassName> save(const std::shared_ptr<::orvilib::Library>& lib) const {      \
    return ZrSmartPtr<ClassName>(static_cast<ClassName*>(saveTo(lib, nullptr).detach()),  \
                                 kOdRxObjAttach);                                         \
  }                                                                                       \
  ZrSmartPtr<ClassName> save(const std::shared_ptr<::orvilib::Library>& lib,              \
                             ::orvilib::IdMapping& mapping) const {                       \
    return ZrSmartPtr<ClassName>(static_cast<ClassName*>(saveTo(lib, &mapping).detach()), \
                                 kOdRxObjAttach);                                         \
  }

// A new object of a concrete class (count 1, no library).
#define ORVILIB_CREATE(ClassName) \
 public:                          \
  static ZrSmartPtr<ClassName> create() { return ZrRxObjectImpl<ClassName>::create(); }

// Accessors. Each declares the member m_<name> and the snake_case accessors; setters
// mark the object modified.
#define ORVILIB_TEXT(nm)                        \
 public:                                        \
  const OdString& nm() const { return m_##nm; } \
  void set_##nm(const OdString& v) {            \
    m_##nm = v;                                 \
    touch();                                    \
  }                                             \
                                                \
 private:                                       \
  OdString m_##nm;

#define ORVILIB_OPT_TEXT(nm)                           \
 public:                                               \
  bool has_##nm() const { return m_##nm.has_value(); } \
  const OdString& nm() const {                         \
    static const OdString s_empty;                     \
    return m_##nm ? *m_##nm : s_empty;                 \
  }                                                    \
  void set_##nm(const OdString& v) {                   \
    m_##nm = v;                                        \
    touch();                                           \
  }                                                    \
  void clear_##nm() {                                  \
    m_##nm.reset();                                    \
    touch();                                           \
  }                                                    \
                                                       \
 private:                                              \
  std::optional<OdString> m_##nm;

#define ORVILIB_VALUE(Type, nm, init) \
 public:                              \
  Type nm() const { return m_##nm; }  \
  void set_##nm(Type v) {             \
    m_##nm = v;                       \
    touch();                          \
  }                                   \
                                      \
 private:                             \
  Type m_##nm = init;

#define ORVILIB_OPT_VALUE(Type, nm)                      \
 public:                                                 \
  bool has_##nm() const { return m_##nm.has_value(); }   \
  Type nm() const { return ::orvilib::valueOr(m_##nm); } \
  void set_##nm(Type v) {                                \
    m_##nm = v;                                          \
    touch();                                             \
  }                                                      \
  void clear_##nm() {                                    \
    m_##nm.reset();                                      \
    touch();                                             \
  }                                                      \
                                                         \
 private:                                                \
  std::optional<Type> m_##nm;

#define ORVILIB_REF(Type, nm)                                                                   \
 public:                                                                                        \
  ZrSmartPtr<Type> nm() const {                                                                 \
    return ZrSmartPtr<Type>(static_cast<Type*>(m_##nm.get(*this, ::orvilib::k##Type).detach()), \
                            kOdRxObjAttach);                                                    \
  }                                                                                             \
  void set_##nm(const ZrSmartPtr<Type>& v) {                                                    \
    m_##nm.set(v.get());                                                                        \
    touch();                                                                                    \
  }                                                                                             \
                                                                                                \
 private:                                                                                       \
  ::orvilib::Ref m_##nm;

}  // namespace orvilib
