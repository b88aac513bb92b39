#pragma once

// In-memory files: MemFile (a file as a list of fixed-size blocks) and MemFs (the
// process-wide name space of such files), plus moving files between MemFs and disk.
// SQLite reaches these files through the "memvfs" VFS (orvilib/memvfs.h).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "orvilib/Export.h"

namespace orvilib {

class MemvfsAccess;
ORVILIB_API bool loadExternalDbToMemFs(const std::string& path);

// A file held as a list of blocks of kBlockSize bytes. Block i holds the bytes
// [i * B, (i + 1) * B). Every block below size() has storage, and the bytes between
// size() and the end of the last block are zero, so growing the file never brings old
// bytes back. All members are thread-safe (one mutex per file), except that the
// pointer from rawBlock() is the caller's to coordinate: it stays valid until a
// truncate() below that block or the file's destruction. (Pages that SQLite maps
// through memvfs stay valid until it releases them, even across a truncate.)
class ORVILIB_API MemFile {
 public:
  // 64 KiB: a multiple of every SQLite page size, so a page never straddles two
  // blocks and xRead is a single memcpy.
  static constexpr std::size_t kBlockSize = 64 * 1024;
  // Far above any library: a corrupt size fails here instead of exhausting memory.
  static constexpr std::uint64_t kMaxSize = std::uint64_t{1} << 36;  // 64 GiB

  explicit MemFile(std::string name);
  ~MemFile();
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;

  // The name the file was created with (it stays after MemFs::remove()). Empty for
  // anonymous files.
  const std::string& filename() const { return m_name; }
  std::uint64_t size() const;
  std::size_t blocksize() const { return kBlockSize; }
  // Number of blocks with storage: ceil(size() / B).
  std::size_t numBlocks() const;

  // Storage of block i (kBlockSize bytes), or null when i >= numBlocks().
  unsigned char* rawBlock(std::size_t i);
  const unsigned char* rawBlock(std::size_t i) const;

  // Writes `size` bytes at `offset`; a write beyond the end zero-fills the gap. With
  // null `data` the range is only given storage: bytes already in the file stay, new
  // ones are zero (so after write(nullptr, S, 0) every block below S has storage).
  // Returns false, the file unchanged, when offset + size exceeds kMaxSize or memory
  // runs out.
  bool write(const void* data, std::size_t size, std::uint64_t offset);

  // Appends `size` bytes (1 to kBlockSize) as a new last block that `fill` writes straight
  // into, so nothing is zeroed or copied first. The file must end at a block boundary;
  // `fill` runs under the file's lock and must not use the file. Returns false, the file
  // unchanged, when the file does not end at a boundary or memory runs out; when `fill`
  // throws, the file is unchanged and the exception passes on.
  bool appendBlock(std::size_t size, const std::function<void(unsigned char*)>& fill);

  // Copies up to `size` bytes from `offset` into `out` and zero-fills the part of
  // `out` that lies past the end of the file. Returns the number of file bytes copied.
  std::size_t read(void* out, std::size_t size, std::uint64_t offset) const;

  // Sets the size. Shrinking frees whole blocks past the new end and zeroes the tail
  // of the last partial block; growing adds zero bytes. Returns false, the file
  // unchanged, when `size` exceeds kMaxSize or memory runs out.
  bool truncate(std::uint64_t size);

  // A consistent copy of all bytes.
  std::vector<unsigned char> contents() const;

 private:
  friend class MemvfsAccess;
  using Block = std::unique_ptr<unsigned char[]>;

  // REQUIRES: m_mutex held. Blocks [overwritten, overwrittenEnd) are left unzeroed: the
  // caller fills them before it lets go of the mutex.
  bool growTo(std::uint64_t end, std::size_t overwritten = 0, std::size_t overwrittenEnd = 0);

  const std::string m_name;
  mutable std::mutex m_mutex;
  std::vector<Block> m_blocks;
  std::atomic<std::uint64_t> m_size{0};  // written under m_mutex, read without it

  // Pages SQLite holds through memvfs xFetch, and the blocks a truncate cut off while
  // some were held (freed when the last is released). Guarded by m_mutex.
  std::size_t m_mapped = 0;
  std::vector<Block> m_retired;

  // SQLite lock word of the memvfs handles on this file: bits 0-31 count the handles
  // holding SHARED or more, bits 32-39 hold the level of the one handle holding
  // RESERVED, PENDING or EXCLUSIVE (0: none).
  std::atomic<std::uint64_t> m_lockWord{0};
};

// The process-wide set of named in-memory files. Names are UTF-8 strings compared
// byte for byte: unique names from createUnique(), absolute paths for copies of disk
// files. A name refers to one file; MemFs holds one reference to it, and every
// std::shared_ptr handed out (open SQLite handles included) holds another, so the
// bytes of a removed name live until the last holder lets go. All members are
// thread-safe.
class ORVILIB_API MemFs {
 public:
  static MemFs& instance();

  MemFs(const MemFs&) = delete;
  MemFs& operator=(const MemFs&) = delete;

  // A new empty file under a name no file has in this process ("memfs:<n>").
  std::shared_ptr<MemFile> createUnique();

  // The file named `name`; when there is none, a new empty one if `create` is true,
  // else null.
  std::shared_ptr<MemFile> open(const std::string& name, bool create);

  // Unlinks `name`. Holders keep the bytes until they let go. Returns false when
  // there was no such name.
  bool remove(const std::string& name);

  // How many holders the file named `name` has: 0 when there is no such name, 1 when
  // only MemFs holds it, plus one for each open SQLite handle on it (one per
  // connection that has the database open) and each std::shared_ptr from open() or
  // createUnique() still alive. A snapshot: other threads may change it at once.
  long numRefs(const std::string& name) const;

  bool exists(const std::string& name) const;

  // Gives `to` a copy of the bytes of `from` (a new file object). Returns false, with
  // nothing changed, when `from` does not exist or `to` exists and has holders other
  // than MemFs (replacing the bytes under an open connection would corrupt it).
  bool copy(const std::string& from, const std::string& to);

 private:
  MemFs() = default;
  using Entry = std::pair<std::string, std::shared_ptr<MemFile>>;
  // Puts all entries under their names, replacing existing files, or nothing at all
  // when one of the names is held by someone other than MemFs.
  bool replaceAll(const std::vector<Entry>& entries);
  // Whether `name` names a file of at least one byte; allocation-free for memvfs.
  bool existsNonEmpty(std::string_view name) const;

  friend class MemvfsAccess;

  friend bool loadExternalDbToMemFs(const std::string& path);

  mutable std::mutex m_mutex;
  // Ordered with a transparent comparator so that memvfs can look names up without
  // building a std::string.
  std::map<std::string, std::shared_ptr<MemFile>, std::less<>> m_files;
  std::uint64_t m_nextUnique = 1;
};

// The MemFs name of a copy of the disk file `path`: its absolute, lexically normal
// form. Empty for an empty path.
ORVILIB_API std::string externalDbName(const std::string& path);

// The MemFs name of the base snapshot of the copy of `path`: externalDbName(path)
// followed by "#base". Empty for an empty path.
ORVILIB_API std::string getBasePath(const std::string& path);

// Reads the disk file `path` into MemFs under externalDbName(path), and a second copy,
// the base snapshot, under getBasePath(path). Existing files of those names are
// replaced. Returns false, with nothing in MemFs changed, when the file cannot be read
// (missing, not a regular file, larger than MemFile::kMaxSize) or when either name is
// still held by someone other than MemFs, such as an open connection.
// A journal that a crashed writer left is rolled back on the way (it needs the file to be
// writable: see needsRollbackByWriter).
ORVILIB_API bool loadExternalDbToMemFs(const std::string& path);

// Whether the library file `path` holds a transaction that a process left unfinished (a hot
// journal) which this process cannot roll back, because it may not write the file: every
// read then fails until someone who may write it opens it. The file itself is intact.
ORVILIB_API bool needsRollbackByWriter(const std::string& path);

// Writes the bytes of the MemFs file `name` to the disk file `path` through a
// temporary file in the same folder and a rename, so that `path` holds either its old
// or its complete new content. Returns false, writing nothing, when there is no MemFs file
// `name` (or `path` is empty); throws the OdError of the write, whose text names `path` and
// the cause (a folder that does not exist, a read-only file, a full disk), when writing fails.
ORVILIB_API bool saveMemFileToDisk(const std::string& name, const std::string& path);

}  // namespace orvilib
