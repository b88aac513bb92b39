// Positions in XML documents as people count them: line and column.
#include "orvilib/XmlText.h"

#include <pugixml.hpp>

namespace orvilib {
namespace {

// The code point starting at `p` in `bytes` decoded as `encoding`, and how many bytes it
// takes; a truncated or stray unit counts as one character.
struct CodePoint {
  std::uint32_t value;
  std::size_t bytes;
};
CodePoint decodeAt(const std::uint8_t* b, std::size_t size, std::size_t p,
                   pugi::xml_encoding encoding) {
  const std::size_t left = size - p;
  switch (encoding) {
    case pugi::encoding_utf16_le:
    case pugi::encoding_utf16_be: {
      if (left < 2) return {0xFFFD, left};
      auto unit = [&](std::size_t i) -> std::uint32_t {
        return encoding == pugi::encoding_utf16_le ? b[i] | (b[i + 1] << 8)
                                                   : (b[i] << 8) | b[i + 1];
      };
      const std::uint32_t u = unit(p);
      if (u >= 0xD800 && u < 0xDC00 && left >= 4) {
        const std::uint32_t low = unit(p + 2);
        if (low >= 0xDC00 && low < 0xE000)
          return {0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), 4};
      }
      return {u, 2};
    }
    case pugi::encoding_utf32_le:
    case pugi::encoding_utf32_be: {
      if (left < 4) return {0xFFFD, left};
      if (encoding == pugi::encoding_utf32_le)
        return {b[p] | (b[p + 1] << 8) | (b[p + 2] << 16) | (std::uint32_t(b[p + 3]) << 24), 4};
      return {(std::uint32_t(b[p]) << 24) | (b[p + 1] << 16) | (b[p + 2] << 8) | b[p + 3], 4};
    }
    case pugi::encoding_latin1: return {b[p], 1};
    default: {  // UTF-8
      const std::uint8_t c = b[p];
      std::size_t n = c < 0x80           ? 1
                      : (c >> 5) == 0x6  ? 2
                      : (c >> 4) == 0xE  ? 3
                      : (c >> 3) == 0x1E ? 4
                                         : 1;
      if (n > left) n = 1;
      for (std::size_t i = 1; i < n; ++i)
        if ((b[p + i] & 0xC0) != 0x80) n = 1;
      std::uint32_t v = n == 1 ? c : c & (0xFF >> (n + 1));
      for (std::size_t i = 1; i < n; ++i) v = (v << 6) | (b[p + i] & 0x3F);
      return {v, n};
    }
  }
}

std::size_t utf8Length(std::uint32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Line and column (from 1, in characters) of the parse position `offset`. pugixml gives the
// offset in its UTF-8 working copy of the text: the file is decoded until that many UTF-8
// bytes are passed. A byte order mark is not a character of the first line.
}  // namespace

TextPosition textPosition(const std::uint8_t* bytes, std::size_t size, int pugiEncoding,
                          std::ptrdiff_t offset) {
  const auto encoding = static_cast<pugi::xml_encoding>(pugiEncoding);
  std::size_t line = 1, column = 1, passed = 0, p = 0;
  const std::size_t target = offset > 0 ? static_cast<std::size_t>(offset) : 0;
  bool first = true;
  while (p < size && passed < target) {
    const CodePoint c = decodeAt(bytes, size, p, encoding);
    p += c.bytes;
    passed += utf8Length(c.value);
    if (first && c.value == 0xFEFF) {
      first = false;
      continue;
    }
    first = false;
    if (c.value == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

}  // namespace orvilib
