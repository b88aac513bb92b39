#pragma once

// What saving an object works with: its references resolved to ids of this library, and
// the objects a save has already met. Shared by the single and the bulk save.

#include <boost/container/flat_map.hpp>
#include <boost/container/small_vector.hpp>

#include <map>
#include <set>
#include <vector>

#include "FieldOps.h"
#include "Store.h"

namespace orvilib {

struct Store::Resolved {
  struct Collection {
    bool write = false;
    bool adopt = false;          // holds objects of other libraries: reload after storing
    std::vector<Entry> entries;  // each with the id of what it links in this library
  };
  // A class has a few references: kept inline, no allocation per save.
  boost::container::flat_map<
      const Field*, unsigned int, std::less<const Field*>,
      boost::container::small_vector<std::pair<const Field*, unsigned int>, 4>>
      refs;
  std::vector<const Field*> adoptRefs;  // references to objects of other libraries
  std::map<const Field*, Collection> collections;
};

struct Store::SaveContext {
  IdMapping* mapping = nullptr;
  bool singleWrite = false;  // the save is one statement, without a savepoint
  std::map<const Object*, unsigned int> done;
  std::set<const Object*> active;
  const Object* lettingGo = nullptr;  // saveLettingGo's object: nothing of it to restore
};

}  // namespace orvilib
