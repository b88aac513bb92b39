#pragma once
// LibraryReactor: the event hub between the domain library and the rest of the application.
// The host creates one (or an object of a derived class) and installs it with
// orvilib::LibraryManager::instance().setReactor(); the module reaches it only through
// instance(). It fans the domain library's notifications (saved, removal question, removed,
// modified) and the document library sets' notifications (primary copied, library closed)
// out to named handlers, in the ordinal order of their names (case-sensitive: "A" < "a" <
// "b"), never in registration order. A name occurs once per registry; adding under a taken
// name replaces the handler, removing an unknown name does nothing.
//
// The removal question and the removed notification are put per open drawing (docLibs):
// onRemove asks the OnRemove handlers for every drawing whose primary library is `lib`, and
// the first answer 1 (kRemoveObjected) decides; onRemoved tells the OnRemoved handlers once
// per open drawing.
//
// Dispatch catches nothing: a handler's exception ends the dispatch and reaches the caller
// (an empty std::function throws std::bad_function_call in its turn). The file
// notifications and the balloon hooks do nothing here; a derived reactor may report them.
// No lock: registration and dispatch run on the thread that works with libraries and
// drawings, never concurrently.
#include <functional>
#include <map>
#include <memory>

#include "od/OdString.h"
#include "ol_db/DocumentLibrariesReactor.h"
#include "ol_db/EDbType.h"
#include "ol_db/Export.h"
#include "orvilib/IdMapping.h"
#include "orvilib/Library.h"
#include "orvilib/Types.h"

class OdDbDatabase;

namespace ol_db {

class OL_DB_API LibraryReactor : public orvilib::Library::Reactor, public DocumentLibrariesReactor {
 public:
  using LibraryPtr = std::shared_ptr<const orvilib::Library>;
  using OnRemoveHandler =
      std::function<orvilib::RemoveResolution(const OdDbDatabase*, const orvilib::ObjectKey&)>;
  using OnRemovedHandler =
      std::function<void(const OdDbDatabase*, const LibraryPtr&, const orvilib::ObjectKey&)>;
  using OnSavedHandler = std::function<void(const LibraryPtr&, const orvilib::ObjectKey&)>;
  using OnModifiedHandler = std::function<void(const LibraryPtr&, orvilib::ObjectType)>;
  using OnPrimaryCopyHandler =
      std::function<void(OdDbDatabase*, const orvilib::Library*, const orvilib::IdMapping&)>;
  using OnClosedHandler = std::function<void(OdDbDatabase*, const orvilib::Library*)>;
  using OnReactorUnloadHandler = std::function<void()>;

  LibraryReactor();
  LibraryReactor(const LibraryReactor& other);
  LibraryReactor& operator=(const LibraryReactor& other);
  // Calls every OnReactorUnload handler once, in name order, with all registries intact (a
  // handler's exception is swallowed so that the others still run), then uninstalls this
  // reactor from the library manager if it is the installed one.
  ~LibraryReactor() override;

  // The reactor installed in the library manager if it is a LibraryReactor; else null.
  static LibraryReactor* instance();

  void addOnRemoveHandler(const OdString& name, OnRemoveHandler handler);
  void removeOnRemoveHandler(const OdString& name);
  void addOnRemovedHandler(const OdString& name, OnRemovedHandler handler);
  void removeOnRemovedHandler(const OdString& name);
  void addOnSavedHandler(const OdString& name, OnSavedHandler handler);
  void removeOnSavedHandler(const OdString& name);
  void addOnModifiedHandler(const OdString& name, OnModifiedHandler handler);
  void removeOnModifiedHandler(const OdString& name);
  void addOnPrimaryCopyHandler(const OdString& name, OnPrimaryCopyHandler handler);
  void removeOnPrimaryCopyHandler(const OdString& name);
  void addOnClosedHandler(const OdString& name, OnClosedHandler handler);
  void removeOnClosedHandler(const OdString& name);
  void addOnReactorUnloadHandler(const OdString& name, OnReactorUnloadHandler handler);
  void removeOnReactorUnloadHandler(const OdString& name);

  // ---- From the domain library.
  void onSaved(const LibraryPtr& lib, const orvilib::ObjectKey& key) override;
  // 1 as soon as an OnRemove handler answers 1 for a drawing whose primary is `lib`; else 0.
  orvilib::RemoveResolution onRemove(const LibraryPtr& lib, const orvilib::ObjectKey& key) override;
  void onRemoved(const LibraryPtr& lib, const orvilib::ObjectKey& key) override;
  void onModified(const LibraryPtr& lib, orvilib::ObjectType type) override;

  // ---- From the document library sets (DocumentLibrariesReactor.h).
  void onPrimaryCopy(OdDbDatabase* db, const orvilib::Library* previous,
                     const orvilib::IdMapping& mapping) override;
  void onClosed(OdDbDatabase* db, const orvilib::Library* lib) override;
  void onLibraryFileMissing(OdDbDatabase* db, const OdString& path, EDbType type) override;
  void onLibraryFileLoadingError(OdDbDatabase* db, const OdString& path, EDbType type) override;
  void onLibraryFileUnknownError(OdDbDatabase* db, const OdString& path, EDbType type) override;
  virtual void initBalloonNotificationHandler();
  virtual void unInitBalloonNotificationHandler();

 private:
  std::map<OdString, OnRemoveHandler> m_onRemove;
  std::map<OdString, OnRemovedHandler> m_onRemoved;
  std::map<OdString, OnSavedHandler> m_onSaved;
  std::map<OdString, OnModifiedHandler> m_onModified;
  std::map<OdString, OnPrimaryCopyHandler> m_onPrimaryCopy;
  std::map<OdString, OnClosedHandler> m_onClosed;
  std::map<OdString, OnReactorUnloadHandler> m_onReactorUnload;
};

}  // namespace ol_db
