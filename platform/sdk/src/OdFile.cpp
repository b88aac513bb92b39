// Files on disk: whole reads (also into memory given back as it is consumed), atomic
// replacement, writability, identity and advisory locks.
//
// Replacement swaps the temporary file with the old one (renameat2 RENAME_EXCHANGE), so
// that the old file is still there, under the temporary name, until the folder is synced:
// if that sync fails the swap is undone. Without an old file, or on a file system that
// cannot swap, it is a plain rename.
//
// Locks are flock(2) locks: they belong to the open file description, so closing some other
// descriptor of the same file in this process (as fcntl locks would) never drops them, and
// the OS drops them when the process dies. A save replaces the file by rename, so a lock
// waits on the file it opened and, once granted, checks that the path still names that
// file; if not, it starts over on the new one.
#include "od/OdFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "od/OdError.h"

namespace odfile {
namespace {

// The injected fault: its point (-1: none), the calls left until it fires, its errno.
std::atomic<int> g_faultPoint{-1};
std::mutex g_faultMutex;
unsigned g_faultCountdown = 0;
int g_faultErr = 0;

// Whether the injected fault fires at this call at `point`; errno is then its error.
bool faultAt(FaultPoint point) {
  if (g_faultPoint.load(std::memory_order_relaxed) != static_cast<int>(point)) return false;
  std::lock_guard<std::mutex> lock(g_faultMutex);
  if (g_faultPoint.load(std::memory_order_relaxed) != static_cast<int>(point) ||
      --g_faultCountdown > 0)
    return false;
  g_faultPoint.store(-1, std::memory_order_relaxed);
  errno = g_faultErr;
  return true;
}

// errno is left as `err` for callers that report failures through it (a bool result).
[[noreturn]] void fail(OdResult code, const std::string& text, int err = 0) {
  OdError error(code, OdString::fromUtf8(text));
  if (err) errno = err;
  throw error;
}

[[noreturn]] void failErrno(const std::string& what, const std::string& path, int err) {
  fail(err == ENOENT ? eFileNotFound : eFileAccessErr,
       what + " " + path + ": " + std::strerror(err), err);
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, const OdUInt8* p, std::size_t n) {
  while (n) {
    const ssize_t k = faultAt(FaultPoint::kWrite) ? -1 : ::write(fd, p, n);
    if (k < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

// A rename is durable once the folder's entry is: sync the folder too.
bool syncFolder(const std::string& folder) {
  if (faultAt(FaultPoint::kFolderSync)) return false;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;  // some file systems cannot sync folders
  ::close(fd);
  return ok;
}

// Puts `tmp` in the place of `path`; 0 or the errno. With an old file the two are swapped
// (`swapped`), so that the old file stays at `tmp` until the caller lets it go.
int putInPlace(const std::string& tmp, const std::string& path, bool& swapped) {
  swapped = false;
  if (faultAt(FaultPoint::kRename)) return errno;
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    swapped = true;
    return 0;
  }
  // No old file (ENOENT), or a file system that cannot swap: a plain rename.
  if (errno != ENOENT && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  return ::rename(tmp.c_str(), path.c_str()) == 0 ? 0 : errno;
}

}  // namespace

void injectFault(FaultPoint point, unsigned nth, int err) {
  std::lock_guard<std::mutex> lock(g_faultMutex);
  g_faultCountdown = nth;
  g_faultErr = err;
  g_faultPoint.store(nth ? static_cast<int>(point) : -1, std::memory_order_relaxed);
}

bool faultPending() { return g_faultPoint.load(std::memory_order_relaxed) >= 0; }

namespace {

// The open descriptor of the regular file `path` and its size; errors as readWhole's.
int openToRead(const std::string& path, std::size_t& size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) fail(eFileNotFound, "no such file: " + path);
    failErrno("cannot open", path, errno);
  }
  struct stat st {};
  const bool statted = ::fstat(fd, &st) == 0;
  const int err = errno;
  if (!statted || !S_ISREG(st.st_mode)) ::close(fd);
  if (!statted) failErrno("cannot read", path, err);
  if (S_ISDIR(st.st_mode)) fail(eFileAccessErr, path + " is a folder, not a file");
  if (!S_ISREG(st.st_mode)) fail(eFileAccessErr, path + " is not a regular file");
  size = static_cast<std::size_t>(st.st_size);
  return fd;
}

// Reads up to `n` bytes into `p` and closes `fd`; how many there were (fewer when the file
// shrank meanwhile).
std::size_t readAndClose(int fd, OdUInt8* p, std::size_t n, const std::string& path) {
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  std::size_t got = 0;
  while (got < n) {
    const ssize_t k = ::read(fd, p + got, n - got);
    if (k < 0 && errno == EINTR) continue;
    if (k < 0) failErrno("cannot read", path, errno);
    if (k == 0) break;
    got += static_cast<std::size_t>(k);
  }
  return got;
}

}  // namespace

std::vector<OdUInt8> readWhole(const std::string& path) {
  std::size_t size = 0;
  const int fd = openToRead(path, size);
  std::vector<OdUInt8> bytes;
  try {
    bytes.resize(size);
  } catch (...) {
    ::close(fd);
    throw;
  }
  bytes.resize(readAndClose(fd, bytes.data(), bytes.size(), path));
  return bytes;
}

ConsumedFile::ConsumedFile(const std::string& path) {
  std::size_t size = 0;
  const int fd = openToRead(path, size);
  if (size == 0) {
    ::close(fd);
    return;
  }
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  m_mapped = (size + page - 1) / page * page;
  void* p = ::mmap(nullptr, m_mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    ::close(fd);
    throw std::bad_alloc();
  }
  m_data = static_cast<OdUInt8*>(p);
  try {
    m_size = readAndClose(fd, m_data, size, path);
  } catch (...) {
    ::munmap(m_data, m_mapped);
    throw;
  }
}

ConsumedFile::~ConsumedFile() {
  if (m_data) ::munmap(m_data, m_mapped);
}

void ConsumedFile::release(std::size_t n) {
  // Pages wholly inside the first n bytes, a large piece at a time (one call each).
  const std::size_t kPiece = 1 << 20;
  static const std::size_t s_page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t upTo = std::min(n, m_size) / s_page * s_page;
  if (upTo <= m_released || (upTo - m_released < kPiece && n < m_size)) return;
  // Anonymous private pages go back at once; reading them again would give zeros.
  ::madvise(m_data + m_released, upTo - m_released, MADV_DONTNEED);
  m_released = upTo;
}

void requireWritable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) failErrno("cannot write", path, errno);
    struct stat folder {};
    const std::string dir = folderOf(path);
    if (::stat(dir.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
      fail(eFileAccessErr, "cannot write " + path + ": the folder " + dir + " does not exist",
           ENOENT);
    return;
  }
  if (S_ISDIR(st.st_mode))
    fail(eFileAccessErr, "cannot write " + path + ": it is a folder", EISDIR);
  if (!S_ISREG(st.st_mode))
    fail(eFileAccessErr, "cannot write " + path + ": not a regular file", EINVAL);
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    fail(eFileAccessErr, "cannot write " + path + ": the file is read-only", EACCES);
  if (::access(path.c_str(), W_OK) != 0) failErrno("cannot write", path, errno);
}

namespace {
const char kTemporary[] = ".orvi-tmp.";
}  // namespace

// Temporaries of saves that died (a kill, a power cut): a save holds an flock on its
// temporary until the rename, so one whose lock can be taken has no living writer.
void removeStaleTemporaries(const std::string& path) {
  const std::string folder = folderOf(path);
  const std::size_t slash = path.find_last_of('/');
  const std::string prefix =
      (slash == std::string::npos ? path : path.substr(slash + 1)) + kTemporary;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string candidate = folder + "/" + name;
    const int fd = ::open(candidate.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(candidate.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

AtomicWriter::AtomicWriter(const std::string& path) : m_path(path) {
  if (path.empty()) fail(eInvalidInput, "no file name given");
  requireWritable(path);
  removeStaleTemporaries(path);
  m_tmp = path + kTemporary + "XXXXXX";
  m_fd = ::mkstemp(&m_tmp[0]);
  if (m_fd < 0) failErrno("cannot create a temporary file beside", path, errno);
  // Held until the rename: the mark of a living save (removeStaleTemporaries).
  ::flock(m_fd, LOCK_EX);
  struct stat st {};
  m_mode = 0666;
  m_replacing = ::stat(path.c_str(), &st) == 0;
  if (m_replacing) {
    m_mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    m_mode &= ~mask;
  }
}

AtomicWriter::~AtomicWriter() { abandon(); }

void AtomicWriter::abandon() noexcept {
  if (m_fd < 0) return;
  ::close(m_fd);
  ::unlink(m_tmp.c_str());
  m_fd = -1;
}

void AtomicWriter::write(const void* data, std::size_t size) {
  if (m_fd < 0) fail(eInvalidInput, "cannot write " + m_path + ": the file is closed");
  if (writeAll(m_fd, static_cast<const OdUInt8*>(data), size)) return;
  const int err = errno;
  abandon();
  failErrno("cannot write", m_path, err);
}

void AtomicWriter::commit() {
  if (m_fd < 0) fail(eInvalidInput, "cannot write " + m_path + ": the file is closed");
  const std::string& path = m_path;
  const std::string tmp = m_tmp;
  bool ok = ::fchmod(m_fd, m_mode) == 0 && !faultAt(FaultPoint::kFlush) && ::fsync(m_fd) == 0;
  int err = errno;
  bool swapped = false;
  if (ok && (err = putInPlace(tmp, path, swapped)) != 0) ok = false;
  // Closed only now: the lock marks a living save until the file is in place.
  ::close(m_fd);  // the bytes were synced before: a close error loses nothing
  m_fd = -1;
  if (!ok) {
    ::unlink(tmp.c_str());
    failErrno("cannot write", path, err);
  }
  if (syncFolder(folderOf(path))) {
    if (swapped) ::unlink(tmp.c_str());  // the old file
    return;
  }
  err = errno;
  // The new entry may not last: undo it, so that the failure leaves the file as it was.
  if (swapped) {
    const bool undone =
        ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0;
    ::unlink(tmp.c_str());  // the new file, or the old one when the swap back failed
    if (!undone) failErrno("cannot sync the folder of", path + " (it holds the new content)", err);
  } else if (!m_replacing) {
    ::unlink(path.c_str());
  } else {
    failErrno("cannot sync the folder of", path + " (it holds the new content)", err);
  }
  failErrno("cannot sync the folder of", path, err);
}

void writeAtomically(const std::string& path, const void* data, std::size_t size) {
  AtomicWriter out(path);
  out.write(data, size);
  out.commit();
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// ---------------------------------------------------------------------------------------
// FileLock

FileLock::~FileLock() { release(); }

FileLock::FileLock(FileLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    m_fd = other.m_fd;
    other.m_fd = -1;
  }
  return *this;
}

void FileLock::release() noexcept {
  if (m_fd >= 0) ::close(m_fd);  // closing the description drops its flock
  m_fd = -1;
}

FileLock FileLock::acquire(const std::string& path, Mode mode, std::chrono::milliseconds wait) {
  if (mode == kExclusive) requireWritable(path);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto pause = std::chrono::milliseconds(2);
  for (;;) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR) fail(eFileNotFound, "no such file: " + path);
      failErrno("cannot open", path, errno);
    }
    FileLock lock(fd);
    for (;;) {
      if (::flock(fd, (mode == kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) break;
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) failErrno("cannot lock", path, errno);
      if (std::chrono::steady_clock::now() >= deadline)
        fail(eFileAccessErr, path + " is in use by another process");
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    // Granted on the file we opened: is it still the one the path names?
    struct stat held {
    }, now{};
    if (::fstat(fd, &held) != 0) failErrno("cannot lock", path, errno);
    if (::stat(path.c_str(), &now) != 0) {
      if (errno == ENOENT) fail(eFileNotFound, "no such file: " + path);
      failErrno("cannot lock", path, errno);
    }
    if (held.st_dev == now.st_dev && held.st_ino == now.st_ino) return lock;
    // Replaced while we waited: lock the new file.
  }
}

}  // namespace odfile
