// Typed access across a drawing's primary and secondary library: five operations for each of
// the 40 types of LibraryObjectTypes.h, instantiated from that list.
#include <optional>

#include "DocumentLibrariesImpl.h"
#include "ol_db/DocumentLibraries.h"
#include "orvilib/Exception.h"
#include "orvilib/Library.h"

namespace ol_db {
namespace {

// Ids are per library: the object a key names in the secondary is found in the primary
// through the keys of what the key refers to, never through the same id numbers.

// The id in `to` of the object with the key of `obj`; 0 when `to` holds none.
unsigned int counterpart(const orvilib::Library& to, const orvilib::ProfileStandard& standard) {
  const ZrSmartPtr<orvilib::ProfileStandard> own =
      to.get<orvilib::ProfileStandard>(orvilib::NameKey(standard.name()));
  return own ? own->id() : 0;
}

unsigned int counterpart(const orvilib::Library& to, const orvilib::PropertyNamespace& ns) {
  const ZrSmartPtr<orvilib::PropertyNamespace> own =
      to.get<orvilib::PropertyNamespace>(orvilib::NameKey(ns.name()));
  return own ? own->id() : 0;
}

unsigned int counterpart(const orvilib::Library& to, const orvilib::ProfileName& name) {
  unsigned int standard = 0;
  if (const ZrSmartPtr<orvilib::ProfileStandard> s = name.standard()) {
    standard = counterpart(to, *s);
    if (standard == 0) return 0;
  }
  const ZrSmartPtr<orvilib::ProfileName> own =
      to.get<orvilib::ProfileName>(orvilib::ProfileNameKey(name.name(), standard));
  return own ? own->id() : 0;
}

// What `id` (an R of `from`) is in `to`. An id that `from` does not hold can only be meant
// for `to` and stays; nullopt when `to` lacks the object, so it cannot hold what refers to it.
template <class R>
std::optional<unsigned int> translatedId(const orvilib::Library& from, const orvilib::Library& to,
                                         unsigned int id) {
  if (id == 0) return 0u;
  const ZrSmartPtr<R> obj = from.get<R>(id);
  if (!obj) return id;
  const unsigned int own = counterpart(to, *obj);
  if (own == 0) return std::nullopt;
  return own;
}

std::optional<orvilib::NameKey> translated(const orvilib::NameKey& key, const orvilib::Library&,
                                           const orvilib::Library&) {
  return key;
}

std::optional<orvilib::NameTypeKey> translated(const orvilib::NameTypeKey& key,
                                               const orvilib::Library&, const orvilib::Library&) {
  return key;
}

std::optional<orvilib::ProfileKey> translated(const orvilib::ProfileKey& key,
                                              const orvilib::Library& from,
                                              const orvilib::Library& to) {
  const std::optional<unsigned int> name =
      translatedId<orvilib::ProfileName>(from, to, key.profileName);
  if (!name) return std::nullopt;
  return orvilib::ProfileKey(*name, key.size);
}

std::optional<orvilib::ProfileNameKey> translated(const orvilib::ProfileNameKey& key,
                                                  const orvilib::Library& from,
                                                  const orvilib::Library& to) {
  const std::optional<unsigned int> standard =
      translatedId<orvilib::ProfileStandard>(from, to, key.standard);
  if (!standard) return std::nullopt;
  return orvilib::ProfileNameKey(key.name, *standard);
}

std::optional<orvilib::DefinitionKey> translated(const orvilib::DefinitionKey& key,
                                                 const orvilib::Library& from,
                                                 const orvilib::Library& to) {
  const std::optional<unsigned int> ns = translatedId<orvilib::PropertyNamespace>(from, to, key.ns);
  if (!ns) return std::nullopt;
  return orvilib::DefinitionKey(key.name, *ns);
}

}  // namespace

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
  bool copied = false;
  return getAndSaveToPrimary<T>(key, copied);
}

template <class T>
ZrSmartPtr<T> DocumentLibraries::getAndSaveToPrimary(const LibraryKey<T>& key, bool& copied) {
  copied = false;
  // The key's ids are the secondary's where it holds such objects: the primary is asked for
  // the same objects under its own ids (else it may answer with an unrelated object).
  const auto inPrimary = [this, &key]() -> std::optional<LibraryKey<T>> {
    const std::shared_ptr<Library>& primary = m_pImpl->primary;
    const std::shared_ptr<Library>& secondary = m_pImpl->secondary;
    if (!primary || !secondary) return key;
    return translated(key, *secondary->library(), *primary->library());
  };
  if (const std::optional<LibraryKey<T>> own = inPrimary())
    if (ZrSmartPtr<T> found = getFromPrimary<T>(*own)) return found;
  const ZrSmartPtr<T> source = getFromSecondary<T>(key);
  if (!source) return ZrSmartPtr<T>();
  if (m_pImpl->wantsEmbeddedPrimary()) {
    openEmbeddedPrimary();
    // A new primary starts with content of its own, which may hold the object already.
    if (const std::optional<LibraryKey<T>> own = inPrimary())
      if (ZrSmartPtr<T> found = getFromPrimary<T>(*own)) return found;
  }
  const std::shared_ptr<Library>& primary = m_pImpl->primary;
  // An external primary that is not loaded, or an embedded one that failed to open.
  if (!primary) throw orvilib::Exception("the drawing has no primary library to copy into");
  // The object's own save into the primary: a copy with the primary's ids (what it refers to
  // comes along or is matched by key).
  ZrSmartPtr<T> stored = source->save(primary->library());
  copied = static_cast<bool>(stored);
  return stored;
}

#define OL_DB_TYPED_ACCESS(T)                                                                   \
  template OL_DB_API ZrSmartPtr<orvilib::T> DocumentLibraries::getFromPrimary<orvilib::T>(      \
      unsigned int) const;                                                                      \
  template OL_DB_API ZrSmartPtr<orvilib::T> DocumentLibraries::getFromPrimary<orvilib::T>(      \
      const LibraryKey<orvilib::T>&) const;                                                     \
  template OL_DB_API ZrSmartPtr<orvilib::T> DocumentLibraries::getFromSecondary<orvilib::T>(    \
      const LibraryKey<orvilib::T>&) const;                                                     \
  template OL_DB_API ZrSmartPtr<orvilib::T> DocumentLibraries::get<orvilib::T>(                 \
      const LibraryKey<orvilib::T>&) const;                                                     \
  template OL_DB_API ZrSmartPtr<orvilib::T> DocumentLibraries::getAndSaveToPrimary<orvilib::T>( \
      const LibraryKey<orvilib::T>&);                                                           \
  template OL_DB_API ZrSmartPtr<orvilib::T> DocumentLibraries::getAndSaveToPrimary<orvilib::T>( \
      const LibraryKey<orvilib::T>&, bool&);

OL_DB_LIBRARY_TYPES(OL_DB_TYPED_ACCESS)

}  // namespace ol_db
