#pragma once
// The namespaces of a library's property model as import --property-model and export name
// them: those that own property sets, in name order (the order of export's --index).
#include <string>
#include <vector>

namespace ol_db {
class Library;
}

namespace orvidb {

std::vector<std::string> namespacesWithSets(const ol_db::Library& wrapper);
// "Acme, Fire" (empty for none).
std::string listed(const std::vector<std::string>& names);

}  // namespace orvidb
