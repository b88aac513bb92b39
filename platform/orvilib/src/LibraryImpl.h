#pragma once

// The inside of a Library: its connection, state, write transactions with their undo log
// and queued notifications. Shared by Library.cpp and the store.

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "Sqlite.h"
#include "orvilib/Library.h"

namespace orvilib {

class Store;

// The settings every library connection gets (LibraryManager.cpp). Raises on failure.
void configureConnection(sqlite3* db);

// A notification waiting for the outermost commit.
struct Notification {
  enum Kind { kSaved, kRemoved } kind;
  ObjectKey key;
  ZrSmartPtr<Object> object;  // the in-memory object that was stored or removed, if any
};

struct Library::Impl {
  explicit Impl(Library& lib);
  ~Impl();

  Library& self;
  std::string path;
  sqlite3* db = nullptr;
  bool readOnly = false;            // refuses writes
  bool connectionReadOnly = false;  // the file could only be opened for reading
  bool isNew = false;
  bool open = true;
  bool holdsMemvfs = false;  // one registration of the memvfs VFS, given back on close
  LibraryUnit unit = kMillimeter;
  int version = 0;
  mutable std::recursive_mutex mutex;
  std::unique_ptr<Store> store;

  // Write transactions: depth 0 means none. Each level remembers where its undo log and
  // notifications started.
  int depth = 0;
  struct Level {
    std::size_t undo;
    std::size_t notes;
    std::size_t types;
    bool savepoint;  // a nested level whose SAVEPOINT was issued
  };
  std::vector<Level> levels;
  std::vector<std::function<void()>> undo;
  std::vector<Notification> notes;
  std::vector<ObjectType> modifiedTypes;
  // ROLLBACK is prepared with BEGIN: a rollback after a failed allocation must not need
  // memory for its own statement.
  std::unique_ptr<Statement> beginStmt, commitStmt, rollbackStmt, savepointStmt, releaseStmt;
  // Why the connection was closed after a rollback that failed; reopened on next use.
  std::string lostConnection;

  // Raises when the library is closed, or when its connection, closed after a failed
  // rollback, cannot be opened again.
  void checkOpen();
  void checkWritable();
  // Opens a level. A nested level with `deferSavepoint` issues its SAVEPOINT only on
  // ensureSavepoint(): an operation that writes a single statement needs none (the
  // statement is atomic), and a savepoint makes SQLite copy every page it touches.
  void begin(bool deferSavepoint = false);
  // REQUIRES: nothing written since the current level began.
  void ensureSavepoint();
  void commit();
  // Never raises. When the transaction cannot be ended, the connection is closed, which
  // ends it (the next connection rolls the file's journal back), and is reopened now or
  // on next use; the reactor hears onRollbackFailed.
  void rollback();
  void close();
  // Records how to restore in-memory state if the transaction rolls back.
  void onRollback(std::function<void()> f) { undo.push_back(std::move(f)); }
  // Whether SQLite checks each stored reference (foreign keys), which it lets change only
  // outside a transaction; true when the setting is as asked. A connection that cannot
  // have the checks back is closed: the next one has them (configureConnection).
  bool enforceForeignKeys(bool on) noexcept;
  // Room for the undo entries and notifications of `objects` more objects, so that
  // recording them after a write does not allocate.
  void reserve(std::size_t objects = 1) {
    auto grow = [](auto& v, std::size_t n) {
      if (v.capacity() - v.size() < n) v.reserve(std::max(v.capacity() * 2, v.size() + n));
    };
    grow(undo, 4 * objects);
    grow(notes, 4 * objects);
    grow(modifiedTypes, 4);
  }
  // The change journal (Library::startJournal): (family type << 32 | id) of every object
  // written or removed; null when there is none.
  std::unique_ptr<std::unordered_set<std::uint64_t>> journal;
  // Records a change of object `id` of the family whose first class is `family`.
  void journalChange(ObjectType family, unsigned int id) {
    if (journal) journal->insert(static_cast<std::uint64_t>(family) << 32 | id);
  }
  // The same for an object of class `type` (any class of the family).
  void journalChangeOf(ObjectType type, unsigned int id);
  void noteSaved(const ObjectKey& key, const Object* inMemory);
  void noteRemoved(const ObjectKey& key, const Object* inMemory);
  void noteModified(ObjectType type);
  Library::Reactor& reactor() const;

 private:
  Statement& stmt(std::unique_ptr<Statement>& slot, const char* sql);
  void endTransaction();
  void dropConnection();
  void reconnect();
};

// A write transaction for the scope of one operation: commits when commit() is called,
// rolls back otherwise (an exception leaving the scope).
class WriteScope {
 public:
  explicit WriteScope(Library::Impl& impl, bool deferSavepoint = false) : m_impl(impl) {
    m_impl.checkWritable();
    m_impl.begin(deferSavepoint);
  }
  ~WriteScope() {
    if (!m_done) m_impl.rollback();
  }
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;
  void commit() {
    m_done = true;
    m_impl.commit();
  }
  void rollback() {
    m_done = true;
    m_impl.rollback();
  }

 private:
  Library::Impl& m_impl;
  bool m_done = false;
};

// The foreign-key checks off for one bulk load that opens the outermost transaction, and
// on again after it (declared before the load's WriteScope, so that its transaction has
// ended by then). Off only when `wanted` and possible.
class UncheckedReferences {
 public:
  UncheckedReferences(Library::Impl& impl, bool wanted)
      : m_impl(impl), m_off(wanted && impl.depth == 0 && impl.enforceForeignKeys(false)) {}
  ~UncheckedReferences() {
    if (m_off) m_impl.enforceForeignKeys(true);
  }
  UncheckedReferences(const UncheckedReferences&) = delete;
  UncheckedReferences& operator=(const UncheckedReferences&) = delete;
  explicit operator bool() const { return m_off; }

 private:
  Library::Impl& m_impl;
  const bool m_off;
};

}  // namespace orvilib
