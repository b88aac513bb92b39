#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "od/OdString.h"
#include "zrutils/Export.h"

namespace ut {

// A 128-bit UUID held as its 16 bytes in network order (the order of the text form).
// The default value is the nil UUID. Values compare and hash by their bytes; the order is
// the one of the text form (and of libuuid's uuid_compare).
class ZRUTILS_API UUID {
 public:
  using Bytes = std::array<std::uint8_t, 16>;

  // The RFC 4122 name space for URLs, 6ba7b811-9dad-11d1-80b4-00c04fd430c8.
  static const UUID s_cURLNameSpace;

  constexpr UUID() noexcept : m_bytes{} {}
  constexpr explicit UUID(const Bytes& bytes) noexcept : m_bytes(bytes) {}

  // Name-based UUID, version 5 (SHA-1) of RFC 4122: the same name space and name give the
  // same UUID in every run and on every machine (`uuidgen --sha1`). `name` is taken as its
  // bytes up to the terminating NUL; a null name counts as the empty name.
  static UUID generate(const UUID& nameSpace, const char* name);
  static UUID generate(const UUID& nameSpace, const char* name, std::size_t length);
  // The same for a wide name, hashed as its UTF-8 bytes.
  static UUID generate(const UUID& nameSpace, const OdString& name);

  // Parses the 8-4-4-4-12 hexadecimal form, either letter case, optionally in braces.
  // Returns false and leaves `out` unchanged on any other text (null or empty included).
  static bool fromString(const char* text, UUID& out);
  static bool fromString(const OdString& text, UUID& out);

  // Lowercase 8-4-4-4-12 form, e.g. "6ba7b811-9dad-11d1-80b4-00c04fd430c8".
  OdString toString() const;

  bool isNull() const noexcept;
  const Bytes& bytes() const noexcept { return m_bytes; }
  std::size_t hash() const noexcept;

  friend bool operator==(const UUID& a, const UUID& b) noexcept { return a.m_bytes == b.m_bytes; }
  friend bool operator!=(const UUID& a, const UUID& b) noexcept { return a.m_bytes != b.m_bytes; }
  friend bool operator<(const UUID& a, const UUID& b) noexcept { return a.m_bytes < b.m_bytes; }
  friend bool operator>(const UUID& a, const UUID& b) noexcept { return b < a; }
  friend bool operator<=(const UUID& a, const UUID& b) noexcept { return !(b < a); }
  friend bool operator>=(const UUID& a, const UUID& b) noexcept { return !(a < b); }

 private:
  Bytes m_bytes;
};

}  // namespace ut

namespace std {
template <>
struct hash<ut::UUID> {
  size_t operator()(const ut::UUID& u) const noexcept { return u.hash(); }
};
}  // namespace std
