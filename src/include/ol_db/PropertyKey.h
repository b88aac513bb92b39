#pragma once
// PropertyKey names a property or value definition by its namespace and its name. Its string
// form (str()) is the key under which property values are stored on drawing entities, so it
// is a storage format: "NAME~NAMESPACE", or "NAME" alone when the namespace is empty.
#include "od/OdString.h"
#include "ol_db/Export.h"

namespace ol_db {

class IAbstractDefinition;

class OL_DB_API PropertyKey {
 public:
  // Separates the name from the namespace in str(): '~'.
  static const wchar_t KEY_DELIMITER;

  PropertyKey() = default;
  PropertyKey(const OdString& ns, const OdString& name) : m_ns(ns), m_name(name) {}
  // The key of a definition: its namespace's name and its own.
  explicit PropertyKey(const IAbstractDefinition& def);
  PropertyKey(const PropertyKey&) = default;
  PropertyKey(PropertyKey&&) = default;
  PropertyKey& operator=(const PropertyKey&) = default;
  PropertyKey& operator=(PropertyKey&&) = default;

  const OdString& ns() const { return m_ns; }
  const OdString& name() const { return m_name; }
  void setNs(const OdString& ns) { m_ns = ns; }
  void setName(const OdString& name) { m_name = name; }

  // "NAME~NAMESPACE"; "NAME" when the namespace is empty.
  OdString str() const;
  // Splits at the last '~': the text before it is the name, the text after it the namespace
  // (so a name may contain '~', a namespace may not). Without '~' the whole text is the name.
  // A name with '~' and an empty namespace therefore does not survive str() and back.
  static PropertyKey fromString(const OdString& s);

  // Exact equality of both parts.
  friend bool operator==(const PropertyKey& a, const PropertyKey& b) {
    return a.m_name == b.m_name && a.m_ns == b.m_ns;
  }
  friend bool operator!=(const PropertyKey& a, const PropertyKey& b) { return !(a == b); }

 private:
  OdString m_ns;
  OdString m_name;
};

// The key order of the library wrapper's indexes: names case-insensitively
// (compareNamesNoCase, NameOrder.h), then namespaces code unit by code unit. A lookup under
// this order ignores the letter case of the name but not of the namespace.
struct OL_DB_API PropertyKeyLess {
  bool operator()(const PropertyKey& a, const PropertyKey& b) const;
};

}  // namespace ol_db
