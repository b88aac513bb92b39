// Typed access across a drawing's primary and secondary library: five operations for each of
// the 40 types of LibraryObjectTypes.h, instantiated from that list.
#include "DocumentLibrariesImpl.h"
#include "ol_db/DocumentLibraries.h"
#include "orvilib/Library.h"

namespace ol_db {

template <class T>
ZrSmartPtr<T> DocumentLibraries::getFromPrimary(unsigned int id) const {
  const std::shared_ptr<Library>& primary = m_pImpl->primary;
  if (!primary || id == 0) return ZrSmartPtr<T>();
  return primary->library()->template get<T>(id);
}

template <class T>
ZrSmartPtr<T> DocumentLibraries::getFromPrimary(const LibraryKey<T>& key) const {
  const std::shared_ptr<Library>& primary = m_pImpl->primary;
  if (!primary) return ZrSmartPtr<T>();
  return primary->library()->template get<T>(key);
}

template <class T>
ZrSmartPtr<T> DocumentLibraries::getFromSecondary(const LibraryKey<T>& key) const {
  const std::shared_ptr<Library>& secondary = m_pImpl->secondary;
  if (!secondary) return ZrSmartPtr<T>();
  return secondary->library()->template get<T>(key);
}

template <class T>
ZrSmartPtr<T> DocumentLibraries::get(const LibraryKey<T>& key) const {
  if (ZrSmartPtr<T> found = getFromPrimary<T>(key)) return found;
  return getFromSecondary<T>(key);
}

template <class T>
ZrSmartPtr<T> DocumentLibraries::getAndSaveToPrimary(const LibraryKey<T>& key) {
  if (ZrSmartPtr<T> found = getFromPrimary<T>(key)) return found;
  const ZrSmartPtr<T> source = getFromSecondary<T>(key);
  if (!source) return ZrSmartPtr<T>();
  if (!orvilibManager()) openEmbeddedPrimary();
  // The object's own save into the primary: a copy with the primary's ids (what it refers to
  // comes along or is matched by key).
  const std::shared_ptr<Library>& primary = m_pImpl->primary;
  return source->save(primary ? primary->library() : std::shared_ptr<orvilib::Library>());
}

#define OL_DB_TYPED_ACCESS(T)                                                                         \
  template OL_DB_API ZrSmartPtr<orvilib::T> DocumentLibraries::getFromPrimary<orvilib::T>(unsigned int) \
      const;                                                                                          \
  template OL_DB_API ZrSmartPtr<orvilib::T> DocumentLibraries::getFromPrimary<orvilib::T>(             \
      const LibraryKey<orvilib::T>&) const;                                                           \
  template OL_DB_API ZrSmartPtr<orvilib::T> DocumentLibraries::getFromSecondary<orvilib::T>(           \
      const LibraryKey<orvilib::T>&) const;                                                           \
  template OL_DB_API ZrSmartPtr<orvilib::T> DocumentLibraries::get<orvilib::T>(                        \
      const LibraryKey<orvilib::T>&) const;                                                           \
  template OL_DB_API ZrSmartPtr<orvilib::T> DocumentLibraries::getAndSaveToPrimary<orvilib::T>(        \
      const LibraryKey<orvilib::T>&);

OL_DB_LIBRARY_TYPES(OL_DB_TYPED_ACCESS)

}  // namespace ol_db
