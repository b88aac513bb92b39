#pragma once
// LibraryIdsUpdateHelper: the process-wide old-id to new-id tables for updating drawing
// entities after library objects got new ids (the cache merge deposits one for compositions
// and profiles, a project-file reader one for spatial locations). Producers reset it before
// depositing; consumers check isValid() (and has...Mapping()) before relying on lookups.
// Only the creation of the instance is thread-safe; everything else belongs to the thread
// that owns the drawings.
#include <cstdint>
#include <map>
#include <utility>

#include "ol_db/Export.h"

namespace ol_db {

class OL_DB_API LibraryIdsUpdateHelper {
 public:
  enum ObjectType : std::int32_t {
    Composition = 0,
    Profile = 1,
    SpatialLocation = 2,
  };
  // (kind, old id) -> new id, ordered by kind, then old id.
  using Mapping = std::map<std::pair<ObjectType, unsigned int>, unsigned int>;

  LibraryIdsUpdateHelper() = default;
  LibraryIdsUpdateHelper(const LibraryIdsUpdateHelper&) = default;
  LibraryIdsUpdateHelper(LibraryIdsUpdateHelper&&) = default;
  LibraryIdsUpdateHelper& operator=(const LibraryIdsUpdateHelper&) = default;
  LibraryIdsUpdateHelper& operator=(LibraryIdsUpdateHelper&&) = default;

  // The one instance, made empty on first use and destroyed when the module unloads.
  static LibraryIdsUpdateHelper* getUpdateHelper();

  // Replace the library table (the project-file table) with a copy of `m`; either makes
  // the holder valid, even with an empty table.
  void setOrvilibMapping(const Mapping& m);
  void setBimprojMapping(const Mapping& m);

  // The new id of an old one, from the library table (compositions, profiles) or the
  // project-file table (spatial locations). False, `newId` untouched, when there is none.
  bool getComposition(unsigned int oldId, unsigned int& newId) const;
  bool getProfile(unsigned int oldId, unsigned int& newId) const;
  bool getSpatialLocation(unsigned int oldId, unsigned int& newId) const;

  bool isValid() const { return m_valid; }
  bool hasOrvilibMapping() const { return !m_orvilibMapping.empty(); }
  bool hasBimprojMapping() const { return !m_bimprojMapping.empty(); }

  // Back to the initial state: both tables empty, not valid.
  void reset();

 private:
  Mapping m_orvilibMapping;
  Mapping m_bimprojMapping;
  bool m_valid = false;
};

}  // namespace ol_db
