/*
 * Keeps one DocumentLibraries set per drawing in an ordered map keyed by the database. docLibs()
 * makes a set on first request and registers the registry as a reactor on that drawing; goodbye()
 * takes the set out and deletes it. The free functions below all go through instance(), so every
 * caller shares the same sets. A recursive mutex guards the map, because a set's refresh or a
 * visitor may ask for a drawing's set again on the same thread.
 */
#include "ol_db/DocumentLibrariesManager.h"

#include "orvilib/LibraryManager.h"

namespace ol_db {
namespace {

// Made when the module is loaded, before its entry runs.
OdStaticRxObject<DocumentLibrariesManager> s_registry;

}  // namespace

DocumentLibrariesManager& DocumentLibrariesManager::instance() { return s_registry; }

DocumentLibrariesManager::DocumentLibrariesManager() = default;

DocumentLibrariesManager::~DocumentLibrariesManager() {
  // Drawings that outlive the module: forget them so they never call back into it.
  for (auto& entry : m_sets) {
    entry.first->removeReactor(this);
    delete entry.second;
  }
  m_sets.clear();
}

DocumentLibraries* DocumentLibrariesManager::docLibs(OdDbDatabase* db) {
  if (!db) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto it = m_sets.find(db);
  if (it != m_sets.end()) return it->second;
  // Registered before its first refresh, so that a handler raised by that refresh which asks
  // for this drawing gets this set instead of building another one.
  auto* set = new DocumentLibraries(orvilib::LibraryManager::instance(), db,
                                    DocumentLibraries::NoRefresh());
  m_sets[db] = set;
  db->addReactor(this);
  try {
    // Runs while the lock is held; on any exception the drawing is unregistered and the set
    // deleted before rethrowing, so a later call starts again from scratch.
    set->refresh();
  } catch (...) {
    m_sets.erase(db);
    db->removeReactor(this);
    delete set;
    throw;
  }
  return set;
}

void DocumentLibrariesManager::goodbye(const OdDbDatabase* db) {
  DocumentLibraries* set = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = m_sets.find(db);
    if (it == m_sets.end()) return;
    set = it->second;
    m_sets.erase(it);
  }
  // Deleted after the lock is released, so the set's destruction runs outside the registry mutex.
  delete set;
}

bool DocumentLibrariesManager::forEachSet(
    const std::function<bool(const OdDbDatabase*, const DocumentLibraries*)>& visit) const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto it = m_sets.begin();
  while (it != m_sets.end()) {
    const OdDbDatabase* db = it->first;
    if (it->second && visit(db, it->second)) return true;
    // Resumes from the next key rather than ++it, so the walk goes on even if visit added or
    // erased entries, this one included.
    it = m_sets.upper_bound(db);
  }
  return false;
}

DocumentLibraries* docLibs(OdDbDatabase* db) {
  return DocumentLibrariesManager::instance().docLibs(db);
}

const DocumentLibraries* docLibs(const OdDbDatabase* db) {
  // A const lookup may still build and register a set, hence the cast.
  return DocumentLibrariesManager::instance().docLibs(const_cast<OdDbDatabase*>(db));
}

DocumentLibrariesManager::Map::const_iterator docLibs_begin() {
  return DocumentLibrariesManager::instance().begin();
}
DocumentLibrariesManager::Map::const_iterator docLibs_end() {
  return DocumentLibrariesManager::instance().end();
}

std::shared_ptr<const orvilib::Library> getPrimary(const OdDbDatabase* db) {
  const DocumentLibraries* set = docLibs(db);
  return set ? set->primary() : nullptr;
}

std::shared_ptr<orvilib::Library> getPrimary(OdDbDatabase* db, bool create) {
  DocumentLibraries* set = docLibs(db);
  return set ? set->primary(create) : nullptr;
}

std::shared_ptr<const Library> getPrimaryLibrary(const OdDbDatabase* db) {
  const DocumentLibraries* set = docLibs(db);
  return set ? set->primaryLibrary() : nullptr;
}

std::shared_ptr<Library> getPrimaryLibrary(OdDbDatabase* db, bool create) {
  DocumentLibraries* set = docLibs(db);
  return set ? set->primaryLibrary(create) : nullptr;
}

std::shared_ptr<const Library> getLibrary(const OdDbDatabase* db) { return getPrimaryLibrary(db); }
std::shared_ptr<Library> getLibrary(OdDbDatabase* db, bool create) {
  return getPrimaryLibrary(db, create);
}

}  // namespace ol_db
