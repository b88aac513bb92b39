#pragma once

// The SQLite connections that libraries open, caught as SQLite opens them (an automatic
// extension): a library never hands its connection out, and some tests must look at it
// (what SQLite checks, what it reads) or make it fail where no file fault reaches.

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <string>

namespace orvilib_test {

// Watches the connections opened while it lives. One at a time.
class ConnectionWatch {
 public:
  ConnectionWatch() { sqlite3_auto_extension(entry()); }
  ~ConnectionWatch() {
    sqlite3_cancel_auto_extension(entry());
    std::lock_guard<std::mutex> lock(mutex());
    latest().clear();
  }
  ConnectionWatch(const ConnectionWatch&) = delete;
  ConnectionWatch& operator=(const ConnectionWatch&) = delete;

  // The connection opened last on the library file `path` (Library::path()); null when
  // none was. Valid for as long as the library keeps that connection.
  sqlite3* connectionOf(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex());
    auto it = latest().find(path);
    return it == latest().end() ? nullptr : it->second;
  }

 private:
  static int opened(sqlite3* db, char**, const sqlite3_api_routines*) {
    const char* file = sqlite3_db_filename(db, "main");
    std::lock_guard<std::mutex> lock(mutex());
    if (file) latest()[file] = db;
    return SQLITE_OK;
  }
  // SQLite takes every entry point as void (*)(void) and calls it with its own signature.
  static void (*entry())(void) { return reinterpret_cast<void (*)(void)>(&opened); }
  static std::mutex& mutex() {
    static std::mutex s_mutex;
    return s_mutex;
  }
  static std::map<std::string, sqlite3*>& latest() {
    static std::map<std::string, sqlite3*> s_latest;
    return s_latest;
  }
};

}  // namespace orvilib_test
