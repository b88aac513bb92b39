#include "ol_db/DocumentLibraries.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "DocumentLibrariesImpl.h"
#include "ol_db/DocumentLibrariesReactor.h"
#include "ol_db/FileFinder.h"
#include "ol_db/LibraryPaths.h"
#include "ol_db/NewLibraryContent.h"
#include "ol_db/Translate.h"
#include "orvilib/Exception.h"
#include "orvilib/IdMapping.h"
#include "orvilib/MemFs.h"
#include "orvilib/memvfs.h"
#include "orvilib/PropertyModel.h"
#include "zrutils/FileName.h"

namespace ol_db {
namespace {

const wchar_t kMemvfsPrefix[] = L"memvfs://";

bool unusablePath(const OdString& path) { return path.isEmpty() || path == L":memory:"; }

std::shared_ptr<const orvilib::Library> domainOf(const std::shared_ptr<Library>& wrapper) {
  return wrapper ? std::shared_ptr<const orvilib::Library>(wrapper->library()) : nullptr;
}

// An embedded primary whose in-memory file holds nothing yet (a record saved with an empty
// image): there is no library to open, one is made.
bool emptyImage(const OdString& name) {
  const std::shared_ptr<orvilib::MemFile> file =
      orvilib::MemFs::instance().open(name.toUtf8(), false);
  return !file || file->size() == 0;
}

// What a library holds besides its objects (locale, region, default units) goes to the
// library that replaces it; what the successor has set already stays.
void carrySettings(const orvilib::Library& from, orvilib::Library& to) {
  if (to.locale().isEmpty()) to.locale(from.locale());
  if (to.region().isEmpty()) to.region(from.region());
  std::vector<ZrSmartPtr<orvilib::Measure>> measures;
  from.get(measures);
  for (const ZrSmartPtr<orvilib::Measure>& measure : measures) {
    const ZrSmartPtr<orvilib::Unit> unit = from.defaultUnit(measure->name());
    if (!unit || to.defaultUnit(measure->name())) continue;
    // The copy brought the unit along under the same name.
    if (const ZrSmartPtr<orvilib::Unit> own = to.get<orvilib::Unit>(orvilib::NameKey(unit->name())))
      to.setDefaultUnit(own);
  }
}

// Why the file at `path` cannot be read, in words that follow its name; empty when it can
// (or is not there at all).
OdString unreadable(const OdString& path) {
  const std::string file = path.toUtf8();
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::u8path(file), ec))
    return tr(L"is a folder, not a library file");
  if (::access(file.c_str(), R_OK) != 0 && errno == EACCES)
    return tr(L"cannot be read (permission denied)");
  return OdString();
}

// The file that the installed finder locates for `path`; false without a finder.
bool lookUp(const OdString& path, OdDbDatabase* db, OdString& found) {
  return FileFinder::getInstance() && findReferenceFile(found, path.c_str(), db);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The manager reactor

void DocumentLibraries::Impl::OrviLibManagerReactor::modified(const OdDbObject*) {
  if (m_suppressed)
    m_pending = true;
  else
    m_owner->refresh();
}

void DocumentLibraries::Impl::OrviLibManagerReactor::setSuppressed(bool value) {
  if (value == m_suppressed) return;
  m_suppressed = value;
  if (!value && m_pending) m_owner->refresh();
}

// ---------------------------------------------------------------------------------------
// The manager object

OdSmartPtr<DbOrviLibManager> DocumentLibraries::Impl::watch(bool create, bool* created) {
  if (created) *created = false;
  if (!db) return OdSmartPtr<DbOrviLibManager>();
  const OdDbObjectId id = DbOrviLibManager::getInstance(*db, create, created);
  if (id != reactor.m_watched && !reactor.m_watched.isNull()) {
    OdDbObjectPtr old = reactor.m_watched.openObject(OdDb::kForRead, true);
    if (old) old->removeReactor(&reactor);
  }
  reactor.m_watched = id;
  if (id.isNull()) return OdSmartPtr<DbOrviLibManager>();
  OdDbObjectPtr obj = id.openObject(OdDb::kForRead);
  OdSmartPtr<DbOrviLibManager> mgr = DbOrviLibManager::cast(obj.get());
  if (mgr) mgr->addReactor(&reactor);
  return mgr;
}

void DocumentLibraries::Impl::detach() {
  if (reactor.m_watched.isNull()) return;
  OdDbObjectPtr obj = reactor.m_watched.openObject(OdDb::kForRead, true);
  if (obj) obj->removeReactor(&reactor);
  reactor.m_watched = OdDbObjectId::kNull;
}

OdSmartPtr<DbOrviLibManager> DocumentLibraries::Impl::orvilibManager(OdDb::OpenMode mode,
                                                                     bool create) {
  bool created = false;
  OdSmartPtr<DbOrviLibManager> mgr = watch(create, &created);
  if (!mgr) return mgr;
  if (created) {
    mgr->upgradeOpen();
    if (secondary) mgr->setSecondaryLibraryPath(orvilib::getImplFilename(domainOf(secondary)));
    if (mode != OdDb::kForWrite) mgr->downgradeOpen();
  } else if (mode == OdDb::kForWrite) {
    mgr->upgradeOpen();
  }
  return mgr;
}

// ---------------------------------------------------------------------------------------
// Opening

void DocumentLibraries::Impl::refresh() {
  std::shared_ptr<Library> keepSecondary;  // the old secondary lives until the end
  {
    OdSmartPtr<DbOrviLibManager> mgr = orvilibManager(OdDb::kForRead, false);
    if (!mgr) {
      if (primary) {
        std::shared_ptr<const orvilib::Library> old = domainOf(primary);
        setPrimary(nullptr);
        if (DocumentLibrariesReactor* r = DocumentLibrariesReactor::instance())
          r->onClosed(db, old.get());
      }
    } else {
      if (mgr->isPrimaryLibraryEmbedded()) {
        openPrimaryFile(mgr->primaryLibraryPath(), kInMemory);
      } else if (mgr->isPrimaryLibCached()) {
        openCachedPrimary(mgr->primaryLibraryPath(), mgr->cachePathPrimaryLib());
      } else {
        reportUncachedPrimary(mgr->primaryLibraryPath());
        return;  // an external primary that is not cached: keep what there is
      }

      keepSecondary = std::move(secondary);
      secondary.reset();
      const OdString path = mgr->secondaryLibraryPath();
      failure[kDbSecondary].empty();
      const OpenResult result = openSecondaryFile(path, kLookUp);
      if (result != OpenResult::kOpened) report(path, kDbSecondary, result);
    }
  }
  if (!secondary) {
    // The failure told is the recorded library's: the default one only stands in for it.
    const OdString recordedFailure = failure[kDbSecondary];
    openSecondaryFile(defaultSecondaryLibraryPath(db), kLookUp);
    failure[kDbSecondary] = recordedFailure;
  }
  if (primary && secondary && !primary->library()->isNew())
    reconcileProfiles(primary->library(), secondary->library());
}

void DocumentLibraries::Impl::report(const OdString& path, EDbType type, OpenResult result) {
  DocumentLibrariesReactor* r = DocumentLibrariesReactor::instance();
  if (!r) return;
  if (result == OpenResult::kMissing)
    r->onLibraryFileMissing(db, path, type);
  else if (result == OpenResult::kLoadingError)
    r->onLibraryFileLoadingError(db, path, type);
  else
    r->onLibraryFileUnknownError(db, path, type);
}

void DocumentLibraries::Impl::openCachedPrimary(const OdString& recorded, const OdString& cache) {
  OdString why;
  try {
    if (openPrimaryFile(cache, kInMemory)) return;
    why = tr(L"is not a library that can be opened (the file is empty)");
  } catch (const orvilib::Exception& e) {
    why = tr(L"is not a library that can be opened") + L" (" + OdString::fromUtf8(e.what()) + L")";
  }
  failure[kDbPrimary] = why;
  report(recorded, kDbPrimary, OpenResult::kLoadingError);
}

void DocumentLibraries::Impl::reportUncachedPrimary(const OdString& recorded) {
  OdString found;
  OpenResult result = OpenResult::kMissing;
  if (lookUp(recorded, db, found)) {
    result = OpenResult::kUnreadable;
    failure[kDbPrimary] = unreadable(found);
    if (failure[kDbPrimary].isEmpty() && orvilib::needsRollbackByWriter(found.toUtf8()))
      failure[kDbPrimary] = tr(
          L"holds a change that a process left unfinished, which only someone who may write the file can roll back (the library in it is intact)");
    if (failure[kDbPrimary].isEmpty()) {
      // Readable, yet not loaded into memory: the library says why (a foreign or damaged
      // file); opening it to read changes nothing.
      try {
        manager.open(found, true);
        failure[kDbPrimary] = tr(L"could not be read");
      } catch (const orvilib::Exception& e) {
        failure[kDbPrimary] = tr(L"is not a library that can be opened") + L" (" +
                              OdString::fromUtf8(e.what()) + L")";
        result = OpenResult::kLoadingError;
      }
    }
  } else {
    failure[kDbPrimary] = tr(L"was not found");
  }
  report(recorded, kDbPrimary, result);
}

bool DocumentLibraries::Impl::openPrimaryFile(const OdString& path, int flags) {
  if (unusablePath(path)) return false;
  OdString target;
  if (flags & kInMemory) {
    target = OdString(kMemvfsPrefix) + path;
  } else if ((flags & kLookUp) && !(flags & kCreate)) {
    if (!lookUp(path, db, target)) return false;
  } else {
    target = ut::getAbsolutePath(path, drawingFileName());
  }

  const std::shared_ptr<Library> previous = primary;
  std::shared_ptr<orvilib::Library> lib;
  if (flags & kCreate) {
    const orvilib::LibraryUnit unit =
        previous ? previous->library()->unit() : (metric() ? orvilib::kMillimeter : orvilib::kInch);
    const bool wasOpen = manager.find(target.toUtf8()) != nullptr;
    lib = manager.create(target, unit, OdString());
    // isNew() stays true while the library is open: prepare only what this call created.
    if (lib && !previous && !wasOpen && lib->isNew()) prepareNewLibrary(lib, db);
  } else {
    lib = manager.open(target, false);
    if (!lib) return false;
    std::vector<ZrSmartPtr<orvilib::PropertyNamespace>> namespaces;
    if (lib->get(namespaces) == 0) giveUnitsAndUserNamespace(lib, db);
  }
  setPrimary(Library::get(lib));

  const bool replaced = previous && domainOf(previous) != domainOf(primary);
  if (replaced)
    if (DocumentLibrariesReactor* r = DocumentLibrariesReactor::instance())
      r->onClosed(db, previous->library().get());
  if (!primary) return false;
  failure[kDbPrimary].empty();
  if (secondary && domainOf(secondary) == domainOf(primary)) closeSecondaryLibrary();
  if (replaced) {
    orvilib::IdMapping mapping(primary->library().get());
    if (!(flags & kCopyOfPrevious) ||
        !primary->library()->mapAsCopyOf(previous->library(), mapping))
      primary->library()->copyAll(previous->library(), mapping, orvilib::kSingleTransaction);
    carrySettings(*previous->library(), *primary->library());
    // The copy brought definitions and sets the indexes do not know yet.
    primary->reload();
    if (DocumentLibrariesReactor* r = DocumentLibrariesReactor::instance())
      r->onPrimaryCopy(db, previous->library().get(), mapping);
  }
  return true;
}

DocumentLibraries::Impl::OpenResult DocumentLibraries::Impl::openSecondaryFile(const OdString& path,
                                                                               int flags) {
  if (unusablePath(path)) return OpenResult::kUnusablePath;
  OdString target;
  if ((flags & kLookUp) && !(flags & kCreate)) {
    if (!lookUp(path, db, target)) {
      failure[kDbSecondary] = tr(L"was not found");
      return OpenResult::kMissing;
    }
  } else {
    target = ut::getAbsolutePath(path, drawingFileName());
  }
  // Refused before it is opened (or made): a second library over that file would be written
  // beside the primary's copy, which is merged back into it.
  if (isCachedPrimaryFile(target)) {
    failure[kDbSecondary] = tr(L"is the drawing's primary library");
    return OpenResult::kIsPrimary;
  }

  std::shared_ptr<orvilib::Library> lib;
  OdString why = tr(L"is not a library that can be opened");
  try {
    if (flags & kCreate) {
      const bool wasOpen = manager.find(target.toUtf8()) != nullptr;
      lib = manager.create(target, metric() ? orvilib::kMillimeter : orvilib::kInch, OdString());
      if (lib && !wasOpen && lib->isNew()) prepareNewLibrary(lib, db);
    } else {
      lib = manager.open(target, false);
    }
  } catch (const orvilib::Exception& e) {
    // A file that is no library, or a damaged one: the set keeps working without it and the
    // failure is reported like a file that gave no library.
    lib.reset();
    why += L" (" + OdString::fromUtf8(e.what()) + L")";
  }
  if (!lib) {
    // A file the user may not read is no fault of the file.
    const OdString unread = unreadable(target);
    failure[kDbSecondary] = unread.isEmpty() ? why : unread;
    return unread.isEmpty() ? OpenResult::kLoadingError : OpenResult::kUnreadable;
  }
  if (primary && primary->library() == lib) {
    failure[kDbSecondary] = tr(L"is the drawing's primary library");
    return OpenResult::kIsPrimary;
  }
  failure[kDbSecondary].empty();
  if (secondary && secondary->library() == lib) return OpenResult::kAlreadyOpen;
  closeSecondaryLibrary();
  secondary = Library::get(lib);
  return OpenResult::kOpened;
}

bool DocumentLibraries::Impl::isCachedPrimaryFile(const OdString& file) {
  if (!primary) return false;
  OdSmartPtr<DbOrviLibManager> mgr = orvilibManager(OdDb::kForRead, false);
  if (!mgr || mgr->isPrimaryLibraryEmbedded() || !mgr->isPrimaryLibCached()) return false;
  const std::string cached = mgr->cachePathPrimaryLib().toUtf8();
  const std::string asked = orvilib::externalDbName(file.toUtf8());
  if (asked == cached) return true;
  std::error_code ec;  // either missing: not the same file
  return std::filesystem::equivalent(std::filesystem::u8path(asked),
                                     std::filesystem::u8path(cached), ec);
}

void DocumentLibraries::Impl::closeSecondaryLibrary() {
  if (!secondary) return;
  const std::shared_ptr<const orvilib::Library> lib = domainOf(secondary);
  secondary.reset();
  if (DocumentLibrariesReactor* r = DocumentLibrariesReactor::instance())
    r->onClosed(db, lib.get());
  OdSmartPtr<DbOrviLibManager> mgr = orvilibManager(OdDb::kForWrite, false);
  if (!mgr) return;
  OdString found;
  if (lookUp(mgr->secondaryLibraryPath(), db, found) && found == orvilib::getImplFilename(lib))
    mgr->setSecondaryLibraryPath(OdString());
}

bool DocumentLibraries::Impl::wantsEmbeddedPrimary() {
  if (primary) return false;
  OdSmartPtr<DbOrviLibManager> mgr = watch(false, nullptr);
  // No record yet, or an embedded one that has no library open (its image was empty).
  return !mgr || mgr->isPrimaryLibraryEmbedded();
}

bool DocumentLibraries::Impl::openEmbeddedFile(const OdString& path) {
  // Only a drawing without a primary gets one: a primary that is open stays as it is.
  const bool make = !primary && emptyImage(path);
  return openPrimaryFile(path, kInMemory | (make ? kCreate : 0));
}

bool DocumentLibraries::Impl::openEmbeddedPrimary() {
  {
    OdSmartPtr<DbOrviLibManager> mgr = orvilibManager(OdDb::kForRead, false);
    if (mgr && mgr->isPrimaryLibraryEmbedded()) {
      // Open since the last refresh, unless its image is empty: a refresh leaves a drawing
      // that holds no library as it is, as it does one without a manager object; the library
      // is made when a primary is asked for.
      if (!primary) openEmbeddedFile(mgr->primaryLibraryPath());
      return primary != nullptr;
    }
  }
  Suppression guard(reactor, &OrviLibManagerReactor::suppressed,
                    &OrviLibManagerReactor::setSuppressed, true);
  bool opened = false;
  {
    OdSmartPtr<DbOrviLibManager> mgr = orvilibManager(OdDb::kForWrite, true);
    if (!mgr) return false;
    mgr->setPrimaryLibraryEmbedded();
    opened = openPrimaryFile(mgr->primaryLibraryPath(), kInMemory | kCreate);
    mgr->releaseOrRemoveCache();
  }
  guard.restore();
  return opened;
}

// ---------------------------------------------------------------------------------------
// DocumentLibraries

DocumentLibraries::DocumentLibraries(OdDbDatabase* db)
    : DocumentLibraries(orvilib::LibraryManager::instance(), db) {}

DocumentLibraries::DocumentLibraries(orvilib::LibraryManager& manager, OdDbDatabase* db)
    : m_pImpl(new Impl(manager, db)) {
  try {
    m_pImpl->refresh();
  } catch (...) {
    m_pImpl->detach();
    delete m_pImpl;
    throw;
  }
}

DocumentLibraries::DocumentLibraries(orvilib::LibraryManager& manager, OdDbDatabase* db, NoRefresh)
    : m_pImpl(new Impl(manager, db)) {}

DocumentLibraries::~DocumentLibraries() {
  m_pImpl->detach();
  delete m_pImpl;
}

OdDbDatabase* DocumentLibraries::database() const { return m_pImpl->db; }

OdSmartPtr<const DbOrviLibManager> DocumentLibraries::orvilibManager() const {
  return m_pImpl->watch(false, nullptr);
}

OdSmartPtr<DbOrviLibManager> DocumentLibraries::orvilibManager(OdDb::OpenMode mode, bool create) {
  return m_pImpl->orvilibManager(mode, create);
}

void DocumentLibraries::refresh() { m_pImpl->refresh(); }

bool DocumentLibraries::isInitialized() const { return !orvilibManager().isNull(); }

void DocumentLibraries::initialize() {
  if (m_pImpl->wantsEmbeddedPrimary()) openEmbeddedPrimary();
}

bool DocumentLibraries::openEmbeddedPrimary() { return m_pImpl->openEmbeddedPrimary(); }

bool DocumentLibraries::openPrimary(const OdString& path) {
  if (unusablePath(path)) return false;
  Impl& impl = *m_pImpl;
  {
    // Another drawing of this process works on that file through its cache: a second
    // cache cannot live under the same name, and writing to the file directly would
    // bypass the first. Refused before anything changes.
    const OdString abs = ut::getAbsolutePath(path, impl.drawingFileName());
    const std::string cache = orvilib::externalDbName(abs.toUtf8());
    OdSmartPtr<const DbOrviLibManager> mgr = orvilibManager();
    const bool ours = mgr && !mgr->isPrimaryLibraryEmbedded() && mgr->isPrimaryLibCached() &&
                      mgr->cachePathPrimaryLib().toUtf8() == cache;
    if (!ours && orvilib::MemFs::instance().exists(cache)) return false;
  }
  Impl::Suppression guard(impl.reactor, &Impl::OrviLibManagerReactor::suppressed,
                          &Impl::OrviLibManagerReactor::setSuppressed, true);
  bool result = false;
  {
    OdSmartPtr<DbOrviLibManager> mgr = impl.orvilibManager(OdDb::kForWrite, true);
    if (!mgr) return false;
    const OdString abs = ut::getAbsolutePath(path, impl.drawingFileName());
    const bool embedded = mgr->isPrimaryLibraryEmbedded();  // the read check
    std::error_code ec;
    const bool inMemory = orvilib::MemFs::instance().open(abs.toUtf8(), false) != nullptr;
    const bool onDisk = std::filesystem::exists(std::filesystem::u8path(abs.toUtf8()), ec);
    const bool written = !(inMemory && onDisk && !embedded);
    if (written) impl.openPrimaryFile(abs, Impl::kCreate);

    if (mgr->isPrimaryLibCached() && abs == mgr->cachePathPrimaryLib()) {
      result = impl.primary != nullptr;
    } else {
      OdString found;
      // The cache of the file the primary was just copied into is a byte copy of that
      // primary: it need not be copied a second time.
      auto copyOfPrimary = [&impl, &found] {
        const std::shared_ptr<const orvilib::Library> lib =
            impl.primary ? domainOf(impl.primary) : nullptr;
        return lib &&
               orvilib::externalDbName(lib->path()) == orvilib::externalDbName(found.toUtf8());
      };
      if (lookUp(abs, impl.db, found) && orvilib::loadExternalDbToMemFs(found.toUtf8()) &&
          impl.openPrimaryFile(
              found, Impl::kInMemory | (written && copyOfPrimary() ? Impl::kCopyOfPrevious : 0))) {
        // Kept relative to the drawing where it has a relative form (a saved drawing).
        OdString relative;
        if (ut::FileName::makeRelativePath(impl.drawingFileName(), found, relative))
          found = relative;
        mgr->setPrimaryExternalPaths(found);
        result = true;
      }
    }
  }
  guard.restore();
  return result;
}

std::shared_ptr<orvilib::Library> DocumentLibraries::openSecondary(const OdString& path) {
  Impl& impl = *m_pImpl;
  Impl::Suppression guard(impl.reactor, &Impl::OrviLibManagerReactor::suppressed,
                          &Impl::OrviLibManagerReactor::setSuppressed, true);
  std::shared_ptr<orvilib::Library> lib;
  {
    const Impl::OpenResult result = impl.openSecondaryFile(path, Impl::kCreate);
    if (result == Impl::OpenResult::kOpened || result == Impl::OpenResult::kAlreadyOpen)
      lib = impl.secondary->library();
    // Only a library that takes the secondary's place is recorded.
    if (result == Impl::OpenResult::kOpened) {
      OdSmartPtr<DbOrviLibManager> mgr = impl.orvilibManager(OdDb::kForWrite, false);
      if (mgr) mgr->setSecondaryLibraryPath(path);
    }
  }
  // The refresh that may end the suppression tells about the recorded library; the caller
  // asked about this one.
  const OdString failure = impl.failure[kDbSecondary];
  guard.restore();
  if (!lib) impl.failure[kDbSecondary] = failure;
  return lib;
}

void DocumentLibraries::closeSecondary() {
  Impl& impl = *m_pImpl;
  Impl::Suppression guard(impl.reactor, &Impl::OrviLibManagerReactor::suppressed,
                          &Impl::OrviLibManagerReactor::setSuppressed, true);
  impl.closeSecondaryLibrary();
  guard.restore();
}

bool DocumentLibraries::isPrimaryEmbedded() const {
  OdSmartPtr<const DbOrviLibManager> mgr = orvilibManager();
  return mgr && mgr->isPrimaryLibraryEmbedded();
}

bool DocumentLibraries::isPrimaryLibraryCached() const {
  OdSmartPtr<const DbOrviLibManager> mgr = orvilibManager();
  return mgr && mgr->isPrimaryLibCached();
}

std::shared_ptr<const orvilib::Library> DocumentLibraries::primary() const {
  return domainOf(m_pImpl->primaryForOtherThreads());
}

std::shared_ptr<orvilib::Library> DocumentLibraries::primary(bool create) {
  if (create && m_pImpl->wantsEmbeddedPrimary()) openEmbeddedPrimary();
  return m_pImpl->primary ? m_pImpl->primary->library() : nullptr;
}

std::shared_ptr<const Library> DocumentLibraries::primaryLibrary() const {
  return m_pImpl->primary;
}

std::shared_ptr<Library> DocumentLibraries::primaryLibrary(bool create) {
  if (create && m_pImpl->wantsEmbeddedPrimary()) openEmbeddedPrimary();
  return m_pImpl->primary;
}

std::shared_ptr<orvilib::Library> DocumentLibraries::secondary() {
  return m_pImpl->secondary ? m_pImpl->secondary->library() : nullptr;
}

OdString DocumentLibraries::openFailure(EDbType type) const {
  return type == kDbPrimary || type == kDbSecondary ? m_pImpl->failure[type] : OdString();
}

bool DocumentLibraries::externalDbLoadedNoErrors() const {
  OdSmartPtr<const DbOrviLibManager> mgr = orvilibManager();
  if (!mgr || mgr->isPrimaryLibraryEmbedded()) return true;
  return mgr->isPrimaryLibCached() && !mgr->basePathPrimaryLib().isEmpty();
}

bool DocumentLibraries::has(const std::shared_ptr<const orvilib::Library>& lib) const {
  return lib && (lib == domainOf(m_pImpl->primary) || lib == domainOf(m_pImpl->secondary));
}

std::vector<DocumentLibraries::LibraryFile> DocumentLibraries::libraryFiles() const {
  std::vector<LibraryFile> files;
  auto add = [&files](EDbType type, const OdString& path) {
    if (path.isEmpty() || orvilib::isMemvfsPath(path.toUtf8())) return;
    const OdString abs = OdString::fromUtf8(orvilib::externalDbName(path.toUtf8()));
    for (const LibraryFile& f : files)
      if (f.type == type && f.path == abs) return;
    files.push_back({type, abs});
  };
  OdString found;
  OdSmartPtr<const DbOrviLibManager> mgr = orvilibManager();
  if (mgr && !mgr->isPrimaryLibraryEmbedded()) {
    if (mgr->isPrimaryLibCached())
      add(kDbPrimary, mgr->cachePathPrimaryLib());
    else if (lookUp(mgr->primaryLibraryPath(), m_pImpl->db, found))
      add(kDbPrimary, found);
  }
  if (const std::shared_ptr<Library> secondary = m_pImpl->secondary)
    add(kDbSecondary, OdString::fromUtf8(secondary->library()->path()));
  if (mgr && !mgr->secondaryLibraryPath().isEmpty() &&
      lookUp(mgr->secondaryLibraryPath(), m_pImpl->db, found))
    add(kDbSecondary, found);
  return files;
}

// ---------------------------------------------------------------------------------------
// Free functions

std::shared_ptr<orvilib::Library> library(DocumentLibraries* set, EDbType type, bool create) {
  if (!set) return nullptr;
  if (type == kDbPrimary) return set->primary(create);
  if (type == kDbSecondary) return set->secondary();
  return nullptr;
}

bool writable(const std::shared_ptr<const orvilib::Library>& lib) {
  return lib && !lib->isReadOnly();
}

bool writable(DocumentLibraries* set, EDbType type) {
  return set && writable(library(set, type, false));
}

}  // namespace ol_db
