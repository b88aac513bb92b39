#pragma once
#include <map>
#include <memory>

#include "od/DbObject.h"
#include "od/OdArray.h"
#include "od/OdString.h"
#include "tdx/DbProperty.h"
#include "tdx/DbPropertyType.h"
#include "tdx/Export.h"

class DbPropertiesData;

// The named, typed property values of one drawing entity.
//
// Which objects have a store: database-resident entities (OdDbEntity and derived). Objects
// in no database, non-entity objects (dictionaries, the model space container, ...) and
// Rx objects that are not drawing objects have none: get answers null. get also answers
// null while the store's drawing class (DbPropertiesData) is unregistered.
//
// The values live in a DbPropertiesData object in the entity's extension dictionary, made on
// the first change; until then the store is empty and nothing is added to the drawing. A
// record that an earlier session kept as a proxy (this layer was absent when the drawing was
// read) is read from the proxy's bytes and replaced by a real object on the first change.
// A slot holding something this layer cannot read is left alone: the store reads as empty
// and refuses changes (false), so nothing stored there is lost.
//
// A store returned by get holds the entity (and its data object) by counted references: both
// stay open while the store lives. Changes need the entity open for write (OdError 62
// otherwise) and mark it modified. Reading a closed entity raises OdError 61.
// Keys are compared exactly and iterated in ordinal order; the empty key is refused.
// Not thread-safe: use a store on the thread that holds its entity open.
class TDX_API DbProperties {
 public:
  using PropertyMap = std::map<OdString, std::shared_ptr<DbProperty>>;
  using const_iterator = PropertyMap::const_iterator;

  static std::shared_ptr<DbProperties> get(OdRxObject* object);
  static std::shared_ptr<const DbProperties> get(const OdRxObject* object);
  // Before reading: OdError 61 unless a drawing object is open for read (others pass).
  static void checkReadability(const OdRxObject* object);
  // Before changing: OdError 62 unless a drawing object is open for write; marks it modified.
  static void markAsModified(OdRxObject* object);

  ~DbProperties();
  DbProperties(const DbProperties&) = delete;
  DbProperties& operator=(const DbProperties&) = delete;

  // The stored property itself (changes through it change the store), or empty. The
  // non-const form, on an entity open for write, also opens the data object for write.
  std::shared_ptr<DbProperty> getProperty(const OdString& key);
  std::shared_ptr<const DbProperty> getProperty(const OdString& key) const;
  // Stores `property` (shared, not copied) under key, replacing what was there. False, and
  // nothing changed, for an empty key, a null property, a property whose type is not valid,
  // or an unreadable slot.
  bool setProperty(const OdString& key, const std::shared_ptr<DbProperty>& property);
  // Removes the stored value; true when there was one.
  bool resetProperty(const OdString& key);
  // Brings the stored property to `type`. What converts, keeping the value:
  // - numbers (bool, the integer widths, double) between single values, element by element
  //   between arrays, keys and values between maps, when every number fits exactly: an
  //   integer into a narrower or other-signed integer when in range, an integer into double
  //   up to 2^53, a double into an integer when it is integral and in range, bool to and
  //   from the integers 0 and 1;
  // - 2D points and vectors into each other, and 3D points and vectors;
  // - identical element types (strings, handles, ids, byte strings, nested properties)
  //   inside arrays and maps whose other element converts.
  // Anything else (another structure, text to number, a value that does not fit) is replaced
  // by an unset property of `type`. The mapped flag is kept either way.
  // True when the property now has `type` and kept its value (or had none to keep); false
  // when nothing is stored under key (nothing is created), `type` is not valid (nothing
  // changes), or the value was replaced.
  bool castProperty(const OdString& key, const DbPropertyType& type);

  const_iterator begin() const;
  const_iterator end() const;
  unsigned int count() const;

  // Keys of the per-instance property sets attached to the entity, in the order attached.
  OdArray<OdString> instancePropertySets() const;
  // False when the key is empty or attached already (attach), or not attached (detach).
  bool attachInstancePropertySet(const OdString& key);
  bool detachInstancePropertySet(const OdString& key);

  OdDbObject* object() const { return m_object.get(); }

  // Why the store reads as empty and refuses changes although the entity has a record: eOk
  // when it has none or it reads; eInvalidRecord for a damaged record of this store (its
  // bytes are kept as they are); eUnsupportedRecordVersion for a record of a later format;
  // eNotThatKindOfClass for a slot that holds another kind of object.
  OdResult unreadableRecord() const;

 private:
  explicit DbProperties(OdDbObject* object);
  static DbProperties* make(const OdRxObject* object);
  // Looks the data object up again while there is no writable one.
  void resolve() const;
  // Makes the data object writable (creating it when needed); false for an unreadable slot.
  bool prepareWrite();
  const PropertyMap& map() const;

  OdDbObjectPtr m_object;
  mutable OdSmartPtr<DbPropertiesData> m_data;
  // m_data is a copy read from a proxy's bytes, not the object in the drawing.
  mutable bool m_view = false;
  // The slot holds something this layer cannot read, and why (unreadableRecord).
  mutable bool m_blocked = false;
  mutable OdResult m_blockedBy = eOk;
};
