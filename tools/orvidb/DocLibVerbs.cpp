// Verbs on a drawing's two libraries, all through its library set (docLibs): list, copy,
// link, import and export (the property model's XML exchange through the module's library
// wrapper). A change to a cached external primary is merged back into its file
// before the drawing is saved: orvidb ends with the command, and the cache with it.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "Host.h"
#include "HostReactor.h"
#include "LibraryReport.h"
#include "ObjectKinds.h"
#include "PendingLink.h"
#include "Progress.h"
#include "Report.h"
#include "TextCells.h"
#include "Verbs.h"
#include "od/OdError.h"
#include "od/OdFile.h"
#include "ol_db/DbOrviLibManager.h"
#include "ol_db/DocumentLibraries.h"
#include "ol_db/Library.h"
#include "orvilib/Exception.h"
#include "orvilib/Library.h"
#include "orvilib/XmlText.h"

namespace orvidb {
namespace {

namespace fs = std::filesystem;

std::string text(const OdString& s) { return s.toUtf8(); }

// A library file the user names: it must exist (a mistyped path would otherwise become a
// new, empty library), unless `create` says that a missing one is to be made. Returns its
// absolute path. Whether an existing file is a library the module decides when it opens it.
std::string libraryFile(const std::string& path, bool create) {
  std::error_code ec;
  if (!fs::exists(path, ec)) {
    if (!create) throw VerbError("no library file " + path + " (--create makes a new one)");
  } else if (!fs::is_regular_file(path, ec)) {
    throw VerbError(path + " is not a file");
  }
  return fs::absolute(path, ec).lexically_normal().string();
}

// Why the module could not open the library of `type` (empty when it does not say).
std::string failureOf(const ol_db::DocumentLibraries& set, ol_db::EDbType type) {
  return text(set.openFailure(type));
}

}  // namespace

VerbError notInLibraries(ol_db::DocumentLibraries& set, const std::string& what,
                         const std::string& file, const std::string& hint) {
  return VerbError(
      "no " + what + " in the primary library" +
      (set.secondary() ? " or the secondary library" : " (and no secondary library is open)") +
      " of " + file + hint);
}

// A primary that the drawing records but could not open must not be written to: nothing
// would hold the change.
void requireUsablePrimary(ol_db::DocumentLibraries& set, const std::string& file) {
  OdSmartPtr<const ol_db::DbOrviLibManager> m = set.orvilibManager();
  if (!m || set.primary()) return;
  if (m->isPrimaryLibraryEmbedded())
    throw VerbError("the embedded library of " + file +
                    " holds no library (its image is empty): orvidb link --embed makes a new one");
  const std::string why = failureOf(set, ol_db::kDbPrimary);
  // Another primary is worth suggesting only where there is no file to lose: a file that is
  // there may hold the team's library, which a new primary would leave behind.
  bool fileThere = false;
  for (const ol_db::DocumentLibraries::LibraryFile& f : set.libraryFiles())
    fileThere = fileThere || f.type == ol_db::kDbPrimary;
  throw VerbError("the primary library of " + file + " (" + text(m->primaryLibraryPath()) +
                  ") is not available: its file " + (why.empty() ? "could not be opened" : why) +
                  (fileThere ? "; the file is left as it is"
                             : " (orvidb link --embed or --external gives the drawing another "
                               "one)"));
}

// Merges the cache of an external primary into its file (their changes meanwhile kept,
// conflicts resolved in favour of ours), in place under the file's write lock. Returns what
// to tell the user: the conflicts and the file; nothing for an embedded primary.
std::string MergedInto::text() const {
  if (file.empty()) return std::string();
  // The module's report does not say which file it is about: the user may have several.
  return (conflicts.empty() ? std::string()
                            : "the shared library " + file + ": " + conflicts + "\n") +
         "merged into the shared library " + file + "\n";
}

MergedInto writeBackExternalPrimary(ol_db::DocumentLibraries& set) {
  OdSmartPtr<const ol_db::DbOrviLibManager> m = set.orvilibManager();
  if (!m || m->isPrimaryLibraryEmbedded()) return MergedInto();
  const OdString path = m->cachePathPrimaryLib();
  OdString report, error;
  bool merged = false;
  if (m->isPrimaryLibCached()) {
    Progress progress("merging into " + text(path));
    merged = m->mergeOrvilibDatabase(report, path, error);
  }
  // The module's error names the file and the cause.
  if (!merged)
    throw VerbError((error.isEmpty()
                         ? "the change could not be merged into the shared library " + text(path)
                         : text(error)) +
                    " (the drawing is left as it was)");
  return MergedInto{text(path), text(report)};
}

namespace {

// With --json, the merge as a field: the shared file and its conflict report, or null.
Json mergedJson(const MergedInto& merged) {
  if (merged.file.empty()) return Json();
  return Json{{"file", merged.file}, {"conflicts", merged.conflicts}};
}

}  // namespace

namespace {

// ---- list

struct ListOptions {
  std::string file, type;
  bool secondary = false;
  bool json = false;
};

std::shared_ptr<const orvilib::Library> openLibrary(Drawing& db, bool secondary,
                                                    const std::string& file) {
  ol_db::DocumentLibraries& set = librariesOf(db.get());
  std::shared_ptr<const orvilib::Library> lib =
      secondary ? std::shared_ptr<const orvilib::Library>(set.secondary()) : set.primary();
  if (!lib)
    throw VerbError(file + " has no " + (secondary ? "secondary" : "primary") + " library open");
  return lib;
}

// The widest key list shows whole.
constexpr std::size_t kKeyCells = 48;

void runList(const ListOptions& o, Host& host) {
  const ObjectKind& kind = objectKind(o.type);
  host.start();
  Drawing db = openDrawing(host, o.file, Access::kRead);
  const char* role = o.secondary ? "secondary" : "primary";
  const std::shared_ptr<const orvilib::Library> lib = openLibrary(db, o.secondary, o.file);
  const std::vector<ListRow> rows = kind.list(lib);
  Report out(o.json);
  out.line("%s of the %s library (%s): %zu", kind.name, role, libraryPlace(*lib).c_str(),
           rows.size());
  out["type"] = kind.name;
  out["library"] = role;
  out["place"] = libraryPlace(*lib);
  out["unit"] = lib->unit() == orvilib::kInch ? "inch" : "millimeter";
  out["count"] = rows.size();
  Json& objects = out["objects"] = Json::array();
  // Keys as a terminal shows them: control characters visible, an overlong one cut (--json
  // has them whole), the column as wide as the widest.
  std::vector<std::string> shown;
  shown.reserve(rows.size());
  std::size_t width = 0;
  for (const ListRow& r : rows) {
    shown.push_back(cutToWidth(visible(r.key), kKeyCells));
    width = std::max(width, displayWidth(shown.back()));
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ListRow& r = rows[i];
    if (r.detail.empty())
      out.line("  %s", shown[i].c_str());
    else
      out.line("  %s  %s", padToWidth(shown[i], width).c_str(), visible(r.detail).c_str());
    for (const std::string& line : r.lines) out.line("      %s", visible(line).c_str());
    Json j{{"key", r.key}};
    j.update(r.fields);
    objects.push_back(std::move(j));
  }
  out.finish();
}

// ---- copy

struct CopyOptions {
  std::string file, type, key;
  bool json = false;
};

void runCopy(const CopyOptions& o, Host& host) {
  const ObjectKind& kind = objectKind(o.type);
  host.start();
  Drawing db = openDrawing(host, o.file, Access::kWrite);
  ol_db::DocumentLibraries& set = librariesOf(db.get());
  requireUsablePrimary(set, o.file);
  const std::string what = std::string(kind.singular) + " \"" + o.key + "\"";
  Report out(o.json);
  out["type"] = kind.name;
  out["key"] = o.key;
  switch (kind.copy(set, o.key)) {
    case CopyOutcome::kAlreadyThere:
      out.line("%s is in the primary library already: nothing copied", what.c_str());
      out["copied"] = false;
      out.finish();
      return;
    case CopyOutcome::kNotFound:
      throw notInLibraries(set, what, o.file, std::string(" (keys are ") + kind.keyForm + ")");
    case CopyOutcome::kCopied: break;
  }
  const MergedInto merged = writeBackExternalPrimary(set);
  saveDrawing(db.get());
  out.line("copied %s from the secondary library into the primary library", what.c_str());
  if (!merged.file.empty())
    out.line("%s", merged.text().substr(0, merged.text().size() - 1).c_str());
  out["copied"] = true;
  out["merged"] = mergedJson(merged);
  out.finish();
}

// ---- link

struct LinkOptions {
  std::string file, external, secondary;
  bool embed = false;
  bool closeSecondary = false;
  bool create = false;  // a missing --external or --secondary file is made a new library
  bool json = false;
};

// Counts the objects carried from a replaced primary into its successor while it lives.
class PrimaryCopies {
 public:
  explicit PrimaryCopies(Host& host) : m_reactor(host.reactor()) {
    if (m_reactor)
      m_reactor->addOnPrimaryCopyHandler(
          kName, [this](OdDbDatabase*, const orvilib::Library*, const orvilib::IdMapping& mapping) {
            m_objects = mapping.size();
          });
  }
  ~PrimaryCopies() {
    if (m_reactor) m_reactor->removeOnPrimaryCopyHandler(kName);
  }
  PrimaryCopies(const PrimaryCopies&) = delete;
  PrimaryCopies& operator=(const PrimaryCopies&) = delete;
  std::size_t objects() const { return m_objects; }

 private:
  static constexpr const wchar_t* kName = L"orvidb.link";
  HostReactor* m_reactor;
  std::size_t m_objects = 0;
};

void printCarried(const PrimaryCopies& copies, Report& out) {
  out["carried"] = copies.objects();
  if (copies.objects())
    out.line("%s of the previous primary library carried over (copied, or matched by key)",
             count(copies.objects(), "object", "objects").c_str());
}

// Whether the drawing's primary is the external file `abs`, through its cached copy.
bool usesExternal(const ol_db::DocumentLibraries& set, const std::string& abs) {
  OdSmartPtr<const ol_db::DbOrviLibManager> m = set.orvilibManager();
  return m && !m->isPrimaryLibraryEmbedded() && m->isPrimaryLibCached() &&
         text(m->cachePathPrimaryLib()) == abs;
}

void linkExternal(const LinkOptions& o, ol_db::DocumentLibraries& set, OdDbDatabase* db, Host& host,
                  Report& out) {
  const std::string abs = libraryFile(o.external, o.create);
  // The file takes the drawing's objects: it must not be the drawing. The drawing's secondary
  // may become its primary (the module then closes it as the secondary).
  if (odfile::sameFile(abs, text(db->getFilename())))
    throw VerbError("cannot use " + o.external + " as the primary library of " + o.file +
                    ": it is the drawing " + o.file + " itself; nothing was changed");
  if (usesExternal(set, abs)) {
    out.line("the primary library of %s is %s already: nothing changed", o.file.c_str(),
             abs.c_str());
    return;
  }
  PrimaryCopies copies(host);
  const bool created = !fs::exists(abs);
  // Two files change: the intent is recorded first (PendingLink.h).
  const std::string drawing = text(db->getFilename());
  recordPendingLink(drawing, abs);
  bool opened = false;
  try {
    Progress progress("copying the drawing's objects into " + abs);
    opened = set.openPrimary(OdString::fromUtf8(abs));
  } catch (const orvilib::Exception& e) {
    clearPendingLink(drawing);
    throw VerbError("cannot use " + o.external + " as the primary library of " + o.file + ": " +
                    e.what());
  }
  if (!opened) {
    clearPendingLink(drawing);
    const std::string why = failureOf(set, ol_db::kDbPrimary);
    throw VerbError("cannot use " + o.external + " as the primary library of " + o.file +
                    (why.empty() ? std::string() : ": the file " + why));
  }
  saveDrawing(db);
  clearPendingLink(drawing);
  OdSmartPtr<const ol_db::DbOrviLibManager> now = set.orvilibManager();
  if (created) out.line("created the library file %s", abs.c_str());
  out.line("primary library: external %s (recorded as %s), used through its cached copy",
           abs.c_str(), text(now->primaryLibraryPath()).c_str());
  printCarried(copies, out);
}

}  // namespace

void completeInterruptedLink(Host& host, Drawing& d, const std::string& external) {
  const std::string drawing = text(d->getFilename());
  ol_db::DocumentLibraries& set = librariesOf(d.get());
  if (usesExternal(set, external)) {
    clearPendingLink(drawing);  // the drawing was saved: only the record was left
    return;
  }
  std::error_code ec;
  if (!fs::is_regular_file(fs::u8path(external), ec)) {
    std::fprintf(stderr,
                 "orvidb: warning: the interrupted link of %s to %s cannot be completed: the file "
                 "is gone; the drawing keeps its primary library\n",
                 drawing.c_str(), external.c_str());
    clearPendingLink(drawing);
    return;
  }
  PrimaryCopies copies(host);
  if (!set.openPrimary(OdString::fromUtf8(external)))
    throw VerbError("the interrupted link of " + drawing + " to " + external +
                    " cannot be completed (the drawing is left as it was)");
  saveDrawing(d.get());
  clearPendingLink(drawing);
  std::fprintf(stderr, "orvidb: completed the interrupted link of %s to %s\n", drawing.c_str(),
               external.c_str());
}

namespace {

void linkEmbedded(const LinkOptions& o, ol_db::DocumentLibraries& set, OdDbDatabase* db, Host& host,
                  Report& out) {
  if (set.isPrimaryEmbedded() && !set.primary()) {
    // A record whose embedded image is empty (made by a host that only kept tags in it): the
    // module makes the library, as a new library.
    if (!set.openEmbeddedPrimary())
      throw VerbError("the embedded library of " + o.file + " cannot be opened");
    saveDrawing(db);
    out.line("primary library: embedded in the drawing (a new library: the image was empty)");
    return;
  }
  if (set.isPrimaryEmbedded()) {
    out.line("the primary library of %s is embedded already: nothing changed", o.file.c_str());
    return;
  }
  // The module carries the previous primary's objects and settings into the new library.
  if (!set.primary()) {
    // Nothing can be carried over: the user must not take the new library for the old one.
    OdSmartPtr<const ol_db::DbOrviLibManager> m = set.orvilibManager();
    const std::string why = failureOf(set, ol_db::kDbPrimary);
    std::fprintf(stderr,
                 "orvidb: warning: the external primary library %s of %s is not available (its "
                 "file %s): the new embedded library holds none of its objects\n",
                 m ? text(m->primaryLibraryPath()).c_str() : "?", o.file.c_str(),
                 why.empty() ? "could not be opened" : why.c_str());
  }
  PrimaryCopies copies(host);
  {
    Progress progress("copying the drawing's objects into a new embedded library");
    if (!set.openEmbeddedPrimary())
      throw VerbError("cannot give " + o.file + " an embedded library");
  }
  saveDrawing(db);
  out.line("primary library: embedded in the drawing");
  printCarried(copies, out);
}

void linkSecondary(const LinkOptions& o, ol_db::DocumentLibraries& set, OdDbDatabase* db,
                   Report& out) {
  const std::string abs = libraryFile(o.secondary, o.create);
  const bool created = !fs::exists(abs);
  const OdString path = OdString::fromUtf8(abs);
  // The record keeps the secondary library; a drawing without one gets it now.
  const bool recordMade = !set.isInitialized();
  if (recordMade) set.initialize();
  const std::shared_ptr<orvilib::Library> before = set.secondary();
  const std::shared_ptr<orvilib::Library> lib = set.openSecondary(path);
  if (!lib) {
    const std::string why = failureOf(set, ol_db::kDbSecondary);
    throw VerbError("cannot use " + o.secondary + " as the secondary library of " + o.file +
                    ": the file " + (why.empty() ? "could not be opened" : why));
  }
  OdSmartPtr<ol_db::DbOrviLibManager> m = set.orvilibManager(OdDb::kForRead, false);
  if (!m) throw VerbError(o.file + " has no library record to keep the secondary library in");
  if (lib == before && m->secondaryLibraryPath() == path) {
    out.line("the secondary library of %s is %s already: nothing changed", o.file.c_str(),
             abs.c_str());
    return;
  }
  // Opening the library that is open already (the default one) records nothing by itself.
  if (m->secondaryLibraryPath() != path) {
    m->upgradeOpen();
    m->setSecondaryLibraryPath(path);
  }
  m.release();
  saveDrawing(db);
  if (recordMade)
    out.line("%s had no library record: it now has an embedded primary library", o.file.c_str());
  if (created) out.line("created the library file %s", abs.c_str());
  out.line("secondary library: %s", abs.c_str());
}

void closeSecondary(const LinkOptions& o, ol_db::DocumentLibraries& set, OdDbDatabase* db,
                    Report& out) {
  const std::shared_ptr<orvilib::Library> lib = set.secondary();
  if (!lib) {
    out.line("%s has no secondary library open: nothing changed", o.file.c_str());
    return;
  }
  if (!set.isInitialized()) {
    out.line(
        "%s records no libraries: its secondary library is the default one, %s; nothing changed",
        o.file.c_str(), libraryPlace(*lib).c_str());
    return;
  }
  if (OdSmartPtr<const ol_db::DbOrviLibManager> m = set.orvilibManager();
      m && m->secondaryLibraryPath().isEmpty()) {
    // Only the default stands in: closing it would open it again at once.
    std::printf(
        "%s records no secondary library: the one open is the default one, %s; nothing changed\n",
        o.file.c_str(), libraryPlace(*lib).c_str());
    return;
  }
  const std::string closed = libraryPlace(*lib);
  set.closeSecondary();
  saveDrawing(db);
  OdSmartPtr<const ol_db::DbOrviLibManager> m = set.orvilibManager();
  out.line("secondary library %s closed%s", closed.c_str(),
           m->secondaryLibraryPath().isEmpty()
               ? ""
               : (" (still recorded as " + text(m->secondaryLibraryPath()) + ")").c_str());
  if (std::shared_ptr<orvilib::Library> now = set.secondary())
    out.line("the default secondary library opens in its place: %s", libraryPlace(*now).c_str());
}

// The drawing's libraries as link leaves them, for --json.
Json recordState(ol_db::DocumentLibraries& set) {
  Json j;
  OdSmartPtr<const ol_db::DbOrviLibManager> m = set.orvilibManager();
  if (!m) {
    j["primary"] = Json();
  } else if (m->isPrimaryLibraryEmbedded()) {
    j["primary"] = Json{{"embedded", true}};
  } else {
    j["primary"] = Json{{"embedded", false}, {"path", text(m->primaryLibraryPath())}};
  }
  const std::shared_ptr<orvilib::Library> secondary = set.secondary();
  j["secondary"] = secondary ? Json(libraryPlace(*secondary)) : Json();
  j["secondaryRecorded"] =
      m && !m->secondaryLibraryPath().isEmpty() ? Json(text(m->secondaryLibraryPath())) : Json();
  return j;
}

void runLink(const LinkOptions& o, Host& host) {
  const int chosen = (o.external.empty() ? 0 : 1) + (o.secondary.empty() ? 0 : 1) +
                     (o.embed ? 1 : 0) + (o.closeSecondary ? 1 : 0);
  if (chosen != 1)
    throw VerbError(
        "link takes exactly one of --external PATH, --embed, --secondary PATH, --close-secondary");
  if (o.create && o.external.empty() && o.secondary.empty())
    throw VerbError("--create goes with --external PATH or --secondary PATH");
  host.start();
  Drawing db = openDrawing(host, o.file, Access::kWrite);
  ol_db::DocumentLibraries& set = librariesOf(db.get());
  Report out(o.json);
  const std::string before = recordState(set).dump();
  if (!o.external.empty())
    linkExternal(o, set, db.get(), host, out);
  else if (o.embed)
    linkEmbedded(o, set, db.get(), host, out);
  else if (!o.secondary.empty())
    linkSecondary(o, set, db.get(), out);
  else
    closeSecondary(o, set, db.get(), out);
  // The libraries the drawing has now.
  const Json after = recordState(set);
  out["changed"] = after.dump() != before;
  out.doc().update(after);
  out.finish();
}

// ---- import

struct ImportOptions {
  std::string file, xml;
  bool replace = false;
  bool propertyModel = false;  // through the module's library wrapper: four types only
  bool json = false;
};

// The primary library an import writes into, made when the drawing has none yet.
std::shared_ptr<orvilib::Library> importTarget(ol_db::DocumentLibraries& set,
                                               const std::string& file) {
  requireUsablePrimary(set, file);
  std::shared_ptr<orvilib::Library> primary = set.primary(true);
  if (!primary) throw VerbError("cannot give " + file + " a primary library");
  return primary;
}

std::string namespaceList(const ol_db::Library& wrapper) {
  ol_db::Library::ConstNamespaces namespaces;
  wrapper.propertyNamespaces(namespaces);
  std::string list;
  for (const auto& ns : namespaces) list += (list.empty() ? "" : ", ") + text(ns->name());
  return list;
}

void runPropertyModelImport(const ImportOptions& o, Host& host) {
  host.start();
  Drawing db = openDrawing(host, o.file, Access::kWrite);
  ol_db::DocumentLibraries& set = librariesOf(db.get());
  const std::shared_ptr<orvilib::Library> primary = importTarget(set, o.file);
  const std::shared_ptr<ol_db::Library> wrapper = ol_db::Library::get(primary);
  ol_db::Library::XmlImportReport report;
  {
    Progress progress("importing " + o.xml);
    report = wrapper->importXmlFile(OdString::fromUtf8(o.xml));
  }
  if (!report.failure.isEmpty())
    throw VerbError(text(report.failure) + " (the drawing is left as it was)");
  MergedInto merged;
  if (report.stored) {
    merged = writeBackExternalPrimary(set);
    saveDrawing(db.get());
  }
  Report out(o.json);
  out.line("imported %s of the property model into the primary library (%s)",
           count(report.stored, "object", "objects").c_str(), libraryPlace(*primary).c_str());
  if (!merged.file.empty())
    out.line("%s", merged.text().substr(0, merged.text().size() - 1).c_str());
  out.line("namespaces with property sets: %u%s", report.namespaces,
           report.namespaces ? (" (" + namespaceList(*wrapper) + ")").c_str() : "");
  out["imported"] = report.stored;
  out["library"] = libraryPlace(*primary);
  out["merged"] = mergedJson(merged);
  ol_db::Library::ConstNamespaces namespaces;
  wrapper->propertyNamespaces(namespaces);
  Json& names = out["namespacesWithSets"] = Json::array();
  for (const auto& ns : namespaces) names.push_back(text(ns->name()));
  out.finish();
}

void runImport(const ImportOptions& o, Host& host) {
  if (o.propertyModel) {
    // The wrapper keeps what the library holds: replacing is the plain import's business.
    if (o.replace) throw UsageError("import takes --replace or --property-model, not both");
    runPropertyModelImport(o, host);
    return;
  }
  // The XML parser says "file not found" or "could not allocate memory" for what it cannot
  // read: the file system says why.
  std::error_code ec;
  if (fs::is_directory(o.xml, ec))
    throw VerbError("cannot read " + o.xml + ": it is a folder, not an XML file");
  // The file's bytes go once pugixml has its own copy, and the document before the drawing
  // is saved: the text is never held twice beside the tree, nor the tree beside the drawing
  // being written. A position in an import error is counted in the file, read again then.
  auto bytes = std::make_unique<std::vector<OdUInt8>>();
  try {
    *bytes = odfile::readWhole(o.xml);
  } catch (const OdError& e) {
    if (e.code() == eFileNotFound)
      throw VerbError("cannot read " + o.xml + ": " + std::strerror(ENOENT));
    throw VerbError(e.detail().toUtf8());
  }
  auto doc = std::make_unique<pugi::xml_document>();
  const pugi::xml_parse_result parsed =
      doc->load_buffer(bytes->data(), bytes->size(), pugi::parse_default | pugi::parse_doctype);
  auto positionOf = [&o, &bytes, &parsed](std::ptrdiff_t offset) {
    std::vector<OdUInt8> again;
    const std::vector<OdUInt8>* text = bytes.get();
    if (!text) {
      try {
        again = odfile::readWhole(o.xml);
      } catch (const OdError&) {
      }
      text = &again;
    }
    const orvilib::TextPosition at =
        orvilib::textPosition(text->data(), text->size(), parsed.encoding, offset);
    return "line " + std::to_string(at.line) + ", column " + std::to_string(at.column);
  };
  if (!parsed)
    throw VerbError("cannot read " + o.xml + ": " + parsed.description() + " at " +
                    positionOf(parsed.offset));
  bytes.reset();
  // The parser expands no entity that a DTD declares: its references would be stored as text.
  for (pugi::xml_node n = doc->first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_doctype)
      throw VerbError("cannot import " + o.xml +
                      ": it declares a DTD (<!DOCTYPE>), which is not read; nothing was imported");
  if (!doc->document_element()) throw VerbError(o.xml + " holds no element");
  host.start();
  Drawing db = openDrawing(host, o.file, Access::kWrite);
  ol_db::DocumentLibraries& set = librariesOf(db.get());
  const std::shared_ptr<orvilib::Library> primary = importTarget(set, o.file);
  orvilib::ImportOptions options;
  options.existing =
      o.replace ? orvilib::ImportOptions::kReplaceExisting : orvilib::ImportOptions::kKeepExisting;
  std::size_t stored = 0, kept = 0;
  options.onKept = [&kept](const orvilib::Object&) { ++kept; };
  try {
    Progress progress("importing " + o.xml);
    // Counted without the objects, which the import then need not keep for a rollback.
    options.onStored = [&progress] { progress.count(); };
    stored = primary->importFromXml(doc->document_element(), options);
  } catch (const orvilib::XmlError& e) {
    throw VerbError("cannot import " + o.xml + ": XML element " + e.element() + " at " +
                    positionOf(e.offset()) + ": " + e.cause() + " (nothing was imported)");
  } catch (const orvilib::Exception& e) {
    throw VerbError("cannot import " + o.xml + ": " + e.what() + " (nothing was imported)");
  }
  doc.reset();
  MergedInto merged;
  if (stored) {
    merged = writeBackExternalPrimary(set);
    saveDrawing(db.get());
  }
  Report out(o.json);
  out.line("imported %s into the primary library (%s)", count(stored, "object", "objects").c_str(),
           libraryPlace(*primary).c_str());
  if (kept)
    out.line("%s named %s the library holds already, kept as %s (--replace updates them)",
             count(kept, "element", "elements").c_str(), kept == 1 ? "an object" : "objects",
             kept == 1 ? "it was" : "they were");
  if (!merged.file.empty())
    out.line("%s", merged.text().substr(0, merged.text().size() - 1).c_str());
  out["imported"] = stored;
  out["kept"] = kept;
  out["library"] = libraryPlace(*primary);
  out["merged"] = mergedJson(merged);
  out.finish();
}

// ---- export

struct ExportOptions {
  std::string file, xml, ns;
  unsigned int index = 0;
  bool indexGiven = false;
  bool secondary = false;
  bool json = false;
};

void runExport(const ExportOptions& o, Host& host) {
  if (!o.ns.empty() && o.indexGiven)
    throw UsageError("export takes --namespace or --index, not both");
  host.start();
  Drawing db = openDrawing(host, o.file, Access::kRead);
  refuseOwnFiles(db, o.file, o.xml);
  const char* role = o.secondary ? "secondary" : "primary";
  const std::shared_ptr<const orvilib::Library> lib = openLibrary(db, o.secondary, o.file);
  const std::shared_ptr<const ol_db::Library> wrapper = ol_db::Library::get(lib);
  ol_db::Library::ConstNamespaces namespaces;
  wrapper->propertyNamespaces(namespaces);
  unsigned int index = o.index;
  std::string what = "the property model";
  if (!o.ns.empty()) {
    const OdString wanted = OdString::fromUtf8(o.ns);
    index = 0;
    for (std::size_t i = 0; i < namespaces.size() && !index; ++i)
      if (namespaces[i]->name() == wanted) index = static_cast<unsigned int>(i + 1);
    if (!index)
      throw VerbError(
          "the " + std::string(role) + " library of " + o.file + " has no namespace \"" + o.ns +
          "\" with property sets (" +
          (namespaces.empty() ? std::string("it has none") : "it has: " + namespaceList(*wrapper)) +
          "); nothing was written");
  }
  if (index >= 1 && index <= namespaces.size())
    what = "the property sets of namespace \"" + text(namespaces[index - 1]->name()) + "\"";
  const ol_db::Library::XmlExportReport report =
      wrapper->exportXmlFile(OdString::fromUtf8(o.xml), index);
  if (!report.failure.isEmpty()) throw VerbError(text(report.failure) + " (nothing was written)");
  Report out(o.json);
  out.line("wrote %s: %s of the %s library (%s), %s", o.xml.c_str(), what.c_str(), role,
           libraryPlace(*lib).c_str(), count(report.sets, "property set", "property sets").c_str());
  out["file"] = o.xml;
  out["library"] = role;
  out["namespace"] =
      index >= 1 && index <= namespaces.size() ? Json(text(namespaces[index - 1]->name())) : Json();
  out["sets"] = report.sets;
  out.finish();
}

}  // namespace

void addDocLibVerbs(CLI::App& app, Host& host) {
  std::string types;
  for (const ObjectKind& k : objectKinds())
    types += (types.empty() ? "" : ", ") + std::string(k.name);

  auto list = std::make_shared<ListOptions>();
  CLI::App* ls =
      app.add_subcommand("list",
                         "List the objects of one type in a drawing's primary (or secondary) "
                         "library, with the keys that copy takes");
  ls->add_option("FILE", list->file, "Drawing file")->required();
  ls->add_option("TYPE", list->type, "One of: " + types)->required();
  ls->add_flag("--secondary", list->secondary, "List the secondary library instead of the primary");
  addJsonFlag(ls, list->json);
  ls->callback([list, &host] { runList(*list, host); });

  auto copy = std::make_shared<CopyOptions>();
  CLI::App* cp = app.add_subcommand(
      "copy",
      "Copy an object from the secondary library into the drawing's primary library (unless it is "
      "there "
      "already); keys: NAME, profiles NAME|SIZE or STANDARD|NAME|SIZE, sets NAMESPACE|NAME");
  cp->add_option("FILE", copy->file, "Drawing file")->required();
  cp->add_option("TYPE", copy->type, "One of: " + types)->required();
  cp->add_option("KEY", copy->key, "The object's key, as list prints it")->required();
  addJsonFlag(cp, copy->json);
  cp->callback([copy, &host] { runCopy(*copy, host); });

  auto link = std::make_shared<LinkOptions>();
  CLI::App* ln =
      app.add_subcommand("link", "Choose a drawing's libraries (one option); the drawing is saved");
  ln->add_option("FILE", link->file, "Drawing file")->required();
  ln->add_option(
      "--external", link->external,
      "Use this shared library file as the primary library, through a cached copy (the drawing's "
      "objects are copied into it)");
  ln->add_flag("--embed", link->embed,
               "Use a library embedded in the drawing as the primary (the current one "
               "is copied into it)");
  ln->add_option("--secondary", link->secondary, "Use this library file as the secondary library");
  ln->add_flag("--close-secondary", link->closeSecondary, "Close the secondary library");
  ln->add_flag("--create", link->create,
               "With --external or --secondary: when PATH does not exist, make it a new library "
               "(in the drawing's units). Without it PATH must exist; an existing file that is "
               "not a library is always refused");
  addJsonFlag(ln, link->json);
  ln->callback([link, &host] { runLink(*link, host); });

  auto import = std::make_shared<ImportOptions>();
  CLI::App* im =
      app.add_subcommand("import",
                         "Import library objects from an XML file into a drawing's primary "
                         "library (docs/orvilib-xml.md)");
  im->add_option("FILE", import->file, "Drawing file")->required();
  im->add_option("XML", import->xml, "XML file")->required();
  im->add_flag("--replace", import->replace,
               "Objects the library has already take the file's fields");
  im->add_flag(
      "--property-model", import->propertyModel,
      "Import only the property model (namespaces, entity types, property definitions and "
      "sets) of a file that orvidb export or another program wrote (root element VodiZudez "
      "or bimproj); objects the library has already are kept");
  addJsonFlag(im, import->json);
  im->callback([import, &host] { runImport(*import, host); });

  auto exportTo = std::make_shared<ExportOptions>();
  CLI::App* ex = app.add_subcommand(
      "export",
      "Write the property model (namespaces, entity types, property definitions and sets) of a "
      "drawing's primary (or secondary) library to an XML file; import --property-model reads it");
  ex->add_option("FILE", exportTo->file, "Drawing file")->required();
  ex->add_option("XML", exportTo->xml, "XML file to write (replaced whole, or left as it was)")
      ->required();
  ex->add_option("--namespace", exportTo->ns, "Only the property sets of this namespace");
  CLI::Option* index = ex->add_option(
      "--index", exportTo->index,
      "Only the property sets of the K-th namespace with sets, in name order (0 or more than there "
      "are: everything, the default)");
  ex->add_flag("--secondary", exportTo->secondary,
               "Export the secondary library instead of the primary");
  addJsonFlag(ex, exportTo->json);
  ex->callback([exportTo, index, &host] {
    exportTo->indexGiven = index->count() > 0;
    runExport(*exportTo, host);
  });
}

}  // namespace orvidb
