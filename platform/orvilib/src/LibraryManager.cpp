#include "orvilib/LibraryManager.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "LibraryImpl.h"
#include "Schema.h"
#include "Store.h"
#include "orvilib/MemFs.h"
#include "orvilib/memvfs.h"

namespace orvilib {

namespace {

// orvi_fold(text): full Unicode case folding, for the IgnoreCase match modes.
void foldFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  try {
    const void* text = sqlite3_value_text16(argv[0]);
    if (!text) {
      sqlite3_result_null(ctx);
      return;
    }
    const int32_t n = sqlite3_value_bytes16(argv[0]) / 2;
    const UChar* s = static_cast<const UChar*>(text);
    std::vector<UChar> out(static_cast<std::size_t>(n) + 16);
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = u_strFoldCase(out.data(), static_cast<int32_t>(out.size()), s, n,
                                U_FOLD_CASE_DEFAULT, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<std::size_t>(len));
      err = U_ZERO_ERROR;
      len = u_strFoldCase(out.data(), static_cast<int32_t>(out.size()), s, n, U_FOLD_CASE_DEFAULT,
                          &err);
    }
    if (U_FAILURE(err)) {
      sqlite3_result_error(ctx, "case folding failed", -1);
      return;
    }
    sqlite3_result_text16(ctx, out.data(), len * 2, SQLITE_TRANSIENT);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(ctx);
  } catch (...) {
    sqlite3_result_error(ctx, "case folding failed", -1);
  }
}

}  // namespace

// The file may come from anywhere: its schema is checked separately, and triggers and
// views, which the library never uses, are off so that a crafted file cannot run its own
// SQL through ours.
void configureConnection(sqlite3* db) {
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, static_cast<int>(LibraryManager::instance().busyTimeout().count()));
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
  execSql(db, "PRAGMA foreign_keys = ON");
  execSql(db, "PRAGMA cell_size_check = ON");
  execSql(db, "PRAGMA cache_size = -16384");
  // A memvfs file is in memory already: SQLite reads its pages where they lie instead of
  // copying them into the page cache, which would hold the library a second time.
  sqlite3_vfs* vfs = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_VFS_POINTER, &vfs) == SQLITE_OK && vfs &&
      std::strcmp(vfs->zName, kMemvfsName) == 0)
    execSql(db, "PRAGMA mmap_size = " + std::to_string(MemFile::kMaxSize));
  int rc = sqlite3_create_function_v2(db, "orvi_fold", 1, SQLITE_UTF16 | SQLITE_DETERMINISTIC,
                                      nullptr, &foldFunction, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throwSqlite(db, rc, "cannot register orvi_fold");
}

namespace {

struct Connection {
  sqlite3* db = nullptr;
  ~Connection() { sqlite3_close_v2(db); }
  sqlite3* release() {
    sqlite3* d = db;
    db = nullptr;
    return d;
  }
};

bool openConnection(const std::string& path, bool memvfs, int flags, Connection& c) {
  sqlite3_close_v2(c.release());
  // Every use of a library's connection holds the library's own mutex, so SQLite's
  // per-call locking of the connection would only repeat it.
  int rc = sqlite3_open_v2(path.c_str(), &c.db, flags | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX,
                           memvfs ? kMemvfsName : nullptr);
  return rc == SQLITE_OK;
}

// A file on disk that SQLite could not read would otherwise be reported as "not a
// database" or "unable to open": say what the file system says.
void checkReadable(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::u8path(path), ec))
    throw Exception("cannot open library " + path + ": it is a folder, not a file");
  if (::access(path.c_str(), R_OK) != 0 && errno == EACCES)
    throw Exception("cannot open library " + path + ": permission denied");
}

// Why an existing file on disk that holds no table is not taken for a new library.
std::string emptyFileFault(const std::string& path) {
  std::error_code ec;
  const bool empty = std::filesystem::file_size(std::filesystem::u8path(path), ec) == 0 && !ec;
  return path + " is not a library (" + (empty ? "an empty file" : "a database without tables") +
         ")";
}

// Each library in memory holds one registration of the VFS while it is open.
struct MemvfsRegistration {
  bool held = false;
  void acquire() {
    if (!register_memvfs()) throw Exception("cannot register the memvfs SQLite VFS");
    held = true;
  }
  ~MemvfsRegistration() {
    if (held) unregister_memvfs();
  }
};

}  // namespace

LibraryManager& LibraryManager::instance() {
  static LibraryManager s_instance;
  return s_instance;
}

std::string LibraryManager::canonicalPath(const std::string& path) {
  if (path.empty() || isMemvfsPath(path)) return path;
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(std::filesystem::u8path(path), ec);
  if (ec) return path;
  return abs.lexically_normal().u8string();
}

std::shared_ptr<Library> LibraryManager::open(const std::string& path, bool readOnly) {
  return openOrCreate(path, readOnly, false, kMillimeter, OdString());
}

std::shared_ptr<Library> LibraryManager::open(const OdString& path, bool readOnly) {
  return open(path.toUtf8(), readOnly);
}

std::shared_ptr<Library> LibraryManager::create(const std::string& path, LibraryUnit unit,
                                                const OdString& name) {
  if (unit != kInch && unit != kMillimeter) throw Exception("unknown library unit");
  return openOrCreate(path, false, true, unit, name);
}

std::shared_ptr<Library> LibraryManager::create(const OdString& path, LibraryUnit unit,
                                                const OdString& name) {
  return create(path.toUtf8(), unit, name);
}

std::shared_ptr<Library> LibraryManager::find(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_libraries.find(canonicalPath(path));
  return it == m_libraries.end() ? nullptr : it->second.lock();
}

std::shared_ptr<Library> LibraryManager::openOrCreate(const std::string& path, bool readOnly,
                                                      bool create, LibraryUnit unit,
                                                      const OdString& name) {
  const std::string canon = canonicalPath(path);
  if (canon.empty()) {
    if (create) throw Exception("no path given for the new library");
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto it = m_libraries.begin(); it != m_libraries.end();)
    it = it->second.expired() ? m_libraries.erase(it) : std::next(it);
  auto found = m_libraries.find(canon);
  if (found != m_libraries.end()) {
    // The last holder may have let go since the sweep above (a holder's release does not
    // take this mutex): then the library is opened anew, as if it had never been open.
    if (std::shared_ptr<Library> lib = found->second.lock()) {
      if (!readOnly) {
        std::lock_guard<std::recursive_mutex> libLock(lib->m_impl->mutex);
        lib->m_impl->readOnly = false;
      }
      return lib;
    }
    m_libraries.erase(found);
  }

  const bool memvfs = isMemvfsPath(canon);
  MemvfsRegistration registration;
  if (memvfs) registration.acquire();
  std::error_code ec;
  const bool exists = memvfs ? MemFs::instance().exists(memvfsName(canon))
                             : std::filesystem::exists(std::filesystem::u8path(canon), ec);
  if (!exists && !create) return nullptr;
  if (exists && !memvfs) checkReadable(canon);

  // Declared after the registration: the connection closes before it is given back.
  Connection c;
  bool connectionReadOnly = false;
  if (!openConnection(canon, memvfs, SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0),
                      c)) {
    if (create || !openConnection(canon, memvfs, SQLITE_OPEN_READONLY, c))
      throw Exception("cannot open library " + canon + ": " +
                      (c.db ? sqlite3_errmsg(c.db) : "out of memory"));
    connectionReadOnly = true;
  }
  int version = 0;
  bool isNew = false;
  LibraryUnit fileUnit;
  try {
    configureConnection(c.db);
    schema::FileState state = schema::inspect(c.db, version);
    if (state == schema::FileState::kEmpty) {
      // An empty in-memory file is the place its owner made for a new library. A file on
      // disk that exists is someone's file, whatever it holds: only a missing one is made.
      if (exists && !memvfs) throw Exception(emptyFileFault(canon));
      if (!create) return nullptr;
      schema::create(c.db, unit, name);
      version = schema::kVersion;
      isNew = true;
    }
    Statement s(c.db, "SELECT \"value\" FROM \"meta\" WHERE \"key\" = 'unit'");
    Statement::Use use(s);
    std::string u = s.step() ? s.getText(0).toUtf8() : std::string();
    if (u != "0" && u != "1") throw Exception("damaged library file (no valid unit)");
    fileUnit = u == "0" ? kInch : kMillimeter;
  } catch (const Exception& e) {
    // Whoever reads the message must learn which file it is about.
    const std::string what = e.what();
    if (what.find(canon) != std::string::npos) throw;
    throw Exception("library " + canon + ": " + what);
  }

  std::shared_ptr<Library> lib(new Library());
  Library::Impl& impl = *lib->m_impl;
  impl.path = canon;
  impl.db = c.release();
  impl.readOnly = readOnly;
  impl.connectionReadOnly = connectionReadOnly;
  impl.isNew = isNew;
  impl.unit = fileUnit;
  impl.version = version;
  impl.store = std::make_unique<Store>(*lib, impl);
  impl.holdsMemvfs = registration.held;
  registration.held = false;
  m_libraries[canon] = lib;
  return lib;
}

void LibraryManager::removeAndCloseSqliteDb(const std::string& path) {
  std::shared_ptr<Library> lib;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_libraries.find(canonicalPath(path));
    if (it == m_libraries.end()) return;
    lib = it->second.lock();
    m_libraries.erase(it);
  }
  if (lib) {
    std::lock_guard<std::recursive_mutex> libLock(lib->m_impl->mutex);
    lib->m_impl->close();
  }
}

void LibraryManager::removeAndCloseSqliteDb(const OdString& path) {
  removeAndCloseSqliteDb(path.toUtf8());
}

void LibraryManager::setBusyTimeout(std::chrono::milliseconds timeout) {
  m_busyTimeoutMs.store(std::max<long long>(0, std::min<long long>(timeout.count(), INT32_MAX)));
}

std::chrono::milliseconds LibraryManager::busyTimeout() const {
  return std::chrono::milliseconds(m_busyTimeoutMs.load());
}

void LibraryManager::setReactor(Library::Reactor* reactor) { m_reactor.store(reactor); }

Library::Reactor* LibraryManager::reactor() const { return m_reactor.load(); }

OdString getImplFilename(const std::shared_ptr<const Library>& lib) {
  if (!lib) return OdString();
  return OdString::fromUtf8(lib->path());
}

}  // namespace orvilib
