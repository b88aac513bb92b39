/*
 * Records which target id an object of a source library was given, and finds it again. Keys use
 * the root type of the object's class family, so all classes of one family share one id space.
 */
#include "orvilib/IdMapping.h"

#include "orvilib/Field.h"

namespace orvilib {

ObjectType IdMapping::familyType(ObjectType type) {
  const ClassInfo* cls = ClassInfo::find(type);
  return cls ? cls->root().type() : type;
}

void IdMapping::insert(const Library* source, ObjectType type, unsigned int sourceId,
                       unsigned int targetId) {
  m_map[Key{source, familyType(type), sourceId}] = targetId;
}

unsigned int IdMapping::find(const Library* source, ObjectType type, unsigned int sourceId) const {
  auto it = m_map.find(Key{source, familyType(type), sourceId});
  // 0 means that no id was recorded.
  return it == m_map.end() ? 0 : it->second;
}

}  // namespace orvilib
