/*
 * Maps an orvilib property type to its database form. Any structure other than single, array or
 * map, or any element index outside 0 to tdx::kDbElementCount, gives a default DbPropertyType, as
 * does a built type that reports itself invalid.
 */
#include "ol_db/DynamicValueTypes.h"

namespace ol_db {

DbPropertyType dbPropertyTypeOf(const orvilib::PropertyType& type) {
  const auto known = [](int element) { return element >= 0 && element < tdx::kDbElementCount; };
  DbPropertyType result;
  switch (type.structure) {
    case orvilib::PropertyType::kSingle:
    case orvilib::PropertyType::kArray:
      if (!known(type.element)) return DbPropertyType();
      result = DbPropertyType(type.structure, type.element);
      break;
    case orvilib::PropertyType::kMap:
      // A map needs both its key element and its value element to be known.
      if (!known(type.element) || !known(type.valueElement)) return DbPropertyType();
      result = DbPropertyType(type.structure, type.element, type.valueElement);
      break;
    default: return DbPropertyType();
  }
  return result.isValid() ? result : DbPropertyType();
}

}  // namespace ol_db
