/*
 * Keeps one map of named handlers per library notification and passes each notification on to
 * every handler in its map through forEachHandler. The add and remove methods edit those maps by
 * name, and the on… overrides forward their arguments unchanged. The object can be installed as
 * the library manager's reactor, and instance() finds it there. Its destructor first calls the
 * unload handlers and then uninstalls the reactor, but only when this object is the one installed.
 */
#include "ol_db/LibraryReactor.h"

#include "Dispatch.h"
#include "orvilib/LibraryManager.h"

namespace ol_db {
namespace {

template <class Map, class Handler>
void put(Map& m, const OdString& name, Handler&& handler) {
  // Indexing by name means that adding a second handler under a name already in use replaces the
  // first handler instead of adding another.
  m[name] = std::move(handler);
}

}  // namespace

LibraryReactor::LibraryReactor() = default;
// A copy gets its own copy of every handler map, but it is not installed with the library manager.
LibraryReactor::LibraryReactor(const LibraryReactor& other) = default;
LibraryReactor& LibraryReactor::operator=(const LibraryReactor& other) = default;

LibraryReactor::~LibraryReactor() {
  forEachHandler(m_onReactorUnload, [](const OnReactorUnloadHandler& h) {
    // Nothing may leave a destructor; the other handlers still hear the unload.
    try {
      h();
    } catch (...) {
    }
  });
  orvilib::LibraryManager& manager = orvilib::LibraryManager::instance();
  // The check keeps the destruction of a copy, or of a reactor already replaced, from uninstalling
  // the reactor that is installed now.
  if (manager.reactor() == this) manager.setReactor(nullptr);
}

LibraryReactor* LibraryReactor::instance() {
  // Null when no reactor is installed or when the installed reactor is not a LibraryReactor.
  return dynamic_cast<LibraryReactor*>(orvilib::LibraryManager::instance().reactor());
}

void LibraryReactor::addOnRemoveHandler(const OdString& name, OnRemoveHandler handler) {
  put(m_onRemove, name, handler);
}
void LibraryReactor::removeOnRemoveHandler(const OdString& name) { m_onRemove.erase(name); }
void LibraryReactor::addOnRemovedHandler(const OdString& name, OnRemovedHandler handler) {
  put(m_onRemoved, name, handler);
}
void LibraryReactor::removeOnRemovedHandler(const OdString& name) { m_onRemoved.erase(name); }
void LibraryReactor::addOnSavedHandler(const OdString& name, OnSavedHandler handler) {
  put(m_onSaved, name, handler);
}
void LibraryReactor::removeOnSavedHandler(const OdString& name) { m_onSaved.erase(name); }
void LibraryReactor::addOnModifiedHandler(const OdString& name, OnModifiedHandler handler) {
  put(m_onModified, name, handler);
}
void LibraryReactor::removeOnModifiedHandler(const OdString& name) { m_onModified.erase(name); }
void LibraryReactor::addOnPrimaryCopyHandler(const OdString& name, OnPrimaryCopyHandler handler) {
  put(m_onPrimaryCopy, name, handler);
}
void LibraryReactor::removeOnPrimaryCopyHandler(const OdString& name) {
  m_onPrimaryCopy.erase(name);
}
void LibraryReactor::addOnClosedHandler(const OdString& name, OnClosedHandler handler) {
  put(m_onClosed, name, handler);
}
void LibraryReactor::removeOnClosedHandler(const OdString& name) { m_onClosed.erase(name); }
void LibraryReactor::addOnReactorUnloadHandler(const OdString& name,
                                               OnReactorUnloadHandler handler) {
  put(m_onReactorUnload, name, handler);
}
void LibraryReactor::removeOnReactorUnloadHandler(const OdString& name) {
  m_onReactorUnload.erase(name);
}

void LibraryReactor::onSaved(const LibraryPtr& lib, const orvilib::ObjectKey& key) {
  forEachHandler(m_onSaved, [&](const OnSavedHandler& h) { h(lib, key); });
}

void LibraryReactor::onModified(const LibraryPtr& lib, orvilib::ObjectType type) {
  forEachHandler(m_onModified, [&](const OnModifiedHandler& h) { h(lib, type); });
}

void LibraryReactor::onPrimaryCopy(OdDbDatabase* db, const orvilib::Library* previous,
                                   const orvilib::IdMapping& mapping) {
  forEachHandler(m_onPrimaryCopy, [&](const OnPrimaryCopyHandler& h) { h(db, previous, mapping); });
}

void LibraryReactor::onClosed(OdDbDatabase* db, const orvilib::Library* lib) {
  forEachHandler(m_onClosed, [&](const OnClosedHandler& h) { h(db, lib); });
}

// These file-failure notifications and the balloon hooks are accepted here and do nothing.
void LibraryReactor::onLibraryFileMissing(OdDbDatabase*, const OdString&, EDbType) {}
void LibraryReactor::onLibraryFileLoadingError(OdDbDatabase*, const OdString&, EDbType) {}
void LibraryReactor::onLibraryFileUnknownError(OdDbDatabase*, const OdString&, EDbType) {}
void LibraryReactor::initBalloonNotificationHandler() {}
void LibraryReactor::unInitBalloonNotificationHandler() {}

}  // namespace ol_db
