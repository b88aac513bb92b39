/*
 * Shared helpers for XML import and export: unit and class names, number text, parsing, and checks
 * that text can be carried by XML. The parsers trim blanks, accept a leading '+', reject trailing
 * text and NaN, and leave `out` untouched on failure. Text must be UTF-8 with no control
 * characters other than tab, line feed and carriage return, and without U+FFFE or U+FFFF.
 * AttrWriter appends attributes to the element given to begin and reports text XML cannot carry
 * against its owner object.
 */
#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "MergeFields.h"
#include "XmlFormat.h"

namespace orvilib {
namespace xml {

const char* const kPatternParts[5] = {"type", "name", "scale", "angle", "cross"};
const char* const kTypeParts[3] = {"structure", "element", "value_element"};
const char* const kNotUtf8 = "is not valid UTF-8";
const char* const kCannotCarry = "holds a character XML cannot carry";

// Every unit other than kInch is written as Millimeter.
const char* unitName(LibraryUnit unit) { return unit == kInch ? "Inch" : "Millimeter"; }

// The match is exact and case-sensitive; any other name gives -1.
int unitFromName(const char* text) {
  if (std::strcmp(text, "Inch") == 0) return kInch;
  if (std::strcmp(text, "Millimeter") == 0) return kMillimeter;
  return -1;
}

// The map is built on first use from ClassInfo::all(), and its keys view the names the classes
// return. An unknown name gives null.
const ClassInfo* classByName(const char* name) {
  // Looked up once per element of a document.
  static const std::unordered_map<std::string_view, const ClassInfo*> byName = [] {
    std::unordered_map<std::string_view, const ClassInfo*> m;
    for (const ClassInfo* c : ClassInfo::all()) m.emplace(c->name(), c);
    return m;
  }();
  auto it = byName.find(name);
  return it == byName.end() ? nullptr : it->second;
}

// std::to_chars writes the shortest text that reads back as the same double, so 0.1 becomes "0.1".
std::string formatDouble(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string formatDoubles(const std::vector<double>& v) {
  std::string s;
  for (double d : v) {
    if (!s.empty()) s += ' ';
    s += formatDouble(d);
  }
  return s;
}

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The text without surrounding blanks, as [b, e).
void trim(const char*& b, const char*& e) {
  while (b < e && isBlank(*b)) ++b;
  while (e > b && isBlank(e[-1])) --e;
}

// Parses the whole of [b, e) as one double. For example, "+2.5" gives 2.5, while "+-1", an empty
// range, trailing text and NaN all fail; infinity passes.
bool parseDoubleRange(const char* b, const char* e, double& out) {
  if (b < e && *b == '+') {  // from_chars takes no sign but '-'
    ++b;
    if (b < e && *b == '-') return false;
  }
  if (b == e) return false;
  double v = 0.0;
  auto r = std::from_chars(b, e, v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != e || std::isnan(v)) return false;
  out = v;
  return true;
}
}  // namespace

bool parseDouble(const char* text, double& out) {
  const char* b = text;
  const char* e = text + std::strlen(text);
  trim(b, e);
  return parseDoubleRange(b, e, out);
}

// Splits the text on blanks, so an all-blank text gives an empty vector. One bad number fails the
// whole text.
bool parseDoubles(const char* text, std::vector<double>& out) {
  std::vector<double> values;
  const char* p = text;
  const char* end = text + std::strlen(text);
  while (p < end) {
    while (p < end && isBlank(*p)) ++p;
    if (p == end) break;
    const char* q = p;
    while (q < end && !isBlank(*q)) ++q;
    double v;
    if (!parseDoubleRange(p, q, v)) return false;
    values.push_back(v);
    p = q;
  }
  out = std::move(values);
  return true;
}

// Reads base 10 only. A value outside [min, max], or outside the range of long long, fails.
bool parseInteger(const char* text, long long min, long long max, long long& out) {
  const char* b = text;
  const char* e = text + std::strlen(text);
  trim(b, e);
  if (b < e && *b == '+') {
    ++b;
    if (b < e && *b == '-') return false;
  }
  if (b == e) return false;
  long long v = 0;
  auto r = std::from_chars(b, e, v, 10);
  if (r.ec != std::errc() || r.ptr != e || v < min || v > max) return false;
  out = v;
  return true;
}

// Only "true", "false", "1" and "0" are accepted after trimming, and case matters.
bool parseBool(const char* text, bool& out) {
  const char* b = text;
  const char* e = text + std::strlen(text);
  trim(b, e);
  const std::string s(b, e);
  if (s == "true" || s == "1") {
    out = true;
    return true;
  }
  if (s == "false" || s == "0") {
    out = false;
    return true;
  }
  return false;
}

bool isXmlText(const OdString& text) {
  const OdChar* s = text.c_str();
  for (int i = 0; i < text.getLength(); ++i) {
    const unsigned long c = static_cast<unsigned long>(s[i]);
    if ((c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF)
      return false;
  }
  return true;
}

// Returns null when the bytes are UTF-8 that XML can carry. Otherwise it returns kCannotCarry for
// a disallowed control character or U+FFFE/U+FFFF, and kNotUtf8 for any other fault.
const char* xmlUtf8Fault(const char* text, std::size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const auto* const end = p + size;
  while (p < end) {
    // Most text is printable ASCII: eight bytes at a time while every one is in 0x20..0x7F.
    while (end - p >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p, 8);
      // Subtracting 0x20 borrows into the high bit of any byte below 0x20; for example, a tab 0x09
      // becomes 0xE9. OR with w catches bytes of 0x80 and above. A borrow that spills into a
      // neighbouring byte only ends the fast path early, and the byte loop then decides.
      if (((w - 0x2020202020202020ull) | w) & 0x8080808080808080ull) break;
      p += 8;
    }
    if (p == end) break;
    const unsigned char c = *p;
    if (c >= 0x20 && c < 0x80) {
      ++p;
      continue;
    }
    if (c < 0x20) {
      if (c != 0x09 && c != 0x0A && c != 0x0D) return kCannotCarry;
      ++p;
      continue;
    }
    // A lead byte and its continuation bytes; overlong forms, surrogates and code points
    // past U+10FFFF are not UTF-8.
    std::size_t more;
    char32_t cp, least;
    // 0xC0 and 0xC1 are refused because they could only start overlong forms, and lead bytes above
    // 0xF4 would pass U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1, cp = c & 0x1F, least = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2, cp = c & 0x0F, least = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3, cp = c & 0x07, least = 0x10000;
    } else {
      return kNotUtf8;
    }
    // The lead byte and its `more` continuation bytes must all lie before end.
    if (static_cast<std::size_t>(end - p) <= more) return kNotUtf8;
    for (std::size_t i = 1; i <= more; ++i) {
      if ((p[i] & 0xC0) != 0x80) return kNotUtf8;
      cp = (cp << 6) | (p[i] & 0x3F);
    }
    // For example, E0 80 80 decodes to 0, which is below least (0x800), so it is an overlong form.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kNotUtf8;
    if (cp == 0xFFFE || cp == 0xFFFF) return kCannotCarry;
    p += more + 1;
  }
  return nullptr;
}

bool isXmlUtf8(const char* text, std::size_t size) { return xmlUtf8Fault(text, size) == nullptr; }

// Names an element for messages as <name attr="value">, using only its first attribute. A value
// over 60 bytes is cut to 57 bytes plus "...".
std::string describe(const pugi::xml_node& element) {
  std::string s = "<";
  s += element.name();
  // The first attribute usually holds the object's name.
  if (pugi::xml_attribute a = element.first_attribute()) {
    std::string v = a.value();
    // The message must itself be text: a value that is no UTF-8 shows its other bytes as '?'.
    if (!isXmlUtf8(v.data(), v.size()))
      for (char& ch : v)
        if (static_cast<unsigned char>(ch) >= 0x80 || static_cast<unsigned char>(ch) < 0x20)
          ch = '?';
    if (v.size() > 60) {
      std::size_t cut = 57;
      // Backs up so the cut never splits a multi-byte character.
      while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0) == 0x80)
        --cut;  // whole characters
      v = v.substr(0, cut) + "...";
    }
    s += std::string(" ") + a.name() + "=\"" + v + "\"";
  }
  s += ">";
  return s;
}

std::string where(const pugi::xml_node& element) {
  const std::ptrdiff_t offset = element.offset_debug();
  // pugixml gives a negative offset when it cannot tell the position, and the offset is then left
  // out.
  return describe(element) + (offset >= 0 ? " at offset " + std::to_string(offset) : std::string());
}

// Printable ASCII, nearly all text, is narrowed and checked in one pass.
void AttrWriter::text(const char* name, const OdString& value) {
  const int n = value.getLength();
  const OdChar* c = value.c_str();
  m_text.resize(static_cast<std::size_t>(n));
  char* to = &m_text[0];
  int i = 0;
  for (; i < n; ++i) {
    const unsigned long ch = static_cast<unsigned long>(c[i]);
    // Unsigned wrap-around makes one test for 0x20 to 0x7E: a value below 0x20 wraps to a huge
    // number, and 0x7F gives 0x5F and stops the loop.
    if (ch - 0x20 >= 0x5F) break;
    to[i] = static_cast<char>(ch);
  }
  if (i != n) {
    // The whole value is converted again to UTF-8, overwriting the prefix narrowed above.
    value.toUtf8(m_text);
    if (!isXmlUtf8(m_text.data(), m_text.size())) uncarried(name);
  }
  m_e.append_attribute(name).set_value(m_text.data(), m_text.size());
}

void AttrWriter::utf8(const char* name, const char* text, std::size_t size) {
  if (!isXmlUtf8(text, size)) uncarried(name);
  m_e.append_attribute(name).set_value(text, size);
}

void AttrWriter::uncarried(const char* name) const {
  // Without an owner (rows written without objects), NoOwner lets exportToXml take back what was
  // written and write again through the objects.
  if (!m_owner) throw NoOwner();
  throw Exception("exportToXml: " + fields::describe(*m_owner) + ": \"" + name +
                  "\" holds a control character that XML cannot carry");
}

void AttrWriter::number(const char* name, long long v) {
  char text[24];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  m_e.append_attribute(name).set_value(text, static_cast<std::size_t>(end - text));
}

void AttrWriter::real(const char* name, double v) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  m_e.append_attribute(name).set_value(text, static_cast<std::size_t>(end - text));
}

}  // namespace xml
}  // namespace orvilib
