// Parses fuzzed key texts as the module and orvidb do and checks what their comments promise:
// property keys "NAME~NAMESPACE" (ol_db::PropertyKey) survive str() and back, their order
// (PropertyKeyLess, compareNamesNoCase) is a strict weak ordering that the names' sort keys
// reproduce byte by byte; orvidb's profile and property set key texts read back what they
// write. A broken promise aborts.
//
// Input: one byte that picks how the rest becomes wide text (even: UTF-8; odd: raw 32-bit
// code units, so that surrogates and values past U+10FFFF arrive too), then the text. The
// whole text is one key text; split at line feeds it gives up to three names for the order.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KeyText.h"
#include "ol_db/NameOrder.h"
#include "ol_db/PropertyKey.h"

namespace {

using ol_db::PropertyKey;

void check(bool ok) {
  if (!ok) std::abort();
}

int sign(int v) { return (v > 0) - (v < 0); }

OdString wide(const uint8_t* data, size_t size, bool utf8) {
  if (utf8) return OdString::fromUtf8(reinterpret_cast<const char*>(data), size);
  std::wstring units(size / 4, L'\0');
  if (!units.empty()) std::memcpy(&units[0], data, units.size() * 4);
  return OdString(units);
}

std::vector<OdString> lines(const OdString& s) {
  std::vector<OdString> out;
  int start = 0;
  while (out.size() < 3) {
    const int at = s.find(L'\n', start);
    out.push_back(s.mid(start, at < 0 ? -1 : at - start));
    if (at < 0) break;
    start = at + 1;
  }
  return out;
}

void checkPropertyKeyText(const OdString& s) {
  const PropertyKey k = PropertyKey::fromString(s);
  const int at = s.reverseFind(PropertyKey::KEY_DELIMITER);
  check(k.ns().find(PropertyKey::KEY_DELIMITER) < 0);
  // Nothing lost or added: name, delimiter and namespace are the text.
  if (at < 0) {
    check(k.name() == s && k.ns().isEmpty());
  } else {
    OdString joined = k.name();
    joined += PropertyKey::KEY_DELIMITER;
    joined += k.ns();
    check(joined == s);
  }
  // str() gives the text back, unless it ends in the delimiter (an empty namespace).
  if (at < 0 || at + 1 < s.getLength()) check(k.str() == s);
}

void checkPropertyKeyOf(const OdString& ns, const OdString& name) {
  const PropertyKey k(ns, name);
  const bool representable = ns.find(PropertyKey::KEY_DELIMITER) < 0 &&
                             (!ns.isEmpty() || name.find(PropertyKey::KEY_DELIMITER) < 0);
  if (representable) check(PropertyKey::fromString(k.str()) == k);
}

void checkOrder(const std::vector<OdString>& names) {
  const ol_db::PropertyKeyLess less;
  std::vector<std::string> sortKeys;
  for (const OdString& n : names) {
    sortKeys.push_back(ol_db::nameSortKey(n));
    check(ol_db::compareNamesNoCase(n, n) == 0);
    const PropertyKey k(n, n);
    check(!less(k, k));
  }
  for (size_t i = 0; i < names.size(); ++i) {
    for (size_t j = 0; j < names.size(); ++j) {
      const int c = sign(ol_db::compareNamesNoCase(names[i], names[j]));
      check(c == -sign(ol_db::compareNamesNoCase(names[j], names[i])));
      check(c == sign(sortKeys[i].compare(sortKeys[j])));
      const PropertyKey a(L"ns", names[i]), b(L"ns", names[j]);
      check(less(a, b) == (c < 0));
    }
  }
  if (names.size() == 3) {
    for (int i = 0; i < 3; ++i) {
      const OdString& a = names[i];
      const OdString& b = names[(i + 1) % 3];
      const OdString& c = names[(i + 2) % 3];
      if (ol_db::compareNamesNoCase(a, b) <= 0 && ol_db::compareNamesNoCase(b, c) <= 0)
        check(ol_db::compareNamesNoCase(a, c) <= 0);
    }
  }
}

void checkOrvidbKeys(const std::string& text) {
  // Taken exactly when the header says: two or three parts (escapes read) and a name.
  const std::vector<std::string> parts = orvidb::splitKey(text);
  const std::size_t n = parts.size();
  check(orvidb::parseProfileKey(text).has_value() == ((n == 2 || n == 3) && !parts[n - 2].empty()));
  check(orvidb::parsePropertySetKey(text).has_value() ==
        (n == 2 && !parts[0].empty() && !parts[1].empty()));

  if (const auto p = orvidb::parseProfileKey(text)) {
    check(!p->name.empty());
    check(p->standardGiven == (n == 3));
    const auto q = orvidb::parseProfileKey(orvidb::profileKeyText(p->standard, p->name, p->size));
    check(q && q->standard == p->standard && q->name == p->name && q->size == p->size);
  }
  if (const auto p = orvidb::parsePropertySetKey(text)) {
    const auto q = orvidb::parsePropertySetKey(orvidb::propertySetKeyText(p->ns, p->name));
    check(q && q->ns == p->ns && q->name == p->name);
  }
  // Any parts, '|' and backslashes included, read back as they were written.
  const size_t bar = text.find('\n');
  const std::string first = text.substr(0, bar);
  const std::string rest = bar == std::string::npos ? std::string() : text.substr(bar + 1);
  check(orvidb::splitKey(orvidb::escapeKeyPart(first)) == std::vector<std::string>{first});
  if (!first.empty()) {
    const auto p = orvidb::parseProfileKey(orvidb::profileKeyText(rest, first, rest));
    check(p && p->standard == rest && p->name == first && p->size == rest);
    if (!rest.empty()) {
      const auto s = orvidb::parsePropertySetKey(orvidb::propertySetKeyText(first, rest));
      check(s && s->ns == first && s->name == rest);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool utf8 = (data[0] & 1) == 0;
  const OdString text = wide(data + 1, size - 1, utf8);

  checkPropertyKeyText(text);
  const std::vector<OdString> names = lines(text);
  checkPropertyKeyOf(names.size() > 1 ? names[1] : OdString(), names[0]);
  checkOrder(names);
  if (utf8) checkOrvidbKeys(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  return 0;
}
