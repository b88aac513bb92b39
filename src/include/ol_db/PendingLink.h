#pragma once
// The crash plan of a link to a shared library file. Making an external file the primary
// (DocumentLibraries::openPrimary) changes two files: the shared library takes the drawing's
// objects (committed at once), then the host saves the drawing with its new record. A crash
// between the two would leave the objects in the shared file and the drawing with its previous
// primary. So the intent is recorded beside the drawing first and removed once the drawing is
// saved; a host that opens the drawing to change it finds the record and completes the link.
// The copy into the shared file matches objects by key, so doing it twice adds nothing twice.
// A host that only reads the drawing may tell that a link is pending, and leaves it.
//
// The record is the file "<drawing>.link-pending" (the drawing's own file name with that
// suffix): one line, the shared file's absolute path in UTF-8, ended by a newline. It is
// written whole or not at all (the platform's atomic write).
//
// The plan's calls take the set of a drawing that has its file name (a drawing not yet on disk
// has nothing to protect: link() is then openPrimary() alone, and nothing is recorded). The
// host holds the drawing file for writing (an OS lock) from link() or complete() until saved().
// Used on the drawing's thread.
#include "od/OdString.h"
#include "ol_db/Export.h"

namespace ol_db {

class DocumentLibraries;

class OL_DB_API PendingLink {
 public:
  PendingLink() = delete;

  // ---- The record beside the drawing file `drawing` (its absolute path).
  static OdString recordFile(const OdString& drawing);
  // The shared file of an interrupted link of `drawing`; empty when there is no record (or
  // none that can be read).
  static OdString pending(const OdString& drawing);
  // Removes what killed writes of the record left behind (temporaries). Failures are ignored.
  static void removeStaleFiles(const OdString& drawing);

  // ---- The plan.
  struct LinkReport {
    bool linked = false;  // the drawing uses `external` now: save it, then call saved()
    // Empty when linked, and when openPrimary refused the file (openFailure(kDbPrimary) says
    // why, as it does after openPrimary); else the record could not be written: it names the
    // file and the cause, and nothing has changed.
    OdString failure;
  };
  // openPrimary(external) with the intent recorded first (`external` taken relative to the
  // drawing file, as openPrimary takes it). When openPrimary fails the record is removed
  // again; orvilib::Exception of openPrimary passes on, the record removed.
  static LinkReport link(DocumentLibraries& set, const OdString& external);
  // The drawing is saved with its link: the record goes. Empty, or why it stays (a warning:
  // the next complete() finds the drawing linked and removes it).
  static OdString saved(DocumentLibraries& set);

  enum Outcome {
    kNone,       // no record
    kWasSaved,   // the drawing uses the shared file already (only the record was left): removed
    kFileGone,   // the shared file is no more: the drawing keeps its primary, the record removed
    kCompleted,  // linked now: the host saves the drawing, then calls saved()
    kFailed,     // the shared file could not be opened: the drawing and the record as they were
  };
  struct Completion {
    Outcome outcome = kNone;
    OdString external;  // the shared file the record names
    OdString warning;   // why a record to be removed stays; empty when it went
  };
  // Completes an interrupted link of the set's drawing, as the record says. orvilib::Exception
  // of openPrimary passes on, the record kept.
  static Completion complete(DocumentLibraries& set);
};

}  // namespace ol_db
