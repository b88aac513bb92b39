#pragma once
// Files on disk, the one way the platform reads, replaces and locks them: the drawing file,
// library images written out of memory and the host's locks on drawings all go through
// here, so that every write is atomic, keeps the file's mode and reports the file and the
// cause in one form.
//
// Errors are OdError: eFileNotFound for a missing file, eFileAccessErr for everything
// else, with a detail that names the file and the cause ("cannot write /x/a.odb: No space
// left on device").
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "od/OdExport.h"
#include "od/OdTypes.h"

namespace odfile {

// The whole content of the regular file `path`.
ODSDK_API std::vector<OdUInt8> readWhole(const std::string& path);

// The whole content of the regular file `path` as readWhole reads it (errors alike), in
// memory that a reader which goes through it front to back, turning it into objects, gives
// back as it goes (release), so that the bytes and what is made of them are never both held
// whole. The drawing reader uses it.
class ODSDK_API ConsumedFile {
 public:
  explicit ConsumedFile(const std::string& path);
  ~ConsumedFile();
  ConsumedFile(const ConsumedFile&) = delete;
  ConsumedFile& operator=(const ConsumedFile&) = delete;

  const OdUInt8* data() const { return m_data; }
  std::size_t size() const { return m_size; }
  // Gives the memory of the first `n` bytes back to the system, in pieces of a megabyte or
  // more (and the rest when `n` reaches the end). REQUIRES: the first `n` bytes are not read
  // again (they then read as zeros).
  void release(std::size_t n);

 private:
  OdUInt8* m_data = nullptr;
  std::size_t m_size = 0, m_mapped = 0, m_released = 0;
};

// Replaces (or creates) `path` with `size` bytes: a temporary file in the same folder is
// written, synced, given the mode of the file it replaces (a new file: 0666 less the
// umask) and put in place of `path` by rename, then the folder is synced. Either `path`
// holds all of the new bytes or it is as it was, and no temporary file stays behind. A
// folder that cannot be synced is a failure too: the old file is swapped back (a new one
// removed). The one exception: on a file system that cannot swap two files
// (renameat2 RENAME_EXCHANGE), an old file replaced before the folder sync failed is not
// restored; the error then says that `path` holds the new bytes. The temporary is named
// "<path>.orvi-tmp.XXXXXX" and locked while it is written: one that a killed save left
// behind is removed by the next save of `path`.
// eFileAccessErr when `path` is read-only (see requireWritable) or anything fails; the
// detail names `path` and the cause ("cannot write /x/a.odb: No space left on device").
ODSDK_API void writeAtomically(const std::string& path, const void* data, std::size_t size);
// writeAtomically for content made piece by piece (a drawing streamed out object by
// object), so that it never has to be held whole: the constructor checks `path`
// (requireWritable) and opens the locked temporary beside it, write() appends, commit()
// puts the file in place exactly as writeAtomically does. Without a commit (an exception
// while the content is made, a failed write) the temporary is removed and `path` stays as
// it was. Errors as writeAtomically's; after a failed write or commit the writer is spent.
class ODSDK_API AtomicWriter {
 public:
  explicit AtomicWriter(const std::string& path);
  ~AtomicWriter();
  AtomicWriter(const AtomicWriter&) = delete;
  AtomicWriter& operator=(const AtomicWriter&) = delete;

  void write(const void* data, std::size_t size);
  void commit();
  const std::string& path() const { return m_path; }

 private:
  void abandon() noexcept;

  std::string m_path, m_tmp;
  int m_fd = -1;
  unsigned m_mode = 0;  // the mode the new file gets
  bool m_replacing = false;
};

// Removes the temporaries of saves of `path` that died (no living writer holds them); the
// next writeAtomically of `path` does it too. Failures are ignored.
ODSDK_API void removeStaleTemporaries(const std::string& path);

// Throws eFileAccessErr unless `path` may be replaced: an existing file must be a regular
// file that is not read-only (it has a write permission bit, and this user may write it:
// a file whose every write bit is off counts as read-only even for root, as a read-only
// attribute does), and its folder must exist. A missing file is fine when its folder
// exists.
ODSDK_API void requireWritable(const std::string& path);

// Whether the two paths name one existing file (same device and inode: hard links and
// other spellings of a path count as the same file).
ODSDK_API bool sameFile(const std::string& a, const std::string& b);

// Test hook, for tests that prove a failed write loses nothing. The calls of
// writeAtomically that can fail: write(2) of the temporary file, its fsync, the fsync of
// the folder, and the rename into place.
enum class FaultPoint { kWrite, kFlush, kFolderSync, kRename };

// Test hook: the `nth` call (counting from 1) at `point` from now on, in any thread, fails
// with errno `err` instead of reaching the OS; the fault fires once and is then gone.
// `nth` 0 disarms. Arming again replaces the fault. Unarmed, the hook costs one relaxed
// atomic load per call.
ODSDK_API void injectFault(FaultPoint point, unsigned nth, int err);

// Whether an injected fault has not fired yet (the calls made so far did not reach it).
ODSDK_API bool faultPending();

// An OS advisory lock on a file (flock): shared for readers, exclusive for a writer's
// whole read-change-write. The OS drops it when the process ends, so a crash leaves no
// stale lock. Movable, not copyable; released when it goes.
class ODSDK_API FileLock {
 public:
  enum Mode { kShared, kExclusive };

  FileLock() noexcept = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Locks the file `path`, waiting up to `wait` while other processes hold it in a
  // conflicting mode. The lock is on the file that `path` names when the lock is granted:
  // a file replaced while waiting (a save renames a new file into place) is locked anew.
  // eFileNotFound: no such file. eFileAccessErr: "<path> is in use by another process"
  // when the wait ran out; a read-only file for kExclusive (requireWritable); other causes.
  static FileLock acquire(const std::string& path, Mode mode, std::chrono::milliseconds wait);

  bool held() const noexcept { return m_fd >= 0; }
  void release() noexcept;

 private:
  explicit FileLock(int fd) noexcept : m_fd(fd) {}
  int m_fd = -1;
};

}  // namespace odfile
