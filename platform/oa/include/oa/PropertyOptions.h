#pragma once
#include "od/OdTypes.h"

namespace oa {

struct PropertyOptions {
  // What a property source is asked to list for an object: a flag word, bit 0 for the
  // static definitions (fixed fields of a class), bit 1 for the dynamic ones (per object).
  class Object {
   public:
    enum Flags : OdUInt32 { kStatic = 1u << 0, kDynamic = 1u << 1, kAll = kStatic | kDynamic };
    Object() = default;
    explicit Object(OdUInt32 flags) : m_flags(flags) {}
    OdUInt32 flags() const { return m_flags; }
    void setFlags(OdUInt32 flags) { m_flags = flags; }
    bool wantsStatic() const { return (m_flags & kStatic) != 0; }
    bool wantsDynamic() const { return (m_flags & kDynamic) != 0; }

   private:
    OdUInt32 m_flags = kAll;
  };
};

}  // namespace oa
