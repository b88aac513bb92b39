/*
 * Defines ZrRxObject's run-time class members and registers framework classes under the ZrUtils
 * application name.
 */
#include "zrutils/ZrRxObject.h"

ZR_DEFINE_RX_MEMBERS(ZrRxObject, OdRxObject)

OdRxClass* newZrRxClass(const OdString& name, OdRxClass* parent, OdRxClass::PseudoConstructor pc) {
  OdRxClass::Init init;
  init.name = name;
  init.parent = parent;
  init.constructor = pc;
  init.appName = L"ZrUtils";
  return odrxBuiltinClass(init);
}
