#pragma once

// Which object of a target library each copied object became: (source library, type,
// source id) -> target id. Filled by Library::save of objects of other libraries (and by
// the bulk copy and merge operations). Types are recorded as the first class of their
// family (every profile as kProfile, every asset as kAsset, every definition as
// kAbstractDefinition), because ids are unique per family.

#include <map>

#include "orvilib/Export.h"
#include "orvilib/Types.h"

namespace orvilib {

class Library;

class ORVILIB_API IdMapping {
 public:
  struct Key {
    const Library* library;  // the source library
    ObjectType type;         // family type
    unsigned int id;         // id in the source library
    friend bool operator<(const Key& a, const Key& b) {
      if (a.library != b.library) return std::less<const Library*>()(a.library, b.library);
      if (a.type != b.type) return a.type < b.type;
      return a.id < b.id;
    }
  };
  using Map = std::map<Key, unsigned int>;
  using const_iterator = Map::const_iterator;

  explicit IdMapping(const Library* target = nullptr) : m_target(target) {}
  // The library the target ids belong to.
  const Library* target() const { return m_target; }

  const_iterator begin() const { return m_map.begin(); }
  const_iterator end() const { return m_map.end(); }
  std::size_t size() const { return m_map.size(); }
  bool empty() const { return m_map.empty(); }
  void clear() { m_map.clear(); }

  // Records (or replaces) the target id of object (type, id) of `source`.
  void insert(const Library* source, ObjectType type, unsigned int sourceId, unsigned int targetId);
  // The target id of object (type, id) of `source`; 0 when there is none.
  unsigned int find(const Library* source, ObjectType type, unsigned int sourceId) const;

  // The family type under which `type` is recorded.
  static ObjectType familyType(ObjectType type);

 private:
  const Library* m_target;
  Map m_map;
};

}  // namespace orvilib
