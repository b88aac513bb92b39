// Hatch patterns by view, and the owner of the material fetcher.
#include "ol_db/MaterialHelpers.h"

#include <utility>

#include "od/OdError.h"
#include "orvilib/Material.h"

namespace ol_db {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The pattern a setter changes: the cut pattern for kHatchCut, the surface pattern for any
// other view (hatchPattern, which reads, gives a default pattern for other views instead).
orvilib::Pattern patternToChange(const orvilib::Material& m, EHatchViewType view) {
  return view == kHatchCut ? m.cut_pattern() : m.surface_pattern();
}

// A null material is a caller's mistake: an error rather than a crash.
orvilib::Material& required(const ZrSmartPtr<orvilib::Material>& material,
                            const wchar_t* operation) {
  if (!material) throw OdError(eInvalidInput, OdString(operation) + L": no material");
  return *material;
}

void storePattern(orvilib::Material& m, EHatchViewType view, const orvilib::Pattern& p) {
  if (view == kHatchCut)
    m.set_cut_pattern(p);
  else
    m.set_surface_pattern(p);
}

}  // namespace

orvilib::Pattern hatchPattern(const ZrSmartPtr<const orvilib::Material>& material,
                              EHatchViewType view) {
  if (!material) return orvilib::Pattern();
  switch (view) {
    case kHatchCut: return material->cut_pattern();
    case kHatchSurface: return material->surface_pattern();
    default: return orvilib::Pattern();
  }
}

void setPatternScale(ZrSmartPtr<orvilib::Material>& material, EHatchViewType view, double scale) {
  orvilib::Material& m = required(material, L"setPatternScale");
  orvilib::Pattern p = patternToChange(m, view);
  p.scale = scale;
  storePattern(m, view, p);
}

void setPatternAngle(ZrSmartPtr<orvilib::Material>& material, EHatchViewType view, double angle) {
  orvilib::Material& m = required(material, L"setPatternAngle");
  orvilib::Pattern p = patternToChange(m, view);
  p.angle = angle * kPi / 180.0;
  storePattern(m, view, p);
}

MaterialFetcher::~MaterialFetcher() = default;

MaterialFetcherManager::~MaterialFetcherManager() = default;
MaterialFetcherManager::MaterialFetcherManager(MaterialFetcherManager&& other) noexcept
    : m_fetcher(std::move(other.m_fetcher)) {}
MaterialFetcherManager& MaterialFetcherManager::operator=(MaterialFetcherManager&& other) noexcept {
  m_fetcher = std::move(other.m_fetcher);
  return *this;
}

MaterialFetcherManager& MaterialFetcherManager::getInstance() {
  static MaterialFetcherManager instance;  // thread-safe one-time initialisation
  return instance;
}

bool MaterialFetcherManager::setFetcher(std::unique_ptr<MaterialFetcher> fetcher) {
  m_fetcher = std::move(fetcher);
  return true;
}

}  // namespace ol_db
