#pragma once
// The process-wide registry of document library sets: docLibs(db) creates a drawing's set on
// first request (and attaches the registry to the drawing as a database reactor), and the
// drawing's goodbye deletes it. Lookups, insertions and erasures hold a recursive lock, so a
// handler that asks for another drawing's set while a set is being made does not deadlock;
// asking for the drawing whose set is being made gives that set. docLibs_begin/docLibs_end
// take no lock: walk them on the drawings' thread only.
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "od/DbDatabase.h"
#include "ol_db/DocumentLibraries.h"
#include "ol_db/Export.h"

namespace ol_db {

class OL_DB_API DocumentLibrariesManager : public OdDbDatabaseReactor {
 public:
  using Map = std::map<const OdDbDatabase*, DocumentLibraries*>;

  // The one registry (made when the module is loaded).
  static DocumentLibrariesManager& instance();

  // The set of `db`, created on first request; null for a null drawing. orvilib::Exception
  // from the first refresh passes on (no set is kept then).
  DocumentLibraries* docLibs(OdDbDatabase* db);
  void goodbye(const OdDbDatabase* db) override;

  Map::const_iterator begin() const { return m_sets.begin(); }
  Map::const_iterator end() const { return m_sets.end(); }
  // The first entry after drawing `db` (for walks whose steps may add or remove drawings).
  Map::const_iterator after(const OdDbDatabase* db) const { return m_sets.upper_bound(db); }

  // Visits the (drawing, set) pairs in drawing order under the registry's lock, held for
  // the whole walk, so that other threads neither add nor delete sets meanwhile; `visit` may
  // open and close drawings on this thread (the walk goes on after the drawing just
  // visited). What `visit` reads of another drawing's set must be safe to read from another
  // thread (DocumentLibraries::primary() const is). Stops when `visit` returns true and
  // says whether it did. Any thread.
  bool forEachSet(
      const std::function<bool(const OdDbDatabase*, const DocumentLibraries*)>& visit) const;

  DocumentLibrariesManager(const DocumentLibrariesManager&) = delete;
  DocumentLibrariesManager& operator=(const DocumentLibrariesManager&) = delete;

 protected:
  // The one instance is a static OdStaticRxObject<DocumentLibrariesManager>.
  DocumentLibrariesManager();
  // Detaches from the drawings still registered and deletes their sets.
  ~DocumentLibrariesManager() override;

 private:
  mutable std::recursive_mutex m_mutex;
  Map m_sets;
};

OL_DB_API DocumentLibraries* docLibs(OdDbDatabase* db);
OL_DB_API const DocumentLibraries* docLibs(const OdDbDatabase* db);
// The registry's (drawing, set) pairs in drawing-pointer order.
OL_DB_API DocumentLibrariesManager::Map::const_iterator docLibs_begin();
OL_DB_API DocumentLibrariesManager::Map::const_iterator docLibs_end();

// The drawing's primary (domain library or wrapper); empty without a set. `create` as in
// DocumentLibraries::primary(bool).
OL_DB_API std::shared_ptr<const orvilib::Library> getPrimary(const OdDbDatabase* db);
OL_DB_API std::shared_ptr<orvilib::Library> getPrimary(OdDbDatabase* db, bool create);
OL_DB_API std::shared_ptr<const Library> getPrimaryLibrary(const OdDbDatabase* db);
OL_DB_API std::shared_ptr<Library> getPrimaryLibrary(OdDbDatabase* db, bool create);
OL_DB_API std::shared_ptr<const Library> getLibrary(const OdDbDatabase* db);
OL_DB_API std::shared_ptr<Library> getLibrary(OdDbDatabase* db, bool create);

}  // namespace ol_db
