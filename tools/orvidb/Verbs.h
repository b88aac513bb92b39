#pragma once
// The verbs of orvidb. Each registers its subcommand on the application; a verb reports
// failures by throwing (OdError from the platform, orvilib::Exception from the domain
// library, VerbError for the user's mistakes) and prints its results to standard output.
// A verb that changes a drawing saves it only after the change succeeded.
#include <CLI/CLI.hpp>
#include <string>

#include "VerbError.h"
#include "od/DbDatabase.h"
#include "od/OdFile.h"

namespace ol_db {
class DocumentLibraries;
}

namespace orvidb {

class Host;

// new, info (DrawingVerbs.cpp).
void addDrawingVerbs(CLI::App& app, Host& host);
// extract, tags (LibraryVerbs.cpp).
void addLibraryVerbs(CLI::App& app, Host& host);
// list, copy, link, import, export (DocLibVerbs.cpp).
void addDocLibVerbs(CLI::App& app, Host& host);
// entity add, entity list (EntityVerbs.cpp).
void addEntityVerbs(CLI::App& app, Host& host);
// props (PropsVerb.cpp).
void addPropsVerbs(CLI::App& app, Host& host);
// palette (PaletteVerb.cpp).
void addPaletteVerbs(CLI::App& app, Host& host);
// profile, hatch (ProfileVerbs.cpp).
void addProfileVerbs(CLI::App& app, Host& host);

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
// it under its absolute path (so that library paths recorded relative to it resolve).
// VerbError when there is no such file, when it is in use by another process after the
// wait, or when a writer finds it read-only; OdError when it is damaged.
Drawing openDrawing(Host& host, const std::string& file, Access access);
// Refuses (VerbError naming both) to let a verb write the file `out` that the user named when
// it is, by file identity (whatever spelling or link names it), the drawing `d` (named `file`
// by the user) itself or a library file that the drawing uses: writing it would destroy what
// the drawing relies on.
void refuseOwnFiles(Drawing& d, const std::string& file, const std::string& out);
// Completes a link of the drawing to the shared library `external` that a crash interrupted
// (PendingLink.h). REQUIRES: the drawing held for writing.
void completeInterruptedLink(Host& host, Drawing& d, const std::string& external);

// Locks a file as openDrawing does, without opening it.
odfile::FileLock lockFile(Host& host, const std::string& file, Access access);
// Writes the drawing back to its file (the SDK writes a temporary file and renames it).
void saveDrawing(OdDbDatabase* db);
// The drawing's library set (docLibs), made on first use.
ol_db::DocumentLibraries& librariesOf(OdDbDatabase* db);
// The VerbError for an object that neither library of the drawing `file` holds: "no WHAT in
// the primary library or the secondary library of FILE" (saying when no secondary is open),
// then `hint` (e.g. " (keys are NAME|SIZE)").
VerbError notInLibraries(ol_db::DocumentLibraries& set, const std::string& what,
                         const std::string& file, const std::string& hint = std::string());
// VerbError naming `file` when the drawing has a manager object but its primary library is
// not open (an empty embedded image, an external file that cannot be read).
void requireUsablePrimary(ol_db::DocumentLibraries& set, const std::string& file);
// What writeBackExternalPrimary did: the shared file merged into (empty for an embedded
// primary) and the module's report of conflicts (empty for none).
struct MergedInto {
  std::string file, conflicts;
  // The lines to tell the user ("" for an embedded primary).
  std::string text() const;
};
// Merges the cache of an external primary into its file (their changes meanwhile kept,
// conflicts resolved in favour of ours) under the file's write lock; VerbError when it
// cannot.
MergedInto writeBackExternalPrimary(ol_db::DocumentLibraries& set);

}  // namespace orvidb
