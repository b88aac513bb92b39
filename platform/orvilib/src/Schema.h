#pragma once

// The library file format, derived from the field tables: one table per class that
// declares stored fields (the first class of a family holds id, kind and key), child
// tables for ordered references, plies and custom values, a unique index per key,
// indexes on every reference, and the tables meta and default_unit.
// PRAGMA application_id marks a library file; PRAGMA user_version is the schema version.

#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "od/OdString.h"
#include "orvilib/Field.h"
#include "orvilib/Types.h"

namespace orvilib {
namespace schema {

constexpr int kVersion = 1;
constexpr int kApplicationId = 0x4F52564C;  // "ORVL"

// "\"name\"": identifiers are always quoted.
std::string quote(const std::string& name);
// The columns of a field in its class's table (none for collections).
std::vector<std::string> columns(const Field& field);
// The child table of a collection field declared by `owner`.
std::string childTable(const ClassInfo& owner, const Field& field);
// The class in `cls`'s chain that declares `field`.
const ClassInfo& declaringClass(const ClassInfo& cls, const Field& field);

// Every schema object: (name, CREATE statement), in creation order.
const std::vector<std::pair<std::string, std::string>>& objects();

// What a connection finds in its file.
enum class FileState { kEmpty, kLibrary };
// Checks the file: kEmpty for a database without any table, kLibrary for a library of
// this schema version (with the schema version in `version`). Raises orvilib::Exception
// for anything else: not a database, another application's database, a newer or unknown
// schema version, a schema that differs from this version's.
FileState inspect(sqlite3* db, int& version);

// Creates the schema and the meta entries in an empty database, in one transaction.
void create(sqlite3* db, LibraryUnit unit, const OdString& name);

}  // namespace schema
}  // namespace orvilib
