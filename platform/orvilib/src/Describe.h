#pragma once

// Shorthands for the field tables in the class sources.

#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "orvilib/Composition.h"
#include "orvilib/Field.h"
#include "orvilib/Material.h"
#include "orvilib/PropertyModel.h"
#include "orvilib/Object.h"

namespace orvilib {

template <class T>
Object* newObject() {
  return new ZrRxObjectImpl<T>();
}

// The member type each field kind is read and written as (Field.h): a table entry whose kind
// does not fit its member does not compile.
template <FieldKind K>
struct KindMember;
// clang-format off
template <> struct KindMember<FieldKind::kText> { using type = OdString; };
template <> struct KindMember<FieldKind::kOptText> { using type = std::optional<OdString>; };
template <> struct KindMember<FieldKind::kInt> { using type = int; };
template <> struct KindMember<FieldKind::kOptInt> { using type = std::optional<int>; };
template <> struct KindMember<FieldKind::kUInt> { using type = unsigned int; };
template <> struct KindMember<FieldKind::kOptUInt> { using type = std::optional<unsigned int>; };
template <> struct KindMember<FieldKind::kBool> { using type = bool; };
template <> struct KindMember<FieldKind::kOptBool> { using type = std::optional<bool>; };
template <> struct KindMember<FieldKind::kDouble> { using type = double; };
template <> struct KindMember<FieldKind::kOptDouble> { using type = std::optional<double>; };
template <> struct KindMember<FieldKind::kDoubleList> { using type = std::vector<double>; };
template <> struct KindMember<FieldKind::kPattern> { using type = Pattern; };
template <> struct KindMember<FieldKind::kPropertyType> { using type = PropertyType; };
template <> struct KindMember<FieldKind::kRef> { using type = Ref; };
template <> struct KindMember<FieldKind::kRefList> { using type = RefList; };
template <> struct KindMember<FieldKind::kPlies> { using type = Plies; };
template <> struct KindMember<FieldKind::kCustomValues> { using type = CustomValues; };
// clang-format on

// An enumeration stored as int is read and written through an int.
template <class M, class = void>
struct AsStored {
  using type = M;
};
template <class M>
struct AsStored<M, std::enable_if_t<std::is_enum<M>::value>> {
  using type = std::conditional_t<std::is_same<std::underlying_type_t<M>, int>::value, int, M>;
};

// A class's registration; the fields follow the parent so that a class without fields of its
// own needs no empty argument.
template <class... F>
ClassInfo describeClass(ObjectType type, const char* name, const char* table, Object* (*creator)(),
                        OdRxClass* (*rxClass)(), ObjectType parent, F&&... fields) {
  return ClassInfo(type, name, table, parent, creator, rxClass,
                   std::vector<Field>{std::forward<F>(fields)...});
}

template <FieldKind K, class M>
constexpr FieldKind checkedKind() {
  static_assert(std::is_same<typename AsStored<M>::type, typename KindMember<K>::type>::value,
                "the field kind does not fit the member's type");
  return K;
}

}  // namespace orvilib

// A field stored in member m_<nm> of Class.
#define ORVILIB_FIELD(Class, nm, kind, flags)                                                    \
  ::orvilib::Field {                                                                             \
#nm, ::orvilib::checkedKind < ::orvilib::FieldKind::kind, decltype(Class::m_##nm)>(), flags, \
        ::orvilib::kUnknownObject, ORVILIB_MEMBER(Class, m_##nm)                                 \
  }
// A reference (kRef or kRefList) to objects of class `target`.
#define ORVILIB_LINK(Class, name, member, kind, target, flags)                                  \
  ::orvilib::Field {                                                                            \
    name, ::orvilib::checkedKind<::orvilib::FieldKind::kind, decltype(Class::member)>(), flags, \
        ::orvilib::target, ORVILIB_MEMBER(Class, member)                                        \
  }

// The class registration, `(Class, table, parent, fields...)`: a concrete class, and an
// abstract class (no objects of its own). A class may have no fields of its own.
#define ORVILIB_CLASS(Class, table, ...)                                                     \
  ::orvilib::describeClass(::orvilib::k##Class, #Class, table, &::orvilib::newObject<Class>, \
                           &Class::desc, __VA_ARGS__)
#define ORVILIB_ABSTRACT_CLASS(Class, table, ...) \
  ::orvilib::describeClass(::orvilib::k##Class, #Class, table, nullptr, &Class::desc, __VA_ARGS__)
