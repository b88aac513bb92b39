// The library record of a drawing and the content of its primary library, as info shows them.
#include "LibraryReport.h"

#include <cstdio>
#include <string>
#include <vector>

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

std::string plural(std::size_t n, const std::string& noun) {
  if (n == 1) return "1 " + noun;
  if (noun.size() > 1 && noun.back() == 'y')
    return std::to_string(n) + " " + noun.substr(0, noun.size() - 1) + "ies";
  if (noun.back() == 's') return std::to_string(n) + " " + noun + "es";
  return std::to_string(n) + " " + noun + "s";
}

struct Count {
  const orvilib::ClassInfo* cls;
  std::size_t n;
};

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

void row(const char* label, const std::string& value) {
  std::printf("  %-14s %s\n", label, value.c_str());
}

void printLibrary(const char* role, const orvilib::Library& lib) {
  std::printf("%s library\n", role);
  row("file", libraryPlace(lib));
  row("unit", lib.unit() == orvilib::kInch ? "inch" : "millimeter");
  row("locale", lib.locale().isEmpty() ? "-" : text(lib.locale()));
  row("region", lib.region().isEmpty() ? "-" : text(lib.region()));
  std::string defaults;
  for (const wchar_t* measure : {L"LENGTH", L"AREA", L"VOLUME", L"MASS"}) {
    ZrSmartPtr<orvilib::Unit> unit = lib.defaultUnit(measure);
    if (!defaults.empty()) defaults += ", ";
    defaults += text(measure) + " " + (unit ? text(unit->name()) : std::string("-"));
  }
  row("default units", defaults);
  const std::vector<Count> counts = countByClass(lib);
  row("content", counts.empty() ? "empty" : "by type:");
  for (const Count& c : counts) std::printf("    %-24s %zu\n", c.cls->name(), c.n);

  std::vector<ZrSmartPtr<orvilib::MaterialType>> types;
  lib.get(types);
  std::string names;
  for (const auto& t : types) names += (names.empty() ? "" : ", ") + text(t->name());
  if (!names.empty()) row("material types", names);
  std::vector<ZrSmartPtr<orvilib::PropertyNamespace>> spaces;
  lib.get(spaces);
  for (const auto& ns : spaces) {
    const std::string label = ns->has_label() ? " (" + text(ns->label()) + ")" : std::string();
    row("namespace", text(ns->name()) + label);
  }
}

void printRecord(OdDbDatabase* db, const ol_db::DbOrviLibManager& m, const std::string& primaryFailure) {
  std::printf("library record\n");
  if (m.isPrimaryLibraryEmbedded()) {
    auto file = orvilib::MemFs::instance().open(text(m.primaryLibraryPath()), false);
    const unsigned long long size = file ? file->size() : 0;
    row("primary", "embedded, image " + std::to_string(size) + " bytes");
  } else {
    row("primary", "external " + text(m.primaryLibraryPath()));
    if (m.isPrimaryLibCached())
      row("cache",
          text(m.cachePathPrimaryLib()) + (m.basePathPrimaryLib().isEmpty()
                                               ? " (no base snapshot: changes cannot be merged)"
                                               : " (in memory, with its base snapshot)"));
    else
      row("cache", "none (the library file " +
                       (primaryFailure.empty() ? std::string("could not be read") : primaryFailure) + ")");
  }
  if (m.secondaryLibraryPath().isEmpty())
    row("secondary",
        "none recorded (default " + text(ol_db::defaultSecondaryLibraryPath(db)) + ")");
  else
    row("secondary", text(m.secondaryLibraryPath()));
  std::string tags;
  for (const OdString& t : m.filterTags()) tags += (tags.empty() ? "" : ", ") + text(t);
  row("filter tags", tags.empty() ? "none" : tags);
}

}  // namespace

std::string contentSummary(const orvilib::Library& library) {
  std::string out;
  for (const Count& c : countByClass(library))
    out += (out.empty() ? "" : ", ") + plural(c.n, words(c.cls->name()));
  return out.empty() ? "empty" : out;
}

std::string libraryPlace(const orvilib::Library& library) {
  const std::string path = library.path();
  if (!orvilib::isMemvfsPath(path)) return path;
  const std::string name = orvilib::memvfsName(path);
  // A cached external library is held under the absolute path of its file, an embedded one
  // under a name of the in-memory file system.
  if (!name.empty() && name[0] == '/') return "cached copy of " + name;
  return "embedded in the drawing";
}

void printLibraries(OdDbDatabase* db) {
  ol_db::DocumentLibraries& set = librariesOf(db);
  OdSmartPtr<const ol_db::DbOrviLibManager> m = set.orvilibManager();
  if (m)
    printRecord(db, *m, text(set.openFailure(ol_db::kDbPrimary)));
  else
    std::printf("library      none recorded\n");
  if (std::shared_ptr<const orvilib::Library> primary = set.primary()) {
    printLibrary("primary", *primary);
  } else if (m && !m->isPrimaryLibraryEmbedded()) {
    const std::string why = text(set.openFailure(ol_db::kDbPrimary));
    std::printf("primary library  not available: its file %s %s\n",
                text(m->primaryLibraryPath()).c_str(), why.empty() ? "could not be opened" : why.c_str());
  } else {
    std::printf("primary library  not available\n");
  }
  if (std::shared_ptr<const orvilib::Library> secondary = set.secondary())
    printLibrary("secondary", *secondary);
  else
    std::printf("secondary library  none open (default %s not found)\n",
                text(ol_db::defaultSecondaryLibraryPath(db)).c_str());
}

}  // namespace orvidb
