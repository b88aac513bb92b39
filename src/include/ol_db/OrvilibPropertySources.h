#pragma once
// The property sources that publish the palette definitions of materials and compositions
// (ol_db/OrvilibPropertyDefinitions.h), and the source manager a host registers. The module
// makes them on first use and never registers them itself: the host calls the entry points.
//
//   static source   "ORVILIB-Static"   the fixed fields, for objects of exactly the class
//                                      orvilib::Material or orvilib::Composition (options bit 0)
//   dynamic source  "ORVILIB-Dynamic"  one definition per custom value the object carries, for
//                                      materials, compositions and derived classes (bit 1)
//   manager         "ORVILIB"          holds the static source, then the dynamic one
#include "oa/PropertySource.h"
#include "ol_db/Export.h"

namespace ol_db_ {

class OL_DB_API OrvilibStaticPropertySource : public oa::PropertySource {
 public:
  using oa::PropertySource::getPropertyDefinitions;
  ut::UUID getGUID() const override;
  OdString getName() const override;
  void getPropertyDefinitions(List& out, const OdRxObject* object,
                              const oa::PropertyOptions::Object& options) const override;
};

class OL_DB_API OrvilibDynamicPropertySource : public oa::PropertySource {
 public:
  using oa::PropertySource::getPropertyDefinitions;
  ut::UUID getGUID() const override;
  OdString getName() const override;
  void getPropertyDefinitions(List& out, const OdRxObject* object,
                              const oa::PropertyOptions::Object& options) const override;
};

}  // namespace ol_db_

namespace ol_db {

// A new reference to the one static / dynamic source (made on the first call).
OL_DB_API ZrSmartPtr<oa::PropertySource> createOrvilibStaticPropertySource();
OL_DB_API ZrSmartPtr<oa::PropertySource> createOrvilibDynamicPropertySource();

// The one manager, named "ORVILIB", holding the static source and then the dynamic one (added
// by the first call that finds it empty). The first calls must not run concurrently.
OL_DB_API oa::PropertySourceManager& orvilibPropertySources();

}  // namespace ol_db
