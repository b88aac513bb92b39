#include "oa/PropType.h"

namespace oa {

// One object per kind, built on first use and never destroyed: definitions living in other
// modules' static storage may still point at it while the process ends.
#define OA_PROP_TYPE(KindName, KindValue)                                             \
  const PropType* PropType::KindName::getType() {                                     \
    static const PropType* s_type = new PropType(PropType::KindValue, L## #KindName); \
    return s_type;                                                                    \
  }
OA_PROP_TYPE(String, kString)
OA_PROP_TYPE(Real, kReal)
OA_PROP_TYPE(Boolean, kBoolean)
OA_PROP_TYPE(Integer, kInteger)
OA_PROP_TYPE(Unsigned, kUnsigned)
OA_PROP_TYPE(Enumeration, kEnumeration)
#undef OA_PROP_TYPE

bool PropType::fits(tdx::PropertyValue::Kind k) const {
  using V = tdx::PropertyValue;
  switch (m_kind) {
    case kString: return k == V::kText;
    case kReal: return k == V::kReal;
    case kBoolean: return k == V::kBoolean;
    case kInteger: return k == V::kInteger;
    case kUnsigned: return k == V::kUnsigned || k == V::kInteger;
    case kEnumeration: return k == V::kInteger || k == V::kUnsigned || k == V::kText;
  }
  return false;
}

}  // namespace oa
