/*
 * Converts dynamic property values between their typed form and text. withValueType finds the
 * module value type whose descriptor equals a property's type and calls a generic lambda with its
 * tag. showValue reads the value and renders it twice: as text through show and as JSON through
 * json. setValueFromText trims the text, reads it with the matching parse overload and passes it
 * to setValue. The show forms read back through parse: quoted texts with escapes, comma-separated
 * coordinates, and lists in brackets separated by "; ". Reading failures are thrown as the local
 * Unreadable or NotWritable markers and turned into VerbError naming the property.
 */
#include "ValueText.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <vector>

#include "KeyText.h"
#include "Verbs.h"
#include "ol_db/DynamicValueTypes.h"
#include "tdx/DbProperty.h"

namespace orvidb {
namespace {

using ol_db::DynamicProperty;

// Calls f(tag) for the value type whose descriptor is `type`; false for none.
template <class F>
bool withValueType(const DbPropertyType& type, F&& f) {
  // dbForEachType visits every type, so done makes only the first matching one call f.
  bool done = false;
  tdx::dbForEachType(ol_db::DynamicValueTypes(), [&](auto tag) {
    using T = typename decltype(tag)::type;
    if (!done && DbPropertyType::get<T>() == type) {
      done = true;
      f(tag);
    }
  });
  return done;
}

// ---- Showing

std::string real(double v) {
  char buf[32];
  // to_chars with no format gives the shortest text that reads back as the same double, e.g. 0.1
  // gives "0.1" and 1e20 gives "1e+20".
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string show(bool v) { return v ? "true" : "false"; }
// Integers are widened to long long or unsigned long long so that char-sized types print as
// numbers, not characters. bool keeps its exact non-template overload.
template <class T, typename = std::enable_if_t<std::is_integral<T>::value>>
std::string show(T v) {
  return std::to_string(
      static_cast<std::conditional_t<std::is_signed<T>::value, long long, unsigned long long>>(v));
}
std::string show(double v) { return real(v); }
// Wraps the text in quotes and escapes each " and \, e.g. a"b becomes "a\"b". parse(OdString)
// undoes this.
std::string show(const OdString& v) {
  std::string out = "\"";
  for (char c : v.toUtf8()) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}
std::string show(const OdDbHandle& v) { return v.ascii().toUtf8(); }
std::string show(const OdDbTypedId& v) {
  // A null id prints "null"; any other id prints "id" followed by its handle.
  return v.isNull() ? "null" : "id " + v.getHandle().ascii().toUtf8();
}
std::string show(const OdGeVector2d& v) { return real(v.x) + "," + real(v.y); }
std::string show(const OdGePoint2d& v) { return real(v.x) + "," + real(v.y); }
std::string show(const OdGeVector3d& v) { return real(v.x) + "," + real(v.y) + "," + real(v.z); }
std::string show(const OdGePoint3d& v) { return real(v.x) + "," + real(v.y) + "," + real(v.z); }
// Two lowercase hex digits per byte, e.g. bytes 0x0A 0xFF give "0x0aff". This form does not read
// back: parse refuses byte strings.
std::string show(const tdx::DbByteString& v) {
  static const char* const kHex = "0123456789abcdef";
  std::string out = "0x";
  for (unsigned char b : v) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}
// A nested property shows only its type, in parentheses.
std::string show(const tdx::DbPropertyPtr& v) {
  return v ? "(" + v->type().toString().toUtf8() + ")" : std::string("(none)");
}
template <class E, class A>
std::string show(const OdArray<E, A>& a) {
  std::string out = "[";
  // Elements are separated by "; ", so the commas inside points stay apart: [1,2,3; 4,5,6].
  for (unsigned i = 0; i < a.size(); ++i) out += (i ? "; " : "") + show(a[i]);
  return out + "]";
}
template <class K, class V>
std::string show(const std::map<K, V>& m) {
  std::string out = "{";
  bool first = true;
  for (const auto& e : m) {
    // Each entry prints as "key: value", with entries separated by "; ".
    out += (first ? "" : "; ") + show(e.first) + ": " + show(e.second);
    first = false;
  }
  return out + "}";
}

// ---- Typed, for scripts

using Json = nlohmann::ordered_json;

Json json(bool v) { return v; }
template <class T, typename = std::enable_if_t<std::is_integral<T>::value>>
Json json(T v) {
  return static_cast<std::conditional_t<std::is_signed<T>::value, long long, unsigned long long>>(
      v);
}
// JSON has no number for infinity or NaN.
Json json(double v) { return std::isfinite(v) ? Json(v) : Json(real(v)); }
Json json(const OdString& v) { return v.toUtf8(); }
Json json(const OdDbHandle& v) { return show(v); }
// A null id becomes JSON null; any other id becomes its handle text.
Json json(const OdDbTypedId& v) { return v.isNull() ? Json() : Json(show(v.getHandle())); }
Json json(const OdGeVector2d& v) { return Json::array({json(v.x), json(v.y)}); }
Json json(const OdGePoint2d& v) { return Json::array({json(v.x), json(v.y)}); }
Json json(const OdGeVector3d& v) { return Json::array({json(v.x), json(v.y), json(v.z)}); }
Json json(const OdGePoint3d& v) { return Json::array({json(v.x), json(v.y), json(v.z)}); }
Json json(const tdx::DbByteString& v) { return show(v); }
Json json(const tdx::DbPropertyPtr& v) {
  return v ? Json{{"type", v->type().toString().toUtf8()}} : Json();
}
template <class E, class A>
Json json(const OdArray<E, A>& a) {
  Json out = Json::array();
  for (unsigned i = 0; i < a.size(); ++i) out.push_back(json(a[i]));
  return out;
}
template <class K, class V>
Json json(const std::map<K, V>& m) {
  // A map becomes an array of [key, value] pairs, since its keys need not be strings.
  Json out = Json::array();
  for (const auto& e : m) out.push_back(Json::array({json(e.first), json(e.second)}));
  return out;
}

// ---- Reading

struct Unreadable {};   // the text does not read as the type
struct NotWritable {};  // the type has no text form to write

// Trims only blanks and tabs. A text of nothing but blanks gives an empty string.
std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// `t` cut at each `sep` that stands outside a quoted text ("..." with \" and \\ inside), so
// that a text shown in a list reads back whole whatever it holds.
std::vector<std::string> splitOutsideQuotes(const std::string& t, char sep) {
  // Starts with one empty part, so an empty text yields one empty part. Inside quotes, a backslash
  // and the character after it are copied together, so \" does not end the quote. For example,
  // a,"b,c",d split at ',' gives a, "b,c" and d.
  std::vector<std::string> parts(1);
  bool quoted = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (quoted && c == '\\' && i + 1 < t.size()) {
      parts.back() += c;
      parts.back() += t[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == sep && !quoted)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

void parse(const std::string& t, bool& v) {
  // Only these four exact spellings are accepted; "True" or "yes" are refused.
  if (t == "true" || t == "1")
    v = true;
  else if (t == "false" || t == "0")
    v = false;
  else
    throw Unreadable();
}
template <class T, typename = std::enable_if_t<std::is_integral<T>::value>>
void parse(const std::string& t, T& v) {
  // Decimal only. Trailing text or a number out of range for T is refused.
  if (!readNumber(t, v)) throw Unreadable();
}
void parse(const std::string& t, double& v) {
  if (!readNumber(t, v)) throw Unreadable();
}
// A text as it is, or in quotes as show() writes it: \" and \\ inside stand for " and \.
void parse(const std::string& t, OdString& v) {
  // A text is treated as quoted only when it both starts and ends with a quote. Any other text is
  // taken literally, inner quotes and backslashes included.
  const bool quoted = t.size() >= 2 && t.front() == '"' && t.back() == '"';
  if (!quoted) {
    v = OdString::fromUtf8(t);
    return;
  }
  std::string inner;
  for (std::size_t i = 1; i + 1 < t.size(); ++i) {
    if (t[i] == '\\' && i + 2 < t.size() && (t[i + 1] == '"' || t[i + 1] == '\\')) ++i;
    inner += t[i];
  }
  v = OdString::fromUtf8(inner);
}
void parse(const std::string& t, OdDbHandle& v) {
  unsigned long long parsed = 0;
  // The handle is read as hex, so "2F" gives 47. from_chars takes no "0x" prefix, and the whole
  // text must be used up.
  const auto r = std::from_chars(t.data(), t.data() + t.size(), parsed, 16);
  if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) throw Unreadable();
  v = OdDbHandle(parsed);
}
// The count of comma-separated parts must match exactly, and each part is trimmed: "1, 2,3" gives
// {1, 2, 3}, while "1,2" for three coordinates is Unreadable.
std::vector<double> coordinates(const std::string& t, std::size_t n) {
  const std::vector<std::string> parts = splitAt(t, ',');
  if (parts.size() != n) throw Unreadable();
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) parse(trimmed(parts[i]), out[i]);
  return out;
}
void parse(const std::string& t, OdGeVector2d& v) {
  const auto c = coordinates(t, 2);
  v = OdGeVector2d(c[0], c[1]);
}
void parse(const std::string& t, OdGePoint2d& v) {
  const auto c = coordinates(t, 2);
  v = OdGePoint2d(c[0], c[1]);
}
void parse(const std::string& t, OdGeVector3d& v) {
  const auto c = coordinates(t, 3);
  v = OdGeVector3d(c[0], c[1], c[2]);
}
void parse(const std::string& t, OdGePoint3d& v) {
  const auto c = coordinates(t, 3);
  v = OdGePoint3d(c[0], c[1], c[2]);
}
// Ids, byte strings and nested properties have show forms but no text form to read.
void parse(const std::string&, OdDbTypedId&) { throw NotWritable(); }
void parse(const std::string&, tdx::DbByteString&) { throw NotWritable(); }
void parse(const std::string&, tdx::DbPropertyPtr&) { throw NotWritable(); }
template <class E, class A>
void parse(const std::string& t, OdArray<E, A>& a) {
  // The brackets are required. "[]" or "[ ]" gives an empty array.
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') throw Unreadable();
  const std::string inner = trimmed(t.substr(1, t.size() - 2));
  a.clear();
  if (inner.empty()) return;
  // Points and vectors hold commas themselves: their elements are separated by ';'.
  constexpr bool geometric = std::is_same<E, OdGePoint2d>::value ||
                             std::is_same<E, OdGeVector3d>::value ||
                             std::is_same<E, OdGePoint3d>::value;
  // Other element types are split at ';' when any ';' stands outside quotes, else at ','. So both
  // "[1,2,3]" and the shown form "[1; 2; 3]" read back.
  const bool semicolons = geometric || splitOutsideQuotes(inner, ';').size() > 1;
  for (const std::string& part : splitOutsideQuotes(inner, semicolons ? ';' : ',')) {
    E e{};
    parse(trimmed(part), e);
    a.push_back(e);
  }
}
template <class K, class V>
void parse(const std::string&, std::map<K, V>&) {
  throw NotWritable();
}

}  // namespace

// When no value type matches, out is returned as constructed. When getValue does not return Ok,
// only out.result is filled.
ShownValue showValue(const DynamicProperty& p, const DbPropertyType& type,
                     const OdRxObject* context) {
  ShownValue out;
  withValueType(type, [&](auto tag) {
    using T = typename decltype(tag)::type;
    T value{};
    out.result = p.getValue(value, context);
    if (out.result != DynamicProperty::Ok) return;
    out.text = show(value);
    out.json = json(value);
  });
  return out;
}

DynamicProperty::Result setValueFromText(DynamicProperty& p, const DbPropertyType& type,
                                         const std::string& text, const std::string& what) {
  // The lambda either throws or overwrites result, so this starting value is returned only if no
  // type matched. That case throws at the check below.
  DynamicProperty::Result result = DynamicProperty::TypeMismatch;
  const bool known = withValueType(type, [&](auto tag) {
    using T = typename decltype(tag)::type;
    T value{};
    try {
      // The text is trimmed first, so " 5 " reads as 5. A VerbError thrown inside the lambda
      // passes out through withValueType.
      parse(trimmed(text), value);
    } catch (const Unreadable&) {
      throw VerbError(what + ": '" + text + "' is not a value of type " + type.toString().toUtf8());
    } catch (const NotWritable&) {
      throw VerbError(what + ": values of type " + type.toString().toUtf8() +
                      " cannot be given as text");
    }
    result = p.setValue(value);
  });
  if (!known) throw VerbError(what + " has no value type to read '" + text + "' as");
  return result;
}

template <class T>
bool readNumber(const std::string& text, T& out) {
  T parsed{};
  const char* end = text.data() + text.size();
  const auto r = std::from_chars(text.data(), end, parsed);
  if (text.empty() || r.ec != std::errc() || r.ptr != end) return false;
  if constexpr (std::is_floating_point<T>::value) {
    if (!std::isfinite(parsed)) return false;
  }
  out = parsed;
  return true;
}
// Explicit instantiations emit these three specializations in this file.
template bool readNumber(const std::string&, double&);
template bool readNumber(const std::string&, long long&);
template bool readNumber(const std::string&, unsigned long long&);

// Any value outside the listed cases gives "?".
const char* resultName(DynamicProperty::Result result) {
  switch (result) {
    case DynamicProperty::Ok: return "Ok";
    case DynamicProperty::NoValue: return "NoValue";
    case DynamicProperty::InvalidValue: return "InvalidValue";
    case DynamicProperty::TypeMismatch: return "TypeMismatch";
    case DynamicProperty::NotAvailable: return "NotAvailable";
  }
  return "?";
}

}  // namespace orvidb
