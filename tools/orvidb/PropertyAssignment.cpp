/*
 * Turns command-line text into property keys and assignments, then applies them to an object.
 * parsePropertyKey treats a single part as a name with an empty namespace; anything longer must
 * pass parsePropertySetKey. assignProperty builds a DynamicProperty for the key and hands the
 * value text to setValueFromText. A missing property or a refused value becomes a VerbError.
 */
#include "PropertyAssignment.h"

#include <optional>
#include <vector>

#include "KeyText.h"
#include "ValueText.h"
#include "VerbError.h"
#include "ol_db/DynamicProperty.h"

namespace orvidb {

ol_db::PropertyKey parsePropertyKey(const std::string& text) {
  if (text.empty()) throw VerbError("an empty key names no property");
  const std::vector<std::string> parts = splitKey(text);
  if (parts.size() == 1) return ol_db::PropertyKey(OdString(), OdString::fromUtf8(parts[0]));
  const std::optional<PropertySetKeyText> k = parsePropertySetKey(text);
  if (!k) throw VerbError("a property key is NAMESPACE|NAME or NAME, not '" + text + "'");
  return ol_db::PropertyKey(OdString::fromUtf8(k->ns), OdString::fromUtf8(k->name));
}

PropertyAssignment parsePropertyAssignment(const std::string& text) {
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos) throw UsageError("--set takes KEY=VALUE, not '" + text + "'");
  PropertyAssignment a;
  a.keyText = text.substr(0, eq);
  a.key = parsePropertyKey(a.keyText);
  // Only the first '=' splits, so "a=b=c" sets key a to "b=c".
  a.value = text.substr(eq + 1);
  return a;
}

void assignProperty(const std::shared_ptr<ol_db::ILibrary>& library, const OdRxObjectPtr& object,
                    const PropertyAssignment& assignment, const std::string& where) {
  ol_db::DynamicProperty p(library, object, assignment.key, true, OdString());
  const std::string what = "property " + assignment.keyText + " of " + where;
  if (!p.exists())
    throw VerbError(
        what + ": no definition of the drawing's primary library applies and nothing is stored");
  const ol_db::DynamicProperty::Result r = setValueFromText(p, p.type(), assignment.value, what);
  if (r != ol_db::DynamicProperty::Ok)
    throw VerbError(what + ": the value was refused (" + resultName(r) + "); nothing was saved");
}

}  // namespace orvidb
