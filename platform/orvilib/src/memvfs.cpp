// memvfs: a SQLite VFS whose files are MemFs files (orvilib/MemFs.h).
//
// What it stores
//   Every file SQLite opens through this VFS is a MemFs file. "memvfs://NAME" names
//   the MemFs file NAME (a name without the prefix is taken as it is); the prefix is
//   stripped by xOpen, xDelete and xAccess, and xFullPathname returns names unchanged,
//   so the journal of "memvfs://NAME" is the MemFs file "NAME-journal". Open with
//   sqlite3_open_v2(path, &db, flags, "memvfs") and without SQLITE_OPEN_URI: the name
//   is never parsed as a URI. Files SQLite opens without a name (temporary files) are
//   anonymous MemFiles that die with their handle. A handle holds its MemFile, so
//   MemFs::remove() while a connection is open unlinks the name but keeps the bytes
//   until the connection closes (MemFs::numRefs counts each open handle).
//
// Journals
//   Rollback, statement and super journals are ordinary MemFs files. xAccess and
//   xDelete see them, so ROLLBACK and the recovery of a hot journal left by a
//   connection that went away mid-transaction work as with disk files. As on Unix,
//   xAccess(EXISTS) reports an empty file as absent. journal_mode MEMORY, TRUNCATE,
//   PERSIST and OFF work too.
//
// Locks
//   Real counting locks per file (one atomic word in the MemFile), shared by all
//   connections of the process: any number of SHARED holders, one
//   RESERVED/PENDING/EXCLUSIVE holder. A conflicting
//   request returns SQLITE_BUSY at once (a busy handler retries). An EXCLUSIVE request
//   while others read leaves the handle at PENDING, which keeps new readers out. A
//   request at or below the held level is a no-op.
//
// Memory mapping
//   With PRAGMA mmap_size > 0 SQLite reads pages straight from the blocks (xFetch)
//   instead of copying them into its page cache: faster on a page-cache miss, and
//   the database is not held twice. Blocks are a multiple of every page size, so a
//   page never straddles two blocks. Blocks cut off by a truncate stay allocated
//   while SQLite still holds pages of them.
//
// Not supported
//   WAL (no shared-memory methods: PRAGMA journal_mode=WAL keeps the rollback mode);
//   files larger than MemFile::kMaxSize (SQLITE_FULL); durability: xSync does
//   nothing (unless a fault is injected), and bytes live only as long as the process unless written
//   out (saveMemFileToDisk).
//
// Delegated
//   Randomness, sleep, time and dynamic loading go to the VFS that was the default
//   when memvfs was first registered.
//
// Errors
//   No exception crosses a callback: std::bad_alloc becomes SQLITE_NOMEM or
//   SQLITE_IOERR_NOMEM, anything else an SQLITE_IOERR code (SQLITE_CANTOPEN in xOpen).
//   Memory has no OS error number: xGetLastError answers 0, so that SQLite never reports
//   the errno some other call left behind.
//
// Faults
//   injectMemvfsFault (a test hook) makes the Nth xWrite or xSync fail with a chosen code.

#include "orvilib/memvfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cassert>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <string_view>

#include "orvilib/MemFs.h"

namespace orvilib {

// The VFS's way into MemFile and MemFs internals: the lock word, mapped pages and an
// allocation-free existence test, all on SQLite's per-transaction path.
class MemvfsAccess {
 public:
  static constexpr std::uint64_t kCountMask = 0xffffffffu;
  static int writerLevel(std::uint64_t word) { return static_cast<int>((word >> 32) & 0xff); }

  // Moves the handle's lock `level` up to `want` (SHARED, RESERVED, PENDING or
  // EXCLUSIVE). A handle knows its own level, so "the writer" is whichever handle
  // holds a level above SHARED; no owner pointer is needed.
  static int lock(MemFile& f, int& level, int want) {
    if (level >= want) return SQLITE_OK;
    std::uint64_t cur = f.m_lockWord.load(std::memory_order_acquire);
    if (want == SQLITE_LOCK_SHARED) {
      do {
        if (writerLevel(cur) >= SQLITE_LOCK_PENDING) return SQLITE_BUSY;
      } while (!f.m_lockWord.compare_exchange_weak(cur, cur + 1, std::memory_order_acq_rel));
      level = SQLITE_LOCK_SHARED;
      return SQLITE_OK;
    }
    if (level < SQLITE_LOCK_SHARED) return SQLITE_IOERR_LOCK;  // SQLite takes SHARED first
    int target = want;
    std::uint64_t next = 0;
    do {
      if (level == SQLITE_LOCK_SHARED && writerLevel(cur) != 0) return SQLITE_BUSY;
      // With other readers EXCLUSIVE stops at PENDING, which keeps new readers out.
      const bool others = (cur & kCountMask) > 1;
      target = (want >= SQLITE_LOCK_PENDING && others) ? SQLITE_LOCK_PENDING : want;
      next = (cur & kCountMask) | (static_cast<std::uint64_t>(target) << 32);
    } while (!f.m_lockWord.compare_exchange_weak(cur, next, std::memory_order_acq_rel));
    level = target;
    return target == want ? SQLITE_OK : SQLITE_BUSY;
  }

  // Moves the handle's lock down to `want` (SHARED or NONE).
  static int unlock(MemFile& f, int& level, int want) {
    if (level <= want) return SQLITE_OK;
    std::uint64_t cur = f.m_lockWord.load(std::memory_order_acquire);
    std::uint64_t next = 0;
    do {
      next = level > SQLITE_LOCK_SHARED ? (cur & kCountMask) : cur;
      if (want == SQLITE_LOCK_NONE) next -= 1;
    } while (!f.m_lockWord.compare_exchange_weak(cur, next, std::memory_order_acq_rel));
    level = want;
    return SQLITE_OK;
  }

  static bool reserved(const MemFile& f) {
    return writerLevel(f.m_lockWord.load(std::memory_order_acquire)) != 0;
  }

  // A pointer to `amount` bytes at `offset` inside one block, or null (SQLite then
  // reads with xRead). Each pointer handed out must come back through unmap().
  static void* map(MemFile& f, std::uint64_t offset, std::size_t amount) {
    std::lock_guard<std::mutex> guard(f.m_mutex);
    const std::size_t within = static_cast<std::size_t>(offset % MemFile::kBlockSize);
    if (offset + amount > f.m_size.load(std::memory_order_relaxed) ||
        within + amount > MemFile::kBlockSize)
      return nullptr;
    ++f.m_mapped;
    return f.m_blocks[static_cast<std::size_t>(offset / MemFile::kBlockSize)].get() + within;
  }

  static void unmap(MemFile& f) {
    std::lock_guard<std::mutex> guard(f.m_mutex);
    assert(f.m_mapped > 0);
    if (f.m_mapped > 0 && --f.m_mapped == 0) f.m_retired.clear();
  }

  static bool existsNonEmpty(const char* path) {
    std::string_view name(path);
    if (name.compare(0, kPrefixLength, kMemvfsPrefix) == 0) name.remove_prefix(kPrefixLength);
    return MemFs::instance().existsNonEmpty(name);
  }

  static constexpr std::size_t kPrefixLength = std::char_traits<char>::length(kMemvfsPrefix);
};

namespace {

// The handle SQLite allocates (szOsFile bytes) and we placement-construct.
struct MemvfsFile : sqlite3_file {
  std::shared_ptr<MemFile> file;
  int level = SQLITE_LOCK_NONE;  // this handle's SQLite lock
  bool readOnly = false;
  bool deleteOnClose = false;
};

MemvfsFile& handle(sqlite3_file* p) { return *static_cast<MemvfsFile*>(p); }

sqlite3_vfs* g_default = nullptr;  // set before registration, read by delegates

// The injected fault: its kind (-1: none), the calls left until it fires, its code.
std::atomic<int> g_faultAt{-1};
std::mutex g_faultMutex;
unsigned g_faultCountdown = 0;
int g_faultCode = SQLITE_OK;

// The code the injected fault returns at this call of `at`, else SQLITE_OK.
int faultAt(MemvfsFault at) {
  if (g_faultAt.load(std::memory_order_relaxed) != static_cast<int>(at)) return SQLITE_OK;
  std::lock_guard<std::mutex> lock(g_faultMutex);
  if (g_faultAt.load(std::memory_order_relaxed) != static_cast<int>(at) || --g_faultCountdown > 0)
    return SQLITE_OK;
  g_faultAt.store(-1, std::memory_order_relaxed);
  return g_faultCode;
}

// ---------------------------------------------------------------------------------
// File methods

int fileClose(sqlite3_file* p) {
  auto& f = handle(p);
  try {
    MemvfsAccess::unlock(*f.file, f.level, SQLITE_LOCK_NONE);
    if (f.deleteOnClose && !f.file->filename().empty()) {
      auto& fs = MemFs::instance();
      if (fs.open(f.file->filename(), false) == f.file) fs.remove(f.file->filename());
    }
  } catch (...) {
    // Closing must finish; the handle is destroyed below either way.
  }
  f.~MemvfsFile();
  return SQLITE_OK;
}

int fileRead(sqlite3_file* p, void* buf, int amt, sqlite3_int64 off) {
  try {
    if (off < 0 || amt < 0) return SQLITE_IOERR_READ;
    const auto want = static_cast<std::size_t>(amt);
    const std::size_t got = handle(p).file->read(buf, want, static_cast<std::uint64_t>(off));
    return got < want ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
  } catch (...) {
    return SQLITE_IOERR_READ;
  }
}

int fileWrite(sqlite3_file* p, const void* buf, int amt, sqlite3_int64 off) {
  try {
    auto& f = handle(p);
    if (f.readOnly || off < 0 || amt < 0) return SQLITE_IOERR_WRITE;
    if (const int fault = faultAt(MemvfsFault::kWrite)) return fault;
    const auto end = static_cast<std::uint64_t>(off) + static_cast<std::uint64_t>(amt);
    if (end > MemFile::kMaxSize) return SQLITE_FULL;
    return f.file->write(buf, static_cast<std::size_t>(amt), static_cast<std::uint64_t>(off))
               ? SQLITE_OK
               : SQLITE_IOERR_NOMEM;
  } catch (const std::bad_alloc&) {
    return SQLITE_IOERR_NOMEM;
  } catch (...) {
    return SQLITE_IOERR_WRITE;
  }
}

int fileTruncate(sqlite3_file* p, sqlite3_int64 size) {
  try {
    auto& f = handle(p);
    if (f.readOnly || size < 0) return SQLITE_IOERR_TRUNCATE;
    if (static_cast<std::uint64_t>(size) > MemFile::kMaxSize) return SQLITE_FULL;
    return f.file->truncate(static_cast<std::uint64_t>(size)) ? SQLITE_OK : SQLITE_IOERR_NOMEM;
  } catch (const std::bad_alloc&) {
    return SQLITE_IOERR_NOMEM;
  } catch (...) {
    return SQLITE_IOERR_TRUNCATE;
  }
}

int fileSync(sqlite3_file*, int) { return faultAt(MemvfsFault::kSync); }

int fileSize(sqlite3_file* p, sqlite3_int64* out) {
  try {
    *out = static_cast<sqlite3_int64>(handle(p).file->size());
    return SQLITE_OK;
  } catch (...) {
    return SQLITE_IOERR_FSTAT;
  }
}

int fileLock(sqlite3_file* p, int level) {
  try {
    auto& f = handle(p);
    return MemvfsAccess::lock(*f.file, f.level, level);
  } catch (...) {
    return SQLITE_IOERR_LOCK;
  }
}

int fileUnlock(sqlite3_file* p, int level) {
  try {
    auto& f = handle(p);
    return MemvfsAccess::unlock(*f.file, f.level, level);
  } catch (...) {
    return SQLITE_IOERR_UNLOCK;
  }
}

int fileCheckReservedLock(sqlite3_file* p, int* out) {
  try {
    *out = MemvfsAccess::reserved(*handle(p).file) ? 1 : 0;
    return SQLITE_OK;
  } catch (...) {
    return SQLITE_IOERR_CHECKRESERVEDLOCK;
  }
}

int fileControl(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }

int fileSectorSize(sqlite3_file*) { return 512; }

int fileDeviceCharacteristics(sqlite3_file*) {
  // Memory loses nothing on power failure and writes land in order.
  return SQLITE_IOCAP_POWERSAFE_OVERWRITE | SQLITE_IOCAP_SAFE_APPEND | SQLITE_IOCAP_SEQUENTIAL;
}

int fileFetch(sqlite3_file* p, sqlite3_int64 off, int amt, void** out) {
  *out = nullptr;
  try {
    if (off >= 0 && amt > 0)
      *out = MemvfsAccess::map(*handle(p).file, static_cast<std::uint64_t>(off),
                               static_cast<std::size_t>(amt));
  } catch (...) {
    *out = nullptr;  // SQLite falls back to xRead
  }
  return SQLITE_OK;
}

int fileUnfetch(sqlite3_file* p, sqlite3_int64, void* page) {
  try {
    if (page) MemvfsAccess::unmap(*handle(p).file);
    return SQLITE_OK;
  } catch (...) {
    return SQLITE_IOERR_MMAP;
  }
}

const sqlite3_io_methods kFileMethods = {
    3,  // xFetch/xUnfetch; no shared memory
    fileClose,
    fileRead,
    fileWrite,
    fileTruncate,
    fileSync,
    fileSize,
    fileLock,
    fileUnlock,
    fileCheckReservedLock,
    fileControl,
    fileSectorSize,
    fileDeviceCharacteristics,
    nullptr,  // xShmMap: no WAL
    nullptr,
    nullptr,
    nullptr,
    fileFetch,
    fileUnfetch,
};

// ---------------------------------------------------------------------------------
// VFS methods

int vfsOpen(sqlite3_vfs*, const char* zName, sqlite3_file* p, int flags, int* outFlags) {
  p->pMethods = nullptr;
  try {
    std::shared_ptr<MemFile> file;
    if (!zName) {
      file = std::make_shared<MemFile>(std::string());
    } else {
      const std::string name = memvfsName(zName);
      auto& fs = MemFs::instance();
      if ((flags & SQLITE_OPEN_EXCLUSIVE) && fs.exists(name)) return SQLITE_CANTOPEN;
      file = fs.open(name, (flags & SQLITE_OPEN_CREATE) != 0);
      if (!file) return SQLITE_CANTOPEN;
    }
    auto* f = new (p) MemvfsFile();
    assert(static_cast<sqlite3_file*>(f) == p);
    f->file = std::move(file);
    f->readOnly = (flags & SQLITE_OPEN_READONLY) != 0;
    f->deleteOnClose = (flags & SQLITE_OPEN_DELETEONCLOSE) != 0;
    f->pMethods = &kFileMethods;
    if (outFlags) *outFlags = flags;
    return SQLITE_OK;
  } catch (const std::bad_alloc&) {
    return SQLITE_NOMEM;
  } catch (...) {
    return SQLITE_CANTOPEN;
  }
}

int vfsDelete(sqlite3_vfs*, const char* zName, int) {
  try {
    return MemFs::instance().remove(memvfsName(zName)) ? SQLITE_OK : SQLITE_IOERR_DELETE_NOENT;
  } catch (const std::bad_alloc&) {
    return SQLITE_IOERR_NOMEM;
  } catch (...) {
    return SQLITE_IOERR_DELETE;
  }
}

int vfsAccess(sqlite3_vfs*, const char* zName, int flags, int* out) {
  try {
    if (flags == SQLITE_ACCESS_EXISTS) {
      // Like Unix: an empty file does not "exist", so an emptied journal is not hot.
      // SQLite asks this for the journal and the WAL file at every read transaction.
      *out = MemvfsAccess::existsNonEmpty(zName) ? 1 : 0;
    } else {
      *out = MemFs::instance().exists(memvfsName(zName)) ? 1 : 0;
    }
    return SQLITE_OK;
  } catch (const std::bad_alloc&) {
    return SQLITE_IOERR_NOMEM;
  } catch (...) {
    return SQLITE_IOERR_ACCESS;
  }
}

int vfsFullPathname(sqlite3_vfs*, const char* zName, int nOut, char* zOut) {
  const std::size_t len = std::strlen(zName);
  if (nOut <= 0 || len >= static_cast<std::size_t>(nOut)) return SQLITE_CANTOPEN;
  std::memcpy(zOut, zName, len + 1);
  return SQLITE_OK;
}

void* vfsDlOpen(sqlite3_vfs*, const char* zPath) { return g_default->xDlOpen(g_default, zPath); }
void vfsDlError(sqlite3_vfs*, int n, char* zOut) { g_default->xDlError(g_default, n, zOut); }
void (*vfsDlSym(sqlite3_vfs*, void* h, const char* zSym))(void) {
  return g_default->xDlSym(g_default, h, zSym);
}
void vfsDlClose(sqlite3_vfs*, void* h) { g_default->xDlClose(g_default, h); }
int vfsRandomness(sqlite3_vfs*, int n, char* zOut) {
  return g_default->xRandomness(g_default, n, zOut);
}
int vfsSleep(sqlite3_vfs*, int us) { return g_default->xSleep(g_default, us); }
int vfsCurrentTime(sqlite3_vfs*, double* out) { return g_default->xCurrentTime(g_default, out); }
int vfsGetLastError(sqlite3_vfs*, int, char*) { return 0; }
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
  if (g_default->iVersion >= 2 && g_default->xCurrentTimeInt64)
    return g_default->xCurrentTimeInt64(g_default, out);
  double day = 0;
  const int rc = g_default->xCurrentTime(g_default, &day);
  *out = static_cast<sqlite3_int64>(day * 86400000.0);
  return rc;
}

sqlite3_vfs g_vfs = {
    2,                   // iVersion
    sizeof(MemvfsFile),  // szOsFile
    4096,                // mxPathname
    nullptr,             // pNext
    kMemvfsName,
    nullptr,  // pAppData
    vfsOpen,
    vfsDelete,
    vfsAccess,
    vfsFullPathname,
    vfsDlOpen,
    vfsDlError,
    vfsDlSym,
    vfsDlClose,
    vfsRandomness,
    vfsSleep,
    vfsCurrentTime,
    vfsGetLastError,
    vfsCurrentTimeInt64,
    nullptr,
    nullptr,
    nullptr,
};

std::mutex g_registerMutex;
int g_registrations = 0;

}  // namespace

bool register_memvfs() {
  std::lock_guard<std::mutex> lock(g_registerMutex);
  if (g_registrations == 0) {
    if (!g_default) {
      sqlite3_vfs* def = sqlite3_vfs_find(nullptr);
      if (!def || def == &g_vfs) return false;
      g_default = def;
    }
    if (sqlite3_vfs_register(&g_vfs, 0) != SQLITE_OK) return false;
  }
  ++g_registrations;
  return true;
}

void unregister_memvfs() {
  std::lock_guard<std::mutex> lock(g_registerMutex);
  if (g_registrations == 0) return;
  if (--g_registrations == 0) sqlite3_vfs_unregister(&g_vfs);
}

bool isMemvfsPath(const std::string& path) {
  return path.compare(0, std::strlen(kMemvfsPrefix), kMemvfsPrefix) == 0;
}

std::string memvfsName(const std::string& path) {
  return isMemvfsPath(path) ? path.substr(std::strlen(kMemvfsPrefix)) : path;
}

std::string memvfsPath(const std::string& name) { return kMemvfsPrefix + name; }

void injectMemvfsFault(MemvfsFault at, unsigned nth, int code) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  g_faultCountdown = nth;
  g_faultCode = code;
  g_faultAt.store(nth ? static_cast<int>(at) : -1, std::memory_order_relaxed);
}

bool memvfsFaultPending() { return g_faultAt.load(std::memory_order_relaxed) >= 0; }

}  // namespace orvilib
