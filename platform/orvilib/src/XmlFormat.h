#pragma once

// The XML vocabulary shared by import and export (docs/orvilib-xml.md): element and
// attribute names derived from the field tables, and the text forms of values.

#include <pugixml.hpp>

#include <deque>
#include <string>
#include <vector>

#include "orvilib/Field.h"

namespace orvilib {
namespace xml {

// The element that carries the document's unit and settings; not an object.
constexpr const char* kMeta = "meta";
constexpr const char* kMetaUnit = "Unit";
constexpr const char* kMetaLocale = "locale";
constexpr const char* kMetaRegion = "region";
// The attribute prefix of a list entry's key.
constexpr const char* kEntryRef = "ref";
// Suffix of the attribute that names the class of a referenced object.
constexpr const char* kClassSuffix = ".class";
// Between a field's name and the name of a part (a pattern's, a property type's, a key's).
constexpr char kPartSeparator = '.';
// The attributes of a ply entry: the key of its material, its thickness and function.
constexpr const char* kPlyMaterial = "material";
constexpr const char* kPlyThickness = "thickness";
constexpr const char* kPlyFunction = "function";
// The attributes of a custom value entry: the key of its property, and the value.
constexpr const char* kCustomProperty = "property";
constexpr const char* kCustomValue = "value";
// How a bool is written.
constexpr const char* kTrue = "true";
constexpr const char* kFalse = "false";

// "Inch" or "Millimeter".
const char* unitName(LibraryUnit unit);
// 0 for "Inch", 1 for "Millimeter", -1 for anything else.
int unitFromName(const char* text);

// The class whose element has this name, or null.
const ClassInfo* classByName(const char* name);

// The attributes of the parts of a pattern and of a property type.
extern const char* const kPatternParts[5];  // type name scale angle cross
extern const char* const kTypeParts[3];     // structure element value_element

// Text forms. Numbers are written shortest-exact and read locale-independently.
std::string formatDouble(double v);
std::string formatDoubles(const std::vector<double>& v);
// Whole text must be a number; surrounding blanks are allowed. NaN is refused.
bool parseDouble(const char* text, double& out);
bool parseDoubles(const char* text, std::vector<double>& out);
bool parseInteger(const char* text, long long min, long long max, long long& out);
// "true"/"false" or "1"/"0".
bool parseBool(const char* text, bool& out);

// Whether XML 1.0 can carry the text (no control characters but tab, line feed and
// carriage return, no U+FFFE or U+FFFF).
bool isXmlText(const OdString& text);
// The same for UTF-8 (as OdString::toUtf8 writes it or a document holds it); bytes that
// are not UTF-8 (a stray continuation byte, a truncated or overlong sequence, a surrogate,
// a code point past U+10FFFF) are refused too, rather than read as U+FFFD.
bool isXmlUtf8(const char* text, std::size_t size);
// Why isXmlUtf8 refuses the text (kNotUtf8 or kCannotCarry, for messages); null when it
// does not.
const char* xmlUtf8Fault(const char* text, std::size_t size);
extern const char* const kNotUtf8;      // "is not valid UTF-8"
extern const char* const kCannotCarry;  // "holds a character XML cannot carry"
// What messages say of an attribute whose text is not of its kind of value.
constexpr const char* kNotWholeNumber = "is not a whole number in range";
constexpr const char* kNotNumber = "is not a number";
constexpr const char* kNotBool = "is not true or false";
constexpr const char* kNotNumberList = "is not a list of numbers";

// What AttrWriter raises for text XML cannot carry when it has no owner to name (an
// export straight from the rows): the export is written again through the objects, which
// name the owner. Not an Exception: it never leaves the export.
struct NoOwner {};

// Appends attributes to the element of an object: what export and the field table's
// toXml share. Names and texts are copied by pugixml; the buffers are kept for the next.
class AttrWriter {
 public:
  // `owner` is named in messages; only text needs one.
  void begin(pugi::xml_node element, const Object* owner) {
    m_e = element;
    m_owner = owner;
  }
  // Raises Exception (naming the owner and the attribute) for text XML cannot carry;
  // NoOwner without an owner.
  void text(const char* name, const OdString& value);
  // The same for UTF-8 text (as SQLite holds it): the bytes as they are.
  void utf8(const char* name, const char* text, std::size_t size);
  void number(const char* name, long long v);
  // As formatDouble writes it, without a string of its own.
  void real(const char* name, double v);
  void boolean(const char* name, bool v) {
    m_e.append_attribute(name).set_value(v ? kTrue : kFalse);
  }
  void reals(const char* name, const std::vector<double>& v) {
    m_e.append_attribute(name).set_value(formatDoubles(v).c_str());
  }
  // "field.part" for `part`, one of the texts of kTypeParts or kPatternParts; valid as
  // long as the writer. Made once per pair, not once per object written.
  const char* joined(const char* field, const char* part) {
    for (const Joined& j : m_joined)
      if (j.part == part && j.field == field) return j.name.c_str();
    m_joined.push_back(Joined{field, part, std::string(field) + kPartSeparator + part});
    return m_joined.back().name.c_str();
  }

 private:
  [[noreturn]] void uncarried(const char* name) const;

  pugi::xml_node m_e;
  const Object* m_owner = nullptr;
  std::string m_text;
  struct Joined {
    std::string field;
    const char* part;
    std::string name;
  };
  std::deque<Joined> m_joined;  // a deque: the names stay where they are as it grows
};

// "<Material name="Steel"> at offset 120": where an element is, for messages.
std::string where(const pugi::xml_node& element);
// "<Material name="Steel">": the element alone.
std::string describe(const pugi::xml_node& element);

}  // namespace xml
}  // namespace orvilib
