#pragma once
// Drawings with one entity, and sample values of every element type, for the store's tests.
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

#include "od/DbBlockTableRecord.h"
#include "od/DbDatabase.h"
#include "od/DbEntity.h"
#include "tdx/DbProperties.h"
#include "tdx/DbProperty.h"
#include "tdx/DbValueTypes.h"

namespace tdxtest {

// A new drawing holding one line in model space.
struct Drawing {
  OdDbDatabasePtr db;
  OdDbObjectId lineId;

  static Drawing make() {
    Drawing d;
    d.db = OdDbDatabase::createObject();
    OdDbBlockTableRecordPtr ms = d.db->getModelSpaceId().safeOpenObject(OdDb::kForWrite);
    OdDbLinePtr line = OdDbLine::createObject();
    d.lineId = ms->appendOdDbEntity(line.get());
    return d;
  }
  // Saved to bytes and read back as a new drawing (the line is the first entity).
  Drawing reopen() const { return fromBytes(db->writeBuffer()); }
  static Drawing fromBytes(const std::vector<OdUInt8>& bytes) {
    Drawing d;
    d.db = OdDbDatabase::readBuffer(bytes.data(), bytes.size());
    OdDbBlockTableRecordPtr ms = d.db->getModelSpaceId().safeOpenObject(OdDb::kForRead);
    d.lineId = ms->entityIds().first();
    return d;
  }
  OdDbObjectPtr line(OdDb::OpenMode mode = OdDb::kForWrite) const {
    return lineId.safeOpenObject(mode);
  }
};

// Sample element number i (0, 1, 2) of each element type; extremes where a type has them.
// Ids refer to objects every drawing has, so a drawing read back gives the same samples.
inline void sample(bool& v, int i, OdDbDatabase*) { v = i != 1; }
template <class T>
std::enable_if_t<std::is_integral<T>::value && !std::is_same<T, bool>::value> sample(
    T& v, int i, OdDbDatabase*) {
  const T values[3] = {std::numeric_limits<T>::max(),
                       std::is_signed<T>::value ? std::numeric_limits<T>::min() : T(1), T(42)};
  v = values[i];
}
inline void sample(double& v, int i, OdDbDatabase*) {
  const double values[3] = {1.5, -2.25e300, 0.1};
  v = values[i];
}
inline void sample(OdString& v, int i, OdDbDatabase*) {
  const OdChar* values[3] = {L"Width~Geometry", L"\u00e9t\u00e9 \u4e2d\u6587", L"a\"b%c"};
  v = values[i];
}
inline void sample(OdDbHandle& v, int i, OdDbDatabase*) {
  const OdUInt64 values[3] = {0x1F, 0xFFFFFFFFFFFFull, 7};
  v = OdDbHandle(values[i]);
}
inline void sample(OdDbTypedId& v, int i, OdDbDatabase* db) {
  switch (i) {
    case 0: v = OdDbTypedId(db->getModelSpaceId(), OdDb::kHardOwnershipRef); break;
    case 1: v = OdDbTypedId(db->getNamedObjectsDictionaryId(), OdDb::kSoftPointerRef); break;
    default: v = OdDbTypedId(OdDbObjectId(), OdDb::kHardPointerRef); break;
  }
}
inline void sample(OdGeVector2d& v, int i, OdDbDatabase*) { v = OdGeVector2d(1.5 + i, -2.0 * i); }
inline void sample(OdGePoint2d& v, int i, OdDbDatabase*) { v = OdGePoint2d(-1e9 + i, 0.25 * i); }
inline void sample(OdGeVector3d& v, int i, OdDbDatabase*) { v = OdGeVector3d(i, 0.5, -3.0 * i); }
inline void sample(OdGePoint3d& v, int i, OdDbDatabase*) { v = OdGePoint3d(7.0, i, 1e-12 * i); }
inline void sample(tdx::DbByteString& v, int i, OdDbDatabase*) {
  const std::vector<unsigned char> values[3] = {{0, 255, 7}, {}, {1}};
  v = values[i];
}
inline void sample(tdx::DbPropertyPtr& v, int i, OdDbDatabase*) {
  switch (i) {
    case 0: v = std::make_shared<DbPropertyContainer<double>>(2.5); break;
    case 1: {
      auto nested =
          std::make_shared<DbPropertyContainer<tdx::DbArrayOf<5>>>(tdx::DbArrayOf<5>{1, -2, 3});
      nested->setMapped(true);
      v = nested;
      break;
    }
    default: v = nullptr; break;
  }
}

template <class T>
struct Sample {
  static T make(OdDbDatabase* db) {
    T v{};
    sample(v, 0, db);
    return v;
  }
};
template <class E, class A>
struct Sample<OdArray<E, A>> {
  static OdArray<E, A> make(OdDbDatabase* db) {
    OdArray<E, A> a;
    for (int i = 0; i < 3; ++i) {
      E e{};
      sample(e, i, db);
      a.push_back(e);
    }
    return a;
  }
};
template <class K, class V>
struct Sample<std::map<K, V>> {
  static std::map<K, V> make(OdDbDatabase* db) {
    std::map<K, V> m;
    for (int i = 0; i < 3; ++i) {
      K k{};
      V v{};
      sample(k, i, db);
      sample(v, 2 - i, db);
      m.emplace(k, v);
    }
    return m;
  }
};

// Deep comparison of two values of a value type, through the store's own comparison.
template <class T>
bool sameValue(const T& a, const T& b) {
  return DbPropertyContainer<T>(a).isEqualTo(DbPropertyContainer<T>(b));
}

}  // namespace tdxtest
