#pragma once
// DocumentLibraries: the libraries of one open drawing. The primary library belongs to the
// drawing (embedded in it, or an external file whose in-memory copy is used) and may be
// written; the secondary library is a shared reference library from which objects are copied
// into the primary on use. The set follows the drawing's DbOrviLibManager object: every
// change of it refreshes the set (reopens both libraries), except inside the set's own
// operations, which refresh once at their end. Sets come from docLibs()
// (DocumentLibrariesManager.h), one per drawing.
//
// Failures to open are results (false, an empty pointer), and openFailure() says why; a
// library file that a refresh finds missing or unreadable (the secondary, or an external
// primary) is also reported to the installed DocumentLibrariesReactor (onLibraryFileMissing;
// onLibraryFileLoadingError for a file that is no library; onLibraryFileUnknownError for one
// that cannot be read). Closing or replacing a library raises onClosed; a replaced primary is
// copied into its successor (onPrimaryCopy with the id mapping). Exceptions of the domain library
// about the primary pass on, except at a refresh, which reports a cached external primary that
// holds no library instead; OdError 61 when a manager object that must be read is not open for
// read. Used on the drawing's thread only.
#include <memory>
#include <vector>

#include "od/DbDatabase.h"
#include "od/OdString.h"
#include "ol_db/DbOrviLibManager.h"
#include "ol_db/EDbType.h"
#include "ol_db/Export.h"
#include "ol_db/Library.h"
#include "ol_db/LibraryObjectTypes.h"
#include "zrutils/ZrSmartPtr.h"

namespace orvilib {
class Library;
class LibraryManager;
}  // namespace orvilib

namespace ol_db {

class DocumentLibrariesManager;

class OL_DB_API DocumentLibraries {
 public:
  // Opens the drawing's libraries at once (refresh()). orvilib::Exception passes on.
  explicit DocumentLibraries(OdDbDatabase* db);
  DocumentLibraries(orvilib::LibraryManager& manager, OdDbDatabase* db);
  // Stops watching the manager object and releases both libraries; raises nothing.
  ~DocumentLibraries();
  DocumentLibraries(const DocumentLibraries&) = delete;
  DocumentLibraries& operator=(const DocumentLibraries&) = delete;

  OdDbDatabase* database() const;

  // The drawing's manager object open for read (null: none); the set watches it from now on.
  OdSmartPtr<const DbOrviLibManager> orvilibManager() const;
  // The same, opened with `mode`; with `create` a missing one is made (and given the open
  // secondary's path).
  OdSmartPtr<DbOrviLibManager> orvilibManager(OdDb::OpenMode mode, bool create);

  // Reopens the libraries the manager object names; a drawing without one loses its primary.
  // A drawing whose external primary is not cached keeps what it has.
  void refresh();
  // Whether the drawing has a manager object.
  bool isInitialized() const;
  // Gives a drawing without a manager object an embedded primary library.
  // An embedded primary that is not open (its image was empty) is made too.
  void initialize();

  // Makes the primary an embedded library (a new one, into which the previous primary is
  // copied). True when a primary is open afterwards.
  // A replaced primary hands on its objects and its settings (locale, region, default
  // units) where its successor has none of its own. An embedded primary whose in-memory
  // image is empty (a record that never held a library) is not opened by refresh(); it is
  // made, as a new library, by openEmbeddedPrimary() and the operations that call it.
  bool openEmbeddedPrimary();
  // Makes the library file at `path` (relative to the drawing file; created when missing,
  // with the previous primary copied in) the external primary, used through its in-memory
  // copy. False for an empty path, ":memory:", or a file that cannot be found or loaded;
  // false with nothing changed when another drawing of this process uses that file as its
  // external primary already (one cache per file and process).
  bool openPrimary(const OdString& path);
  // Opens (creates when missing) `path` as the secondary library and records it. Returns the
  // library (the current secondary when `path` names it); empty when it cannot be opened or
  // is the primary library, which includes the file an external primary's in-memory copy
  // comes from, by any name (openFailure says so; nothing changes).
  std::shared_ptr<orvilib::Library> openSecondary(const OdString& path);
  // Closes the secondary library; the recorded path is cleared when it names that library.
  void closeSecondary();

  // A manager object exists and its primary is embedded (OdError 61 when not readable).
  bool isPrimaryEmbedded() const;
  // A manager object exists and its external primary is cached in memory.
  bool isPrimaryLibraryCached() const;

  // The primary's domain library, or empty. Safe to call from another thread while the
  // drawing's own thread replaces the primary (the library reactor's walk does).
  std::shared_ptr<const orvilib::Library> primary() const;
  // With `create`, a drawing without a manager object first gets an embedded primary.
  // An embedded primary that is not open (its image was empty) is made too, as a new library.
  std::shared_ptr<orvilib::Library> primary(bool create);
  std::shared_ptr<const Library> primaryLibrary() const;
  std::shared_ptr<Library> primaryLibrary(bool create);
  std::shared_ptr<orvilib::Library> secondary();
  // Why the library of `type` (the one the drawing records, or asked for by openPrimary or
  // openSecondary) is not open, as the last attempt to open it found, in words that follow
  // the file's name: "was not found", "cannot be read (permission denied)", "is not a
  // library that can be opened (...)". Empty when that attempt succeeded or none failed; a
  // default secondary opened in the place of the recorded one leaves it as it is. Set
  // before the reactor hears of the failure, so its handlers may ask.
  OdString openFailure(EDbType type) const;
  // False only for an external primary that is not cached or has no base snapshot.
  bool externalDbLoadedNoErrors() const;
  // Whether `lib` is the primary's or the secondary's domain library.
  bool has(const std::shared_ptr<const orvilib::Library>& lib) const;
  // The files on disk that hold the drawing's libraries, as absolute paths: the external
  // primary's file (the one its cached copy comes from) and the secondary's (the one open,
  // and the one recorded when that is another). A host that writes a file the user names
  // refuses these, as it refuses the drawing itself. An embedded primary has no file.
  struct LibraryFile {
    EDbType type;
    OdString path;
  };
  std::vector<LibraryFile> libraryFiles() const;

  // ---- Typed access across the two libraries, for the 40 types of LibraryObjectTypes.h
  // (KEY is LibraryKey<T>). Domain exceptions pass on; nothing is caught.
  // The primary's object; empty without a primary or for id 0 (the library is not asked).
  template <class T>
  ZrSmartPtr<T> getFromPrimary(unsigned int id) const;
  template <class T>
  ZrSmartPtr<T> getFromPrimary(const LibraryKey<T>& key) const;
  template <class T>
  ZrSmartPtr<T> getFromSecondary(const LibraryKey<T>& key) const;
  // The primary's object, else the secondary's.
  template <class T>
  ZrSmartPtr<T> get(const LibraryKey<T>& key) const;
  // The primary's object; else the secondary's is saved into the primary (a drawing without
  // a manager object first gets an embedded primary) and the stored copy is returned.
  // Ids in the key (profile name, standard, namespace) are the secondary's where it holds
  // such objects; the primary is asked for the same objects by their keys, under its own
  // ids. orvilib::Exception when there is no primary to copy into (an external primary
  // that is not loaded).
  template <class T>
  ZrSmartPtr<T> getAndSaveToPrimary(const LibraryKey<T>& key);
  // The same; `copied` says whether this call saved the secondary's object into the primary
  // (false when the primary, or the new primary's own content, held it already, and when
  // neither library has it).
  template <class T>
  ZrSmartPtr<T> getAndSaveToPrimary(const LibraryKey<T>& key, bool& copied);

  struct Impl;

 private:
  friend class DocumentLibrariesManager;
  struct NoRefresh {};
  DocumentLibraries(orvilib::LibraryManager& manager, OdDbDatabase* db, NoRefresh);

  Impl* m_pImpl;  // owned
};

// The library `type` names in `set`: kDbPrimary gives primary(create), kDbSecondary
// secondary(); a null set or another type gives an empty pointer.
OL_DB_API std::shared_ptr<orvilib::Library> library(DocumentLibraries* set, EDbType type,
                                                    bool create);
// The library exists and is not read-only.
OL_DB_API bool writable(const std::shared_ptr<const orvilib::Library>& lib);
OL_DB_API bool writable(DocumentLibraries* set, EDbType type);

}  // namespace ol_db
