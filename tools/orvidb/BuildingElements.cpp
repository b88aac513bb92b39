/*
 * Defines the six building element run-time classes through one macro, lists them in a fixed table
 * with lookup by name, and registers them while a BuildingElementClasses object lives. The
 * constructor records only the classes it registered itself, so the destructor, or the catch when
 * registration fails partway, unregisters exactly those.
 */
#include "BuildingElements.h"

#include <cctype>

namespace orvidb {

namespace {
// Passed as the application name of every class description that the macro creates.
const OdString kAppName(L"Orvidb|Description: building elements");
}  // namespace

// Each expansion gives Name a pseudo-constructor and an rxInit/rxUninit pair that throw OdError
// when called twice in a row; L## #Name turns the class name into a wide literal, Wall into
// L"Wall".
#define ORVIDB_DEFINE_BUILDING_ELEMENT(Name, DxfName)                                            \
  ODRX_DEFINE_MEMBERS(Name, OdDbEntity)                                                          \
  OdRxObjectPtr Name::pseudoConstructor() { return OdRxObjectImpl<Name>::createObject(); }       \
  void Name::rxInit() {                                                                          \
    if (g_pDesc) throw OdError(eDuplicateRxClass, OdString(L## #Name));                          \
    g_pDesc = newOdRxClass(OdString(L## #Name), OdDbEntity::desc(), &Name::pseudoConstructor, 0, \
                           0, 0, OdString(DxfName), kAppName);                                   \
  }                                                                                              \
  void Name::rxUninit() {                                                                        \
    if (!g_pDesc) throw OdError(eUnregisteredClass, OdString(L## #Name));                        \
    OdRxClass* c = g_pDesc;                                                                      \
    g_pDesc = nullptr;                                                                           \
    deleteOdRxClass(c);                                                                          \
  }

ORVIDB_DEFINE_BUILDING_ELEMENT(Wall, L"ORVI_WALL")
ORVIDB_DEFINE_BUILDING_ELEMENT(Slab, L"ORVI_SLAB")
ORVIDB_DEFINE_BUILDING_ELEMENT(Beam, L"ORVI_BEAM")
ORVIDB_DEFINE_BUILDING_ELEMENT(Column, L"ORVI_COLUMN")
ORVIDB_DEFINE_BUILDING_ELEMENT(Door, L"ORVI_DOOR")
ORVIDB_DEFINE_BUILDING_ELEMENT(Window, L"ORVI_WINDOW")

#undef ORVIDB_DEFINE_BUILDING_ELEMENT

const std::vector<BuildingElementClass>& buildingElementClasses() {
  // Built once, on first call, and never freed, so the pointers that lookup and m_registered keep
  // into it stay valid.
  static const std::vector<BuildingElementClass> kClasses = {
      {"Wall", &Wall::desc, &Wall::rxInit, &Wall::rxUninit},
      {"Slab", &Slab::desc, &Slab::rxInit, &Slab::rxUninit},
      {"Beam", &Beam::desc, &Beam::rxInit, &Beam::rxUninit},
      {"Column", &Column::desc, &Column::rxInit, &Column::rxUninit},
      {"Door", &Door::desc, &Door::rxInit, &Door::rxUninit},
      {"Window", &Window::desc, &Window::rxInit, &Window::rxUninit},
  };
  return kClasses;
}

const BuildingElementClass* findBuildingElementClass(const std::string& name) {
  const auto lower = [](std::string s) {
    // The unsigned char cast keeps bytes above 127 from reaching tolower as negative values, which
    // it does not accept.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string wanted = lower(name);
  for (const BuildingElementClass& c : buildingElementClasses())
    if (lower(c.name) == wanted) return &c;
  return nullptr;
}

std::string buildingElementNames() {
  std::string names;
  // The separator goes before every name but the first: "Wall", then ", Slab".
  for (const BuildingElementClass& c : buildingElementClasses())
    names += (names.empty() ? "" : ", ") + std::string(c.name);
  return names;
}

BuildingElementClasses::BuildingElementClasses() {
  try {
    for (const BuildingElementClass& c : buildingElementClasses()) {
      // A name someone else registered is neither initialised nor recorded, so this object never
      // unregisters it.
      if (odrxClassDictionary()->has(OdString::fromUtf8(c.name))) continue;
      c.rxInit();
      m_registered.push_back(&c);
    }
  } catch (...) {
    // No destructor runs for a half-built object: take back what was registered.
    for (const BuildingElementClass* c : m_registered) c->rxUninit();
    throw;
  }
}

BuildingElementClasses::~BuildingElementClasses() {
  for (const BuildingElementClass* c : m_registered) c->rxUninit();
}

}  // namespace orvidb
