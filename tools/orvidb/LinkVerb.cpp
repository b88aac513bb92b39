// link: chooses a drawing's libraries (one option at a time): an external primary (a shared
// library file, used through its cached copy, linked under the module's crash plan), an
// embedded primary, a secondary library, or none. The drawing is saved.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "Host.h"
#include "HostReactor.h"
#include "LibraryReport.h"
#include "Progress.h"
#include "Report.h"
#include "Verbs.h"
#include "od/OdFile.h"
#include "ol_db/DbOrviLibManager.h"
#include "ol_db/DocumentLibraries.h"
#include "ol_db/PendingLink.h"
#include "orvilib/Exception.h"
#include "orvilib/Library.h"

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
  // Two files change: the module records the intent first (ol_db/PendingLink.h).
  ol_db::PendingLink::LinkReport link;
  try {
    Progress progress("copying the drawing's objects into " + abs);
    link = ol_db::PendingLink::link(set, OdString::fromUtf8(abs));
  } catch (const orvilib::Exception& e) {
    throw VerbError("cannot use " + o.external + " as the primary library of " + o.file + ": " +
                    e.what());
  }
  if (!link.failure.isEmpty()) throw VerbError(text(link.failure));
  if (!link.linked) {
    const std::string why = failureOf(set, ol_db::kDbPrimary);
    throw VerbError("cannot use " + o.external + " as the primary library of " + o.file +
                    (why.empty() ? std::string() : ": the file " + why));
  }
  saveDrawing(db);
  if (const OdString stays = ol_db::PendingLink::saved(set); !stays.isEmpty())
    std::fprintf(stderr, "orvidb: warning: %s\n", text(stays).c_str());
  OdSmartPtr<const ol_db::DbOrviLibManager> now = set.orvilibManager();
  if (created) out.line("created the library file %s", abs.c_str());
  out.line("primary library: external %s (recorded as %s), used through its cached copy",
           abs.c_str(), text(now->primaryLibraryPath()).c_str());
  printCarried(copies, out);
}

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

}  // namespace

void addLinkVerb(CLI::App& app, Host& host) {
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
}

}  // namespace orvidb
