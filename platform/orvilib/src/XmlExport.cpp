// Library::exportToXml: the selected objects and what they need, one element each, in an
// order that lets every reference be read after what it names. References are written
// as the key of what they name, so a document moves between libraries.

#include <pugixml.hpp>

#include <charconv>
#include <cstdint>
#include <map>
#include <mutex>
#include <unordered_map>

#include "LibraryImpl.h"
#include "FieldOps.h"
#include "MergeFields.h"
#include "XmlFormat.h"
#include "orvilib/Composition.h"
#include "orvilib/Material.h"

namespace orvilib {

namespace {

class Writer {
 public:
  Writer(const Library& lib, const ExportOptions& options) : m_lib(lib), m_options(options) {
    for (const ObjectKey& k : options.exclude)
      m_exclude.insert(ObjectKey(IdMapping::familyType(k.type), k.id));
    const auto& order = fields::familyOrder();
    m_rank.assign(kObjectTypeCount, 0);
    for (std::size_t i = 0; i < order.size(); ++i) m_rank[order[i]->type()] = static_cast<int>(i);
  }

  void select(const std::set<ObjectKey>& keys) {
    std::vector<std::pair<Record*, int>> queue;
    for (const ObjectKey& k : keys) {
      const ClassInfo* cls = k.type == kUnknownObject ? nullptr : ClassInfo::find(k.type);
      if (!cls)
        throw Exception("exportToXml: unknown object type " +
                        std::to_string(static_cast<int>(k.type)));
      if (k.id != 0) {
        ZrSmartPtr<Object> obj = m_lib.getObject(*cls, k.id);
        if (!obj)
          throw Exception("exportToXml: library " + m_lib.path() + " has no " + cls->name() +
                          " with id " + std::to_string(k.id));
        if (Record* r = add(fields::recordOf(obj))) queue.emplace_back(r, 0);
        continue;
      }
      std::vector<const ClassInfo*> classes{cls};
      if (k.type == kPropertyNamespace)
        classes = {&ClassInfo::get(kMeasure),
                   &ClassInfo::get(kUnit),
                   &ClassInfo::get(kPropertyNamespace),
                   &ClassInfo::get(kEntityType),
                   &ClassInfo::get(kAbstractDefinition),
                   &ClassInfo::get(kPropertySet)};
      for (const ClassInfo* c : classes) {
        // Read in bulk, collections included.
        fields::Snapshot all(m_lib, c->root(),
                             [c](const ClassInfo& x) { return x.derivesFrom(*c); });
        for (Record& rec : all.release())
          if (Record* r = add(std::move(rec))) queue.emplace_back(r, 0);
      }
    }
    // What the selection needs, breadth first, so each object is reached at its least depth.
    for (std::size_t i = 0; i < queue.size(); ++i) {
      const Record& rec = *queue[i].first;
      const int depth = queue[i].second;
      if (depth >= m_options.depth) continue;
      for (const Field* f : rec.obj->classInfo().allFields()) {
        if (f->kind == FieldKind::kRef) {
          if (Record* r = need(fields::targetFamily(*f), fields::refId(*rec.obj, *f)))
            queue.emplace_back(r, depth + 1);
        } else if (f->isCollection()) {
          for (const fields::Item& item : rec.items(f))
            if (Record* r = need(fields::targetFamily(*f), item.id))
              queue.emplace_back(r, depth + 1);
        }
      }
    }
  }

  void write(pugi::xml_node node) {
    if (!node.child(xml::kMeta)) {
      pugi::xml_node meta = node.prepend_child(xml::kMeta);
      meta.append_child(xml::kMetaUnit).text().set(xml::unitName(m_lib.unit()));
      const OdString locale = m_lib.locale();
      const OdString region = m_lib.region();
      if (!locale.isEmpty() && xml::isXmlText(locale))
        meta.append_child(xml::kMetaLocale).text().set(locale.toUtf8().c_str());
      if (!region.isEmpty() && xml::isXmlText(region))
        meta.append_child(xml::kMetaRegion).text().set(region.toUtf8().c_str());
    }
    for (const auto& entry : m_records) writeObject(node, entry.second);
  }

 private:
  using Record = fields::Record;
  using Position = std::pair<int, unsigned int>;  // (family rank, id): the order of the document

  Position position(ObjectType family, unsigned int id) const {
    return Position(m_rank[family], id);
  }

  static std::uint64_t knownKey(ObjectType family, unsigned int id) {
    return (static_cast<std::uint64_t>(family) << 32) | id;
  }

  // Takes a record into the document; null when it is there already or excluded.
  Record* add(Record&& rec) {
    const ObjectType family = rec.obj->classInfo().root().type();
    if (m_exclude.count(ObjectKey(family, rec.id()))) return nullptr;
    const unsigned int id = rec.id();
    auto [it, added] = m_records.emplace(position(family, id), std::move(rec));
    if (!added) return nullptr;
    m_known[knownKey(family, id)] = Known{it->second.obj.get(), true};
    return &it->second;
  }

  // A referenced object the document needs; null when it has it already or must not.
  Record* need(ObjectType family, unsigned int id) {
    if (id == 0) return nullptr;
    auto known = m_known.find(knownKey(family, id));
    if ((known != m_known.end() && known->second.inDocument) ||
        m_exclude.count(ObjectKey(family, id)))
      return nullptr;
    const Object* obj = lookup(family, id);
    return obj ? add(fields::recordOf(ZrSmartPtr<Object>(const_cast<Object*>(obj)))) : nullptr;
  }

  // Any object of the library, for its key: from the document or read once.
  const Object* lookup(ObjectType family, unsigned int id) {
    if (id == 0) return nullptr;
    auto known = m_known.find(knownKey(family, id));
    if (known != m_known.end()) return known->second.obj;
    auto& other = m_others[position(family, id)];
    if (!other) other = m_lib.getObject(ClassInfo::get(family), id);
    if (other) m_known[knownKey(family, id)] = Known{other.get(), false};
    return other.get();
  }

  static const Object& defaultOf(const ClassInfo& cls) {
    static std::map<const ClassInfo*, ZrSmartPtr<Object>> defaults;
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    ZrSmartPtr<Object>& d = defaults[&cls];
    if (!d) d = ZrSmartPtr<Object>(cls.create(), kOdRxObjAttach);
    return *d;
  }

  void setText(pugi::xml_node e, const char* name, const OdString& value, const Object& owner) {
    m_out.begin(e, &owner);
    m_out.text(name, value);
  }
  void setNumber(pugi::xml_node e, const char* name, long long v) {
    m_out.begin(e, nullptr);
    m_out.number(name, v);
  }
  void setReal(pugi::xml_node e, const char* name, double v) {
    m_out.begin(e, nullptr);
    m_out.real(name, v);
  }

  // The key of `target` under `prefix` (see docs/orvilib-xml.md). `prefix` is a buffer:
  // names of nested keys are appended to it and taken off again.
  void writeKey(pugi::xml_node e, std::string& prefix, const Object& target,
                const ClassInfo& asked) {
    const ClassInfo& cls = target.classInfo();
    const std::size_t base = prefix.size();
    if (&cls != &asked) {
      prefix += xml::kClassSuffix;
      e.append_attribute(prefix.c_str()).set_value(cls.name());
      prefix.resize(base);
    }
    bool firstText = true;
    for (const Field* k : cls.keyFields()) {
      if (k->kind != FieldKind::kText || !firstText) {
        prefix += xml::kPartSeparator;
        prefix += k->name;
      }
      switch (k->kind) {
        case FieldKind::kText:
          setText(e, prefix.c_str(), fieldValue<OdString>(target, *k), target);
          firstText = false;
          break;
        case FieldKind::kInt: setNumber(e, prefix.c_str(), fieldValue<int>(target, *k)); break;
        case FieldKind::kRef:
          if (const Object* t = lookup(fields::targetFamily(*k), fields::refId(target, *k)))
            writeKey(e, prefix, *t, ClassInfo::get(k->target));
          break;
        default: throw Exception(std::string("unsupported key field ") + k->name);
      }
      prefix.resize(base);
    }
  }

  void writeKey(pugi::xml_node e, const char* prefix, const Object& target,
                const ClassInfo& asked) {
    m_prefix.assign(prefix);
    writeKey(e, m_prefix, target, asked);
  }

  void writeObject(pugi::xml_node parent, const Record& rec) {
    const Object& obj = *rec.obj;
    const ClassInfo& cls = obj.classInfo();
    pugi::xml_node e = parent.append_child(cls.name());
    const Object* def = m_options.compact ? &defaultOf(cls) : nullptr;
    for (const Field* f : cls.allFields()) {
      const char* name = f->name;
      const FieldOps& ops = fieldOps(f->kind);
      if (def && !f->isKey() && ops.same && ops.same(obj, *def, *f)) continue;
      if (ops.toXml) {
        m_out.begin(e, &obj);
        ops.toXml(m_out, obj, *f);
        continue;
      }
      switch (f->kind) {
        case FieldKind::kRef:
          if (const Object* t = lookup(fields::targetFamily(*f), fields::refId(obj, *f)))
            writeKey(e, name, *t, ClassInfo::get(f->target));
          break;
        case FieldKind::kRefList:
          for (const fields::Item& item : rec.items(f))
            if (const Object* t = lookup(fields::targetFamily(*f), item.id))
              writeKey(e.append_child(f->name), xml::kEntryRef, *t, ClassInfo::get(f->target));
          break;
        case FieldKind::kPlies:
          for (const fields::Item& item : rec.items(f)) {
            pugi::xml_node c = e.append_child(f->name);
            if (const Object* m = lookup(fields::targetFamily(*f), item.id))
              writeKey(c, xml::kPlyMaterial, *m, ClassInfo::get(f->target));
            setReal(c, xml::kPlyThickness, item.number);
            setNumber(c, xml::kPlyFunction, item.function);
          }
          break;
        case FieldKind::kCustomValues:
          for (const fields::Item& item : rec.items(f)) {
            const Object* p = lookup(fields::targetFamily(*f), item.id);
            if (!p) continue;
            pugi::xml_node c = e.append_child(f->name);
            writeKey(c, xml::kCustomProperty, *p, ClassInfo::get(f->target));
            setText(c, xml::kCustomValue, item.text, obj);
          }
          break;
        default: break;
      }
    }
  }

  const Library& m_lib;
  const ExportOptions& m_options;
  std::set<ObjectKey> m_exclude;                    // (family, id)
  std::vector<int> m_rank;                          // by family type
  std::map<Position, Record> m_records;             // what the document holds
  std::map<Position, ZrSmartPtr<Object>> m_others;  // read for their keys only
  struct Known {
    const Object* obj;
    bool inDocument;  // in m_records, else in m_others
  };
  std::unordered_map<std::uint64_t, Known>
      m_known;  // (family, id): both of the above, found at once
  xml::AttrWriter m_out;
  std::string m_prefix;  // buffer for the names of keys
};

}  // namespace

void Library::exportToXml(pugi::xml_node node, const std::set<ObjectKey>& keys,
                          const ExportOptions& options) const {
  if (node.type() != pugi::node_element) throw Exception("exportToXml: no element to write into");
  std::lock_guard<std::recursive_mutex> lock(m_impl->mutex);
  m_impl->checkOpen();
  Writer writer(*this, options);
  writer.select(keys);
  // A failure takes back what was appended, so that `node` is as it was.
  const pugi::xml_node last = node.last_child();
  const bool hadMeta = node.child(xml::kMeta);
  try {
    writer.write(node);
  } catch (...) {
    for (pugi::xml_node c = last ? last.next_sibling() : node.first_child(); c;) {
      pugi::xml_node next = c.next_sibling();
      node.remove_child(c);
      c = next;
    }
    if (last && !hadMeta) node.remove_child(node.child(xml::kMeta));
    throw;
  }
}

}  // namespace orvilib
