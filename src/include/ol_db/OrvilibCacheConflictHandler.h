#pragma once
// OrvilibCacheConflictHandler: the conflict handler of one cache merge
// (DbOrviLibManager::mergeOrvilibDatabase). It lets your changes win every conflict, keeps a
// record of each, and turns the records into the translated conflict report. Hand it to
// orvilib::Library::merge through std::ref, so that the records stay in this object.
// Defined in dbobject/DbOrviLibManagerMerge.cpp.
#include <vector>

#include "od/OdString.h"
#include "ol_db/Export.h"
#include "orvilib/Merge.h"
#include "orvilib/Object.h"
#include "zrutils/ZrSmartPtr.h"

namespace ol_db {

class OL_DB_API OrvilibCacheConflictHandler {
 public:
  struct Conflict {
    ZrSmartPtr<const orvilib::Object> base;  // as both started (null: added on both sides)
    ZrSmartPtr<orvilib::Object> theirs;      // the merge target's (null: it no longer has it)
    ZrSmartPtr<orvilib::Object> yours;       // the cache's (null: you removed it)
  };

  OrvilibCacheConflictHandler() = default;
  OrvilibCacheConflictHandler(const OrvilibCacheConflictHandler&) = delete;
  OrvilibCacheConflictHandler& operator=(const OrvilibCacheConflictHandler&) = delete;

  // Records the conflict (holding a reference on each object) and answers kTakeYours. A
  // profile's profile name is loaded now, so that the report names the profile as it was
  // when the conflict was asked, even if the merge removes or renames that name later.
  orvilib::EMergeResolution operator()(orvilib::Object* theirs, orvilib::Object* yours,
                                       const orvilib::Object* base);

  // In the order the merge asked.
  const std::vector<Conflict>& conflicts() const { return m_conflicts; }

  // The translated report: empty without conflicts; else the header with the number of
  // conflicts, then one line per conflict, each starting with a line break:
  //   both sides present: <type of theirs> "<name of theirs>" is overwritten with your changes.
  //   yours removed:      <type of theirs> "<name of theirs>" was changed by another user, ...
  //   theirs removed:     Restored <type of yours> using your changes to <name of yours>
  // A profile is named by its profile name. A side whose class does not match the
  // conflict's type (taken from yours, else theirs) counts as absent; a conflict with
  // neither side adds no line.
  OdString report() const;

 private:
  std::vector<Conflict> m_conflicts;
};

}  // namespace ol_db
