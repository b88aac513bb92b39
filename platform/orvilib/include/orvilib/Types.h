#pragma once

// Value types shared by the whole domain library: object type numbers, object keys,
// the key types of lookups, patterns, property types and small enumerations.

#include <cstdint>

#include "od/OdString.h"
#include "orvilib/Export.h"

namespace orvilib {

// The object type numbers. They are stored in files (the "kind" column) and exchanged
// with callers, so they never change. 0 names no type.
enum ObjectType : int {
  kUnknownObject = 0,
  kTag = 1,
  kAsset = 2,
  kMaterialType = 3,
  kMaterial = 4,
  kComposition = 5,
  kCustomProperty = 6,
  kLayer = 7,
  kPhysicalAsset = 11,
  kInformationAsset = 13,
  kBimAsset = 14,
  kProfileStandard = 15,
  kProfileName = 16,
  kProfile = 17,
  kCustomProfile = 18,
  kParametrizedProfile = 19,
  kCircleProfile = 20,
  kCircleHollowProfile = 21,
  kEllipseProfile = 22,
  kRectangleProfile = 23,
  kRectangleHollowProfile = 24,
  kRoundedRectangleProfile = 25,
  kTrapeziumProfile = 26,
  kCraneRailAShapeProfile = 27,
  kCraneRailFShapeProfile = 28,
  kTShapeProfile = 29,
  kZShapeProfile = 30,
  kCShapeProfile = 31,
  kUShapeProfile = 32,
  kLShapeProfile = 33,
  kIShapeProfile = 34,
  kAsymmetricIShapeProfile = 35,
  kCompositionType = 36,
  kMeasure = 37,
  kUnit = 38,
  kPropertyNamespace = 39,
  kEntityType = 40,
  kAbstractDefinition = 41,
  kPropertyDefinition = 42,
  kValueDefinition = 43,
  kPropertySet = 44,
};
// One more than the highest type number: the size of a table indexed by type.
constexpr int kObjectTypeCount = kPropertySet + 1;

// An object of a library: its type and its id in that library. Ordered by type, then id.
struct ObjectKey {
  ObjectType type = kUnknownObject;
  unsigned int id = 0;
  ObjectKey() = default;
  ObjectKey(ObjectType t, unsigned int i) : type(t), id(i) {}
  friend bool operator<(const ObjectKey& a, const ObjectKey& b) {
    return a.type != b.type ? a.type < b.type : a.id < b.id;
  }
  friend bool operator==(const ObjectKey& a, const ObjectKey& b) {
    return a.type == b.type && a.id == b.id;
  }
  friend bool operator!=(const ObjectKey& a, const ObjectKey& b) { return !(a == b); }
};

// Unique keys. Every key has a `name`; the other members are ids of objects of the same
// library (0: none) or a type number. Names compare exactly (case-sensitive).
struct NameKey {
  OdString name;
  NameKey() = default;
  explicit NameKey(const OdString& n) : name(n) {}
};

// A profile: its profile name (id) and its size text.
struct ProfileKey {
  unsigned int profileName = 0;
  OdString size;
  ProfileKey() = default;
  ProfileKey(unsigned int nameId, const OdString& s) : profileName(nameId), size(s) {}
};

// A profile name: its name and its standard (id, 0 for none).
struct ProfileNameKey {
  OdString name;
  unsigned int standard = 0;
  ProfileNameKey() = default;
  ProfileNameKey(const OdString& n, unsigned int standardId) : name(n), standard(standardId) {}
};

// A property set or definition: its name within a property namespace (id).
struct DefinitionKey {
  OdString name;
  unsigned int ns = 0;
  DefinitionKey() = default;
  DefinitionKey(const OdString& n, unsigned int namespaceId) : name(n), ns(namespaceId) {}
};

// A name within an object type: a custom property by its name and the type of object it
// applies to (kMaterial or kComposition); an asset by its name and its kind
// (kPhysicalAsset, kInformationAsset or kBimAsset).
struct NameTypeKey {
  OdString name;
  ObjectType type = kUnknownObject;
  NameTypeKey() = default;
  NameTypeKey(const OdString& n, ObjectType t) : name(n), type(t) {}
};

// The unit lengths of a library are stored in.
enum LibraryUnit : int { kInch = 0, kMillimeter = 1 };

// Millimetres per unit.
inline double millimetresPer(LibraryUnit u) { return u == kInch ? 25.4 : 1.0; }

// A hatch pattern as a material shows it. type: -1 none, 0 user defined, 1 predefined,
// 2 custom. angle in radians; scale is a factor.
struct Pattern {
  int type = -1;
  OdString name;
  double scale = 1.0;
  double angle = 0.0;
  bool cross = false;
  friend bool operator==(const Pattern& a, const Pattern& b) {
    return a.type == b.type && a.name == b.name && a.scale == b.scale && a.angle == b.angle &&
           a.cross == b.cross;
  }
  friend bool operator!=(const Pattern& a, const Pattern& b) { return !(a == b); }
};

// The value shape of a property or value definition. structure: 1 single value, 2 array,
// 3 map. Element numbers 0..18: bool, int8, uint8, int16, uint16, int32, uint32, int64,
// uint64, double, string, handle, typed id, 2D vector, 2D point, 3D vector, 3D point,
// byte string, nested property. `element` is the value (or key, for maps) element;
// `valueElement` the value element of a map, 0 otherwise.
struct PropertyType {
  enum Structure : int { kNone = 0, kSingle = 1, kArray = 2, kMap = 3 };
  enum Element : int {
    kBool = 0,
    kInt8,
    kUInt8,
    kInt16,
    kUInt16,
    kInt32,
    kUInt32,
    kInt64,
    kUInt64,
    kDouble,
    kString,
    kHandle,
    kTypedId,
    kVector2d,
    kPoint2d,
    kVector3d,
    kPoint3d,
    kBytes,
    kProperty
  };
  int structure = kNone;
  int element = 0;
  int valueElement = 0;
  PropertyType() = default;
  PropertyType(int s, int e, int v = 0) : structure(s), element(e), valueElement(v) {}
  static PropertyType single(int e) { return PropertyType(kSingle, e, 0); }
  // Whether entities can hold values of this type: the 95 value types of the entity property
  // store. Single values of every element but nested properties; arrays of 13 elements; maps
  // from a key element (bool, int8, int32, double, string, handle, typed id) to one of those,
  // bytes or a nested property, and from uint32 to nested properties. Only a map names a
  // value element.
  bool isValid() const {
    auto mapKey = [](int e) {
      return e == kBool || e == kInt8 || e == kInt32 || e == kDouble || e == kString ||
             e == kHandle || e == kTypedId;
    };
    switch (structure) {
      case kSingle: return element >= kBool && element < kProperty && valueElement == 0;
      case kArray:
        return (mapKey(element) || element == kUInt32 || element == kPoint2d ||
                element == kVector3d || element == kPoint3d || element == kBytes ||
                element == kProperty) &&
               valueElement == 0;
      case kMap:
        return (mapKey(element) &&
                (mapKey(valueElement) || valueElement == kBytes || valueElement == kProperty)) ||
               (element == kUInt32 && valueElement == kProperty);
      default: return false;
    }
  }
  friend bool operator==(const PropertyType& a, const PropertyType& b) {
    return a.structure == b.structure && a.element == b.element && a.valueElement == b.valueElement;
  }
  friend bool operator!=(const PropertyType& a, const PropertyType& b) { return !(a == b); }
};

// What a material does in a composition.
enum MaterialFunction : int {
  kFunctionNone = 0,
  kStructure = 1,
  kSubstrate = 2,
  kInsulation = 3,
  kFinish1 = 4,
  kFinish2 = 5,
  kMembrane = 6,
};

// Built-in composition types; kCustomComposition means "see composition_type()".
enum CompositionBuiltInType : int {
  kWall = 1,
  kRoof = 2,
  kSlab = 4,
  kCustomComposition = 64,
  kGenericComposition = 128,
};

// Profile use, single bits (a profile's type may combine several).
enum ProfileType : int {
  kGenericProfile = 1,
  kStructuralConcrete = 2,
  kStructuralSteel = 4,
  kHvac = 8,
  kPiping = 16,
  kElectrical = 32,
};

// Outcome of removing one object.
enum RemoveResult : int {
  kRemoved = 0,
  kRefused = 1,   // the library reactor objected; nothing removed
  kInUse = 2,     // other objects refer to it and the remove handler did not agree
  kNotFound = 3,  // no such object in the library
};

// Answer to a removal question: 0 lets the removal go on, 1 objects and ends the question.
enum RemoveResolution : int {
  kRemoveAgreed = 0,
  kRemoveObjected = 1,
};

// Answer to the question what to do when an object to be stored has the key of another.
enum NotUniqueResolution : int {
  kRaiseNotUnique = 0,   // raise ObjectNotUnique (the default)
  kUseExisting = 1,      // store nothing; the existing object is the result
  kReplaceExisting = 2,  // the existing object takes the incoming object's fields
};

}  // namespace orvilib
