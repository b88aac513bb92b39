#pragma once
// Material helpers: a material's two hatch patterns by view, and the replaceable
// hook through which other modules fetch materials (MaterialFetcher, installed in the one
// MaterialFetcherManager). The display names of object types are in ObjectTypeNames.h.
#include <memory>

#include "ol_db/Export.h"
#include "orvilib/Types.h"
#include "zrutils/ZrSmartPtr.h"

namespace orvilib {
class Material;
}

namespace ol_db {

// Which of a material's patterns: the one of its cut faces or the one of its surfaces.
enum EHatchViewType : int {
  kHatchCut = 0,      // Material::cut_pattern
  kHatchSurface = 1,  // Material::surface_pattern
};

// A copy of the material's pattern of `view`; a default pattern (type -1, none) for a null
// material or a view other than kHatchCut and kHatchSurface. Never fails.
OL_DB_API orvilib::Pattern hatchPattern(const ZrSmartPtr<const orvilib::Material>& material,
                                        EHatchViewType view);

// Replace the scale (a factor), or the angle (given in degrees, stored in radians), of the
// material's cut pattern (view kHatchCut) or surface pattern (any other view). Only the
// object in memory changes: nothing is saved to a library. A null material is refused with
// OdError eInvalidInput (nothing to change).
OL_DB_API void setPatternScale(ZrSmartPtr<orvilib::Material>& material, EHatchViewType view,
                               double scale);
OL_DB_API void setPatternAngle(ZrSmartPtr<orvilib::Material>& material, EHatchViewType view,
                               double angle);

// The interface through which other modules fetch materials. This module defines it and
// keeps the installed one (MaterialFetcherManager); it never calls it. The modules that
// install and use a fetcher define what the two operations mean.
struct OL_DB_API MaterialFetcher {
  virtual ~MaterialFetcher();
  // Fetches the material named `name` for the caller, in the caller's sense (for example
  // from a remote catalogue into the drawing's primary library); true when it did.
  virtual bool fetch(const OdString& name) = 0;
  // Whether this fetcher can fetch materials now (it is configured and reachable).
  virtual bool isAvailable() const = 0;
};

// The owner of the installed MaterialFetcher. Move-only: a move takes the fetcher over (a
// move assignment destroys the fetcher held before); it cannot be copied. The one manager
// (getInstance) lives until the module unloads and destroys its fetcher then. No locks:
// replacing the fetcher while another thread uses it is the caller's concern.
class OL_DB_API MaterialFetcherManager {
 public:
  MaterialFetcherManager() = default;
  ~MaterialFetcherManager();
  MaterialFetcherManager(MaterialFetcherManager&& other) noexcept;
  MaterialFetcherManager& operator=(MaterialFetcherManager&& other) noexcept;
  MaterialFetcherManager(const MaterialFetcherManager&) = delete;
  MaterialFetcherManager& operator=(const MaterialFetcherManager&) = delete;

  // The one manager, made on first use (thread-safe).
  static MaterialFetcherManager& getInstance();

  // Takes `fetcher` (which may be empty) and destroys the one held before. Always true.
  bool setFetcher(std::unique_ptr<MaterialFetcher> fetcher);
  // The installed fetcher, lent (the manager keeps it); null when none is installed.
  MaterialFetcher* getFetcher() const { return m_fetcher.get(); }

 private:
  std::unique_ptr<MaterialFetcher> m_fetcher;
};

}  // namespace ol_db
