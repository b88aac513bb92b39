// Profiles equal up to a scale factor, and rescaling a profile: both walk the profile's
// length fields, the same fields that a copy between libraries converts.

#include "orvilib/ProfileScale.h"

#include <algorithm>
#include <cmath>

#include "FieldOps.h"
#include "MergeFields.h"

namespace orvilib {

namespace {
bool near(double a, double b, double tolerance = kProfileScaleTolerance) {
  return std::fabs(a - b) <= tolerance * std::max(std::fabs(a), std::fabs(b));
}

// q's parameters times `convert` against p's; f within `sameTolerance` of 1 is no scale.
bool scaledEqual(const Profile& p, const Profile& q, double convert, double sameTolerance,
                 double& scale) {
  if (&p.classInfo() != &q.classInfo()) return false;
  const std::vector<double> a = p.shape_parameters();
  std::vector<double> b = q.shape_parameters();
  if (a.size() != b.size()) return false;
  if (convert != 1.0)
    for (double& d : b) d *= convert;
  // The factor from the largest parameter, where it is most precise.
  std::size_t pivot = a.size();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != 0.0 && (pivot == a.size() || std::fabs(a[i]) > std::fabs(a[pivot]))) pivot = i;
  if (pivot == a.size()) return false;
  const double f = b[pivot] / a[pivot];
  if (!std::isfinite(f) || f <= 0.0 || near(f, 1.0, sameTolerance)) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!near(b[i], a[i] * f)) return false;
  scale = f;
  return true;
}
}  // namespace

bool scaledEqualProfiles(const Profile& p, const Profile& q, double& scale) {
  return scaledEqual(p, q, 1.0, kProfileScaleTolerance, scale);
}

bool scaledEqualProfiles(const Profile& p, LibraryUnit pUnit, const Profile& q, LibraryUnit qUnit,
                         double& scale) {
  return scaledEqual(p, q, millimetresPer(qUnit) / millimetresPer(pUnit), kProfileUnitTolerance,
                     scale);
}

bool scaledEqualProfiles(const ZrSmartPtr<Profile>& p, const ZrSmartPtr<Profile>& q,
                         double& scale) {
  return p && q && scaledEqualProfiles(*p, *q, scale);
}

void scaleProfile(Profile& p, double scale) {
  if (!std::isfinite(scale) || scale <= 0.0)
    throw Exception("scaleProfile: the factor must be a positive number");
  for (const Field* f : p.classInfo().allFields()) {
    if (!f->isLength()) continue;
    if (const auto scaleValue = fieldOps(f->kind).scale) scaleValue(p, *f, scale);
  }
  fields::markModified(p);
}

void scaleProfile(const ZrSmartPtr<Profile>& p, double scale) {
  if (p) scaleProfile(*p, scale);
}

}  // namespace orvilib
