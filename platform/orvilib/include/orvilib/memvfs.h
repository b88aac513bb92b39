#pragma once

// The "memvfs" SQLite VFS: SQLite databases held as MemFs files (orvilib/MemFs.h).
// A database is opened with
//   sqlite3_open_v2("memvfs://NAME", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
//                   "memvfs");
// without SQLITE_OPEN_URI. See memvfs.cpp for journals, locks and limits.

#include <string>

#include "orvilib/Export.h"

namespace orvilib {

// The name the VFS is registered under, and the prefix of the paths it opens.
inline constexpr const char* kMemvfsName = "memvfs";
inline constexpr const char* kMemvfsPrefix = "memvfs://";

// Registers the VFS with SQLite (never as the default VFS). Registrations are
// counted: the VFS stays registered until unregister_memvfs() has been called as
// often as register_memvfs() succeeded. Returns false when SQLite refuses.
// Thread-safe.
ORVILIB_API bool register_memvfs();

// Takes back one registration; the last one unregisters the VFS. Connections already
// open keep working. Without a registration it does nothing. Thread-safe.
ORVILIB_API void unregister_memvfs();

// Whether `path` starts with "memvfs://".
ORVILIB_API bool isMemvfsPath(const std::string& path);

// The MemFs name in a memvfs path: what follows "memvfs://", or `path` unchanged when
// it has no such prefix.
ORVILIB_API std::string memvfsName(const std::string& path);

// "memvfs://" followed by `name`.
ORVILIB_API std::string memvfsPath(const std::string& name);

// Test hook, for tests that prove a failed write loses nothing: the file methods of the VFS
// that can be made to fail.
enum class MemvfsFault { kWrite, kSync };

// Test hook: the `nth` call (counting from 1) of xWrite or xSync from now on, on any memvfs
// file (databases and journals alike) and in any thread, returns the SQLite result `code`
// (SQLITE_FULL, SQLITE_IOERR_WRITE, SQLITE_IOERR_FSYNC...) and does nothing; the fault
// fires once and is then gone. `nth` 0 disarms; arming again replaces the fault. Unarmed,
// it costs one relaxed atomic load per call.
ORVILIB_API void injectMemvfsFault(MemvfsFault at, unsigned nth, int code);

// Whether an injected fault has not fired yet (the calls made so far did not reach it).
ORVILIB_API bool memvfsFaultPending();

}  // namespace orvilib
