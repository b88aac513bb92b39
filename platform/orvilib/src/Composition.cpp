/*
 * Registers the field tables of the composition type and composition classes and implements ply
 * editing. Each ply mutator takes the ply list through loaded(m_plies), edits it in place and then
 * calls touch(). Index errors throw an Exception before anything changes, so a failed call leaves
 * both the plies and the change mark alone. thickness() adds up the stored ply thicknesses.
 */
#include "orvilib/Composition.h"

#include <string>

#include "Describe.h"

namespace orvilib {

ZR_DEFINE_RX_MEMBERS_NAMED(CompositionType, Object, L"orvilib::CompositionType")
ZR_DEFINE_RX_MEMBERS_NAMED(Composition, Object, L"orvilib::Composition")

ClassInfo CompositionType::describe() {
  // A root class whose only key is its name.
  return ORVILIB_CLASS(CompositionType, "composition_type", kUnknownObject,
                       ORVILIB_FIELD(CompositionType, name, kText, kKeyField),
                       ORVILIB_FIELD(CompositionType, description, kText, 0));
}

ClassInfo Composition::describe() {
  // The two variable-ply thicknesses and the plies are flagged kLengthField. The composition_type
  // and plies fields are links whose targets are composition types and materials.
  return ORVILIB_CLASS(
      Composition, "composition", kUnknownObject,
      ORVILIB_FIELD(Composition, name, kText, kKeyField),
      ORVILIB_FIELD(Composition, description, kText, 0),
      ORVILIB_FIELD(Composition, comments, kText, 0), ORVILIB_FIELD(Composition, type, kInt, 0),
      ORVILIB_LINK(Composition, "composition_type", m_composition_type, kRef, kCompositionType, 0),
      ORVILIB_FIELD(Composition, first_core_ply, kUInt, 0),
      ORVILIB_FIELD(Composition, last_core_ply, kUInt, 0),
      ORVILIB_FIELD(Composition, structural_ply, kUInt, 0),
      ORVILIB_FIELD(Composition, variable_ply, kOptUInt, 0),
      ORVILIB_FIELD(Composition, variable_ply_min_thickness, kDouble, kLengthField),
      ORVILIB_FIELD(Composition, variable_ply_max_thickness, kOptDouble, kLengthField),
      ORVILIB_LINK(Composition, "plies", m_plies, kPlies, kMaterial, kLengthField),
      ORVILIB_LINK(Composition, "custom_values", m_custom_values, kCustomValues, kCustomProperty,
                   0));
}

ZrSmartPtr<CompositionType> CompositionType::create(const OdString& name) {
  ZrSmartPtr<CompositionType> t = create();
  t->m_name = name;
  return t;
}

ZrSmartPtr<Composition> Composition::create(const OdString& name) {
  ZrSmartPtr<Composition> c = create();
  c->m_name = name;
  return c;
}

namespace {
// Any i >= size throws. For example, i = 3 with 3 plies gives "ply index 3 out of range (3
// plies)".
void checkIndex(std::size_t i, std::size_t size) {
  if (i >= size)
    throw Exception("ply index " + std::to_string(i) + " out of range (" + std::to_string(size) +
                    " plies)");
}
}  // namespace

const Ply& Composition::ply(std::size_t i) const {
  checkIndex(i, plies().size());
  return plies()[i];
}

void Composition::set_plies(const std::vector<Ply>& plies) {
  loaded(m_plies).value = plies;
  touch();
}

void Composition::append_ply(const Ply& ply) {
  loaded(m_plies).value.push_back(ply);
  touch();
}

void Composition::insert_ply(std::size_t i, const Ply& ply) {
  auto& v = loaded(m_plies).value;
  // Inserting at i == size appends, so only i > size is rejected. With 3 plies, index 3 appends
  // and index 4 throws; checkIndex is reused for its message.
  if (i > v.size()) checkIndex(i, v.size());
  v.insert(v.begin() + static_cast<std::ptrdiff_t>(i), ply);
  touch();
}

void Composition::set_ply(std::size_t i, const Ply& ply) {
  auto& v = loaded(m_plies).value;
  checkIndex(i, v.size());
  v[i] = ply;
  touch();
}

void Composition::remove_ply(std::size_t i) {
  auto& v = loaded(m_plies).value;
  checkIndex(i, v.size());
  v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
  touch();
}

void Composition::clear_plies() {
  loaded(m_plies).value.clear();
  touch();
}

// Sums the thickness of each ply as stored, with no unit conversion. With no plies the result is
// 0.0.
double Composition::thickness() const {
  double t = 0.0;
  for (const Ply& p : plies()) t += p.thickness;
  return t;
}

}  // namespace orvilib
