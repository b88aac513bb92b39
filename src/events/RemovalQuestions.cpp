// The removal notifications of the library reactor, put per open drawing.
#include "Dispatch.h"
#include "ol_db/DocumentLibrariesManager.h"
#include "ol_db/LibraryReactor.h"

namespace ol_db {

namespace {

// Visits the registry's (drawing, set) pairs in its order; a step may open or close drawings
// (the walk goes on after the drawing just visited). Stops when `visit` returns true.
template <class F>
bool forEachDrawing(F&& visit) {
  const DocumentLibrariesManager& registry = DocumentLibrariesManager::instance();
  auto it = registry.begin();
  while (it != registry.end()) {
    const OdDbDatabase* db = it->first;
    if (it->second && visit(db, static_cast<const DocumentLibraries*>(it->second))) return true;
    it = registry.after(db);
  }
  return false;
}

}  // namespace

orvilib::RemoveResolution LibraryReactor::onRemove(const LibraryPtr& lib, const orvilib::ObjectKey& key) {
  const bool objected = forEachDrawing([&](const OdDbDatabase* db, const DocumentLibraries* set) {
    const std::shared_ptr<const orvilib::Library> primary = set->primary();
    if (!primary || primary.get() != lib.get()) return false;
    return forEachHandlerUntil(m_onRemove, [&](const OnRemoveHandler& h) {
      return h(db, key) == orvilib::kRemoveObjected;
    });
  });
  return objected ? orvilib::kRemoveObjected : orvilib::kRemoveAgreed;
}

void LibraryReactor::onRemoved(const LibraryPtr& lib, const orvilib::ObjectKey& key) {
  forEachDrawing([&](const OdDbDatabase* db, const DocumentLibraries*) {
    forEachHandler(m_onRemoved, [&](const OnRemovedHandler& h) { h(db, lib, key); });
    return false;
  });
}

}  // namespace ol_db
