#pragma once

// Profiles that are the same shape at another scale, as left behind when a profile was
// copied between libraries of different units without conversion (an imperial angle
// stored with its inch values in a metric library). A library's profiles are reconciled
// with a reference library's same-sized profiles by rescaling them.

#include "orvilib/Export.h"
#include "orvilib/Profile.h"

namespace orvilib {

// Relative tolerance of the comparisons below.
constexpr double kProfileScaleTolerance = 1e-6;

// True when q is of p's class and every shape parameter of q (in field order, the points
// of a custom profile included) equals p's times one factor f > 0 with f != 1; then
// `scale` is f. Parameters compare with a relative tolerance of kProfileScaleTolerance
// (a zero parameter must stay zero), and f counts as 1 within that tolerance, so that
// identical profiles are not "scaled". A profile without a non-zero parameter is never
// scaled. `scale` is untouched when the result is false.
ORVILIB_API bool scaledEqualProfiles(const Profile& p, const Profile& q, double& scale);
ORVILIB_API bool scaledEqualProfiles(const ZrSmartPtr<Profile>& p, const ZrSmartPtr<Profile>& q,
                                     double& scale);

// The same comparison across libraries of different units: q's parameters are first
// converted from `qUnit` into `pUnit`, and p and q count as equal (false, nothing to
// rescale) when the factor is within kProfileUnitTolerance of 1, a margin that covers
// values rounded once by a conversion. Then `scale` is the factor that turns p into q
// in p's unit. A profile that is right after conversion is therefore never rescaled.
constexpr double kProfileUnitTolerance = 1e-4;
ORVILIB_API bool scaledEqualProfiles(const Profile& p, LibraryUnit pUnit, const Profile& q,
                                     LibraryUnit qUnit, double& scale);

// Multiplies every shape parameter of p by `scale` and marks p modified; the caller saves
// it. REQUIRES: scale finite and > 0 (else orvilib::Exception, p unchanged).
ORVILIB_API void scaleProfile(Profile& p, double scale);
ORVILIB_API void scaleProfile(const ZrSmartPtr<Profile>& p, double scale);

}  // namespace orvilib
