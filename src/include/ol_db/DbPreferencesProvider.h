#pragma once
// The user's preferences that the module reads: the default secondary libraries for imperial
// and metric drawings and the roamable root folder (whose "Support" folder holds the support
// files). The host may install its own provider; the module installs a default one (all
// values empty) at initApp and removes it at uninitApp.
#include "od/OdString.h"
#include "ol_db/Export.h"

namespace ol_db {

class OL_DB_API DbPreferencesProvider {
 public:
  DbPreferencesProvider() = default;
  DbPreferencesProvider(const DbPreferencesProvider&) = default;
  DbPreferencesProvider& operator=(const DbPreferencesProvider&) = default;
  virtual ~DbPreferencesProvider();

  virtual void setDefaultOrvilibImperial(const OdString& path);
  virtual OdString getDefaultOrvilibImperial() const;
  virtual void setDefaultOrvilibMetric(const OdString& path);
  virtual OdString getDefaultOrvilibMetric() const;
  virtual void setRoamableRootFolder(const OdString& folder);
  virtual OdString getRoamableRootFolder() const;

  // The installed provider (not owned; null: none).
  static void setInstance(DbPreferencesProvider* provider);
  static DbPreferencesProvider* getInstance();

 private:
  OdString m_defaultImperial;
  OdString m_defaultMetric;
  OdString m_roamableRoot;
  static DbPreferencesProvider* m_pInstance;
};

}  // namespace ol_db
