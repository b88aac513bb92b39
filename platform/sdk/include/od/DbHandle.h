#pragma once
#include <functional>

#include "od/OdExport.h"
#include "od/OdString.h"
#include "od/OdTypes.h"

// The persistent 64-bit name of a database object. Zero is the null handle. Handles stay the
// same when a drawing is saved and read again.
class ODSDK_API OdDbHandle {
 public:
  OdDbHandle() = default;
  OdDbHandle(OdUInt64 value) : m_value(value) {}  // NOLINT: handles convert like integers
  // From upper- or lower-case hexadecimal digits; anything else gives the null handle.
  explicit OdDbHandle(const OdString& hex);

  bool isNull() const { return m_value == 0; }
  OdUInt64 value() const { return m_value; }
  operator OdUInt64() const { return m_value; }  // NOLINT
  // Upper-case hexadecimal without leading zeros ("0" for null).
  OdString ascii() const;

  OdDbHandle& operator++() {
    ++m_value;
    return *this;
  }
  bool operator==(const OdDbHandle& o) const { return m_value == o.m_value; }
  bool operator!=(const OdDbHandle& o) const { return m_value != o.m_value; }
  bool operator<(const OdDbHandle& o) const { return m_value < o.m_value; }
  bool operator>(const OdDbHandle& o) const { return m_value > o.m_value; }
  bool operator<=(const OdDbHandle& o) const { return m_value <= o.m_value; }
  bool operator>=(const OdDbHandle& o) const { return m_value >= o.m_value; }
  // Against plain integers (h == 0) without ambiguity.
  bool operator==(OdUInt64 v) const { return m_value == v; }
  bool operator!=(OdUInt64 v) const { return m_value != v; }
  bool operator<(OdUInt64 v) const { return m_value < v; }

 private:
  OdUInt64 m_value = 0;
};

namespace std {
template <>
struct hash<OdDbHandle> {
  size_t operator()(const OdDbHandle& h) const noexcept { return std::hash<OdUInt64>()(h.value()); }
};
}  // namespace std
