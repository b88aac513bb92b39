// The typed get/save/uniqueName family of the library wrapper, instantiated from the type
// lists of LibraryObjectTypes.h.
#include <cwctype>

#include "LibraryImpl.h"
#include "orvilib/Exception.h"

namespace ol_db {
namespace {

// The object is checked before the library, so a null object is reported first. Both failures
// throw orvilib::Exception.
const std::shared_ptr<orvilib::Library>& checkedLibrary(
    const std::shared_ptr<orvilib::Library>& lib, const void* obj) {
  if (!obj) throw orvilib::Exception("no object to save");
  if (!lib) throw orvilib::Exception("the library wrapper has no library");
  return lib;
}

// The name without a trailing "-DIGITS".
OdString stemOf(const OdString& name) {
  // Examples: "Wall-3" gives "Wall", "Wall-2-3" gives "Wall-2", while "Wall-", "Wall-3a" and
  // "Wall" come back unchanged.
  const int dash = name.reverseFind(L'-');
  if (dash < 0 || dash + 1 >= name.getLength()) return name;
  for (int i = dash + 1; i < name.getLength(); ++i)
    if (!std::iswdigit(static_cast<wint_t>(name.getAt(i)))) return name;
  return name.left(dash);
}

}  // namespace

template <class T>
ZrSmartPtr<T> Library::get(unsigned int id) const {
  // Id 0 or a missing library gives an empty pointer without asking the library.
  if (!m_pImpl->library || id == 0) return ZrSmartPtr<T>();
  return m_pImpl->library->template get<T>(id);
}

template <class T>
ZrSmartPtr<T> Library::get(const LibraryKey<T>& key) const {
  if (!m_pImpl->library) return ZrSmartPtr<T>();
  return m_pImpl->library->template get<T>(key);
}

template <class T>
ZrSmartPtr<T> Library::save(const ZrSmartPtr<T>& obj) {
  // Checked first: an empty object is refused as the domain library refuses it.
  const std::shared_ptr<orvilib::Library> lib = checkedLibrary(m_pImpl->library, obj.get());
  return obj->save(lib);
}

template <class T>
ZrSmartPtr<const T> Library::save(const ZrSmartPtr<const T>& obj) {
  const std::shared_ptr<orvilib::Library> lib = checkedLibrary(m_pImpl->library, obj.get());
  // The domain save's result is wrapped again as const, matching the overload.
  return ZrSmartPtr<const T>(obj->save(lib));
}

template <class T>
ZrSmartPtr<T> Library::save(const ZrSmartPtr<T>& obj, orvilib::IdMapping& mapping) {
  const std::shared_ptr<orvilib::Library> lib = checkedLibrary(m_pImpl->library, obj.get());
  return obj->save(lib, mapping);
}

template <class T>
ZrSmartPtr<const T> Library::save(const ZrSmartPtr<const T>& obj, orvilib::IdMapping& mapping) {
  const std::shared_ptr<orvilib::Library> lib = checkedLibrary(m_pImpl->library, obj.get());
  return ZrSmartPtr<const T>(obj->save(lib, mapping));
}

template <class T>
OdString Library::uniqueName(const LibraryKey<T>& key) const {
  const std::shared_ptr<orvilib::Library>& lib = m_pImpl->library;
  // With no library open, the name comes back unchanged.
  if (!lib) return key.name;
  const OdString stem = stemOf(key.name);
  LibraryKey<T> candidate = key;
  // The key itself is tried first, so a free name is returned as is. If "Door-2" is taken, the
  // stem is "Door", counter 2 gives "Door-2" again, and counter 3 gives "Door-3". The loop stops
  // only at a free name.
  for (int counter = 2; lib->template get<T>(candidate); ++counter)
    candidate.name.format(L"%ls-%d", stem.c_str(), counter);
  return candidate.name;
}

// Explicit instantiations let the template bodies stay in this file; each macro names the members
// that one listed type needs.
#define OL_DB_WRAPPER_BY_ID(T)                                                              \
  template ZrSmartPtr<orvilib::T> Library::get<orvilib::T>(unsigned int) const;             \
  template ZrSmartPtr<orvilib::T> Library::save<orvilib::T>(const ZrSmartPtr<orvilib::T>&); \
  template ZrSmartPtr<const orvilib::T> Library::save<orvilib::T>(                          \
      const ZrSmartPtr<const orvilib::T>&);                                                 \
  template ZrSmartPtr<orvilib::T> Library::save<orvilib::T>(const ZrSmartPtr<orvilib::T>&,  \
                                                            orvilib::IdMapping&);           \
  template ZrSmartPtr<const orvilib::T> Library::save<orvilib::T>(                          \
      const ZrSmartPtr<const orvilib::T>&, orvilib::IdMapping&);
#define OL_DB_WRAPPER_BY_KEY(T) \
  template ZrSmartPtr<orvilib::T> Library::get<orvilib::T>(const LibraryKey<orvilib::T>&) const;
#define OL_DB_WRAPPER_UNIQUE_NAME(T) \
  template OdString Library::uniqueName<orvilib::T>(const LibraryKey<orvilib::T>&) const;

// Every library type gets get-by-id and save; only the keyed types get get-by-key, and only the
// seven types below get uniqueName.
OL_DB_LIBRARY_TYPES(OL_DB_WRAPPER_BY_ID)
OL_DB_WRAPPER_KEYED_TYPES(OL_DB_WRAPPER_BY_KEY)
OL_DB_WRAPPER_UNIQUE_NAME(PropertyNamespace)
OL_DB_WRAPPER_UNIQUE_NAME(EntityType)
OL_DB_WRAPPER_UNIQUE_NAME(Unit)
OL_DB_WRAPPER_UNIQUE_NAME(Measure)
OL_DB_WRAPPER_UNIQUE_NAME(PropertySet)
OL_DB_WRAPPER_UNIQUE_NAME(ValueDefinition)
OL_DB_WRAPPER_UNIQUE_NAME(PropertyDefinition)

}  // namespace ol_db
