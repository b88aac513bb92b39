#pragma once
// The closed list of value types the entity property store keeps.
//
// A value type is a structure (single value, array, map) over element types. The 19 element
// types are numbered 0..18 in the order the domain library numbers them:
//
//   0 bool            5 32-bit int (int)         10 OdString        15 OdGeVector3d
//   1 signed char     6 32-bit unsigned int      11 OdDbHandle      16 OdGePoint3d
//   2 unsigned char   7 long long                12 OdDbTypedId     17 byte string
//   3 short           8 unsigned long long       13 OdGeVector2d    18 nested property
//   4 unsigned short  9 double                   14 OdGePoint2d
//
// 18 single types (0..17), 13 arrays, 63 maps from the 7 key elements {0,1,5,9,10,11,12} to
// the 9 value elements {0,1,5,9,10,11,12,17,18}, plus the map from element 6 to element 18:
// 95 value types. `int` and `unsigned int` are the 32-bit members (on this platform `long`
// is 64 bits wide and is not a value type).

#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

#include "od/DbHandle.h"
#include "od/DbObjectId.h"
#include "od/GeValues.h"
#include "od/OdArray.h"
#include "od/OdString.h"
#include "od/OdTypes.h"

class DbProperty;

namespace tdx {

using DbByteString = std::vector<unsigned char>;
using DbPropertyPtr = std::shared_ptr<DbProperty>;

// Element number -> C++ type.
template <int E>
struct DbElementType;
// C++ type -> element number (-1: not an element type).
template <class T>
struct DbElementNumber : std::integral_constant<int, -1> {};

#define TDX_DB_ELEMENT(E, T) \
  template <>                \
  struct DbElementType<E> {  \
    using type = T;          \
  };                         \
  template <>                \
  struct DbElementNumber<T> : std::integral_constant<int, E> {};

TDX_DB_ELEMENT(0, bool)
TDX_DB_ELEMENT(1, signed char)
TDX_DB_ELEMENT(2, unsigned char)
TDX_DB_ELEMENT(3, short)
TDX_DB_ELEMENT(4, unsigned short)
TDX_DB_ELEMENT(5, OdInt32)
TDX_DB_ELEMENT(6, OdUInt32)
TDX_DB_ELEMENT(7, long long)
TDX_DB_ELEMENT(8, unsigned long long)
TDX_DB_ELEMENT(9, double)
TDX_DB_ELEMENT(10, OdString)
TDX_DB_ELEMENT(11, OdDbHandle)
TDX_DB_ELEMENT(12, OdDbTypedId)
TDX_DB_ELEMENT(13, OdGeVector2d)
TDX_DB_ELEMENT(14, OdGePoint2d)
TDX_DB_ELEMENT(15, OdGeVector3d)
TDX_DB_ELEMENT(16, OdGePoint3d)
TDX_DB_ELEMENT(17, DbByteString)
TDX_DB_ELEMENT(18, DbPropertyPtr)
#undef TDX_DB_ELEMENT

template <int E>
using DbElement = typename DbElementType<E>::type;

constexpr int kDbElementCount = 19;

// Which element may stand where (the value-type table).
constexpr bool dbIsSingleElement(int e) { return e >= 0 && e <= 17; }
constexpr bool dbIsArrayElement(int e) {
  switch (e) {
    case 0:
    case 1:
    case 5:
    case 6:
    case 9:
    case 10:
    case 11:
    case 12:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18: return true;
    default: return false;
  }
}
constexpr bool dbIsMapKey(int e) {
  switch (e) {
    case 0:
    case 1:
    case 5:
    case 9:
    case 10:
    case 11:
    case 12: return true;
    default: return false;
  }
}
constexpr bool dbIsMapValue(int e) { return dbIsMapKey(e) || e == 17 || e == 18; }
// structure 1 single, 2 array, 3 map; single values and arrays have element2 == 0.
constexpr bool dbIsValidType(int structure, int element, int element2) {
  switch (structure) {
    case 1: return dbIsSingleElement(element) && element2 == 0;
    case 2: return dbIsArrayElement(element) && element2 == 0;
    case 3:
      return (dbIsMapKey(element) && dbIsMapValue(element2)) || (element == 6 && element2 == 18);
    default: return false;
  }
}

// The array of an element. The SDK array names its allocator: plain memory for the trivially
// copyable elements, object construction for strings, handles, byte strings and nested
// properties, zero-filled memory for typed ids.
template <int E>
struct DbArrayAllocator {
  using T = DbElement<E>;
  using type = std::conditional_t<E == 12, OdClrMemAllocator<T>,
                                  std::conditional_t<E == 10 || E == 11 || E == 17 || E == 18,
                                                     OdObjectsAllocator<T>, OdMemoryAllocator<T>>>;
};
template <int E>
using DbArrayOf = OdArray<DbElement<E>, typename DbArrayAllocator<E>::type>;

template <int K, int V>
using DbMapOf = std::map<DbElement<K>, DbElement<V>>;

// Descriptor of a C++ type: isValue, structure and the two element numbers.
template <class T, class = void>
struct DbValueTraits {
  static constexpr bool isValue = false;
  static constexpr int structure = 0, element = 0, element2 = 0;
};
template <class T>
struct DbValueTraits<T, std::enable_if_t<dbIsSingleElement(DbElementNumber<T>::value)>> {
  static constexpr bool isValue = true;
  static constexpr int structure = 1, element = DbElementNumber<T>::value, element2 = 0;
};
template <class T, class A>
struct DbValueTraits<
    OdArray<T, A>,
    std::enable_if_t<dbIsArrayElement(DbElementNumber<T>::value) &&
                     std::is_same<OdArray<T, A>, DbArrayOf<DbElementNumber<T>::value>>::value>> {
  static constexpr bool isValue = true;
  static constexpr int structure = 2, element = DbElementNumber<T>::value, element2 = 0;
};
template <class K, class V>
struct DbValueTraits<std::map<K, V>, std::enable_if_t<dbIsValidType(3, DbElementNumber<K>::value,
                                                                    DbElementNumber<V>::value)>> {
  static constexpr bool isValue = true;
  static constexpr int structure = 3, element = DbElementNumber<K>::value,
                       element2 = DbElementNumber<V>::value;
};

template <class T>
constexpr bool isDbValueType = DbValueTraits<T>::isValue;

// Type lists, to write per-type code once over all 95 types.
template <class... Ts>
struct DbTypeList {
  static constexpr std::size_t size = sizeof...(Ts);
};
template <class... Ls>
struct DbConcat;
template <class... A>
struct DbConcat<DbTypeList<A...>> {
  using type = DbTypeList<A...>;
};
template <class... A, class... B, class... Rest>
struct DbConcat<DbTypeList<A...>, DbTypeList<B...>, Rest...> {
  using type = typename DbConcat<DbTypeList<A..., B...>, Rest...>::type;
};

template <int... Es>
using DbSingles = DbTypeList<DbElement<Es>...>;
template <int... Es>
using DbArrays = DbTypeList<DbArrayOf<Es>...>;
template <int K>
using DbMapsWithKey =
    DbTypeList<DbMapOf<K, 0>, DbMapOf<K, 1>, DbMapOf<K, 5>, DbMapOf<K, 9>, DbMapOf<K, 10>,
               DbMapOf<K, 11>, DbMapOf<K, 12>, DbMapOf<K, 17>, DbMapOf<K, 18>>;

using DbAllValueTypes =
    typename DbConcat<DbSingles<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17>,
                      DbArrays<0, 1, 5, 6, 9, 10, 11, 12, 14, 15, 16, 17, 18>, DbMapsWithKey<0>,
                      DbMapsWithKey<1>, DbMapsWithKey<5>, DbMapsWithKey<9>, DbMapsWithKey<10>,
                      DbMapsWithKey<11>, DbMapsWithKey<12>, DbTypeList<DbMapOf<6, 18>>>::type;

static_assert(DbAllValueTypes::size == 95, "the store keeps 95 value types");

// Calls f(tag) with tag of type DbTypeTag<T> for every T of the list, in order.
template <class T>
struct DbTypeTag {
  using type = T;
};
template <class... Ts, class F>
void dbForEachType(DbTypeList<Ts...>, F&& f) {
  (f(DbTypeTag<Ts>()), ...);
}

}  // namespace tdx
