#pragma once
// Profiles as users see them: the full name of a profile, the labels of its shape,
// its type and its standard, the lookup of a profile by id in a drawing's libraries, and the
// order in which lists of profiles are shown.
//
// The order (sortProfiles): profiles with a standard before those without; then by the
// standard's stored name and the profile name's name, ordinally; then by the size texts in
// lexi-numerical order (ut::LexiNumericalSorter) with inch-style fractions read as numbers,
// so that sizes 9, 10 and 1-1/2 come as 1-1/2, 9, 10, and 1/4 < 5/16 < 3/8 < 1/2 < 3/4.
// Every key is computed once per profile, not once per comparison.
#include <memory>
#include <vector>

#include "od/OdString.h"
#include "ol_db/EDbType.h"
#include "ol_db/Export.h"
#include "orvilib/Types.h"
#include "zrutils/LexiNumericalSorter.h"
#include "zrutils/ZrSmartPtr.h"

class OdDbDatabase;
namespace orvilib {
class Library;
class Profile;
}  // namespace orvilib

namespace ol_db {

// The direction of a standard label's conversion.
enum EStringVersion : int {
  kGlobalToLocal = 0,  // the stored (English) form to its display form
  kLocalToGlobal = 1,  // a display form back to its stored form
};

// "user defined": the stored name of the standard that profiles of the user's own belong to.
OL_DB_API OdString getUserDefinedGlobalLabel();

// "Generic", "Structural Concrete", "Structural Steel", "HVAC", "Piping" or "Electrical" for
// the single bits 1 to 32; the empty text for anything else (3, two bits set, among them).
// Not translated.
OL_DB_API OdString getProfileTypeLabel(orvilib::ProfileType type);

// The shape keyword of a profile class ("IShape" for 34 ... "CustomShape" for 18); the empty
// text for a type that is no shape (17 Profile, 19 ParametrizedProfile, any other number).
// With `classForm`, the keyword followed by "Profile": the class name for 20 to 35,
// "CustomShapeProfile" for 18 and "Profile" alone for a type without keyword.
OL_DB_API OdString getProfileShapeLabel(orvilib::ObjectType type, bool classForm);

// Standard names that have a display form: "HVAC", "Pipe" and "user defined" are translated
// through the host's catalogue (kGlobalToLocal) and read back exactly, case-sensitively
// (kLocalToGlobal). Any other label, or any other version, comes back unchanged.
OL_DB_API OdString convertProfileStandardLabel(const OdString& label, EStringVersion version);

// "<standard> <name> <size>": the display form of the standard (left out when it is stored
// as "user defined" or there is none), the profile name's name, and the size (left out when
// it is exactly "0"), joined by single spaces as stored. Empty for a null profile or one
// without a profile name.
OL_DB_API OdString fullProfileName(const orvilib::Profile* profile);
// The same for the profile getProfileById finds; empty when it finds none.
OL_DB_API OdString fullProfileName(unsigned int profileId, OdDbDatabase* db);

// The drawing's library of role `type` (kDbPrimary or kDbSecondary), without making one; the
// drawing's library set is made first when it has none yet. Empty for a null drawing, a
// drawing without that library, or another type.
OL_DB_API std::shared_ptr<orvilib::Library> getLibrary(OdDbDatabase* db, EDbType type);

// The profile with id `profileId` in the drawing's primary library, else in its secondary;
// null for id 0 (nothing is looked up), without a primary, or when neither has it. Ids
// belong to one library: an id taken from the secondary may name another profile in the
// primary.
OL_DB_API ZrSmartPtr<orvilib::Profile> getProfileById(unsigned int profileId, OdDbDatabase* db);

// Reorders `profiles` in the order above (std::sort: profiles the order finds equivalent, such
// as two without a standard, come in no defined order; null profiles count as without a
// standard). An error of the domain library or the SDK raised while reading the profiles is
// swallowed and leaves the vector in some order of its elements; anything else (running out
// of memory) passes to the caller.
OL_DB_API void sortProfiles(std::vector<ZrSmartPtr<orvilib::Profile>>& profiles);

// The token filter of the profile order: an inch-style fraction "N/D" or "W-N/D" (D a power
// of two, N < D, integers) becomes one double token (N/D or W + N/D); "3/5", "5/4", "2/2",
// "1/2/4" stay as they are. Throws what ut::LexiNumericalSorter::getAsDouble throws.
OL_DB_API void mergeInchFractions(ut::LexiNumericalSorter::Tokens& tokens);

// The size key of the profile order: `size` split and filtered as sortProfiles compares it.
OL_DB_API ut::LexiNumericalSorter::Tokens profileSizeTokens(const OdString& size);

}  // namespace ol_db
