#pragma once
// The indexes of the library wrapper (ol_db::Library).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ol_db/Library.h"
#include "ol_db/NameOrder.h"
#include "orvilib/Library.h"
#include "orvilib/PropertyModel.h"

class OdRxClass;

namespace ol_db {

// A PropertyKey in index form: the name's collation key (precomputed, so a map step is a
// byte comparison and not a locale comparison) and the namespace, compared exactly.
struct IndexKey {
  std::string nameKey;
  OdString ns;
  IndexKey() = default;
  IndexKey(const PropertyKey& key) : nameKey(nameSortKey(key.name())), ns(key.ns()) {}  // NOLINT
  IndexKey(std::string name, const OdString& n) : nameKey(std::move(name)), ns(n) {}
  bool matches(const IndexKey& o) const { return nameKey == o.nameKey && ns == o.ns; }
};
struct IndexKeyLess {
  bool operator()(const IndexKey& a, const IndexKey& b) const {
    const int c = a.nameKey.compare(b.nameKey);
    if (c != 0) return c < 0;
    return a.ns.compare(b.ns) < 0;
  }
};

struct Library::Impl {
  using ConstDefinition = ZrSmartPtr<const orvilib::PropertyDefinition>;
  using ConstValueDefinition = ZrSmartPtr<const orvilib::ValueDefinition>;

  std::shared_ptr<orvilib::Library> library;
  std::map<unsigned int, ConstDefinition> definitionsById;
  std::map<IndexKey, ConstDefinition, IndexKeyLess> definitionsByKey;
  std::map<unsigned int, ConstValueDefinition> valueDefinitionsById;
  std::map<IndexKey, ConstValueDefinition, IndexKeyLess> valueDefinitionsByKey;
  ConstSets propertySets;
  std::vector<IndexKey> setKeys;  // the key of each entry of propertySets
  std::map<const OdRxClass*, ConstSets> setsByClass;
  std::map<OdString, ConstSets> setsByNamespace;
  mutable TypeSpecCache typeSpecCache;
  std::uint64_t generation = 0;  // rebuilds so far

  explicit Impl(const std::shared_ptr<orvilib::Library>& lib) : library(lib) {}
  void clear();
  void rebuild();
};

}  // namespace ol_db
