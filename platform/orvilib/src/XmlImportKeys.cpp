// The attribute lookup and key parsing of the XML import (XmlImportKeys.h).
#include "XmlImportKeys.h"

#include "FieldOps.h"
#include "Sqlite.h"
#include "XmlFormat.h"
#include "orvilib/Exception.h"

namespace orvilib {
namespace xmlimport {

// Every fault here ends in this XmlError, which carries the element's description and its offset
// in the source text as pugixml reports it.
[[noreturn]] void fail(const pugi::xml_node& at, const std::string& what) {
  throw XmlError(xml::describe(at), at.offset_debug(), what);
}

[[noreturn]] void badValue(const pugi::xml_node& at, const pugi::xml_attribute& a,
                           const TextFault& fault) {
  std::string what = std::string("attribute \"") + a.name() + "\" " + fault.what;
  // Only a fault that asks for it echoes the value; for example, a fault text "is not a number" on
  // attribute size="abc" gives: attribute "size" is not a number ("abc").
  if (fault.quote) what += std::string(" (\"") + a.value() + "\")";
  fail(at, what);
}

// Only what an export can write again: no character that XML 1.0 cannot carry (a
// character reference such as "&#1;" would bring one in).
const char* checkedText(const pugi::xml_node& at, const pugi::xml_attribute& a) {
  const char* v = a.value();
  // The value is not quoted back into the message.
  if (const char* fault = xml::xmlUtf8Fault(v, std::strlen(v)))
    badValue(at, a, TextFault{fault, false});
  return v;
}

[[noreturn]] void missing(const pugi::xml_node& at, const std::string& name) {
  fail(at, "attribute \"" + name + "\" is missing");
}

// A key that is just one text under the prefix, with no class attribute, goes through the memo.
// Any other key is rebuilt field by field, recursing into each reference.
KeyPtr parseKey(Attrs& attrs, const pugi::xml_node& at, const KeyNames& names, KeyMemo& memo) {
  if (names.singleText) {
    pugi::xml_attribute a = attrs.get(names.attrs[0]);
    if (!a && !attrs.get(names.classAttr)) return nullptr;
    if (a && !attrs.get(names.classAttr)) {
      const char* text = a.value();
      // This is a repeat of the last request with the same class and the same characters, so it
      // reuses that KeySpec without touching the map.
      if (memo.last && memo.lastCls == names.cls && memo.lastText == text) return memo.last;
      // The map key is the raw bytes of the class pointer followed by the text, so one text under
      // two classes gets two entries.
      std::string id(reinterpret_cast<const char*>(&names.cls), sizeof names.cls);
      id += text;
      KeyPtr& known = memo.byText[id];
      if (!known) {
        known = std::make_shared<KeySpec>();
        known->begin(*names.cls);
        // The text is checked only when its entry is first made; later hits for the same class and
        // text return the stored key.
        known->addText(checkedText(at, a));
      }
      memo.lastCls = names.cls;
      memo.lastText = text;
      memo.last = known;
      return known;
    }
  }
  const KeyNames* n = &names;
  std::unique_ptr<KeyNames> other;
  if (pugi::xml_attribute a = attrs.get(names.classAttr)) {
    const ClassInfo* cls = xml::classByName(a.value());
    // The class attribute may name names.cls or one of its subclasses. A subclass gets its own
    // KeyNames under the same prefix, owned by `other` for this call.
    if (!cls || !cls->derivesFrom(*names.cls))
      fail(at, std::string("\"") + a.value() + "\" in \"" + a.name() + "\" is not a kind of " +
                   names.cls->name());
    if (cls != names.cls) {
      other = KeyNames::make(names.prefix, *cls);
      n = other.get();
    }
  }
  auto key = std::make_shared<KeySpec>();
  key->begin(*n->cls);
  const auto& keyFields = n->cls->keyFields();
  bool present = false;
  for (std::size_t i = 0; i < keyFields.size(); ++i) {
    const Field* k = keyFields[i];
    const std::string& name = n->attrs[i];
    if (k->kind == FieldKind::kRef) {
      // A reference field is parsed under its own nested names. A missing reference is stored as
      // null unless the field is required.
      KeyPtr ref = parseKey(attrs, at, *n->nested[i], memo);
      if (!ref && k->isRequired()) missing(at, name);
      key->addRef(k, std::move(ref));
      continue;
    }
    // A text or a number, read as its column.
    const FieldOps& ops = fieldOps(k->kind);
    if (!ops.keyToXml) fail(at, std::string("unsupported key field ") + k->name);
    pugi::xml_attribute a = attrs.get(name);
    if (!a) {
      // With no attribute under the prefix itself, the element names nothing. An absent attribute
      // under any other name is an error.
      if (name == n->prefix) return nullptr;
      missing(at, name);
    }
    if (name == n->prefix) present = true;
    BindValue v;
    std::string bytes;
    // Only the kind of the parsed value is used. A text key keeps the attribute's own characters,
    // and a number keeps v.integer.
    if (const TextFault fault = ops.columnFromXml(a.value(), 0, 1.0, v, bytes))
      badValue(at, a, fault);
    if (v.kind == BindValue::kText)
      key->addText(a.value());
    else
      key->addNumber(v.integer);
  }
  // `present` is set only by the primary text field. So a class whose key has no text field can
  // never be named here.
  if (!present)
    fail(at, std::string("cannot name a ") + n->cls->name() + " under \"" + n->prefix + "\"");
  return key;
}

// The class name, its first text quoted, then " of " plus the description of each non-null
// reference, nested as deep as the references go.
std::string KeySpec::describe() const {
  std::string s = cls->name();
  if (!texts.empty()) s += std::string(" \"") + texts.front() + "\"";
  for (const auto& r : refs)
    if (r.second) s += std::string(" of ") + r.second->describe();
  return s;
}

std::unique_ptr<KeyNames> KeyNames::make(const std::string& prefix, const ClassInfo& cls) {
  auto n = std::make_unique<KeyNames>();
  n->cls = &cls;
  n->prefix = prefix;
  n->classAttr = prefix + xml::kClassSuffix;
  bool firstText = true;
  for (const Field* k : cls.keyFields()) {
    const std::string sub = prefix + xml::kPartSeparator + k->name;
    // Only the first text key field is named by the bare prefix. Later text fields, like every
    // other field, get "prefix" + separator + field name.
    const bool primary = k->kind == FieldKind::kText && firstText;
    if (k->kind == FieldKind::kText) firstText = false;
    n->attrs.push_back(primary ? prefix : sub);
    n->nested.push_back(k->kind == FieldKind::kRef ? make(sub, ClassInfo::get(k->target))
                                                   : nullptr);
  }
  // This is true only for exactly one key field, and a text one. An empty key list stops at the
  // size test before front() is called.
  n->singleText = n->attrs.size() == 1 && cls.keyFields().front()->kind == FieldKind::kText;
  return n;
}

void Attrs::failUnread(const Entry& e) const {
  const std::string name(e.name);
  // The first of two attributes of one name was read, not the second.
  if (m_e.attribute(name.c_str()) != e.attr) fail(m_e, "attribute \"" + name + "\" given twice");
  fail(m_e, "unexpected attribute \"" + name + "\"");
}

}  // namespace xmlimport
}  // namespace orvilib
