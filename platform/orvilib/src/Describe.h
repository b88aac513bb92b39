#pragma once

// Shorthands for the field tables in the class sources.

#include "orvilib/Field.h"
#include "orvilib/Object.h"

namespace orvilib {

template <class T>
Object* newObject() {
  return new ZrRxObjectImpl<T>();
}

}  // namespace orvilib

// A field stored in member m_<nm> of Class.
#define ORVILIB_FIELD(Class, nm, kind, flags) \
  ::orvilib::Field { #nm, ::orvilib::FieldKind::kind, flags, ::orvilib::kUnknownObject, ORVILIB_MEMBER(Class, m_##nm) }
// A field under another name than its member's.
#define ORVILIB_FIELD_AS(Class, name, member, kind, flags) \
  ::orvilib::Field { name, ::orvilib::FieldKind::kind, flags, ::orvilib::kUnknownObject, ORVILIB_MEMBER(Class, member) }
// A reference (kRef or kRefList) to objects of class `target`.
#define ORVILIB_LINK(Class, name, member, kind, target, flags) \
  ::orvilib::Field { name, ::orvilib::FieldKind::kind, flags, ::orvilib::target, ORVILIB_MEMBER(Class, member) }

// The class registration: a concrete class with a table, an abstract class, and a class
// without stored fields of its own.
#define ORVILIB_CLASS(Class, table, parent, ...)                                          \
  ::orvilib::ClassInfo(::orvilib::k##Class, #Class, table, parent, &::orvilib::newObject<Class>, \
                       &Class::desc, std::vector<::orvilib::Field>{__VA_ARGS__})
#define ORVILIB_ABSTRACT_CLASS(Class, table, parent, ...)                                 \
  ::orvilib::ClassInfo(::orvilib::k##Class, #Class, table, parent, nullptr, &Class::desc,  \
                       std::vector<::orvilib::Field>{__VA_ARGS__})
