#pragma once
// ObjectKey and ObjectTypeWrapper name library objects for the abstract library interfaces
// independently of the domain library's classes. Only the property model's four types have
// a wrapper value; every other domain type is Unknown.
#include <cstdint>

#include "ol_db/Export.h"
#include "orvilib/Types.h"

namespace ol_db {

class OL_DB_API ObjectTypeWrapper {
 public:
  enum ObjectType : std::int32_t {
    Unknown = 0,
    PropertyNamespace = 1,
    PropertySet = 2,
    PropertyDefinition = 3,
    ValueDefinition = 4,
  };

  ObjectTypeWrapper(ObjectType type = Unknown) : m_type(type) {}  // NOLINT: implicit by design
  ObjectTypeWrapper& operator=(ObjectType type) {
    m_type = type;
    return *this;
  }
  ObjectType type() const { return m_type; }
  operator ObjectType() const { return m_type; }  // NOLINT

  friend bool operator==(const ObjectTypeWrapper& a, const ObjectTypeWrapper& b) {
    return a.m_type == b.m_type;
  }
  friend bool operator!=(const ObjectTypeWrapper& a, const ObjectTypeWrapper& b) {
    return a.m_type != b.m_type;
  }

  // The conversion table: namespace 39 <-> 1, set 44 <-> 2, property definition 42 <-> 3,
  // value definition 43 <-> 4; anything else becomes Unknown, respectively domain type 0.
  static ObjectType fromDomain(orvilib::ObjectType type);
  static orvilib::ObjectType toDomain(ObjectType type);
  orvilib::ObjectType toDomain() const { return toDomain(m_type); }

 private:
  ObjectType m_type;
};

// A library object: its id in its library and its type. Ordered by id, then type.
struct OL_DB_API ObjectKey {
  unsigned int id = 0;
  ObjectTypeWrapper type;

  ObjectKey() = default;
  // Note the argument order (type, id), the reverse of the fields.
  ObjectKey(ObjectTypeWrapper::ObjectType t, unsigned int i) : id(i), type(t) {}

  friend bool operator<(const ObjectKey& a, const ObjectKey& b) {
    return a.id != b.id ? a.id < b.id : a.type.type() < b.type.type();
  }
  friend bool operator==(const ObjectKey& a, const ObjectKey& b) {
    return a.id == b.id && a.type == b.type;
  }
  friend bool operator!=(const ObjectKey& a, const ObjectKey& b) { return !(a == b); }
};

}  // namespace ol_db
