// The removal notifications of the library reactor, put per open drawing.
#include "Dispatch.h"
#include "ol_db/DocumentLibrariesManager.h"
#include "ol_db/LibraryReactor.h"

namespace ol_db {

namespace {

// Visits every drawing's set under the registry's lock: other threads open and close
// drawings meanwhile.
template <class F>
bool forEachDrawing(F&& visit) {
  return DocumentLibrariesManager::instance().forEachSet(std::forward<F>(visit));
}

}  // namespace

orvilib::RemoveResolution LibraryReactor::onRemove(const LibraryPtr& lib,
                                                   const orvilib::ObjectKey& key) {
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
