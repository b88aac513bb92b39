#pragma once

// Faults in SQLite's own writes to files on disk, for tests that prove a failed write loses
// nothing: a VFS over the default one ("unix") whose Nth xWrite or xSync fails the way a
// full or failing disk does, while every other call goes through. While a FaultVfs exists
// it is SQLite's default VFS, so connections opened meanwhile (libraries on disk, their
// journals) use it; memvfs files have their own hook (injectMemvfsFault). Its syncs are
// counted but do not reach the disk: a test proves nothing about power cuts, and a few
// hundred real fsyncs would make it slow.

#include <sqlite3.h>

#include <atomic>
#include <cerrno>

namespace orvilib_test {

class FaultVfs {
 public:
  enum Op { kWrite, kSync };

  FaultVfs() {
    Vfs& v = vfs();
    if (!v.real) {
      v.real = sqlite3_vfs_find(nullptr);
      v.base = *v.real;
      v.base.szOsFile = static_cast<int>(sizeof(File)) + v.real->szOsFile;
      v.base.zName = "orvi-fault";
      v.base.pNext = nullptr;
      v.base.xOpen = &open;
    }
    sqlite3_vfs_register(&v.base, 1);
  }
  ~FaultVfs() {
    disarm();
    sqlite3_vfs_unregister(&vfs().base);
  }
  FaultVfs(const FaultVfs&) = delete;
  FaultVfs& operator=(const FaultVfs&) = delete;

  // The `nth` call (from 1) of `op` from now on, on any file, fails with errno `err`:
  // ENOSPC gives SQLITE_FULL, anything else SQLITE_IOERR_WRITE or SQLITE_IOERR_FSYNC.
  // Once, then disarmed.
  void arm(Op op, int nth, int err) {
    Vfs& v = vfs();
    v.err = err;
    v.op = op;
    v.countdown.store(nth);
  }
  void disarm() { vfs().countdown.store(0); }
  // Whether the armed fault has not fired yet.
  bool pending() const { return vfs().countdown.load() > 0; }

 private:
  struct Vfs {
    sqlite3_vfs base{};
    sqlite3_vfs* real = nullptr;
    std::atomic<int> countdown{0};
    Op op = kWrite;
    int err = 0;
  };
  // The handle SQLite allocates: ours, followed by the real VFS's.
  struct File {
    sqlite3_file base;
    sqlite3_file* real;
  };

  // One for the process: SQLite keeps pointers to it (and memvfs delegates to the default
  // VFS it found first), so it outlives every test.
  static Vfs& vfs() {
    static Vfs* v = new Vfs();
    return *v;
  }

  static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }

  static bool fires(Op op) {
    Vfs& v = vfs();
    if (v.op != op || v.countdown.load() <= 0) return false;
    if (v.countdown.fetch_sub(1) != 1) return false;
    errno = v.err;  // what the real VFS's xGetLastError reports
    return true;
  }

  static int open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* outFlags) {
    File* file = reinterpret_cast<File*>(f);
    file->base.pMethods = nullptr;
    file->real = reinterpret_cast<sqlite3_file*>(file + 1);
    const int rc = vfs().real->xOpen(vfs().real, name, file->real, flags, outFlags);
    if (file->real->pMethods) file->base.pMethods = &methods();
    return rc;
  }

  static const sqlite3_io_methods& methods() {
    static const sqlite3_io_methods m = {
        3,
        [](sqlite3_file* f) {
          sqlite3_file* r = real(f);
          const int rc = r->pMethods->xClose(r);
          f->pMethods = nullptr;
          return rc;
        },
        [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
          return real(f)->pMethods->xRead(real(f), b, n, o);
        },
        [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
          if (fires(kWrite)) return vfs().err == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
          return real(f)->pMethods->xWrite(real(f), b, n, o);
        },
        [](sqlite3_file* f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); },
        [](sqlite3_file* f, int flags) {
          (void)f, (void)flags;
          if (fires(kSync)) return vfs().err == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_FSYNC;
          return SQLITE_OK;
        },
        [](sqlite3_file* f, sqlite3_int64* s) { return real(f)->pMethods->xFileSize(real(f), s); },
        [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); },
        [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); },
        [](sqlite3_file* f, int* out) {
          return real(f)->pMethods->xCheckReservedLock(real(f), out);
        },
        [](sqlite3_file* f, int op, void* arg) {
          return real(f)->pMethods->xFileControl(real(f), op, arg);
        },
        [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); },
        [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); },
        [](sqlite3_file* f, int i, int n, int e, void volatile** p) {
          return real(f)->pMethods->xShmMap(real(f), i, n, e, p);
        },
        [](sqlite3_file* f, int o, int n, int flags) {
          return real(f)->pMethods->xShmLock(real(f), o, n, flags);
        },
        [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); },
        [](sqlite3_file* f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); },
        [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
          return real(f)->pMethods->xFetch(real(f), o, n, p);
        },
        [](sqlite3_file* f, sqlite3_int64 o, void* p) {
          return real(f)->pMethods->xUnfetch(real(f), o, p);
        },
    };
    return m;
  }
};

}  // namespace orvilib_test
