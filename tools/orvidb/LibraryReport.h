#pragma once
// Reports on a drawing's libraries for info and new.
#include <string>

namespace orvilib {
class Library;
}

namespace orvidb {

// "17 material types, 9 measures, 57 units, 1 property namespace" (classes with objects only).
std::string contentSummary(const orvilib::Library& library);

}  // namespace orvidb
