#pragma once

// Compositions: layered build-ups of plies, each a material with a thickness and a
// function, and the user-defined composition types.

#include <vector>

#include "orvilib/Material.h"

namespace orvilib {

class ORVILIB_API CompositionType : public Object {
  ORVILIB_OBJECT(CompositionType)
  ORVILIB_CREATE(CompositionType)
  ORVILIB_TEXT(name)
  ORVILIB_TEXT(description)
 public:
  static ZrSmartPtr<CompositionType> create(const OdString& name);

 protected:
  CompositionType() = default;
};

// One layer of a composition. The thickness is a length in the library's unit.
struct ORVILIB_API Ply {
  ZrSmartPtr<Material> material;
  double thickness = 0.0;
  MaterialFunction function = kFunctionNone;
  Ply() = default;
  Ply(const ZrSmartPtr<Material>& m, double t, MaterialFunction f = kFunctionNone)
      : material(m), thickness(t), function(f) {}
};
using Plies = Lazy<std::vector<Ply>>;

class ORVILIB_API Composition : public Object {
  ORVILIB_OBJECT(Composition)
  ORVILIB_CREATE(Composition)
  ORVILIB_TEXT(name)
  ORVILIB_TEXT(description)
  ORVILIB_TEXT(comments)
  // CompositionBuiltInType; kCustomComposition when composition_type() names the type.
  ORVILIB_VALUE(int, type, kGenericComposition)
  ORVILIB_REF(CompositionType, composition_type)
  ORVILIB_VALUE(unsigned int, first_core_ply, 0)
  ORVILIB_VALUE(unsigned int, last_core_ply, 0)
  ORVILIB_VALUE(unsigned int, structural_ply, 0)
  ORVILIB_OPT_VALUE(unsigned int, variable_ply)
  ORVILIB_VALUE(double, variable_ply_min_thickness, 0.0)
  ORVILIB_OPT_VALUE(double, variable_ply_max_thickness)
  ORVILIB_CUSTOM_VALUES()
 public:
  static ZrSmartPtr<Composition> create(const OdString& name);

  // Plies, outside first.
  const std::vector<Ply>& plies() const { return loaded(m_plies).value; }
  std::size_t plies_size() const { return plies().size(); }
  // REQUIRES: i < plies_size() (else orvilib::Exception).
  const Ply& ply(std::size_t i) const;
  void set_plies(const std::vector<Ply>& plies);
  void append_ply(const Ply& ply);
  // Inserts before position i (i == plies_size() appends). REQUIRES: i <= plies_size().
  void insert_ply(std::size_t i, const Ply& ply);
  void set_ply(std::size_t i, const Ply& ply);
  void remove_ply(std::size_t i);
  void clear_plies();
  // The sum of the ply thicknesses.
  double thickness() const;

 protected:
  Composition() = default;

 private:
  Plies m_plies;
};

ORVILIB_KEY_TYPE(CompositionType, NameKey);
ORVILIB_KEY_TYPE(Composition, NameKey);

}  // namespace orvilib
