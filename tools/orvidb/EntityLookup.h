#pragma once
// Finding an entity of a drawing by the handle text a user gives (as `entity list` prints
// it: hexadecimal digits, either case, "1F").
#include <string>

#include "od/DbDatabase.h"
#include "od/DbEntity.h"

namespace orvidb {

// The handle that `text` spells. VerbError naming the text for anything but 1 to 16
// hexadecimal digits, and for the null handle "0".
OdDbHandle parseHandle(const std::string& text);

// The id of the entity of `db` with the handle `text`. VerbError (naming the drawing's file
// and the handle) when the text is no handle, when no object of the drawing has it (or it was
// erased), or when the object there is no entity (a dictionary, say).
OdDbObjectId findEntity(const OdDbDatabase& db, const std::string& text);

// findEntity, opened in `mode`; the same errors, and those of opening (OdError).
OdDbEntityPtr openEntity(const OdDbDatabase& db, const std::string& text,
                         OdDb::OpenMode mode = OdDb::kForRead);

}  // namespace orvidb
