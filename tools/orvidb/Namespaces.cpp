/*
 * Turns the namespaces a library wrapper reports into UTF-8 names, in the order it gives them, and
 * joins a list of names into one comma-separated line.
 */
#include "Namespaces.h"

#include "ol_db/Library.h"
#include "orvilib/PropertyModel.h"

namespace orvidb {

std::vector<std::string> namespacesWithSets(const ol_db::Library& wrapper) {
  ol_db::Library::ConstNamespaces namespaces;
  wrapper.propertyNamespaces(namespaces);
  std::vector<std::string> names;
  names.reserve(namespaces.size());
  for (const auto& ns : namespaces) names.push_back(ns->name().toUtf8());
  return names;
}

std::string listed(const std::vector<std::string>& names) {
  std::string list;
  // Only names after the first get a separator before them.
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list;
}

}  // namespace orvidb
