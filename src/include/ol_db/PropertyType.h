#pragma once
// PropertyType: the value shape of a property or value definition, a structure and an element
// type. Both numbers are the domain library's own (orvilib::PropertyType), copied unchanged.
#include <cstdint>

#include "ol_db/Export.h"
#include "orvilib/Types.h"

namespace ol_db {

struct OL_DB_API PropertyType {
  enum Structure : std::int32_t { kNone = 0, kSingle = 1, kArray = 2, kMap = 3 };
  enum Type : std::int32_t {
    kBool = 0,
    kInt8,
    kUInt8,
    kInt16,
    kUInt16,
    kInt32,
    kUInt32,
    kInt64,
    kUInt64,
    kDouble,
    kString,
    kHandle,
    kTypedId,
    kVector2d,
    kPoint2d,
    kVector3d,
    kPoint3d,
    kBytes,
    kProperty
  };

  Structure structure = kNone;
  Type type = kBool;

  PropertyType() = default;
  PropertyType(Structure s, Type t) : structure(s), type(t) {}
  PropertyType(const PropertyType&) = default;
  PropertyType(PropertyType&&) = default;
  PropertyType& operator=(const PropertyType&) = default;
  PropertyType& operator=(PropertyType&&) = default;

  // A single value of type t.
  static PropertyType Single(Type t) { return PropertyType(kSingle, t); }

  // From the domain type (structure and element; a map's value element is not kept) and
  // back (the value element 0).
  static PropertyType fromDomain(const orvilib::PropertyType& t) {
    return PropertyType(static_cast<Structure>(t.structure), static_cast<Type>(t.element));
  }
  orvilib::PropertyType toDomain() const { return orvilib::PropertyType(structure, type, 0); }

  friend bool operator==(const PropertyType& a, const PropertyType& b) {
    return a.structure == b.structure && a.type == b.type;
  }
  friend bool operator!=(const PropertyType& a, const PropertyType& b) { return !(a == b); }
};

}  // namespace ol_db
