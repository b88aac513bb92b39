#pragma once
// Dynamic property values as a user reads and writes them on the command line:
//   booleans true/false (also 1/0), integers and reals in decimal, texts as they are (quoted
//   with "" when shown), 2D and 3D points and vectors as x,y or x,y,z, handles in hex,
//   lists as [a,b] (elements that hold commas themselves, points, separated by ';').
// Shown, every value type has a text; typed ids, byte strings and nested properties are shown
// but cannot be written, nor can maps.
// For scripts (--json) a value keeps its type: booleans and numbers as themselves (a real
// that is not finite as its text, "inf" or "nan"), texts as strings, handles and ids as the
// handle's hex text (null for the null id), points and vectors as [x, y] or [x, y, z], byte
// strings as their "0x..." text, a nested property as {"type": T} (null for none), lists as
// arrays and maps as arrays of [key, value] pairs in key order.
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ol_db/DynamicProperty.h"
#include "tdx/DbPropertyType.h"

namespace orvidb {

// One reading of a property's value.
struct ShownValue {
  ol_db::DynamicProperty::Result result = ol_db::DynamicProperty::TypeMismatch;  // getValue's
  std::optional<std::string> text;  // the text above; nullopt unless result is Ok
  nlohmann::ordered_json json;      // the typed value above; null unless result is Ok
};

// The value of `p` read as the type `type`, a computed one in `context` (the entity's
// DynamicPropertyContext). A type that is no value type reads as
// TypeMismatch.
ShownValue showValue(const ol_db::DynamicProperty& p, const DbPropertyType& type,
                     const OdRxObject* context = nullptr);

// Parses `text` as a value of `type` and sets it on `p`. Returns the setValue result; throws
// VerbError naming `what` when the text does not read as that type or the type cannot be
// written from text.
ol_db::DynamicProperty::Result setValueFromText(ol_db::DynamicProperty& p,
                                                const DbPropertyType& type, const std::string& text,
                                                const std::string& what);

// The one reader of numbers that a user types, for every verb: decimal only, as C++'s
// from_chars reads them (an integer's digits with an optional '-'; a real also with a
// fraction and an exponent). No blanks, no '+', no hex, nothing left over; a real must be
// finite and an integer must fit T. False, `out` untouched, otherwise.
template <class T>
bool readNumber(const std::string& text, T& out);

// "Ok", "NoValue", ...
const char* resultName(ol_db::DynamicProperty::Result result);

}  // namespace orvidb
