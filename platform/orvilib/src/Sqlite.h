#pragma once

// Thin RAII over the SQLite C API for the store: prepared statements that keep the UTF-8
// buffers of their text parameters, and the mapping of SQLite errors to the library's
// exceptions.

#include <sqlite3.h>

#include <string>
#include <vector>

#include "od/OdString.h"
#include "orvilib/Exception.h"

namespace orvilib {

// A UNIQUE or PRIMARY KEY constraint failed: the store turns it into the not-unique
// question. Never leaves the library.
class UniqueViolation : public Exception {
 public:
  explicit UniqueViolation(const std::string& m) : Exception(m) {}
};

// A write or read of the library's file failed (a full disk, an I/O error): the text
// names the file and the cause. Never retried another way: the caller hears of it.
class StorageFault : public Exception {
 public:
  explicit StorageFault(const std::string& m) : Exception(m) {}
};

// Raises the exception for result code `rc` of `db`: UniqueViolation, ConsistencyError
// for other constraints, StorageFault for I/O errors and a full disk, Exception for
// everything else (damaged files included).
[[noreturn]] void throwSqlite(sqlite3* db, int rc, const std::string& what);

// A value to bind as an import reads it from a document: text and bytes are the caller's
// and must stay until the statement has run.
struct BindValue {
  enum Kind : unsigned char { kNull, kInteger, kReal, kText, kBlob } kind = kNull;
  long long integer = 0;
  double real = 0.0;
  const char* bytes = nullptr;
  std::size_t size = 0;
};

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters are 1-based.
  void bind(int i, const OdString& text);
  void bindUtf8(int i, std::string text);
  void bind(int i, long long v);
  void bind(int i, double v);
  void bindNull(int i);
  void bindBlob(int i, std::vector<unsigned char> bytes);
  // The value's text and bytes are not copied.
  void bind(int i, const BindValue& v);
  // An id: 0 binds NULL.
  void bindId(int i, unsigned int id) {
    if (id == 0)
      bindNull(i);
    else
      bind(i, static_cast<long long>(id));
  }

  // Steps once: true when a row is ready. Raises on failure.
  bool step();
  // Runs a statement that returns no rows.
  void run() {
    while (step()) {
    }
  }
  // Ready for the next use; always call after use (Use does).
  void reset();

  bool isNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }
  // The column as a BindValue: text and bytes valid until the next step.
  BindValue get(int col) const;
  long long getInt(int col) const { return sqlite3_column_int64(m_stmt, col); }
  double getDouble(int col) const { return sqlite3_column_double(m_stmt, col); }
  OdString getText(int col) const;
  // The text as SQLite holds it, UTF-8, valid until the next step; "" for NULL.
  const char* getUtf8(int col, std::size_t& size) const {
    const unsigned char* p = sqlite3_column_text(m_stmt, col);
    size = p ? static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col)) : 0;
    return p ? reinterpret_cast<const char*>(p) : "";
  }
  std::vector<unsigned char> getBlob(int col) const;
  const std::string& sql() const { return m_sql; }

  // Resets the statement at the end of a scope, also when an exception leaves it.
  class Use {
   public:
    explicit Use(Statement& s) : m_s(s) {}
    ~Use() { m_s.reset(); }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    Statement& m_s;
  };

 private:
  sqlite3* m_db;
  sqlite3_stmt* m_stmt = nullptr;
  std::string m_sql;
  std::vector<std::string> m_texts;
  std::vector<std::vector<unsigned char>> m_blobs;
};

// Runs SQL without results (schema, pragmas). Raises on failure.
void execSql(sqlite3* db, const std::string& sql);

}  // namespace orvilib
