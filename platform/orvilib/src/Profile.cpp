/*
 * Registers the profile classes with the runtime type system and builds each one's field table:
 * standards are keyed by name, profile names by name and standard, and the abstract Profile by its
 * profile name and size text, which every shape inherits. Each concrete parametrized shape lists
 * its dimensions as length fields. Those length flags are what shape_parameters collects, what
 * scaleProfile rescales and what scaled comparison lines up, so the order and number of LEN
 * entries decide which values a comparison pairs. The create helpers set key members directly,
 * without touch.
 */
#include "orvilib/Profile.h"

#include "Describe.h"

namespace orvilib {

// Each line names a class, its parent and its runtime name; the parents here follow the describe
// tables, with the shapes under ParametrizedProfile and that under Profile.
ZR_DEFINE_RX_MEMBERS_NAMED(ProfileStandard, Object, L"orvilib::ProfileStandard")
ZR_DEFINE_RX_MEMBERS_NAMED(ProfileName, Object, L"orvilib::ProfileName")
ZR_DEFINE_RX_MEMBERS_NAMED(Profile, Object, L"orvilib::Profile")
ZR_DEFINE_RX_MEMBERS_NAMED(CustomProfile, Profile, L"orvilib::CustomProfile")
ZR_DEFINE_RX_MEMBERS_NAMED(ParametrizedProfile, Profile, L"orvilib::ParametrizedProfile")
ZR_DEFINE_RX_MEMBERS_NAMED(CircleProfile, ParametrizedProfile, L"orvilib::CircleProfile")
ZR_DEFINE_RX_MEMBERS_NAMED(CircleHollowProfile, ParametrizedProfile,
                           L"orvilib::CircleHollowProfile")
ZR_DEFINE_RX_MEMBERS_NAMED(EllipseProfile, ParametrizedProfile, L"orvilib::EllipseProfile")
ZR_DEFINE_RX_MEMBERS_NAMED(RectangleProfile, ParametrizedProfile, L"orvilib::RectangleProfile")
ZR_DEFINE_RX_MEMBERS_NAMED(RectangleHollowProfile, ParametrizedProfile,
                           L"orvilib::RectangleHollowProfile")
ZR_DEFINE_RX_MEMBERS_NAMED(RoundedRectangleProfile, ParametrizedProfile,
                           L"orvilib::RoundedRectangleProfile")
ZR_DEFINE_RX_MEMBERS_NAMED(TrapeziumProfile, ParametrizedProfile, L"orvilib::TrapeziumProfile")
ZR_DEFINE_RX_MEMBERS_NAMED(CraneRailAShapeProfile, ParametrizedProfile,
                           L"orvilib::CraneRailAShapeProfile")
ZR_DEFINE_RX_MEMBERS_NAMED(CraneRailFShapeProfile, ParametrizedProfile,
                           L"orvilib::CraneRailFShapeProfile")
ZR_DEFINE_RX_MEMBERS_NAMED(TShapeProfile, ParametrizedProfile, L"orvilib::TShapeProfile")
ZR_DEFINE_RX_MEMBERS_NAMED(ZShapeProfile, ParametrizedProfile, L"orvilib::ZShapeProfile")
ZR_DEFINE_RX_MEMBERS_NAMED(CShapeProfile, ParametrizedProfile, L"orvilib::CShapeProfile")
ZR_DEFINE_RX_MEMBERS_NAMED(UShapeProfile, ParametrizedProfile, L"orvilib::UShapeProfile")
ZR_DEFINE_RX_MEMBERS_NAMED(LShapeProfile, ParametrizedProfile, L"orvilib::LShapeProfile")
ZR_DEFINE_RX_MEMBERS_NAMED(IShapeProfile, ParametrizedProfile, L"orvilib::IShapeProfile")
ZR_DEFINE_RX_MEMBERS_NAMED(AsymmetricIShapeProfile, ParametrizedProfile,
                           L"orvilib::AsymmetricIShapeProfile")

ClassInfo ProfileStandard::describe() {
  // A standard is keyed by its name alone; its description plays no part in matching.
  return ORVILIB_CLASS(ProfileStandard, "profile_standard", kUnknownObject,
                       ORVILIB_FIELD(ProfileStandard, name, kText, kKeyField),
                       ORVILIB_FIELD(ProfileStandard, description, kText, 0));
}

ClassInfo ProfileName::describe() {
  // A name is keyed by its text together with its standard, so two standards can each hold a name
  // with the same text.
  return ORVILIB_CLASS(
      ProfileName, "profile_name", kUnknownObject,
      ORVILIB_FIELD(ProfileName, name, kText, kKeyField),
      ORVILIB_LINK(ProfileName, "standard", m_standard, kRef, kProfileStandard, kKeyField),
      ORVILIB_FIELD(ProfileName, description, kText, 0));
}

ClassInfo Profile::describe() {
  // Abstract, so clone refuses it; subclasses inherit the key of profile name plus size text,
  // while type is an unkeyed integer.
  return ORVILIB_ABSTRACT_CLASS(
      Profile, "profile", kUnknownObject,
      ORVILIB_LINK(Profile, "profile_name", m_profile_name, kRef, kProfileName, kKeyField),
      ORVILIB_FIELD(Profile, size, kText, kKeyField), ORVILIB_FIELD(Profile, type, kInt, 0));
}

ClassInfo CustomProfile::describe() {
  // The outline is a single list of doubles flagged as length, so every coordinate scales with the
  // others and each one appears in shape_parameters.
  return ORVILIB_CLASS(CustomProfile, "custom_profile", kProfile,
                       ORVILIB_FIELD(CustomProfile, points, kDoubleList, kLengthField));
}

ClassInfo ParametrizedProfile::describe() {
  // Passes nullptr where the other classes give a name string and declares no fields; it only
  // groups the shapes below it.
  return ORVILIB_ABSTRACT_CLASS(ParametrizedProfile, nullptr, kProfile);
}

// Shorthand for a double field flagged as length; it is undefined after the last shape so it
// reaches no other code.
#define LEN(Class, nm) ORVILIB_FIELD(Class, nm, kDouble, kLengthField)

ClassInfo CircleProfile::describe() {
  // One length, so shape_parameters yields just the radius and any two circles of different radius
  // count as scaled copies.
  return ORVILIB_CLASS(CircleProfile, "circle_profile", kParametrizedProfile,
                       LEN(CircleProfile, radius));
}

ClassInfo CircleHollowProfile::describe() {
  // The wall thickness is a length too, so scaling keeps its ratio to the radius.
  return ORVILIB_CLASS(CircleHollowProfile, "circle_hollow_profile", kParametrizedProfile,
                       LEN(CircleHollowProfile, radius), LEN(CircleHollowProfile, wall_thickness));
}

ClassInfo EllipseProfile::describe() {
  return ORVILIB_CLASS(EllipseProfile, "ellipse_profile", kParametrizedProfile,
                       LEN(EllipseProfile, semi_axis1), LEN(EllipseProfile, semi_axis2));
}

ClassInfo RectangleProfile::describe() {
  // Profile contributes no length fields, so the parameters here are x_dim and y_dim in the order
  // allFields gives them.
  return ORVILIB_CLASS(RectangleProfile, "rectangle_profile", kParametrizedProfile,
                       LEN(RectangleProfile, x_dim), LEN(RectangleProfile, y_dim));
}

ClassInfo RectangleHollowProfile::describe() {
  // Five lengths; a scaled match needs all five, fillet radii included, to keep one common ratio.
  return ORVILIB_CLASS(RectangleHollowProfile, "rectangle_hollow_profile", kParametrizedProfile,
                       LEN(RectangleHollowProfile, x_dim), LEN(RectangleHollowProfile, y_dim),
                       LEN(RectangleHollowProfile, wall_thickness),
                       LEN(RectangleHollowProfile, inner_fillet_radius),
                       LEN(RectangleHollowProfile, outer_fillet_radius));
}

ClassInfo RoundedRectangleProfile::describe() {
  // The rounding radius scales with the sides, so the corner's proportion survives a unit change.
  return ORVILIB_CLASS(RoundedRectangleProfile, "rounded_rectangle_profile", kParametrizedProfile,
                       LEN(RoundedRectangleProfile, x_dim), LEN(RoundedRectangleProfile, y_dim),
                       LEN(RoundedRectangleProfile, rounding_radius));
}

ClassInfo TrapeziumProfile::describe() {
  // The offset of the top edge is a length as well and is scaled like the widths.
  return ORVILIB_CLASS(TrapeziumProfile, "trapezium_profile", kParametrizedProfile,
                       LEN(TrapeziumProfile, bottom_x_dim), LEN(TrapeziumProfile, top_x_dim),
                       LEN(TrapeziumProfile, y_dim), LEN(TrapeziumProfile, top_x_offset));
}

ClassInfo CraneRailAShapeProfile::describe() {
  using C = CraneRailAShapeProfile;
  // Eleven lengths; adding or removing one changes how many values a comparison between two such
  // rails must match.
  return ORVILIB_CLASS(CraneRailAShapeProfile, "crane_rail_a_shape_profile", kParametrizedProfile,
                       LEN(C, overall_height), LEN(C, base_width2), LEN(C, radius),
                       LEN(C, head_width), LEN(C, head_depth2), LEN(C, head_depth3),
                       LEN(C, web_thickness), LEN(C, base_width4), LEN(C, base_depth1),
                       LEN(C, base_depth2), LEN(C, base_depth3));
}

ClassInfo CraneRailFShapeProfile::describe() {
  using C = CraneRailFShapeProfile;
  // Eight lengths, a different list from the A shape, and the two classes never match each other
  // since comparison requires one class.
  return ORVILIB_CLASS(CraneRailFShapeProfile, "crane_rail_f_shape_profile", kParametrizedProfile,
                       LEN(C, overall_height), LEN(C, head_width), LEN(C, radius),
                       LEN(C, head_depth2), LEN(C, head_depth3), LEN(C, web_thickness),
                       LEN(C, base_depth1), LEN(C, base_depth2));
}

ClassInfo TShapeProfile::describe() {
  using C = TShapeProfile;
  // Seven lengths, including both edge radii.
  return ORVILIB_CLASS(TShapeProfile, "t_shape_profile", kParametrizedProfile, LEN(C, depth),
                       LEN(C, flange_width), LEN(C, web_thickness), LEN(C, flange_thickness),
                       LEN(C, fillet_radius), LEN(C, flange_edge_radius), LEN(C, web_edge_radius));
}

ClassInfo ZShapeProfile::describe() {
  using C = ZShapeProfile;
  // Six lengths, with one edge radius for all edges.
  return ORVILIB_CLASS(ZShapeProfile, "z_shape_profile", kParametrizedProfile, LEN(C, depth),
                       LEN(C, flange_width), LEN(C, web_thickness), LEN(C, flange_thickness),
                       LEN(C, fillet_radius), LEN(C, edge_radius));
}

ClassInfo CShapeProfile::describe() {
  using C = CShapeProfile;
  // Five lengths; girth is listed as a length and so is scaled with the rest.
  return ORVILIB_CLASS(CShapeProfile, "c_shape_profile", kParametrizedProfile, LEN(C, depth),
                       LEN(C, width), LEN(C, wall_thickness), LEN(C, girth),
                       LEN(C, internal_fillet_radius));
}

ClassInfo UShapeProfile::describe() {
  using C = UShapeProfile;
  // The same six length names as the Z shape, but a separate class, so a U never matches a Z.
  return ORVILIB_CLASS(UShapeProfile, "u_shape_profile", kParametrizedProfile, LEN(C, depth),
                       LEN(C, flange_width), LEN(C, web_thickness), LEN(C, flange_thickness),
                       LEN(C, fillet_radius), LEN(C, edge_radius));
}

ClassInfo LShapeProfile::describe() {
  using C = LShapeProfile;
  // Five lengths; a single thickness serves both legs.
  return ORVILIB_CLASS(LShapeProfile, "l_shape_profile", kParametrizedProfile, LEN(C, depth),
                       LEN(C, width), LEN(C, thickness), LEN(C, fillet_radius),
                       LEN(C, edge_radius));
}

ClassInfo IShapeProfile::describe() {
  using C = IShapeProfile;
  // Five lengths for a symmetric section.
  return ORVILIB_CLASS(IShapeProfile, "i_shape_profile", kParametrizedProfile,
                       LEN(C, overall_width), LEN(C, overall_depth), LEN(C, web_thickness),
                       LEN(C, flange_thickness), LEN(C, fillet_radius));
}

ClassInfo AsymmetricIShapeProfile::describe() {
  using C = AsymmetricIShapeProfile;
  // The five symmetric lengths plus three more for the top flange, eight in all.
  return ORVILIB_CLASS(AsymmetricIShapeProfile, "asymmetric_i_shape_profile", kParametrizedProfile,
                       LEN(C, overall_width), LEN(C, overall_depth), LEN(C, web_thickness),
                       LEN(C, flange_thickness), LEN(C, fillet_radius), LEN(C, top_flange_width),
                       LEN(C, top_flange_thickness), LEN(C, top_flange_fillet_radius));
}

#undef LEN

ZrSmartPtr<ProfileStandard> ProfileStandard::create(const OdString& name) {
  // Fills only the name through the plain create, setting the member directly without marking the
  // object modified.
  ZrSmartPtr<ProfileStandard> s = create();
  s->m_name = name;
  return s;
}

ZrSmartPtr<ProfileName> ProfileName::create(const OdString& name,
                                            const ZrSmartPtr<ProfileStandard>& standard) {
  // Sets the key name and the standard reference; the reference holds the standard object itself.
  ZrSmartPtr<ProfileName> n = create();
  n->m_name = name;
  n->m_standard.set(standard.get());
  return n;
}

std::vector<double> Profile::shape_parameters() const {
  // Each length double gives one value and each length list is spliced in whole; other kinds add
  // nothing. A CustomProfile with points {0, 0, 100, 0} yields four values, a CircleProfile one.
  std::vector<double> values;
  for (const Field* f : classInfo().allFields()) {
    if (!f->isLength()) continue;
    if (f->kind == FieldKind::kDouble) {
      values.push_back(fieldValue<double>(*this, *f));
    } else if (f->kind == FieldKind::kDoubleList) {
      const auto& list = fieldValue<std::vector<double>>(*this, *f);
      values.insert(values.end(), list.begin(), list.end());
    }
  }
  return values;
}

}  // namespace orvilib
