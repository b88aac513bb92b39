#pragma once
// A drawing file as the verbs use it: opened under its OS lock (an interrupted link to a
// shared library completed on the way, through the module's PendingLink), its library set,
// and committed once changed (the cache of an external primary merged into its file, then the
// drawing saved). Every verb that opens or commits a drawing goes through these.
#include <memory>
#include <string>

#include "VerbError.h"
#include "od/DbDatabase.h"
#include "od/OdFile.h"
#include "ol_db/DbOrviLibManager.h"

namespace orvilib {
class Library;
}
namespace ol_db {
class DocumentLibraries;
}

namespace orvidb {

class Host;
class Report;

// A drawing file open for one verb, with the OS lock that holds it for the verb's whole
// read-change-write (the drawing goes first, then the lock).
struct Drawing {
  odfile::FileLock lock;
  OdDbDatabasePtr db;
  OdDbDatabase* get() const { return db.get(); }
  OdDbDatabase* operator->() const { return db.get(); }
};

// How a verb uses a drawing: readers share it, a writer holds it alone.
enum class Access { kRead, kWrite };

// Locks the drawing file (waiting up to the host's --wait for other processes) and opens
// it under its absolute path (so that library paths recorded relative to it resolve). A writer
// completes a link that a crash interrupted (and says so on standard error); a reader warns
// that one is pending. VerbError when there is no such file, when it is in use by another
// process after the wait, when a writer finds it read-only, or when an interrupted link cannot
// be completed; OdError when it is damaged.
Drawing openDrawing(Host& host, const std::string& file, Access access);
// Locks a file as openDrawing does, without opening it.
odfile::FileLock lockFile(Host& host, const std::string& file, Access access);
// Refuses (VerbError naming both) to let a verb write the file `out` that the user named when
// it is, by file identity (whatever spelling or link names it), the drawing `d` (named `file`
// by the user) itself or a library file that the drawing uses: writing it would destroy what
// the drawing relies on.
void refuseOwnFiles(Drawing& d, const std::string& file, const std::string& out);

// The drawing's library record, opened with `mode`; VerbError naming `file` when it has none.
ol_db::DbOrviLibManagerPtr libraryRecordOf(Drawing& d, const std::string& file,
                                           OdDb::OpenMode mode);
// The drawing's library set (docLibs), made on first use.
ol_db::DocumentLibraries& librariesOf(OdDbDatabase* db);
// The primary (or, with `secondary`, the secondary) library of the drawing `file`; VerbError
// when it has none open.
std::shared_ptr<const orvilib::Library> libraryOf(Drawing& d, bool secondary,
                                                  const std::string& file);
// VerbError naming `file` when the drawing has a manager object but its primary library is
// not open (an empty embedded image, an external file that cannot be read).
void requireUsablePrimary(ol_db::DocumentLibraries& set, const std::string& file);
// The VerbError for an object that neither library of the drawing `file` holds: "no WHAT in
// the primary library or the secondary library of FILE" (saying when no secondary is open),
// then `hint` (e.g. " (keys are NAME|SIZE)").
VerbError notInLibraries(ol_db::DocumentLibraries& set, const std::string& what,
                         const std::string& file, const std::string& hint = std::string());

// Writes the drawing back to its file (the SDK writes a temporary file and renames it).
void saveDrawing(OdDbDatabase* db);

// What commitChange merged: the shared file (empty for an embedded primary) and the module's
// report of conflicts (empty for none).
struct MergedInto {
  std::string file, conflicts;
  // The lines to tell the user, each ended by a newline ("" for an embedded primary).
  std::string text() const;
  // Tells `out` the same: those lines, and the field "merged" ({file, conflicts}, or null).
  void tell(Report& out) const;
};
// Commits a change of the drawing's primary library: the cache of an external primary is
// merged into its file (their changes meanwhile kept, conflicts resolved in favour of ours)
// under the file's write lock, then the drawing is saved. VerbError when the merge fails (the
// drawing is then left as it was).
MergedInto commitChange(Drawing& d);

// The names of a drawing's header values, as new and info show them.
const char* measurementName(int measurement);
const char* unitsName(int insunits);

}  // namespace orvidb
