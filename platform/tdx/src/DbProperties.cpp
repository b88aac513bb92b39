/*
 * Gives read and write access to the named properties and the attached instance property sets that
 * a database-resident entity keeps in a DbPropertiesData object under a fixed key of its extension
 * dictionary. resolve finds that object lazily and caches it in m_data. When the slot holds a
 * proxy with the same class name, resolve decodes the proxy's record into a transient copy and
 * sets m_view. Readers go through map() or resolve. Every mutator first calls prepareWrite, which
 * needs the entity open for write, marks it modified and, when there is no data object or only a
 * proxy copy, puts a fresh data object in the dictionary and carries the proxy's values over. A
 * slot that yields no data blocks writes, and unreadableRecord reports why.
 */
#include "tdx/DbProperties.h"

#include <algorithm>

#include "DbValueOps.h"
#include "od/DbDictionary.h"
#include "od/DbEntity.h"
#include "od/DbMemoryFiler.h"
#include "od/DbProxy.h"
#include "tdx/DbPropertiesData.h"

namespace {

// Shared empty map that map() returns when there is no data object, so callers always get a
// reference that outlives the call.
const DbProperties::PropertyMap& emptyMap() {
  static const DbProperties::PropertyMap s_empty;
  return s_empty;
}

// Null for null input and for anything that is not a drawing object; the static_cast is reached
// only after the isKindOf check.
const OdDbObject* dbObjectOf(const OdRxObject* object) {
  if (!object || !object->isKindOf(OdDbObject::desc())) return nullptr;
  return static_cast<const OdDbObject*>(object);
}

// The data object read from a proxy's record: a transient copy the store can read; null,
// with `why` set, when the record does not read.
OdSmartPtr<DbPropertiesData> readProxy(const OdDbProxyObject* proxy, OdDbDatabase* db,
                                       OdResult& why) {
  // The filer reads the proxy's filed bytes with the entity's database set, so ids in the record
  // resolve against that database.
  OdStaticRxObject<OdDbMemoryFiler> filer;
  filer.openView(proxy->data().data(), proxy->data().size());
  filer.setDatabase(db);
  OdSmartPtr<DbPropertiesData> data = DbPropertiesData::createObject();
  // A malformed record that makes the reader throw is turned into eInvalidRecord, so the caller
  // gets a result code instead of an exception.
  try {
    why = data->dwgInFields(&filer);
  } catch (const OdError&) {
    why = eInvalidRecord;
  }
  if (why == eOk) return data;
  // Only an unsupported-format result keeps its own code; every other failure becomes
  // eInvalidRecord.
  if (why != eUnsupportedRecordVersion) why = eInvalidRecord;
  return nullptr;
}

}  // namespace

DbProperties::DbProperties(OdDbObject* object) : m_object(object) {}
DbProperties::~DbProperties() = default;

// Null for non-database-resident objects, for non-entities and when the DbPropertiesData class is
// not registered; get wraps the new object in a shared_ptr that owns it.
DbProperties* DbProperties::make(const OdRxObject* object) {
  const OdDbObject* obj = dbObjectOf(object);
  if (!obj || !obj->isDBRO() || !obj->isKindOf(OdDbEntity::desc())) return nullptr;
  if (!DbPropertiesData::desc()) return nullptr;  // the layer is switched off
  return new DbProperties(const_cast<OdDbObject*>(obj));
}

std::shared_ptr<DbProperties> DbProperties::get(OdRxObject* object) {
  return std::shared_ptr<DbProperties>(make(object));
}

std::shared_ptr<const DbProperties> DbProperties::get(const OdRxObject* object) {
  return std::shared_ptr<const DbProperties>(make(object));
}

// Non-drawing objects pass without a check; for a drawing object the check is left to
// assertReadEnabled.
void DbProperties::checkReadability(const OdRxObject* object) {
  if (const OdDbObject* obj = dbObjectOf(object)) obj->assertReadEnabled();
}

// For a drawing object, assertWriteEnabled both requires write access and records the
// modification; other objects are ignored.
void DbProperties::markAsModified(OdRxObject* object) {
  if (const OdDbObject* obj = dbObjectOf(object))
    const_cast<OdDbObject*>(obj)->assertWriteEnabled();
}

// A cached real data object (m_data set, m_view false) returns at once. A cached proxy copy is
// checked again on each call, so a real data object placed in the slot later replaces it. Each
// later path clears the blocked state first, so a missing dictionary or slot leaves the store
// empty and writable.
void DbProperties::resolve() const {
  if (m_data && !m_view) return;
  m_blocked = false;
  m_blockedBy = eOk;
  if (!DbPropertiesData::desc()) return;
  const OdDbObjectId dictId = m_object->extensionDictionary();  // read check (61)
  if (dictId.isNull()) return;
  OdDbDictionaryPtr dict = OdDbDictionary::cast(dictId.openObject(OdDb::kForRead).get());
  if (!dict) return;
  const OdDbObjectId slotId = dict->getAt(DbPropertiesData::kDictionaryKey);
  if (slotId.isNull()) return;
  OdDbObjectPtr slot = slotId.openObject(OdDb::kForRead);
  if (!slot) return;
  if (slot->isKindOf(DbPropertiesData::desc())) {
    m_data = OdSmartPtr<DbPropertiesData>(static_cast<DbPropertiesData*>(slot.get()));
    m_view = false;
    return;
  }
  if (m_view) return;  // the proxy is still there and already read
  const OdDbProxyObject* proxy = slot->isKindOf(OdDbProxyObject::desc())
                                     ? static_cast<const OdDbProxyObject*>(slot.get())
                                     : nullptr;
  // This stays the reason when the slot holds some other class, or a proxy of another class name.
  OdResult why = eNotThatKindOfClass;
  if (proxy && proxy->originalClassName() == DbPropertiesData::kClassName) {
    m_data = readProxy(proxy, m_object->database(), why);
    m_view = !m_data.isNull();
  }
  // Only a slot whose object yielded no data blocks writes; prepareWrite then returns false and
  // leaves that object as it is.
  m_blocked = m_data.isNull();
  m_blockedBy = m_blocked ? why : eOk;
}

OdResult DbProperties::unreadableRecord() const {
  resolve();
  return m_blocked ? m_blockedBy : eOk;
}

// Empty both when there is no data object and when the slot is blocked.
const DbProperties::PropertyMap& DbProperties::map() const {
  resolve();
  return m_data ? m_data->values().properties : emptyMap();
}

// The first call, with both flags false, only checks write access. The second call comes after the
// block test and records the modification, so a blocked store leaves the entity unmodified.
bool DbProperties::prepareWrite() {
  m_object->assertWriteEnabled(false, false);  // 62 unless open for write
  resolve();
  if (m_blocked) return false;
  m_object->assertWriteEnabled();  // the entity's values change: it is modified
  if (!m_data || m_view) {
    m_object->createExtensionDictionary();
    OdDbDictionaryPtr dict =
        OdDbDictionary::cast(m_object->extensionDictionary().safeOpenObject(OdDb::kForWrite).get());
    if (!dict) return false;
    OdSmartPtr<DbPropertiesData> data = DbPropertiesData::createObject();
    if (m_data) {  // carry the values over from the proxy, which setAt then erases
      data->values() = m_data->values();
    }
    // From here the data object is real and in the database, so later resolve calls return at
    // once.
    dict->setAt(DbPropertiesData::kDictionaryKey, data.get());
    m_data = data;
    m_view = false;
  }
  // The cached data object may still be open for read from resolve; upgrading it lets the value
  // changes that follow reach the drawing as modifications.
  m_data->upgradeOpen();
  m_data->assertWriteEnabled();
  return true;
}

// Null when the key is absent.
std::shared_ptr<DbProperty> DbProperties::getProperty(const OdString& key) {
  const PropertyMap& m = map();
  auto it = m.find(key);
  if (it == m.end()) return nullptr;
  // A caller may change the value through the pointer: open the data object for write
  // when the entity allows it, so the drawing hears of the change.
  if (!m_view && m_object->isWriteEnabled() && !m_data->isWriteEnabled()) {
    m_data->upgradeOpen();
    m_data->assertWriteEnabled();
  }
  return it->second;
}

std::shared_ptr<const DbProperty> DbProperties::getProperty(const OdString& key) const {
  const PropertyMap& m = map();
  auto it = m.find(key);
  return it == m.end() ? nullptr : it->second;
}

// Empty keys, null properties and invalid types are refused before anything is opened; an existing
// key is replaced, and the map then shares the caller's property object.
bool DbProperties::setProperty(const OdString& key, const std::shared_ptr<DbProperty>& property) {
  if (key.isEmpty() || !property || !property->type().isValid()) return false;
  if (!prepareWrite()) return false;
  m_data->values().properties[key] = property;
  return true;
}

// Checking the resolved map first means an absent key returns false without marking the entity
// modified.
bool DbProperties::resetProperty(const OdString& key) {
  if (map().count(key) == 0) return false;
  if (!prepareWrite()) return false;
  return m_data->values().properties.erase(key) != 0;
}

// Returns true when the property already has the type, with no write, or when the conversion kept
// every value. A lossy conversion still stores the result of convertProperty (an unset property of
// the new type) and returns false.
bool DbProperties::castProperty(const OdString& key, const DbPropertyType& type) {
  if (!type.isValid()) return false;
  const PropertyMap& m = map();
  auto it = m.find(key);
  if (it == m.end()) return false;
  if (it->second->type() == type) return true;
  bool kept = false;
  std::shared_ptr<DbProperty> converted = tdx::detail::convertProperty(*it->second, type, kept);
  if (!converted || !prepareWrite()) return false;
  m_data->values().properties[key] = converted;
  return kept;
}

// These run over the same map that map() returns, which is empty when there is no data object.
DbProperties::const_iterator DbProperties::begin() const { return map().begin(); }
DbProperties::const_iterator DbProperties::end() const { return map().end(); }
unsigned int DbProperties::count() const { return static_cast<unsigned int>(map().size()); }

OdArray<OdString> DbProperties::instancePropertySets() const {
  resolve();
  return m_data ? m_data->values().instanceSets : OdArray<OdString>();
}

// A repeated key is refused before prepareWrite, so the entity stays unmodified; keys keep their
// attach order.
bool DbProperties::attachInstancePropertySet(const OdString& key) {
  if (key.isEmpty()) return false;
  resolve();
  if (m_data && m_data->values().instanceSets.contains(key)) return false;
  if (!prepareWrite()) return false;
  m_data->values().instanceSets.push_back(key);
  return true;
}

// Returns false without opening anything when nothing is stored or the key is not attached;
// otherwise it reports what remove answers.
bool DbProperties::detachInstancePropertySet(const OdString& key) {
  resolve();
  if (!m_data || !m_data->values().instanceSets.contains(key)) return false;
  if (!prepareWrite()) return false;
  return m_data->values().instanceSets.remove(key);
}
