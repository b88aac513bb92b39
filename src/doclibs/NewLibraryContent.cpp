#include "ol_db/NewLibraryContent.h"

#include <pugixml.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "ol_db/LibraryPaths.h"
#include "ol_db/Translate.h"
#include "orvilib/Library.h"
#include "orvilib/Material.h"
#include "orvilib/Profile.h"
#include "orvilib/ProfileScale.h"
#include "orvilib/PropertyModel.h"
#include "orvilib/Xml.h"

namespace ol_db {

namespace {

using LibraryPtr = std::shared_ptr<orvilib::Library>;

struct UnitChoice {
  const wchar_t* symbol;
  double factor;
};

struct LengthUnit {
  UnitChoice unit;
  bool metric;
};

// The length unit of the drawing's INSUNITS; other values follow MEASUREMENT (a missing
// drawing counts as metric, as everywhere else in the module).
LengthUnit lengthUnit(const OdDbDatabase* db) {
  switch (db ? static_cast<int>(db->getINSUNITS()) : 0) {
    case 1: return {{L"in", 0.0254}, false};
    case 2: return {{L"ft", 0.3048}, false};
    case 3: return {{L"mi", 1609.344}, false};
    case 4: return {{L"mm", 0.001}, true};
    case 5: return {{L"cm", 0.01}, true};
    case 6: return {{L"m", 1.0}, true};
    case 7: return {{L"km", 1000.0}, true};
    case 10: return {{L"yd", 0.9144}, false};
    default:
      if (!db || db->getMEASUREMENT() == 1) return {{L"mm", 0.001}, true};
      return {{L"in", 0.0254}, false};
  }
}

std::string utf8(const OdString& s) { return s.toUtf8(); }
OdString text(const pugi::xml_node& node) { return OdString::fromUtf8(node.text().get()); }

void addFallbackMaterialTypes(orvilib::Library& lib) {
  const OdString names[] = {
      tr(L"Ceramic"), tr(L"Concrete"), tr(L"Earth"),   tr(L"Gas"),   tr(L"Generic"),
      tr(L"Glass"),   tr(L"Liquid"),   tr(L"Masonry"), tr(L"Metal"), tr(L"Paint"),
      tr(L"Plastic"), tr(L"Stone"),    tr(L"Textile"), tr(L"Wood"),
  };
  orvilib::Library::Transaction transaction(lib);
  for (const OdString& name : names) lib.save(orvilib::MaterialType::create(name));
  transaction.commit();
}

void importInitialContent(orvilib::Library& lib, OdDbDatabase* db) {
  pugi::xml_document doc;
  const pugi::xml_parse_result loaded = doc.load_file(utf8(initLibraryPath(db)).c_str());
  if (loaded.status == pugi::status_file_not_found) {
    addFallbackMaterialTypes(lib);
    return;
  }
  if (!loaded) return;
  const pugi::xml_node top = doc.first_child();
  const pugi::xml_node meta = top.child("meta");
  lib.locale(text(meta.child("locale")));
  lib.region(text(meta.child("region")));
  orvilib::ImportOptions options;
  const char* unit = meta.child("Unit").text().get();
  // A unit the file does not name, or one nobody knows, leaves the lengths as they are: the
  // library's own unit says so (the import would refuse an unknown one it is asked to read).
  options.unit = std::strcmp(unit, "Inch") == 0         ? 0
                 : std::strcmp(unit, "Millimeter") == 0 ? 1
                                                        : static_cast<int>(lib.unit());
  lib.importFromXml(top, options);
}

// The first unit of `measure` with `choice`'s factor, made when there is none.
ZrSmartPtr<orvilib::Unit> unitFor(orvilib::Library& lib,
                                  const ZrSmartPtr<orvilib::Measure>& measure,
                                  const UnitChoice& choice) {
  std::vector<ZrSmartPtr<orvilib::Unit>> units;
  lib.get(units, orvilib::UnitCriteria(choice.factor, orvilib::Criteria::kEqual, measure->id()));
  return units.empty() ? orvilib::Unit::create(choice.symbol, choice.factor, measure)
                       : units.front();
}

void importUnitsAndDefaults(orvilib::Library& lib, OdDbDatabase* db) {
  pugi::xml_document doc;
  if (!doc.load_file(utf8(unitsLibraryPath(db)).c_str())) return;
  orvilib::ImportOptions options;
  options.unit = -1;
  lib.importFromXml(doc.first_child(), options);

  const LengthUnit length = lengthUnit(db);
  const struct {
    const wchar_t* measure;
    UnitChoice metric;
    UnitChoice imperial;
  } defaults[] = {
      {L"LENGTH", length.unit, length.unit},
      {L"AREA", {L"m^2", 1.0}, {L"ft^2", 0.09290304}},
      {L"VOLUME", {L"m^3", 1.0}, {L"ft^3", 0.028316846592}},
      {L"MASS", {L"kg", 1.0}, {L"lbs", 0.45359237}},
  };
  for (const auto& d : defaults) {
    if (lib.defaultUnit(d.measure)) continue;
    ZrSmartPtr<orvilib::Measure> measure = lib.get<orvilib::Measure>(orvilib::NameKey(d.measure));
    // A units file without this measure gives it no default.
    if (!measure) continue;
    lib.setDefaultUnit(unitFor(lib, measure, length.metric ? d.metric : d.imperial));
  }
}

void addUserNamespace(orvilib::Library& lib) {
  // Initial content may bring it already; a second one could not be stored.
  if (lib.get<orvilib::PropertyNamespace>(orvilib::NameKey(L"User"))) return;
  ZrSmartPtr<orvilib::PropertyNamespace> user = orvilib::PropertyNamespace::create(L"User");
  user->set_label(tr(L"User"));
  lib.save(user);
}

}  // namespace

void prepareNewLibrary(const LibraryPtr& library, OdDbDatabase* db) {
  if (!library) return;
  importInitialContent(*library, db);
  importUnitsAndDefaults(*library, db);
  addUserNamespace(*library);
}

void giveUnitsAndUserNamespace(const LibraryPtr& library, OdDbDatabase* db) {
  if (!library) return;
  importUnitsAndDefaults(*library, db);
  addUserNamespace(*library);
}

namespace {

// The secondary's profile under the key of `profile` (its profile name, within a standard
// of the same name or none, and its size); empty when the secondary has none.
ZrSmartPtr<orvilib::Profile> counterpart(const orvilib::Profile& profile,
                                         const orvilib::Library& secondary) {
  ZrSmartPtr<orvilib::ProfileName> name = profile.profile_name();
  unsigned int nameId = 0;
  if (name) {
    unsigned int standardId = 0;
    if (ZrSmartPtr<orvilib::ProfileStandard> standard = name->standard()) {
      ZrSmartPtr<orvilib::ProfileStandard> theirs =
          secondary.get<orvilib::ProfileStandard>(orvilib::NameKey(standard->name()));
      if (!theirs) return ZrSmartPtr<orvilib::Profile>();
      standardId = theirs->id();
    }
    ZrSmartPtr<orvilib::ProfileName> theirs =
        secondary.get<orvilib::ProfileName>(orvilib::ProfileNameKey(name->name(), standardId));
    if (!theirs) return ZrSmartPtr<orvilib::Profile>();
    nameId = theirs->id();
  }
  return secondary.get<orvilib::Profile>(orvilib::ProfileKey(nameId, profile.size()));
}

}  // namespace

void reconcileProfiles(const LibraryPtr& primary, const LibraryPtr& secondary) {
  if (!primary || !secondary) return;
  std::vector<ZrSmartPtr<orvilib::Profile>> profiles;
  primary->get(profiles);
  // Each profile is looked up by its key, so the cost follows the primary, never the
  // secondary. A profile of another name that merely shares the size is not a copy of this
  // one, however its figures compare: it must never rescale it.
  for (const ZrSmartPtr<orvilib::Profile>& profile : profiles) {
    ZrSmartPtr<orvilib::Profile> candidate = counterpart(*profile, *secondary);
    double scale = 1.0;
    // Compared in the primary's unit: a profile copied with conversion is right as it is.
    if (!candidate || candidate->isA() != profile->isA() ||
        !orvilib::scaledEqualProfiles(*profile, primary->unit(), *candidate, secondary->unit(),
                                      scale))
      continue;
    orvilib::scaleProfile(profile, scale);
    profile->saveTo(primary, nullptr);
  }
}

}  // namespace ol_db
