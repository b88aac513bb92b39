#include "TextCells.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdio>

namespace orvidb {
namespace {

// Cells of one code point: 0 for combining marks and other zero-width characters, 2 for wide
// and full-width East Asian ones, else 1.
std::size_t cells(UChar32 c) {
  if (c == 0x200B || (c >= 0x1160 && c <= 0x11FF)) return 0;
  const int category = u_charType(c);
  if (category == U_NON_SPACING_MARK || category == U_ENCLOSING_MARK || category == U_FORMAT_CHAR)
    return 0;
  const int width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
  return width == U_EA_WIDE || width == U_EA_FULLWIDTH ? 2 : 1;
}

// Walks the text by code points: f(begin, length, code point), the code point negative for a
// byte that starts no UTF-8 sequence.
template <class F>
void eachCodePoint(const std::string& s, F f) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const int32_t n = static_cast<int32_t>(s.size());
  int32_t i = 0;
  while (i < n) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(p, i, n, c);
    if (!f(start, i - start, c)) return;
  }
}

}  // namespace

std::string visible(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  eachCodePoint(utf8, [&](int32_t start, int32_t length, UChar32 c) {
    char buf[8];
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0) {
      for (int32_t k = 0; k < length; ++k) {
        std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(utf8[start + k]));
        out += buf;
      }
    } else if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(c));  // c < 0xA0 here
      out += buf;
    } else {
      out.append(utf8, static_cast<std::size_t>(start), static_cast<std::size_t>(length));
    }
    return true;
  });
  return out;
}

std::size_t displayWidth(const std::string& utf8) {
  std::size_t width = 0;
  eachCodePoint(utf8, [&](int32_t, int32_t, UChar32 c) {
    width += c < 0 ? 1 : cells(c);
    return true;
  });
  return width;
}

std::string cutToWidth(const std::string& utf8, std::size_t width) {
  if (displayWidth(utf8) <= width) return utf8;
  if (width == 0) return std::string();
  std::size_t used = 0, end = 0;
  eachCodePoint(utf8, [&](int32_t start, int32_t length, UChar32 c) {
    const std::size_t w = c < 0 ? 1 : cells(c);
    if (used + w > width - 1) return false;  // one cell for the ellipsis
    used += w;
    end = static_cast<std::size_t>(start + length);
    return true;
  });
  return utf8.substr(0, end) + "\u2026";
}

std::string padToWidth(const std::string& utf8, std::size_t width) {
  const std::size_t w = displayWidth(utf8);
  return w >= width ? utf8 : utf8 + std::string(width - w, ' ');
}

}  // namespace orvidb
