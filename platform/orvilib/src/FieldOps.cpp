// The operations of each field kind: written once per member type (overloads below), then
// put together per kind into one table indexed by the kind.

#include "FieldOps.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "Describe.h"
#include "MergeFields.h"
#include "Schema.h"
#include "Sqlite.h"
#include "XmlFormat.h"

namespace orvilib {
namespace {

// ---- Columns -----------------------------------------------------------------------------

// Reals in a BLOB are little-endian IEEE doubles.
std::vector<double> decodeDoubles(const std::vector<unsigned char>& bytes) {
  // Each real takes exactly eight bytes, so a blob of 20 bytes leaves four over and is refused
  // rather than read in part.
  if (bytes.size() % 8 != 0) throw Exception("damaged library file (a list of reals is cut short)");
  std::vector<double> out(bytes.size() / 8);
  for (std::size_t i = 0; i < out.size(); ++i) {
    std::uint64_t bits = 0;
    // Byte b supplies bits 8b to 8b+7, so the first byte is the least significant whatever the
    // host's byte order. memcpy then turns the 64 bits into a double without breaking aliasing
    // rules.
    for (int b = 0; b < 8; ++b) bits |= std::uint64_t(bytes[i * 8 + b]) << (8 * b);
    std::memcpy(&out[i], &bits, 8);
  }
  return out;
}

// The inverse of decodeDoubles, except that each value is multiplied by factor before encoding. A
// factor of 1.0 stores the values unchanged.
std::vector<unsigned char> encodeDoubles(const std::vector<double>& values, double factor) {
  std::vector<unsigned char> out(values.size() * 8);
  for (std::size_t i = 0; i < values.size(); ++i) {
    double v = values[i] * factor;
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    for (int b = 0; b < 8; ++b) out[i * 8 + b] = static_cast<unsigned char>(bits >> (8 * b));
  }
  return out;
}

// Each get reads its member from column col and advances col by the number of columns it used.
// Calls can therefore be chained across a row in declaration order.
void get(const Statement& s, int& col, OdString& v) { v = s.getText(col++); }
void get(const Statement& s, int& col, int& v) { v = static_cast<int>(s.getInt(col++)); }
void get(const Statement& s, int& col, unsigned int& v) {
  v = static_cast<unsigned int>(s.getInt(col++));
}
void get(const Statement& s, int& col, bool& v) { v = s.getInt(col++) != 0; }
void get(const Statement& s, int& col, double& v) { v = s.getDouble(col++); }
void get(const Statement& s, int& col, std::vector<double>& v) {
  v = decodeDoubles(s.getBlob(col++));
}
// A Pattern spans five consecutive columns in the order type, name, scale, angle, cross, which is
// the order of kPatternSuffixes and of the matching put below.
void get(const Statement& s, int& col, Pattern& p) {
  get(s, col, p.type);
  get(s, col, p.name);
  get(s, col, p.scale);
  get(s, col, p.angle);
  get(s, col, p.cross);
}
// A PropertyType spans three consecutive columns: structure, element, valueElement.
void get(const Statement& s, int& col, PropertyType& t) {
  get(s, col, t.structure);
  get(s, col, t.element);
  get(s, col, t.valueElement);
}
// Only the first column is tested for NULL and exactly one column is skipped. This fits
// single-column members, and every optional kind in kFieldOps has one column.
template <class T>
void get(const Statement& s, int& col, std::optional<T>& v) {
  if (s.isNull(col)) {
    v.reset();
    ++col;
    return;
  }
  T x{};
  get(s, col, x);
  v = std::move(x);
}

// What a bind of one field needs besides the value.
struct BindTo {
  Statement& s;
  int& p;
  const Field& f;
  double factor;
  const char* table;

  // A NaN is refused before scaling, so a bound real is never NaN. With factor 1000, the value 2.5
  // binds as 2500. Table "t" and field "x" give the message "t.x is not a number".
  double real(double v) const {
    if (std::isnan(v)) throw Exception(std::string(table) + "." + f.name + " is not a number");
    return v * factor;
  }
};

// int, unsigned int and bool all bind as 64-bit integers, and bool binds as 0 or 1. Every unsigned
// int value fits in long long without changing sign.
void put(const BindTo& b, const OdString& v) { b.s.bind(b.p++, v); }
void put(const BindTo& b, int v) { b.s.bind(b.p++, static_cast<long long>(v)); }
void put(const BindTo& b, unsigned int v) { b.s.bind(b.p++, static_cast<long long>(v)); }
void put(const BindTo& b, bool v) { b.s.bind(b.p++, static_cast<long long>(v)); }
void put(const BindTo& b, double v) { b.s.bind(b.p++, b.real(v)); }
void put(const BindTo& b, const std::vector<double>& v) {
  // Every element is checked for NaN before anything is bound, so one NaN in the list fails the
  // whole bind. encodeDoubles then applies the factor itself.
  for (double d : v) b.real(d);
  b.s.bindBlob(b.p++, encodeDoubles(v, b.factor));
}
void put(const BindTo& b, const Pattern& v) {
  put(b, v.type);
  put(b, v.name);
  put(b, v.scale);
  put(b, v.angle);
  put(b, v.cross);
}
void put(const BindTo& b, const PropertyType& v) {
  put(b, v.structure);
  put(b, v.element);
  put(b, v.valueElement);
}
// An empty optional still uses its one parameter slot, binding NULL there.
template <class T>
void put(const BindTo& b, const std::optional<T>& v) {
  if (v)
    put(b, *v);
  else
    b.s.bindNull(b.p++);
}

// ---- Lengths -----------------------------------------------------------------------------

template <class T>
void scaled(T&, double) {}
// Only lengths scale. Doubles and lists of doubles are multiplied by factor, and the template
// above leaves every other member type alone.
void scaled(double& v, double factor) { v *= factor; }
void scaled(std::vector<double>& v, double factor) {
  for (double& d : v) d *= factor;
}
// In a pattern both scale and angle are multiplied. Type, name and cross stay as they are.
void scaled(Pattern& p, double factor) {
  p.scale *= factor;
  p.angle *= factor;
}
// An empty optional stays empty.
template <class T>
void scaled(std::optional<T>& v, double factor) {
  if (v) scaled(*v, factor);
}

// ---- XML ---------------------------------------------------------------------------------

void write(xml::AttrWriter& out, const char* name, const OdString& v) { out.text(name, v); }
// Each write emits one attribute called name. Pattern and PropertyType below instead emit one
// attribute per part, named by joining name with a part name.
void write(xml::AttrWriter& out, const char* name, int v) { out.number(name, v); }
void write(xml::AttrWriter& out, const char* name, unsigned int v) { out.number(name, v); }
void write(xml::AttrWriter& out, const char* name, bool v) { out.boolean(name, v); }
void write(xml::AttrWriter& out, const char* name, double v) { out.real(name, v); }
void write(xml::AttrWriter& out, const char* name, const std::vector<double>& v) {
  out.reals(name, v);
}
// The part names come from kPatternParts in the order that parsePart numbers them, 0 to 4.
void write(xml::AttrWriter& out, const char* name, const Pattern& p) {
  out.number(out.joined(name, xml::kPatternParts[0]), p.type);
  out.text(out.joined(name, xml::kPatternParts[1]), p.name);
  out.real(out.joined(name, xml::kPatternParts[2]), p.scale);
  out.real(out.joined(name, xml::kPatternParts[3]), p.angle);
  out.boolean(out.joined(name, xml::kPatternParts[4]), p.cross);
}
void write(xml::AttrWriter& out, const char* name, const PropertyType& t) {
  out.number(out.joined(name, xml::kTypeParts[0]), t.structure);
  out.number(out.joined(name, xml::kTypeParts[1]), t.element);
  out.number(out.joined(name, xml::kTypeParts[2]), t.valueElement);
}
// An empty optional writes no attribute at all. fromXml, which only sets an optional when its
// attribute parses, therefore reads it back as absent.
template <class T>
void write(xml::AttrWriter& out, const char* name, const std::optional<T>& v) {
  if (v) write(out, name, *v);
}

// The UTF-8 check comes first. On a fault v is left unchanged and the fault text is returned. The
// factor plays no part for text.
TextFault parse(const char* text, double, OdString& v) {
  const std::size_t n = std::strlen(text);
  if (const char* fault = xml::xmlUtf8Fault(text, n)) return TextFault{fault, false};
  v = OdString::fromUtf8(text, n);
  return TextFault{};
}
// Shared by int and unsigned int. Text that parseInteger rejects within min..max gives
// kNotWholeNumber and leaves v untouched.
TextFault parseInt(const char* text, long long min, long long max, long long& v) {
  if (!xml::parseInteger(text, min, max, v)) return TextFault{xml::kNotWholeNumber, true};
  return TextFault{};
}
TextFault parse(const char* text, double, int& v) {
  long long x;
  TextFault fault = parseInt(text, INT_MIN, INT_MAX, x);
  if (!fault) v = static_cast<int>(x);
  return fault;
}
TextFault parse(const char* text, double, unsigned int& v) {
  long long x;
  TextFault fault = parseInt(text, 0, UINT_MAX, x);
  if (!fault) v = static_cast<unsigned int>(x);
  return fault;
}
TextFault parse(const char* text, double, bool& v) {
  if (!xml::parseBool(text, v)) return TextFault{xml::kNotBool, true};
  return TextFault{};
}
// XML holds reals in the file's units, and factor converts them to stored units. For example,
// "2.5" with factor 0.001 stores 0.0025. A failed parse leaves v unchanged.
TextFault parse(const char* text, double factor, double& v) {
  double x;
  if (!xml::parseDouble(text, x)) return TextFault{xml::kNotNumber, true};
  v = x * factor;
  return TextFault{};
}
// The whole list must parse before v changes. On failure v keeps its old contents.
TextFault parse(const char* text, double factor, std::vector<double>& v) {
  std::vector<double> x;
  if (!xml::parseDoubles(text, x)) return TextFault{xml::kNotNumberList, false};
  for (double& d : x) d *= factor;
  v = std::move(x);
  return TextFault{};
}
// The optional is assigned only on success, so a failed parse leaves it as it was, whether empty
// or not.
template <class T>
TextFault parse(const char* text, double factor, std::optional<T>& v) {
  T x{};
  TextFault fault = parse(text, factor, x);
  if (!fault) v = std::move(x);
  return fault;
}

// part numbers an attribute of a Pattern in kPatternParts order, and any part above 3 goes to
// cross. Of these parts only scale and angle are doubles, so only they take the factor.
TextFault parsePart(const char* text, double factor, int part, Pattern& p) {
  switch (part) {
    case 0: return parse(text, factor, p.type);
    case 1: return parse(text, factor, p.name);
    case 2: return parse(text, factor, p.scale);
    case 3: return parse(text, factor, p.angle);
    default: return parse(text, factor, p.cross);
  }
}
// Part 0 is structure, part 1 is element, and any other part is valueElement.
TextFault parsePart(const char* text, double factor, int part, PropertyType& t) {
  return parse(text, factor, part == 0 ? t.structure : part == 1 ? t.element : t.valueElement);
}
// Members with a single attribute ignore part.
template <class T>
TextFault parsePart(const char* text, double factor, int, T& v) {
  return parse(text, factor, v);
}

// ---- Keys --------------------------------------------------------------------------------

// The id a reference holds: the stored id, or the id of the object it was set to.
unsigned int heldId(const Object& obj, const Field& f) {
  const Ref& r = fieldValue<Ref>(obj, f);
  // A non-zero stored id wins even when an object is also set. With neither set, the result is 0.
  if (r.storedId() != 0) return r.storedId();
  return r.object() ? r.object()->id() : 0;
}

// Key operations of a text field. toKey copies the value into the lookup key, bindKey binds it as
// one parameter, and sameKey compares two objects' values directly.
struct TextKey {
  static void toKey(const Object& obj, const Field& f, const unsigned int*,
                    detail::LookupKey& key) {
    key.text = fieldValue<OdString>(obj, f);
  }
  static void bindKey(Statement& s, int& p, const detail::LookupKey& key) { s.bind(p++, key.text); }
  static bool sameKey(const Object& a, const Object& b, const Field& f, const LinkCompare&) {
    return fieldValue<OdString>(a, f) == fieldValue<OdString>(b, f);
  }
};

// The same for an int field, whose key is kept in key.type.
struct IntKey {
  static void toKey(const Object& obj, const Field& f, const unsigned int*,
                    detail::LookupKey& key) {
    key.type = fieldValue<int>(obj, f);
  }
  static void bindKey(Statement& s, int& p, const detail::LookupKey& key) {
    s.bind(p++, static_cast<long long>(key.type));
  }
  static bool sameKey(const Object& a, const Object& b, const Field& f, const LinkCompare&) {
    return fieldValue<int>(a, f) == fieldValue<int>(b, f);
  }
};

// For a reference the caller may pass the id to use; without one, heldId supplies it. sameKey
// fetches both targets through get and lets the LinkCompare decide whether they are the same
// object.
struct RefKey {
  static void toKey(const Object& obj, const Field& f, const unsigned int* ref,
                    detail::LookupKey& key) {
    key.ref = ref ? *ref : heldId(obj, f);
  }
  static void bindKey(Statement& s, int& p, const detail::LookupKey& key) {
    s.bind(p++, static_cast<long long>(key.ref));
  }
  static bool sameKey(const Object& a, const Object& b, const Field& f, const LinkCompare& cmp) {
    ZrSmartPtr<Object> x = fieldValue<Ref>(a, f).get(a, f.target);
    ZrSmartPtr<Object> y = fieldValue<Ref>(b, f).get(b, f.target);
    return cmp.sameTarget(x.get(), y.get());
  }
};

// Adds the three key operations to an otherwise complete table entry. fieldOpsComplete requires
// either all three or none.
template <class K>
constexpr FieldOps keyed(FieldOps ops) {
  ops.toKey = &K::toKey;
  ops.bindKey = &K::bindKey;
  ops.sameKey = &K::sameKey;
  return ops;
}

// ---- Links and entries -------------------------------------------------------------------

// Objects of one library compare references not loaded yet by id: no load needed.
bool sameRef(const Object& a, const Object& b, const Field& f, const LinkCompare& cmp) {
  const Ref& x = fieldValue<Ref>(a, f);
  const Ref& y = fieldValue<Ref>(b, f);
  // Stored ids can be compared only when neither side has an object set and cmp says both belong
  // to one library. Otherwise both targets are fetched and compared through cmp.
  if (!x.object() && !y.object() && cmp.sameLibrary) return x.storedId() == y.storedId();
  return cmp.sameTarget(x.get(a, f.target).get(), y.get(b, f.target).get());
}

// What an entry of each collection holds besides its link, written once per entry type:
// its own values as an Entry, their comparison, and an entry made from an Entry. A list
// entry is its object alone; a ply has a thickness (a length) and a function; a custom
// value its text.
void ownValues(const ZrSmartPtr<Object>&, double, Entry&) {}
// A list entry has no own values, so two list entries always agree on them.
bool sameOwn(const ZrSmartPtr<Object>&, const ZrSmartPtr<Object>&) { return true; }
void addEntry(std::vector<ZrSmartPtr<Object>>& out, ZrSmartPtr<Object> link, const Entry&, double) {
  out.push_back(std::move(link));
}

// The thickness is a length. ownValues multiplies it by factor on the way out, and addEntry
// multiplies it by its own factor on the way in.
void ownValues(const Ply& ply, double factor, Entry& e) {
  e.number = ply.thickness * factor;
  e.function = ply.function;
}
bool sameOwn(const Ply& a, const Ply& b) {
  return a.thickness == b.thickness && a.function == b.function;
}
void addEntry(std::vector<Ply>& out, ZrSmartPtr<Object> link, const Entry& e, double factor) {
  out.emplace_back(ZrSmartPtr<Material>(static_cast<Material*>(link.get())), e.number * factor,
                   static_cast<MaterialFunction>(e.function));
}

void ownValues(const CustomValueMap::value_type& v, double, Entry& e) { e.text = v.second; }
bool sameOwn(const CustomValueMap::value_type& a, const CustomValueMap::value_type& b) {
  return a.second == b.second;
}
// Assignment through operator[] means that a later entry for the same property replaces the text
// of an earlier one.
void addEntry(CustomValueMap& out, ZrSmartPtr<Object> link, const Entry& e, double) {
  out[ZrSmartPtr<CustomProperty>(static_cast<CustomProperty*>(link.get()))] = e.text;
}

// The same in the child table's columns after the link.
struct ListRow {
  static void read(const Statement&, int&, Entry&) {}
  static void bind(Statement&, int&, const Entry&) {}
  static bool same(const Entry&, const Entry&) { return true; }
  static const char* fault(const Entry&) { return nullptr; }
};
// A ply's thickness and function take the two columns after the link, as named in kPlyColumns.
// fault reports a NaN thickness so that it can be refused before binding.
struct PlyRow {
  static void read(const Statement& s, int& col, Entry& e) {
    e.number = s.getDouble(col++);
    e.function = static_cast<int>(s.getInt(col++));
  }
  static void bind(Statement& s, int& p, const Entry& e) {
    s.bind(p++, e.number);
    s.bind(p++, static_cast<long long>(e.function));
  }
  static bool same(const Entry& a, const Entry& b) {
    return a.number == b.number && a.function == b.function;
  }
  static const char* fault(const Entry& e) {
    return std::isnan(e.number) ? "a ply thickness is not a number" : nullptr;
  }
};
// A custom value's text is its one extra column, and it has no fault to report.
struct CustomValueRow {
  static void read(const Statement& s, int& col, Entry& e) { e.text = s.getText(col++); }
  static void bind(Statement& s, int& p, const Entry& e) { s.bind(p++, e.text); }
  static bool same(const Entry& a, const Entry& b) { return a.text == b.text; }
  static const char* fault(const Entry&) { return nullptr; }
};

// A value as the store reads it, written as toXml writes it; text straight from the row.
template <class T>
void writeRow(xml::AttrWriter& out, const char* name, const Statement& s, int& col, T*) {
  // Decodes the row into a member and writes it exactly as toXml would. XML written from a row
  // then matches XML written from a loaded object.
  T v{};
  get(s, col, v);
  write(out, name, v);
}
// Text goes from the row's UTF-8 bytes straight to the writer, without building an OdString.
void writeRow(xml::AttrWriter& out, const char* name, const Statement& s, int& col, OdString*) {
  std::size_t n = 0;
  const char* text = s.getUtf8(col++, n);
  out.utf8(name, text, n);
}
// A NULL optional text writes no attribute, as write does for an empty optional. In both cases
// exactly one column is consumed.
void writeRow(xml::AttrWriter& out, const char* name, const Statement& s, int& col,
              std::optional<OdString>*) {
  if (s.isNull(col)) {
    ++col;
    return;
  }
  writeRow(out, name, s, col, static_cast<OdString*>(nullptr));
}

// What a key holds besides references: a text or a whole number.
template <class T>
struct KeyOps {
  // Only text and int members have a key writer. For every other member type keyToXml is null, and
  // value() copies that null into the table.
  static constexpr void (*keyToXml)(xml::AttrWriter&, const char*, const Object&,
                                    const Field&) = nullptr;
};
template <class T>
void keyValueToXml(xml::AttrWriter& out, const char* name, const Object& obj, const Field& f) {
  write(out, name, fieldValue<T>(obj, f));
}
template <>
struct KeyOps<OdString> {
  static constexpr auto keyToXml = &keyValueToXml<OdString>;
};
template <>
struct KeyOps<int> {
  static constexpr auto keyToXml = &keyValueToXml<int>;
};

// The own columns and attributes of a collection's entries: none for a list, thickness and
// function for a ply, the text for a custom value.
template <class L>
struct EntryOps {
  // A plain reference list has no attributes of its own. add appends the target when there is one,
  // skips an entry without a target, and always reports success.
  static constexpr const char* const* kAttributes = nullptr;
  static void toXml(xml::AttrWriter&, const fields::Item&) {}
  static TextFault fromXml(int, const char*, double, fields::Item&) { return TextFault{}; }
  static bool add(Object& owner, const Field& f, Object* target, const fields::Item&) {
    if (target) fieldValue<RefList>(owner, f).value.push_back(ZrSmartPtr<Object>(target));
    return true;
  }
};
// The array ends with a null pointer so kAttributes can be walked without a count. An attribute's
// index here is the attr number that fromXml receives.
const char* const kPlyAttributes[] = {xml::kPlyThickness, xml::kPlyFunction, nullptr};
template <>
struct EntryOps<Plies> {
  static constexpr const char* const* kAttributes = kPlyAttributes;
  static void toXml(xml::AttrWriter& out, const fields::Item& item) {
    out.real(xml::kPlyThickness, item.number);
    out.number(xml::kPlyFunction, item.function);
  }
  static TextFault fromXml(int attr, const char* text, double factor, fields::Item& item) {
    // Attribute 0 is the thickness and is scaled by factor. Attribute 1 is the function and is
    // parsed unscaled.
    return attr == 0 ? parse(text, factor, item.number) : parse(text, 1.0, item.function);
  }
  // Every ply is appended, even with a null target, and add always reports success.
  static bool add(Object& owner, const Field& f, Object* target, const fields::Item& item) {
    fieldValue<Plies>(owner, f).value.emplace_back(
        ZrSmartPtr<Material>(static_cast<Material*>(target)), item.number,
        static_cast<MaterialFunction>(item.function));
    return true;
  }
};
const char* const kCustomValueAttributes[] = {xml::kCustomValue, nullptr};
template <>
struct EntryOps<CustomValues> {
  static constexpr const char* const* kAttributes = kCustomValueAttributes;
  static void toXml(xml::AttrWriter& out, const fields::Item& item) {
    out.text(xml::kCustomValue, item.text);
  }
  static TextFault fromXml(int, const char* text, double factor, fields::Item& item) {
    return parse(text, factor, item.text);
  }
  static bool add(Object& owner, const Field& f, Object* target, const fields::Item& item) {
    // An entry without a property is dropped. checkCustomProperty runs before insertion. The
    // result is false when the owner already has a value for this property, because emplace keeps
    // the existing one.
    if (!target) return true;
    ZrSmartPtr<CustomProperty> prop(static_cast<CustomProperty*>(target));
    checkCustomProperty(owner, prop);
    return fieldValue<CustomValues>(owner, f).value.emplace(prop, item.text).second;
  }
};

// An attribute's text as the column bind binds: parsed as parse reads it.
void toColumn(long long v, BindValue& out, std::string&) {
  // int, unsigned int and bool arrive here already widened to long long by column.
  out.kind = BindValue::kInteger;
  out.integer = v;
}
void toColumn(double v, BindValue& out, std::string&) {
  out.kind = BindValue::kReal;
  out.real = v;
}
// The blob bytes live in the caller's bytes string so that out.bytes stays valid after return. The
// factor is 1.0 here because column has already scaled the values.
void toColumn(const std::vector<double>& v, BindValue& out, std::string& bytes) {
  const std::vector<unsigned char> encoded = encodeDoubles(v, 1.0);
  bytes.assign(encoded.begin(), encoded.end());
  out.kind = BindValue::kBlob;
  out.bytes = bytes.data();
  out.size = bytes.size();
}
// Parses the attribute as parse reads it for a member of type T, then fills out. On a fault out is
// left untouched.
template <class T>
TextFault column(const char* text, double factor, BindValue& out, std::string& bytes, T*) {
  T v{};
  TextFault fault = parse(text, factor, v);
  if (!fault) {
    // Doubles and lists of doubles keep their type. int, unsigned int and bool widen to a 64-bit
    // integer, with bool giving 0 or 1.
    if constexpr (std::is_same_v<T, double> || std::is_same_v<T, std::vector<double>>)
      toColumn(v, out, bytes);
    else
      toColumn(static_cast<long long>(v), out, bytes);
  }
  return fault;
}
// Text binds as the attribute's own bytes, so out points into text and is valid only while text
// is.
TextFault column(const char* text, double, BindValue& out, std::string&, OdString*) {
  const std::size_t n = std::strlen(text);
  if (const char* fault = xml::xmlUtf8Fault(text, n)) return TextFault{fault, false};
  out.kind = BindValue::kText;
  out.bytes = text;
  out.size = n;
  return TextFault{};
}
// An optional parses as its member, so an attribute present in the XML never binds NULL here.
template <class T>
TextFault column(const char* text, double factor, BindValue& out, std::string& bytes,
                 std::optional<T>*) {
  return column(text, factor, out, bytes, static_cast<T*>(nullptr));
}

// Uses the same part numbering as parsePart. Type is an integer, name is text, scale and angle are
// reals, and any part above 3 is cross as a bool. Only parts 2 and 3 use the factor.
TextFault columnPart(const char* text, double factor, int part, BindValue& out, std::string& bytes,
                     Pattern*) {
  switch (part) {
    case 0: return column(text, factor, out, bytes, static_cast<int*>(nullptr));
    case 1: return column(text, factor, out, bytes, static_cast<OdString*>(nullptr));
    case 2:
    case 3: return column(text, factor, out, bytes, static_cast<double*>(nullptr));
    default: return column(text, factor, out, bytes, static_cast<bool*>(nullptr));
  }
}
// All three parts of a PropertyType are integers, so part does not matter.
TextFault columnPart(const char* text, double factor, int, BindValue& out, std::string& bytes,
                     PropertyType*) {
  return column(text, factor, out, bytes, static_cast<int*>(nullptr));
}
template <class T>
TextFault columnPart(const char* text, double factor, int, BindValue& out, std::string& bytes, T*) {
  return column(text, factor, out, bytes, static_cast<T*>(nullptr));
}

// ---- The operations of one member type ---------------------------------------------------

template <class T>
struct ValueOps {
  // Every operation goes through the per-type overloads above. A new member type therefore needs
  // at least get, put, write, parse and column overloads, plus scaled if it holds a length.
  static void read(const Statement& s, int& col, Object& obj, const Field& f) {
    get(s, col, fieldValue<T>(obj, f));
  }
  static void bind(Statement& s, int& p, const Object& obj, const Field& f, double factor,
                   const char* table) {
    put(BindTo{s, p, f, factor, table}, fieldValue<T>(obj, f));
  }
  static bool same(const Object& a, const Object& b, const Field& f) {
    return fieldValue<T>(a, f) == fieldValue<T>(b, f);
  }
  // Copies, then scales. A factor of 1.0 skips the scaling pass, while copying a length of 3.0
  // with factor 2.0 leaves 6.0 in dst.
  static void copy(const Object& src, Object& dst, const Field& f, double factor) {
    T& v = fieldValue<T>(dst, f);
    v = fieldValue<T>(src, f);
    if (factor != 1.0) scaled(v, factor);
  }
  static void scale(Object& obj, const Field& f, double factor) {
    scaled(fieldValue<T>(obj, f), factor);
  }
  static void toXml(xml::AttrWriter& out, const Object& obj, const Field& f) {
    write(out, f.name, fieldValue<T>(obj, f));
  }
  static TextFault fromXml(Object& obj, const Field& f, int part, const char* text, double factor) {
    return parsePart(text, factor, part, fieldValue<T>(obj, f));
  }
  static void rowToXml(xml::AttrWriter& out, const Statement& s, int& col, const Field& f) {
    writeRow(out, f.name, s, col, static_cast<T*>(nullptr));
  }
  static TextFault columnFromXml(const char* text, int part, double factor, BindValue& out,
                                 std::string& bytes) {
    return columnPart(text, factor, part, out, bytes, static_cast<T*>(nullptr));
  }
};

void readRef(const Statement& s, int& col, Object& obj, const Field& f) {
  // A NULL column, a zero or negative id, and an id beyond 32 bits all store 0, the id of no
  // reference. Id 42 stores 42, while -5 and 4294967296 store 0. col always advances by one.
  const long long id = s.isNull(col) ? 0 : s.getInt(col);
  ++col;
  fieldValue<Ref>(obj, f).setStoredId(id > 0 && id <= 0xFFFFFFFFLL ? static_cast<unsigned int>(id)
                                                                   : 0);
}

template <class L>
struct CollectionOps {
  // Loaded on first use.
  static void read(const Statement&, int&, Object& obj, const Field& f) {
    // Reading the owner's row only empties the list and marks it as not loaded. The entries come
    // later from the child table through setEntries.
    L& l = fieldValue<L>(obj, f);
    l.value.clear();
    l.loaded = false;
  }
  // Nothing is bound, because entries live in their own table and not in the owner's row.
  static void bind(Statement&, int&, const Object&, const Field&, double, const char*) {}
  static bool loaded(const Object& obj, const Field& f) { return fieldValue<L>(obj, f).loaded; }

  // Two lists are the same only when they have the same length and, pair by pair in order, equal
  // own values and the same target according to cmp. Order therefore matters.
  static bool sameLinks(const Object& a, const Object& b, const Field& f, const LinkCompare& cmp) {
    const auto& x = fieldValue<L>(a, f).value;
    const auto& y = fieldValue<L>(b, f).value;
    if (x.size() != y.size()) return false;
    for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j)
      if (!sameOwn(*i, *j) || !cmp.sameTarget(linkOf(*i), linkOf(*j))) return false;
    return true;
  }
  static void entries(const Object& obj, const Field& f, double factor, EntryVisitor visit,
                      void* ctx) {
    // For kinds with detachRemovesEntry, entries whose link is null are skipped both when listing
    // and when setting entries. Plies keep such entries.
    const bool needsLink = fieldOps(f.kind).detachRemovesEntry;
    // One Entry is reused for every visit, and ownValues overwrites the fields that belong to its
    // type.
    Entry e;
    for (const auto& entry : fieldValue<L>(obj, f).value) {
      Object* link = linkOf(entry);
      if (!link && needsLink) continue;
      ownValues(entry, factor, e);
      visit(ctx, link, e);
    }
  }
  static void setEntries(Object& obj, const Field& f, const Entry* rows, std::size_t count,
                         double factor, EntryLink link, void* ctx) {
    const bool needsLink = fieldOps(f.kind).detachRemovesEntry;
    decltype(L::value) out;
    for (std::size_t i = 0; i < count; ++i) {
      const Entry& e = rows[i];
      // An id of 0 gives no link without calling link. A link that resolves to nothing is treated
      // the same way.
      ZrSmartPtr<Object> o = e.id ? link(ctx, e.id) : ZrSmartPtr<Object>();
      if (!o && needsLink) continue;
      addEntry(out, std::move(o), e, factor);
    }
    // The new list replaces the old one as a whole, and only then is it marked loaded.
    L& l = fieldValue<L>(obj, f);
    l.value = std::move(out);
    l.loaded = true;
  }
};

// Column suffixes and SQL types, one element per column a kind takes. A single-column kind uses
// its field name with the empty suffix.
const char* const kOwnName[] = {""};
const char* const kTextNotNull[] = {"TEXT NOT NULL"};
const char* const kTextNull[] = {"TEXT"};
const char* const kIntegerNotNull[] = {"INTEGER NOT NULL"};
const char* const kIntegerNull[] = {"INTEGER"};
const char* const kRealNotNull[] = {"REAL NOT NULL"};
const char* const kRealNull[] = {"REAL"};
const char* const kBlobNotNull[] = {"BLOB NOT NULL"};
const char* const kPatternSuffixes[] = {"_type", "_name", "_scale", "_angle", "_cross"};
const char* const kPatternTypes[] = {"INTEGER NOT NULL", "TEXT NOT NULL", "REAL NOT NULL",
                                     "REAL NOT NULL", "INTEGER NOT NULL"};
const char* const kTypeSuffixes[] = {"_structure", "_element", "_value_element"};
const char* const kTypeTypes[] = {"INTEGER NOT NULL", "INTEGER NOT NULL", "INTEGER NOT NULL"};

const char* const kPlyColumns[] = {"thickness", "function"};
const char* const kPlyTypes[] = {"REAL NOT NULL", "INTEGER NOT NULL"};
const char* const kCustomValueColumns[] = {"value"};
const char* const kCustomValueTypes[] = {"TEXT NOT NULL"};
// Child table layouts. A plain list has no extra columns, a ply adds thickness and function, and a
// custom value adds value.
constexpr ChildTable kRefListTable{true, true, 0, nullptr, nullptr};
constexpr ChildTable kPliesTable{true, false, 2, kPlyColumns, kPlyTypes};
constexpr ChildTable kCustomValuesTable{false, true, 1, kCustomValueColumns, kCustomValueTypes};

// Builds the entry of a single-value kind with every value operation. The defaults give one column
// named after the field and one XML attribute. The link, collection and entry slots stay null, as
// fieldOpsComplete requires.
template <FieldKind K>
constexpr FieldOps value(const char* const* types, int columns = 1,
                         const char* const* suffixes = kOwnName, int xmlAttributes = 1,
                         const char* const* xmlParts = nullptr) {
  using T = typename KindMember<K>::type;
  using O = ValueOps<T>;
  return FieldOps{
      columns, suffixes, types, xmlAttributes, xmlParts, nullptr, nullptr, false, nullptr, &O::read,
      &O::bind, &O::same, &O::copy, &O::scale, &O::toXml, &O::fromXml, nullptr,
      // XML keys and entries
      &O::rowToXml, KeyOps<T>::keyToXml, nullptr, &O::columnFromXml, nullptr, nullptr, nullptr};
}

// A collection has no columns in the owner's table. linkColumn names the child table's target
// column, and detachRemovesEntry decides whether entries without a link are dropped.
template <FieldKind K>
constexpr FieldOps collection(const char* linkColumn, const char* xmlKeyPrefix,
                              bool detachRemovesEntry, const ChildTable& child) {
  using O = CollectionOps<typename KindMember<K>::type>;
  using E = EntryOps<typename KindMember<K>::type>;
  return FieldOps{0, nullptr, nullptr, 0, nullptr, linkColumn, xmlKeyPrefix, detachRemovesEntry,
                  &child, &O::read, &O::bind, nullptr, nullptr, nullptr, nullptr, nullptr,
                  &O::loaded,
                  // XML keys and entries
                  nullptr, nullptr, &E::toXml, nullptr, E::kAttributes, &E::fromXml, &E::add};
}

// Fills the entry slots that collection leaves null: comparing and transferring whole lists, and
// Row's reading, binding, comparing and checking of child-table columns.
template <FieldKind K, class Row>
constexpr FieldOps withEntries(FieldOps ops) {
  using O = CollectionOps<typename KindMember<K>::type>;
  ops.sameLinks = &O::sameLinks;
  ops.entries = &O::entries;
  ops.setEntries = &O::setEntries;
  ops.readEntry = &Row::read;
  ops.bindEntry = &Row::bind;
  ops.sameEntry = &Row::same;
  ops.entryFault = &Row::fault;
  return ops;
}

// Gives a reference its link comparison. sameRef avoids loading targets where stored ids suffice.
constexpr FieldOps linked(FieldOps ops) {
  ops.sameLinks = &sameRef;
  return ops;
}

}  // namespace

namespace detail {

// In the order of FieldKind.
constexpr FieldOps kFieldOps[] = {
    keyed<TextKey>(value<FieldKind::kText>(kTextNotNull)),
    value<FieldKind::kOptText>(kTextNull),
    keyed<IntKey>(value<FieldKind::kInt>(kIntegerNotNull)),
    value<FieldKind::kOptInt>(kIntegerNull),
    value<FieldKind::kUInt>(kIntegerNotNull),
    value<FieldKind::kOptUInt>(kIntegerNull),
    value<FieldKind::kBool>(kIntegerNotNull),
    value<FieldKind::kOptBool>(kIntegerNull),
    value<FieldKind::kDouble>(kRealNotNull),
    value<FieldKind::kOptDouble>(kRealNull),
    value<FieldKind::kDoubleList>(kBlobNotNull),
    value<FieldKind::kPattern>(kPatternTypes, 5, kPatternSuffixes, 5, xml::kPatternParts),
    value<FieldKind::kPropertyType>(kTypeTypes, 3, kTypeSuffixes, 3, xml::kTypeParts),
    // kRef: NOT NULL and REFERENCES follow from the field (columnDeclarations).
    keyed<RefKey>(
        linked(FieldOps{1, kOwnName, kIntegerNull, 0, nullptr, "", nullptr, false, nullptr,
                        &readRef, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        // XML keys and entries
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr})),
    withEntries<FieldKind::kRefList, ListRow>(
        collection<FieldKind::kRefList>("target", xml::kEntryRef, true, kRefListTable)),
    withEntries<FieldKind::kPlies, PlyRow>(
        collection<FieldKind::kPlies>("material", xml::kPlyMaterial, false, kPliesTable)),
    withEntries<FieldKind::kCustomValues, CustomValueRow>(collection<FieldKind::kCustomValues>(
        "property", xml::kCustomProperty, true, kCustomValuesTable)),
};
// The table must hold one entry for each kind up to kCustomValues, so adding a kind without an
// entry fails to compile.
static_assert(sizeof kFieldOps / sizeof kFieldOps[0] ==
                  static_cast<int>(FieldKind::kCustomValues) + 1,
              "one entry per field kind");

}  // namespace detail

// Every kind reads its columns; a value kind has every value operation, a link names its
// column, a collection tells whether it is loaded and how its table is laid out. (Not a
// static_assert: with the sanitizers a function's address is no constant expression.)
bool fieldOpsComplete() {
  using detail::kFieldOps;
  for (const FieldOps& ops : kFieldOps) {
    // A kind counts as a value kind when it can compare values, and as a collection when it has no
    // columns. kRef is neither of these.
    const bool isValue = ops.same != nullptr;
    const bool isCollection = ops.columns == 0;
    // Every kind reads, and any kind without a link column must also bind.
    if (!ops.read || (!ops.bind && ops.linkColumn == nullptr)) return false;
    if (isValue && (!ops.bind || !ops.copy || !ops.scale || !ops.toXml || !ops.fromXml ||
                    ops.linkColumn || ops.xmlAttributes < 1))
      return false;
    // Non-value kinds, meaning references and collections, must name a link column and must not
    // copy or write XML themselves.
    if (!isValue && (!ops.linkColumn || ops.copy || ops.toXml || ops.fromXml)) return false;
    if (isCollection != (ops.loaded != nullptr) || isCollection != (ops.child != nullptr))
      return false;
    // Keys: all three or none; links: every link compares, every collection has its entries.
    const bool isKey = ops.toKey != nullptr;
    if (isKey != (ops.bindKey != nullptr) || isKey != (ops.sameKey != nullptr)) return false;
    // sameLinks is set exactly for the non-value kinds.
    if (isValue == (ops.sameLinks != nullptr)) return false;
    for (const bool entryOp :
         {ops.entries != nullptr, ops.setEntries != nullptr, ops.readEntry != nullptr,
          ops.bindEntry != nullptr, ops.sameEntry != nullptr, ops.entryFault != nullptr})
      if (entryOp != isCollection) return false;
    // Row and column XML operations belong to value kinds, and entry XML operations belong to
    // collections.
    if (isValue != (ops.rowToXml != nullptr) || isValue != (ops.columnFromXml != nullptr) ||
        isCollection != (ops.entryToXml != nullptr) ||
        isCollection != (ops.entryFromXml != nullptr && ops.addEntry != nullptr))
      return false;
  }
  return true;
}

// Example: a Pattern field "fill" gives five quoted columns, fill_type INTEGER NOT NULL through
// fill_cross INTEGER NOT NULL. A collection has zero columns and gives an empty string.
std::string columnDeclarations(const Field& f) {
  const FieldOps& ops = fieldOps(f.kind);
  std::string s;
  for (int i = 0; i < ops.columns; ++i) {
    if (i) s += ", ";
    s += schema::quote(std::string(f.name) + ops.columnSuffixes[i]);
    s += ' ';
    s += ops.columnTypes[i];
  }
  // A link column together with a column count singles out kRef. NOT NULL is added only for a
  // required field, and REFERENCES points at the id column of the root table of the target class.
  if (ops.linkColumn && ops.columns) {  // a reference column
    if (f.isRequired()) s += " NOT NULL";
    s += " REFERENCES " + schema::quote(ClassInfo::get(f.target).root().table()) + "(\"id\")";
  }
  return s;
}

// The link column comes first, then the child table's extra columns in order. A ply, for example,
// gives material, thickness, function, each quoted.
std::string entryColumns(const Field& f) {
  const FieldOps& ops = fieldOps(f.kind);
  std::string s = schema::quote(ops.linkColumn);
  for (int i = 0; i < ops.child->extraColumns; ++i)
    s += ", " + schema::quote(ops.child->extraNames[i]);
  return s;
}

// Entries follow their stored position where the table has one, and otherwise sort by link column.
std::string entryOrder(const Field& f) {
  const FieldOps& ops = fieldOps(f.kind);
  return schema::quote(ops.child->positioned ? "position" : ops.linkColumn);
}

// Reads the entries of every owner whose id lies in a range in one query. Sorting by owner first
// lets the rows be grouped per owner as they arrive.
std::string entryRowsQuery(const ClassInfo& decl, const Field& f) {
  return "SELECT \"owner\", " + entryColumns(f) + " FROM " +
         schema::quote(schema::childTable(decl, f)) +
         " WHERE \"owner\" BETWEEN ? AND ? ORDER BY \"owner\", " + entryOrder(f);
}

}  // namespace orvilib
