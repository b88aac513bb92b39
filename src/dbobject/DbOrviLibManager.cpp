#include "ol_db/DbOrviLibManager.h"

#include "od/DbDictionary.h"
#include "orvilib/Library.h"
#include "orvilib/LibraryManager.h"
#include "orvilib/MemFs.h"
#include "orvilib/memvfs.h"
#include "ol_db/FileFinder.h"
#include "zrutils/FileName.h"

namespace ol_db {

namespace {

// Built when the module is loaded, gone when it is unloaded.
const OdString s_dictionaryKey(L"ORVI_LIB_MANAGER");

std::string utf8(const OdString& s) { return s.toUtf8(); }

orvilib::MemFs& memFs() { return orvilib::MemFs::instance(); }

void removeMemFile(const OdString& name) {
  if (!name.isEmpty()) memFs().remove(utf8(name));
}

// The in-memory name of the copy of the external file `path` (its absolute, lexically
// normal form), as orvilib::loadExternalDbToMemFs files it.
OdString cacheName(const OdString& path) {
  return OdString::fromUtf8(orvilib::externalDbName(utf8(path)));
}

}  // namespace

ODRX_DEFINE_MEMBERS(DbOrviLibManager, OdDbObject)

OdRxObjectPtr DbOrviLibManager::pseudoConstructor() {
  return OdRxObjectImpl<DbOrviLibManager>::createObject();
}

void DbOrviLibManager::rxInit() { rxInit(nullptr); }

void DbOrviLibManager::rxInit(OdRxClass::AppNameChangeFunc appNameChange) {
  g_pDesc = newOdRxClass(L"OrviLibManager", OdDbObject::desc(),
                         &DbOrviLibManager::pseudoConstructor, 33, 55, 0x401, L"OrviLibManager",
                         L"OrviLibDbModule|Description: Tavrin OrviLib Db Module", appNameChange, 0,
                         nullptr);
}

void DbOrviLibManager::rxUninit() {
  deleteOdRxClass(g_pDesc);
  g_pDesc = nullptr;
}

const OdString& DbOrviLibManager::dictionaryKey() { return s_dictionaryKey; }

OdDbObjectId DbOrviLibManager::getInstance(OdDbDatabase& db, bool create, bool* created) {
  OdDbObjectPtr nod = db.getNamedObjectsDictionaryId().openObject(OdDb::kForRead);
  if (nod.isNull()) return OdDbObjectId();
  OdDbDictionaryPtr dict = OdDbDictionary::cast(nod.get());
  if (dict.isNull()) throw OdError_NotThatKindOfClass(nod->isA(), OdDbDictionary::desc());
  if (created) *created = false;

  OdDbObjectId id = dict->getAt(s_dictionaryKey);
  if (!id.isNull()) {
    OdDbObjectPtr entry = id.openObject(OdDb::kForRead);
    return !entry.isNull() && desc() && entry->isKindOf(desc()) ? id : OdDbObjectId();
  }
  if (!create) return OdDbObjectId();
  DbOrviLibManagerPtr manager = createObject();
  dict->upgradeOpen();
  id = dict->setAt(s_dictionaryKey, manager.get());
  if (id.isValid() && created) *created = true;
  return id;
}

OdDbObjectId DbOrviLibManager::getInstance(const OdDbDatabase& db) {
  OdDbObjectPtr nod = db.getNamedObjectsDictionaryId().openObject(OdDb::kForRead);
  if (nod.isNull()) return OdDbObjectId();
  OdDbDictionaryPtr dict = OdDbDictionary::cast(nod.get());
  if (dict.isNull()) throw OdError_NotThatKindOfClass(nod->isA(), OdDbDictionary::desc());
  return dict->getAt(s_dictionaryKey);
}

DbOrviLibManager::DbOrviLibManager()
    : m_primaryPath(OdString::fromUtf8(memFs().createUnique()->filename())) {}

DbOrviLibManager::~DbOrviLibManager() {
  if (m_embedded) removeMemFile(m_primaryPath);
  // An embedded library adopted from a cache still holds the cache's base snapshot, so the
  // cache is released whatever the primary is now.
  if (m_cached) {
    if (!m_embedded) {
      try {
        removeAndCloseSqliteDb();
      } catch (...) {
        // Closing is a courtesy; the copy is released below whatever happened.
      }
    }
    releaseOrRemoveCache();
  }
}

OdString DbOrviLibManager::drawingFileName() const {
  OdDbDatabase* db = database();
  return db ? db->getFilename() : OdString();
}

bool DbOrviLibManager::isPrimaryLibraryEmbedded() const {
  assertReadEnabled();
  return m_embedded;
}

OdString DbOrviLibManager::primaryLibraryPath() const {
  assertReadEnabled();
  return m_primaryPath;
}

OdString DbOrviLibManager::secondaryLibraryPath() const {
  assertReadEnabled();
  return m_secondaryPath;
}

void DbOrviLibManager::setSecondaryLibraryPath(const OdString& path) {
  assertWriteEnabled();
  m_secondaryPath = path;
}

void DbOrviLibManager::setPrimaryLibraryPath(const OdString& path) {
  if (!m_embedded && path == m_primaryPath) return;
  assertWriteEnabled();
  if (m_embedded) removeMemFile(m_primaryPath);
  m_primaryPath = path;
  m_embedded = false;
}

void DbOrviLibManager::setPrimaryLibraryEmbedded() {
  if (m_embedded) return;
  assertWriteEnabled();
  m_primaryPath = OdString::fromUtf8(memFs().createUnique()->filename());
  m_embedded = true;
}

void DbOrviLibManager::setPrimaryLibraryEmbeddedFromMissingExternal() {
  if (m_embedded) return;
  assertWriteEnabled();
  m_cacheLibrary.reset();  // the copy is no cache any more
  if (m_cachePath.isEmpty()) {
    m_primaryPath = OdString::fromUtf8(memFs().createUnique()->filename());
  } else {
    m_primaryPath = m_cachePath;
    m_cachePath.empty();
  }
  m_embedded = true;
}

void DbOrviLibManager::setPrimaryExternalPaths(const OdString& path) {
  setPrimaryLibraryPath(path);
  const OdString absolute = ut::getAbsolutePath(path, drawingFileName());
  // The copy that the caller has just loaded for this very path must survive.
  if (m_cached && cacheName(absolute) != m_cachePath) releaseOrRemoveCache();
  setPrimaryLibCached(absolute);
  if (!m_cacheLibrary) journalFreshCache();
}

bool DbOrviLibManager::isPrimaryLibCached() const { return m_cached; }
OdString DbOrviLibManager::cachePathPrimaryLib() const { return m_cachePath; }
OdString DbOrviLibManager::basePathPrimaryLib() const { return m_basePath; }

void DbOrviLibManager::setOrvilibCached(const OdString& path) {
  assertWriteEnabled(false, true);
  // A cache under another name would otherwise stay in memory with nobody to free it.
  if (m_cached && !path.isEmpty() && !m_embedded && cacheName(path) != m_cachePath)
    releaseOrRemoveCache();
  setPrimaryLibCached(path);
  m_basePath.empty();
}

void DbOrviLibManager::setPrimaryLibCached(const OdString& path) {
  if (m_embedded || path.isEmpty()) return;
  const OdString name = cacheName(path);
  if (m_cached && name == m_cachePath) return;
  m_cachePath = name;
  m_basePath = OdString::fromUtf8(orvilib::getBasePath(utf8(path)));
  m_cached = true;
}

void DbOrviLibManager::journalFreshCache() {
  m_cacheLibrary.reset();
  if (m_cachePath.isEmpty() || m_basePath.isEmpty()) return;
  try {
    std::shared_ptr<orvilib::Library> lib =
        orvilib::LibraryManager::instance().open(orvilib::memvfsPath(utf8(m_cachePath)), false);
    // A copy that differs from its base was changed before it was handed over: without a
    // journal the merge compares it in full.
    if (lib && !lib->isReadOnly() && lib->startJournalIfSameAs(utf8(m_basePath)))
      m_cacheLibrary = std::move(lib);
  } catch (const std::exception&) {
    // A copy that cannot be opened now has no journal; the merge compares it in full.
  }
}

void DbOrviLibManager::removeAndCloseSqliteDb() {
  m_cacheLibrary.reset();
  if (m_cachePath.isEmpty()) return;
  // Only the copy's own library is closed, and only when no connection uses it any more.
  if (memFs().numRefs(utf8(m_cachePath)) <= 1)
    orvilib::LibraryManager::instance().removeAndCloseSqliteDb(
        orvilib::memvfsPath(utf8(m_cachePath)));
}

void DbOrviLibManager::releaseOrRemoveCache() {
  m_cacheLibrary.reset();
  removeMemFile(m_cachePath);
  removeMemFile(m_basePath);
  m_cachePath.empty();
  m_basePath.empty();
  m_cached = false;
}

const OdArray<OdString>& DbOrviLibManager::filterTags() const {
  assertReadEnabled();
  return m_filterTags;
}

OdArray<OdString>& DbOrviLibManager::setFilterTags() {
  assertWriteEnabled();
  return m_filterTags;
}

void DbOrviLibManager::createCacheDb() {
  const OdString file = drawingFileName();
  const OdString absolute = ut::getAbsolutePath(m_primaryPath, file);
  if (m_cached) {
    if (cacheName(absolute) == m_cachePath) return;
    releaseOrRemoveCache();
  }
  if (!FileFinder::getInstance()) return;
  OdString found;
  if (!findReferenceFile(found, absolute.c_str(), database())) return;
  if (!orvilib::loadExternalDbToMemFs(utf8(found))) return;
  if (found != absolute) {
    // Without a relative form (an unnamed drawing) the path is kept absolute, so that it
    // still names the file that was found.
    OdString relative;
    m_primaryPath = ut::FileName::makeRelativePath(file, found, relative)
                        ? relative
                        : ut::getAbsolutePath(found, file);
  }
  setPrimaryLibCached(found);
  journalFreshCache();
}

}  // namespace ol_db
