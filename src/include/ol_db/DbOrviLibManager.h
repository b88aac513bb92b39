#pragma once
// DbOrviLibManager: the object through which a drawing remembers its libraries. It lives in
// the named-object dictionary under "ORVI_LIB_MANAGER" and records the primary library
// (embedded in the drawing, or an external file whose in-memory copy is used), the secondary
// library, and filter tags kept for the host. An embedded library is an in-memory file
// (orvilib::MemFs) that this object owns; its bytes are filed with the object.
//
// Record (dwgOutFields, after the base object's fields): Int8 version 1; UInt8 1 embedded /
// 0 external; embedded: Int64 image size S and S bytes, external: String path; Int32
// secondary count (0 or 1) and the secondary path; Int32 tag count and the non-empty tags.
// Reading also accepts version 0 (an embedded image and nothing after it). A damaged record
// (truncated, an image size the record cannot hold, an unknown version) leaves the object
// and its embedded library as they were.
#include <memory>

#include "od/DbDatabase.h"
#include "od/DbObject.h"
#include "od/OdArray.h"
#include "od/OdString.h"
#include "ol_db/Export.h"

namespace orvilib {
class Library;
}

namespace ol_db {

class OL_DB_API DbOrviLibManager : public OdDbObject {
 public:
  ODRX_DECLARE_MEMBERS(DbOrviLibManager);
  ~DbOrviLibManager() override;

  // Registers the class "OrviLibManager" (OdError 314 when registered already); the
  // callback, if given, renames the application on save.
  static void rxInit();
  static void rxInit(OdRxClass::AppNameChangeFunc appNameChange);
  // OdError 255 when the class is not registered.
  static void rxUninit();

  // The manager of `db`: its id, or the null id when the drawing has none (or the entry under
  // the key is of another class). With `create`, a missing manager is made and added to the
  // dictionary; `*created` (if given) tells whether that happened.
  // OdError_NotThatKindOfClass when the named-object dictionary is not a dictionary.
  static OdDbObjectId getInstance(OdDbDatabase& db, bool create, bool* created = nullptr);
  // Whatever id the dictionary holds under the key (no class check, never creates).
  static OdDbObjectId getInstance(const OdDbDatabase& db);
  // The named-object dictionary key, "ORVI_LIB_MANAGER".
  static const OdString& dictionaryKey();

  // Read-checked accessors raise OdError 61 when the object is not open for read.
  bool isPrimaryLibraryEmbedded() const;
  // External: the path as given (possibly relative to the drawing file). Embedded: the name
  // of the in-memory file that holds the library.
  OdString primaryLibraryPath() const;
  OdString secondaryLibraryPath() const;
  void setSecondaryLibraryPath(const OdString& path);

  // Switches to (or changes) an external primary library. Setting the current external path
  // again changes nothing and records no modification. An embedded library is dropped.
  void setPrimaryLibraryPath(const OdString& path);
  // Switches an external primary to a new, empty embedded library.
  void setPrimaryLibraryEmbedded();
  // Switches an external primary to an embedded one made of its cached copy (or a new, empty
  // one when there is no copy).
  void setPrimaryLibraryEmbeddedFromMissingExternal();
  // Sets an external primary and records the in-memory copy under its absolute path (the
  // caller has loaded it, e.g. with orvilib::loadExternalDbToMemFs).
  void setPrimaryExternalPaths(const OdString& path);

  // The cache of an external primary: whether there is one, the in-memory name of the copy
  // (the absolute path of the external file) and of its base snapshot. Not read-checked.
  bool isPrimaryLibCached() const;
  OdString cachePathPrimaryLib() const;
  OdString basePathPrimaryLib() const;
  // Records `path` as the cache (the base snapshot is not recorded).
  void setOrvilibCached(const OdString& path);
  // Closes the cache's library when nothing else holds the in-memory copy.
  void removeAndCloseSqliteDb();
  // Removes the copy and its base snapshot from memory and forgets them.
  void releaseOrRemoveCache();

  // Merges your changes (the cache, against its base snapshot) into the external library
  // `path`, which another user may have changed meanwhile; every conflict is resolved in
  // favour of your changes and described in `report` (empty when there was none). The
  // changed ids of compositions and profiles go to LibraryIdsUpdateHelper.
  // Where it writes (mergeTargetName): a library file on disk is merged into in place, in
  // one write transaction on the file that waits up to the library manager's busy timeout
  // for other writers, reads the file's current state and commits the merge; the cache and
  // its base snapshot then both hold the file's merged state, so the next merge starts from
  // it. An in-memory target (a "memvfs://NAME" path, or the name of an in-memory file
  // other than the cache and its base) is merged into as it is: the cache and base are
  // only read, and saving the target is the caller's business.
  // The cache keeps a change journal from the moment it equals its base (loaded with the
  // drawing, or refreshed by a merge): the merge then reads and compares only the objects
  // you changed. A cache without one (loaded by a caller, or closed and opened again in
  // between) is compared object by object, with the same result.
  // False, with `report`, the helper, the cache, the base and the target untouched, for an
  // embedded or uncached primary, a missing cache, base or target, a target another
  // process holds longer than the busy timeout, or a failed merge; `error` then says why
  // (translated), naming the file. Should only the refresh of the cache fail after the file
  // took the merge, the result is false too and `error` says that the file was merged.
  bool mergeOrvilibDatabase(OdString& report, OdString path) const;
  bool mergeOrvilibDatabase(OdString& report, OdString path, OdString& error) const;
  // Where the merge of `path` writes: a "memvfs://NAME" path names the in-memory library
  // NAME, and so does the name of an in-memory file other than the cache and its base.
  // Anything else is the external file on disk, by its absolute path.
  OdString mergeTargetName(const OdString& path) const;

  const OdArray<OdString>& filterTags() const;
  OdArray<OdString>& setFilterTags();

 protected:
  DbOrviLibManager();
  // Undo filers see nothing. Returns eOk; eUnsupportedRecordVersion for a record of another
  // version; eEndOfFile, eInvalidRecord or eOutOfMemory for a damaged or oversized record
  // (the object unchanged).
  OdResult dwgInFields(OdDbDwgFiler* filer) override;
  void dwgOutFields(OdDbDwgFiler* filer) const override;

 private:
  struct Record;
  bool readRecord(OdDbDwgFiler* filer, Record& record, OdResult& result) const;
  void setPrimaryLibCached(const OdString& path);
  void createCacheDb();
  // Opens the cache and starts its change journal when the copy was just loaded: nobody
  // holds it and its bytes are the base's. The merge then reads only what changed.
  void journalFreshCache();
  OdString drawingFileName() const;

  OdArray<OdString> m_filterTags;
  OdString m_primaryPath;
  OdString m_secondaryPath;
  OdString m_cachePath;
  OdString m_basePath;
  bool m_embedded = true;
  bool m_cached = false;
  // The cache's library, held so that its change journal lives as long as the copy.
  mutable std::shared_ptr<orvilib::Library> m_cacheLibrary;
};

typedef OdSmartPtr<DbOrviLibManager> DbOrviLibManagerPtr;

}  // namespace ol_db
