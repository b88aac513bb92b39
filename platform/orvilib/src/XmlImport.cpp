// Library::importFromXml: reads every object element first (so that a malformed document
// stores nothing), indexes them by key, then stores them in one transaction, each after
// what it refers to. A reference names an element of the document or an object the
// library holds, by key. Of an element of a large document only its key is kept between
// the two passes: it is read again when stored, and only the id of what stands for it is
// kept after that, so that its objects are not all in memory at once.

#include <boost/container/small_vector.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <forward_list>
#include <limits>
#include <unordered_map>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "FieldOps.h"
#include "LibraryImpl.h"
#include "MergeFields.h"
#include "Schema.h"
#include "Store.h"
#include "XmlFormat.h"
#include "XmlImportKeys.h"
#include "orvilib/Composition.h"
#include "orvilib/Material.h"
#include "orvilib/Session.h"

namespace orvilib {

namespace {

using xmlimport::Attrs;
using xmlimport::badValue;
using xmlimport::fail;
using xmlimport::KeyIndex;
using xmlimport::KeyMemo;
using xmlimport::KeyNames;
using xmlimport::KeyPtr;
using xmlimport::KeySpec;
using xmlimport::missing;
using xmlimport::parseKey;

class Reader {
 public:
  Reader(Library& lib, const std::set<ObjectType>* types, const ImportOptions& options)
      : m_lib(lib),
        m_store(*Store::implOf(lib).store),
        m_types(types),
        m_options(options),
        m_lettingGo(!options.onImported && !Session::current()) {}

  std::size_t run(pugi::xml_node node) {
    if (m_options.existing != ImportOptions::kKeepExisting &&
        m_options.existing != ImportOptions::kReplaceExisting)
      throw Exception("importFromXml: unknown option existing = " +
                      std::to_string(m_options.existing));
    int unit = m_options.unit;
    // Asked for, a unit nobody knows would have the lengths taken as they are: the document
    // is refused instead.
    if (unit == -1)
      if (pugi::xml_node given = node.child(xml::kMeta).child(xml::kMetaUnit)) {
        const char* text = given.text().get();
        unit = xml::unitFromName(text);
        if (unit == -1)
          fail(given, std::string("unknown unit ") +
                          (xml::isXmlUtf8(text, std::strlen(text)) ? "\"" + std::string(text) + "\""
                                                                   : "(not UTF-8)") +
                          ", not Inch or Millimeter");
      }
    if (unit != -1 && unit != kInch && unit != kMillimeter)
      throw Exception("importFromXml: unknown unit " + std::to_string(unit));
    m_scale = unit == -1 ? 1.0 : fields::lengthScale(static_cast<LibraryUnit>(unit), m_lib.unit());

    std::vector<pugi::xml_node> elements;
    for (pugi::xml_node e = node.first_child(); e; e = e.next_sibling())
      if (e.type() == pugi::node_element && std::string(e.name()) != xml::kMeta)
        elements.push_back(e);
    if (m_options.maxObjects >= 0 &&
        elements.size() > static_cast<std::size_t>(m_options.maxObjects))
      throw Exception("importFromXml: the document holds " + std::to_string(elements.size()) +
                      " objects, more than the " + std::to_string(m_options.maxObjects) +
                      " allowed");

    // A family without objects holds no key an element could meet, but the import's own,
    // and those are unique: no need to look each element up, and its new objects are read
    // as their rows.
    m_emptyAtStart.assign(kObjectTypeCount, 0);
    std::vector<char> asked(kObjectTypeCount, 0);
    for (const pugi::xml_node& e : elements) {
      const ClassInfo* cls = xml::classByName(e.name());
      if (!cls) continue;  // parse says what is wrong with it
      const ObjectType family = cls->root().type();
      if (asked[family]) continue;
      asked[family] = 1;
      Statement& s =
          m_store.sql("SELECT 1 FROM " + schema::quote(cls->root().table()) + " LIMIT 1");
      Statement::Use use(s);
      m_emptyAtStart[family] = !s.step();
    }

    m_pending.reserve(elements.size());
    m_index.reserve(elements.size());
    // A small document keeps what this pass reads; a large one is read again element by
    // element as it is stored, so that its objects are never all in memory at once.
    m_keep = elements.size() <= kKeptParsed;
    KeySpec key;  // one for all: only its canonical text is kept (add)
    for (const pugi::xml_node& e : elements) {
      auto parsed = std::make_unique<Parsed>();
      add(e, parse(e, *parsed, key), key);
      if (m_keep) m_pending.back().parsed = std::move(parsed);
    }
    std::vector<pugi::xml_node>().swap(elements);

    // A large load into families the library holds nothing of only inserts, and every
    // reference it stores names an object it found or stored itself in this transaction:
    // SQLite's check of each reference would look up what the import has looked up
    // already. The checks are off for it (switching them makes SQLite prepare its
    // statements again, which a small import would feel) and on again after it.
    bool onlyNew = m_lettingGo && m_pending.size() >= kBulkLoad;
    for (std::size_t family = 0; family < asked.size(); ++family)
      if (asked[family] && !m_emptyAtStart[family]) onlyNew = false;
    Library::Impl& impl = Store::implOf(m_lib);
    UncheckedReferences unchecked(impl, onlyNew);
    WriteScope scope(impl);
    for (std::size_t i = 0; i < m_pending.size(); ++i) resolve(i);
    flush();
#ifndef NDEBUG
    if (unchecked) checkReferences();
#endif
    scope.commit();
    return m_stored;
  }

 private:
  struct Entry {
    pugi::xml_node node;
    KeyPtr ref;
    fields::Item item;  // its own values (a ply's, a custom value's)
  };
  // What an element says: the object with its fields, and the keys its references and
  // collection entries name.
  // Either the object or, for a new object nobody sees (rowsFor), the row it is stored as.
  struct Parsed {
    ZrSmartPtr<Object> staged;
    boost::container::small_vector<std::pair<const Field*, KeyPtr>, 2> refs;
    std::vector<std::pair<const Field*, std::vector<Entry>>> collections;
    // The columns of allFields(); text points into the document. Inside the reading: one
    // allocation per element, not two.
    boost::container::small_vector<BindValue, 16> row;
    // The lists of reals of the row (a forward_list allocates nothing while empty).
    std::forward_list<std::string> bytes;
    boost::container::small_vector<int, 2> refColumns;  // per entry of refs: its column
    std::vector<Store::NewEntries> entries;             // the resolved lists and plies
  };
  struct Pending {
    pugi::xml_node node;
    const ClassInfo* cls = nullptr;
    std::size_t keyAt = 0;  // the canonical key, in m_keys
    std::uint32_t keySize = 0;
    unsigned int id = 0;                 // what stands for the element in the library, if anything
    const ClassInfo* idClass = nullptr;  // and its class
    bool imported = true;
    enum : unsigned char { kNew, kBusy, kBatched, kDone } state = kNew;
    std::unique_ptr<Parsed> parsed;  // what the element says, until it is stored
    ZrSmartPtr<Object> result;       // what stands for it, kept for a small document
  };

  auto keyOf() const {
    return [this](std::size_t i) {
      return std::string_view(m_keys).substr(m_pending[i].keyAt, m_pending[i].keySize);
    };
  }

  // Indexes element e by its key.
  void add(const pugi::xml_node& e, const ClassInfo& cls, const KeySpec& key) {
    m_pending.emplace_back();
    Pending& p = m_pending.back();
    p.node = e;
    p.cls = &cls;
    p.imported = accepts(cls);
    p.keyAt = m_keys.size();
    p.keySize = static_cast<std::uint32_t>(key.canonical.size());
    m_keys += key.canonical;
    if (!m_index.insert(key.canonical, m_pending.size() - 1, keyOf()))
      fail(e, "the document holds this " + key.describe() + " twice");
  }

  // What stands for a resolved element in the library, read from it (null: nothing).
  ZrSmartPtr<Object> resultOf(std::size_t i) {
    const Pending& p = m_pending[i];
    if (p.result || !p.id) return p.result;
    return m_store.load(*p.idClass, p.id);
  }

  // The element is done: `result` stands for it (null: nothing); its parsed state goes.
  void finish(Pending& p, const Object* result) {
    p.state = Pending::kDone;
    p.id = result ? result->id() : 0;
    p.idClass = result ? &result->classInfo() : nullptr;
    p.parsed.reset();
    if (m_keep) p.result = const_cast<Object*>(result);
  }

  // Counts an object the import stored and tells the caller.
  void stored(const Object& obj) {
    ++m_stored;
    if (m_options.onImported) m_options.onImported(obj);
    if (m_options.onStored) m_options.onStored();
  }

  bool accepts(const ClassInfo& cls) const {
    if (!m_types) return true;
    for (const ClassInfo* c : cls.chain())
      if (m_types->count(c->type())) return true;
    return false;
  }

  // The names of the key that a reference field (or a collection's entries) holds.
  const KeyNames& keyNames(const Field& f) {
    std::unique_ptr<KeyNames>& n = m_keyNames[&f];
    if (!n) {
      const char* prefix = fieldOps(f.kind).xmlKeyPrefix;
      if (!prefix) prefix = f.name;
      n = KeyNames::make(prefix, ClassInfo::get(f.target));
    }
    return *n;
  }

  // The attribute names of the parts of a value written as several ("field.part").
  const std::vector<std::string>& partNames(const Field& f) {
    std::vector<std::string>& n = m_partNames[&f];
    if (n.empty()) {
      const FieldOps& ops = fieldOps(f.kind);
      for (int i = 0; i < ops.xmlAttributes; ++i)
        n.push_back(std::string(f.name) + xml::kPartSeparator + ops.xmlParts[i]);
    }
    return n;
  }

  // Sets (part of) a field from attribute `a` of element `at`; fails as the attribute's
  // kind of value says.
  static void fromXml(const FieldOps& ops, Object& o, const Field& f, int part, double factor,
                      const pugi::xml_node& at, const pugi::xml_attribute& a) {
    const TextFault fault = ops.fromXml(o, f, part, a.value(), factor);
    if (fault) badValue(at, a, fault);
  }
  // The same into column `col` of a row.
  static void columnFromXml(const FieldOps& ops, Parsed& p, int col, int part, double factor,
                            const pugi::xml_node& at, const pugi::xml_attribute& a) {
    BindValue& out = p.row[static_cast<std::size_t>(col)];
    std::string bytes;
    const TextFault fault = ops.columnFromXml(a.value(), part, factor, out, bytes);
    if (fault) badValue(at, a, fault);
    if (out.kind == BindValue::kBlob) {
      p.bytes.push_front(std::move(bytes));
      out.bytes = p.bytes.front().data();
    }
  }

  // Reads element e into p and its key into `key`; returns its class. A new object of a
  // family the library holds none of is read as the row it is stored as (rowsFor), unless
  // `objects`.
  const ClassInfo& parse(const pugi::xml_node& e, Parsed& p, KeySpec& key, bool objects = false) {
    const ClassInfo* cls = classOf(e.name());
    if (!cls) fail(e, "not an object element");
    if (cls->isAbstract())
      fail(e, std::string(cls->name()) + " is an abstract class; name a concrete one");
    const bool row = !objects && rowsFor(*cls);
    if (row) {
      const std::vector<BindValue>& defaults = defaultRow(*cls);
      p.row.assign(defaults.begin(), defaults.end());
    } else {
      p.staged = ZrSmartPtr<Object>(cls->create(), kOdRxObjAttach);
    }
    key.begin(*cls);
    Attrs attrs(e);
    int col = 0;  // the field's first column in the row
    for (const Field* f : cls->allFields()) {
      const char* name = f->name;
      const double s = f->isLength() ? m_scale : 1.0;
      const int at = col;
      col += f->columnCount();
      if (f->isCollection()) continue;
      if (f->kind == FieldKind::kRef) {
        KeyPtr k = parseKey(attrs, e, keyNames(*f), m_keyMemo);
        if (!k && f->isRequired()) missing(e, name);
        p.refs.emplace_back(f, k);
        p.refColumns.push_back(at);
        if (f->isKey()) key.addRef(f, k);
        continue;
      }
      const FieldOps& ops = fieldOps(f->kind);
      if (ops.xmlParts) {
        const auto& n = partNames(*f);
        for (int i = 0; i < ops.xmlAttributes; ++i)
          if (auto a = attrs.get(n[i])) {
            if (row)
              columnFromXml(ops, p, at + i, i, s, e, a);
            else
              fromXml(ops, *p.staged, *f, i, s, e, a);
          }
        continue;
      }
      pugi::xml_attribute a = attrs.get(name);
      if (!a) {
        if (f->isKey()) missing(e, name);
        continue;  // a new object's default
      }
      // The text that leads a key names the object; without it nothing could name it
      // again (a profile's size follows its profile name and may be empty).
      if (f->kind == FieldKind::kText && f->isKey() && *a.value() == '\0' &&
          f == cls->keyFields().front())
        fail(e, std::string("attribute \"") + name + "\" is empty: the object needs a name");
      if (row)
        columnFromXml(ops, p, at, 0, s, e, a);
      else
        fromXml(ops, *p.staged, *f, 0, s, e, a);
      if (f->isKey()) {
        if (f->kind == FieldKind::kText)
          key.addText(a.value());
        else
          key.addNumber(row ? p.row[static_cast<std::size_t>(at)].integer
                            : fieldValue<int>(*p.staged, *f));
      }
    }
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      const Field* f = collectionOf(*cls, c.name());
      if (!f || !f->isCollection())
        fail(c, std::string("unexpected element in <") + e.name() + ">");
      parseEntry(p, *f, c);
    }
    attrs.finish();
    if (cls->type() == kPropertyDefinition) checkPropertyDefinition(e);
    return *cls;
  }

  // What entities are to hold: a type that they can hold (anything else would show as a
  // type mismatch on every entity), and a whole-number default that the type holds as it is
  // (an int8 default of 300 would be read as 44).
  static void checkPropertyDefinition(const pugi::xml_node& e) {
    int parts[3];
    std::string typeText;
    for (int i = 0; i < 3; ++i) {
      const std::string name = std::string("type.") + xml::kTypeParts[i];
      parts[i] = e.attribute(name.c_str()).as_int();
      typeText += (i ? ", " : "") + name + " " + std::to_string(parts[i]);
    }
    const PropertyType t(parts[0], parts[1], parts[2]);
    if (!t.isValid()) fail(e, typeText + " is no type that entities can hold");
    const pugi::xml_attribute given = e.attribute("default_int");
    if (!given || t.structure != PropertyType::kSingle) return;
    static const struct {
      int element;
      const char* name;
      long long low;
      unsigned long long high;
    } kRanges[] = {
        {PropertyType::kInt8, "int8", -128, 127},
        {PropertyType::kUInt8, "uint8", 0, 255},
        {PropertyType::kInt16, "int16", -32768, 32767},
        {PropertyType::kUInt16, "uint16", 0, 65535},
        {PropertyType::kUInt32, "uint32", 0, std::numeric_limits<std::uint32_t>::max()},
        {PropertyType::kUInt64, "uint64", 0, std::numeric_limits<std::uint64_t>::max()},
    };
    const long long v = given.as_llong();
    for (const auto& r : kRanges)
      if (r.element == t.element &&
          (v < r.low || (v > 0 && static_cast<unsigned long long>(v) > r.high)))
        fail(e, std::string("default_int ") + given.value() + " is out of the range of its type " +
                    r.name + " (" + std::to_string(r.low) + " to " + std::to_string(r.high) + ")");
  }

  // The class an element names, and the field a child element names: elements come in
  // runs of one class, child elements in runs of one list, so the last answer is kept.
  const ClassInfo* classOf(const char* name) {
    if (m_lastClass.cls && m_lastClass.name == name) return m_lastClass.cls;
    const ClassInfo* cls = xml::classByName(name);
    if (cls) m_lastClass = {name, cls};
    return cls;
  }
  const Field* collectionOf(const ClassInfo& cls, const char* name) {
    if (m_lastChild.cls == &cls && m_lastChild.name == name) return m_lastChild.field;
    const Field* f = cls.field(name);
    m_lastChild = {name, &cls, f};
    return f;
  }

  void parseEntry(Parsed& p, const Field& f, const pugi::xml_node& c) {
    Attrs attrs(c);
    Entry entry;
    entry.node = c;
    entry.ref = parseKey(attrs, c, keyNames(f), m_keyMemo);
    const FieldOps& ops = fieldOps(f.kind);
    if (!entry.ref && ops.detachRemovesEntry) missing(c, ops.xmlKeyPrefix);
    for (int k = 0; ops.entryAttributes && ops.entryAttributes[k]; ++k)
      if (auto a = attrs.get(ops.entryAttributes[k]))
        if (const TextFault fault =
                ops.entryFromXml(k, a.value(), f.isLength() ? m_scale : 1.0, entry.item))
          badValue(c, a, fault);
    for (pugi::xml_node x = c.first_child(); x; x = x.next_sibling())
      if (x.type() == pugi::node_element)
        fail(x, std::string("unexpected element in <") + c.name() + ">");
    attrs.finish();
    if (p.collections.empty() || p.collections.back().first != &f) {
      for (auto& coll : p.collections)
        if (coll.first == &f) {
          coll.second.push_back(std::move(entry));
          return;
        }
      p.collections.emplace_back(&f, std::vector<Entry>());
      // Most child elements are entries of one list: room for all of them at once.
      std::size_t children = 0;
      for (pugi::xml_node x = c; x; x = x.next_sibling()) ++children;
      p.collections.back().second.reserve(children);
    }
    p.collections.back().second.push_back(std::move(entry));
  }

  // The library object a key names: an element of the document (stored first) or an
  // object the library holds. Null when it names an element this import leaves out and
  // the library does not hold.
  ZrSmartPtr<Object> find(const KeySpec& key, const pugi::xml_node& at, const ClassInfo& asked) {
    ZrSmartPtr<Object> obj = key.found;
    if (obj) {
      // Met before (a key shared by many references).
    } else if (const std::size_t i = m_index.find(key.canonical, keyOf()); i != KeyIndex::kNone) {
      resolve(i);
      // Stored before it is named; what stands for it may be another object now.
      if (m_pending[i].state == Pending::kBatched) flush();
      obj = resultOf(i);
      if (!obj) return obj;
      key.found = obj;
    } else {
      detail::LookupKey lookup;
      if (!key.texts.empty()) lookup.text = key.text(0);
      if (key.cls->kindInKey())
        lookup.type = key.cls->type();
      else if (!key.numbers.empty())
        lookup.type = static_cast<int>(key.numbers.front());
      for (const auto& r : key.refs) {
        if (!r.second) continue;
        ZrSmartPtr<Object> o = find(*r.second, at, ClassInfo::get(r.first->target));
        if (!o) fail(at, "unknown reference: " + key.describe());
        lookup.ref = o->id();
      }
      obj = m_lib.getObject(*key.cls, lookup);
      if (!obj) fail(at, "unknown reference: " + key.describe());
      key.found = obj;
    }
    if (!obj->classInfo().derivesFrom(asked))
      fail(at, key.describe() + " is a " + obj->classInfo().name() + ", not a " + asked.name());
    return obj;
  }

  // Stores the objects waiting in the batch: together when the store can, else one by
  // one, which names the element that fails.
  void flush() {
    if (m_batch.empty()) return;
    std::vector<std::size_t> batch;
    batch.swap(m_batch);
    if (!m_pending[batch.front()].parsed->staged) {
      flushRows(batch);
      return;
    }
    std::vector<const Object*> objs;
    objs.reserve(batch.size());
    for (std::size_t i : batch) objs.push_back(m_pending[i].parsed->staged.get());
    const bool together = m_store.saveNewBatch(objs, m_lettingGo);
    for (std::size_t i : batch) {
      Pending& p = m_pending[i];
      ZrSmartPtr<Object> result = p.parsed->staged;
      if (!together) {
        try {
          result = save(*result);
        } catch (const Exception& x) {
          fail(p.node, x.what());
        }
      }
      stored(*result);
      finish(p, result.get());
    }
  }

  // flush for rows (all of one class). When the rows cannot be stored together, the objects
  // are made and stored one by one, which names the element that fails.
  void flushRows(const std::vector<std::size_t>& batch) {
    std::vector<Store::NewRow> rows;
    rows.reserve(batch.size());
    for (std::size_t i : batch) {
      const Parsed& x = *m_pending[i].parsed;
      rows.push_back(Store::NewRow{x.row.data(), &x.entries});
    }
    const unsigned int first = m_store.saveNewRows(*m_pending[batch.front()].cls, rows);
    for (std::size_t k = 0; k < batch.size(); ++k) {
      Pending& p = m_pending[batch[k]];
      if (first) {
        ++m_stored;
        if (m_options.onStored) m_options.onStored();
        p.state = Pending::kDone;
        p.id = first + static_cast<unsigned int>(k);
        p.idClass = p.cls;
        p.parsed.reset();
        continue;
      }
      p.parsed = std::make_unique<Parsed>();
      KeySpec key;
      parse(p.node, *p.parsed, key, true);
      linkRefs(p, *p.parsed);
      linkCollections(*p.parsed);
      ZrSmartPtr<Object> result;
      try {
        result = save(*p.parsed->staged);
      } catch (const Exception& x) {
        fail(p.node, x.what());
      }
      stored(*result);
      finish(p, result.get());
    }
  }

  // Stores an object of the import; without a caller to see it, the transaction need not
  // keep it for a rollback.
  ZrSmartPtr<Object> save(const Object& o) {
    if (!m_lettingGo) return m_store.save(o, nullptr);
    const unsigned int id = m_store.saveLettingGo(o);
    if (o.belongsTo(&m_lib) && o.id() == id) return ZrSmartPtr<Object>(const_cast<Object*>(&o));
    return m_store.load(o.classInfo(), id);
  }

  // Nothing in the library can hold the element's key: it waits to be stored with others
  // of its class. Whoever refers to it stores the batch first.
  void batch(std::size_t i) {
    Pending& p = m_pending[i];
    if (!m_batch.empty() && m_pending[m_batch.front()].cls != p.cls) flush();
    p.state = Pending::kBatched;
    m_batch.push_back(i);
    if (m_batch.size() >= kBatchSize) flush();
  }

  // Sets the references of the element's object. An element left out by the import and
  // missing in the library drops the reference, unless the object cannot be without it.
  // Returns whether a key field names what is neither here nor there.
  bool linkRefs(const Pending& p, Parsed& x) {
    Object& o = *x.staged;
    bool keyAbsent = false;
    for (const auto& [f, key] : x.refs) {
      if (!p.imported && !f->isKey()) continue;  // only its key matters
      ZrSmartPtr<Object> target =
          key ? find(*key, p.node, ClassInfo::get(f->target)) : ZrSmartPtr<Object>();
      if (key && !target) {
        if (f->isKey() || f->isRequired()) {
          if (!p.imported) {
            keyAbsent = true;
            continue;
          }
          failLeftOut(p, *f, *key);
        }
      }
      fieldValue<Ref>(o, *f).set(target.get());
    }
    return keyAbsent;
  }

  [[noreturn]] void failLeftOut(const Pending& p, const Field& f, const KeySpec& key) {
    fail(p.node, "\"" + std::string(f.name) + "\" names " + key.describe() +
                     ", which the library does not hold and this import leaves out");
  }

  // Fills the lists, plies and custom values of the element's object.
  void linkCollections(Parsed& x) {
    Object& o = *x.staged;
    for (auto& [f, entries] : x.collections) {
      const ClassInfo& target = ClassInfo::get(f->target);
      const FieldOps& ops = fieldOps(f->kind);
      for (const Entry& e : entries) {
        const ZrSmartPtr<Object> t = e.ref ? find(*e.ref, e.node, target) : ZrSmartPtr<Object>();
        bool added = false;
        try {
          added = ops.addEntry(o, *f, t.get(), e.item);
        } catch (const Exception& bad) {
          fail(e.node, bad.what());
        }
        if (!added) fail(e.node, "a value for " + e.ref->describe() + " given twice");
      }
    }
  }

  // The same for the row of a new object (imported, by rowsFor): the ids of what its
  // references and its entries name.
  void resolveRow(const Pending& p, Parsed& x) {
    for (std::size_t k = 0; k < x.refs.size(); ++k) {
      const auto& [f, key] = x.refs[k];
      const unsigned int id = key ? findId(*key, p.node, ClassInfo::get(f->target)) : 0;
      if (key && !id && (f->isKey() || f->isRequired())) failLeftOut(p, *f, *key);
      BindValue& v = x.row[static_cast<std::size_t>(x.refColumns[k])];
      v = BindValue();
      if (id) {
        v.kind = BindValue::kInteger;
        v.integer = id;
      }
    }
    for (auto& [f, entries] : x.collections) {
      const ClassInfo& target = ClassInfo::get(f->target);
      const bool needsLink = fieldOps(f->kind).detachRemovesEntry;
      Store::NewEntries out;
      out.field = f;
      for (const Entry& e : entries) {
        const unsigned int id = e.ref ? findId(*e.ref, e.node, target) : 0;
        if (needsLink && !id) continue;
        out.entries.push_back(e.item);
        out.entries.back().id = id;
      }
      x.entries.push_back(std::move(out));
    }
  }

  // The id of what a key names (0: nothing), as find finds it, without reading an object
  // that an element of the import stands for.
  unsigned int findId(const KeySpec& key, const pugi::xml_node& at, const ClassInfo& asked) {
    if (!key.found && !key.idKnown) {
      const std::size_t i = m_index.find(key.canonical, keyOf());
      if (i != KeyIndex::kNone) {
        resolve(i);
        if (m_pending[i].state == Pending::kBatched) flush();
        const Pending& t = m_pending[i];
        if (!t.result) {
          key.idKnown = true;
          key.id = t.id;
          key.idClass = t.idClass;
        }
      }
    }
    if (key.idKnown) {
      if (!key.id) return 0;
      if (!key.idClass->derivesFrom(asked))
        fail(at, key.describe() + " is a " + key.idClass->name() + ", not a " + asked.name());
      return key.id;
    }
    const ZrSmartPtr<Object> obj = find(key, at, asked);
    return obj ? obj->id() : 0;
  }

  // What the unchecked load stored refers to something: SQLite's own check, in the debug
  // build, which runs the tests.
  void checkReferences() {
    Statement s(Store::implOf(m_lib).db, "PRAGMA foreign_key_check");
    if (!s.step()) return;
    std::size_t size = 0;
    std::string what = "importFromXml: a row of ";
    what += s.getUtf8(0, size);
    what += " refers to no row of ";
    what += s.getUtf8(2, size);
    throw Exception(what);
  }

  // Whether a new object of `cls` is read as its row (and stored so): nobody sees the
  // objects of this import, the library holds none of its family (so that nothing of it
  // is looked up by key), and what the class holds needs no object to check (custom
  // values do).
  bool rowsFor(const ClassInfo& cls) {
    signed char& known = m_rowsFor[cls.type()];
    if (known < 0) {
      known = m_lettingGo && m_emptyAtStart[cls.root().type()] && accepts(cls);
      for (const Field* f : cls.allFields())
        if (f->kind == FieldKind::kCustomValues) known = 0;
    }
    return known != 0;
  }

  // The columns of a new object of `cls`, as the store binds them: what an element leaves
  // out.
  const std::vector<BindValue>& defaultRow(const ClassInfo& cls) {
    DefaultRow& d = m_defaultRows[&cls];
    if (d.built) return d.row;
    const ZrSmartPtr<Object> obj(cls.create(), kOdRxObjAttach);
    int columns = 0;
    for (const Field* f : cls.allFields()) columns += f->columnCount();
    std::string text = "SELECT ?";
    for (int c = 1; c < columns; ++c) text += ", ?";
    Statement& s = m_store.sql(text);
    Statement::Use use(s);
    int p = 1;
    for (const Field* f : cls.allFields()) {
      if (const auto bind = fieldOps(f->kind).bind) {
        bind(s, p, *obj, *f, 1.0, cls.name());
        continue;
      }
      for (int c = 0; c < f->columnCount(); ++c) s.bindNull(p++);  // a reference: none
    }
    s.step();
    for (int c = 0; c < columns; ++c) {
      BindValue v = s.get(c);
      if (v.kind == BindValue::kText || v.kind == BindValue::kBlob) {
        d.bytes.emplace_back(v.bytes, v.size);
        v.bytes = d.bytes.back().data();
      }
      d.row.push_back(v);
    }
    d.built = true;
    return d.row;
  }

  void resolve(std::size_t i) {
    Pending& p = m_pending[i];
    if (p.state == Pending::kDone) return;
    if (p.state == Pending::kBatched) {
      flush();
      return;
    }
    if (p.state == Pending::kBusy) fail(p.node, "refers to itself");
    p.state = Pending::kBusy;
    if (!p.parsed) {
      p.parsed = std::make_unique<Parsed>();
      KeySpec key;
      parse(p.node, *p.parsed, key);  // read without fault the first time
    }
    Parsed& x = *p.parsed;
    if (!x.staged) {
      resolveRow(p, x);
      batch(i);
      return;
    }
    Object& o = *x.staged;

    const bool keyAbsent = linkRefs(p, x);
    const bool mayExist = !m_emptyAtStart[p.cls->root().type()];
    if (!p.imported) {
      const ZrSmartPtr<Object> existing =
          keyAbsent || !mayExist ? ZrSmartPtr<Object>() : fields::findByKey(m_lib, o);
      finish(p, existing.get());
      return;
    }
    linkCollections(x);

    if (!mayExist) {
      batch(i);
      return;
    }
    ZrSmartPtr<Object> existing = fields::findByKey(m_lib, o);
    const bool replace = existing && m_options.existing == ImportOptions::kReplaceExisting;
    if (replace && &existing->classInfo() != p.cls)
      fail(p.node, std::string("the library holds this key for a ") + existing->classInfo().name());
    ZrSmartPtr<Object> result = existing;
    try {
      if (!existing || replace) {
        if (replace) Store::bind(o, m_lib, existing->id());
        result = save(o);
      }
    } catch (const Exception& bad) {
      fail(p.node, bad.what());
    }
    if (result != existing)
      stored(*result);
    else if (m_options.onKept)
      m_options.onKept(*result);
    finish(p, result.get());
  }

  Library& m_lib;
  Store& m_store;
  const std::set<ObjectType>* m_types;
  const ImportOptions& m_options;
  const bool m_lettingGo;  // nobody but the import sees the objects it makes
  double m_scale = 1.0;
  std::vector<Pending> m_pending;
  std::string m_keys;  // the canonical keys of the elements, one after the other
  KeyIndex m_index;    // canonical key -> element
  KeyMemo m_keyMemo;
  struct {
    std::string name;
    const ClassInfo* cls = nullptr;
  } m_lastClass;
  struct {
    std::string name;
    const ClassInfo* cls = nullptr;
    const Field* field = nullptr;
  } m_lastChild;
  static constexpr std::size_t kBatchSize = 512;
  static constexpr std::size_t kBulkLoad = 1024;     // elements: from here a load is unchecked
  static constexpr std::size_t kKeptParsed = 16384;  // elements whose first reading is kept
  bool m_keep = true;  // a small document: each element's first reading and result are kept
  std::vector<std::size_t> m_batch;  // elements waiting to be stored together, of one class
  std::unordered_map<const Field*, std::unique_ptr<KeyNames>> m_keyNames;
  std::unordered_map<const Field*, std::vector<std::string>> m_partNames;
  std::vector<char>
      m_emptyAtStart;  // by family type: nothing to find there but what this import stores
  std::vector<signed char> m_rowsFor = std::vector<signed char>(kObjectTypeCount, -1);  // by class
  std::size_t m_stored = 0;
  struct DefaultRow {
    bool built = false;
    std::vector<BindValue> row;
    std::deque<std::string> bytes;  // its text and lists of reals
  };
  std::unordered_map<const ClassInfo*, DefaultRow> m_defaultRows;
};

}  // namespace

std::size_t Library::importFromXml(pugi::xml_node node, const ImportOptions& options) {
  std::lock_guard<std::recursive_mutex> lock(m_impl->mutex);
  m_impl->checkWritable();
  return Reader(*this, nullptr, options).run(node);
}

std::size_t Library::importFromXml(pugi::xml_node node, const std::set<ObjectType>& types,
                                   const ImportOptions& options) {
  std::lock_guard<std::recursive_mutex> lock(m_impl->mutex);
  m_impl->checkWritable();
  return Reader(*this, &types, options).run(node);
}

}  // namespace orvilib
