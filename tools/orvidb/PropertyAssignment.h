#pragma once
// A dynamic property's value as a user assigns it on the command line: "KEY=VALUE", KEY as
// "NAMESPACE|NAME" or "NAME" (KeyText.h), VALUE read by the property's type (ValueText.h).
// props --set and entity add --set take them.
#include <memory>
#include <string>

#include "od/RxObject.h"
#include "ol_db/PropertyKey.h"

namespace ol_db {
class ILibrary;
}

namespace orvidb {

// The property key that a key text names; VerbError for the empty text or another shape.
ol_db::PropertyKey parsePropertyKey(const std::string& text);

struct PropertyAssignment {
  std::string keyText;  // as given
  ol_db::PropertyKey key;
  std::string value;  // everything after the first '='
};

// "KEY=VALUE". UsageError without '='; VerbError for a key that parsePropertyKey refuses.
PropertyAssignment parsePropertyAssignment(const std::string& text);

// Sets the value on `object` through the module, read by the type of the definition that
// `library` has for it (or of the value stored already). VerbError naming the property and
// `where` when no definition applies and nothing is stored, when the text is no value of
// that type, or when the property refuses the value; the object is then left as it was.
void assignProperty(const std::shared_ptr<ol_db::ILibrary>& library, const OdRxObjectPtr& object,
                    const PropertyAssignment& assignment, const std::string& where);

}  // namespace orvidb
