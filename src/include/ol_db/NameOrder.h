#pragma once
// The case-insensitive order of names that the library wrapper sorts and looks up property
// definitions by: ICU collation of the user's default locale at secondary strength (letter
// case ignored, accents and other differences kept). It is a strict weak ordering: names
// that compare equal form classes, and comparing sort keys byte by byte gives the same order
// as compareNamesNoCase. Thread-safe.
#include <string>

#include "od/OdString.h"
#include "ol_db/Export.h"

namespace ol_db {

// Negative, zero or positive as `a` sorts before, with or after `b`.
OL_DB_API int compareNamesNoCase(const OdString& a, const OdString& b);

// The collation key of `name`: for any two names, comparing their keys as byte strings
// (std::string::compare) agrees with compareNamesNoCase. Code points that are not valid
// Unicode sort as U+FFFD.
OL_DB_API std::string nameSortKey(const OdString& name);

}  // namespace ol_db
