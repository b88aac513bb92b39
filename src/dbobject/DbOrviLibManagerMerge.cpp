// The merge of a drawing's cached external library back into that library, and its conflict
// handler and report.
//
// The external file is used by other people at once. The merge therefore writes into the
// file itself, in one SQLite write transaction (BEGIN IMMEDIATE, waiting up to the busy
// timeout): the three-way merge reads the file's current state inside it and commits, so a
// merge of someone else's that ran meanwhile is merged with, never overwritten. Afterwards
// the cache and its base snapshot both take the merged state of the file: a base that did
// not match the cache would turn the other user's additions into deletions at the next
// merge. A merge target in memory ("memvfs://NAME", or the name of an in-memory file) is
// merged into as it is, and saving it is the caller's business.
//
// The cache's change journal (orvilib::Library::startJournal) names what this user changed
// since the base: the merge reads only those objects, in the cache, the base and the file.
// It starts where the cache equals its base (a copy just loaded, DbOrviLibManager.cpp; the
// refresh below) and lives as long as the cache's library is open.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <system_error>
#include <vector>

#include "ol_db/DbOrviLibManager.h"
#include "ol_db/LibraryIdsUpdateHelper.h"
#include "ol_db/ObjectTypeNames.h"
#include "ol_db/OrvilibCacheConflictHandler.h"
#include "ol_db/Translate.h"
#include "orvilib/Exception.h"
#include "orvilib/Field.h"
#include "orvilib/IdMapping.h"
#include "orvilib/Library.h"
#include "orvilib/LibraryManager.h"
#include "orvilib/MemFs.h"
#include "orvilib/memvfs.h"
#include "services/Substitute.h"

namespace ol_db {

namespace {

namespace fs = std::filesystem;
using orvilib::Object;

std::string utf8(const OdString& s) { return s.toUtf8(); }

// Where the merge of `path` writes: the in-memory file NAME for "memvfs://NAME" and for the
// name of an in-memory file other than the cache and its base; else the file on disk
// (`onDisk`), by its absolute path.
std::string targetName(const std::string& path, const std::string& cache, const std::string& base,
                       bool& onDisk) {
  onDisk = false;
  if (orvilib::isMemvfsPath(path)) return orvilib::memvfsName(path);
  if (!path.empty() && path != cache && path != base && orvilib::MemFs::instance().exists(path))
    return path;
  onDisk = true;
  return orvilib::externalDbName(path);
}

// The class whose name the report uses for an object type: the first class of its family.
// Null for an unknown type.
const orvilib::ClassInfo* reportClass(int type) {
  const orvilib::ClassInfo* cls = orvilib::ClassInfo::find(type);
  return cls ? &cls->root() : nullptr;
}

Object* ofClass(Object* obj, const orvilib::ClassInfo& cls) {
  return obj && obj->classInfo().derivesFrom(cls) ? obj : nullptr;
}

}  // namespace

orvilib::EMergeResolution OrvilibCacheConflictHandler::operator()(Object* theirs, Object* yours,
                                                                  const Object* base) {
  // A name taken from a referenced object (a profile's) is loaded now, while the merge has
  // the library open; the reference keeps it for the report.
  for (Object* side : {theirs, yours}) {
    if (!side) continue;
    try {
      orvilib::displayName(*side);
    } catch (const orvilib::Exception&) {
      // A name that cannot be loaded is reported empty; the merge goes on.
    }
  }
  m_conflicts.push_back(Conflict{base, theirs, yours});
  return orvilib::kTakeYours;
}

OdString OrvilibCacheConflictHandler::report() const {
  if (m_conflicts.empty()) return OdString();
  OdString text = substitute(tr(L"%u conflicts found with external library (orvilib):"),
                             {OdString(std::to_wstring(m_conflicts.size()))});
  for (const Conflict& c : m_conflicts) {
    Object* typed = c.yours ? c.yours.get() : c.theirs.get();
    const orvilib::ClassInfo* cls = typed ? reportClass(typed->objectType()) : nullptr;
    if (!cls) continue;
    Object* theirs = ofClass(c.theirs.get(), *cls);
    Object* yours = ofClass(c.yours.get(), *cls);
    if (theirs && yours) {
      text +=
          substitute(tr(L"\n%ls \"%ls\" is overwritten with your changes."),
                     {objectTypeDisplayName(theirs->objectType()), orvilib::displayName(*theirs)});
    } else if (theirs) {
      text +=
          substitute(tr(L"\n %ls \"%ls\" was changed by another user, but is now deleted by you."),
                     {objectTypeDisplayName(theirs->objectType()), orvilib::displayName(*theirs)});
    } else if (yours) {
      text +=
          substitute(tr(L"\nRestored %ls using your changes to %ls"),
                     {objectTypeDisplayName(yours->objectType()), orvilib::displayName(*yours)});
    }
  }
  return text;
}

OdString DbOrviLibManager::mergeTargetName(const OdString& path) const {
  bool onDisk = false;
  return OdString::fromUtf8(targetName(utf8(path), utf8(m_cachePath), utf8(m_basePath), onDisk));
}

bool DbOrviLibManager::mergeOrvilibDatabase(OdString& report, OdString path) const {
  OdString error;
  return mergeOrvilibDatabase(report, path, error);
}

bool DbOrviLibManager::mergeOrvilibDatabase(OdString& report, OdString path,
                                            OdString& error) const {
  if (m_embedded || !m_cached || m_cachePath.isEmpty() || m_basePath.isEmpty()) {
    error = tr(L"the primary library is not a cached external library");
    return false;
  }
  const std::string cacheName = utf8(m_cachePath);
  const std::string baseName = utf8(m_basePath);
  bool onDisk = false;
  const std::string target = targetName(utf8(path), cacheName, baseName, onDisk);
  const OdString shown = OdString::fromUtf8(target);
  if (target.empty()) {
    error = substitute(tr(L"%ls was not found"), {path});
    return false;
  }
  if (!onDisk && (target == cacheName || target == baseName)) {
    error = substitute(tr(L"%ls cannot be merged into: it is the cache itself"), {path});
    return false;
  }

  orvilib::LibraryManager& libraries = orvilib::LibraryManager::instance();
  std::shared_ptr<orvilib::Library> cache, theirs, base;
  bool merged = false;
  try {
    cache = libraries.open(orvilib::memvfsPath(cacheName), false);
    theirs = cache ? libraries.open(onDisk ? target : orvilib::memvfsPath(target), false) : nullptr;
    base = theirs ? libraries.open(orvilib::memvfsPath(baseName), false) : nullptr;
    if (!cache || !base) {
      error = substitute(tr(L"the cached copy of %ls is no longer in memory"), {shown});
      if (!theirs) error = substitute(tr(L"%ls was not found"), {shown});
      return false;
    }
    OrvilibCacheConflictHandler handler;
    orvilib::IdMapping mapping(theirs.get());
    theirs->merge(cache, base, mapping, std::ref(handler),
                  orvilib::Library::FixedRemoveReactor<0>(), orvilib::Library::allTypes());
    merged = true;
    if (onDisk) {
      // The cache takes the file's merged state, and the base the cache's, in that order:
      // the two must be one state even when someone merges into the file right now.
      cache->replaceContent(*theirs);
      // The journal starts at the state the base takes, under the cache's lock.
      base->replaceContent(*cache, true);
      m_cacheLibrary = cache;
    }
    OdString text = handler.report();

    // Entities refer to compositions and profiles by id: tell them which ids changed.
    LibraryIdsUpdateHelper::Mapping ids;
    for (const auto& [key, newId] : mapping) {
      if (key.library != cache.get() || key.id == newId) continue;
      if (key.type == orvilib::kComposition)
        ids[{LibraryIdsUpdateHelper::Composition, key.id}] = newId;
      else if (key.type == orvilib::kProfile)
        ids[{LibraryIdsUpdateHelper::Profile, key.id}] = newId;
    }
    report = text;
    if (LibraryIdsUpdateHelper* helper = LibraryIdsUpdateHelper::getUpdateHelper())
      if (!ids.empty()) helper->setOrvilibMapping(ids);
    return true;
  } catch (const orvilib::Busy&) {
    error =
        merged
            ? substitute(
                  tr(L"merged into %ls, but its cached copy could not be refreshed: the file is in use by another process"),
                  {shown})
            : substitute(tr(L"%ls is in use by another process"), {shown});
  } catch (const std::exception& e) {
    const OdString cause = OdString::fromUtf8(e.what());
    error =
        merged ? substitute(tr(L"merged into %ls, but its cached copy could not be refreshed: %ls"),
                            {shown, cause})
               : substitute(tr(L"cannot merge into %ls: %ls"), {shown, cause});
  }
  // Storage failures, damaged files and refusals of the library alike: the merge did not
  // happen (the target was rolled back), and nothing of it is reported.
  return false;
}

}  // namespace ol_db
