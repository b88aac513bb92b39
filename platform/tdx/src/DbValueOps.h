#pragma once
// Per-type work of the store, written once over the type list (DbValueOps.cpp).
#include <memory>

#include "tdx/DbProperty.h"

class OdDbDwgFiler;

namespace tdx {
namespace detail {

// A property record: structure, element, value element, flags (bit 0 mapped, bit 1 set),
// then the value when set. A null property is four zero bytes.
void writePropertyRecord(OdDbDwgFiler* filer, const DbProperty* property);
// Raises OdError eInvalidRecord (bad type, flags, counts, duplicate map keys, nesting too
// deep) or eEndOfFile. `allowNull` admits the null record.
std::shared_ptr<DbProperty> readPropertyRecord(OdDbDwgFiler* filer, bool allowNull);

// A new property of `type` carrying the value of `from` where it converts (see
// DbProperties::castProperty); `kept` tells whether it did. Null for an invalid type.
std::shared_ptr<DbProperty> convertProperty(const DbProperty& from, const DbPropertyType& type,
                                            bool& kept);

}  // namespace detail
}  // namespace tdx
