/*
 * Opens drawing files for the verbs under an OS file lock, reads them by absolute path, and
 * commits changes by merging an external primary library's cache into its file before the drawing
 * is saved. A writer that finds a crash-interrupted link to a shared library completes it through
 * PendingLink and saves at once; a reader only warns. The helpers for the library set, the library
 * record and the primary library throw VerbError with text meant for the user, so a verb can let
 * them propagate. commitChange merges before it saves, so a failed merge leaves the drawing file
 * untouched.
 */
#include "Drawing.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include "Host.h"
#include "Progress.h"
#include "Report.h"
#include "od/OdError.h"
#include "ol_db/DbOrviLibManager.h"
#include "ol_db/DocumentLibraries.h"
#include "ol_db/DocumentLibrariesManager.h"
#include "ol_db/PendingLink.h"
#include "orvilib/Library.h"

namespace orvidb {
namespace {

// UTF-8 copy of an SDK string, for messages and JSON.
std::string text(const OdString& s) { return s.toUtf8(); }

// Prints nothing for an empty warning, so module results that usually carry none can be passed
// straight in.
void warn(const OdString& warning) {
  if (!warning.isEmpty()) std::fprintf(stderr, "orvidb: warning: %s\n", text(warning).c_str());
}

// Completes a link of the drawing to a shared library that a crash interrupted, as the
// module's record says: the drawing is saved with it, and the user is told on standard error.
void completeInterruptedLink(Drawing& d) {
  ol_db::DocumentLibraries& set = librariesOf(d.get());
  // The completion carries the outcome, the external file it is about, and a warning that is
  // printed below for every outcome that does not throw.
  const ol_db::PendingLink::Completion c = ol_db::PendingLink::complete(set);
  const std::string drawing = text(d->getFilename()), external = text(c.external);
  // Only kCompleted changes the drawing on disk; kFileGone keeps the drawing as read and only
  // warns, and kFailed throws before anything is written.
  switch (c.outcome) {
    case ol_db::PendingLink::kNone:
    case ol_db::PendingLink::kWasSaved: break;
    case ol_db::PendingLink::kFileGone:
      std::fprintf(stderr,
                   "orvidb: warning: the interrupted link of %s to %s cannot be completed: the "
                   "file is gone; the drawing keeps its primary library\n",
                   drawing.c_str(), external.c_str());
      break;
    case ol_db::PendingLink::kFailed:
      throw VerbError("the interrupted link of " + drawing + " to " + external +
                      " cannot be completed (the drawing is left as it was)");
    case ol_db::PendingLink::kCompleted:
      // The drawing is on disk before PendingLink::saved is called; its returned warning, if any,
      // is printed.
      saveDrawing(d.get());
      warn(ol_db::PendingLink::saved(set));
      std::fprintf(stderr, "orvidb: completed the interrupted link of %s to %s\n", drawing.c_str(),
                   external.c_str());
      break;
  }
  warn(c.warning);
}

// Merges the cache of an external primary into its file, in place under the file's write
// lock. Nothing for an embedded primary.
MergedInto writeBackExternalPrimary(ol_db::DocumentLibraries& set) {
  // No manager or an embedded primary yields a MergedInto with an empty file, whose text() is ""
  // and whose tell() reports null.
  OdSmartPtr<const ol_db::DbOrviLibManager> m = set.orvilibManager();
  if (!m || m->isPrimaryLibraryEmbedded()) return MergedInto();
  const OdString path = m->cachePathPrimaryLib();
  OdString report, error;
  bool merged = false;
  // Without a cache, merged stays false and the throw below reports the generic message, since
  // error is still empty.
  if (m->isPrimaryLibCached()) {
    // The progress display lasts only for the merge call.
    Progress progress("merging into " + text(path));
    merged = m->mergeOrvilibDatabase(report, path, error);
  }
  // The module's error names the file and the cause.
  if (!merged)
    throw VerbError((error.isEmpty()
                         ? "the change could not be merged into the shared library " + text(path)
                         : text(error)) +
                    " (the drawing is left as it was)");
  // The module's report becomes the conflicts text.
  return MergedInto{text(path), text(report)};
}

}  // namespace

Drawing openDrawing(Host& host, const std::string& file, Access access) {
  // The error_code overloads keep filesystem failures from throwing; if absolute() fails, the name
  // as given is used.
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) throw VerbError("no such drawing file: " + file);
  // Normalising makes, for example, "a/../b.dwg" in the working directory the absolute path of
  // b.dwg there, so library paths recorded relative to the drawing resolve.
  const std::filesystem::path path = std::filesystem::absolute(file, ec).lexically_normal();
  const std::string abs = ec ? file : path.string();
  Drawing d;
  // The lock is taken before the file is read, so no other locking process can change it between
  // this read and a later save.
  d.lock = lockFile(host, abs, access);
  d.db = OdDbDatabase::readFile(OdString::fromUtf8(abs));
  // Only a writer removes leftovers and completes a pending link; a reader must not change
  // anything and only warns.
  if (access == Access::kWrite) {
    // What killed runs left beside the drawing: temporaries of its saves and of the record.
    odfile::removeStaleTemporaries(abs);
    ol_db::PendingLink::removeStaleFiles(d->getFilename());
    completeInterruptedLink(d);
  } else if (const OdString pending = ol_db::PendingLink::pending(d->getFilename());
             !pending.isEmpty()) {
    std::fprintf(stderr,
                 "orvidb: warning: a link of %s to %s was interrupted; the next command that "
                 "changes the drawing completes it\n",
                 abs.c_str(), text(pending).c_str());
  }
  return d;
}

// Writers take the lock exclusively and readers share it, both waiting up to host.lockWait().
odfile::FileLock lockFile(Host& host, const std::string& file, Access access) {
  try {
    return odfile::FileLock::acquire(
        file, access == Access::kWrite ? odfile::FileLock::kExclusive : odfile::FileLock::kShared,
        host.lockWait());
  } catch (const OdError& e) {
    // A file that vanished after the exists check gets the same message as openDrawing gives.
    if (e.code() == eFileNotFound) throw VerbError("no such drawing file: " + file);
    // The detail names the file and the cause already.
    throw VerbError((e.detail().isEmpty() ? e.description() : e.detail()).toUtf8());
  }
}

// Checks by file identity, the drawing first, then every library file the set lists; the first
// match throws and nothing is written.
void refuseOwnFiles(Drawing& d, const std::string& file, const std::string& out) {
  const std::string drawing = text(d->getFilename());
  if (odfile::sameFile(out, drawing))
    throw VerbError("cannot write " + out + ": it is the drawing " + file +
                    " itself; nothing was changed");
  for (const ol_db::DocumentLibraries::LibraryFile& f : librariesOf(d.get()).libraryFiles()) {
    const std::string path = text(f.path);
    if (!odfile::sameFile(out, path)) continue;
    // A listed file of type kDbPrimary is named the external primary; any other type is named the
    // secondary.
    const char* role =
        f.type == ol_db::kDbPrimary ? "the external primary library" : "the secondary library";
    throw VerbError("cannot write " + out + ": it is " + role + " of the drawing " + file + " (" +
                    path + "); nothing was changed");
  }
}

ol_db::DbOrviLibManagerPtr libraryRecordOf(Drawing& d, const std::string& file,
                                           OdDb::OpenMode mode) {
  const OdDbObjectId id = ol_db::DbOrviLibManager::getInstance(*d.get(), false);
  // A null id means the drawing carries no library record.
  if (id.isNull()) throw VerbError(file + " has no library record");
  return id.safeOpenObject(mode);
}

// Throws rather than returning null, so callers can hold a reference.
ol_db::DocumentLibraries& librariesOf(OdDbDatabase* db) {
  ol_db::DocumentLibraries* set = ol_db::docLibs(db);
  if (!set) throw VerbError("no drawing");
  return *set;
}

std::shared_ptr<const orvilib::Library> libraryOf(Drawing& d, bool secondary,
                                                  const std::string& file) {
  ol_db::DocumentLibraries& set = librariesOf(d.get());
  // The secondary is wrapped so both arms of ?: have the same shared_ptr type.
  std::shared_ptr<const orvilib::Library> lib =
      secondary ? std::shared_ptr<const orvilib::Library>(set.secondary()) : set.primary();
  if (!lib)
    throw VerbError(file + " has no " + (secondary ? "secondary" : "primary") + " library open");
  return lib;
}

// A primary that the drawing records but could not open must not be written to: nothing
// would hold the change.
void requireUsablePrimary(ol_db::DocumentLibraries& set, const std::string& file) {
  OdSmartPtr<const ol_db::DbOrviLibManager> m = set.orvilibManager();
  // Nothing to check when there is no record or when the primary did open.
  if (!m || set.primary()) return;
  if (m->isPrimaryLibraryEmbedded())
    throw VerbError("the embedded library of " + file +
                    " holds no library (its image is empty): orvidb link --embed makes a new one");
  const std::string why = text(set.openFailure(ol_db::kDbPrimary));
  // Another primary is worth suggesting only where there is no file to lose: a file that is
  // there may hold the team's library, which a new primary would leave behind.
  bool fileThere = false;
  // True if any listed library file has the primary's type.
  for (const ol_db::DocumentLibraries::LibraryFile& f : set.libraryFiles())
    fileThere = fileThere || f.type == ol_db::kDbPrimary;
  throw VerbError("the primary library of " + file + " (" + text(m->primaryLibraryPath()) +
                  ") is not available: its file " + (why.empty() ? "could not be opened" : why) +
                  (fileThere ? "; the file is left as it is"
                             : " (orvidb link --embed or --external gives the drawing another "
                               "one)"));
}

// Returned rather than thrown, so a caller writes `throw notInLibraries(...)`; e.g. what "block",
// file "a.dwg", no secondary open gives "no block in the primary library (and no secondary library
// is open) of a.dwg" followed by hint.
VerbError notInLibraries(ol_db::DocumentLibraries& set, const std::string& what,
                         const std::string& file, const std::string& hint) {
  return VerbError(
      "no " + what + " in the primary library" +
      (set.secondary() ? " or the secondary library" : " (and no secondary library is open)") +
      " of " + file + hint);
}

// Saves under the name the database was read or first written with.
void saveDrawing(OdDbDatabase* db) { db->writeFile(db->getFilename()); }

std::string MergedInto::text() const {
  // An embedded primary has nothing to tell.
  if (file.empty()) return std::string();
  // The module's report does not say which file it is about: the user may have several.
  return (conflicts.empty() ? std::string()
                            : "the shared library " + file + ": " + conflicts + "\n") +
         "merged into the shared library " + file + "\n";
}

// With a file, text() is never empty, so dropping its last character removes only the final
// newline.
void MergedInto::tell(Report& out) const {
  if (file.empty()) {
    out["merged"] = Json();
    return;
  }
  const std::string lines = text();
  out.line("%s", lines.substr(0, lines.size() - 1).c_str());
  out["merged"] = Json{{"file", file}, {"conflicts", conflicts}};
}

MergedInto commitChange(Drawing& d) {
  // If the merge throws, saveDrawing is never reached and the drawing file stays as it was.
  const MergedInto merged = writeBackExternalPrimary(librariesOf(d.get()));
  saveDrawing(d.get());
  return merged;
}

// 0 is imperial; any other value is shown as metric.
const char* measurementName(int measurement) { return measurement == 0 ? "imperial" : "metric"; }

const char* unitsName(int insunits) {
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
  // The index is the INSUNITS value, e.g. 4 gives "millimeters"; values outside 0 to kUnitsMax
  // give "unknown", so the table must keep one entry for each value up to kUnitsMax.
  return insunits >= 0 && insunits <= OdDb::kUnitsMax ? kNames[insunits] : "unknown";
}

}  // namespace orvidb
