#pragma once

// Materials and what they are made of: tags, layers, material types, custom properties,
// the three kinds of asset, and the material itself with its patterns and custom values.

#include <map>

#include "orvilib/Object.h"

namespace orvilib {

class ORVILIB_API Tag : public Object {
  ORVILIB_OBJECT(Tag)
  ORVILIB_CREATE(Tag)
  ORVILIB_TEXT(name)
  ORVILIB_TEXT(description)
 public:
  static ZrSmartPtr<Tag> create(const OdString& name);

 protected:
  Tag() = default;
};

// A drawing layer that a library recommends, with its colour index and line weight.
class ORVILIB_API Layer : public Object {
  ORVILIB_OBJECT(Layer)
  ORVILIB_CREATE(Layer)
  ORVILIB_TEXT(name)
  ORVILIB_TEXT(description)
  ORVILIB_VALUE(int, color, 7)
  ORVILIB_VALUE(int, line_weight, -3)
 public:
  static ZrSmartPtr<Layer> create(const OdString& name);

 protected:
  Layer() = default;
};

class ORVILIB_API MaterialType : public Object {
  ORVILIB_OBJECT(MaterialType)
  ORVILIB_CREATE(MaterialType)
  ORVILIB_TEXT(name)
  ORVILIB_TEXT(description)
 public:
  static ZrSmartPtr<MaterialType> create(const OdString& name);

 protected:
  MaterialType() = default;
};

// A user-defined text property of materials (object_type kMaterial) or compositions
// (kComposition). Its key is (name, object_type).
class ORVILIB_API CustomProperty : public Object {
  ORVILIB_OBJECT(CustomProperty)
  ORVILIB_CREATE(CustomProperty)
  ORVILIB_TEXT(name)
  ORVILIB_TEXT(description)
 public:
  static ZrSmartPtr<CustomProperty> create(const OdString& name, ObjectType objectType);
  ObjectType object_type() const { return static_cast<ObjectType>(m_object_type); }
  void set_object_type(ObjectType t) {
    m_object_type = t;
    touch();
  }

 protected:
  CustomProperty() = default;

 private:
  int m_object_type = kMaterial;
};

// Custom values are ordered and matched by the key of their custom property
// (name, object type), so a property of another library with the same key is the same
// property. A property's key must not change while a map holds it.
struct ORVILIB_API CustomPropertyLess {
  bool operator()(const ZrSmartPtr<CustomProperty>& a, const ZrSmartPtr<CustomProperty>& b) const;
};
using CustomValueMap = std::map<ZrSmartPtr<CustomProperty>, OdString, CustomPropertyLess>;
using CustomValues = Lazy<CustomValueMap>;

// Custom value accessors of materials and compositions. The property must apply to the
// owner's type (else orvilib::Exception).
#define ORVILIB_CUSTOM_VALUES()                                                                    \
 public:                                                                                           \
  const ::orvilib::CustomValueMap& custom_values() const { return loaded(m_custom_values).value; } \
  bool has_custom_value(const ZrSmartPtr<::orvilib::CustomProperty>& p) const {                    \
    return custom_values().count(p) != 0;                                                          \
  }                                                                                                \
  OdString custom_value(const ZrSmartPtr<::orvilib::CustomProperty>& p) const {                    \
    auto it = custom_values().find(p);                                                             \
    return it == custom_values().end() ? OdString() : it->second;                                  \
  }                                                                                                \
  void set_custom_value(const ZrSmartPtr<::orvilib::CustomProperty>& p, const OdString& v) {       \
    ::orvilib::checkCustomProperty(*this, p);                                                      \
    loaded(m_custom_values).value[p] = v;                                                          \
    touch();                                                                                       \
  }                                                                                                \
  void clear_custom_value(const ZrSmartPtr<::orvilib::CustomProperty>& p) {                        \
    if (loaded(m_custom_values).value.erase(p)) touch();                                           \
  }                                                                                                \
                                                                                                   \
 private:                                                                                          \
  ::orvilib::CustomValues m_custom_values;

ORVILIB_API void checkCustomProperty(const Object& owner, const ZrSmartPtr<CustomProperty>& p);

// Assets: named sets of data that materials share. The key of an asset is its name
// within its kind.
class ORVILIB_API Asset : public Object {
  ORVILIB_OBJECT(Asset)
  ORVILIB_TEXT(name)
  ORVILIB_TEXT(description)
 protected:
  Asset() = default;
};

// Physical data in SI units (kg/m3, J/(kg K), W/(m K)); never converted between libraries.
class ORVILIB_API PhysicalAsset : public Asset {
  ORVILIB_OBJECT(PhysicalAsset)
  ORVILIB_CREATE(PhysicalAsset)
  ORVILIB_OPT_VALUE(double, density)
  ORVILIB_OPT_VALUE(double, specific_heat)
  ORVILIB_OPT_VALUE(double, thermal_conductivity)
 public:
  static ZrSmartPtr<PhysicalAsset> create(const OdString& name);

 protected:
  PhysicalAsset() = default;
};

class ORVILIB_API InformationAsset : public Asset {
  ORVILIB_OBJECT(InformationAsset)
  ORVILIB_CREATE(InformationAsset)
  ORVILIB_TEXT(label)
  ORVILIB_TEXT(manufacturer)
  ORVILIB_TEXT(mark)
  ORVILIB_TEXT(model)
  ORVILIB_TEXT(classification)
  ORVILIB_TEXT(cost)
  ORVILIB_TEXT(keynote)
  ORVILIB_TEXT(url)
  ORVILIB_OPT_TEXT(unique_code)
 public:
  static ZrSmartPtr<InformationAsset> create(const OdString& name);

 protected:
  InformationAsset() = default;
};

class ORVILIB_API BimAsset : public Asset {
  ORVILIB_OBJECT(BimAsset)
  ORVILIB_CREATE(BimAsset)
  ORVILIB_VALUE(bool, union_section, false)
  ORVILIB_VALUE(bool, union_elevation, false)
  ORVILIB_VALUE(bool, variable_thickness, false)
 public:
  static ZrSmartPtr<BimAsset> create(const OdString& name);
  MaterialFunction default_function() const {
    return static_cast<MaterialFunction>(m_default_function);
  }
  void set_default_function(MaterialFunction f) {
    m_default_function = f;
    touch();
  }

 protected:
  BimAsset() = default;

 private:
  int m_default_function = kFunctionNone;
};

class ORVILIB_API Material : public Object {
  ORVILIB_OBJECT(Material)
  ORVILIB_CREATE(Material)
  ORVILIB_TEXT(name)
  ORVILIB_TEXT(description)
  ORVILIB_TEXT(comments)
  ORVILIB_TEXT(appearance)
  ORVILIB_REF(MaterialType, type)
  ORVILIB_VALUE(Pattern, cut_pattern, Pattern())
  ORVILIB_VALUE(Pattern, surface_pattern, Pattern())
  ORVILIB_REF(InformationAsset, information_asset)
  ORVILIB_REF(PhysicalAsset, physical_asset)
  ORVILIB_REF(BimAsset, bim_asset)
  ORVILIB_CUSTOM_VALUES()
 public:
  static ZrSmartPtr<Material> create(const OdString& name);

 protected:
  Material() = default;
};

ORVILIB_KEY_TYPE(Tag, NameKey);
ORVILIB_KEY_TYPE(Layer, NameKey);
ORVILIB_KEY_TYPE(MaterialType, NameKey);
ORVILIB_KEY_TYPE(CustomProperty, NameTypeKey);
ORVILIB_KEY_TYPE(Asset, NameTypeKey);
ORVILIB_KEY_TYPE(PhysicalAsset, NameKey);
ORVILIB_KEY_TYPE(InformationAsset, NameKey);
ORVILIB_KEY_TYPE(BimAsset, NameKey);
ORVILIB_KEY_TYPE(Material, NameKey);

}  // namespace orvilib
