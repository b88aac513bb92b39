#pragma once

// What the XML import reads before it stores anything: the attributes of one element, each
// read once (Attrs), and the keys by which elements and references name objects (KeySpec,
// parsed under the attribute names KeyNames derives from the field tables). Faults are
// raised as XmlError naming the element. Used by XmlImport.cpp alone.

#include <boost/container/small_vector.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "orvilib/Field.h"
#include "orvilib/Object.h"

namespace orvilib {

struct TextFault;

namespace xmlimport {

// Raises XmlError for element `at`.
[[noreturn]] void fail(const pugi::xml_node& at, const std::string& what);

// The key of an object as a document gives it: the values of the key fields of `cls`, in
// table order, and `canonical`, one text for equal keys (made from the document's own
// UTF-8, key field by key field). Texts point into the document, which outlives the import.
struct KeySpec {
  const ClassInfo* cls = nullptr;
  boost::container::small_vector<const char*, 2> texts;
  boost::container::small_vector<long long, 1> numbers;
  boost::container::small_vector<std::pair<const Field*, std::shared_ptr<KeySpec>>, 1>
      refs;  // null: names nothing
  std::string canonical;
  mutable ZrSmartPtr<Object> found;  // what the key named when last looked up
  // Or, for an element of the document stored without an object, its id (0: nothing) and
  // class, once findId has found it.
  mutable bool idKnown = false;
  mutable unsigned int id = 0;
  mutable const ClassInfo* idClass = nullptr;

  // Starts the key of an object of `c`: the canonical text begins with the family. A key
  // begun again is empty, but keeps the room its text had.
  void begin(const ClassInfo& c) {
    cls = &c;
    texts.clear();
    numbers.clear();
    refs.clear();
    found.reset();
    idKnown = false;
    const ClassInfo& root = c.root();
    char text[24];
    canonical.assign(text, std::to_chars(text, text + sizeof text, root.type()).ptr);
    if (root.kindInKey()) {
      canonical += ':';
      canonical.append(text, std::to_chars(text, text + sizeof text, c.type()).ptr);
    }
  }
  void addText(const char* raw) {
    const std::size_t n = std::strlen(raw);
    texts.push_back(raw);
    char len[24];
    const auto end = std::to_chars(len, len + sizeof len, n).ptr;
    canonical += '|';
    canonical.append(len, end);
    canonical += ':';
    canonical.append(raw, n);
  }
  void addNumber(long long v) {
    numbers.push_back(v);
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    canonical += "|#";
    canonical.append(text, end);
  }
  void addRef(const Field* f, std::shared_ptr<KeySpec> ref) {
    canonical += '(';
    if (ref) canonical += ref->canonical;
    canonical += ')';
    refs.emplace_back(f, std::move(ref));
  }
  OdString text(std::size_t i) const { return OdString::fromUtf8(texts[i], std::strlen(texts[i])); }
  std::string describe() const;
};
using KeyPtr = std::shared_ptr<KeySpec>;

// The attribute names of a key of `cls` under a prefix: the first text key field under the
// prefix itself, every other key field under "prefix.field", the class under
// "prefix.class". Made once per field of the vocabulary.
struct KeyNames {
  const ClassInfo* cls = nullptr;
  std::string prefix, classAttr;
  std::vector<std::string> attrs;                 // per key field
  std::vector<std::unique_ptr<KeyNames>> nested;  // per key field: a reference's key
  bool singleText = false;                        // the key is one text under the prefix

  static std::unique_ptr<KeyNames> make(const std::string& prefix, const ClassInfo& cls);
};

// Names to indexes (elements by key, attributes by name): open addressing over (hash,
// index); a name is compared where it lives (keyOf(index)), so the table holds no strings
// of its own. Small tables need no allocation.
class KeyIndex {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  void reserve(std::size_t n) {
    std::size_t capacity = 16;
    while (capacity < 2 * n) capacity *= 2;
    if (capacity <= m_slots.size()) return;
    if (m_size == 0)
      m_slots.assign(capacity, Slot{0, kNone});  // nothing to move: the usual case, a fresh table
    else
      rehash(capacity);
  }
  template <class KeyOf>
  std::size_t find(std::string_view key, const KeyOf& keyOf) const {
    if (m_slots.empty()) return kNone;
    const std::size_t h = hashOf(key);
    for (std::size_t at = h & (m_slots.size() - 1);; at = (at + 1) & (m_slots.size() - 1)) {
      const Slot& s = m_slots[at];
      if (s.element == kNone) return kNone;
      if (s.hash == h && keyOf(s.element) == key) return s.element;
    }
  }
  // False when the key is there already.
  template <class KeyOf>
  bool insert(std::string_view key, std::size_t element, const KeyOf& keyOf) {
    if (2 * (m_size + 1) > m_slots.size()) rehash(std::max<std::size_t>(16, 2 * m_slots.size()));
    const std::size_t h = hashOf(key);
    std::size_t at = h & (m_slots.size() - 1);
    for (; m_slots[at].element != kNone; at = (at + 1) & (m_slots.size() - 1))
      if (m_slots[at].hash == h && keyOf(m_slots[at].element) == key) return false;
    m_slots[at] = Slot{h, element};
    ++m_size;
    return true;
  }

 private:
  struct Slot {
    std::size_t hash;
    std::size_t element;
  };
  // Attribute names are short: up to 16 bytes the first and last eight bytes hold them
  // whole (below eight, the bytes there are), which mixes faster than hashing byte by byte.
  static std::size_t hashOf(std::string_view s) {
    const std::size_t n = s.size();
    if (n > 16) return std::hash<std::string_view>()(s);
    std::uint64_t head = 0, tail = 0;
    if (n >= 8) {
      std::memcpy(&head, s.data(), 8);
      std::memcpy(&tail, s.data() + n - 8, 8);
    } else if (n > 0) {
      std::memcpy(&head, s.data(), n);
    }
    std::uint64_t h = (n * 0x9E3779B97F4A7C15ull) ^ head;
    h *= 0xFF51AFD7ED558CCDull;
    h = (h ^ (h >> 29) ^ tail) * 0xC4CEB9FE1A85EC53ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }
  void place(const Slot& slot) {
    std::size_t at = slot.hash & (m_slots.size() - 1);
    while (m_slots[at].element != kNone) at = (at + 1) & (m_slots.size() - 1);
    m_slots[at] = slot;
  }
  void rehash(std::size_t capacity) {
    boost::container::small_vector<Slot, 32> old;
    old.swap(m_slots);
    m_slots.assign(capacity, Slot{0, kNone});
    for (const Slot& s : old)
      if (s.element != kNone) place(s);
  }
  boost::container::small_vector<Slot, 32> m_slots;
  std::size_t m_size = 0;
};

// The attributes of one element: each read once; what nobody read is an error. Many
// attributes are indexed by name once, so that each lookup is one probe rather than a
// walk over the attribute list; a few are cheaper to walk than to index.
class Attrs {
  struct Entry {
    pugi::xml_attribute attr;
    std::string_view name;
    bool read;
  };
  auto nameOf() const {
    return [this](std::size_t i) { return m_all[i].name; };
  }

 public:
  explicit Attrs(pugi::xml_node e) : m_e(e) {
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
      const std::string_view name = a.name();
      m_all.push_back(Entry{a, name, false});
      m_seen |= bitOf(name);
    }
    if (m_all.size() <= kWalked) return;
    m_index.reserve(m_all.size());
    // Of two attributes of one name only the first is found; the second stays unread.
    for (std::size_t i = 0; i < m_all.size(); ++i) m_index.insert(m_all[i].name, i, nameOf());
  }
  pugi::xml_attribute get(std::string_view name) {
    std::size_t i = KeyIndex::kNone;
    if (!(m_seen & bitOf(name))) return pugi::xml_attribute();  // no name of its bit
    if (m_all.size() <= kWalked) {
      // The first of its name, as the index finds it.
      for (std::size_t k = 0; k < m_all.size(); ++k)
        if (m_all[k].name == name) {
          i = k;
          break;
        }
    } else {
      i = m_index.find(name, nameOf());
    }
    if (i == KeyIndex::kNone) return pugi::xml_attribute();
    m_all[i].read = true;
    return m_all[i].attr;
  }
  pugi::xml_attribute get(const char* name) { return get(std::string_view(name)); }
  pugi::xml_attribute get(const std::string& name) { return get(std::string_view(name)); }
  // Raises XmlError for the first attribute nobody read: unexpected, or given twice. Inline:
  // every element ends with it, and all but a bad one only look at the flags.
  void finish() const {
    for (const Entry& e : m_all)
      if (!e.read) failUnread(e);
  }

 private:
  [[noreturn]] void failUnread(const Entry& e) const;
  // A bit of 64 for a name, from its length and ends: equal names have the same bit.
  static std::uint64_t bitOf(std::string_view name) {
    const std::size_t mix =
        name.size() * 7 + (name.empty() ? 0
                                        : static_cast<unsigned char>(name.front()) * 3u +
                                              static_cast<unsigned char>(name.back()));
    return std::uint64_t{1} << (mix & 63);
  }

  static constexpr std::size_t kWalked = 16;  // up to this many attributes: no index
  pugi::xml_node m_e;
  boost::container::small_vector<Entry, 16> m_all;  // elements rarely have more: no allocation
  KeyIndex m_index;
  std::uint64_t m_seen = 0;  // the bits of the names: an absent name is mostly told at once
};

// Keys of one text (a namespace, a measure) are met again and again: a memo keeps each
// once, by its class and value.
struct KeyMemo {
  std::unordered_map<std::string, KeyPtr> byText;  // by class (its address) and text
  // The last one asked for: a document names its namespace or measure again and again.
  const ClassInfo* lastCls = nullptr;
  std::string lastText;
  KeyPtr last;
};

// The key of an object of class names.cls (or of the class ".class" names) under
// names.prefix; null when the element names none (no attribute names.prefix).
KeyPtr parseKey(Attrs& attrs, const pugi::xml_node& at, const KeyNames& names, KeyMemo& memo);

// Attribute `a` of element `at` does not give a value: 'attribute "<name>" <fault>', with
// the text quoted when the fault says so.
[[noreturn]] void badValue(const pugi::xml_node& at, const pugi::xml_attribute& a,
                           const TextFault& fault);
// The attribute's text, refused when an export could not write it again.
const char* checkedText(const pugi::xml_node& at, const pugi::xml_attribute& a);
[[noreturn]] void missing(const pugi::xml_node& at, const std::string& name);

}  // namespace xmlimport
}  // namespace orvilib
