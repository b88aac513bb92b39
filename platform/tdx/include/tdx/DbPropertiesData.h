#pragma once
#include <map>
#include <memory>

#include "od/DbObject.h"
#include "od/OdArray.h"
#include "od/OdString.h"
#include "tdx/DbProperty.h"
#include "tdx/Export.h"

// The drawing object that keeps one entity's stored properties: it lives in the entity's
// extension dictionary under kDictionaryKey. Reach it through DbProperties, not directly.
//
// Record (after the base object's fields): format version (UInt8, 1), the instance property
// set keys (UInt32 count, strings), the properties (UInt32 count, then per property its key
// string and its property record). A property record is the structure and two element
// numbers (3 x UInt8), flags (UInt8: bit 0 mapped, bit 1 set) and, when set, the value;
// a null nested property is four zero bytes. Arrays and maps file a UInt32 count first.
// A record of a later format version, or a damaged one, is refused (the drawing reader then
// keeps it as a proxy, byte for byte); a refused record changes nothing in the object.
//
// A drawing holds one such object per entity with values, and most are never looked at: a
// record read into an object of a database is decoded whole (so a damaged one is refused
// there and then), then kept as the bytes its values file as and decoded again on first use,
// when the bytes are dropped. For a record this layer wrote those are the bytes read; one
// filed otherwise (text that is not UTF-8, an id of an object the drawing lacks, keys out of
// order) is kept as its values file, as a save would write it. Either way the object answers
// and files what decoding it at once gives. A record read outside a database is decoded at
// once.
//
// The class registers itself when the library is loaded; rxUninit/rxInit take it out of the
// class dictionary and put it back (a drawing read meanwhile keeps the records as proxies).
class TDX_API DbPropertiesData : public OdDbObject {
 public:
  ODRX_DECLARE_MEMBERS(DbPropertiesData);
  using PropertyMap = std::map<OdString, std::shared_ptr<DbProperty>>;

  static const OdChar* const kDictionaryKey;  // "TDX_PROPERTIES"
  static const OdChar* const kClassName;      // "DbPropertiesData"
  static const OdUInt8 kFormatVersion = 1;

  // OdError 314 when registered already; 255 when not registered.
  static void rxInit();
  static void rxUninit();

  // REQUIRES read access (OdError 61 otherwise).
  const PropertyMap& properties() const;
  const OdArray<OdString>& instancePropertySets() const;

  OdResult dwgInFields(OdDbDwgFiler* filer) override;
  void dwgOutFields(OdDbDwgFiler* filer) const override;

 protected:
  DbPropertiesData();
  ~DbPropertiesData() override;

 private:
  friend class DbProperties;
  struct Values {
    PropertyMap properties;
    OdArray<OdString> instanceSets;
  };
  // The values, decoded from the kept record on first use.
  Values& values() const;
  // Reads the store's part of a record into `out`; a failure result or OdError when it is
  // damaged or of a later format.
  static OdResult readValues(OdDbDwgFiler* filer, Values& out);
  static void writeValues(OdDbDwgFiler* filer, const Values& values);

  // The record's bytes after the base object's fields as read, while they hold the values:
  // their count (4 bytes, host order) and the bytes in one block, as a drawing holds many.
  // Null otherwise, and m_values holds the values (made on first use).
  mutable std::unique_ptr<Values> m_values;
  mutable std::unique_ptr<OdUInt8[]> m_record;
};
typedef OdSmartPtr<DbPropertiesData> DbPropertiesDataPtr;
