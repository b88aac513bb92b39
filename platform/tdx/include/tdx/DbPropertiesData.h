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

  const PropertyMap& properties() const;
  const OdArray<OdString>& instancePropertySets() const;

  OdResult dwgInFields(OdDbDwgFiler* filer) override;
  void dwgOutFields(OdDbDwgFiler* filer) const override;

 protected:
  DbPropertiesData();

 private:
  friend class DbProperties;
  PropertyMap m_properties;
  OdArray<OdString> m_instanceSets;
};
typedef OdSmartPtr<DbPropertiesData> DbPropertiesDataPtr;
