// Verbs on drawing files: new and info.
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Host.h"
#include "LibraryReport.h"
#include "PendingLink.h"
#include "Report.h"
#include "Verbs.h"
#include "od/DbDatabase.h"
#include "od/DbProxy.h"
#include "ol_db/DocumentLibraries.h"
#include "ol_db/DocumentLibrariesManager.h"
#include "orvilib/Library.h"

namespace orvidb {
namespace {

// 0 is imperial; any other value is metric, as new and info show it.
const char* measurementName(int m) { return m == 0 ? "imperial" : "metric"; }

const char* unitsName(int u) {
  static const char* const kNames[] = {"undefined",
                                       "inches",
                                       "feet",
                                       "miles",
                                       "millimeters",
                                       "centimeters",
                                       "meters",
                                       "kilometers",
                                       "microinches",
                                       "mils",
                                       "yards",
                                       "angstroms",
                                       "nanometers",
                                       "microns",
                                       "decimeters",
                                       "dekameters",
                                       "hectometers",
                                       "gigameters",
                                       "astronomical units",
                                       "light years",
                                       "parsecs",
                                       "US survey feet",
                                       "US survey inches",
                                       "US survey yards",
                                       "US survey miles"};
  // Indexed by the INSUNITS value; e.g. 1 gives "inches", and a value out of range gives
  // "unknown".
  return u >= 0 && u <= OdDb::kUnitsMax ? kNames[u] : "unknown";
}

// Options of the new verb; insunits -1 means --insunits was not given, and the parser rejects
// --metric together with --imperial.
struct NewOptions {
  std::string file;
  bool metric = false;
  bool imperial = false;
  int insunits = -1;
  bool force = false;
  bool json = false;
};

// Options of the info verb.
struct InfoOptions {
  std::string file;
  bool json = false;
};

void runNew(const NewOptions& o, Host& host) {
  const bool exists = std::filesystem::exists(o.file);
  // Refuses before host.start(), so an existing file without --force costs no lock wait.
  if (!o.force && exists) throw VerbError(o.file + " exists already (use --force to replace it)");
  host.start();
  // A drawing being replaced is held like any other that changes.
  odfile::FileLock lock;
  if (exists) lock = lockFile(host, o.file, Access::kWrite);
  OdDbDatabasePtr db = OdDbDatabase::createObject();
  // Only --imperial selects imperial; with neither flag the drawing is metric.
  const bool imperial = o.imperial;
  db->setMEASUREMENT(imperial ? OdDb::kEnglish : OdDb::kMetric);
  // E.g. --imperial alone gives inches, no flags give millimeters, and --insunits 6 overrides
  // either to meters.
  int units =
      o.insunits >= 0 ? o.insunits : (imperial ? OdDb::kUnitsInches : OdDb::kUnitsMillimeters);
  db->setINSUNITS(static_cast<OdDb::UnitsValue>(units));

  // The drawing's own library, embedded in it and given the content of a new library.
  ol_db::DocumentLibraries& set = librariesOf(db.get());
  // Makes the set's embedded primary; a missing primary throws before any file is written.
  set.initialize();
  const std::shared_ptr<const orvilib::Library> primary = set.primary();
  if (!primary) throw VerbError("the drawing's embedded library could not be made");
  // Summary and counts are taken from the library in memory, not from the written file.
  const std::string summary = contentSummary(*primary);
  db->writeFile(OdString::fromUtf8(o.file));
  Report out(o.json);
  // The file name shown comes from the database after the write, not from the argument.
  out.line("created %s (%s, INSUNITS %d %s)", db->getFilename().toUtf8().c_str(),
           measurementName(imperial ? 0 : 1), units, unitsName(units));
  out.line("embedded library: %s", summary.c_str());
  out["file"] = db->getFilename().toUtf8();
  out["measurement"] =
      Json{{"value", imperial ? 0 : 1}, {"name", measurementName(imperial ? 0 : 1)}};
  out["insunits"] = Json{{"value", units}, {"name", unitsName(units)}};
  out["content"] = Json::object();
  // One JSON entry per class that contentCounts returns.
  for (const auto& [cls, n] : contentCounts(*primary)) out["content"][cls] = n;
  out.finish();
}

void runInfo(const InfoOptions& o, Host& host) {
  host.start();
  // Read access takes the shared lock and only warns about an interrupted link.
  Drawing db = openDrawing(host, o.file, Access::kRead);
  Report out(o.json);
  const int measurement = static_cast<int>(db->getMEASUREMENT());
  const int insunits = static_cast<int>(db->getINSUNITS());
  out.line("file         %s", db->getFilename().toUtf8().c_str());
  out.line("MEASUREMENT  %d (%s)", measurement, measurementName(measurement));
  out.line("INSUNITS     %d (%s)", insunits, unitsName(insunits));
  out["file"] = db->getFilename().toUtf8();
  out["measurement"] = Json{{"value", measurement}, {"name", measurementName(measurement)}};
  out["insunits"] = Json{{"value", insunits}, {"name", unitsName(insunits)}};

  std::map<std::string, int> byClass;
  std::map<std::string, int> proxies;
  // Records whose class is here but refused them: damaged, or of a later format.
  Json damaged = Json::array();
  // Every object id of the database is visited; ids that do not open are skipped, so byClass may
  // total fewer than the object count printed below.
  OdArray<OdDbObjectId> ids = db->objectIds();
  for (const OdDbObjectId& id : ids) {
    OdDbObjectPtr obj = id.openObject(OdDb::kForRead);
    if (obj.isNull()) continue;
    // Proxies are counted here under their proxy class, and again below under their original
    // class.
    byClass[obj->isA()->name().toUtf8()]++;
    OdString original;
    OdResult failure = eOk;
    // Proxy objects and proxy entities are handled alike; every other object stops here.
    if (auto po = OdDbProxyObject::cast(obj)) {
      original = po->originalClassName();
      failure = po->readFailure();
    } else if (auto pe = OdDbProxyEntity::cast(obj)) {
      original = pe->originalClassName();
      failure = pe->readFailure();
    } else {
      continue;
    }
    // A proxy read without failure is a class not registered here; any failure makes it
    // unreadable, listed with its handle.
    if (failure == eOk) {
      proxies[original.toUtf8()]++;
      continue;
    }
    damaged.push_back(
        Json{{"handle", id.getHandle().ascii().toUtf8()},
             {"class", original.toUtf8()},
             {"cause",
              failure == eUnsupportedRecordVersion ? "written by a later version" : "damaged"}});
  }
  // Counts every id, including those that could not be opened.
  out.line("objects      %u", ids.size());
  for (const auto& [name, count] : byClass) out.line("  %-26s %d", name.c_str(), count);
  int proxyCount = 0;
  for (const auto& e : proxies) proxyCount += e.second;
  // The trailing note appears only when there is at least one proxy.
  out.line("proxies      %d%s", proxyCount, proxyCount ? " (classes not registered here):" : "");
  for (const auto& [name, count] : proxies) out.line("  %-26s %d", name.c_str(), count);
  // The unreadable section is printed only when there are such records; the JSON field is always
  // set, possibly to an empty array.
  if (!damaged.empty()) {
    out.line("unreadable   %zu (records their class could not read, kept as they are):",
             damaged.size());
    for (const Json& d : damaged)
      out.line("  %-26s handle %s, %s", d["class"].get<std::string>().c_str(),
               d["handle"].get<std::string>().c_str(), d["cause"].get<std::string>().c_str());
  }
  out["objects"] = Json{{"count", ids.size()}, {"byClass", byClass}};
  out["proxies"] = Json{{"count", proxyCount}, {"byClass", proxies}};
  out["unreadable"] = damaged;
  // Adds the library record and both libraries to the same report before it is finished.
  reportLibraries(db.get(), out);
  out.finish();
}

}  // namespace

Drawing openDrawing(Host& host, const std::string& file, Access access) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) throw VerbError("no such drawing file: " + file);
  const std::filesystem::path path = std::filesystem::absolute(file, ec).lexically_normal();
  // As elsewhere, the name as given is used when absolute() fails.
  const std::string abs = ec ? file : path.string();
  Drawing d;
  d.lock = lockFile(host, abs, access);
  d.db = OdDbDatabase::readFile(OdString::fromUtf8(abs));
  // Leftovers are cleared only under the exclusive lock, so no other process holding that lock is
  // in the middle of a save.
  if (access == Access::kWrite) clearStaleFiles(abs);
  // The pending link is looked up by the absolute path for readers and writers alike; an empty
  // result means none.
  const std::string interrupted = pendingLink(abs);
  if (!interrupted.empty()) {
    // A writer completes the link; a reader only warns and leaves it for the next changing
    // command.
    if (access == Access::kWrite)
      completeInterruptedLink(host, d, interrupted);
    else
      std::fprintf(stderr,
                   "orvidb: warning: a link of %s to %s was interrupted; the next command that "
                   "changes the drawing completes it\n",
                   abs.c_str(), interrupted.c_str());
  }
  return d;
}

// Checks the drawing itself first, then each library file the set lists, by file identity; the
// first match throws.
void refuseOwnFiles(Drawing& d, const std::string& file, const std::string& out) {
  const std::string drawing = d->getFilename().toUtf8();
  if (odfile::sameFile(out, drawing))
    throw VerbError("cannot write " + out + ": it is the drawing " + file +
                    " itself; nothing was changed");
  for (const ol_db::DocumentLibraries::LibraryFile& f : librariesOf(d.get()).libraryFiles()) {
    const std::string path = f.path.toUtf8();
    if (!odfile::sameFile(out, path)) continue;
    const char* role =
        f.type == ol_db::kDbPrimary ? "the external primary library" : "the secondary library";
    throw VerbError("cannot write " + out + ": it is " + role + " of the drawing " + file + " (" +
                    path + "); nothing was changed");
  }
}

// Exclusive for writers, shared for readers, waiting up to host.lockWait(); OdError becomes
// VerbError.
odfile::FileLock lockFile(Host& host, const std::string& file, Access access) {
  try {
    return odfile::FileLock::acquire(
        file, access == Access::kWrite ? odfile::FileLock::kExclusive : odfile::FileLock::kShared,
        host.lockWait());
  } catch (const OdError& e) {
    if (e.code() == eFileNotFound) throw VerbError("no such drawing file: " + file);
    // The detail names the file and the cause already.
    throw VerbError((e.detail().isEmpty() ? e.description() : e.detail()).toUtf8());
  }
}

// Writes the drawing back under its own file name.
void saveDrawing(OdDbDatabase* db) { db->writeFile(db->getFilename()); }

// A null set from docLibs becomes a VerbError, so callers can hold a reference.
ol_db::DocumentLibraries& librariesOf(OdDbDatabase* db) {
  ol_db::DocumentLibraries* set = ol_db::docLibs(db);
  if (!set) throw VerbError("no drawing");
  return *set;
}

void addDrawingVerbs(CLI::App& app, Host& host) {
  // The options live in a shared_ptr that the callback captures, so they outlive this function and
  // are filled by parsing before the callback runs.
  auto opts = std::make_shared<NewOptions>();
  CLI::App* create = app.add_subcommand("new",
                                        "Create a drawing whose primary library is embedded in it "
                                        "and holds the content of a new library");
  create->add_option("FILE", opts->file, "Drawing file to create")->required();
  auto* metric = create->add_flag("--metric", opts->metric,
                                  "Metric drawing: MEASUREMENT 1, INSUNITS 4 (default)");
  auto* imperial =
      create->add_flag("--imperial", opts->imperial, "Imperial drawing: MEASUREMENT 0, INSUNITS 1");
  // The parser rejects the two flags given together.
  metric->excludes(imperial);
  // The range check keeps a given --insunits within the names unitsName knows.
  create->add_option("--insunits", opts->insunits, "Drawing units (INSUNITS, 0 to 24)")
      ->check(CLI::Range(0, static_cast<int>(OdDb::kUnitsMax)));
  create->add_flag("--force", opts->force, "Replace FILE if it exists");
  addJsonFlag(create, opts->json);
  // host is captured by reference, so it must outlive the parsed app.
  create->callback([opts, &host] { runNew(*opts, host); });

  auto infoOpts = std::make_shared<InfoOptions>();
  CLI::App* info =
      app.add_subcommand("info",
                         "Show a drawing's header variables, objects, library record (cache state) "
                         "and both libraries: files and content by type");
  info->add_option("FILE", infoOpts->file, "Drawing file")->required();
  addJsonFlag(info, infoOpts->json);
  info->callback([infoOpts, &host] { runInfo(*infoOpts, host); });
}

}  // namespace orvidb
