// Per-type work of the store: filing, comparison, conversion and the nested-property walk,
// written once for the element types and the three structures, then instantiated for the 95
// value types of the type list into one table indexed by the type descriptor.
#include "DbValueOps.h"

#include <array>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "od/DbFiler.h"
#include "tdx/DbValueTypes.h"

namespace tdx {
namespace detail {
namespace {

// Records nest through arrays and maps of properties; a bound keeps a crafted record (or a
// cycle made behind set's back) from exhausting the stack.
constexpr int kMaxNesting = 32;
// Per-thread depth count that DepthGuard (filing) and SoftDepth (comparison and the cycle walk)
// share; each nested level adds one for the life of its guard.
thread_local int t_depth = 0;

// Guard that throws, used while filing: the 33rd nested level raises the given error. It takes
// back its own increment first, because a constructor that throws never runs the destructor.
struct DepthGuard {
  explicit DepthGuard(OdResult failure) {
    if (++t_depth > kMaxNesting) {
      --t_depth;
      throw OdError(failure, L"nested properties too deep or cyclic");
    }
  }
  ~DepthGuard() { --t_depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};
// Variant that does not throw: ok turns false past the limit, and the destructor always takes back
// the increment, so callers only test ok.
struct SoftDepth {
  bool ok;
  SoftDepth() : ok(++t_depth <= kMaxNesting) {}
  ~SoftDepth() { --t_depth; }
  SoftDepth(const SoftDepth&) = delete;
  SoftDepth& operator=(const SoftDepth&) = delete;
};

// bytesLeft answers this maximum when the filer cannot tell how much data remains; checkCount then
// never refuses, and readers avoid sizing allocations from the count.
const OdUInt64 kUnknownSize = std::numeric_limits<OdUInt64>::max();

// Refuses a count whose elements cannot fit in what is left of the record.
void checkCount(OdDbDwgFiler* f, OdUInt64 count, OdUInt64 minSize) {
  // With the small minimum sizes below, a 32-bit count times minSize cannot overflow 64 bits.
  // Example: a byte-string count of 10 with 6 bytes left is refused.
  if (count * minSize > f->bytesLeft())
    throw OdError(eInvalidRecord, L"count larger than the record");
}
bool sizeKnown(OdDbDwgFiler* f) { return f->bytesLeft() != kUnknownSize; }

// Smallest filed size of an element.
template <class T>
constexpr OdUInt64 kMinSize = sizeof(T);
// Filed sizes differ from in-memory sizes: a bool files as one byte, while strings, byte strings
// and nested records need at least their 4-byte count or header.
template <>
constexpr OdUInt64 kMinSize<bool> = 1;
template <>
constexpr OdUInt64 kMinSize<OdString> = 4;
template <>
constexpr OdUInt64 kMinSize<OdDbHandle> = 8;
template <>
constexpr OdUInt64 kMinSize<OdDbTypedId> = 9;
template <>
constexpr OdUInt64 kMinSize<OdGeVector2d> = 16;
template <>
constexpr OdUInt64 kMinSize<OdGePoint2d> = 16;
template <>
constexpr OdUInt64 kMinSize<OdGeVector3d> = 24;
template <>
constexpr OdUInt64 kMinSize<OdGePoint3d> = 24;
template <>
constexpr OdUInt64 kMinSize<DbByteString> = 4;
// A nested property needs at least the four header bytes of writePropertyRecord, which is also the
// whole of a null or unset record.
template <>
constexpr OdUInt64 kMinSize<DbPropertyPtr> = 4;

// ---- Elements: filing -------------------------------------------------------------------

void wr(OdDbDwgFiler* f, bool v) { f->wrBool(v); }
void wr(OdDbDwgFiler* f, signed char v) { f->wrInt8(v); }
void wr(OdDbDwgFiler* f, unsigned char v) { f->wrUInt8(v); }
void wr(OdDbDwgFiler* f, short v) { f->wrInt16(v); }
void wr(OdDbDwgFiler* f, unsigned short v) { f->wrUInt16(v); }
void wr(OdDbDwgFiler* f, OdInt32 v) { f->wrInt32(v); }
void wr(OdDbDwgFiler* f, OdUInt32 v) { f->wrUInt32(v); }
void wr(OdDbDwgFiler* f, long long v) { f->wrInt64(v); }
void wr(OdDbDwgFiler* f, unsigned long long v) { f->wrUInt64(v); }
void wr(OdDbDwgFiler* f, double v) { f->wrDouble(v); }
void wr(OdDbDwgFiler* f, const OdString& v) { f->wrString(v); }
void wr(OdDbDwgFiler* f, const OdDbHandle& v) { f->wrHandle(v); }
// The reference type goes first as one byte, then the id through the filer call for that kind; rd
// reads them back in the same order.
void wr(OdDbDwgFiler* f, const OdDbTypedId& v) {
  f->wrUInt8(static_cast<OdUInt8>(v.getRefType()));
  switch (v.getRefType()) {
    case OdDb::kSoftPointerRef: f->wrSoftPointerId(v); break;
    case OdDb::kHardPointerRef: f->wrHardPointerId(v); break;
    case OdDb::kSoftOwnershipRef: f->wrSoftOwnershipId(v); break;
    case OdDb::kHardOwnershipRef: f->wrHardOwnershipId(v); break;
  }
}
void wr(OdDbDwgFiler* f, const OdGeVector2d& v) { f->wrVector2d(v); }
void wr(OdDbDwgFiler* f, const OdGePoint2d& v) { f->wrPoint2d(v); }
void wr(OdDbDwgFiler* f, const OdGeVector3d& v) { f->wrVector3d(v); }
void wr(OdDbDwgFiler* f, const OdGePoint3d& v) { f->wrPoint3d(v); }
// Filed as a 4-byte length followed by the raw bytes; the length check keeps the cast from
// truncating.
void wr(OdDbDwgFiler* f, const DbByteString& v) {
  if (v.size() > std::numeric_limits<OdUInt32>::max())
    throw OdError(eInvalidInput, L"byte string too long to file");
  f->wrUInt32(static_cast<OdUInt32>(v.size()));
  if (!v.empty()) f->wrBytes(v.data(), v.size());
}
// A null nested pointer files as four zero bytes, which read back as null because rd passes
// allowNull.
void wr(OdDbDwgFiler* f, const DbPropertyPtr& v) { writePropertyRecord(f, v.get()); }

void rd(OdDbDwgFiler* f, bool& v) { v = f->rdBool(); }
void rd(OdDbDwgFiler* f, signed char& v) { v = f->rdInt8(); }
void rd(OdDbDwgFiler* f, unsigned char& v) { v = f->rdUInt8(); }
void rd(OdDbDwgFiler* f, short& v) { v = f->rdInt16(); }
void rd(OdDbDwgFiler* f, unsigned short& v) { v = f->rdUInt16(); }
void rd(OdDbDwgFiler* f, OdInt32& v) { v = f->rdInt32(); }
void rd(OdDbDwgFiler* f, OdUInt32& v) { v = f->rdUInt32(); }
void rd(OdDbDwgFiler* f, long long& v) { v = f->rdInt64(); }
void rd(OdDbDwgFiler* f, unsigned long long& v) { v = f->rdUInt64(); }
void rd(OdDbDwgFiler* f, double& v) { v = f->rdDouble(); }
void rd(OdDbDwgFiler* f, OdString& v) { v = f->rdString(); }
void rd(OdDbDwgFiler* f, OdDbHandle& v) { v = f->rdHandle(); }
// An unknown reference-type byte raises eInvalidRecord instead of building an id of an undefined
// kind.
void rd(OdDbDwgFiler* f, OdDbTypedId& v) {
  const OdUInt8 type = f->rdUInt8();
  OdDbObjectId id;
  switch (type) {
    case OdDb::kSoftPointerRef: id = f->rdSoftPointerId(); break;
    case OdDb::kHardPointerRef: id = f->rdHardPointerId(); break;
    case OdDb::kSoftOwnershipRef: id = f->rdSoftOwnershipId(); break;
    case OdDb::kHardOwnershipRef: id = f->rdHardOwnershipId(); break;
    default: throw OdError(eInvalidRecord, L"unknown reference type of an id");
  }
  v = OdDbTypedId(id, static_cast<OdDb::ReferenceType>(type));
}
void rd(OdDbDwgFiler* f, OdGeVector2d& v) { v = f->rdVector2d(); }
void rd(OdDbDwgFiler* f, OdGePoint2d& v) { v = f->rdPoint2d(); }
void rd(OdDbDwgFiler* f, OdGeVector3d& v) { v = f->rdVector3d(); }
void rd(OdDbDwgFiler* f, OdGePoint3d& v) { v = f->rdPoint3d(); }
// checkCount refuses a length larger than the known remainder before any allocation.
void rd(OdDbDwgFiler* f, DbByteString& v) {
  const OdUInt32 n = f->rdUInt32();
  checkCount(f, n, 1);
  DbByteString out;
  if (sizeKnown(f)) {
    out.resize(n);
    if (n) f->rdBytes(out.data(), n);
  } else {
    // The remainder is unknown: grow piece by piece so a bogus count fails at the end of
    // the data, not in one huge allocation.
    unsigned char chunk[4096];
    while (out.size() < n) {
      const size_t k = std::min<size_t>(sizeof chunk, n - out.size());
      f->rdBytes(chunk, k);
      out.insert(out.end(), chunk, chunk + k);
    }
  }
  // v is replaced only after every byte has been read, so an exception leaves v unchanged.
  v.swap(out);
}
void rd(OdDbDwgFiler* f, DbPropertyPtr& v) { v = readPropertyRecord(f, true); }

// ---- Elements: comparison ---------------------------------------------------------------

bool sameReal(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
template <class T>
bool eqEl(const T& a, const T& b) {
  return a == b;
}
// Reals compare through sameReal, so two NaNs count as equal and a NaN value equals itself read
// back; +0 and -0 are equal as well.
bool eqEl(const double& a, const double& b) { return sameReal(a, b); }
bool eqEl(const OdGeVector2d& a, const OdGeVector2d& b) {
  return sameReal(a.x, b.x) && sameReal(a.y, b.y);
}
bool eqEl(const OdGePoint2d& a, const OdGePoint2d& b) {
  return sameReal(a.x, b.x) && sameReal(a.y, b.y);
}
bool eqEl(const OdGeVector3d& a, const OdGeVector3d& b) {
  return sameReal(a.x, b.x) && sameReal(a.y, b.y) && sameReal(a.z, b.z);
}
bool eqEl(const OdGePoint3d& a, const OdGePoint3d& b) {
  return sameReal(a.x, b.x) && sameReal(a.y, b.y) && sameReal(a.z, b.z);
}
// The same pointer, including both null, is equal. Otherwise both pointers must be non-null and
// compare in depth through isEqualTo, which is bounded by SoftDepth.
bool eqEl(const DbPropertyPtr& a, const DbPropertyPtr& b) {
  if (a.get() == b.get()) return true;
  return a && b && a->isEqualTo(*b);
}

// ---- Elements: the nested-property walk -------------------------------------------------

bool propReaches(const DbProperty& p, const DbProperty* target);
// Only nested-property elements can lead back to a target; every other element type ends the walk.
template <class T>
bool elReaches(const T&, const DbProperty*) {
  return false;
}
// Finds the target itself or, through propReaches, anywhere inside the property it points to.
bool elReaches(const DbPropertyPtr& p, const DbProperty* target) {
  if (!p) return false;
  return p.get() == target || propReaches(*p, target);
}

// ---- Elements: conversion ---------------------------------------------------------------

// An element in a neutral form: numbers collapse to three kinds, the rest is itself.
using Scalar = std::variant<std::monostate, bool, long long, unsigned long long, double, OdString,
                            OdDbHandle, OdDbTypedId, OdGeVector2d, OdGePoint2d, OdGeVector3d,
                            OdGePoint3d, DbByteString, DbPropertyPtr>;
// Indices into Scalar's alternatives; they must match the first five members of the variant's
// list, in order.
enum { sNone, sBool, sInt, sUInt, sReal };

// Flattened form of one value, used by convertProperty. For a map, first and second are parallel
// and in key order.
struct Neutral {
  int structure = 0;
  std::vector<Scalar> first;   // the value, the array, or the map's keys
  std::vector<Scalar> second;  // the map's values
};

// bool is tested before the integer branches because bool is integral. Signed integers become
// sInt, unsigned ones sUInt, and every other type keeps its own alternative.
template <class T>
Scalar toScalar(const T& v) {
  if constexpr (std::is_same<T, bool>::value) {
    return Scalar(std::in_place_index<sBool>, v);
  } else if constexpr (std::is_integral<T>::value && std::is_signed<T>::value) {
    return Scalar(std::in_place_index<sInt>, static_cast<long long>(v));
  } else if constexpr (std::is_integral<T>::value) {
    return Scalar(std::in_place_index<sUInt>, static_cast<unsigned long long>(v));
  } else {
    return Scalar(std::in_place_type<T>, v);
  }
}

// Integers up to 2^53 convert to double exactly. Compared as integers: converted to double,
// 2^53 + 1 would round down and pass.
constexpr long long kExactIntegerLimit = 1LL << 53;

// Any numeric source can become an integer, but a value outside T's range is refused, so nothing
// wraps. Example: sInt -1 into unsigned char fails the min test (min is 0), and sUInt 300 into
// signed char fails the max test. The positive test compares as unsigned, so unsigned long long,
// whose max has no long long form, works too.
template <class T>
bool integerFrom(const Scalar& s, T& out) {
  using L = std::numeric_limits<T>;
  switch (s.index()) {
    case sBool: out = std::get<sBool>(s) ? 1 : 0; return true;
    case sInt: {
      const long long v = std::get<sInt>(s);
      if (v < static_cast<long long>(L::min())) return false;
      if (v > 0 && static_cast<unsigned long long>(v) > static_cast<unsigned long long>(L::max()))
        return false;
      out = static_cast<T>(v);
      return true;
    }
    case sUInt: {
      const unsigned long long v = std::get<sUInt>(s);
      if (v > static_cast<unsigned long long>(L::max())) return false;
      out = static_cast<T>(v);
      return true;
    }
    // A real must be a finite whole number inside T's range. L::digits counts the value bits, so
    // the bound is 2^digits: for short it is 2^15, which accepts -32768.0 through 32767.0 and
    // refuses 32768.0.
    case sReal: {
      const double d = std::get<sReal>(s);
      if (!std::isfinite(d) || std::trunc(d) != d) return false;
      const double bound = std::ldexp(1.0, L::digits);  // exclusive upper bound, exact
      if (d >= bound || d < (L::is_signed ? -bound : 0.0)) return false;
      out = static_cast<T>(d);
      return true;
    }
    default: return false;
  }
}

template <class T>
bool fromScalar(const Scalar& s, T& out) {
  // Only 0 and 1 become booleans, from bool or from either integer kind; reals never do. Example:
  // sInt 2 or sUInt 7 fails.
  if constexpr (std::is_same<T, bool>::value) {
    long long v;
    switch (s.index()) {
      case sBool: out = std::get<sBool>(s); return true;
      case sInt: v = std::get<sInt>(s); break;
      case sUInt:
        if (std::get<sUInt>(s) > 1) return false;
        v = static_cast<long long>(std::get<sUInt>(s));
        break;
      default: return false;
    }
    if (v != 0 && v != 1) return false;
    out = v == 1;
    return true;
  } else if constexpr (std::is_integral<T>::value) {
    return integerFrom(s, out);
  } else if constexpr (std::is_same<T, double>::value) {
    // An integer converts to double only within ±2^53, where every value is exact; a real keeps
    // its value.
    switch (s.index()) {
      case sReal: out = std::get<sReal>(s); return true;
      case sInt: {
        const long long v = std::get<sInt>(s);
        if (v > kExactIntegerLimit || v < -kExactIntegerLimit) return false;
        out = static_cast<double>(v);
        return true;
      }
      case sUInt: {
        const unsigned long long v = std::get<sUInt>(s);
        if (v > static_cast<unsigned long long>(kExactIntegerLimit)) return false;
        out = static_cast<double>(v);
        return true;
      }
      default: return false;
    }
  } else if constexpr (std::is_same<T, OdGePoint2d>::value ||
                       std::is_same<T, OdGeVector2d>::value) {
    // Points and vectors of the same dimension convert into each other by copying coordinates; 2d
    // and 3d never convert into each other.
    if (auto p = std::get_if<OdGePoint2d>(&s)) {
      out = T(p->x, p->y);
      return true;
    }
    if (auto v = std::get_if<OdGeVector2d>(&s)) {
      out = T(v->x, v->y);
      return true;
    }
    return false;
  } else if constexpr (std::is_same<T, OdGePoint3d>::value ||
                       std::is_same<T, OdGeVector3d>::value) {
    if (auto p = std::get_if<OdGePoint3d>(&s)) {
      out = T(p->x, p->y, p->z);
      return true;
    }
    if (auto v = std::get_if<OdGeVector3d>(&s)) {
      out = T(v->x, v->y, v->z);
      return true;
    }
    return false;
  } else {
    // Every other type needs exactly its own alternative, so strings, handles, typed ids, byte
    // strings and nested pointers never convert across kinds.
    if (auto p = std::get_if<T>(&s)) {
      out = *p;
      return true;
    }
    return false;
  }
}

// ---- Structures -------------------------------------------------------------------------

template <class T>
struct Shape {  // a single value
  static void write(OdDbDwgFiler* f, const T& v) { wr(f, v); }
  static void read(OdDbDwgFiler* f, T& v) { rd(f, v); }
  static bool equal(const T& a, const T& b) { return eqEl(a, b); }
  static bool reaches(const T& v, const DbProperty* target) { return elReaches(v, target); }
  // A single value becomes a Neutral with one element, and fromNeutral accepts only that shape.
  static void toNeutral(const T& v, Neutral& n) {
    n.structure = DbPropertyType::kSingle;
    n.first.push_back(toScalar(v));
  }
  static bool fromNeutral(const Neutral& n, T& v) {
    return n.structure == DbPropertyType::kSingle && n.first.size() == 1 &&
           fromScalar(n.first[0], v);
  }
};

// Arrays file as a 32-bit count followed by each element through the element overloads.
template <class A, class E>
struct ArrayShape {
  static void write(OdDbDwgFiler* f, const A& v) {
    f->wrUInt32(v.size());
    for (const auto& e : v) wr(f, static_cast<const E&>(e));
  }
  static void read(OdDbDwgFiler* f, A& v) {
    const OdUInt32 n = f->rdUInt32();
    // The count is checked against the remaining bytes first, and reserve runs only when that
    // remainder is known, so an unchecked count never drives one large allocation.
    checkCount(f, n, kMinSize<E>);
    A out;
    if (sizeKnown(f)) out.reserve(n);
    for (OdUInt32 i = 0; i < n; ++i) {
      E e{};
      rd(f, e);
      out.push_back(e);
    }
    // Only an array that read in full replaces v.
    v = std::move(out);
  }
  // Element by element in order through eqEl, so NaN elements and nested properties compare as
  // they do for single values.
  static bool equal(const A& a, const A& b) {
    if (a.size() != b.size()) return false;
    auto j = b.begin();
    for (auto i = a.begin(); i != a.end(); ++i, ++j)
      if (!eqEl(static_cast<const E&>(*i), static_cast<const E&>(*j))) return false;
    return true;
  }
  static bool reaches(const A& v, const DbProperty* target) {
    for (const auto& e : v)
      if (elReaches(static_cast<const E&>(e), target)) return true;
    return false;
  }
  static void toNeutral(const A& v, Neutral& n) {
    n.structure = DbPropertyType::kArray;
    n.first.reserve(v.size());
    for (const auto& e : v) n.first.push_back(toScalar(static_cast<const E&>(e)));
  }
  // Every element must convert; one failure rejects the whole array and leaves v untouched.
  static bool fromNeutral(const Neutral& n, A& v) {
    if (n.structure != DbPropertyType::kArray) return false;
    A out;
    out.reserve(static_cast<typename A::size_type>(n.first.size()));
    for (const Scalar& s : n.first) {
      E e{};
      if (!fromScalar(s, e)) return false;
      out.push_back(e);
    }
    v = std::move(out);
    return true;
  }
};

template <class E, class Alloc>
struct Shape<OdArray<E, Alloc>> : ArrayShape<OdArray<E, Alloc>, E> {};

template <class K, class V>
struct Shape<std::map<K, V>> {
  using M = std::map<K, V>;
  // Filed as a count followed by key then value for each entry, in the map's key order.
  static void write(OdDbDwgFiler* f, const M& m) {
    if (m.size() > std::numeric_limits<OdUInt32>::max())
      throw OdError(eInvalidInput, L"map too large to file");
    f->wrUInt32(static_cast<OdUInt32>(m.size()));
    for (const auto& kv : m) {
      wr(f, kv.first);
      wr(f, kv.second);
    }
  }
  static void read(OdDbDwgFiler* f, M& m) {
    const OdUInt32 n = f->rdUInt32();
    // Each entry needs at least the minimum sizes of its key and value. A key that repeats in a
    // record is refused instead of being merged.
    checkCount(f, n, kMinSize<K> + kMinSize<V>);
    M out;
    for (OdUInt32 i = 0; i < n; ++i) {
      K k{};
      V v{};
      rd(f, k);
      rd(f, v);
      if (!out.emplace(std::move(k), std::move(v)).second)
        throw OdError(eInvalidRecord, L"duplicate key in a filed map");
    }
    m.swap(out);
  }
  // Both maps iterate in key order, so maps of equal size compare pair by pair; keys go through
  // eqEl just as values do.
  static bool equal(const M& a, const M& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
      if (!eqEl(i->first, j->first) || !eqEl(i->second, j->second)) return false;
    return true;
  }
  // Keys are never properties, so only values are walked.
  static bool reaches(const M& m, const DbProperty* target) {
    for (const auto& kv : m)
      if (elReaches(kv.second, target)) return true;
    return false;
  }
  static void toNeutral(const M& m, Neutral& n) {
    n.structure = DbPropertyType::kMap;
    n.first.reserve(m.size());
    n.second.reserve(m.size());
    for (const auto& kv : m) {
      n.first.push_back(toScalar(kv.first));
      n.second.push_back(toScalar(kv.second));
    }
  }
  // Every key and value must convert, and a converted key that repeats fails the whole conversion;
  // m changes only on success.
  static bool fromNeutral(const Neutral& n, M& m) {
    if (n.structure != DbPropertyType::kMap || n.first.size() != n.second.size()) return false;
    M out;
    for (size_t i = 0; i < n.first.size(); ++i) {
      K k{};
      V v{};
      if (!fromScalar(n.first[i], k) || !fromScalar(n.second[i], v)) return false;
      if (!out.emplace(std::move(k), std::move(v)).second) return false;
    }
    m.swap(out);
    return true;
  }
};

// ---- The table ---------------------------------------------------------------------------

struct TypeOps {
  // write, read and reaches take an untyped pointer, which must point at the T that this entry was
  // built for.
  std::shared_ptr<DbProperty> (*create)();
  void (*write)(OdDbDwgFiler*, const void*);
  void (*read)(OdDbDwgFiler*, void*);
  bool (*reaches)(const void*, const DbProperty*);
  // On properties of the type, through their typed get and set.
  bool (*equal)(const DbProperty&, const DbProperty&);
  bool (*propReaches)(const DbProperty&, const DbProperty*);
  bool (*toNeutral)(const DbProperty&, Neutral&);
  bool (*fromNeutral)(const Neutral&, DbProperty&);
};

// Builds the entry for T from captureless lambdas, which convert to the plain function pointers of
// TypeOps. The property-level entries copy the value out with get; a get that answers false makes
// them answer false.
template <class T>
TypeOps opsOf() {
  TypeOps o;
  o.create = []() -> std::shared_ptr<DbProperty> {
    return std::make_shared<DbPropertyContainer<T>>();
  };
  o.write = [](OdDbDwgFiler* f, const void* v) { Shape<T>::write(f, *static_cast<const T*>(v)); };
  o.read = [](OdDbDwgFiler* f, void* v) { Shape<T>::read(f, *static_cast<T*>(v)); };
  o.reaches = [](const void* v, const DbProperty* t) {
    return Shape<T>::reaches(*static_cast<const T*>(v), t);
  };
  o.equal = [](const DbProperty& a, const DbProperty& b) {
    T x{}, y{};
    return a.get(x) && b.get(y) && Shape<T>::equal(x, y);
  };
  o.propReaches = [](const DbProperty& p, const DbProperty* t) {
    T x{};
    return p.get(x) && Shape<T>::reaches(x, t);
  };
  o.toNeutral = [](const DbProperty& p, Neutral& n) {
    T x{};
    if (!p.get(x)) return false;
    Shape<T>::toNeutral(x, n);
    return true;
  };
  // The property is set only after the whole Neutral converts, so a failure leaves p as it was.
  o.fromNeutral = [](const Neutral& n, DbProperty& p) {
    T x{};
    return Shape<T>::fromNeutral(n, x) && p.set(x);
  };
  return o;
}

constexpr int kElements = kDbElementCount;
// Dense index over structure 1..3 and two element numbers 0..18: slot = ((s-1)*19 + e)*19 + v.
// Example: map<int32,property>, (3,5,18), gives (2*19+5)*19+18 = 835, inside the 3*19*19 = 1083
// slots.
constexpr int slotOf(const DbPropertyType& t) {
  return ((t.structure() - 1) * kElements + t.element()) * kElements + t.valueElement();
}

// Each listed type's entry lands in ops and its slot points to it; slots of invalid combinations
// stay null.
struct OpsTable {
  std::array<TypeOps, DbAllValueTypes::size> ops{};
  std::array<const TypeOps*, 3 * kElements * kElements> bySlot{};
  OpsTable() {
    size_t i = 0;
    dbForEachType(DbAllValueTypes(), [&](auto tag) {
      using T = typename decltype(tag)::type;
      // The descriptor is computed at compile time, and the static_assert ties the type list to
      // the validity table, so a listed type that isValid rejects stops compilation.
      constexpr DbPropertyType t = DbPropertyType::get<T>();
      static_assert(t.isValid(), "every listed type has a valid descriptor");
      ops[i] = opsOf<T>();
      bySlot[slotOf(t)] = &ops[i];
      ++i;
    });
  }
};

// Invalid descriptors return null before slotOf runs, so the index is formed only from numbers in
// range. The table is a function-local static, built on first use with initialization that C++
// makes thread-safe.
const TypeOps* opsFor(const DbPropertyType& t) {
  if (!t.isValid()) return nullptr;
  static const OpsTable table;
  return table.bySlot[slotOf(t)];
}

bool propReaches(const DbProperty& p, const DbProperty* target) {
  const DbPropertyType t = p.type();
  if (!dbHoldsProperties(t)) return false;
  const TypeOps* o = opsFor(t);
  if (!o) return false;
  // Each level of recursion through elReaches comes back here, so the depth count bounds the walk.
  // A true answer past the limit makes dbNoCycle report a cycle.
  SoftDepth depth;
  if (!depth.ok) return true;  // deeper than any record may be: treat it as a cycle
  return o->propReaches(p, target);
}

// Names are indexed by element number as in DbPropertyType::Element; numbers out of range give
// "?".
const OdChar* elementName(int e) {
  static const OdChar* const names[kElements] = {
      L"bool",    L"int8",     L"uint8",   L"int16",  L"uint16",  L"int32",   L"uint32",
      L"int64",   L"uint64",   L"double",  L"string", L"handle",  L"typedId", L"vector2d",
      L"point2d", L"vector3d", L"point3d", L"bytes",  L"property"};
  return e >= 0 && e < kElements ? names[e] : L"?";
}

}  // namespace

// An invalid descriptor here comes from the caller, hence eInvalidInput; dbReadValue reports the
// same case as eInvalidRecord because there it comes from data.
void dbWriteValue(OdDbDwgFiler* filer, const DbPropertyType& type, const void* value) {
  const TypeOps* o = opsFor(type);
  if (!o) throw OdError(eInvalidInput, L"value of an invalid property type");
  o->write(filer, value);
}

void dbReadValue(OdDbDwgFiler* filer, const DbPropertyType& type, void* value) {
  const TypeOps* o = opsFor(type);
  if (!o) throw OdError(eInvalidRecord, L"value of an invalid property type");
  o->read(filer, value);
}

// True when the value holds no nested path back to owner; an invalid type has no entry and counts
// as no cycle. Example: an array<property> whose first element is owner reaches it at once and
// gives false.
bool dbNoCycle(const DbPropertyType& type, const void* value, const DbProperty* owner) {
  const TypeOps* o = opsFor(type);
  return !o || !o->reaches(value, owner);
}

// Record layout: structure, element, value element, then a flags byte (bit 0 mapped, bit 1 set),
// followed by the value only when set. A null pointer files as four zero bytes, which
// readPropertyRecord turns back into null only where allowNull holds.
void writePropertyRecord(OdDbDwgFiler* f, const DbProperty* p) {
  if (!p) {
    for (int i = 0; i < 4; ++i) f->wrUInt8(0);
    return;
  }
  const DbPropertyType t = p->type();
  if (!t.isValid()) throw OdError(eInvalidInput, L"property of an invalid type: " + t.toString());
  f->wrUInt8(static_cast<OdUInt8>(t.structure()));
  f->wrUInt8(static_cast<OdUInt8>(t.element()));
  f->wrUInt8(static_cast<OdUInt8>(t.valueElement()));
  const bool set = p->isSet();
  f->wrUInt8(static_cast<OdUInt8>((p->isMapped() ? 1 : 0) | (set ? 2 : 0)));
  if (set) {
    // Nested property elements file through wr, which calls back into this function, so each level
    // of nesting holds one guard.
    DepthGuard depth(eInvalidInput);
    p->writeDataToDwg(f);
  }
}

// DbPropertiesData reads its top-level records with allowNull false, so an all-zero header there
// fails the validity test as structure 0.
std::shared_ptr<DbProperty> readPropertyRecord(OdDbDwgFiler* f, bool allowNull) {
  const int s = f->rdUInt8();
  const int e = f->rdUInt8();
  const int v = f->rdUInt8();
  const int flags = f->rdUInt8();
  if (s == 0 && e == 0 && v == 0 && flags == 0 && allowNull) return nullptr;
  const DbPropertyType t(s, e, v);
  if (!t.isValid()) throw OdError(eInvalidRecord, L"filed property of an unknown type");
  // Any bit besides mapped (1) and set (2) makes the record fail.
  if (flags & ~3) throw OdError(eInvalidRecord, L"filed property with unknown flags");
  // opsFor cannot answer null here because t passed isValid.
  std::shared_ptr<DbProperty> p = opsFor(t)->create();
  p->setMapped((flags & 1) != 0);
  if (flags & 2) {
    DepthGuard depth(eInvalidRecord);
    const OdResult r = p->readDataFromDwg(f);
    // A refusal from the property's own reader surfaces as an exception that carries its result
    // code.
    if (r != eOk) throw OdError(r, L"filed property value refused");
  }
  return p;
}

// kept is true for an unset source, and otherwise only when the structure matches and every
// element converts. In every other case the result is the new property as created, carrying only
// the source's mapped flag; null is returned only for an invalid target. Example: array<double>
// {1.0, 2.5} to array<int32> fails on 2.5, while int8 5 to double gives 5.0.
std::shared_ptr<DbProperty> convertProperty(const DbProperty& from, const DbPropertyType& type,
                                            bool& kept) {
  kept = false;
  const TypeOps* to = opsFor(type);
  if (!to) return nullptr;
  std::shared_ptr<DbProperty> p = to->create();
  p->setMapped(from.isMapped());
  if (!from.isSet()) {
    kept = true;
    return p;
  }
  const TypeOps* src = opsFor(from.type());
  Neutral n;
  if (src && from.type().structure() == type.structure() && src->toNeutral(from, n) &&
      to->fromNeutral(n, *p))
    kept = true;
  return p;
}

}  // namespace detail
}  // namespace tdx

using tdx::detail::opsFor;

DbProperty::~DbProperty() = default;

bool DbProperty::isMapped() const { return m_mapped; }

// Equality needs the same type, set state and mapped flag, and two unset properties of the same
// type are equal without comparing values. Past the nesting limit the answer is false.
bool DbProperty::isEqualTo(const DbProperty& other) const {
  if (this == &other) return true;
  const DbPropertyType t = type();
  if (t != other.type() || isSet() != other.isSet() || isMapped() != other.isMapped()) return false;
  if (!isSet()) return true;
  const auto* o = opsFor(t);
  if (!o) return false;
  tdx::detail::SoftDepth depth;
  return depth.ok && o->equal(*this, other);
}

// Null for an invalid descriptor, otherwise a new property built by the table entry for this type.
std::shared_ptr<DbProperty> DbPropertyType::createProperty() const {
  const auto* o = opsFor(*this);
  return o ? o->create() : nullptr;
}

// Only valid descriptors reach the switch, so default there means structure 3, a map. Example:
// (2,10,0) gives "array<string>".
OdString DbPropertyType::toString() const {
  using tdx::detail::elementName;
  if (!isValid()) {
    OdString s;
    s.format(L"invalid(%d,%d,%d)", m_structure, m_element, m_valueElement);
    return s;
  }
  switch (m_structure) {
    case kSingle: return OdString(elementName(m_element));
    case kArray: return OdString(L"array<") + elementName(m_element) + L">";
    default:
      return OdString(L"map<") + elementName(m_element) + L"," + elementName(m_valueElement) + L">";
  }
}
