/*
 * Wraps SQLite statements and turns result codes into the library's exceptions. A Statement is
 * prepared once and keeps a text slot and a blob slot per parameter, so values bound without
 * copying stay valid until the same parameter is bound again. step() and run() raise through
 * throwSqlite, and callers reset the statement with Use after each use. storageFault() builds the
 * message for I/O errors and full disks, naming the file and the operating system's cause.
 */
#include "Sqlite.h"

#include <cstring>

namespace orvilib {

namespace {

// "cannot write the library file F: database or disk is full", with the OS's cause when
// SQLite kept one.
std::string storageFault(sqlite3* db, int ext) {
  // Only these three codes count as reading; every other code, a full disk included, is reported
  // as a write failure.
  const bool reading =
      ext == SQLITE_IOERR_READ || ext == SQLITE_IOERR_SHORT_READ || ext == SQLITE_IOERR_FSTAT;
  // The file name is empty for in-memory and temporary databases and is then left out.
  const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
  std::string text =
      std::string(reading ? "cannot read the library file" : "cannot write the library file") +
      (file && *file ? std::string(" ") + file : std::string()) + ": " +
      (db ? sqlite3_errmsg(db) : sqlite3_errstr(ext));
  // Masking with 0xff gives the primary code; the system errno is asked for only when that code is
  // SQLITE_IOERR.
  const int sys = db && (ext & 0xff) == SQLITE_IOERR ? sqlite3_system_errno(db)
                                                     : 0;  // kept for I/O errors only
  if (sys > 0) text += std::string(" (") + std::strerror(sys) + ")";
  return text;
}

}  // namespace

void throwSqlite(sqlite3* db, int rc, const std::string& what) {
  // The connection's extended code is more precise; without a connection only `rc` is known.
  int ext = db ? sqlite3_extended_errcode(db) : rc;
  std::string msg = what + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  // Unique and primary-key failures are caught by their extended codes before the general switch,
  // since both share the primary code SQLITE_CONSTRAINT. A foreign-key failure, for example, falls
  // through to ConsistencyError.
  switch (ext) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: throw UniqueViolation(msg);
    default: break;
  }
  // `rc` may carry an extended code; the low byte is its primary code.
  switch (rc & 0xff) {
    case SQLITE_CONSTRAINT: throw ConsistencyError(msg);
    case SQLITE_BUSY: throw Busy(msg);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: {
      // Damage is found wherever a page is read, long after the library was opened: the
      // message names the file itself.
      const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
      throw Exception(std::string("damaged library file") +
                      (file && *file ? std::string(" ") + file : std::string()) + " (" + msg + ")");
    }
    case SQLITE_IOERR:
    case SQLITE_FULL:
      // A full disk or an I/O error: the statement says nothing of which file.
      throw StorageFault(storageFault(db, ext));
    default: throw Exception(msg);
  }
}

Statement::Statement(sqlite3* db, const std::string& sql) : m_db(db), m_sql(sql) {
  // The length includes the terminating NUL; the persistent flag tells SQLite the statement is
  // kept for many uses.
  int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size() + 1),
                              SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    throwSqlite(db, rc, "cannot prepare query");
  }
  // One buffer per parameter, so binding one parameter never moves the memory held by another.
  int n = sqlite3_bind_parameter_count(m_stmt);
  m_texts.resize(static_cast<std::size_t>(n));
  m_blobs.resize(static_cast<std::size_t>(n));
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

void Statement::bind(int i, const OdString& text) {
  // at() throws for a parameter number outside 1..count.
  std::string& slot = m_texts.at(static_cast<std::size_t>(i - 1));
  text.toUtf8(slot);  // into the parameter's own buffer: no allocation once it is large enough
  // SQLITE_STATIC makes SQLite use the slot's memory without copying; the slot keeps it until this
  // parameter is bound again or the statement ends.
  sqlite3_bind_text(m_stmt, i, slot.data(), static_cast<int>(slot.size()), SQLITE_STATIC);
}

void Statement::bindUtf8(int i, std::string text) {
  std::string& slot = m_texts.at(static_cast<std::size_t>(i - 1));
  slot = std::move(text);
  // The buffer lives in the statement until the next bind of this parameter.
  sqlite3_bind_text(m_stmt, i, slot.data(), static_cast<int>(slot.size()), SQLITE_STATIC);
}

void Statement::bind(int i, long long v) { sqlite3_bind_int64(m_stmt, i, v); }

void Statement::bind(int i, const BindValue& v) {
  switch (v.kind) {
    case BindValue::kNull: sqlite3_bind_null(m_stmt, i); break;
    case BindValue::kInteger: sqlite3_bind_int64(m_stmt, i, v.integer); break;
    case BindValue::kReal: sqlite3_bind_double(m_stmt, i, v.real); break;
    case BindValue::kText:
      sqlite3_bind_text(m_stmt, i, v.bytes, static_cast<int>(v.size), SQLITE_STATIC);
      break;
    case BindValue::kBlob:
      // An empty blob is bound as a zero-length blob because a null pointer given to
      // sqlite3_bind_blob binds NULL instead.
      if (v.size == 0)
        sqlite3_bind_zeroblob(m_stmt, i, 0);
      else
        sqlite3_bind_blob(m_stmt, i, v.bytes, static_cast<int>(v.size), SQLITE_STATIC);
      break;
  }
}

// A NULL column, or any type not listed, leaves the default kNull.
BindValue Statement::get(int col) const {
  BindValue v;
  switch (sqlite3_column_type(m_stmt, col)) {
    case SQLITE_INTEGER:
      v.kind = BindValue::kInteger;
      v.integer = sqlite3_column_int64(m_stmt, col);
      break;
    case SQLITE_FLOAT:
      v.kind = BindValue::kReal;
      v.real = sqlite3_column_double(m_stmt, col);
      break;
    case SQLITE_TEXT:
      v.kind = BindValue::kText;
      v.bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
      v.size = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col));
      break;
    case SQLITE_BLOB:
      v.kind = BindValue::kBlob;
      v.bytes = static_cast<const char*>(sqlite3_column_blob(m_stmt, col));
      v.size = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col));
      break;
    default: break;
  }
  return v;
}

void Statement::bind(int i, double v) { sqlite3_bind_double(m_stmt, i, v); }

void Statement::bindNull(int i) { sqlite3_bind_null(m_stmt, i); }

void Statement::bindBlob(int i, std::vector<unsigned char> bytes) {
  auto& slot = m_blobs.at(static_cast<std::size_t>(i - 1));
  slot = std::move(bytes);
  if (slot.empty())
    sqlite3_bind_zeroblob(m_stmt, i, 0);
  else
    sqlite3_bind_blob(m_stmt, i, slot.data(), static_cast<int>(slot.size()), SQLITE_STATIC);
}

// Returns true for a row and false when done; any other code raises, and throwSqlite never
// returns.
bool Statement::step() {
  int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throwSqlite(m_db, rc, "query failed");
}

// The result is ignored; an error from the last step has already been raised there.
void Statement::reset() { sqlite3_reset(m_stmt); }

OdString Statement::getText(int col) const {
  const unsigned char* p = sqlite3_column_text(m_stmt, col);
  // SQL NULL reads as an empty string.
  if (!p) return OdString();
  return OdString::fromUtf8(reinterpret_cast<const char*>(p),
                            static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col)));
}

std::vector<unsigned char> Statement::getBlob(int col) const {
  const unsigned char* p = static_cast<const unsigned char*>(sqlite3_column_blob(m_stmt, col));
  int n = sqlite3_column_bytes(m_stmt, col);
  // NULL and empty blobs both give an empty vector.
  if (!p || n <= 0) return {};
  return std::vector<unsigned char>(p, p + n);
}

void execSql(sqlite3* db, const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  // The error text is freed at once; the message is taken from the connection, with only the first
  // 60 characters of the SQL.
  sqlite3_free(err);
  if (rc != SQLITE_OK) throwSqlite(db, rc, "cannot run \"" + sql.substr(0, 60) + "\"");
}

}  // namespace orvilib
