#pragma once
// Reports on a drawing's libraries for info, new and list.
#include <string>
#include <utility>
#include <vector>

class OdDbDatabase;

namespace orvilib {
class Library;
}

namespace orvidb {

// "17 material types, 9 measures, 57 units, 1 property namespace" (classes with objects only).
std::string contentSummary(const orvilib::Library& library);
// The same as (class name, count) pairs: ("MaterialType", 17), ...
std::vector<std::pair<std::string, std::size_t>> contentCounts(const orvilib::Library& library);

// Where a library is, as the user knows it: its file, "embedded in the drawing" or "cached
// copy of FILE".
std::string libraryPlace(const orvilib::Library& library);

class Report;

// The drawing's library record and both libraries of its set (docLibs), as info shows them:
// lines, and the fields "record", "primary" and "secondary" (null for none).
void reportLibraries(OdDbDatabase* db, Report& out);

}  // namespace orvidb
