/*
 * Holds two old-to-new id tables, each keyed by object kind and old id, in one process-wide
 * instance. Each setter replaces a whole table, and after either one the helper counts as valid.
 * The getters look up one kind in the table that kind belongs to, and reset empties both tables.
 */
#include "ol_db/LibraryIdsUpdateHelper.h"

namespace ol_db {

namespace {

// On a miss this returns false and leaves newId unchanged.
bool lookUp(const LibraryIdsUpdateHelper::Mapping& m, LibraryIdsUpdateHelper::ObjectType kind,
            unsigned int oldId, unsigned int& newId) {
  const auto it = m.find({kind, oldId});
  if (it == m.end()) return false;
  newId = it->second;
  return true;
}

}  // namespace

LibraryIdsUpdateHelper* LibraryIdsUpdateHelper::getUpdateHelper() {
  static LibraryIdsUpdateHelper s_instance;
  return &s_instance;
}

// The table is replaced, not merged; either setter alone marks the helper valid.
void LibraryIdsUpdateHelper::setOrvilibMapping(const Mapping& m) {
  m_orvilibMapping = m;
  m_valid = true;
}

void LibraryIdsUpdateHelper::setBimprojMapping(const Mapping& m) {
  m_bimprojMapping = m;
  m_valid = true;
}

bool LibraryIdsUpdateHelper::getComposition(unsigned int oldId, unsigned int& newId) const {
  return lookUp(m_orvilibMapping, Composition, oldId, newId);
}

bool LibraryIdsUpdateHelper::getProfile(unsigned int oldId, unsigned int& newId) const {
  return lookUp(m_orvilibMapping, Profile, oldId, newId);
}

// Spatial locations are looked up in the bimproj table, unlike the two getters above.
bool LibraryIdsUpdateHelper::getSpatialLocation(unsigned int oldId, unsigned int& newId) const {
  return lookUp(m_bimprojMapping, SpatialLocation, oldId, newId);
}

void LibraryIdsUpdateHelper::reset() {
  m_orvilibMapping.clear();
  m_bimprojMapping.clear();
  m_valid = false;
}

}  // namespace ol_db
