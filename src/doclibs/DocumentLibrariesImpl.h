#pragma once
// The inside of a document library set: its libraries and the reactor on the drawing's
// manager object.
#include <memory>
#include <mutex>

#include "od/DbObject.h"
#include "ol_db/DocumentLibraries.h"
#include "ol_db/SaveFuncState.h"
#include "orvilib/LibraryManager.h"

namespace ol_db {

struct DocumentLibraries::Impl {
  // Refreshes the set when the manager object changes, unless suppressed; a change that
  // comes while suppressed refreshes when the suppression ends (and, as `pending` stays set,
  // at every later end of a suppression).
  class OrviLibManagerReactor : public OdStaticRxObject<OdDbObjectReactor> {
   public:
    explicit OrviLibManagerReactor(Impl* owner) : m_owner(owner) {}
    void modified(const OdDbObject* obj) override;
    bool suppressed() const { return m_suppressed; }
    void setSuppressed(bool value);

    Impl* m_owner;
    OdDbObjectId m_watched;
    bool m_suppressed = false;
    bool m_pending = false;
  };
  using Suppression = SaveFuncStateT<OrviLibManagerReactor, bool>;

  // Opener flags. kCopyOfPrevious: the file is a byte copy of the primary it replaces, whose
  // objects are there under their ids already (checked; copied when they are not).
  enum : int { kInMemory = 1, kCreate = 2, kLookUp = 4, kCopyOfPrevious = 8 };

  orvilib::LibraryManager& manager;
  OdDbDatabase* db;
  // Written on the drawing's thread only, through setPrimary(); other threads (the library
  // reactor's walk over every drawing) read it with primaryForOtherThreads().
  std::shared_ptr<Library> primary;
  std::shared_ptr<Library> secondary;
  OrviLibManagerReactor reactor;
  OdString failure[2];  // by EDbType: why its last opening failed (openFailure)

  Impl(orvilib::LibraryManager& m, OdDbDatabase* d) : manager(m), db(d), reactor(this) {}

  void setPrimary(std::shared_ptr<Library> p) {
    std::lock_guard<std::mutex> lock(primaryMutex);
    primary = std::move(p);
  }
  std::shared_ptr<Library> primaryForOtherThreads() const {
    std::lock_guard<std::mutex> lock(primaryMutex);
    return primary;
  }
  mutable std::mutex primaryMutex;

  OdSmartPtr<DbOrviLibManager> watch(bool create, bool* created);
  // Stops watching the manager object.
  void detach();
  OdSmartPtr<DbOrviLibManager> orvilibManager(OdDb::OpenMode mode, bool create);
  void refresh();
  bool openPrimaryFile(const OdString& path, int flags);
  // The embedded primary in the in-memory file `path`; when no primary is open and the file is
  // empty, a new library prepared as new is made in it.
  bool openEmbeddedFile(const OdString& path);
  // No primary is open, and openEmbeddedPrimary() would give one: the drawing has no manager
  // object, or its embedded primary is not open.
  bool wantsEmbeddedPrimary();
  // What an opening came to; failure[] holds the words for each failure but kUnusablePath.
  enum class OpenResult {
    kOpened,        // the set holds the library now
    kAlreadyOpen,   // the library is the set's already: nothing changed
    kUnusablePath,  // empty or ":memory:": nothing was tried
    kMissing,       // the finder has no such file
    kLoadingError,  // the file is there, but no library that can be opened
    kUnreadable,    // a folder, a file the user may not read, or one read without a cause
    kIsPrimary,     // the file is the drawing's primary library
  };
  // Opens `path` as the secondary library; the previous secondary is closed only when
  // another one takes its place. The file of a cached external primary is refused
  // (kIsPrimary), by whatever name it is given.
  OpenResult openSecondaryFile(const OdString& path, int flags);
  // Whether `file` (absolute) is the file whose in-memory copy is the primary: the same name,
  // or another name of the same file (a link).
  bool isCachedPrimaryFile(const OdString& file);
  // Opens the cached copy of an external primary at a refresh; a copy that holds no library
  // is reported, not raised, so that the drawing still opens.
  void openCachedPrimary(const OdString& recorded, const OdString& cache);
  // Reports an external primary that could not be cached: its file is missing or unreadable.
  void reportUncachedPrimary(const OdString& recorded);
  // Raises the reactor's notification for a failed opening: missing, loading error, or
  // unknown error for the rest.
  void report(const OdString& path, EDbType type, OpenResult result);
  void closeSecondaryLibrary();
  bool openEmbeddedPrimary();
  OdString drawingFileName() const { return db ? db->getFilename() : OdString(); }
  bool metric() const { return db && db->getMEASUREMENT() != OdDb::kEnglish; }
};

}  // namespace ol_db
