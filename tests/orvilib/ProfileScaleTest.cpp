// Profiles equal up to a scale factor, rescaling, and the reconciliation of a library's
// profiles with a reference library's that the document libraries run on every refresh.

#include "orvilib/ProfileScale.h"

#include <cmath>

#include "MergeFixture.h"

using namespace orvilib;
using orvilib_test::LibraryTest;
using orvilib_test::RecordingReactor;

namespace {

// Every angle gets the size text "L", so reconcile finds angles of other libraries by size. The
// result is returned as a plain Profile.
ZrSmartPtr<Profile> angle(double depth, double width, double thickness, double fillet = 0.0) {
  auto p = LShapeProfile::create();
  p->set_size(L"L");
  p->set_depth(depth);
  p->set_width(width);
  p->set_thickness(thickness);
  p->set_fillet_radius(fillet);
  return ZrSmartPtr<Profile>(p.get());
}

ZrSmartPtr<Profile> custom(std::vector<double> points) {
  auto p = CustomProfile::create();
  p->set_points(points);
  return ZrSmartPtr<Profile>(p.get());
}

// What the document libraries do on refresh: each profile of `primary` takes the scale
// of the first same-sized profile of `secondary` it is a scaled copy of.
void reconcile(const std::shared_ptr<Library>& primary, const std::shared_ptr<Library>& secondary) {
  std::vector<ZrSmartPtr<Profile>> profiles;
  primary->get(profiles);
  for (const auto& p : profiles) {
    std::vector<ZrSmartPtr<Profile>> candidates;
    // Only profiles of the other library with the same size text are candidates.
    secondary->get(candidates, ProfileCriteria(p->size()));
    for (const auto& q : candidates) {
      double scale = 0.0;
      // The classes must match exactly before the parameters are compared. scale is written only
      // when scaledEqualProfiles returns true.
      if (q->isA() == p->isA() && scaledEqualProfiles(p, q, scale)) {
        scaleProfile(p, scale);
        primary->save(p);
        // Only the first matching candidate is used, so each profile is rescaled and saved at most
        // once per run.
        break;
      }
    }
  }
}

}  // namespace

// scaledEqualProfiles returns true only when one positive factor other than one turns every shape
// parameter of p into q within a tolerance. For example, 2 × 25.4 = 50.8, 0.25 × 25.4 = 6.35 and
// 0.1 × 25.4 = 2.54 give the factor 25.4. Equal profiles, factor one, a zero against a nonzero, a
// negative factor, all zeros, another class or outlines of other lengths all give false.
TEST(ProfileScaleTest, ScaledEqualProfilesNeedsOneFactorOtherThanOne) {
  struct Case {
    const char* name;
    ZrSmartPtr<Profile> p, q;
    bool scaled;
    double factor;
  };
  const Case cases[] = {
      {"inch values in a metric library", angle(2, 2, 0.25, 0.1), angle(50.8, 50.8, 6.35, 2.54),
       true, 25.4},
      {"the other way round", angle(50.8, 50.8, 6.35), angle(2, 2, 0.25), true, 1 / 25.4},
      {"identical", angle(2, 2, 0.25), angle(2, 2, 0.25), false, 0},
      {"identical within the tolerance", angle(2, 2, 0.25), angle(2 * (1 + 1e-9), 2, 0.25), false,
       0},
      {"equal within the tolerance after scaling", angle(2, 2, 0.25),
       angle(50.8, 50.8 * (1 + 1e-8), 6.35), true, 25.4},
      {"one parameter off", angle(2, 2, 0.25), angle(50.8, 50.8, 6.5), false, 0},
      {"a zero that is not zero in the other", angle(2, 2, 0.25, 0), angle(50.8, 50.8, 6.35, 1),
       false, 0},
      {"a negative factor", angle(2, 2, 0.25), angle(-2, -2, -0.25), false, 0},
      {"nothing to scale", angle(0, 0, 0), angle(0, 0, 0), false, 0},
      {"another shape class", angle(1, 1, 1), custom({1, 1, 1}), false, 0},
      {"custom outlines", custom({0, 0, 1, 0, 1, 2}), custom({0, 0, 3, 0, 3, 6}), true, 3},
      {"custom outlines of other lengths", custom({0, 0, 1, 0}), custom({0, 0, 3, 0, 3, 6}), false,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // -1 is no factor a true case can produce. So it shows whether a false result left scale
    // untouched.
    double scale = -1.0;
    EXPECT_EQ(scaledEqualProfiles(c.p, c.q, scale), c.scaled);
    if (c.scaled)
      EXPECT_NEAR(scale, c.factor, c.factor * 1e-12);
    else
      EXPECT_EQ(scale, -1.0) << "untouched";
  }
  double scale = -1.0;
  // A null profile gives false.
  EXPECT_FALSE(scaledEqualProfiles(ZrSmartPtr<Profile>(), angle(1, 1, 1), scale));
}

TEST(ProfileScaleTest, ScaleProfileMultipliesEveryShapeParameterOfEveryClass) {
  // For each concrete profile class, every shape parameter is multiplied by 2.5. Size and type
  // stay as they were, and the object is marked modified.
  for (const ClassInfo* cls : ClassInfo::get(kProfile).concreteClasses()) {
    SCOPED_TRACE(cls->name());
    ZrSmartPtr<Object> obj(cls->create(), kOdRxObjAttach);
    orvilib_test::fillAll(*obj, 3);
    auto& p = static_cast<Profile&>(*obj);
    const std::vector<double> before = p.shape_parameters();
    ASSERT_FALSE(before.empty());
    const OdString size = p.size();
    const int type = p.type();
    scaleProfile(p, 2.5);
    const std::vector<double> after = p.shape_parameters();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_DOUBLE_EQ(after[i], before[i] * 2.5);
    EXPECT_EQ(p.size(), size);
    EXPECT_EQ(p.type(), type);
    EXPECT_TRUE(p.isModified());
    // Zero, negative and NaN factors throw, and the parameters keep the values from the first
    // scaling.
    for (double bad : {0.0, -1.0, std::nan("")}) EXPECT_THROW(scaleProfile(p, bad), Exception);
    EXPECT_EQ(p.shape_parameters(), after) << "a refused factor changes nothing";
  }
}

TEST_F(LibraryTest, ReconcilingRescalesProfilesAndWritesNothingTheSecondTime) {
  auto primary = newLibrary(kMillimeter);
  auto secondary = newLibrary(kMillimeter);
  auto wrong = angle(2, 2, 0.25);  // an imperial angle stored without conversion
  wrong->set_profile_name(ProfileName::create(L"L"));
  primary->save(wrong);
  auto right = angle(50.8, 50.8, 6.35);
  right->set_profile_name(ProfileName::create(L"L"));
  secondary->save(right);

  // The primary angle matches the secondary one with factor 25.4: depth 2 becomes 50.8 and
  // thickness 0.25 becomes 6.35.
  reconcile(primary, secondary);
  std::vector<ZrSmartPtr<LShapeProfile>> profiles;
  primary->get(profiles);
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_DOUBLE_EQ(profiles[0]->depth(), 50.8);
  EXPECT_DOUBLE_EQ(profiles[0]->thickness(), 6.35);

  RecordingReactor reactor;
  LibraryManager::instance().setReactor(&reactor);
  // The second run finds the profiles already equal, factor one, so scaledEqualProfiles returns
  // false and nothing is saved. Reconciling a library with itself matches each profile to itself
  // the same way. The reactor log must therefore stay empty.
  reconcile(primary, secondary);
  reconcile(primary, primary);
  EXPECT_TRUE(reactor.log.empty()) << reactor.log.front();
}
