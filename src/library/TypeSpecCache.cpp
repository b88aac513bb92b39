/*
 * Caches a spec built from a property definition's type_spec, one cache set per value type, keyed
 * by the definition's address. Each entry also keeps the type_spec value it was built from. An
 * entry is dropped when its definition reports a change, a save or an erasure; when the definition
 * is destroyed (goodbye, which uses m_byObject and does not dereference it); or in sweep, once the
 * definition's text buffer is a different one. TypeSpecCache sweeps and counts all eleven sets
 * together.
 */
#include "ol_db/TypeSpecCache.h"

#include "orvilib/PropertyModel.h"

namespace ol_db {

template <class T>
TypeSpecCacheSet<T>::~TypeSpecCacheSet() = default;

template <class T>
typename TypeSpecCacheSet<T>::Spec TypeSpecCacheSet<T>::find(
    const orvilib::PropertyDefinition* def) const {
  auto it = m_entries.find(def);
  // A miss returns a default-constructed Spec.
  return it == m_entries.end() ? Spec() : it->second.spec;
}

template <class T>
void TypeSpecCacheSet<T>::insert(const orvilib::PropertyDefinition* def, Spec spec) {
  if (!def) return;
  // Inserting again for the same definition overwrites its spec and the remembered text.
  Entry& e = m_entries[def];
  e.spec = std::move(spec);
  e.typeSpec = def->type_spec();
  m_byObject[def] = def;
  watch(def);
}

template <class T>
void TypeSpecCacheSet<T>::erase(const orvilib::PropertyDefinition* def) {
  // A definition that was never cached is not unwatched.
  if (!m_entries.erase(def)) return;
  m_byObject.erase(def);
  unwatch(def);
}

template <class T>
void TypeSpecCacheSet<T>::sweep() {
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    // Identity of the shared text buffer, not its content: a text set anew is a change.
    if (!it->first || it->first->type_spec().bufferId() != it->second.typeSpec.bufferId()) {
      if (it->first) {
        m_byObject.erase(it->first);
        unwatch(it->first);
      }
      it = m_entries.erase(it);
    } else {
      ++it;
    }
  }
}

template <class T>
void TypeSpecCacheSet<T>::drop(const orvilib::Object* obj) {
  // Objects of other kinds cannot be keys here and are ignored.
  if (!obj || !obj->isKindOf(orvilib::PropertyDefinition::desc())) return;
  erase(static_cast<const orvilib::PropertyDefinition*>(obj));
}

template <class T>
void TypeSpecCacheSet<T>::modified(const orvilib::Object* obj) {
  drop(obj);
}
template <class T>
void TypeSpecCacheSet<T>::saved(const orvilib::Object* obj) {
  drop(obj);
}
template <class T>
void TypeSpecCacheSet<T>::erased(const orvilib::Object* obj) {
  drop(obj);
}

template <class T>
void TypeSpecCacheSet<T>::goodbye(const orvilib::Object* obj) {
  // The object is being destroyed: its run-time class can no longer be asked.
  auto it = m_byObject.find(obj);
  if (it == m_byObject.end()) return;
  // Erasing by the stored key keeps m_entries and m_byObject in step.
  m_entries.erase(it->second);
  m_byObject.erase(it);
}

void TypeSpecCache::sweep() {
  m_string.sweep();
  m_double.sweep();
  m_bool.sweep();
  m_int8.sweep();
  m_uint8.sweep();
  m_int16.sweep();
  m_uint16.sweep();
  m_int32.sweep();
  m_uint32.sweep();
  m_int64.sweep();
  m_uint64.sweep();
}

std::size_t TypeSpecCache::size() const {
  return m_uint64.size() + m_int64.size() + m_uint32.size() + m_int32.size() + m_uint16.size() +
         m_int16.size() + m_uint8.size() + m_int8.size() + m_bool.size() + m_double.size() +
         m_string.size();
}

template class TypeSpecCacheSet<unsigned long long>;
template class TypeSpecCacheSet<long long>;
template class TypeSpecCacheSet<OdUInt32>;
template class TypeSpecCacheSet<OdInt32>;
template class TypeSpecCacheSet<unsigned short>;
template class TypeSpecCacheSet<short>;
template class TypeSpecCacheSet<unsigned char>;
template class TypeSpecCacheSet<signed char>;
template class TypeSpecCacheSet<bool>;
template class TypeSpecCacheSet<double>;
template class TypeSpecCacheSet<OdString>;

}  // namespace ol_db
