#pragma once
// TypeSpecCache: per library wrapper, the parsed type specifications of property definitions,
// one set per value type. What a parsed specification holds is its callers' business
// (TypeSpec<T> is declared, never defined, here); the cache keeps, checks and drops entries:
//   - an entry remembers the definition's type-spec text it was parsed from, and is dropped
//     when the definition's current text is no longer that very string (buffer identity: a
//     text set anew counts as changed even when it reads the same);
//   - each set watches its definitions and drops an entry when its definition is modified,
//     saved, erased or destroyed, so no entry outlives its definition.
// Single-threaded, like the library objects.
#include <cstdint>
#include <map>
#include <memory>

#include "od/OdString.h"
#include "od/OdTypes.h"
#include "ol_db/Export.h"
#include "orvilib/Object.h"

namespace orvilib {
class PropertyDefinition;
}

namespace ol_db {

template <class T>
class TypeSpec;

template <class T>
class OL_DB_API TypeSpecCacheSet : public orvilib::ObjectReactor {
 public:
  using Spec = std::shared_ptr<const TypeSpec<T>>;
  struct Entry {
    Spec spec;
    OdString typeSpec;  // the text `spec` was parsed from (shares the definition's buffer)
  };

  TypeSpecCacheSet() = default;
  ~TypeSpecCacheSet() override;

  // The cached specification of `def`, or empty.
  Spec find(const orvilib::PropertyDefinition* def) const;
  // Caches `spec` as parsed from the current type-spec text of `def` (replacing an entry)
  // and watches `def`. A null `def` is ignored.
  void insert(const orvilib::PropertyDefinition* def, Spec spec);
  void erase(const orvilib::PropertyDefinition* def);
  std::size_t size() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }

  // Drops every entry whose definition's type-spec text is no longer the recorded string.
  void sweep();

  void modified(const orvilib::Object* obj) override;
  void saved(const orvilib::Object* obj) override;
  void erased(const orvilib::Object* obj) override;
  void goodbye(const orvilib::Object* obj) override;

 private:
  void drop(const orvilib::Object* obj);
  std::map<const orvilib::PropertyDefinition*, Entry> m_entries;
  // The same definitions by their base address, for goodbye: a dying object can no longer
  // be cast to its class.
  std::map<const orvilib::Object*, const orvilib::PropertyDefinition*> m_byObject;
};

class OL_DB_API TypeSpecCache {
 public:
  TypeSpecCache() = default;
  TypeSpecCache(const TypeSpecCache&) = delete;
  TypeSpecCache& operator=(const TypeSpecCache&) = delete;

  // The set of value type T: one of the eleven members below.
  template <class T>
  TypeSpecCacheSet<T>& set();

  // Sweeps every set, from the OdString set back to the unsigned long long set.
  void sweep();
  // Entries in all sets.
  std::size_t size() const;

  TypeSpecCacheSet<unsigned long long> m_uint64;
  TypeSpecCacheSet<long long> m_int64;
  TypeSpecCacheSet<OdUInt32> m_uint32;
  TypeSpecCacheSet<OdInt32> m_int32;
  TypeSpecCacheSet<unsigned short> m_uint16;
  TypeSpecCacheSet<short> m_int16;
  TypeSpecCacheSet<unsigned char> m_uint8;
  TypeSpecCacheSet<signed char> m_int8;
  TypeSpecCacheSet<bool> m_bool;
  TypeSpecCacheSet<double> m_double;
  TypeSpecCacheSet<OdString> m_string;
};

template <>
inline TypeSpecCacheSet<unsigned long long>& TypeSpecCache::set() {
  return m_uint64;
}
template <>
inline TypeSpecCacheSet<long long>& TypeSpecCache::set() {
  return m_int64;
}
template <>
inline TypeSpecCacheSet<OdUInt32>& TypeSpecCache::set() {
  return m_uint32;
}
template <>
inline TypeSpecCacheSet<OdInt32>& TypeSpecCache::set() {
  return m_int32;
}
template <>
inline TypeSpecCacheSet<unsigned short>& TypeSpecCache::set() {
  return m_uint16;
}
template <>
inline TypeSpecCacheSet<short>& TypeSpecCache::set() {
  return m_int16;
}
template <>
inline TypeSpecCacheSet<unsigned char>& TypeSpecCache::set() {
  return m_uint8;
}
template <>
inline TypeSpecCacheSet<signed char>& TypeSpecCache::set() {
  return m_int8;
}
template <>
inline TypeSpecCacheSet<bool>& TypeSpecCache::set() {
  return m_bool;
}
template <>
inline TypeSpecCacheSet<double>& TypeSpecCache::set() {
  return m_double;
}
template <>
inline TypeSpecCacheSet<OdString>& TypeSpecCache::set() {
  return m_string;
}

}  // namespace ol_db

namespace ol_db {
// Instantiated in the module for the eleven value types.
extern template class TypeSpecCacheSet<unsigned long long>;
extern template class TypeSpecCacheSet<long long>;
extern template class TypeSpecCacheSet<OdUInt32>;
extern template class TypeSpecCacheSet<OdInt32>;
extern template class TypeSpecCacheSet<unsigned short>;
extern template class TypeSpecCacheSet<short>;
extern template class TypeSpecCacheSet<unsigned char>;
extern template class TypeSpecCacheSet<signed char>;
extern template class TypeSpecCacheSet<bool>;
extern template class TypeSpecCacheSet<double>;
extern template class TypeSpecCacheSet<OdString>;
}  // namespace ol_db
