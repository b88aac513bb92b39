#include "ol_db/FileFinder.h"

#include <unistd.h>

#include <string>

#include "od/DbDatabase.h"

namespace ol_db {

namespace {

bool accessible(const OdString& path) {
  return !path.isEmpty() && ::access(path.toUtf8().c_str(), F_OK) == 0;
}

// The file name (base name and extension) of a reference. Drawings made on Windows record
// paths with backslashes, so both separators end a folder here.
OdString referenceFileName(const OdString& name) {
  int cut = -1;
  for (int i = 0; i < name.getLength(); ++i) {
    const OdChar c = name.getAt(i);
    if (c == L'/' || c == L'\\') cut = i;
  }
  return name.mid(cut + 1);
}

// The folder of the drawing's file, with its trailing separator ("" for a bare file name).
OdString drawingFolder(const OdString& drawingFile) {
  return drawingFile.left(drawingFile.reverseFind(L'/') + 1);
}

}  // namespace

FileFinder* FileFinder::m_pInstance = nullptr;

FileFinder::~FileFinder() = default;

bool FileFinder::findReferenceFile(OdString& found, const wchar_t* name, OdDbDatabase* db) {
  if (!name || !db) return false;
  found.empty();
  const OdString reference(name);
  if (accessible(reference)) {
    found = reference;
    return true;
  }
  const OdString fileName = referenceFileName(reference);
  // A reference that names a folder has no file to look for beside the drawing.
  if (fileName.isEmpty()) return false;
  const OdString candidate = drawingFolder(db->getFilename()) + fileName;
  if (!accessible(candidate)) return false;
  found = candidate;
  return true;
}

void FileFinder::setInstance(FileFinder* finder) { m_pInstance = finder; }
FileFinder* FileFinder::getInstance() { return m_pInstance; }

bool findReferenceFile(OdString& found, const wchar_t* name, OdDbDatabase* db) {
  FileFinder* finder = FileFinder::getInstance();
  return finder && finder->findReferenceFile(found, name, db);
}

}  // namespace ol_db
