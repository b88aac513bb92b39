#pragma once

// The process-wide manager of open libraries: one Library object per open path (callers
// compare libraries by pointer), held weakly, so a library closes when its last holder
// lets go. It also holds the installed Library::Reactor.
//
// Paths: "memvfs://NAME" opens the MemFs file NAME through the "memvfs" SQLite VFS (the
// manager registers the VFS once, on first use); any other path is a file path, made
// absolute and lexically normal. Paths are UTF-8.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "orvilib/Export.h"
#include "orvilib/Library.h"

namespace orvilib {

class ORVILIB_API LibraryManager {
 public:
  static LibraryManager& instance();
  LibraryManager(const LibraryManager&) = delete;
  LibraryManager& operator=(const LibraryManager&) = delete;

  // The library at `path`, when the file exists. With `readOnly` the library refuses
  // writes; without it the library is writable when the file is (a library already open
  // read-only becomes writable). Returns the open Library when there is one.
  // Empty result: no such file, or an in-memory file that is empty. orvilib::Exception,
  // whose text names the file and the cause: the file exists but is not a library (empty,
  // not SQLite, another application's database, a folder), cannot be read (permission
  // denied), is damaged, or has a newer schema.
  std::shared_ptr<Library> open(const std::string& path, bool readOnly);
  std::shared_ptr<Library> open(const OdString& path, bool readOnly);
  std::shared_ptr<Library> open(const char* path, bool readOnly) {
    return open(std::string(path ? path : ""), readOnly);
  }

  // The library at `path`, writable, created with `unit` and `name` when there is no file
  // (then Library::isNew() is true): a file path that does not exist, or an in-memory file
  // that is empty (the place its owner made for a library). An existing library is opened
  // as it is; an existing file on disk that is not a library, even an empty one, is
  // refused. orvilib::Exception as for open, and when the file cannot be created.
  std::shared_ptr<Library> create(const std::string& path, LibraryUnit unit, const OdString& name);
  std::shared_ptr<Library> create(const OdString& path, LibraryUnit unit, const OdString& name);
  std::shared_ptr<Library> create(const char* path, LibraryUnit unit, const OdString& name) {
    return create(std::string(path ? path : ""), unit, name);
  }

  // The open library at `path`, or empty.
  std::shared_ptr<Library> find(const std::string& path) const;

  // Closes the library at `path` and forgets it: holders of it then get
  // orvilib::Exception from every operation. The file itself (and a MemFs file) stays.
  void removeAndCloseSqliteDb(const std::string& path);
  void removeAndCloseSqliteDb(const OdString& path);
  void removeAndCloseSqliteDb(const char* path) {
    removeAndCloseSqliteDb(std::string(path ? path : ""));
  }

  // How long a library file's connection waits for another process's lock (SQLite's busy
  // timeout) before a write or read fails as busy: for connections opened afterwards and for
  // reading a file into memory (loadExternalDbToMemFs). Default 5 seconds.
  void setBusyTimeout(std::chrono::milliseconds timeout);
  std::chrono::milliseconds busyTimeout() const;

  // The installed reactor (not owned; null: none).
  void setReactor(Library::Reactor* reactor);
  Library::Reactor* reactor() const;

  // The form of `path` under which libraries are kept: memvfs paths unchanged, file
  // paths absolute and lexically normal.
  static std::string canonicalPath(const std::string& path);

 private:
  LibraryManager() = default;
  std::shared_ptr<Library> openOrCreate(const std::string& path, bool readOnly, bool create,
                                        LibraryUnit unit, const OdString& name);

  mutable std::mutex m_mutex;
  std::map<std::string, std::weak_ptr<Library>> m_libraries;
  std::atomic<Library::Reactor*> m_reactor{nullptr};
  std::atomic<long long> m_busyTimeoutMs{5000};
};

// The path a library was opened from ("memvfs://NAME" or an absolute file path); empty
// for an empty pointer.
ORVILIB_API OdString getImplFilename(const std::shared_ptr<const Library>& lib);

}  // namespace orvilib
