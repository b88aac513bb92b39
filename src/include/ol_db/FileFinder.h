#pragma once
// Looks up files that a drawing refers to (library files). The host may install its own
// finder; the module installs a default one at initApp and removes it at uninitApp.
#include "od/OdString.h"
#include "ol_db/Export.h"

class OdDbDatabase;

namespace ol_db {

class OL_DB_API FileFinder {
 public:
  FileFinder() = default;
  FileFinder(const FileFinder&) = delete;
  FileFinder& operator=(const FileFinder&) = delete;

  // Looks `name` up for drawing `db`. The default looks for `name` itself, then for its
  // file name (base name and extension; '/' and '\' both separate folders) in the folder of
  // the drawing's file. True with `found` set to the path that exists; false with `found`
  // emptied when nothing exists. A null `name` or `db` gives false and leaves `found` alone.
  virtual bool findReferenceFile(OdString& found, const wchar_t* name, OdDbDatabase* db);
  virtual ~FileFinder();

  // The installed finder (not owned; null: none).
  static void setInstance(FileFinder* finder);
  static FileFinder* getInstance();

 private:
  static FileFinder* m_pInstance;
};

// The installed finder's findReferenceFile; false when no finder is installed.
OL_DB_API bool findReferenceFile(OdString& found, const wchar_t* name, OdDbDatabase* db);

}  // namespace ol_db
