/*
 * Holds a property's name and namespace, turns them into one "name~namespace" string and back, and
 * orders keys case-insensitively by name, then exactly by namespace.
 */
#include "ol_db/PropertyKey.h"

#include "ol_db/ILibrary.h"
#include "ol_db/NameOrder.h"

namespace ol_db {

const wchar_t PropertyKey::KEY_DELIMITER = L'~';

PropertyKey::PropertyKey(const IAbstractDefinition& def)
    : m_ns(def.namespaceName()), m_name(def.name()) {}

OdString PropertyKey::str() const {
  // Without a namespace the string is the name alone, with no delimiter.
  if (m_ns.isEmpty()) return m_name;
  OdString s = m_name;
  s += KEY_DELIMITER;
  s += m_ns;
  return s;
}

PropertyKey PropertyKey::fromString(const OdString& s) {
  const int at = s.reverseFind(KEY_DELIMITER);
  // Splitting at the last '~' keeps tildes in the name: "A~B~C" gives name "A~B" and namespace
  // "C".
  if (at < 0) return PropertyKey(OdString(), s);
  return PropertyKey(s.mid(at + 1), s.left(at));
}

bool PropertyKeyLess::operator()(const PropertyKey& a, const PropertyKey& b) const {
  const int byName = compareNamesNoCase(a.name(), b.name());
  if (byName != 0) return byName < 0;
  // Namespaces break ties by exact comparison, so case matters there.
  return a.ns().compare(b.ns()) < 0;
}

}  // namespace ol_db
