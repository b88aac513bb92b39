#pragma once
// The library object types that the module's typed families (the wrapper's get/save, the
// document libraries' typed access) are instantiated for, as X-macro lists, and the key type
// of each. One list, so that adding a type is one line.
#include "orvilib/Composition.h"
#include "orvilib/Material.h"
#include "orvilib/Profile.h"
#include "orvilib/PropertyModel.h"

namespace ol_db {

// The key a type is looked up by (NameKey, ProfileKey, ProfileNameKey, DefinitionKey,
// NameTypeKey).
template <class T>
using LibraryKey = typename orvilib::ObjectTraits<T>::unique_key_type;

}  // namespace ol_db

// The lists are one type a line; clang-format would fold them.
// clang-format off
// The 17 profile shapes.
#define OL_DB_PROFILE_SHAPE_TYPES(X) \
  X(CustomProfile)                   \
  X(AsymmetricIShapeProfile)         \
  X(IShapeProfile)                   \
  X(LShapeProfile)                   \
  X(UShapeProfile)                   \
  X(CShapeProfile)                   \
  X(ZShapeProfile)                   \
  X(TShapeProfile)                   \
  X(TrapeziumProfile)                \
  X(RoundedRectangleProfile)         \
  X(RectangleHollowProfile)          \
  X(RectangleProfile)                \
  X(EllipseProfile)                  \
  X(CircleHollowProfile)             \
  X(CircleProfile)                   \
  X(CraneRailFShapeProfile)          \
  X(CraneRailAShapeProfile)

// The 14 types keyed by their name alone.
#define OL_DB_NAME_KEY_TYPES(X) \
  X(ProfileStandard)            \
  X(Composition)                \
  X(CompositionType)            \
  X(Material)                   \
  X(MaterialType)               \
  X(BimAsset)                   \
  X(PhysicalAsset)              \
  X(InformationAsset)           \
  X(PropertyNamespace)          \
  X(EntityType)                 \
  X(Unit)                       \
  X(Measure)                    \
  X(Layer)                      \
  X(Tag)

// The 36 types the wrapper looks up by key: no abstract base (Profile, ParametrizedProfile,
// AbstractDefinition) and no Asset.
#define OL_DB_WRAPPER_KEYED_TYPES(X) \
  OL_DB_PROFILE_SHAPE_TYPES(X)       \
  X(ProfileName)                     \
  OL_DB_NAME_KEY_TYPES(X)            \
  X(PropertySet)                     \
  X(ValueDefinition)                 \
  X(PropertyDefinition)              \
  X(CustomProperty)

// All 40 types.
#define OL_DB_LIBRARY_TYPES(X) \
  OL_DB_WRAPPER_KEYED_TYPES(X) \
  X(ParametrizedProfile)       \
  X(Profile)                   \
  X(AbstractDefinition)        \
  X(Asset)
// clang-format on
