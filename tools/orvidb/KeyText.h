#pragma once
// The key texts of the library objects that orvidb names by more than a name: a profile
// "NAME|SIZE" or "STANDARD|NAME|SIZE", a property set "NAMESPACE|NAME". Texts are UTF-8 and
// split at '|' byte by byte (no UTF-8 sequence holds that byte). Resolving a key in a
// library is ObjectKinds' work; this file only splits and joins.
//
// A part that holds '|' writes it as "\|", and a backslash before '|' or another backslash
// as "\\": the join of any parts parses back to the same parts. A backslash before any other
// character is just a backslash ("C:\x" stays as it is).
#include <optional>
#include <string>
#include <vector>

namespace orvidb {

// The parts of `text` between the bytes `separator` (one part when there is none; empty
// parts kept). No escapes: for lists such as tags.
std::vector<std::string> splitAt(const std::string& text, char separator);
// The parts of a key text between unescaped '|', with "\|" and "\\" read as '|' and '\'.
std::vector<std::string> splitKey(const std::string& text);
// `part` as it stands in a key text: '|' and '\' escaped where they would be read otherwise.
std::string escapeKeyPart(const std::string& part);

struct ProfileKeyText {
  std::string standard;        // empty: the profile name has no standard, or none was given
  std::string name;            // never empty
  std::string size;            // may be empty
  bool standardGiven = false;  // the key has three parts ("|NAME|SIZE": without standard)
};

// The parts of "NAME|SIZE" or "STANDARD|NAME|SIZE"; nullopt for any other number of parts
// or an empty NAME. NAME|SIZE leaves the standard to be found: the one standard (or none)
// under which a library holds NAME.
std::optional<ProfileKeyText> parseProfileKey(const std::string& text);
// "STANDARD|NAME|SIZE", or "NAME|SIZE" when `standard` is empty.
std::string profileKeyText(const std::string& standard, const std::string& name,
                           const std::string& size);

struct PropertySetKeyText {
  std::string ns;    // never empty
  std::string name;  // never empty
};

// The parts of "NAMESPACE|NAME"; nullopt for any other number of parts or an empty part.
std::optional<PropertySetKeyText> parsePropertySetKey(const std::string& text);
// "NAMESPACE|NAME".
std::string propertySetKeyText(const std::string& ns, const std::string& name);

}  // namespace orvidb
