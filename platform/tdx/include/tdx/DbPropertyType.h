#pragma once
#include <memory>

#include "od/OdString.h"
#include "tdx/DbValueTypes.h"
#include "tdx/Export.h"

class DbProperty;

// The type descriptor of a stored property: a structure and up to two element numbers
// (tdx/DbValueTypes.h gives the numbering). Single values and arrays use `element()`; a map
// uses `element()` for its key and `valueElement()` for its value. The default descriptor is
// the empty type (all numbers 0), which is not valid.
class TDX_API DbPropertyType {
 public:
  enum Structure { kNone = 0, kSingle = 1, kArray = 2, kMap = 3 };
  enum Element {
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

  constexpr DbPropertyType() = default;
  constexpr DbPropertyType(int structure, int element, int valueElement = 0)
      : m_structure(structure), m_element(element), m_valueElement(valueElement) {}

  constexpr int structure() const { return m_structure; }
  constexpr int element() const { return m_element; }
  constexpr int valueElement() const { return m_valueElement; }

  // The descriptor of T; T must be one of the 95 value types (checked at compile time).
  template <class T>
  static constexpr DbPropertyType get() {
    static_assert(tdx::isDbValueType<T>, "not a value type of the entity property store");
    using Tr = tdx::DbValueTraits<T>;
    return DbPropertyType(Tr::structure, Tr::element, Tr::element2);
  }

  // True only for the 95 combinations of the value-type table.
  constexpr bool isValid() const {
    return tdx::dbIsValidType(m_structure, m_element, m_valueElement);
  }

  // A new, unset property of this type (a DbPropertyContainer); empty when the type is not
  // valid.
  std::shared_ptr<DbProperty> createProperty() const;

  // For people: "double", "array<string>", "map<int32,property>"; "invalid(s,e,v)" otherwise.
  OdString toString() const;

  constexpr bool operator==(const DbPropertyType& o) const {
    return m_structure == o.m_structure && m_element == o.m_element &&
           m_valueElement == o.m_valueElement;
  }
  constexpr bool operator!=(const DbPropertyType& o) const { return !(*this == o); }

 private:
  int m_structure = 0;
  int m_element = 0;
  int m_valueElement = 0;
};
