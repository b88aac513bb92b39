#pragma once
#include "od/OdString.h"
#include "od/OdTypes.h"
#include "tdx/Export.h"

namespace tdx {

// A value as the property palette shows and edits it: a kind, a payload and state flags.
//
// Flags: bit 0 (kEmpty) says the value is empty, its payload zero; bit 1 (kVaries) says it
// stands for several objects whose values differ, so it cannot be set on anything. A setter
// takes a value only when it is of the kind it expects and neither flag is set (isUsable);
// an empty value of the right kind is how a palette asks to clear an optional field.
//
// Readers: get(x) answers true when the value is of the matching kind and not kVaries; an
// empty value yields its zero payload (empty text, 0, false). Integer and unsigned values
// read into either signedness when the number fits. Nothing converts between text, real and
// boolean: get(OdString&) of a real answers false.
class TDX_API PropertyValue {
 public:
  enum Kind { kText = 0, kReal = 1, kBoolean = 2, kInteger = 3, kUnsigned = 4 };
  enum Flags : OdUInt32 { kEmpty = 1u << 0, kVaries = 1u << 1 };

  // An empty text.
  PropertyValue() noexcept;
  // An empty value of `kind` (payload zero, kEmpty set).
  explicit PropertyValue(Kind kind) noexcept;
  PropertyValue(bool value) noexcept;          // NOLINT: values convert like the payloads they hold
  PropertyValue(double value) noexcept;        // NOLINT
  PropertyValue(const OdChar* text);           // NOLINT: a null pointer gives an empty text value
  PropertyValue(const OdString& text);         // NOLINT
  PropertyValue(int value) noexcept;           // NOLINT: kInteger
  PropertyValue(long value) noexcept;          // NOLINT
  PropertyValue(long long value) noexcept;     // NOLINT
  PropertyValue(unsigned int value) noexcept;  // NOLINT: kUnsigned
  PropertyValue(unsigned long value) noexcept;       // NOLINT
  PropertyValue(unsigned long long value) noexcept;  // NOLINT
  // A narrow string would silently become a boolean.
  PropertyValue(const char*) = delete;

  Kind kind() const noexcept { return m_kind; }
  OdUInt32 flags() const noexcept { return m_flags; }
  void setFlags(OdUInt32 flags) noexcept { m_flags = flags; }
  bool isEmpty() const noexcept { return (m_flags & kEmpty) != 0; }
  bool isVaries() const noexcept { return (m_flags & kVaries) != 0; }
  // Neither kEmpty nor kVaries.
  bool isUsable() const noexcept { return (m_flags & (kEmpty | kVaries)) == 0; }

  bool get(OdString& value) const;
  bool get(double& value) const noexcept;
  bool get(bool& value) const noexcept;
  bool get(int& value) const noexcept;
  bool get(long& value) const noexcept;
  bool get(long long& value) const noexcept;
  bool get(unsigned int& value) const noexcept;
  bool get(unsigned long& value) const noexcept;
  bool get(unsigned long long& value) const noexcept;

  // The raw payloads, whatever the kind and flags.
  const OdString& text() const noexcept { return m_text; }
  double real() const noexcept { return m_real; }
  bool boolean() const noexcept { return m_boolean; }
  long long integer() const noexcept { return m_integer; }
  unsigned long long unsignedInteger() const noexcept { return m_unsigned; }

  void swap(PropertyValue& other) noexcept;

  // Same kind, flags and payload of that kind.
  bool operator==(const PropertyValue& o) const noexcept;
  bool operator!=(const PropertyValue& o) const noexcept { return !(*this == o); }

 private:
  bool readSigned(long long& out, long long lo, long long hi) const noexcept;
  bool readUnsigned(unsigned long long& out, unsigned long long hi) const noexcept;

  Kind m_kind = kText;
  OdUInt32 m_flags = kEmpty;
  OdString m_text;
  double m_real = 0.0;
  bool m_boolean = false;
  long long m_integer = 0;
  unsigned long long m_unsigned = 0;
};

inline void swap(PropertyValue& a, PropertyValue& b) noexcept { a.swap(b); }

}  // namespace tdx
