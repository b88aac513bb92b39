#pragma once
// The value types of dynamic properties: exactly the 95 value types of the entity property
// store (tdx/DbValueTypes.h gives the list, its order and the element numbering), in the
// order in which every per-type family is declared (getValue/setValue, acceptsValue, value).
// `int` and `unsigned int` are the 32-bit members; the platform's `long` is 64 bits wide
// here and is no value type.
#include "orvilib/Types.h"
#include "ol_db/Export.h"
#include "tdx/DbPropertyType.h"
#include "tdx/DbValueTypes.h"

namespace ol_db {

using DynamicValueTypes = tdx::DbAllValueTypes;

// The overload families of the abstract definitions (acceptsValue, value) have two more
// members after the 95: the platform's `long` and `unsigned long`. No value travels as
// either; they are there so that a call with a `long` picks an overload of its own instead
// of failing as ambiguous between the 32- and 64-bit ones.
using DefinitionOverloadTypes =
    tdx::DbConcat<DynamicValueTypes, tdx::DbTypeList<long, unsigned long>>::type;

static_assert(DynamicValueTypes::size == 95, "95 value types");
static_assert(DefinitionOverloadTypes::size == 97, "97 overloads per definition family");

// The entity store's type for a definition's domain type: structure 1 (single) and 2 (array)
// keep the first element number, 3 (map) both; any other structure, an element number
// outside 0..18, or a combination that is no value type of the store gives the empty type.
OL_DB_API DbPropertyType dbPropertyTypeOf(const orvilib::PropertyType& type);

}  // namespace ol_db
