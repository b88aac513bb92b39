// Library::exportToXml: the selected objects and what they need, one element each, in an
// order that lets every reference be read after what it names. References are written
// as the key of what they name, so a document moves between libraries.

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_map>

#include "LibraryImpl.h"
#include "FieldOps.h"
#include "MergeFields.h"
#include "Schema.h"
#include "Store.h"
#include "XmlFormat.h"
#include "orvilib/Composition.h"
#include "orvilib/Material.h"
#include "orvilib/Session.h"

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
      for (const ClassInfo* c : selectedClasses(*cls)) {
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
    writeMeta(node);
    for (const auto& entry : m_records) writeObject(node, entry.second);
  }

  // Whether the selection can be written straight from the rows (writeRows): whole
  // families, with nothing excluded, left out as default or needed from elsewhere, and no
  // session whose objects may differ from their rows.
  bool fromRows(const std::set<ObjectKey>& keys) {
    if (Session::current() || m_options.compact || !m_options.exclude.empty()) return false;
    m_rowClasses.assign(kObjectTypeCount, {});
    std::vector<char> taken(kObjectTypeCount, 0);
    for (const ObjectKey& k : keys) {
      const ClassInfo* cls = k.type == kUnknownObject ? nullptr : ClassInfo::find(k.type);
      if (!cls || k.id != 0) return false;
      for (const ClassInfo* c : selectedClasses(*cls))
        for (const ClassInfo* x : c->root().concreteClasses())
          if (x->derivesFrom(*c) && !taken[x->type()]) {
            taken[x->type()] = 1;
            m_rowClasses[x->root().type()].push_back(x);
          }
    }
    // What the objects refer to must be in the document already (else select would add it).
    for (const auto& family : m_rowClasses)
      for (const ClassInfo* x : family) {
        for (const Field* k : x->keyFields())
          if (k->kind != FieldKind::kRef && !fieldOps(k->kind).keyToXml) return false;
        if (m_options.depth <= 0) continue;
        for (const Field* f : x->allFields())
          if (f->kind == FieldKind::kRef || f->isCollection())
            for (const ClassInfo* y : ClassInfo::get(f->target).root().concreteClasses())
              if (!taken[y->type()]) return false;
      }
    return true;
  }

  // The document of fromRows' selection, read row by row: what select and write make of
  // the objects, without making them.
  void writeRows(pugi::xml_node node) {
    writeMeta(node);
    Store& store = *Store::implOf(m_lib).store;
    for (const ClassInfo* root : fields::familyOrder()) {
      const auto& classes = m_rowClasses[root->type()];
      if (classes.empty()) continue;
      // One query per class, merged by id; one per child table, read along in owner order.
      std::vector<std::unique_ptr<Statement::Use>> uses;
      std::vector<Cursor> rows;
      for (const ClassInfo* x : classes) {
        Statement& s = store.selectAll(*x);
        uses.push_back(std::make_unique<Statement::Use>(s));
        rows.push_back(Cursor{&s, x, 0});
        rows.back().next();
      }
      std::vector<Entries> children;
      for (const ClassInfo* x : classes)
        for (const Field* f : x->allFields()) {
          if (!f->isCollection()) continue;
          const ClassInfo& decl = schema::declaringClass(*x, *f);
          if (std::any_of(children.begin(), children.end(),
                          [&](const Entries& c) { return c.decl == &decl && c.field == f; }))
            continue;
          Statement& s = store.sql(entryRowsQuery(decl, *f));
          uses.push_back(std::make_unique<Statement::Use>(s));
          s.bind(1, 0LL);
          s.bind(2, static_cast<long long>(std::numeric_limits<unsigned int>::max()));
          children.push_back(Entries{&s, &decl, f, 0});
          children.back().next();
        }
      for (;;) {
        Cursor* at = nullptr;
        for (Cursor& c : rows)
          if (c.id && (!at || c.id < at->id)) at = &c;
        if (!at) break;
        writeRow(node, *at, children);
        at->next();
      }
    }
  }

 private:
  // The rows of one class, in id order; id 0 when done.
  struct Cursor {
    Statement* s;
    const ClassInfo* cls;
    unsigned int id;
    void next() {
      id = 0;
      if (!s->step()) return;
      const long long raw = s->getInt(0);
      if (raw <= 0 || raw > 0xFFFFFFFFLL)
        throw Exception("damaged library file (object id out of range)");
      id = static_cast<unsigned int>(raw);
    }
  };
  // The rows of one child table, in owner order; owner -1 when done.
  struct Entries {
    Statement* s;
    const ClassInfo* decl;
    const Field* field;
    long long owner;
    void next() { owner = s->step() ? s->getInt(0) : -1; }
  };

  // The classes a selection of `cls` (id 0) reads whole: a namespace brings the property
  // model with it.
  static std::vector<const ClassInfo*> selectedClasses(const ClassInfo& cls) {
    if (cls.type() != kPropertyNamespace) return {&cls};
    return {&ClassInfo::get(kMeasure),
            &ClassInfo::get(kUnit),
            &ClassInfo::get(kPropertyNamespace),
            &ClassInfo::get(kEntityType),
            &ClassInfo::get(kAbstractDefinition),
            &ClassInfo::get(kPropertySet)};
  }

  // The element of the row `at` stands on; its key is kept for what refers to it.
  void writeRow(pugi::xml_node parent, const Cursor& at, std::vector<Entries>& children) {
    const ClassInfo& cls = *at.cls;
    const Statement& s = *at.s;
    const ObjectType family = cls.root().type();
    pugi::xml_node e = parent.append_child(cls.name());
    CachedKey& key = m_keys[knownKey(family, at.id)];
    key.cls = &cls;
    key.partsAt = static_cast<std::uint32_t>(m_keyParts.size());
    m_keyParts.resize(m_keyParts.size() + cls.keyFields().size());
    std::size_t keyPart = key.partsAt;
    int col = cls.hasKind() ? 2 : 1;  // after the id and the kind
    for (const Field* f : cls.allFields()) {
      const FieldOps& ops = fieldOps(f->kind);
      if (ops.rowToXml) {
        m_out.begin(e, nullptr);
        ops.rowToXml(m_out, s, col, *f);
        if (f->isKey()) {
          const char* text = e.last_attribute().value();
          KeyPart& part = m_keyParts[keyPart++];
          part.textAt = static_cast<std::uint32_t>(m_keyTexts.size());
          part.textSize = static_cast<std::uint32_t>(std::strlen(text));
          m_keyTexts += text;
        }
        continue;
      }
      if (!f->isCollection()) {  // a reference, as readRef reads it
        const long long raw = s.isNull(col) ? 0 : s.getInt(col);
        ++col;
        const unsigned int id = raw > 0 && raw <= 0xFFFFFFFFLL ? static_cast<unsigned int>(raw) : 0;
        if (f->isKey()) m_keyParts[keyPart++].ref = id;
        writeKeyOf(e, f->name, fields::targetFamily(*f), id, ClassInfo::get(f->target));
        continue;
      }
      const ClassInfo& decl = schema::declaringClass(cls, *f);
      for (Entries& c : children) {
        if (c.decl != &decl || c.field != f) continue;
        while (c.owner >= 0 && c.owner < at.id) c.next();
        for (; c.owner == at.id; c.next()) {
          fields::Item item;
          item.id = c.s->isNull(1) ? 0u : static_cast<unsigned int>(c.s->getInt(1));
          int entryCol = 2;
          ops.readEntry(*c.s, entryCol, item);
          writeEntry(e, *f, item, nullptr);
        }
      }
    }
  }

  void writeMeta(pugi::xml_node node) {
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
  }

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

  // The key of the object (family, id) under `prefix` (see docs/orvilib-xml.md): as kept
  // from its row, else from the object. `prefix` is a buffer: names of nested keys are
  // appended to it and taken off again.
  void writeKeyOf(pugi::xml_node e, std::string& prefix, ObjectType family, unsigned int id,
                  const ClassInfo& asked) {
    if (id == 0) return;
    auto kept = m_keys.find(knownKey(family, id));
    if (kept != m_keys.end()) {
      const CachedKey key = kept->second;
      writeKey(
          e, prefix, *key.cls, asked,
          [&](std::size_t i, const Field&, const char* name) {
            const KeyPart& part = m_keyParts[key.partsAt + i];
            e.append_attribute(name).set_value(m_keyTexts.data() + part.textAt, part.textSize);
          },
          [&](std::size_t i, const Field&) { return m_keyParts[key.partsAt + i].ref; });
      return;
    }
    const Object* t = lookup(family, id);
    if (!t) return;
    writeKey(
        e, prefix, t->classInfo(), asked,
        [&](std::size_t, const Field& k, const char* name) {
          const auto toXml = fieldOps(k.kind).keyToXml;
          if (!toXml) throw Exception(std::string("unsupported key field ") + k.name);
          m_out.begin(e, t);
          toXml(m_out, name, *t, k);
        },
        [&](std::size_t, const Field& k) { return fields::refId(*t, k); });
  }

  void writeKeyOf(pugi::xml_node e, const char* prefix, ObjectType family, unsigned int id,
                  const ClassInfo& asked) {
    m_prefix.assign(prefix);
    writeKeyOf(e, m_prefix, family, id, asked);
  }

  // Whether the object (family, id) has a key to write.
  bool hasKey(ObjectType family, unsigned int id) {
    return id != 0 && (m_keys.count(knownKey(family, id)) || lookup(family, id));
  }

  // The attributes of a key of class `cls`: the class when it is not the one `asked`, the
  // first text key field under the prefix, every other one under "prefix.field".
  // value(i, field, name) writes key field i, a text or a number; ref(i, field) is the id
  // a reference among them names.
  template <class Value, class RefId>
  void writeKey(pugi::xml_node e, std::string& prefix, const ClassInfo& cls, const ClassInfo& asked,
                const Value& value, const RefId& ref) {
    const std::size_t base = prefix.size();
    if (&cls != &asked) {
      prefix += xml::kClassSuffix;
      e.append_attribute(prefix.c_str()).set_value(cls.name());
      prefix.resize(base);
    }
    bool firstText = true;
    const auto& keyFields = cls.keyFields();
    for (std::size_t i = 0; i < keyFields.size(); ++i) {
      const Field* k = keyFields[i];
      if (k->kind != FieldKind::kText || !firstText) {
        prefix += xml::kPartSeparator;
        prefix += k->name;
      }
      if (k->kind == FieldKind::kText) firstText = false;
      if (k->kind == FieldKind::kRef)
        writeKeyOf(e, prefix, fields::targetFamily(*k), ref(i, *k), ClassInfo::get(k->target));
      else
        value(i, *k, prefix.c_str());
      prefix.resize(base);
    }
  }

  // An entry of collection `f` of `owner` (null: written from the rows).
  void writeEntry(pugi::xml_node e, const Field& f, const fields::Item& item, const Object* owner) {
    const FieldOps& ops = fieldOps(f.kind);
    const ObjectType family = fields::targetFamily(f);
    if (ops.detachRemovesEntry && !hasKey(family, item.id)) return;
    pugi::xml_node c = e.append_child(f.name);
    writeKeyOf(c, ops.xmlKeyPrefix, family, item.id, ClassInfo::get(f.target));
    m_out.begin(c, owner);
    ops.entryToXml(m_out, item);
  }

  void writeObject(pugi::xml_node parent, const Record& rec) {
    const Object& obj = *rec.obj;
    const ClassInfo& cls = obj.classInfo();
    pugi::xml_node e = parent.append_child(cls.name());
    const Object* def = m_options.compact ? &defaultOf(cls) : nullptr;
    for (const Field* f : cls.allFields()) {
      const FieldOps& ops = fieldOps(f->kind);
      if (def && !f->isKey() && ops.same && ops.same(obj, *def, *f)) continue;
      if (ops.toXml) {
        m_out.begin(e, &obj);
        ops.toXml(m_out, obj, *f);
      } else if (f->isCollection()) {
        for (const fields::Item& item : rec.items(f)) writeEntry(e, *f, item, &obj);
      } else {
        writeKeyOf(e, f->name, fields::targetFamily(*f), fields::refId(obj, *f),
                   ClassInfo::get(f->target));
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

  // Written from the rows: the classes by family type, and the key of every object
  // written, by knownKey (its key fields' attribute texts, or the ids a reference names).
  std::vector<std::vector<const ClassInfo*>> m_rowClasses;
  struct KeyPart {
    std::uint32_t textAt = 0, textSize = 0;  // in m_keyTexts
    unsigned int ref = 0;
  };
  struct CachedKey {
    const ClassInfo* cls = nullptr;
    std::uint32_t partsAt = 0;  // in m_keyParts, one per key field
  };
  std::unordered_map<std::uint64_t, CachedKey> m_keys;
  std::vector<KeyPart> m_keyParts;
  std::string m_keyTexts;
};

}  // namespace

void Library::exportToXml(pugi::xml_node node, const std::set<ObjectKey>& keys,
                          const ExportOptions& options) const {
  if (node.type() != pugi::node_element) throw Exception("exportToXml: no element to write into");
  std::lock_guard<std::recursive_mutex> lock(m_impl->mutex);
  m_impl->checkOpen();
  // A failure takes back what was appended, so that `node` is as it was.
  const pugi::xml_node last = node.last_child();
  const bool hadMeta = node.child(xml::kMeta);
  auto takeBack = [&] {
    for (pugi::xml_node c = last ? last.next_sibling() : node.first_child(); c;) {
      pugi::xml_node next = c.next_sibling();
      node.remove_child(c);
      c = next;
    }
    if (last && !hadMeta) node.remove_child(node.child(xml::kMeta));
  };
  {
    // Whole families go straight from the rows; text XML cannot carry is told through the
    // objects, as the general path names them.
    Writer rows(*this, options);
    if (rows.fromRows(keys)) {
      try {
        rows.writeRows(node);
        return;
      } catch (const xml::NoOwner&) {
        takeBack();
      } catch (...) {
        takeBack();
        throw;
      }
    }
  }
  Writer writer(*this, options);
  writer.select(keys);
  try {
    writer.write(node);
  } catch (...) {
    takeBack();
    throw;
  }
}

}  // namespace orvilib
