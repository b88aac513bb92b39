// The registry of object classes: it collects every class's declaration and derives the
// family structure (root, chain, inherited fields, key) once, on first use.

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>

#include "FieldOps.h"
#include "orvilib/Composition.h"
#include "orvilib/Field.h"
#include "orvilib/Material.h"
#include "orvilib/Profile.h"
#include "orvilib/PropertyModel.h"

namespace orvilib {

// The column count comes from the ops table of the field's kind, so every field of one kind takes
// the same number of columns.
int Field::columnCount() const { return fieldOps(kind).columns; }

ClassInfo::ClassInfo(ObjectType type, const char* name, const char* table, ObjectType parent,
                     Object* (*creator)(), OdRxClass* (*rxClass)(), std::vector<Field> fields)
    : m_type(type),
      m_name(name),
      m_table(table),
      m_parent(parent),
      m_create(creator),
      m_desc(rxClass),
      m_fields(std::move(fields)) {}

// Searches m_allFields, which link() fills with the inherited fields first and the class's own
// fields last. If an ancestor and its subclass share a name, the ancestor's field is found. An
// unknown name gives nullptr.
const Field* ClassInfo::field(const char* name) const {
  for (const Field* f : m_allFields)
    if (std::strcmp(f->name, name) == 0) return f;
  return nullptr;
}

// Walks up the parent chain starting with this class itself, so every class derives from itself.
bool ClassInfo::derivesFrom(const ClassInfo& other) const {
  for (const ClassInfo* c = this; c; c = c->m_parentInfo)
    if (c == &other) return true;
  return false;
}

class ClassRegistry {
 public:
  // A function-local static: the registry is built once, on the first call of all(), find() or
  // get().
  static ClassRegistry& instance() {
    static ClassRegistry r;
    return r;
  }
  std::vector<std::unique_ptr<ClassInfo>> infos;
  std::vector<const ClassInfo*> byType;
  std::vector<const ClassInfo*> all;

 private:
  // The order of the add() calls does not affect the result. link() indexes by type number first,
  // and `all` is sorted by type.
  ClassRegistry() {
    assert(fieldOpsComplete());
    add(Tag::describe());
    add(Asset::describe());
    add(MaterialType::describe());
    add(Material::describe());
    add(Composition::describe());
    add(CustomProperty::describe());
    add(Layer::describe());
    add(PhysicalAsset::describe());
    add(InformationAsset::describe());
    add(BimAsset::describe());
    add(ProfileStandard::describe());
    add(ProfileName::describe());
    add(Profile::describe());
    add(CustomProfile::describe());
    add(ParametrizedProfile::describe());
    add(CircleProfile::describe());
    add(CircleHollowProfile::describe());
    add(EllipseProfile::describe());
    add(RectangleProfile::describe());
    add(RectangleHollowProfile::describe());
    add(RoundedRectangleProfile::describe());
    add(TrapeziumProfile::describe());
    add(CraneRailAShapeProfile::describe());
    add(CraneRailFShapeProfile::describe());
    add(TShapeProfile::describe());
    add(ZShapeProfile::describe());
    add(CShapeProfile::describe());
    add(UShapeProfile::describe());
    add(LShapeProfile::describe());
    add(IShapeProfile::describe());
    add(AsymmetricIShapeProfile::describe());
    add(CompositionType::describe());
    add(Measure::describe());
    add(Unit::describe());
    add(PropertyNamespace::describe());
    add(EntityType::describe());
    add(AbstractDefinition::describe());
    add(PropertyDefinition::describe());
    add(ValueDefinition::describe());
    add(PropertySet::describe());
    link();
  }

  // Each ClassInfo is held by unique_ptr so that the raw pointers in byType, all, m_parentInfo and
  // m_chain stay valid while the vector grows.
  void add(ClassInfo info) { infos.push_back(std::make_unique<ClassInfo>(std::move(info))); }

  void link() {
    // Indexed directly by type number. Numbers with no class, such as 8 to 10 and 12, stay
    // nullptr.
    byType.assign(kObjectTypeCount, nullptr);
    for (auto& c : infos) byType[c->m_type] = c.get();
    for (auto& c : infos) {
      // A parent type that was never registered also gives nullptr, and the class is then treated
      // as a root.
      c->m_parentInfo = c->m_parent == kUnknownObject ? nullptr : byType[c->m_parent];
      all.push_back(c.get());
    }
    std::sort(all.begin(), all.end(),
              [](const ClassInfo* a, const ClassInfo* b) { return a->m_type < b->m_type; });
    for (auto& c : infos) {
      ClassInfo* root = c.get();
      std::vector<const ClassInfo*> chain;
      // Each ancestor is inserted at the front, so the chain runs from root to class. For C with
      // parent B with parent A, the chain is [A, B, C] and root ends as A.
      for (ClassInfo* p = c.get(); p; p = const_cast<ClassInfo*>(p->m_parentInfo)) {
        chain.insert(chain.begin(), p);
        root = p;
      }
      c->m_root = root;
      c->m_chain = chain;
      // Fields, and within them key fields, are collected from root to class. Inherited fields
      // therefore come before the class's own.
      for (const ClassInfo* p : chain)
        for (const Field& f : p->m_fields) {
          c->m_allFields.push_back(&f);
          if (f.isKey()) {
            assert(fieldOps(f.kind).toKey && "a key field of a kind that cannot be a key");
            c->m_keyFields.push_back(&f);
          }
        }
      // Counts only the descendants of a root; the root itself is not included.
      if (root != c.get()) ++root->m_familySize;
    }
    // Because `all` is sorted, each class's concrete list is in type order. It includes the class
    // itself when that class is concrete.
    for (auto& c : infos)
      for (const ClassInfo* k : all)
        if (!k->isAbstract() && k->derivesFrom(*c)) c->m_concrete.push_back(k);
  }
};

const std::vector<const ClassInfo*>& ClassInfo::all() { return ClassRegistry::instance().all; }

const ClassInfo* ClassInfo::find(int type) {
  const auto& byType = ClassRegistry::instance().byType;
  // A negative type, a type past the table, or an unregistered type number in range all give
  // nullptr.
  return type >= 0 && type < static_cast<int>(byType.size()) ? byType[type] : nullptr;
}

const ClassInfo& ClassInfo::get(ObjectType type) {
  const ClassInfo* c = find(type);
  // Unlike find(), an unknown type throws an Exception that names the number.
  if (!c) throw Exception("unknown object type " + std::to_string(static_cast<int>(type)));
  return *c;
}

}  // namespace orvilib
