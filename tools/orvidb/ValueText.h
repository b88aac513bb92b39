#pragma once
// Dynamic property values as a user reads and writes them on the command line:
//   booleans true/false (also 1/0), integers and reals in decimal, texts as they are (quoted
//   with "" when shown), 2D and 3D points and vectors as x,y or x,y,z, handles in hex,
//   lists as [a,b] (elements that hold commas themselves, points, separated by ';').
// Shown, every value type has a text; typed ids, byte strings and nested properties are shown
// but cannot be written, nor can maps.
#include <optional>
#include <string>

#include "ol_db/DynamicProperty.h"
#include "tdx/DbPropertyType.h"

namespace orvidb {

// The value of `p` as the text above, read as the type `type`; or nullopt with `result` set
// to what getValue answered when there is no value to show.
std::optional<std::string> valueText(const ol_db::DynamicProperty& p, const DbPropertyType& type,
                                     ol_db::DynamicProperty::Result& result);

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
