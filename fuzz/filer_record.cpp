// Runs object readers and the filer's typed reads over fuzzed record bytes. The first byte
// picks the reader; the rest is the record. Damage must end in OdError or a refusing result.
#include <cstdint>
#include <vector>

#include "od/DbBlockTableRecord.h"
#include "od/DbDatabase.h"
#include "od/DbDictionary.h"
#include "od/DbEntity.h"
#include "od/DbMemoryFiler.h"
#include "od/DbProxy.h"

namespace {
// Reads every value kind in an order the record itself chooses.
void typedReads(OdDbDwgFiler& f) {
  unsigned char buf[64];
  for (;;) {
    switch (f.rdUInt8() % 16) {
      case 0: f.rdBool(); break;
      case 1: f.rdInt8(); break;
      case 2: f.rdInt16(); break;
      case 3: f.rdInt32(); break;
      case 4: f.rdUInt32(); break;
      case 5: f.rdInt64(); break;
      case 6: f.rdDouble(); break;
      case 7: f.rdString(); break;
      case 8: f.rdBytes(buf, f.rdUInt8() % sizeof buf); break;
      case 9: f.rdPoint2d(); break;
      case 10: f.rdPoint3d(); break;
      case 11: f.rdVector3d(); break;
      case 12: f.rdHandle(); break;
      case 13: f.rdSoftOwnershipId(); break;
      case 14: f.rdHardPointerId(); break;
      default: f.seek(f.rdUInt8() % 8, OdDb::kSeekFromCurrent); break;
    }
  }
}

OdDbObjectPtr newObject(unsigned which) {
  switch (which) {
    case 0: return OdDbLine::createObject();
    case 1: return OdDbCircle::createObject();
    case 2: return OdDbPolyline::createObject();
    case 3: return OdDbDictionary::createObject();
    case 4: return OdDbBlockTableRecord::createObject();
    default: return OdDbProxyObject::createObject();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static OdDbDatabasePtr db = OdDbDatabase::createObject();  // ids resolve against it
  const unsigned which = data[0] % 7;
  OdStaticRxObject<OdDbMemoryFiler> f;
  f.setDatabase(db.get());
  f.openView(data + 1, size - 1);
  try {
    if (which == 6) {
      typedReads(f);
    } else {
      OdDbObjectPtr obj = newObject(which);
      if (obj->dwgInFields(&f) == eOk) {
        // What was read must file out and in again.
        OdStaticRxObject<OdDbMemoryFiler> out;
        out.setDatabase(db.get());
        obj->dwgOutFields(&out);
        out.rewind();
        OdDbObjectPtr copy = newObject(which);
        if (copy->dwgInFields(&out) != eOk) __builtin_trap();
      }
    }
  } catch (const OdError&) {
  }
  return 0;
}
