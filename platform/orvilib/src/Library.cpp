/*
 * Implements Library over one SQLite connection held in Impl, guarded by a recursive mutex. Writes
 * nest in levels: the outermost starts BEGIN IMMEDIATE, and inner ones open the savepoint "orvi",
 * now or later through ensureSavepoint. Each level marks the lengths of the undo actions,
 * notifications and modified types, so rolling it back cuts them to those marks. Only the
 * outermost commit hands the notifications and types to the store. A rollback that fails closes
 * and reopens the connection. The optional journal collects the keys saved or removed.
 */
#include "orvilib/Library.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "LibraryImpl.h"
#include "Schema.h"
#include "Store.h"
#include "orvilib/LibraryManager.h"
#include "orvilib/MemFs.h"
#include "orvilib/memvfs.h"
#include "orvilib/PropertyModel.h"

namespace orvilib {

// ---------------------------------------------------------------------------------------
// Impl: state, write transactions, notifications

Library::Impl::Impl(Library& lib) : self(lib) {}

Library::Impl::~Impl() { close(); }

// db is null after dropConnection, so a lost connection is reopened here on next use, and raises
// until that succeeds.
void Library::Impl::checkOpen() {
  if (!open) throw Exception("library " + path + " is closed");
  if (!db) reconnect();
}

// Runs checkOpen first, so a dropped connection is reopened before the read-only test.
void Library::Impl::checkWritable() {
  checkOpen();
  if (readOnly || connectionReadOnly) throw Exception("library " + path + " is read-only");
}

// Prepares on first use and keeps the statement. dropConnection resets every slot, because
// statements belong to the connection they were prepared on.
Statement& Library::Impl::stmt(std::unique_ptr<Statement>& slot, const char* sql) {
  if (!slot) slot = std::make_unique<Statement>(db, sql);
  return *slot;
}

// Example: at depth 0 this runs BEGIN, pushes a level without a savepoint and sets depth to 1. A
// following begin(false) runs SAVEPOINT, pushes a level with savepoint true and sets depth to 2.
// begin(true) at depth 1 pushes a level with no savepoint.
void Library::Impl::begin(bool deferSavepoint) {
  const bool savepoint = depth > 0 && !deferSavepoint;
  // Prepares ROLLBACK before the transaction starts, so that ending it later finds the statement
  // ready.
  if (depth == 0) stmt(rollbackStmt, "ROLLBACK");
  if (depth == 0 || savepoint) {
    Statement& s =
        depth == 0 ? stmt(beginStmt, "BEGIN IMMEDIATE") : stmt(savepointStmt, "SAVEPOINT orvi");
    Statement::Use use(s);
    s.run();
  }
  levels.push_back(Level{undo.size(), notes.size(), modifiedTypes.size(), savepoint});
  ++depth;
}

// The outermost level needs no savepoint, since ROLLBACK ends it. A deferred inner level gets its
// savepoint here, once only.
void Library::Impl::ensureSavepoint() {
  if (depth <= 1 || levels.back().savepoint) return;
  Statement& s = stmt(savepointStmt, "SAVEPOINT orvi");
  Statement::Use use(s);
  s.run();
  levels.back().savepoint = true;
}

// An inner level releases its savepoint and pops. Its undo actions and notifications stay for the
// enclosing level to commit or roll back. On a failed RELEASE or COMMIT the level is rolled back
// before the exception goes on.
void Library::Impl::commit() {
  if (depth == 0) return;
  if (depth > 1) {
    // Every level names its savepoint "orvi"; SQLite resolves a name to the most recent savepoint
    // of that name, which is this level's.
    if (levels.back().savepoint) {
      Statement& s = stmt(releaseStmt, "RELEASE orvi");
      try {
        Statement::Use use(s);
        s.run();
      } catch (...) {
        rollback();
        throw;
      }
    }
    levels.pop_back();
    --depth;
    return;
  }
  try {
    Statement& s = stmt(commitStmt, "COMMIT");
    Statement::Use use(s);
    s.run();
  } catch (...) {
    rollback();
    throw;
  }
  levels.clear();
  depth = 0;
  undo.clear();
  // Swaps the lists out, so that notes and modifiedTypes are already empty when delivery runs.
  std::vector<Notification> n;
  std::vector<ObjectType> t;
  n.swap(notes);
  t.swap(modifiedTypes);
  if (store && (!n.empty() || !t.empty())) store->deliver(n, t);
}

// Pops one level. Undo actions run newest first, and an exception from one is swallowed so that
// the rest still run. A level without a savepoint rolls back only its undo actions and lists, not
// SQL.
void Library::Impl::rollback() {
  if (depth == 0) return;
  const Level level = levels.back();
  levels.pop_back();
  --depth;
  if (depth == 0) {
    endTransaction();
  } else if (level.savepoint) {
    // ROLLBACK TO leaves the savepoint on the stack; RELEASE then removes it. Their errors are not
    // checked.
    sqlite3_exec(db, "ROLLBACK TO orvi", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "RELEASE orvi", nullptr, nullptr, nullptr);
  }
  while (undo.size() > level.undo) {
    std::function<void()> f = std::move(undo.back());
    undo.pop_back();
    try {
      f();
    } catch (...) {
    }
  }
  notes.resize(level.notes);
  modifiedTypes.resize(level.types);
}

// The open flag makes a second call do nothing. The memvfs is unregistered only when this library
// registered it.
void Library::Impl::close() {
  if (!open) return;
  while (depth > 0) rollback();
  dropConnection();
  store.reset();
  open = false;
  if (holdsMemvfs) {
    holdsMemvfs = false;
    unregister_memvfs();
  }
}

void Library::Impl::endTransaction() {
  // SQLite may have ended the transaction itself (a full disk, no memory): then ROLLBACK
  // fails and there is nothing to do. A failure with the transaction still open is
  // tried again, since it may have been a passing one.
  std::string cause = "unknown error";
  // Stops as soon as autocommit shows that no transaction is open, after at most three tries.
  for (int attempt = 0; attempt < 3 && !sqlite3_get_autocommit(db); ++attempt) {
    try {
      Statement& s = stmt(rollbackStmt, "ROLLBACK");
      Statement::Use use(s);
      s.run();
    } catch (const std::exception& e) {
      cause = e.what();
    } catch (...) {
    }
  }
  if (sqlite3_get_autocommit(db)) return;
  // Left open, the transaction would show its partial write and refuse every later one.
  // Closing the connection ends it; the file's journal is rolled back by the connection
  // that opens it next.
  lostConnection = "its connection was closed after a rollback failed (" + cause + ")";
  // Built before reconnect, which clears lostConnection when it succeeds.
  const std::string what = "library " + path + ": " + lostConnection;
  dropConnection();
  try {
    reconnect();
  } catch (...) {
    // Tried again on next use, which raises until it succeeds.
  }
  // The lock fails once no shared_ptr owns the library, as during destruction through ~Impl; then
  // the reactor is not told. An exception from the reactor is swallowed.
  if (std::shared_ptr<Library> lib = self.weak_from_this().lock()) {
    try {
      reactor().onRollbackFailed(lib, what);
    } catch (...) {
    }
  }
}

// The store is detached and the cached statements are reset before the connection they were
// prepared on is closed.
void Library::Impl::dropConnection() {
  if (store) store->useConnection(nullptr);
  beginStmt.reset();
  commitStmt.reset();
  rollbackStmt.reset();
  savepointStmt.reset();
  releaseStmt.reset();
  sqlite3_close_v2(db);
  db = nullptr;
}

// Changes the setting only outside a transaction; otherwise now stays -1 and the call returns
// false. Example: on is true inside a transaction, so now is -1, not 1; the connection is dropped,
// so no later write runs unchecked. A failure to turn checks off only returns false.
bool Library::Impl::enforceForeignKeys(bool on) noexcept {
  int now = -1;
  if (db && sqlite3_get_autocommit(db))
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, on ? 1 : 0, &now);
  if (now == (on ? 1 : 0)) return true;
  if (on && db) {
    lostConnection = "its connection was closed: it could not check references again";
    dropConnection();
  }
  return false;
}

// Opens the same path read-write, through the memvfs when this library holds it. On failure the
// handle is closed, since open may return one even on error. The exception quotes why the old
// connection was lost.
void Library::Impl::reconnect() {
  sqlite3* fresh = nullptr;
  try {
    const int rc = sqlite3_open_v2(
        path.c_str(), &fresh, SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX,
        holdsMemvfs ? kMemvfsName : nullptr);
    if (rc != SQLITE_OK) throwSqlite(fresh, rc, "cannot open it");
    configureConnection(fresh);
  } catch (const std::exception& e) {
    sqlite3_close_v2(fresh);
    throw Exception("library " + path + " is unavailable: " + lostConnection +
                    ", and reopening it failed: " + e.what());
  }
  db = fresh;
  store->useConnection(db);
  lostConnection.clear();
}

// Does nothing without a journal or for an unregistered type. Entries go under the family's root
// type.
void Library::Impl::journalChangeOf(ObjectType type, unsigned int id) {
  if (!journal) return;
  if (const ClassInfo* cls = ClassInfo::find(type)) journalChange(cls->root().type(), id);
}

// Always journals. A notification is queued only when the object has reactors or a global reactor
// is set, and it keeps the object only in the first case.
void Library::Impl::noteSaved(const ObjectKey& key, const Object* inMemory) {
  journalChangeOf(key.type, key.id);
  const bool tell = Store::hasReactors(inMemory);
  if (!tell && !LibraryManager::instance().reactor()) return;
  notes.push_back(Notification{Notification::kSaved, key,
                               tell ? ZrSmartPtr<Object>(const_cast<Object*>(inMemory)) : nullptr});
}

void Library::Impl::noteRemoved(const ObjectKey& key, const Object* inMemory) {
  journalChangeOf(key.type, key.id);
  const bool tell = Store::hasReactors(inMemory);
  if (!tell && !LibraryManager::instance().reactor()) return;
  notes.push_back(Notification{Notification::kRemoved, key,
                               tell ? ZrSmartPtr<Object>(const_cast<Object*>(inMemory)) : nullptr});
}

// Lists each type once per transaction.
void Library::Impl::noteModified(ObjectType type) {
  if (!LibraryManager::instance().reactor()) return;
  for (ObjectType t : modifiedTypes)
    if (t == type) return;
  modifiedTypes.push_back(type);
}

// Falls back to a static base Reactor whose handlers do nothing, or agree to the removal.
Library::Reactor& Library::Impl::reactor() const {
  static Library::Reactor s_base;
  Library::Reactor* r = LibraryManager::instance().reactor();
  return r ? *r : s_base;
}

// ---------------------------------------------------------------------------------------
// Reactor defaults

Library::Reactor::~Reactor() = default;
void Library::Reactor::onSaved(const std::shared_ptr<const Library>&, const ObjectKey&) {}
RemoveResolution Library::Reactor::onRemove(const std::shared_ptr<const Library>&,
                                            const ObjectKey&) {
  return kRemoveAgreed;
}
void Library::Reactor::onRemoved(const std::shared_ptr<const Library>&, const ObjectKey&) {}
void Library::Reactor::onModified(const std::shared_ptr<const Library>&, ObjectType) {}
void Library::Reactor::onRollbackFailed(const std::shared_ptr<const Library>&, const std::string&) {
}
NotUniqueResolution Library::Reactor::onNotUnique(const std::shared_ptr<const Library>& lib,
                                                  const ObjectKey& existing,
                                                  const Object& incoming) {
  std::string name;
  // With several text key fields the last one names the object; with none the quoted name is
  // empty.
  for (const Field* f : incoming.classInfo().keyFields())
    if (f->kind == FieldKind::kText) name = fieldValue<OdString>(incoming, *f).toUtf8();
  throw ObjectNotUnique(std::string(incoming.classInfo().name()) + " \"" + name +
                            "\" is not unique in library " + (lib ? lib->path() : std::string()),
                        existing);
}

// ---------------------------------------------------------------------------------------
// Transaction

Library::Transaction::Transaction(Library& lib) : m_lib(lib) {
  // The mutex stays held for the whole transaction and is released in the destructor. If opening
  // fails, it is released here, since the destructor will not run.
  m_lib.m_impl->mutex.lock();
  try {
    m_lib.m_impl->checkWritable();
    m_lib.m_impl->begin();
  } catch (...) {
    m_lib.m_impl->mutex.unlock();
    throw;
  }
}

Library::Transaction::~Transaction() {
  // After close, the transaction has already been rolled back.
  if (!m_done && m_lib.m_impl->open) m_lib.m_impl->rollback();
  m_lib.m_impl->mutex.unlock();
}

void Library::Transaction::commit() {
  if (m_done) throw Exception("transaction committed twice");
  // Set before committing, so that a failed commit, which Impl::commit already rolled back, is not
  // rolled back again by the destructor.
  m_done = true;
  m_lib.m_impl->checkOpen();
  m_lib.m_impl->commit();
}

// ---------------------------------------------------------------------------------------
// Library

Library::Library() : m_impl(std::make_unique<Impl>(*this)) {}

Library::~Library() = default;

using Lock = std::lock_guard<std::recursive_mutex>;

ZrSmartPtr<Object> Library::getObject(const ClassInfo& cls, unsigned int id) const {
  Lock lock(m_impl->mutex);
  m_impl->checkOpen();
  return m_impl->store->load(cls, id);
}

ZrSmartPtr<Object> Library::getObject(const ClassInfo& cls, const detail::LookupKey& key) const {
  Lock lock(m_impl->mutex);
  m_impl->checkOpen();
  return m_impl->store->loadByKey(cls, key);
}

void Library::getObjects(const ClassInfo& cls, const Criteria& criteria,
                         std::vector<ZrSmartPtr<Object>>& out) const {
  Lock lock(m_impl->mutex);
  m_impl->checkOpen();
  m_impl->store->loadAll(cls, criteria, out);
}

ZrSmartPtr<Object> Library::saveObject(const Object& obj, IdMapping* mapping) {
  Lock lock(m_impl->mutex);
  WriteScope scope(*m_impl, true);
  ZrSmartPtr<Object> stored = m_impl->store->save(obj, mapping);
  scope.commit();
  return stored;
}

RemoveResult Library::removeObject(const Object& obj, const RemoveHandler& handler) {
  Lock lock(m_impl->mutex);
  // Checked before the ownership test, so a closed or read-only library raises rather than
  // answering kNotFound.
  m_impl->checkWritable();
  if (!obj.belongsTo(this)) return kNotFound;
  WriteScope scope(*m_impl);
  Store::FamilyIds removed;
  RemoveResult r = m_impl->store->remove(obj.objectKey(), handler, {}, removed, &obj);
  // Any result but kRemoved undoes the attempt.
  if (r == kRemoved)
    scope.commit();
  else
    scope.rollback();
  return r;
}

void Library::remove(const std::set<ObjectKey>& keys, std::map<ObjectKey, RemoveResult>& results,
                     const RemoveHandler& handler) {
  Lock lock(m_impl->mutex);
  WriteScope outer(*m_impl);
  // Every removal sees the family ids of all the keys, and `removed` gathers what each removal
  // took. Each key runs in its own inner scope, so a refused key undoes only its own work. The
  // outer scope commits whatever succeeded.
  const Store::FamilyIds together = Store::familyIds(keys);
  Store::FamilyIds removed;
  for (const ObjectKey& key : keys) {
    WriteScope inner(*m_impl);
    RemoveResult r = m_impl->store->remove(key, handler, together, removed, nullptr);
    if (r == kRemoved)
      inner.commit();
    else
      inner.rollback();
    results[key] = r;
  }
  outer.commit();
}

const std::string& Library::path() const { return m_impl->path; }

bool Library::isReadOnly() const {
  Lock lock(m_impl->mutex);
  return m_impl->readOnly || m_impl->connectionReadOnly;
}

bool Library::isNew() const { return m_impl->isNew; }

LibraryUnit Library::unit() const { return m_impl->unit; }

int Library::schemaVersion() const { return m_impl->version; }

int Library::currentSchemaVersion() { return schema::kVersion; }

void Library::startJournal() {
  Lock lock(m_impl->mutex);
  m_impl->checkOpen();
  // Replaces any journal with an empty one, and only between transactions.
  if (m_impl->depth != 0)
    throw Exception("cannot start the change journal of library " + path() +
                    " inside a transaction");
  m_impl->journal = std::make_unique<std::unordered_set<std::uint64_t>>();
}

bool Library::startJournalIfSameAs(const std::string& base) {
  Lock lock(m_impl->mutex);
  m_impl->checkOpen();
  // Only a memvfs file can be compared with base; a missing file, the same file or a different
  // size gives false.
  if (m_impl->depth != 0 || !isMemvfsPath(m_impl->path)) return false;
  std::shared_ptr<MemFile> a = MemFs::instance().open(memvfsName(m_impl->path), false);
  std::shared_ptr<MemFile> b = MemFs::instance().open(base, false);
  if (!a || !b || a == b || a->size() != b->size()) return false;
  const std::uint64_t size = a->size();
  std::uint64_t done = 0;
  // Example: blocksize 4096 and size 10000 give blocks of 4096, 4096 and 1808 bytes.
  for (std::size_t i = 0; done < size; ++i) {
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(a->blocksize(), size - done));
    const unsigned char* x = a->rawBlock(i);
    const unsigned char* y = b->rawBlock(i);
    // A block without storage reads as zeros.
    auto zeros = [n](const unsigned char* p) {
      return std::all_of(p, p + n, [](unsigned char c) { return c == 0; });
    };
    // Two stored blocks must match byte for byte. A block stored on one side only must be all
    // zeros. Two unstored blocks are equal.
    if (x && y ? std::memcmp(x, y, n) != 0 : (x || y) && !zeros(x ? x : y)) return false;
    done += n;
  }
  m_impl->journal = std::make_unique<std::unordered_set<std::uint64_t>>();
  return true;
}

void Library::endJournal() {
  Lock lock(m_impl->mutex);
  m_impl->journal.reset();
}

bool Library::hasJournal() const {
  Lock lock(m_impl->mutex);
  return m_impl->journal != nullptr;
}

std::vector<ObjectKey> Library::journal() const {
  std::vector<std::uint64_t> entries;
  {
    Lock lock(m_impl->mutex);
    if (!m_impl->journal) return {};
    // Copies under the lock; sorting and decoding run after it is released.
    entries.assign(m_impl->journal->begin(), m_impl->journal->end());
  }
  std::sort(entries.begin(), entries.end());
  std::vector<ObjectKey> keys;
  keys.reserve(entries.size());
  for (std::uint64_t e : entries)
    keys.emplace_back(static_cast<ObjectType>(e >> 32), static_cast<unsigned int>(e & 0xffffffffu));
  return keys;
}

void Library::replaceContent(const Library& source, bool journalSource) {
  if (&source == this) return;
  // scoped_lock takes both mutexes without deadlocking against a copy in the other direction.
  std::scoped_lock lock(m_impl->mutex, source.m_impl->mutex);
  m_impl->checkWritable();
  source.m_impl->checkOpen();
  if (m_impl->depth != 0)
    throw Exception("cannot replace the content of library " + path() + " inside a transaction");
  // Whatever the copy ends in, the journal no longer describes this library against its base.
  m_impl->journal.reset();
  sqlite3_backup* backup = sqlite3_backup_init(m_impl->db, "main", source.m_impl->db, "main");
  if (!backup)
    throwSqlite(m_impl->db, sqlite3_errcode(m_impl->db),
                "cannot copy library " + source.path() + " into " + path());
  // The source's lock is taken in the step; a writer elsewhere may hold it a moment.
  const auto deadline = std::chrono::steady_clock::now() + LibraryManager::instance().busyTimeout();
  int rc = SQLITE_OK;
  for (;;) {
    // -1 copies every page in one step.
    rc = sqlite3_backup_step(backup, -1);
    if (rc == SQLITE_DONE) break;
    if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    break;
  }
  sqlite3_backup_finish(backup);  // rolls the destination back unless done
  if (rc == SQLITE_DONE) {
    // The source's mutex is already held; it is recursive, so startJournal can take it again.
    if (journalSource) const_cast<Library&>(source).startJournal();
    return;
  }
  const std::string what =
      "cannot copy library " + source.path() + " into " + path() + ": " + sqlite3_errstr(rc);
  // Lock conflicts that outlast the busy timeout raise Busy; other failures raise Exception.
  if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) throw Busy(what);
  throw Exception(what);
}

bool Library::isOpen() const {
  Lock lock(m_impl->mutex);
  return m_impl->open;
}

namespace {
OdString readMeta(Library::Impl& impl, const char* key) {
  Statement& s = impl.store->sql("SELECT \"value\" FROM \"meta\" WHERE \"key\" = ?");
  Statement::Use use(s);
  s.bindUtf8(1, key);
  // A missing key gives an empty string.
  return s.step() ? s.getText(0) : OdString();
}

void writeMeta(Library::Impl& impl, const char* key, const OdString& value) {
  WriteScope scope(impl);
  {
    Statement& s =
        impl.store->sql("INSERT OR REPLACE INTO \"meta\"(\"key\", \"value\") VALUES(?, ?)");
    Statement::Use use(s);
    s.bindUtf8(1, key);
    s.bind(2, value);
    s.run();
  }
  scope.commit();
}
}  // namespace

OdString Library::name() const {
  Lock lock(m_impl->mutex);
  m_impl->checkOpen();
  return readMeta(*m_impl, "name");
}

OdString Library::region() const {
  Lock lock(m_impl->mutex);
  m_impl->checkOpen();
  return readMeta(*m_impl, "region");
}

void Library::region(const OdString& text) {
  Lock lock(m_impl->mutex);
  writeMeta(*m_impl, "region", text);
}

OdString Library::locale() const {
  Lock lock(m_impl->mutex);
  m_impl->checkOpen();
  return readMeta(*m_impl, "locale");
}

void Library::locale(const OdString& text) {
  Lock lock(m_impl->mutex);
  writeMeta(*m_impl, "locale", text);
}

ZrSmartPtr<Unit> Library::defaultUnit(const OdString& measure) const {
  Lock lock(m_impl->mutex);
  m_impl->checkOpen();
  unsigned int unitId = 0;
  {
    Statement& s = m_impl->store->sql(
        "SELECT d.\"unit\" FROM \"default_unit\" d JOIN \"measure\" m ON m.\"id\" = d.\"measure\" "
        "WHERE m.\"name\" = ?");
    Statement::Use use(s);
    s.bind(1, measure);
    // No default for the measure gives a null unit.
    if (!s.step()) return ZrSmartPtr<Unit>();
    unitId = static_cast<unsigned int>(s.getInt(0));
  }
  return detail::downcast<Unit>(m_impl->store->load(Unit::staticClassInfo(), unitId));
}

void Library::setDefaultUnit(const ZrSmartPtr<Unit>& unit) {
  if (!unit) throw Exception("no unit given");
  Lock lock(m_impl->mutex);
  WriteScope scope(*m_impl);
  // Saves the unit first, and uses the id it has in this library.
  ZrSmartPtr<Object> stored = m_impl->store->save(*unit, nullptr);
  long long measure = 0;
  {
    Statement& s = m_impl->store->sql("SELECT \"measure\" FROM \"unit\" WHERE \"id\" = ?");
    Statement::Use use(s);
    s.bind(1, static_cast<long long>(stored->id()));
    // Without a unit row, measure stays 0.
    if (s.step()) measure = s.getInt(0);
  }
  {
    Statement& s = m_impl->store->sql(
        "INSERT OR REPLACE INTO \"default_unit\"(\"measure\", \"unit\") VALUES(?, ?)");
    Statement::Use use(s);
    s.bind(1, measure);
    s.bind(2, static_cast<long long>(stored->id()));
    s.run();
  }
  scope.commit();
}

std::set<ObjectType> Library::allTypes() {
  std::set<ObjectType> types;
  // Every registered class, whether or not the library stores any of its objects.
  for (const ClassInfo* c : ClassInfo::all()) types.insert(c->type());
  return types;
}

}  // namespace orvilib
