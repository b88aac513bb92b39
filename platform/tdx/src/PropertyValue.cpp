/*
 * Holds one typed property value (text, real, boolean, signed or unsigned integer), tagged by a
 * kind and by flags that can mark it empty or varying. Constructors pick the kind from the
 * argument's C++ type. Each get overload returns the value only when the kind matches and the
 * value does not vary, and gives zero, false or empty text for an empty value. Integer getters go
 * through readSigned and readUnsigned, which accept either integer kind and reject values outside
 * the target type's range.
 */
#include "tdx/PropertyValue.h"

#include <limits>
#include <utility>

namespace tdx {

PropertyValue::PropertyValue() noexcept = default;

// Marks the value empty, so its getters succeed and yield zero, false or empty text instead of
// failing.
PropertyValue::PropertyValue(Kind kind) noexcept : m_kind(kind), m_flags(kEmpty) {}

PropertyValue::PropertyValue(bool value) noexcept
    : m_kind(kBoolean), m_flags(0), m_boolean(value) {}

PropertyValue::PropertyValue(double value) noexcept : m_kind(kReal), m_flags(0), m_real(value) {}

PropertyValue::PropertyValue(const OdChar* text) : m_kind(kText), m_flags(0), m_text(text) {}

PropertyValue::PropertyValue(const OdString& text) : m_kind(kText), m_flags(0), m_text(text) {}

// Every signed argument type gives kInteger and every unsigned one gives kUnsigned, so
// PropertyValue(5u) is unsigned; the integer getters still read either kind when the value fits.
PropertyValue::PropertyValue(int value) noexcept : m_kind(kInteger), m_flags(0), m_integer(value) {}
PropertyValue::PropertyValue(long value) noexcept
    : m_kind(kInteger), m_flags(0), m_integer(value) {}
PropertyValue::PropertyValue(long long value) noexcept
    : m_kind(kInteger), m_flags(0), m_integer(value) {}
PropertyValue::PropertyValue(unsigned int value) noexcept
    : m_kind(kUnsigned), m_flags(0), m_unsigned(value) {}
PropertyValue::PropertyValue(unsigned long value) noexcept
    : m_kind(kUnsigned), m_flags(0), m_unsigned(value) {}
PropertyValue::PropertyValue(unsigned long long value) noexcept
    : m_kind(kUnsigned), m_flags(0), m_unsigned(value) {}

// Leaves `value` untouched when returning false, which happens on a different kind or a varying
// value.
bool PropertyValue::get(OdString& value) const {
  if (m_kind != kText || isVaries()) return false;
  value = isEmpty() ? OdString() : m_text;
  return true;
}

bool PropertyValue::get(double& value) const noexcept {
  if (m_kind != kReal || isVaries()) return false;
  value = isEmpty() ? 0.0 : m_real;
  return true;
}

bool PropertyValue::get(bool& value) const noexcept {
  if (m_kind != kBoolean || isVaries()) return false;
  value = isEmpty() ? false : m_boolean;
  return true;
}

// Shared by the signed getters, with lo and hi set to the target type's limits. An unsigned value
// needs only the upper check; e.g. kUnsigned 3000000000 read as int fails against hi 2147483647,
// but read as long long succeeds.
bool PropertyValue::readSigned(long long& out, long long lo, long long hi) const noexcept {
  if (isVaries()) return false;
  if (m_kind == kInteger) {
    const long long v = isEmpty() ? 0 : m_integer;
    if (v < lo || v > hi) return false;
    out = v;
    return true;
  }
  if (m_kind == kUnsigned) {
    const unsigned long long v = isEmpty() ? 0 : m_unsigned;
    if (v > static_cast<unsigned long long>(hi)) return false;
    out = static_cast<long long>(v);
    return true;
  }
  return false;
}

// A negative kInteger is refused before the cast, which would otherwise turn -1 into the largest
// unsigned value.
bool PropertyValue::readUnsigned(unsigned long long& out, unsigned long long hi) const noexcept {
  if (isVaries()) return false;
  if (m_kind == kUnsigned) {
    const unsigned long long v = isEmpty() ? 0 : m_unsigned;
    if (v > hi) return false;
    out = v;
    return true;
  }
  if (m_kind == kInteger) {
    const long long v = isEmpty() ? 0 : m_integer;
    if (v < 0 || static_cast<unsigned long long>(v) > hi) return false;
    out = static_cast<unsigned long long>(v);
    return true;
  }
  return false;
}

// The range was checked in readSigned, so this narrowing cast cannot truncate.
bool PropertyValue::get(int& value) const noexcept {
  long long v;
  if (!readSigned(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()))
    return false;
  value = static_cast<int>(v);
  return true;
}
bool PropertyValue::get(long& value) const noexcept {
  long long v;
  if (!readSigned(v, std::numeric_limits<long>::min(), std::numeric_limits<long>::max()))
    return false;
  value = static_cast<long>(v);
  return true;
}
bool PropertyValue::get(long long& value) const noexcept {
  return readSigned(value, std::numeric_limits<long long>::min(),
                    std::numeric_limits<long long>::max());
}
bool PropertyValue::get(unsigned int& value) const noexcept {
  unsigned long long v;
  if (!readUnsigned(v, std::numeric_limits<unsigned int>::max())) return false;
  value = static_cast<unsigned int>(v);
  return true;
}
bool PropertyValue::get(unsigned long& value) const noexcept {
  unsigned long long v;
  if (!readUnsigned(v, std::numeric_limits<unsigned long>::max())) return false;
  value = static_cast<unsigned long>(v);
  return true;
}
bool PropertyValue::get(unsigned long long& value) const noexcept {
  return readUnsigned(value, std::numeric_limits<unsigned long long>::max());
}

// Swaps every payload member, not only the active one.
void PropertyValue::swap(PropertyValue& other) noexcept {
  std::swap(m_kind, other.m_kind);
  std::swap(m_flags, other.m_flags);
  std::swap(m_text, other.m_text);
  std::swap(m_real, other.m_real);
  std::swap(m_boolean, other.m_boolean);
  std::swap(m_integer, other.m_integer);
  std::swap(m_unsigned, other.m_unsigned);
}

// Kinds and flags must match first, so int 5 and unsigned 5 are unequal, as are an empty and a set
// value; after that only the member of the shared kind is compared.
bool PropertyValue::operator==(const PropertyValue& o) const noexcept {
  if (m_kind != o.m_kind || m_flags != o.m_flags) return false;
  switch (m_kind) {
    case kText: return m_text == o.m_text;
    case kReal: return m_real == o.m_real;
    case kBoolean: return m_boolean == o.m_boolean;
    case kInteger: return m_integer == o.m_integer;
    case kUnsigned: return m_unsigned == o.m_unsigned;
  }
  // Reached only for a kind outside the five cases.
  return false;
}

}  // namespace tdx
