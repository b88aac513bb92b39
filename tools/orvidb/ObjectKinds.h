#pragma once
// The kinds of library object that list and copy know, by the names the user gives them.
// Each object is named by its key text: what list prints and copy takes.
//   materials, compositions, units, measures, namespaces   NAME
//   profiles                                                NAME|SIZE or STANDARD|NAME|SIZE
//   sets (property sets)                                    NAMESPACE|NAME
// Profiles and sets are keyed by ids of their library (profile name, namespace), so their
// key text is resolved in each library on its own.
#include <memory>
#include <string>
#include <vector>

#include "Report.h"
#include "ol_db/EDbType.h"
#include "zrutils/ZrSmartPtr.h"

namespace orvilib {
class Library;
class Material;
class Profile;
}  // namespace orvilib
namespace ol_db {
class DocumentLibraries;
}

namespace orvidb {

struct ListRow {
  std::string key;
  std::string detail;
  std::vector<std::string> lines;  // shown beneath the row, indented
  Json fields = Json::object();    // what detail and lines say, for --json (numbers as numbers)
};

enum class CopyOutcome {
  kCopied,        // found in the secondary only, saved into the primary
  kAlreadyThere,  // the primary has it: nothing copied
  kNotFound,      // neither library has it
};

struct ObjectKind {
  const char* name;      // "materials"
  const char* singular;  // "material"
  const char* keyForm;   // "NAME"
  std::vector<ListRow> (*list)(const std::shared_ptr<const orvilib::Library>& lib);
  // getAndSaveToPrimary with the key text resolved (in the secondary, whose ids it holds; in the
  // primary for an object the secondary cannot name). VerbError for a malformed key text.
  CopyOutcome (*copy)(ol_db::DocumentLibraries& set, const std::string& key);
};

// An object found in one of a drawing's libraries, and which one; empty when none has it.
template <class T>
struct Found {
  ZrSmartPtr<T> object;
  std::shared_ptr<orvilib::Library> library;
  ol_db::EDbType role = ol_db::kDbPrimary;
  explicit operator bool() const { return static_cast<bool>(object); }
};

// The profile a key text (NAME|SIZE or STANDARD|NAME|SIZE, as list prints it) names in the
// primary library, else in the secondary. NAME|SIZE takes the standard under which the
// libraries hold NAME. VerbError for a malformed key, or a NAME that the libraries hold
// under more than one standard (the message names them).
Found<orvilib::Profile> findProfile(ol_db::DocumentLibraries& set, const std::string& key);
// The material named `name` in the primary library, else in the secondary.
Found<orvilib::Material> findMaterial(ol_db::DocumentLibraries& set, const std::string& name);
// The key text of a profile, as list prints it.
std::string profileKey(const orvilib::Profile& profile);

const std::vector<ObjectKind>& objectKinds();
// "materials, compositions, ...": the names of every kind, for help and errors.
std::string objectKindNames();
// The kind called `name` ("materials", "material", "sets", "set", in any letter case); VerbError
// naming the known ones otherwise.
const ObjectKind& objectKind(const std::string& name);

// "primary" or "secondary": where a Found object is.
const char* roleName(ol_db::EDbType role);
// A number as list, profile and hatch show it: six significant digits (%g).
std::string shortNumber(double v);

}  // namespace orvidb
