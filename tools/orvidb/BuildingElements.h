#pragma once
// The building elements that orvidb puts into drawings: entities whose run-time class names
// (Wall, Slab, Beam, Column, Door, Window) are the entity types that a library's property
// sets apply to. They carry what every entity files (layer, colour, extension dictionary, and
// so the property store's values) and nothing of their own yet.
//
// The host registers them (BuildingElementClasses) before it reads a drawing; a program that
// does not keeps them as proxy entities and writes them back byte for byte. Geometry added
// later must still read a record without it, or older drawings would come back as proxies.
#include <string>
#include <vector>

#include "od/DbEntity.h"

namespace orvidb {

#define ORVIDB_DECLARE_BUILDING_ELEMENT(Name) \
  class Name : public OdDbEntity {            \
   public:                                    \
    ODRX_DECLARE_MEMBERS(Name);               \
    static void rxInit();                     \
    static void rxUninit();                   \
                                              \
   protected:                                 \
    Name() = default;                         \
  };                                          \
  typedef OdSmartPtr<Name> Name##Ptr;

// rxInit: OdError 314 when a class of that name is registered already; rxUninit: OdError 255
// when this class is not registered.
ORVIDB_DECLARE_BUILDING_ELEMENT(Wall)
ORVIDB_DECLARE_BUILDING_ELEMENT(Slab)
ORVIDB_DECLARE_BUILDING_ELEMENT(Beam)
ORVIDB_DECLARE_BUILDING_ELEMENT(Column)
ORVIDB_DECLARE_BUILDING_ELEMENT(Door)
ORVIDB_DECLARE_BUILDING_ELEMENT(Window)

#undef ORVIDB_DECLARE_BUILDING_ELEMENT

struct BuildingElementClass {
  const char* name;      // the run-time class name, "Wall"
  OdRxClass* (*desc)();  // null while the class is not registered
  void (*rxInit)();
  void (*rxUninit)();
};

// The six, in the order the help text names them.
const std::vector<BuildingElementClass>& buildingElementClasses();
// The class whose name is `name`, compared without regard to ASCII case ("wall"); null when
// there is none.
const BuildingElementClass* findBuildingElementClass(const std::string& name);
// "Wall, Slab, Beam, Column, Door, Window".
std::string buildingElementNames();

// Registers those of the six that no one has registered yet, for as long as it lives; a class
// of the same name that someone else registered is left to them.
class BuildingElementClasses {
 public:
  BuildingElementClasses();
  ~BuildingElementClasses();
  BuildingElementClasses(const BuildingElementClasses&) = delete;
  BuildingElementClasses& operator=(const BuildingElementClasses&) = delete;

 private:
  std::vector<const BuildingElementClass*> m_registered;
};

}  // namespace orvidb
