/*
 * Defines SdkTestRecord's class members and factory; both static switches start off.
 */
#include "TestRecord.h"

ODRX_DEFINE_MEMBERS(SdkTestRecord, OdDbObject)
OdRxObjectPtr SdkTestRecord::pseudoConstructor() {
  return OdRxObjectImpl<SdkTestRecord>::createObject();
}
bool SdkTestRecord::s_refuse = false;
bool SdkTestRecord::s_unstable = false;
