/*
 * Stores two default orvilib library paths, imperial and metric, and a roamable root folder; each
 * getter returns what its setter last stored. One process-wide instance pointer is held: it stays
 * null until setInstance is called, and nothing here creates or deletes the object it points to.
 */
#include "ol_db/DbPreferencesProvider.h"

namespace ol_db {

// Null until a host calls setInstance, so getInstance callers must handle null.
DbPreferencesProvider* DbPreferencesProvider::m_pInstance = nullptr;

DbPreferencesProvider::~DbPreferencesProvider() = default;

void DbPreferencesProvider::setDefaultOrvilibImperial(const OdString& path) {
  m_defaultImperial = path;
}
OdString DbPreferencesProvider::getDefaultOrvilibImperial() const { return m_defaultImperial; }
void DbPreferencesProvider::setDefaultOrvilibMetric(const OdString& path) {
  m_defaultMetric = path;
}
OdString DbPreferencesProvider::getDefaultOrvilibMetric() const { return m_defaultMetric; }
void DbPreferencesProvider::setRoamableRootFolder(const OdString& folder) {
  m_roamableRoot = folder;
}
OdString DbPreferencesProvider::getRoamableRootFolder() const { return m_roamableRoot; }

void DbPreferencesProvider::setInstance(DbPreferencesProvider* provider) { m_pInstance = provider; }
DbPreferencesProvider* DbPreferencesProvider::getInstance() { return m_pInstance; }

}  // namespace ol_db
