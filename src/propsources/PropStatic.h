#pragma once
// The property tags of the static palette definitions: one type per property, fixing its
// name (also the name its GUID is made from), label, value type, unit, attribute, read-only
// rule, and how it reads and writes its owner. OrvilibStaticPropertyDefinition<Tag, Owner> turns a
// tag into a definition.
//
// A tag's get(owner, value) fills `value` and answers true, or answers false and leaves it
// untouched; set(owner, value) answers true after changing the owner, or false with the
// owner unchanged. Getters and setters of one property agree on the value's kind, so a value
// read can always be written back: the ply indices read as unsigned and take an unsigned or a
// non-negative integer.
#include <cmath>
#include <limits>

#include "oa/PropType.h"
#include "ol_db/OrvilibPropertyDefinitions.h"
#include "ol_db/Translate.h"
#include "orvilib/Composition.h"
#include "orvilib/Library.h"
#include "orvilib/Material.h"
#include "tdx/PropertyValue.h"

namespace ol_db {
namespace PropStatic {

using orvilib::Composition;
using orvilib::Material;
using tdx::PropertyValue;

// What a property offers besides its category (PropertyDefinition::getAttribute).
enum class Attribute { kNone, kPatternType, kDefaultFunction, kCompositionType, kYesNo };

// ---- Reading values the way the setters take them.

// An empty value of `kind`: the palette's way to ask that an optional field be cleared.
inline bool isEmptyOf(const PropertyValue& v, PropertyValue::Kind kind) {
  return v.kind() == kind && v.isEmpty() && !v.isVaries();
}
// Empty text, flagged or not: clearing a text field in the palette leaves "".
inline bool isEmptyText(const PropertyValue& v) {
  return v.kind() == PropertyValue::kText && !v.isVaries() && (v.isEmpty() || v.text().isEmpty());
}
inline bool acceptsBoolean(const PropertyValue& v, bool& out) {
  if (v.kind() != PropertyValue::kBoolean || !v.isUsable()) return false;
  out = v.boolean();
  return true;
}
// A finite real, not negative: physical data and thicknesses.
inline bool acceptsMagnitude(const PropertyValue& v, double& out) {
  if (v.kind() != PropertyValue::kReal || !v.isUsable()) return false;
  if (!std::isfinite(v.real()) || v.real() < 0.0) return false;
  out = v.real();
  return true;
}
// An integer or unsigned value that fits an unsigned int (ply indices read as unsigned).
inline bool acceptsIndex(const PropertyValue& v, unsigned int& out) {
  if ((v.kind() != PropertyValue::kInteger && v.kind() != PropertyValue::kUnsigned) ||
      !v.isUsable())
    return false;
  return v.get(out);
}
// Index 0 is the default of a composition without plies; any other index names a ply.
inline bool namesPly(const Composition& c, unsigned int index) {
  return index == 0 || index < c.plies_size();
}

// ---- Field selectors shared by the two owner classes.

#define OL_DB_TEXT_FIELD(Selector, field)      \
  struct Selector {                            \
    template <class O>                         \
    static const OdString& get(const O& o) {   \
      return o.field();                        \
    }                                          \
    template <class O>                         \
    static void set(O& o, const OdString& v) { \
      o.set_##field(v);                        \
    }                                          \
  }
OL_DB_TEXT_FIELD(NameField, name);
OL_DB_TEXT_FIELD(DescriptionField, description);
OL_DB_TEXT_FIELD(CommentsField, comments);
OL_DB_TEXT_FIELD(AppearanceField, appearance);
OL_DB_TEXT_FIELD(LabelField, label);
OL_DB_TEXT_FIELD(ManufacturerField, manufacturer);
OL_DB_TEXT_FIELD(MarkField, mark);
OL_DB_TEXT_FIELD(ModelField, model);
OL_DB_TEXT_FIELD(ClassificationField, classification);
OL_DB_TEXT_FIELD(CostField, cost);
OL_DB_TEXT_FIELD(KeynoteField, keynote);
OL_DB_TEXT_FIELD(UrlField, url);
#undef OL_DB_TEXT_FIELD

// The owner itself, or one of a material's assets (none: get and set refuse).
struct Self {
  template <class O>
  static O* of(O& o) {
    return &o;
  }
  template <class O>
  static const O* of(const O& o) {
    return &o;
  }
};
struct Information {
  static ZrSmartPtr<orvilib::InformationAsset> of(const Material& m) {
    return m.information_asset();
  }
};
struct Physical {
  static ZrSmartPtr<orvilib::PhysicalAsset> of(const Material& m) { return m.physical_asset(); }
};
struct Bim {
  static ZrSmartPtr<orvilib::BimAsset> of(const Material& m) { return m.bim_asset(); }
};

// Any text, read and written through Field on what Holder reaches.
template <class Field, class Holder = Self>
struct Text {
  template <class O>
  static bool get(const O& o, PropertyValue& v) {
    const auto h = Holder::of(o);
    if (!h) return false;
    v = PropertyValue(Field::get(*h));
    return true;
  }
  template <class O>
  static bool set(O& o, const PropertyValue& v) {
    const auto h = Holder::of(o);
    OdString text;
    if (!h || !v.get(text)) return false;
    Field::set(*h, text);
    return true;
  }
};

// The name, which is the object's key in its library: never empty, and never the name of
// another object of its class there, since nothing could reach the object by it again.
struct KeyName {
  template <class O>
  static bool get(const O& o, PropertyValue& v) {
    return Text<NameField>::get(o, v);
  }
  template <class O>
  static bool set(O& o, const PropertyValue& v) {
    OdString text;
    if (!v.get(text) || text.isEmpty()) return false;
    if (const std::shared_ptr<orvilib::Library> lib = o.library()) {
      const ZrSmartPtr<O> other = lib->template get<O>(orvilib::NameKey(text));
      if (other && other->id() != o.id()) return false;
    }
    NameField::set(o, text);
    return true;
  }
};

// An optional physical value: empty when unset, cleared by an empty real.
#define OL_DB_PHYSICAL(Accessor, field)                                                       \
  struct Accessor {                                                                           \
    static bool get(const Material& m, PropertyValue& v) {                                    \
      const auto a = m.physical_asset();                                                      \
      if (!a) return false;                                                                   \
      v = a->has_##field() ? PropertyValue(a->field()) : PropertyValue(PropertyValue::kReal); \
      return true;                                                                            \
    }                                                                                         \
    static bool set(Material& m, const PropertyValue& v) {                                    \
      const auto a = m.physical_asset();                                                      \
      if (!a) return false;                                                                   \
      double x = 0.0;                                                                         \
      if (isEmptyOf(v, PropertyValue::kReal))                                                 \
        a->clear_##field();                                                                   \
      else if (acceptsMagnitude(v, x))                                                        \
        a->set_##field(x);                                                                    \
      else                                                                                    \
        return false;                                                                         \
      return true;                                                                            \
    }                                                                                         \
  }
OL_DB_PHYSICAL(DensityAccess, density);
OL_DB_PHYSICAL(SpecificHeatAccess, specific_heat);
OL_DB_PHYSICAL(ThermalConductivityAccess, thermal_conductivity);
#undef OL_DB_PHYSICAL

#define OL_DB_BIM_FLAG(Accessor, field)                    \
  struct Accessor {                                        \
    static bool get(const Material& m, PropertyValue& v) { \
      const auto a = m.bim_asset();                        \
      if (!a) return false;                                \
      v = PropertyValue(a->field());                       \
      return true;                                         \
    }                                                      \
    static bool set(Material& m, const PropertyValue& v) { \
      const auto a = m.bim_asset();                        \
      bool b = false;                                      \
      if (!a || !acceptsBoolean(v, b)) return false;       \
      a->set_##field(b);                                   \
      return true;                                         \
    }                                                      \
  }
OL_DB_BIM_FLAG(UnionSectionAccess, union_section);
OL_DB_BIM_FLAG(UnionElevationAccess, union_elevation);
OL_DB_BIM_FLAG(VariableThicknessAccess, variable_thickness);
#undef OL_DB_BIM_FLAG

// A ply index of a composition: unsigned when read, an unsigned or a non-negative integer when
// written, and it must name a ply.
#define OL_DB_PLY_INDEX(Accessor, field)                                \
  struct Accessor {                                                     \
    static bool get(const Composition& c, PropertyValue& v) {           \
      v = PropertyValue(c.field());                                     \
      return true;                                                      \
    }                                                                   \
    static bool set(Composition& c, const PropertyValue& v) {           \
      unsigned int index = 0;                                           \
      if (!acceptsIndex(v, index) || !namesPly(c, index)) return false; \
      c.set_##field(index);                                             \
      return true;                                                      \
    }                                                                   \
  }
OL_DB_PLY_INDEX(FirstCorePlyAccess, first_core_ply);
OL_DB_PLY_INDEX(LastCorePlyAccess, last_core_ply);
OL_DB_PLY_INDEX(StructuralPlyAccess, structural_ply);
#undef OL_DB_PLY_INDEX

// The variable ply is optional: empty when unset, cleared by an empty integer or unsigned.
struct VariablePlyAccess {
  static bool get(const Composition& c, PropertyValue& v) {
    v = c.has_variable_ply() ? PropertyValue(c.variable_ply())
                             : PropertyValue(PropertyValue::kUnsigned);
    return true;
  }
  static bool set(Composition& c, const PropertyValue& v) {
    unsigned int index = 0;
    if (isEmptyOf(v, PropertyValue::kInteger) || isEmptyOf(v, PropertyValue::kUnsigned))
      c.clear_variable_ply();
    else if (acceptsIndex(v, index) && namesPly(c, index))
      c.set_variable_ply(index);
    else
      return false;
    return true;
  }
};

// One field of a material's cut or surface pattern (read-only: the palette shows them).
template <orvilib::Pattern (Material::*Which)() const>
struct PatternOf {
  static bool type(const Material& m, PropertyValue& v) {
    v = PropertyValue((m.*Which)().type);
    return true;
  }
  static bool name(const Material& m, PropertyValue& v) {
    v = PropertyValue((m.*Which)().name);
    return true;
  }
  static bool scale(const Material& m, PropertyValue& v) {
    v = PropertyValue((m.*Which)().scale);
    return true;
  }
  static bool angle(const Material& m, PropertyValue& v) {
    v = PropertyValue((m.*Which)().angle);
    return true;
  }
  static bool cross(const Material& m, PropertyValue& v) {
    v = PropertyValue((m.*Which)().cross);
    return true;
  }
};
using CutPattern = PatternOf<&Material::cut_pattern>;
using SurfacePattern = PatternOf<&Material::surface_pattern>;

// Read-only properties refuse every value.
struct Refuses {
  template <class O>
  static bool set(O&, const PropertyValue&) {
    return false;
  }
};

// ---- The tags.
//
// Members: kName; label() (translated when called); type(); kUnit (EPropertyUnit);
// kReadOnly; kAttribute; kForMaterial / kForComposition (which owners have the property); get
// and set templates.

#define OL_DB_TAG_HEAD(Tag, Label, TypeKind, Unit, ReadOnly, Attr, Mat, Comp)     \
  static constexpr const OdChar* kName = L## #Tag;                                \
  static OdString label() { return Label; }                                       \
  static const oa::PropType* type() { return oa::PropType::TypeKind::getType(); } \
  static constexpr EPropertyUnit kUnit = Unit;                                    \
  static constexpr bool kReadOnly = ReadOnly;                                     \
  static constexpr Attribute kAttribute = Attribute::Attr;                        \
  static constexpr bool kForMaterial = Mat;                                       \
  static constexpr bool kForComposition = Comp;

// A text field of both owners.
#define OL_DB_SHARED_TEXT(Tag, Label, Field)                                \
  struct Tag : Text<Field> {                                                \
    OL_DB_TAG_HEAD(Tag, Label, String, kUnitNone, false, kNone, true, true) \
  }
struct Name : KeyName {
  OL_DB_TAG_HEAD(Name, tr(L"Name"), String, kUnitNone, false, kNone, true, true)
};
OL_DB_SHARED_TEXT(Description, tr(L"Description"), DescriptionField);
OL_DB_SHARED_TEXT(Comments, tr(L"Comments"), CommentsField);

// A text field of a material or of its information asset.
#define OL_DB_MATERIAL_TEXT(Tag, Label, Field, Holder)                       \
  struct Tag : Text<Field, Holder> {                                         \
    OL_DB_TAG_HEAD(Tag, Label, String, kUnitNone, false, kNone, true, false) \
  }
OL_DB_MATERIAL_TEXT(Appearance, tr(L"Appearance"), AppearanceField, Self);
OL_DB_MATERIAL_TEXT(Label, tr(L"Label"), LabelField, Information);
OL_DB_MATERIAL_TEXT(Manufacturer, tr(L"Manufacturer"), ManufacturerField, Information);
OL_DB_MATERIAL_TEXT(Mark, tr(L"Mark"), MarkField, Information);
OL_DB_MATERIAL_TEXT(Model, tr(L"Model"), ModelField, Information);
OL_DB_MATERIAL_TEXT(Classification, tr(L"Classification"), ClassificationField, Information);
OL_DB_MATERIAL_TEXT(Cost, tr(L"Cost"), CostField, Information);
OL_DB_MATERIAL_TEXT(Keynote, tr(L"Keynote"), KeynoteField, Information);
OL_DB_MATERIAL_TEXT(URL, tr(L"URL"), UrlField, Information);

struct MaterialType : Refuses {
  OL_DB_TAG_HEAD(MaterialType, tr(L"Type"), String, kUnitNone, true, kNone, true, false)
  static bool get(const Material& m, PropertyValue& v) {
    const ZrSmartPtr<orvilib::MaterialType> t = m.type();
    if (!t) return false;
    v = PropertyValue(t->name());
    return true;
  }
};

struct UniqueCode {
  OL_DB_TAG_HEAD(UniqueCode, tr(L"Unique code"), String, kUnitNone, false, kNone, true, false)
  static bool get(const Material& m, PropertyValue& v) {
    const auto a = m.information_asset();
    if (!a) return false;
    v = a->has_unique_code() ? PropertyValue(a->unique_code())
                             : PropertyValue(PropertyValue::kText);
    return true;
  }
  static bool set(Material& m, const PropertyValue& v) {
    const auto a = m.information_asset();
    OdString text;
    if (!a) return false;
    if (isEmptyText(v))
      a->clear_unique_code();
    else if (v.get(text))
      a->set_unique_code(text);
    else
      return false;
    return true;
  }
};

#define OL_DB_MATERIAL_VALUE(Tag, Label, TypeKind, Unit, Attr, Access)   \
  struct Tag : Access {                                                  \
    OL_DB_TAG_HEAD(Tag, Label, TypeKind, Unit, false, Attr, true, false) \
  }
OL_DB_MATERIAL_VALUE(Density, tr(L"Density"), Real, kUnitDensity, kNone, DensityAccess);
OL_DB_MATERIAL_VALUE(SpecificHeat, tr(L"Specific heat"), Real, kUnitSpecificHeat, kNone,
                     SpecificHeatAccess);
OL_DB_MATERIAL_VALUE(ThermalConductivity, tr(L"Thermal conductivity"), Real,
                     kUnitThermalConductivity, kNone, ThermalConductivityAccess);
OL_DB_MATERIAL_VALUE(UnionSection, tr(L"Union section"), Boolean, kUnitNone, kYesNo,
                     UnionSectionAccess);
OL_DB_MATERIAL_VALUE(UnionElevation, tr(L"Union elevation"), Boolean, kUnitNone, kYesNo,
                     UnionElevationAccess);
OL_DB_MATERIAL_VALUE(VariableThickness, tr(L"Variable thickness"), Boolean, kUnitNone, kYesNo,
                     VariableThicknessAccess);

struct DefaultFunction {
  OL_DB_TAG_HEAD(DefaultFunction, tr(L"Default function"), Enumeration, kUnitNone, false,
                 kDefaultFunction, true, false)
  static bool get(const Material& m, PropertyValue& v) {
    const auto a = m.bim_asset();
    if (!a) return false;
    v = PropertyValue(static_cast<int>(a->default_function()));
    return true;
  }
  static bool set(Material& m, const PropertyValue& v) {
    const auto a = m.bim_asset();
    int f = 0;
    if (!a || v.kind() != PropertyValue::kInteger || !v.isUsable() || !v.get(f)) return false;
    if (f < orvilib::kFunctionNone || f > orvilib::kMembrane) return false;
    a->set_default_function(static_cast<orvilib::MaterialFunction>(f));
    return true;
  }
};

// The pattern types and their details: read-only. A pattern type lists its details as
// children (OrvilibStaticChildPropertyDefinition), chosen by the type.
#define OL_DB_PATTERN_TAG(Tag, Label, TypeKind, Attr, Pattern, part)                     \
  struct Tag : Refuses {                                                                 \
    OL_DB_TAG_HEAD(Tag, Label, TypeKind, kUnitNone, true, Attr, true, false)             \
    static bool get(const Material& m, PropertyValue& v) { return Pattern::part(m, v); } \
  }
OL_DB_PATTERN_TAG(CutPatternName, tr(L"Cut pattern name"), String, kNone, CutPattern, name);
OL_DB_PATTERN_TAG(CutPatternScale, tr(L"Cut pattern scale"), Real, kNone, CutPattern, scale);
OL_DB_PATTERN_TAG(CutPatternAngle, tr(L"Cut pattern angle"), Real, kNone, CutPattern, angle);
OL_DB_PATTERN_TAG(CutPatternCross, tr(L"Cut pattern cross"), Boolean, kYesNo, CutPattern, cross);
OL_DB_PATTERN_TAG(SurfacePatternName, tr(L"Surface pattern name"), String, kNone, SurfacePattern,
                  name);
OL_DB_PATTERN_TAG(SurfacePatternScale, tr(L"Surface pattern scale"), Real, kNone, SurfacePattern,
                  scale);
OL_DB_PATTERN_TAG(SurfacePatternAngle, tr(L"Surface pattern angle"), Real, kNone, SurfacePattern,
                  angle);
OL_DB_PATTERN_TAG(SurfacePatternCross, tr(L"Surface pattern cross"), Boolean, kYesNo,
                  SurfacePattern, cross);
OL_DB_PATTERN_TAG(CutPatternType, tr(L"Cut pattern type"), Enumeration, kPatternType, CutPattern,
                  type);
OL_DB_PATTERN_TAG(SurfacePatternType, tr(L"Surface pattern type"), Enumeration, kPatternType,
                  SurfacePattern, type);
#undef OL_DB_PATTERN_TAG

// The details of each pattern type, in the order of a pattern: name, scale, angle, cross.
template <class Tag>
struct PatternDetails;
template <>
struct PatternDetails<CutPatternType> {
  using Name = CutPatternName;
  using Scale = CutPatternScale;
  using Angle = CutPatternAngle;
  using Cross = CutPatternCross;
};
template <>
struct PatternDetails<SurfacePatternType> {
  using Name = SurfacePatternName;
  using Scale = SurfacePatternScale;
  using Angle = SurfacePatternAngle;
  using Cross = SurfacePatternCross;
};

struct CompositionType {
  OL_DB_TAG_HEAD(CompositionType, tr(L"Type"), String, kUnitNone, false, kCompositionType, false,
                 true)
  static bool get(const Composition& c, PropertyValue& v);
  static bool set(Composition& c, const PropertyValue& v);
};

#define OL_DB_COMPOSITION_VALUE(Tag, Label, TypeKind, Access)                  \
  struct Tag : Access {                                                        \
    OL_DB_TAG_HEAD(Tag, Label, TypeKind, kUnitNone, false, kNone, false, true) \
  }
OL_DB_COMPOSITION_VALUE(FirstCorePly, tr(L"First core ply"), Unsigned, FirstCorePlyAccess);
OL_DB_COMPOSITION_VALUE(LastCorePly, tr(L"Last core ply"), Unsigned, LastCorePlyAccess);
OL_DB_COMPOSITION_VALUE(StructuralPly, tr(L"Structural ply"), Unsigned, StructuralPlyAccess);
OL_DB_COMPOSITION_VALUE(VariablePly, tr(L"Variable ply"), Unsigned, VariablePlyAccess);
#undef OL_DB_COMPOSITION_VALUE

struct VariablePlyMinThickness {
  OL_DB_TAG_HEAD(VariablePlyMinThickness, tr(L"Variable ply min thickness"), Real, kUnitLength,
                 false, kNone, false, true)
  static bool get(const Composition& c, PropertyValue& v) {
    v = PropertyValue(c.variable_ply_min_thickness());
    return true;
  }
  // Always present: an empty value does not clear it.
  static bool set(Composition& c, const PropertyValue& v) {
    double x = 0.0;
    if (!acceptsMagnitude(v, x)) return false;
    c.set_variable_ply_min_thickness(x);
    return true;
  }
};

struct VariablePlyMaxThickness {
  OL_DB_TAG_HEAD(VariablePlyMaxThickness, tr(L"Variable ply max thickness"), Real, kUnitLength,
                 false, kNone, false, true)
  static bool get(const Composition& c, PropertyValue& v) {
    v = c.has_variable_ply_max_thickness() ? PropertyValue(c.variable_ply_max_thickness())
                                           : PropertyValue(PropertyValue::kReal);
    return true;
  }
  static bool set(Composition& c, const PropertyValue& v) {
    double x = 0.0;
    if (isEmptyOf(v, PropertyValue::kReal))
      c.clear_variable_ply_max_thickness();
    else if (acceptsMagnitude(v, x))
      c.set_variable_ply_max_thickness(x);
    else
      return false;
    return true;
  }
};

struct Plies : Refuses {
  OL_DB_TAG_HEAD(Plies, tr(L"Plies"), Integer, kUnitNone, true, kNone, false, true)
  static bool get(const Composition& c, PropertyValue& v) {
    v = PropertyValue(static_cast<long long>(c.plies_size()));
    return true;
  }
};

#undef OL_DB_MATERIAL_TEXT
#undef OL_DB_MATERIAL_VALUE
#undef OL_DB_SHARED_TEXT
#undef OL_DB_TAG_HEAD

}  // namespace PropStatic
}  // namespace ol_db
