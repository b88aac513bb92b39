#pragma once
#include "od/OdString.h"
#include "oa/Export.h"
#include "tdx/PropertyValue.h"

namespace oa {

// The value type of a property definition. One object per kind, reached through the kind's
// getType(), e.g. oa::PropType::Real::getType(); compare them by pointer or by kind().
class OA_API PropType {
 public:
  enum Kind { kString, kReal, kBoolean, kInteger, kUnsigned, kEnumeration };

  struct OA_API String {
    static const PropType* getType();
  };
  struct OA_API Real {
    static const PropType* getType();
  };
  struct OA_API Boolean {
    static const PropType* getType();
  };
  struct OA_API Integer {
    static const PropType* getType();
  };
  struct OA_API Unsigned {
    static const PropType* getType();
  };
  // Values are one of the labelled choices of the definition's EnumerationAttribute.
  struct OA_API Enumeration {
    static const PropType* getType();
  };

  PropType(const PropType&) = delete;
  PropType& operator=(const PropType&) = delete;

  Kind kind() const { return m_kind; }
  // "String", "Real", "Boolean", "Integer", "Unsigned", "Enumeration".
  const OdChar* name() const { return m_name; }
  // Whether a value of that kind can stand for this type: text for String; real for Real;
  // boolean for Boolean; integer for Integer; unsigned, or integer, for Unsigned; integer,
  // unsigned or text for Enumeration. Flags are not looked at.
  bool fits(tdx::PropertyValue::Kind valueKind) const;

 private:
  PropType(Kind kind, const OdChar* name) : m_kind(kind), m_name(name) {}
  Kind m_kind;
  const OdChar* m_name;
};

}  // namespace oa
