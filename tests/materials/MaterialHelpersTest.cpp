// A material's hatch patterns by view, and the owner of the material fetcher.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <type_traits>
#include <utility>

#include "od/OdError.h"
#include "ol_db/MaterialHelpers.h"
#include "orvilib/Material.h"

namespace {

using namespace ol_db;
using orvilib::Material;
using orvilib::Pattern;

// Builds a Pattern field by field so that each case table can state an expected pattern in one
// call; every call in this file passes the fields in this order: type, name, scale, angle, cross.
Pattern pattern(int type, const wchar_t* name, double scale, double angle, bool cross) {
  Pattern p;
  p.type = type;
  p.name = name;
  p.scale = scale;
  p.angle = angle;
  p.cross = cross;
  return p;
}

// The cut and surface patterns differ in every field, so a test can tell which of the two a helper
// read or changed.
ZrSmartPtr<Material> brick() {
  ZrSmartPtr<Material> m = Material::create(L"Brick");
  m->set_cut_pattern(pattern(1, L"ANSI31", 2.0, 0.25, false));
  m->set_surface_pattern(pattern(2, L"BRICK", 0.5, 0.0, true));
  return m;
}

// hatchPattern returns the pattern of the view asked for; views other than kHatchCut and
// kHatchSurface, and a null material, give a default-constructed Pattern.
TEST(MaterialHelpersTest, HatchPatternGivesTheViewsPatternOrADefault) {
  const ZrSmartPtr<Material> m = brick();
  // The cases hold pointers to const, so hatchPattern is checked with a material it cannot change.
  const ZrSmartPtr<const Material> c = m;
  const struct {
    const char* what;
    ZrSmartPtr<const Material> material;
    // Kept as int so that the out-of-range views 2 and -1 can be written in the table and cast to
    // EHatchViewType at the call.
    int view;
    Pattern expected;
  } cases[] = {
      {"cut", c, kHatchCut, pattern(1, L"ANSI31", 2.0, 0.25, false)},
      {"surface", c, kHatchSurface, pattern(2, L"BRICK", 0.5, 0.0, true)},
      {"view 2", c, 2, Pattern()},
      {"view -1", c, -1, Pattern()},
      {"null material", nullptr, kHatchCut, Pattern()},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_TRUE(hatchPattern(k.material, static_cast<EHatchViewType>(k.view)) == k.expected);
  }
  EXPECT_EQ(Pattern().type, -1) << "the default pattern is none";
}

// Each case applies one setter to a fresh material and checks both patterns, so a setter that
// touches the wrong view or the wrong field fails. The angle is given in degrees and stored in
// radians: 90 becomes pi/2 and -45 becomes -pi/4. View 2 changes the surface pattern here, while
// hatchPattern gives the default for it.
TEST(MaterialHelpersTest, SettersChangeOneFieldOfOnePattern) {
  // acos(-1) yields pi without relying on a non-standard constant.
  const double pi = std::acos(-1.0);
  const struct {
    const char* what;
    // Both setters take the material by non-const reference plus a view and a value, so one
    // function-pointer field holds either.
    void (*set)(ZrSmartPtr<Material>&, EHatchViewType, double);
    int view;
    double value;
    Pattern cut, surface;  // afterwards
  } cases[] = {
      {"cut scale", &setPatternScale, kHatchCut, 3.0, pattern(1, L"ANSI31", 3.0, 0.25, false),
       pattern(2, L"BRICK", 0.5, 0.0, true)},
      {"surface scale", &setPatternScale, kHatchSurface, 4.0,
       pattern(1, L"ANSI31", 2.0, 0.25, false), pattern(2, L"BRICK", 4.0, 0.0, true)},
      {"view 2 is the surface", &setPatternScale, 2, 5.0, pattern(1, L"ANSI31", 2.0, 0.25, false),
       pattern(2, L"BRICK", 5.0, 0.0, true)},
      {"cut angle in degrees", &setPatternAngle, kHatchCut, 90.0,
       pattern(1, L"ANSI31", 2.0, pi / 2, false), pattern(2, L"BRICK", 0.5, 0.0, true)},
      {"surface angle", &setPatternAngle, kHatchSurface, -45.0,
       pattern(1, L"ANSI31", 2.0, 0.25, false), pattern(2, L"BRICK", 0.5, -pi / 4, true)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // A fresh material per case, so one case's change does not carry into the next.
    ZrSmartPtr<Material> m = brick();
    k.set(m, static_cast<EHatchViewType>(k.view), k.value);
    const Pattern cut = m->cut_pattern(), surface = m->surface_pattern();
    EXPECT_EQ(cut.type, k.cut.type);
    EXPECT_EQ(cut.name, k.cut.name);
    // EXPECT_DOUBLE_EQ allows a few ULPs, since the degree-to-radian conversion need not give pi/2
    // to the last bit.
    EXPECT_DOUBLE_EQ(cut.scale, k.cut.scale);
    EXPECT_DOUBLE_EQ(cut.angle, k.cut.angle);
    EXPECT_EQ(cut.cross, k.cut.cross);
    EXPECT_EQ(surface.type, k.surface.type);
    EXPECT_EQ(surface.name, k.surface.name);
    EXPECT_DOUBLE_EQ(surface.scale, k.surface.scale);
    EXPECT_DOUBLE_EQ(surface.angle, k.surface.angle);
    EXPECT_EQ(surface.cross, k.surface.cross);
  }
}

// Each setter must throw OdError with eInvalidInput. A setter that returns normally reaches
// ADD_FAILURE, and any other exception type escapes the catch and fails the test as well.
TEST(MaterialHelpersTest, SettersRefuseANullMaterial) {
  ZrSmartPtr<Material> none;
  for (auto set : {&setPatternScale, &setPatternAngle}) {
    try {
      set(none, kHatchCut, 1.0);
      ADD_FAILURE() << "a null material must be refused";
    } catch (const OdError& e) {
      EXPECT_EQ(e.code(), eInvalidInput);
    }
  }
}

// Counts its live instances, so that a test sees when the manager destroys one.
struct CountingFetcher : MaterialFetcher {
  // Each instance adds one to the shared counter on construction and takes one off on destruction,
  // so `live` counts the instances not yet destroyed. The counter must outlive every instance that
  // refers to it.
  explicit CountingFetcher(int& counter) : live(counter) { ++live; }
  ~CountingFetcher() override { --live; }
  // Fixed answers: only the lifetime of a fetcher matters to these tests.
  bool fetch(const OdString&) override { return false; }
  bool isAvailable() const override { return true; }
  int& live;
};

// The manager owns its fetcher. setFetcher takes it over, getFetcher only lends a raw pointer, and
// replacing or clearing destroys the held one. Traced with `live`: 1 after the first set, still 1
// after the second (one made, one destroyed), and 0 after setFetcher(nullptr).
TEST(MaterialFetcherManagerTest, SetReplaceAndClear) {
  int live = 0;
  MaterialFetcherManager manager;
  EXPECT_EQ(manager.getFetcher(), nullptr);

  auto first = std::make_unique<CountingFetcher>(live);
  MaterialFetcher* const firstPtr = first.get();
  EXPECT_TRUE(manager.setFetcher(std::move(first)));
  EXPECT_EQ(manager.getFetcher(), firstPtr);
  // A second call returns the same pointer, so the first did not move ownership out of the
  // manager.
  EXPECT_EQ(manager.getFetcher(), firstPtr) << "lent, not handed over";
  EXPECT_EQ(live, 1);

  auto second = std::make_unique<CountingFetcher>(live);
  MaterialFetcher* const secondPtr = second.get();
  EXPECT_TRUE(manager.setFetcher(std::move(second)));
  EXPECT_EQ(manager.getFetcher(), secondPtr);
  EXPECT_EQ(live, 1) << "the replaced fetcher is destroyed";

  EXPECT_TRUE(manager.setFetcher(nullptr));
  EXPECT_EQ(manager.getFetcher(), nullptr);
  EXPECT_EQ(live, 0) << "clearing destroys the fetcher";

  // The manager's end destroys its fetcher.
  {
    // The scope ends before the next check, so `live` can only fall to 0 through the manager's
    // destructor.
    MaterialFetcherManager scoped;
    scoped.setFetcher(std::make_unique<CountingFetcher>(live));
    EXPECT_EQ(live, 1);
  }
  EXPECT_EQ(live, 0);
}

// The static asserts pin the manager as move-only with noexcept moves. A move leaves its source
// empty, and move assignment destroys the fetcher the target held, which takes `live` from 2 to 1.
TEST(MaterialFetcherManagerTest, MovesTakeTheFetcherOverAndCopiesAreRefused) {
  static_assert(!std::is_copy_constructible<MaterialFetcherManager>::value, "not copyable");
  static_assert(!std::is_copy_assignable<MaterialFetcherManager>::value, "not copyable");
  static_assert(std::is_nothrow_move_constructible<MaterialFetcherManager>::value, "movable");
  static_assert(std::is_nothrow_move_assignable<MaterialFetcherManager>::value, "movable");

  int live = 0;
  MaterialFetcherManager a;
  a.setFetcher(std::make_unique<CountingFetcher>(live));
  MaterialFetcher* const held = a.getFetcher();

  MaterialFetcherManager b(std::move(a));
  EXPECT_EQ(b.getFetcher(), held);
  EXPECT_EQ(a.getFetcher(), nullptr);  // NOLINT(bugprone-use-after-move): moved from, empty
  EXPECT_EQ(live, 1);

  MaterialFetcherManager c;
  c.setFetcher(std::make_unique<CountingFetcher>(live));
  EXPECT_EQ(live, 2);
  c = std::move(b);
  EXPECT_EQ(c.getFetcher(), held);
  EXPECT_EQ(live, 1) << "the move assignment destroyed the fetcher c held before";
}

// getInstance returns the same object on every call. The test expects that instance to start empty
// and clears it again before returning, so later tests in the process find it empty too.
TEST(MaterialFetcherManagerTest, OneManagerForTheProcess) {
  MaterialFetcherManager& one = MaterialFetcherManager::getInstance();
  EXPECT_EQ(&one, &MaterialFetcherManager::getInstance());
  EXPECT_EQ(one.getFetcher(), nullptr);
  int live = 0;
  // The fetcher refers to the local `live`, so it must be destroyed, by the clearing below, before
  // this function returns.
  one.setFetcher(std::make_unique<CountingFetcher>(live));
  EXPECT_NE(MaterialFetcherManager::getInstance().getFetcher(), nullptr);
  one.setFetcher(nullptr);
  EXPECT_EQ(live, 0);
}

}  // namespace
