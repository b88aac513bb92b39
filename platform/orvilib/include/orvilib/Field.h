#pragma once

// Field tables: every object class describes its fields once, as data, and generic code
// walks these tables for the storage schema, loading, saving, copying between libraries
// (references resolved by key, lengths converted), field-by-field comparison and
// exchange formats. A class lists only the fields it declares; ClassInfo::allFields()
// adds the inherited ones, root class first.

#include <cstdint>
#include <optional>
#include <type_traits>
#include <vector>

#include "od/OdString.h"
#include "orvilib/Export.h"
#include "orvilib/Types.h"

class OdRxClass;

namespace orvilib {

class Object;

// How a field is stored in memory (the C++ type of its member) and in the file.
enum class FieldKind : std::uint8_t {
  kText,          // OdString                         TEXT NOT NULL
  kOptText,       // std::optional<OdString>          TEXT NULL
  kInt,           // int (enumerations too)           INTEGER NOT NULL
  kOptInt,        // std::optional<int>               INTEGER NULL
  kUInt,          // unsigned int                     INTEGER NOT NULL
  kOptUInt,       // std::optional<unsigned int>      INTEGER NULL
  kBool,          // bool                             INTEGER NOT NULL
  kOptBool,       // std::optional<bool>              INTEGER NULL
  kDouble,        // double                           REAL NOT NULL
  kOptDouble,     // std::optional<double>            REAL NULL
  kDoubleList,    // std::vector<double>              BLOB (little-endian IEEE doubles)
  kPattern,       // Pattern                          five columns <name>_type ... _cross
  kPropertyType,  // PropertyType                     three columns
  kRef,           // Ref                              INTEGER REFERENCES target
  kRefList,       // RefList (ordered)                child table (owner, position, target)
  kPlies,         // Lazy<std::vector<Ply>>           child table (owner, position, ...)
  kCustomValues,  // Lazy<CustomValueMap>             child table (owner, property, value)
};

enum FieldFlag : unsigned {
  kKeyField = 1u,       // part of the class's unique key
  kLengthField = 2u,    // a length in the library's unit: converted between libraries
  kRequiredField = 4u,  // a reference that must name an object (NOT NULL)
};

struct Field {
  const char* name;  // column and attribute name; unique within a class's allFields()
  FieldKind kind;
  unsigned flags;
  ObjectType target;              // kRef, kRefList: class of the referenced objects
  void* (*storage)(Object& obj);  // the member that holds the value

  bool isKey() const { return (flags & kKeyField) != 0; }
  bool isLength() const { return (flags & kLengthField) != 0; }
  bool isRequired() const { return (flags & kRequiredField) != 0; }
  // Lives in a table of its own and is loaded on first use.
  bool isCollection() const {
    return kind == FieldKind::kRefList || kind == FieldKind::kPlies ||
           kind == FieldKind::kCustomValues;
  }
  // Columns in the owner's table.
  int columnCount() const;
};

// The member behind a field, typed by the caller. REQUIRES: T matches field.kind.
template <class T>
T& fieldValue(Object& obj, const Field& field) {
  return *static_cast<T*>(field.storage(obj));
}
template <class T>
const T& fieldValue(const Object& obj, const Field& field) {
  return *static_cast<const T*>(field.storage(const_cast<Object&>(obj)));
}

// For a field that holds one value (every kind but kRef and the collections): calls
// fn(static_cast<T*>(nullptr)) with T the member type, and returns true. Returns false
// for the other kinds. Lets generic code copy or compare such fields in one place:
//   withValueType(f.kind, [&](auto* t) { using T = std::remove_pointer_t<decltype(t)>; ... });
template <class F>
bool withValueType(FieldKind kind, F&& fn) {
  switch (kind) {
    case FieldKind::kText: fn(static_cast<OdString*>(nullptr)); return true;
    case FieldKind::kOptText: fn(static_cast<std::optional<OdString>*>(nullptr)); return true;
    case FieldKind::kInt: fn(static_cast<int*>(nullptr)); return true;
    case FieldKind::kOptInt: fn(static_cast<std::optional<int>*>(nullptr)); return true;
    case FieldKind::kUInt: fn(static_cast<unsigned int*>(nullptr)); return true;
    case FieldKind::kOptUInt: fn(static_cast<std::optional<unsigned int>*>(nullptr)); return true;
    case FieldKind::kBool: fn(static_cast<bool*>(nullptr)); return true;
    case FieldKind::kOptBool: fn(static_cast<std::optional<bool>*>(nullptr)); return true;
    case FieldKind::kDouble: fn(static_cast<double*>(nullptr)); return true;
    case FieldKind::kOptDouble: fn(static_cast<std::optional<double>*>(nullptr)); return true;
    case FieldKind::kDoubleList: fn(static_cast<std::vector<double>*>(nullptr)); return true;
    case FieldKind::kPattern: fn(static_cast<Pattern*>(nullptr)); return true;
    case FieldKind::kPropertyType: fn(static_cast<PropertyType*>(nullptr)); return true;
    default: return false;
  }
}

// What people call an object (reports, messages): its first key field when that is a text;
// when it is a reference (a profile's profile name), the name of the object it names,
// which is loaded if need be (raises as loading does). Empty when there is none.
ORVILIB_API OdString displayName(const Object& obj);

// Storage accessor for a member: ORVILIB_MEMBER(Material, m_name).
template <class C, class M, M C::*P>
void* memberStorage(Object& obj) {
  return &(static_cast<C&>(obj).*P);
}
#define ORVILIB_MEMBER(Class, member) \
  &::orvilib::memberStorage<Class, decltype(Class::member), &Class::member>

// One object class: its type number, names, table, parent and declared fields.
class ORVILIB_API ClassInfo {
 public:
  ClassInfo(ObjectType type, const char* name, const char* table, ObjectType parent,
            Object* (*create)(), OdRxClass* (*desc)(), std::vector<Field> fields);

  ObjectType type() const { return m_type; }
  const char* name() const { return m_name; }
  // The class's own table; null for a class that declares no stored field.
  const char* table() const { return m_table; }
  const std::vector<Field>& fields() const { return m_fields; }
  OdRxClass* desc() const { return m_desc(); }
  bool isAbstract() const { return m_create == nullptr; }
  // A new, empty object of this class (no library). REQUIRES: !isAbstract().
  Object* create() const { return m_create(); }

  const ClassInfo* parent() const { return m_parentInfo; }
  // The first class of the family: it holds the ids, the key and the kind column.
  const ClassInfo& root() const { return *m_root; }
  bool isRoot() const { return m_root == this; }
  // Whether the family has more than one class (then the root table has a kind column).
  bool hasKind() const { return m_root->m_familySize > 1; }
  // This class, then its parents up to the root, in root-first order.
  const std::vector<const ClassInfo*>& chain() const { return m_chain; }
  // Inherited and own fields, root class first.
  const std::vector<const Field*>& allFields() const { return m_allFields; }
  const Field* field(const char* name) const;
  // The key fields, in table order.
  const std::vector<const Field*>& keyFields() const { return m_keyFields; }
  bool derivesFrom(const ClassInfo& other) const;
  // Whether the kind is part of the family's key (assets: a name within its kind).
  bool kindInKey() const { return m_root->m_kindInKey; }
  ClassInfo& setKindInKey() {
    m_kindInKey = true;
    return *this;
  }
  // Concrete classes deriving from this one (itself included when concrete).
  const std::vector<const ClassInfo*>& concreteClasses() const { return m_concrete; }

  // Every class, in type-number order; lookup by number (null for an unknown number).
  static const std::vector<const ClassInfo*>& all();
  static const ClassInfo* find(int type);
  static const ClassInfo& get(ObjectType type);  // REQUIRES: a known type

 private:
  friend class ClassRegistry;
  ObjectType m_type;
  const char* m_name;
  const char* m_table;
  ObjectType m_parent;
  Object* (*m_create)();
  OdRxClass* (*m_desc)();
  std::vector<Field> m_fields;

  const ClassInfo* m_parentInfo = nullptr;
  const ClassInfo* m_root = this;
  int m_familySize = 1;
  bool m_kindInKey = false;
  std::vector<const ClassInfo*> m_chain;
  std::vector<const Field*> m_allFields;
  std::vector<const Field*> m_keyFields;
  std::vector<const ClassInfo*> m_concrete;
};

}  // namespace orvilib
