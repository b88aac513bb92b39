#pragma once
#include "od/OdError.h"
#include "tdx/DbPropertyType.h"
#include "tdx/Export.h"

class OdDbDwgFiler;
class DbProperty;

namespace tdx {
namespace detail {
// Filing of one value of a type (the value points at the C++ type of that type). Reading
// raises OdError (eEndOfFile, eInvalidRecord) on damaged input and leaves `value` unusable.
TDX_API void dbWriteValue(OdDbDwgFiler* filer, const DbPropertyType& type, const void* value);
TDX_API void dbReadValue(OdDbDwgFiler* filer, const DbPropertyType& type, void* value);
// False when storing `value` in `owner` would make a nested property contain itself.
TDX_API bool dbNoCycle(const DbPropertyType& type, const void* value, const DbProperty* owner);
constexpr bool dbHoldsProperties(const DbPropertyType& t) {
  return (t.structure() == DbPropertyType::kArray && t.element() == DbPropertyType::kProperty) ||
         (t.structure() == DbPropertyType::kMap && t.valueElement() == DbPropertyType::kProperty);
}
}  // namespace detail
}  // namespace tdx

// One stored value of one of the 95 value types (tdx/DbValueTypes.h).
//
// The typed get<T>/set<T> succeed only when T is the property's own type: a get or set of
// any other type answers false and changes nothing. An unset property of type T reads as the
// empty value of T (0, false, empty string, empty array or map, zero point, null id) and
// get answers true. set refuses (false) a nested property that would contain itself.
//
// Not thread-safe; used on the thread that holds its object open.
class TDX_API DbProperty {
 public:
  DbProperty() = default;
  DbProperty(const DbProperty&) = delete;
  DbProperty& operator=(const DbProperty&) = delete;
  virtual ~DbProperty();

  virtual DbPropertyType type() const = 0;
  // A mapped property is part of the object's own data, which the host maps onto the store:
  // it is listed ahead of library-defined values and kept when no library definition
  // accounts for it. The flag is filed with the value; new properties are not mapped.
  virtual bool isMapped() const;
  void setMapped(bool mapped) { m_mapped = mapped; }
  virtual bool isSet() const = 0;
  // Back to the empty value, unset. The mapped flag stays.
  virtual void reset() = 0;

  template <class T>
  bool get(T& value) const {
    return getAs(DbPropertyType::get<T>(), &value);
  }
  template <class T>
  bool set(const T& value) {
    return setAs(DbPropertyType::get<T>(), &value);
  }

  // Same type, same set state, same mapped flag, and equal values (nested properties are
  // compared by content, not by pointer).
  bool isEqualTo(const DbProperty& other) const;

  // The value alone, in the store's format (the type and flags are filed by the caller).
  virtual OdResult readDataFromDwg(OdDbDwgFiler* filer) = 0;
  virtual void writeDataToDwg(OdDbDwgFiler* filer) const = 0;

 protected:
  // `value` points at an object of the C++ type of `type`.
  virtual bool getAs(const DbPropertyType& type, void* value) const = 0;
  virtual bool setAs(const DbPropertyType& type, const void* value) = 0;

 private:
  bool m_mapped = false;
};

// A property of one value type T: implementations supply getValue and setValue.
template <class T>
class DbAbstractProperty : public DbProperty {
  static_assert(tdx::isDbValueType<T>, "not a value type of the entity property store");

 public:
  using ValueType = T;

  DbPropertyType type() const final { return DbPropertyType::get<T>(); }
  virtual bool getValue(T& value) const = 0;
  virtual bool setValue(const T& value) = 0;

  OdResult readDataFromDwg(OdDbDwgFiler* filer) override {
    T value{};
    tdx::detail::dbReadValue(filer, type(), &value);
    return setValue(value) ? eOk : eInvalidRecord;
  }
  void writeDataToDwg(OdDbDwgFiler* filer) const override {
    T value{};
    getValue(value);
    tdx::detail::dbWriteValue(filer, type(), &value);
  }

 protected:
  bool getAs(const DbPropertyType& t, void* out) const final {
    return t == type() && getValue(*static_cast<T*>(out));
  }
  bool setAs(const DbPropertyType& t, const void* in) final {
    if (t != type()) return false;
    if (tdx::detail::dbHoldsProperties(t) && !tdx::detail::dbNoCycle(t, in, this)) return false;
    return setValue(*static_cast<const T*>(in));
  }
};

// The store's concrete property: holds one value of T.
template <class T>
class DbPropertyContainer : public DbAbstractProperty<T> {
 public:
  DbPropertyContainer() = default;
  explicit DbPropertyContainer(const T& value) : m_value(value), m_set(true) {}

  bool isSet() const override { return m_set; }
  void reset() override {
    m_value = T();
    m_set = false;
  }
  bool getValue(T& value) const override {
    value = m_value;
    return true;
  }
  bool setValue(const T& value) override {
    m_value = value;
    m_set = true;
    return true;
  }
  const T& value() const { return m_value; }

 private:
  T m_value{};
  bool m_set = false;
};
