/*
 * Declares the library object classes for structural profiles, all built from the ORVILIB macros
 * of Object.h. A ProfileStandard is a named object. A ProfileName refers to at most one standard
 * through a Ref. A Profile refers to its ProfileName, holds a size text and type bits, and is
 * either a CustomProfile with a flat point list or one of the ParametrizedProfile shapes. Each
 * shape declares its lengths as double fields. Every setter calls touch(), which marks the object
 * modified and tells its reactors. The ORVILIB_KEY_TYPE lines at the end give each class the key
 * type that the library looks objects up by.
 */
#pragma once

// Structural profiles: standards, profile names, and profiles of every shape class. A
// profile is named by its profile name (which may belong to a standard) and its size
// text; its shape parameters are lengths in the library's unit.

#include <vector>

#include "orvilib/Object.h"

namespace orvilib {

// A standard of profile names, keyed by its name (NameKey below).
class ORVILIB_API ProfileStandard : public Object {
  ORVILIB_OBJECT(ProfileStandard)
  ORVILIB_CREATE(ProfileStandard)
  ORVILIB_TEXT(name)
  ORVILIB_TEXT(description)
 public:
  // Overload of the parameterless create() from ORVILIB_CREATE that also takes the standard's
  // name.
  static ZrSmartPtr<ProfileStandard> create(const OdString& name);

 protected:
  // Protected, so instances come from create() rather than from the stack or a plain new.
  ProfileStandard() = default;
};

// A series of profiles ("IPE", "W"), keyed by its name within its standard.
class ORVILIB_API ProfileName : public Object {
  ORVILIB_OBJECT(ProfileName)
  ORVILIB_CREATE(ProfileName)
  ORVILIB_TEXT(name)
  ORVILIB_REF(ProfileStandard, standard)
  ORVILIB_TEXT(description)
 public:
  // A null standard (the default) makes a profile name that belongs to no standard.
  static ZrSmartPtr<ProfileName> create(const OdString& name,
                                        const ZrSmartPtr<ProfileStandard>& standard = nullptr);

 protected:
  ProfileName() = default;
};

// The base of all profiles; its key is (profile name, size).
class ORVILIB_API Profile : public Object {
  // There is no ORVILIB_CREATE here, so Profile itself cannot be created; only its shape
  // subclasses and CustomProfile can.
  ORVILIB_OBJECT(Profile)
  ORVILIB_REF(ProfileName, profile_name)
  ORVILIB_TEXT(size)
  // ProfileType bits.
  ORVILIB_VALUE(int, type, kGenericProfile)
 public:
  // The shape parameters in field order (lengths in the library's unit).
  std::vector<double> shape_parameters() const;

 protected:
  Profile() = default;
};

// A free shape: its outline as points x0, y0, x1, y1, ... (lengths).
class ORVILIB_API CustomProfile : public Profile {
  // Its shape parameters are the points, so the scale comparisons in ProfileScale.h treat every
  // coordinate as a length.
  ORVILIB_OBJECT(CustomProfile)
  ORVILIB_CREATE(CustomProfile)
 public:
  // The reference stays valid only until the next set_points, which replaces the vector.
  const std::vector<double>& points() const { return m_points; }
  // Replaces the whole outline at once, so a change of many points costs one touch() and one
  // modified notification.
  void set_points(const std::vector<double>& p) {
    m_points = p;
    touch();
  }

 protected:
  CustomProfile() = default;

 private:
  // Coordinates are stored flat as x,y pairs; a unit square is {0,0, 1,0, 1,1, 0,1}, eight values
  // for four points.
  std::vector<double> m_points;
};

// The base of the shapes given by named parameters.
class ORVILIB_API ParametrizedProfile : public Profile {
  // The abstract base of the named-parameter shapes; it has no create() and adds no fields.
  ORVILIB_OBJECT(ParametrizedProfile)
 protected:
  ParametrizedProfile() = default;
};

// Each length is a double that starts at 0.0 and has a setter that calls touch(). The order of the
// ORVILIB_LENGTH lines within a class is the field order that shape_parameters() returns, so
// reordering them changes that order.
#define ORVILIB_LENGTH(nm) ORVILIB_VALUE(double, nm, 0.0)
// SHAPE_CLASS leaves access at protected, but each following ORVILIB_LENGTH opens with public:, so
// the accessors stay public. The macro is undefined after the last shape class.
#define ORVILIB_SHAPE_CLASS(Name) \
  ORVILIB_OBJECT(Name)            \
  ORVILIB_CREATE(Name)            \
 protected:                       \
  Name() = default;

// The simplest shape: shape_parameters() yields the single value {radius}.
class ORVILIB_API CircleProfile : public ParametrizedProfile {
  ORVILIB_SHAPE_CLASS(CircleProfile)
  ORVILIB_LENGTH(radius)
};

class ORVILIB_API CircleHollowProfile : public ParametrizedProfile {
  ORVILIB_SHAPE_CLASS(CircleHollowProfile)
  ORVILIB_LENGTH(radius)
  ORVILIB_LENGTH(wall_thickness)
};

class ORVILIB_API EllipseProfile : public ParametrizedProfile {
  ORVILIB_SHAPE_CLASS(EllipseProfile)
  ORVILIB_LENGTH(semi_axis1)
  ORVILIB_LENGTH(semi_axis2)
};

class ORVILIB_API RectangleProfile : public ParametrizedProfile {
  ORVILIB_SHAPE_CLASS(RectangleProfile)
  ORVILIB_LENGTH(x_dim)
  ORVILIB_LENGTH(y_dim)
};

// shape_parameters() here yields five values in declaration order: {x_dim, y_dim, wall_thickness,
// inner_fillet_radius, outer_fillet_radius}.
class ORVILIB_API RectangleHollowProfile : public ParametrizedProfile {
  ORVILIB_SHAPE_CLASS(RectangleHollowProfile)
  ORVILIB_LENGTH(x_dim)
  ORVILIB_LENGTH(y_dim)
  ORVILIB_LENGTH(wall_thickness)
  ORVILIB_LENGTH(inner_fillet_radius)
  ORVILIB_LENGTH(outer_fillet_radius)
};

class ORVILIB_API RoundedRectangleProfile : public ParametrizedProfile {
  ORVILIB_SHAPE_CLASS(RoundedRectangleProfile)
  ORVILIB_LENGTH(x_dim)
  ORVILIB_LENGTH(y_dim)
  ORVILIB_LENGTH(rounding_radius)
};

class ORVILIB_API TrapeziumProfile : public ParametrizedProfile {
  ORVILIB_SHAPE_CLASS(TrapeziumProfile)
  ORVILIB_LENGTH(bottom_x_dim)
  ORVILIB_LENGTH(top_x_dim)
  ORVILIB_LENGTH(y_dim)
  ORVILIB_LENGTH(top_x_offset)
};

// Eleven lengths; as with every shape, only the declaration order ties each value to its position
// in shape_parameters().
class ORVILIB_API CraneRailAShapeProfile : public ParametrizedProfile {
  ORVILIB_SHAPE_CLASS(CraneRailAShapeProfile)
  ORVILIB_LENGTH(overall_height)
  ORVILIB_LENGTH(base_width2)
  ORVILIB_LENGTH(radius)
  ORVILIB_LENGTH(head_width)
  ORVILIB_LENGTH(head_depth2)
  ORVILIB_LENGTH(head_depth3)
  ORVILIB_LENGTH(web_thickness)
  ORVILIB_LENGTH(base_width4)
  ORVILIB_LENGTH(base_depth1)
  ORVILIB_LENGTH(base_depth2)
  ORVILIB_LENGTH(base_depth3)
};

class ORVILIB_API CraneRailFShapeProfile : public ParametrizedProfile {
  ORVILIB_SHAPE_CLASS(CraneRailFShapeProfile)
  ORVILIB_LENGTH(overall_height)
  ORVILIB_LENGTH(head_width)
  ORVILIB_LENGTH(radius)
  ORVILIB_LENGTH(head_depth2)
  ORVILIB_LENGTH(head_depth3)
  ORVILIB_LENGTH(web_thickness)
  ORVILIB_LENGTH(base_depth1)
  ORVILIB_LENGTH(base_depth2)
};

class ORVILIB_API TShapeProfile : public ParametrizedProfile {
  ORVILIB_SHAPE_CLASS(TShapeProfile)
  ORVILIB_LENGTH(depth)
  ORVILIB_LENGTH(flange_width)
  ORVILIB_LENGTH(web_thickness)
  ORVILIB_LENGTH(flange_thickness)
  ORVILIB_LENGTH(fillet_radius)
  ORVILIB_LENGTH(flange_edge_radius)
  ORVILIB_LENGTH(web_edge_radius)
};

class ORVILIB_API ZShapeProfile : public ParametrizedProfile {
  ORVILIB_SHAPE_CLASS(ZShapeProfile)
  ORVILIB_LENGTH(depth)
  ORVILIB_LENGTH(flange_width)
  ORVILIB_LENGTH(web_thickness)
  ORVILIB_LENGTH(flange_thickness)
  ORVILIB_LENGTH(fillet_radius)
  ORVILIB_LENGTH(edge_radius)
};

class ORVILIB_API CShapeProfile : public ParametrizedProfile {
  ORVILIB_SHAPE_CLASS(CShapeProfile)
  ORVILIB_LENGTH(depth)
  ORVILIB_LENGTH(width)
  ORVILIB_LENGTH(wall_thickness)
  ORVILIB_LENGTH(girth)
  ORVILIB_LENGTH(internal_fillet_radius)
};

class ORVILIB_API UShapeProfile : public ParametrizedProfile {
  ORVILIB_SHAPE_CLASS(UShapeProfile)
  ORVILIB_LENGTH(depth)
  ORVILIB_LENGTH(flange_width)
  ORVILIB_LENGTH(web_thickness)
  ORVILIB_LENGTH(flange_thickness)
  ORVILIB_LENGTH(fillet_radius)
  ORVILIB_LENGTH(edge_radius)
};

class ORVILIB_API LShapeProfile : public ParametrizedProfile {
  ORVILIB_SHAPE_CLASS(LShapeProfile)
  ORVILIB_LENGTH(depth)
  ORVILIB_LENGTH(width)
  ORVILIB_LENGTH(thickness)
  ORVILIB_LENGTH(fillet_radius)
  ORVILIB_LENGTH(edge_radius)
};

class ORVILIB_API IShapeProfile : public ParametrizedProfile {
  ORVILIB_SHAPE_CLASS(IShapeProfile)
  ORVILIB_LENGTH(overall_width)
  ORVILIB_LENGTH(overall_depth)
  ORVILIB_LENGTH(web_thickness)
  ORVILIB_LENGTH(flange_thickness)
  ORVILIB_LENGTH(fillet_radius)
};

class ORVILIB_API AsymmetricIShapeProfile : public ParametrizedProfile {
  ORVILIB_SHAPE_CLASS(AsymmetricIShapeProfile)
  ORVILIB_LENGTH(overall_width)
  ORVILIB_LENGTH(overall_depth)
  ORVILIB_LENGTH(web_thickness)
  ORVILIB_LENGTH(flange_thickness)
  ORVILIB_LENGTH(fillet_radius)
  ORVILIB_LENGTH(top_flange_width)
  ORVILIB_LENGTH(top_flange_thickness)
  ORVILIB_LENGTH(top_flange_fillet_radius)
};

#undef ORVILIB_SHAPE_CLASS

// Standards are looked up by name alone, and profile names by ProfileNameKey.
ORVILIB_KEY_TYPE(ProfileStandard, NameKey);
ORVILIB_KEY_TYPE(ProfileName, ProfileNameKey);
// Every profile class, the custom and the parametrized bases included, shares ProfileKey, the
// (profile name, size) key that the Profile comment describes.
ORVILIB_KEY_TYPE(Profile, ProfileKey);
ORVILIB_KEY_TYPE(CustomProfile, ProfileKey);
ORVILIB_KEY_TYPE(ParametrizedProfile, ProfileKey);
ORVILIB_KEY_TYPE(CircleProfile, ProfileKey);
ORVILIB_KEY_TYPE(CircleHollowProfile, ProfileKey);
ORVILIB_KEY_TYPE(EllipseProfile, ProfileKey);
ORVILIB_KEY_TYPE(RectangleProfile, ProfileKey);
ORVILIB_KEY_TYPE(RectangleHollowProfile, ProfileKey);
ORVILIB_KEY_TYPE(RoundedRectangleProfile, ProfileKey);
ORVILIB_KEY_TYPE(TrapeziumProfile, ProfileKey);
ORVILIB_KEY_TYPE(CraneRailAShapeProfile, ProfileKey);
ORVILIB_KEY_TYPE(CraneRailFShapeProfile, ProfileKey);
ORVILIB_KEY_TYPE(TShapeProfile, ProfileKey);
ORVILIB_KEY_TYPE(ZShapeProfile, ProfileKey);
ORVILIB_KEY_TYPE(CShapeProfile, ProfileKey);
ORVILIB_KEY_TYPE(UShapeProfile, ProfileKey);
ORVILIB_KEY_TYPE(LShapeProfile, ProfileKey);
ORVILIB_KEY_TYPE(IShapeProfile, ProfileKey);
ORVILIB_KEY_TYPE(AsymmetricIShapeProfile, ProfileKey);

}  // namespace orvilib
