// The library record of a drawing and the content of its primary library, as info shows them.
#include "LibraryReport.h"

#include <cstdio>
#include <string>
#include <vector>

#include "Report.h"
#include "Verbs.h"
#include "ol_db/DbOrviLibManager.h"
#include "ol_db/DocumentLibraries.h"
#include "ol_db/LibraryPaths.h"
#include "orvilib/Field.h"
#include "orvilib/LibraryManager.h"
#include "orvilib/Material.h"
#include "orvilib/MemFs.h"
#include "orvilib/PropertyModel.h"
#include "orvilib/memvfs.h"

namespace orvidb {
namespace {

// "MaterialType" -> "material type".
std::string words(const char* className) {
  // Each ASCII capital becomes lower case with a space before it, except at the start. Other bytes
  // are copied unchanged. Example: "PropertyNamespace" becomes "property namespace".
  std::string out;
  for (const char* p = className; *p; ++p) {
    if (*p >= 'A' && *p <= 'Z') {
      if (!out.empty()) out += ' ';
      out += static_cast<char>(*p - 'A' + 'a');
    } else {
      out += *p;
    }
  }
  return out;
}

// Examples: (1, "unit") gives "1 unit", (3, "property") gives "3 properties", (2, "class") gives
// "2 classes", and (0, "measure") gives "0 measures".
std::string plural(std::size_t n, const std::string& noun) {
  if (n == 1) return "1 " + noun;
  if (noun.size() > 1 && noun.back() == 'y')
    return std::to_string(n) + " " + noun.substr(0, noun.size() - 1) + "ies";
  if (noun.back() == 's') return std::to_string(n) + " " + noun + "es";
  return std::to_string(n) + " " + noun + "s";
}

// A concrete class and the number of library objects whose class is exactly that one.
struct Count {
  const orvilib::ClassInfo* cls;
  std::size_t n;
};

// Classes come in the order of ClassInfo::all(), with abstract ones skipped. Only objects whose
// classInfo is the class queried are counted, so a returned object of any other class adds nothing
// here. Classes with no such object are left out.
std::vector<Count> countByClass(const orvilib::Library& library) {
  std::vector<Count> counts;
  for (const orvilib::ClassInfo* cls : orvilib::ClassInfo::all()) {
    if (cls->isAbstract()) continue;
    std::vector<ZrSmartPtr<orvilib::Object>> objects;
    library.getObjects(*cls, orvilib::Criteria(), objects);
    std::size_t own = 0;
    for (const auto& o : objects) own += &o->classInfo() == cls ? 1 : 0;
    if (own) counts.push_back({cls, own});
  }
  return counts;
}

std::string text(const OdString& s) { return s.toUtf8(); }

void row(Report& out, const char* label, const std::string& value) {
  out.line("  %-14s %s", label, value.c_str());
}

// Prints the library's lines and builds the same facts as a Json object, which the caller stores
// under "primary" or "secondary".
Json reportLibrary(Report& out, const char* role, const orvilib::Library& lib) {
  Json j;
  out.line("%s library", role);
  row(out, "file", j["file"] = libraryPlace(lib));
  row(out, "unit", j["unit"] = lib.unit() == orvilib::kInch ? "inch" : "millimeter");
  j["locale"] = text(lib.locale());
  j["region"] = text(lib.region());
  // The document keeps an empty locale or region as "", while the text shows "-".
  row(out, "locale", lib.locale().isEmpty() ? "-" : text(lib.locale()));
  row(out, "region", lib.region().isEmpty() ? "-" : text(lib.region()));
  std::string defaults;
  Json& units = j["defaultUnits"] = Json::object();
  // Always the same four measures. One without a default unit shows "-" in the text and null in
  // the document.
  for (const wchar_t* measure : {L"LENGTH", L"AREA", L"VOLUME", L"MASS"}) {
    ZrSmartPtr<orvilib::Unit> unit = lib.defaultUnit(measure);
    if (!defaults.empty()) defaults += ", ";
    defaults += text(measure) + " " + (unit ? text(unit->name()) : std::string("-"));
    units[text(measure)] = unit ? Json(text(unit->name())) : Json();
  }
  row(out, "default units", defaults);
  const std::vector<Count> counts = countByClass(lib);
  row(out, "content", counts.empty() ? "empty" : "by type:");
  Json& content = j["content"] = Json::object();
  for (const Count& c : counts) {
    out.line("    %-24s %zu", c.cls->name(), c.n);
    content[c.cls->name()] = c.n;
  }

  // The text row appears only when the library has material types. The document always gets an
  // array, which may be empty.
  std::vector<ZrSmartPtr<orvilib::MaterialType>> types;
  lib.get(types);
  std::string names;
  Json& typeNames = j["materialTypes"] = Json::array();
  for (const auto& t : types) {
    names += (names.empty() ? "" : ", ") + text(t->name());
    typeNames.push_back(text(t->name()));
  }
  if (!names.empty()) row(out, "material types", names);
  std::vector<ZrSmartPtr<orvilib::PropertyNamespace>> spaces;
  lib.get(spaces);
  Json& namespaces = j["namespaces"] = Json::array();
  for (const auto& ns : spaces) {
    const std::string label = ns->has_label() ? " (" + text(ns->label()) + ")" : std::string();
    row(out, "namespace", text(ns->name()) + label);
    namespaces.push_back(Json{{"name", text(ns->name())},
                              {"label", ns->has_label() ? Json(text(ns->label())) : Json()}});
  }
  return j;
}

// primaryFailure is the set's reason the primary did not open. It is used only for an external
// primary without a cache.
Json reportRecord(Report& out, OdDbDatabase* db, const ol_db::DbOrviLibManager& m,
                  const std::string& primaryFailure) {
  Json j;
  out.line("library record");
  if (m.isPrimaryLibraryEmbedded()) {
    // An embedded image lives in the in-memory file system under the recorded path. When no such
    // file opens, the size is reported as 0.
    auto file = orvilib::MemFs::instance().open(text(m.primaryLibraryPath()), false);
    const unsigned long long size = file ? file->size() : 0;
    row(out, "primary", "embedded, image " + std::to_string(size) + " bytes");
    j["primary"] = Json{{"embedded", true}, {"imageBytes", size}};
  } else {
    row(out, "primary", "external " + text(m.primaryLibraryPath()));
    Json primary{{"embedded", false}, {"path", text(m.primaryLibraryPath())}};
    if (m.isPrimaryLibCached()) {
      // A cache without a base snapshot is reported as one whose changes cannot be merged.
      row(out, "cache",
          text(m.cachePathPrimaryLib()) + (m.basePathPrimaryLib().isEmpty()
                                               ? " (no base snapshot: changes cannot be merged)"
                                               : " (in memory, with its base snapshot)"));
      primary["cache"] = Json{{"path", text(m.cachePathPrimaryLib())},
                              {"base", !m.basePathPrimaryLib().isEmpty()}};
    } else {
      // Example: with no reason from the set, the row reads "none (the library file could not be
      // read)".
      const std::string why =
          primaryFailure.empty() ? std::string("could not be read") : primaryFailure;
      row(out, "cache", "none (the library file " + why + ")");
      primary["cache"] = Json();
      primary["failure"] = why;
    }
    j["primary"] = std::move(primary);
  }
  // With no secondary recorded, the text names the default path. The document then has null for
  // "secondary", and the default always goes under "defaultSecondary".
  const std::string fallback = text(ol_db::defaultSecondaryLibraryPath(db));
  if (m.secondaryLibraryPath().isEmpty())
    row(out, "secondary", "none recorded (default " + fallback + ")");
  else
    row(out, "secondary", text(m.secondaryLibraryPath()));
  j["secondary"] =
      m.secondaryLibraryPath().isEmpty() ? Json() : Json(text(m.secondaryLibraryPath()));
  j["defaultSecondary"] = fallback;
  std::string tags;
  Json& tagList = j["filterTags"] = Json::array();
  for (const OdString& t : m.filterTags()) {
    tags += (tags.empty() ? "" : ", ") + text(t);
    tagList.push_back(text(t));
  }
  row(out, "filter tags", tags.empty() ? "none" : tags);
  return j;
}

}  // namespace

// Example: 17 MaterialType objects and 1 PropertyNamespace give "17 material types, 1 property
// namespace". A library with no counted objects gives "empty".
std::string contentSummary(const orvilib::Library& library) {
  std::string out;
  for (const Count& c : countByClass(library))
    out += (out.empty() ? "" : ", ") + plural(c.n, words(c.cls->name()));
  return out.empty() ? "empty" : out;
}

std::vector<std::pair<std::string, std::size_t>> contentCounts(const orvilib::Library& library) {
  std::vector<std::pair<std::string, std::size_t>> out;
  for (const Count& c : countByClass(library)) out.emplace_back(c.cls->name(), c.n);
  return out;
}

// A path outside the memory file system is returned as it is. Example: a memvfs name
// "/data/lib.db" gives "cached copy of /data/lib.db", and any name not starting with '/' gives
// "embedded in the drawing".
std::string libraryPlace(const orvilib::Library& library) {
  const std::string path = library.path();
  if (!orvilib::isMemvfsPath(path)) return path;
  const std::string name = orvilib::memvfsName(path);
  // A cached external library is held under the absolute path of its file, an embedded one
  // under a name of the in-memory file system.
  if (!name.empty() && name[0] == '/') return "cached copy of " + name;
  return "embedded in the drawing";
}

// The text says "none recorded" and the document gets null for "record" when the set has no
// record.
void reportLibraries(OdDbDatabase* db, Report& out) {
  ol_db::DocumentLibraries& set = librariesOf(db);
  OdSmartPtr<const ol_db::DbOrviLibManager> m = set.orvilibManager();
  if (m)
    out["record"] = reportRecord(out, db, *m, text(set.openFailure(ol_db::kDbPrimary)));
  else
    out.line("library      none recorded");
  if (!m) out["record"] = Json();
  // An open primary is reported in full. Otherwise an external record names its file and the
  // reason. An embedded record, or no record at all, gets only "not available".
  if (std::shared_ptr<const orvilib::Library> primary = set.primary()) {
    out["primary"] = reportLibrary(out, "primary", *primary);
  } else if (m && !m->isPrimaryLibraryEmbedded()) {
    const std::string why = text(set.openFailure(ol_db::kDbPrimary));
    out.line("primary library  not available: its file %s %s",
             text(m->primaryLibraryPath()).c_str(),
             why.empty() ? "could not be opened" : why.c_str());
    out["primary"] = Json();
  } else {
    out.line("primary library  not available");
    out["primary"] = Json();
  }
  // When no secondary is open, the message always names the default path, even when the record
  // names another file.
  if (std::shared_ptr<const orvilib::Library> secondary = set.secondary()) {
    out["secondary"] = reportLibrary(out, "secondary", *secondary);
  } else {
    out.line("secondary library  none open (default %s not found)",
             text(ol_db::defaultSecondaryLibraryPath(db)).c_str());
    out["secondary"] = Json();
  }
}

}  // namespace orvidb
