#pragma once
// The attribute sets a library gives for an object: by the object's class, or by the filter
// text when there is one.
#include "ol_db/ILibrary.h"

namespace ol_db {

inline ILibrary::AttributeSets attributeSetsFor(const ILibrary& library, const OdRxClass* cls,
                                                const OdString& filter) {
  ILibrary::AttributeSets sets;
  if (filter.isEmpty())
    library.attributeSets(sets, cls);
  else
    library.attributeSets(sets, filter);
  return sets;
}

}  // namespace ol_db
