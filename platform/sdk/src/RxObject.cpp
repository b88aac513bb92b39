/*
 * Keeps a process-wide registry of class descriptors keyed by name behind a mutex, and implements
 * runtime type checks on top of it. registerClass adds a descriptor under a name that must be new.
 * deleteOdRxClass removes a descriptor only when the given pointer is the one registered, then
 * releases it. OdRxObject's default isA, isKindOf, queryX and x work by walking a descriptor's
 * parent chain. OdRxClassDictionary answers name lookups and listings from the same registry.
 */
#include "od/RxObject.h"

#include <map>
#include <mutex>

namespace {
struct ClassRegistry {
  std::mutex mutex;
  std::map<std::wstring, OdRxClass*> classes;
};
// Constructed on first use and never destroyed: modules register and unregister classes
// from their static constructors and destructors in any order relative to this library.
ClassRegistry& registry() {
  static ClassRegistry* s_registry = new ClassRegistry;
  return *s_registry;
}
// Copies exactly getLength characters, so the key does not depend on scanning for a terminator.
std::wstring key(const OdString& s) { return std::wstring(s.c_str(), s.getLength()); }
}  // namespace

OdRxObject::~OdRxObject() = default;

OdRxClass* OdRxObject::desc() {
  // Registered once on the first call, with no parent. This makes "OdRxObject" a taken name, and
  // registering it again throws eDuplicateRxClass.
  static OdRxClass* s_desc = [] {
    OdRxClass::Init init;
    init.name = L"OdRxObject";
    return odrxBuiltinClass(init);
  }();
  return s_desc;
}

OdRxObjectPtr OdRxObject::cast(const OdRxObject* p) { return OdRxObjectPtr(p); }

// Returns this with one added reference when its class is cls or derives from it, and null
// otherwise, including for a null cls. The caller owns the added reference.
OdRxObject* OdRxObject::queryX(const OdRxClass* cls) const {
  if (!cls) return nullptr;
  const OdRxClass* mine = isA();
  if (!mine || !mine->isDerivedFrom(cls)) return nullptr;
  OdRxObject* self = const_cast<OdRxObject*>(this);
  self->addRef();
  return self;
}

OdRxClass* OdRxObject::isA() const { return OdRxObject::desc(); }
// The base class reports a fixed count of 1, and derived classes that count references override
// it.
long OdRxObject::numRefs() const { return 1; }
bool OdRxObject::isKindOf(const OdRxClass* cls) const {
  const OdRxClass* mine = isA();
  return cls && mine && mine->isDerivedFrom(cls);
}
// Unlike queryX, x never returns null: a mismatch throws OdError_NotThatKindOfClass.
OdRxObject* OdRxObject::x(const OdRxClass* cls) const {
  OdRxObject* q = queryX(cls);
  if (!q) throw OdError_NotThatKindOfClass(isA(), cls);
  return q;
}

OdRxClass::OdRxClass(const Init& init) : m_init(init) {}
OdRxClass::~OdRxClass() = default;

OdRxClass* OdRxClass::desc() {
  static OdRxClass* s_desc = [] {
    OdRxClass::Init init;
    init.name = L"OdRxClass";
    init.parent = OdRxObject::desc();
    return odrxBuiltinClass(init);
  }();
  return s_desc;
}
OdRxClass* OdRxClass::isA() const { return OdRxClass::desc(); }
void OdRxClass::addRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
void OdRxClass::release() {
  // The acq_rel decrement makes every earlier write visible to the thread that reaches zero and
  // deletes the descriptor, while a relaxed increment is enough for addRef.
  if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}
long OdRxClass::numRefs() const { return m_refs.load(std::memory_order_relaxed); }

OdRxObjectPtr OdRxClass::create() const {
  if (!m_init.constructor)
    throw OdError(eNotApplicable, L"class " + m_init.name + L" has no pseudo-constructor");
  return m_init.constructor();
}

bool OdRxClass::isDerivedFrom(const OdRxClass* cls) const {
  // Walks from this descriptor up through its parents, so a class counts as derived from itself.
  // For example, OdRxClass::desc() has OdRxObject::desc() as its parent, so the check answers true
  // for both.
  for (const OdRxClass* c = this; c; c = c->myParent())
    if (c == cls) return true;
  return false;
}

OdString OdRxClass::appNameForSave(int saveVer) const {
  OdString name = m_init.appName;
  // The optional callback may rewrite the stored application name for the given save version.
  if (m_init.appNameChange) m_init.appNameChange(this, name, saveVer);
  return name;
}

OdRxClass* OdRxClassDictionary::getAt(const OdString& name) const {
  ClassRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.classes.find(key(name));
  return it == r.classes.end() ? nullptr : it->second;
}
bool OdRxClassDictionary::contains(const OdRxClass* cls) const {
  if (!cls) return false;
  // Compares pointers, so a different descriptor that carries the same name is not contained.
  return getAt(cls->name()) == cls;
}
size_t OdRxClassDictionary::numEntries() const {
  ClassRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.classes.size();
}
// Returns a snapshot in name order. The pointers in it can be released afterwards by
// deleteOdRxClass.
std::vector<OdRxClass*> OdRxClassDictionary::classes() const {
  ClassRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  std::vector<OdRxClass*> out;
  for (auto& e : r.classes) out.push_back(e.second);
  return out;
}

OdRxClassDictionary* odrxClassDictionary() {
  static OdRxClassDictionary s_dict;
  return &s_dict;
}

static OdRxClass* registerClass(const OdRxClass::Init& init) {
  if (init.name.isEmpty()) throw OdError(eInvalidInput, L"class name is empty");
  ClassRegistry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // operator[] finds the existing slot or creates a null one, so a non-null slot means the name is
  // taken and nothing is replaced.
  auto& slot = r.classes[key(init.name)];
  if (slot) throw OdError(eDuplicateRxClass, init.name);
  slot = new OdRxClass(init);
  return slot;
}

OdRxClass* newOdRxClass(const OdString& name, OdRxClass* parent, OdRxClass::PseudoConstructor pc,
                        int dwgVer, int maintVer, int proxyFlags, const OdString& dxfName,
                        const OdString& appName, OdRxClass::AppNameChangeFunc appNameChange,
                        int customFlags, void* userData) {
  OdRxClass::Init init;
  init.name = name;
  init.parent = parent;
  init.constructor = pc;
  init.dwgVersion = dwgVer;
  init.maintVersion = maintVer;
  init.proxyFlags = proxyFlags;
  init.dxfName = dxfName;
  init.appName = appName;
  init.appNameChange = appNameChange;
  init.customFlags = customFlags;
  init.userData = userData;
  return registerClass(init);
}

void deleteOdRxClass(OdRxClass* cls) {
  if (!cls) throw OdError(eUnregisteredClass, L"null class");
  ClassRegistry& r = registry();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.classes.find(key(cls->name()));
    // A descriptor whose name is registered to a different pointer is refused, and the registered
    // one stays in place.
    if (it == r.classes.end() || it->second != cls) throw OdError(eUnregisteredClass, cls->name());
    r.classes.erase(it);
  }
  // Released after the lock is dropped, since the release may delete the descriptor.
  cls->release();
}

OdRxClass* odrxBuiltinClass(const OdRxClass::Init& init) { return registerClass(init); }
