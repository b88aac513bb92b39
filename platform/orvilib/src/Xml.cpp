#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "XmlFormat.h"

namespace orvilib {
namespace xml {

const char* const kPatternParts[5] = {"type", "name", "scale", "angle", "cross"};
const char* const kTypeParts[3] = {"structure", "element", "value_element"};

const char* unitName(LibraryUnit unit) { return unit == kInch ? "Inch" : "Millimeter"; }

int unitFromName(const char* text) {
  if (std::strcmp(text, "Inch") == 0) return kInch;
  if (std::strcmp(text, "Millimeter") == 0) return kMillimeter;
  return -1;
}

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
    if ((c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) || c == 0xFFFE || c == 0xFFFF) return false;
  }
  return true;
}

bool isXmlUtf8(const char* text, std::size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = p[i];
    if (c < 0x20 && c != 0x09 && c != 0x0A && c != 0x0D) return false;
    if (c == 0xEF && i + 2 < size && p[i + 1] == 0xBF && (p[i + 2] == 0xBE || p[i + 2] == 0xBF)) return false;
  }
  return true;
}

std::string where(const pugi::xml_node& element) {
  std::string s = "<";
  s += element.name();
  // The first attribute usually holds the object's name.
  if (pugi::xml_attribute a = element.first_attribute()) {
    std::string v = a.value();
    if (v.size() > 60) v = v.substr(0, 57) + "...";
    s += std::string(" ") + a.name() + "=\"" + v + "\"";
  }
  s += ">";
  const std::ptrdiff_t offset = element.offset_debug();
  if (offset >= 0) s += " at offset " + std::to_string(offset);
  return s;
}

}  // namespace xml
}  // namespace orvilib
