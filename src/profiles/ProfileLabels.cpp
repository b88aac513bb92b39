// The texts of profiles and the lookup of a profile by id. The order of profile
// lists is in ProfileSort.cpp.
#include "ol_db/ProfileLabels.h"

#include "ol_db/DocumentLibraries.h"
#include "ol_db/DocumentLibrariesManager.h"
#include "ol_db/Translate.h"
#include "orvilib/Library.h"
#include "orvilib/Profile.h"

namespace ol_db {
namespace {

// The stored (global) standard names that have a display form. Each display form is written
// out inside tr() so that xgettext finds it.
const wchar_t* const kHvac = L"HVAC";
// Stored names are compared by value against a profile standard's name; the user-defined one is
// also what getUserDefinedGlobalLabel returns.
const wchar_t* const kPipe = L"Pipe";
const wchar_t* const kUserDefined = L"user defined";

// Each call translates again, so a changed catalogue takes effect; convertProfileStandardLabel
// compares against these in both directions.
OdString displayHvac() { return tr(L"HVAC"); }
OdString displayPipe() { return tr(L"Pipe"); }
OdString displayUserDefined() { return tr(L"user defined"); }

}  // namespace

// Returns the stored form, never translated, so it matches standard names as the library keeps
// them.
OdString getUserDefinedGlobalLabel() { return OdString(kUserDefined); }

// Returns fixed English labels that tr() does not touch; any type outside the six cases gives
// empty text.
OdString getProfileTypeLabel(orvilib::ProfileType type) {
  switch (static_cast<int>(type)) {
    case orvilib::kGenericProfile: return OdString(L"Generic");
    case orvilib::kStructuralConcrete: return OdString(L"Structural Concrete");
    case orvilib::kStructuralSteel: return OdString(L"Structural Steel");
    case orvilib::kHvac: return OdString(L"HVAC");
    case orvilib::kPiping: return OdString(L"Piping");
    case orvilib::kElectrical: return OdString(L"Electrical");
    default: return OdString();
  }
}

// Returns the shape keyword, with Profile appended in class form: kIShapeProfile gives IShape, or
// IShapeProfile in class form. An unknown type gives empty text, or just Profile in class form.
OdString getProfileShapeLabel(orvilib::ObjectType type, bool classForm) {
  const wchar_t* keyword = L"";
  switch (static_cast<int>(type)) {
    case orvilib::kCustomProfile: keyword = L"CustomShape"; break;
    case orvilib::kCircleProfile: keyword = L"Circle"; break;
    case orvilib::kCircleHollowProfile: keyword = L"CircleHollow"; break;
    case orvilib::kEllipseProfile: keyword = L"Ellipse"; break;
    case orvilib::kRectangleProfile: keyword = L"Rectangle"; break;
    case orvilib::kRectangleHollowProfile: keyword = L"RectangleHollow"; break;
    case orvilib::kRoundedRectangleProfile: keyword = L"RoundedRectangle"; break;
    case orvilib::kTrapeziumProfile: keyword = L"Trapezium"; break;
    case orvilib::kCraneRailAShapeProfile: keyword = L"CraneRailAShape"; break;
    case orvilib::kCraneRailFShapeProfile: keyword = L"CraneRailFShape"; break;
    case orvilib::kTShapeProfile: keyword = L"TShape"; break;
    case orvilib::kZShapeProfile: keyword = L"ZShape"; break;
    case orvilib::kCShapeProfile: keyword = L"CShape"; break;
    case orvilib::kUShapeProfile: keyword = L"UShape"; break;
    case orvilib::kLShapeProfile: keyword = L"LShape"; break;
    case orvilib::kIShapeProfile: keyword = L"IShape"; break;
    case orvilib::kAsymmetricIShapeProfile: keyword = L"AsymmetricIShape"; break;
    default: break;
  }
  OdString label(keyword);
  if (classForm) label += L"Profile";
  return label;
}

// Global to local swaps a stored name for its current translation, and local to global does the
// reverse; any label that matches none, and any other direction, comes back unchanged.
OdString convertProfileStandardLabel(const OdString& label, EStringVersion version) {
  switch (version) {
    case kGlobalToLocal:
      if (label == kHvac) return displayHvac();
      if (label == kPipe) return displayPipe();
      if (label == kUserDefined) return displayUserDefined();
      return label;
    case kLocalToGlobal:
      if (label == displayHvac()) return OdString(kHvac);
      if (label == displayPipe()) return OdString(kPipe);
      if (label == displayUserDefined()) return OdString(kUserDefined);
      return label;
    default: return label;
  }
}

// Joins the translated standard, the name and the size with spaces: standard HVAC, name R and size
// 100x50 give HVAC R 100x50. A missing profile or name gives empty text.
OdString fullProfileName(const orvilib::Profile* profile) {
  if (!profile) return OdString();
  const ZrSmartPtr<orvilib::ProfileName> name = profile->profile_name();
  if (!name) return OdString();
  OdString full;
  if (const ZrSmartPtr<orvilib::ProfileStandard> standard = name->standard()) {
    // The user-defined standard is left out of the name, as is a missing standard.
    if (standard->name() != kUserDefined) {
      full += convertProfileStandardLabel(standard->name(), kGlobalToLocal);
      full += L" ";
    }
  }
  full += name->name();
  // A size of exactly 0 counts as none and is not appended.
  if (profile->size() != L"0") {
    full += L" ";
    full += profile->size();
  }
  return full;
}

// Returns empty text when the id finds no profile in either library.
OdString fullProfileName(unsigned int profileId, OdDbDatabase* db) {
  const ZrSmartPtr<orvilib::Profile> profile = getProfileById(profileId, db);
  return profile ? fullProfileName(profile.get()) : OdString();
}

// Fetches the library of the given kind from the document libraries of db.
std::shared_ptr<orvilib::Library> getLibrary(OdDbDatabase* db, EDbType type) {
  return library(docLibs(db), type, false);
}

// Id 0 finds nothing. The primary library is searched first, then the secondary; without a primary
// library the secondary is not tried.
ZrSmartPtr<orvilib::Profile> getProfileById(unsigned int profileId, OdDbDatabase* db) {
  if (profileId == 0) return ZrSmartPtr<orvilib::Profile>();
  const std::shared_ptr<orvilib::Library> primary = getLibrary(db, kDbPrimary);
  if (!primary) return ZrSmartPtr<orvilib::Profile>();
  if (ZrSmartPtr<orvilib::Profile> found = primary->get<orvilib::Profile>(profileId)) return found;
  const std::shared_ptr<orvilib::Library> secondary = getLibrary(db, kDbSecondary);
  if (!secondary) return ZrSmartPtr<orvilib::Profile>();
  return secondary->get<orvilib::Profile>(profileId);
}

}  // namespace ol_db
