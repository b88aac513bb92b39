/*
 * Converts object types between the wrapper's enumeration and the domain one. Only namespaces,
 * sets, property definitions and value definitions map across; anything else becomes Unknown or
 * kUnknownObject, so only those four survive a round trip.
 */
#include "ol_db/ObjectKey.h"

namespace ol_db {

ObjectTypeWrapper::ObjectType ObjectTypeWrapper::fromDomain(orvilib::ObjectType type) {
  switch (type) {
    case orvilib::kPropertyNamespace: return PropertyNamespace;
    case orvilib::kPropertySet: return PropertySet;
    case orvilib::kPropertyDefinition: return PropertyDefinition;
    case orvilib::kValueDefinition: return ValueDefinition;
    default: return Unknown;
  }
}

orvilib::ObjectType ObjectTypeWrapper::toDomain(ObjectType type) {
  switch (type) {
    case PropertyNamespace: return orvilib::kPropertyNamespace;
    case PropertySet: return orvilib::kPropertySet;
    case PropertyDefinition: return orvilib::kPropertyDefinition;
    case ValueDefinition: return orvilib::kValueDefinition;
    default: return orvilib::kUnknownObject;
  }
}

}  // namespace ol_db
