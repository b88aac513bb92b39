/*
 * Implements the UUID value type. Name-based generation feeds a name space and name to libuuid's
 * SHA-1 generator. fromString parses narrow and wide text through one shared parser, which fills a
 * local byte array before anything is written to the result. toString writes the lowercase dashed
 * form back. Equality, ordering and hashing all work on the 16 bytes alone.
 */
#include "zrutils/UUID.h"

#include <uuid/uuid.h>

#include <cstring>
#include <string>

namespace ut {

// Constant-initialised, so modules may use it from their own static initialisers.
const UUID UUID::s_cURLNameSpace(UUID::Bytes{0x6b, 0xa7, 0xb8, 0x11, 0x9d, 0xad, 0x11, 0xd1, 0x80,
                                             0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8});

UUID UUID::generate(const UUID& nameSpace, const char* name) {
  // strlen is never called on null; the length overload then substitutes the empty string.
  return generate(nameSpace, name, name ? std::strlen(name) : 0);
}

UUID UUID::generate(const UUID& nameSpace, const char* name, std::size_t length) {
  static_assert(sizeof(uuid_t) == sizeof(Bytes), "uuid_t is 16 bytes");
  uuid_t ns;
  uuid_t out;
  std::memcpy(ns, nameSpace.m_bytes.data(), sizeof ns);
  // A null name becomes the empty string with length 0, whatever length the caller gave.
  uuid_generate_sha1(out, ns, name ? name : "", name ? length : 0);
  Bytes bytes;
  std::memcpy(bytes.data(), out, bytes.size());
  return UUID(bytes);
}

UUID UUID::generate(const UUID& nameSpace, const OdString& name) {
  // The UTF-8 bytes are what get hashed, so a wide name and its UTF-8 narrow form give the same
  // UUID.
  const std::string utf8 = name.toUtf8();
  return generate(nameSpace, utf8.data(), utf8.size());
}

namespace {

// Returns -1 for any non-hex code, including the 0xFFFF that the wide parser substitutes for
// non-ASCII characters.
int hexValue(unsigned c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Shared by the narrow and wide parsers: `at(i)` gives the code of character i.
template <class CharAt>
bool parse(std::size_t length, CharAt at, UUID::Bytes& bytes) {
  std::size_t first = 0;
  // Length alone picks the form: 38 means braced and 36 bare, so a braced text starts reading at
  // index 1.
  if (length == 38) {
    if (at(0) != '{' || at(37) != '}') return false;
    first = 1;
  } else if (length != 36) {
    return false;
  }
  std::size_t pos = first;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Dashes come before bytes 4, 6, 8 and 10, giving the 8-4-4-4-12 grouping; pos ends at
    // first+36, so at() never reads past the checked length.
    if (i == 4 || i == 6 || i == 8 || i == 10) {
      if (at(pos) != '-') return false;
      ++pos;
    }
    const int hi = hexValue(at(pos));
    const int lo = hexValue(at(pos + 1));
    if (hi < 0 || lo < 0) return false;
    // E.g. "c8" gives 12*16+8 = 200.
    bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    pos += 2;
  }
  return true;
}

}  // namespace

bool UUID::fromString(const char* text, UUID& out) {
  if (!text) return false;
  Bytes bytes;
  const std::size_t length = std::strlen(text);
  if (!parse(
          length,
          [text](std::size_t i) {
            return static_cast<unsigned>(static_cast<unsigned char>(text[i]));
          },
          bytes))
    return false;
  out = UUID(bytes);
  return true;
}

bool UUID::fromString(const OdString& text, UUID& out) {
  Bytes bytes;
  const OdChar* s = text.c_str();
  // Wide characters outside ASCII can never match: map them to a code no rule accepts.
  auto at = [s](std::size_t i) {
    const auto c = static_cast<std::uint32_t>(s[i]);
    return c < 0x80 ? static_cast<unsigned>(c) : 0xFFFFu;
  };
  if (!parse(static_cast<std::size_t>(text.getLength()), at, bytes)) return false;
  out = UUID(bytes);
  return true;
}

OdString UUID::toString() const {
  static const char kHex[] = "0123456789abcdef";
  // 36 characters plus the terminating NUL.
  char text[37];
  std::size_t pos = 0;
  for (std::size_t i = 0; i < m_bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text[pos++] = '-';
    text[pos++] = kHex[m_bytes[i] >> 4];
    text[pos++] = kHex[m_bytes[i] & 0x0f];
  }
  text[pos] = '\0';
  return OdString(text);
}

bool UUID::isNull() const noexcept {
  for (std::uint8_t b : m_bytes)
    if (b) return false;
  return true;
}

std::size_t UUID::hash() const noexcept {
  // The bytes of a name-based or random UUID are already well mixed; fold them (FNV-1a).
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint8_t b : m_bytes) {
    h ^= b;
    h *= 1099511628211ull;
  }
  return static_cast<std::size_t>(h);
}

}  // namespace ut
