#include "orvilib/MemFs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include <sqlite3.h>

#include "od/OdError.h"
#include "od/OdFile.h"
#include "orvilib/LibraryManager.h"

namespace orvilib {

namespace {

constexpr std::size_t B = MemFile::kBlockSize;

std::size_t blocksFor(std::uint64_t size) { return static_cast<std::size_t>((size + B - 1) / B); }

}  // namespace

// ---------------------------------------------------------------------------------
// MemFile

MemFile::MemFile(std::string name) : m_name(std::move(name)) {}

MemFile::~MemFile() = default;

std::uint64_t MemFile::size() const { return m_size.load(std::memory_order_acquire); }

std::size_t MemFile::numBlocks() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_blocks.size();
}

unsigned char* MemFile::rawBlock(std::size_t i) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return i < m_blocks.size() ? m_blocks[i].get() : nullptr;
}

const unsigned char* MemFile::rawBlock(std::size_t i) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return i < m_blocks.size() ? m_blocks[i].get() : nullptr;
}

bool MemFile::growTo(std::uint64_t end, std::size_t overwritten, std::size_t overwrittenEnd) {
  if (end <= m_size.load(std::memory_order_relaxed)) return true;
  const std::size_t need = blocksFor(end);
  if (need > m_blocks.size()) {
    // Allocate everything first so that running out of memory changes nothing.
    try {
      std::vector<Block> fresh;
      fresh.reserve(need - m_blocks.size());
      while (m_blocks.size() + fresh.size() < need) {
        // A block the caller writes whole right away need not be zeroed first.
        const std::size_t i = m_blocks.size() + fresh.size();
        const bool whole = i >= overwritten && i < overwrittenEnd;
        fresh.emplace_back(whole ? new unsigned char[B] : new unsigned char[B]());
      }
      m_blocks.reserve(need);
      for (auto& b : fresh) m_blocks.push_back(std::move(b));
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  // Bytes between the old end and the end of its block are zero already.
  m_size.store(end, std::memory_order_release);
  return true;
}

bool MemFile::write(const void* data, std::size_t size, std::uint64_t offset) {
  if (offset > kMaxSize || size > kMaxSize - offset) return false;
  if (size == 0) return true;
  std::lock_guard<std::mutex> lock(m_mutex);
  // The blocks this write fills from start to end.
  const std::size_t firstWhole = data ? static_cast<std::size_t>((offset + B - 1) / B) : 0;
  const std::size_t endWhole = data ? static_cast<std::size_t>((offset + size) / B) : 0;
  if (!growTo(offset + size, firstWhole, endWhole)) return false;
  if (!data) return true;
  const auto* src = static_cast<const unsigned char*>(data);
  std::uint64_t pos = offset;
  std::size_t left = size;
  while (left > 0) {
    const std::size_t within = static_cast<std::size_t>(pos % B);
    const std::size_t take = std::min(left, B - within);
    std::memcpy(m_blocks[static_cast<std::size_t>(pos / B)].get() + within, src, take);
    src += take;
    pos += take;
    left -= take;
  }
  return true;
}

bool MemFile::appendBlock(std::size_t size, const std::function<void(unsigned char*)>& fill) {
  if (size == 0 || size > B) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::uint64_t offset = m_size.load(std::memory_order_relaxed);
  if (offset % B != 0 || offset + size > kMaxSize || m_blocks.size() != offset / B) return false;
  Block block;
  try {
    // A partial block keeps the rule that the bytes past the end are zero.
    block.reset(size == B ? new unsigned char[B] : new unsigned char[B]());
    m_blocks.reserve(m_blocks.size() + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  fill(block.get());
  m_blocks.push_back(std::move(block));
  m_size.store(offset + size, std::memory_order_release);
  return true;
}

std::size_t MemFile::read(void* out, std::size_t size, std::uint64_t offset) const {
  auto* dst = static_cast<unsigned char*>(out);
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::uint64_t end = m_size.load(std::memory_order_relaxed);
  std::size_t avail = 0;
  if (offset < end) avail = static_cast<std::size_t>(std::min<std::uint64_t>(size, end - offset));
  std::uint64_t pos = offset;
  std::size_t left = avail;
  while (left > 0) {
    const std::size_t within = static_cast<std::size_t>(pos % B);
    const std::size_t take = std::min(left, B - within);
    std::memcpy(dst, m_blocks[static_cast<std::size_t>(pos / B)].get() + within, take);
    dst += take;
    pos += take;
    left -= take;
  }
  if (avail < size) std::memset(static_cast<unsigned char*>(out) + avail, 0, size - avail);
  return avail;
}

bool MemFile::truncate(std::uint64_t size) {
  if (size > kMaxSize) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::uint64_t oldSize = m_size.load(std::memory_order_relaxed);
  if (size >= oldSize) return growTo(size);
  const std::size_t keep = blocksFor(size);
  if (m_mapped > 0) {
    // SQLite may still read mapped pages of the cut blocks: free them on release.
    try {
      m_retired.reserve(m_retired.size() + (m_blocks.size() - keep));
    } catch (const std::bad_alloc&) {
      return false;
    }
    for (std::size_t i = keep; i < m_blocks.size(); ++i)
      m_retired.push_back(std::move(m_blocks[i]));
  }
  m_blocks.resize(keep);
  const std::size_t within = static_cast<std::size_t>(size % B);
  if (within != 0) {
    // Zero what the old size used of the last kept block, so growing shows zeros.
    const std::uint64_t oldEndInBlock =
        std::min<std::uint64_t>(B, oldSize - (keep - 1) * std::uint64_t{B});
    std::memset(m_blocks[keep - 1].get() + within, 0,
                static_cast<std::size_t>(oldEndInBlock) - within);
  }
  m_size.store(size, std::memory_order_release);
  return true;
}

std::vector<unsigned char> MemFile::contents() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<unsigned char> bytes(
      static_cast<std::size_t>(m_size.load(std::memory_order_relaxed)));
  for (std::size_t i = 0, at = 0; at < bytes.size(); ++i, at += B)
    std::memcpy(bytes.data() + at, m_blocks[i].get(), std::min(B, bytes.size() - at));
  return bytes;
}

// ---------------------------------------------------------------------------------
// MemFs

MemFs& MemFs::instance() {
  // Never destroyed: connections closed by other static objects at exit still find it.
  static MemFs* const fs = new MemFs();
  return *fs;
}

std::shared_ptr<MemFile> MemFs::createUnique() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::string name;
  do {
    name = "memfs:" + std::to_string(m_nextUnique++);
  } while (m_files.count(name) != 0);
  auto file = std::make_shared<MemFile>(name);
  m_files.emplace(std::move(name), file);
  return file;
}

std::shared_ptr<MemFile> MemFs::open(const std::string& name, bool create) {
  if (name.empty()) return nullptr;
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_files.find(name);
  if (it != m_files.end()) return it->second;
  if (!create) return nullptr;
  auto file = std::make_shared<MemFile>(name);
  m_files.emplace(name, file);
  return file;
}

bool MemFs::remove(const std::string& name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_files.erase(name) != 0;
}

long MemFs::numRefs(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_files.find(name);
  return it == m_files.end() ? 0 : it->second.use_count();
}

bool MemFs::exists(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_files.count(name) != 0;
}

bool MemFs::existsNonEmpty(std::string_view name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_files.find(name);
  return it != m_files.end() && it->second->size() > 0;
}

bool MemFs::replaceAll(const std::vector<Entry>& entries) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (const auto& e : entries) {
    if (e.first.empty()) return false;
    auto it = m_files.find(e.first);
    if (it != m_files.end() && it->second.use_count() > 1) return false;
  }
  for (const auto& e : entries) m_files[e.first] = e.second;
  return true;
}

bool MemFs::copy(const std::string& from, const std::string& to) {
  if (from == to) return exists(from);
  auto source = open(from, false);
  if (!source || to.empty()) return false;
  auto target = std::make_shared<MemFile>(to);
  const auto bytes = source->contents();
  source.reset();
  if (!target->write(bytes.data(), bytes.size(), 0)) return false;
  return replaceAll({{to, target}});
}

// ---------------------------------------------------------------------------------
// Disk

std::string externalDbName(const std::string& path) {
  if (path.empty()) return {};
  std::error_code ec;
  auto abs = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) return {};
  return abs.lexically_normal().string();
}

std::string getBasePath(const std::string& path) {
  auto name = externalDbName(path);
  return name.empty() ? name : name + "#base";
}

namespace {

using SqliteHandle = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

// A connection to the library file `name` that reads under SQLite's locks. It is opened for
// writing where the file may be written: the first read of a connection rolls back a
// journal that a crashed writer left behind (a hot journal), under SQLite's exclusive lock,
// and a read-only connection cannot (SQLITE_READONLY_ROLLBACK), so every reader would
// fail until some writer came by. Nothing else is written through it.
SqliteHandle openToRead(const std::string& name) {
  for (const int flags : {SQLITE_OPEN_READWRITE, SQLITE_OPEN_READONLY}) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(name.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    SqliteHandle db(raw, &sqlite3_close_v2);
    if (opened == SQLITE_OK) {
      sqlite3_extended_result_codes(db.get(), 1);
      sqlite3_busy_timeout(db.get(),
                           static_cast<int>(LibraryManager::instance().busyTimeout().count()));
      return db;
    }
  }
  return SqliteHandle(nullptr, &sqlite3_close_v2);
}

}  // namespace

bool needsRollbackByWriter(const std::string& path) {
  const std::string name = externalDbName(path);
  // A file this process may write has its journal rolled back by openToRead.
  if (name.empty() || ::access(name.c_str(), W_OK) == 0) return false;
  const SqliteHandle db = openToRead(name);
  // Reading is what finds the journal.
  return db && sqlite3_exec(db.get(), "SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                            nullptr) == SQLITE_READONLY_ROLLBACK;
}

namespace {

// Copies the library file `name` into `targets` as SQLite sees it under a shared lock:
// another process commits into the file in place, so a plain read could catch half of its
// commit. The bytes are read through SQLite's own handle of the file (closing a second
// descriptor of it would drop every POSIX lock this process holds on it) and go to the
// targets a block at a time, so the file is never held whole on the way. False when the
// file is no SQLite database, cannot be read in time or memory runs out.
bool copyUnderSharedLock(const std::string& name, const std::vector<MemFile*>& targets) {
  const SqliteHandle db = openToRead(name);
  if (!db) return false;
  // The transaction holds the shared lock from the page count to the last page; its first
  // read rolls back a journal that a writer left behind.
  if (sqlite3_exec(db.get(), "BEGIN; SELECT count(*) FROM sqlite_master", nullptr, nullptr,
                   nullptr) != SQLITE_OK)
    return false;
  struct End {
    sqlite3* db;
    ~End() { sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr); }
  } end{db.get()};
  auto pragma = [&db](const char* sql) -> std::int64_t {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql, -1, &stmt, nullptr) != SQLITE_OK) return -1;
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> s(stmt, &sqlite3_finalize);
    return sqlite3_step(s.get()) == SQLITE_ROW ? sqlite3_column_int64(s.get(), 0) : -1;
  };
  const std::int64_t pageSize = pragma("PRAGMA page_size");
  const std::int64_t pages = pragma("PRAGMA page_count");
  if (pageSize <= 0 || pages < 0) return false;
  const std::uint64_t size =
      static_cast<std::uint64_t>(pageSize) * static_cast<std::uint64_t>(pages);
  if (size > MemFile::kMaxSize) return false;
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      !file || !file->pMethods)
    return false;
  std::vector<unsigned char> buffer(
      static_cast<std::size_t>(std::min<std::uint64_t>(size, std::uint64_t{256} * 1024)));
  for (std::uint64_t done = 0; done < size;) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - done));
    if (file->pMethods->xRead(file, buffer.data(), static_cast<int>(n),
                              static_cast<sqlite3_int64>(done)) != SQLITE_OK)
      return false;
    for (MemFile* t : targets)
      if (!t->write(buffer.data(), n, done)) return false;
    done += n;
  }
  return true;
}

}  // namespace

bool loadExternalDbToMemFs(const std::string& path) {
  const std::string name = externalDbName(path);
  if (name.empty()) return false;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec)) return false;
  const auto diskSize = std::filesystem::file_size(name, ec);
  if (ec || diskSize > MemFile::kMaxSize) return false;

  auto file = std::make_shared<MemFile>(name);
  auto base = std::make_shared<MemFile>(getBasePath(path));
  if (diskSize > 0 && !copyUnderSharedLock(name, {file.get(), base.get()})) return false;
  return MemFs::instance().replaceAll({{name, file}, {base->filename(), base}});
}

bool saveMemFileToDisk(const std::string& name, const std::string& path) {
  auto file = MemFs::instance().open(name, false);
  if (!file || path.empty()) return false;
  const auto bytes = file->contents();
  file.reset();
  odfile::writeAtomically(path, bytes.data(), bytes.size());  // its OdError names the cause
  return true;
}

}  // namespace orvilib
