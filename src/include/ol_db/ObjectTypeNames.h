#pragma once
// Display names of the domain library's object types, for messages that name a kind of
// library object to the user (the merge's conflict report, for one).
#include "od/OdString.h"
#include "ol_db/Export.h"

namespace ol_db {

// The translated name of the orvilib::ObjectType numbered `type` ("Material", "Circle
// Profile", ...); the translation of "unknown object type" for a number that names no
// type (0, 8, 9, 10, 12, negative or above 44). Looked up in the catalogue on every call,
// so a language switched later takes effect.
OL_DB_API OdString objectTypeDisplayName(int type);

}  // namespace ol_db
