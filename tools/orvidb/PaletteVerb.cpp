// palette: what the host's property palette shows for a library material or composition,
// read through the module's property sources, and writing values through their definitions.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Host.h"
#include "TextCells.h"
#include "ValueText.h"
#include "Verbs.h"
#include "oa/PropertyAttribute.h"
#include "oa/PropertyOptions.h"
#include "ol_db/DocumentLibraries.h"
#include "ol_db/OrvilibPropertyDefinitions.h"
#include "ol_db/OrvilibPropertySources.h"
#include "orvilib/Composition.h"
#include "orvilib/Exception.h"
#include "orvilib/Library.h"
#include "orvilib/Material.h"

namespace orvidb {
namespace {

using Json = nlohmann::ordered_json;
using oa::PropType;
using tdx::PropertyValue;

// Filled by the palette subcommand from the command line. Each entry of set is one --set
// PROPERTY=VALUE, applied in the order given, and a non-empty set turns the run into a write.
struct PaletteOptions {
  std::string file, type, name;
  std::vector<std::string> set;
  bool json = false;
};

std::string utf8(const OdString& s) { return s.toUtf8(); }

// Lowers ASCII letters only, byte by byte, so UTF-8 sequences pass unchanged; every
// any-letter-case comparison below goes through this.
std::string lowerAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// One definition the palette shows, with the source that listed it.
struct Shown {
  oa::PropertyDefinition::Ptr definition;
  bool custom = false;  // listed by the dynamic source
  int depth = 0;        // 1 for a child of a pattern type
};

// What the manager's sources list for the object, in their order, each definition followed
// by its children.
std::vector<Shown> palette(const OdRxObject* object) {
  std::vector<Shown> out;
  const oa::PropertySourceManager& sources = ol_db::orvilibPropertySources();
  const oa::PropertyOptions::Object options;
  // Sources are walked in the manager's order, and that order is what printText and printJson
  // group by category and print.
  for (auto source = sources.begin(); source != sources.end(); ++source) {
    oa::PropertyDefinition::List top;
    (*source)->getPropertyDefinitions(top, object, options);
    // A definition counts as custom when its source has the same GUID as a newly created dynamic
    // source; this is checked once for each source.
    const bool custom =
        (*source)->getGUID() == ol_db::createOrvilibDynamicPropertySource()->getGUID();
    for (const auto& d : top) {
      out.push_back(Shown{d, custom, 0});
      // Only one level of children is fetched, so depth is 0 or 1 and a child's own children are
      // never listed.
      oa::PropertyDefinition::List children;
      d->getChildren(children, object, options);
      for (const auto& c : children) out.push_back(Shown{c, custom, 1});
    }
  }
  return out;
}

// Fetches the attribute of type A that the definition gives for the object and narrows it with a
// static cast. A null pointer stays null through the cast, so callers test the result before use.
template <class A>
ZrSmartPtr<const A> attributeOf(const oa::PropertyDefinition& d, const OdRxObject* object) {
  const auto a = d.getAttribute(A::desc(), object, nullptr);
  return ZrSmartPtr<const A>(static_cast<const A*>(a.get()));
}

std::string categoryOf(const oa::PropertyDefinition& d, const OdRxObject* object) {
  // An empty text when there is no category attribute or it names no category; such definitions
  // group under an empty heading.
  const auto a = attributeOf<oa::CategoryAttribute>(d, object);
  return a && a->getCategory() ? utf8(a->getCategory()->getLocalName()) : std::string();
}

// Fifteen significant digits: what a palette shows (--json carries the exact number).
std::string realText(double x) {
  char buf[40];
  // For example, 0.1 prints as 0.1 and 1.0/3 as 0.333333333333333.
  std::snprintf(buf, sizeof buf, "%.15g", x);
  return buf;
}

// The unit the module gives the definition's values, for an object of `lib`; null for none.
const char* unitOf(const oa::PropertyDefinition& d, const orvilib::Library* lib) {
  return ol_db::orvilibUnitSymbol(ol_db::getOrvilibPropertyUnit(d), lib);
}

struct Value {
  bool available = false;  // the definition produced a value
  // Set when a value exists but holds nothing; text then stays empty and json null.
  bool empty = false;
  std::string text;  // as shown: enumeration labels, Yes/No
  Json json;         // the value itself: number, boolean, text, or null
};

Value valueOf(const oa::PropertyDefinition& d, const OdRxObject* object) {
  Value out;
  PropertyValue v;
  // When getValue fails the result stays unavailable, with empty text and null json.
  if (!d.getValue(v, object)) return out;
  out.available = true;
  if (v.isEmpty()) {
    out.empty = true;
    return out;
  }
  // A kind outside this switch leaves the value available, but with empty text and null json.
  switch (v.kind()) {
    case PropertyValue::kText:
      out.text = utf8(v.text());
      out.json = out.text;
      break;
    case PropertyValue::kReal:
      out.text = realText(v.real());
      out.json = v.real();
      break;
    case PropertyValue::kBoolean: {
      const auto yesNo = attributeOf<oa::BooleanValueAttribute>(d, object);
      // Without a Yes/No attribute the text falls back to "true" or "false".
      out.text = yesNo ? utf8(yesNo->text(v.boolean())) : (v.boolean() ? "true" : "false");
      out.json = v.boolean();
      break;
    }
    case PropertyValue::kInteger:
      out.text = std::to_string(v.integer());
      out.json = v.integer();
      break;
    case PropertyValue::kUnsigned:
      out.text = std::to_string(v.unsignedInteger());
      out.json = v.unsignedInteger();
      break;
  }
  // An enumeration label replaces the text chosen above, but json keeps the raw value: an integer
  // 2 whose choice label is "Fine" shows Fine, while --json carries 2.
  if (const auto choices = attributeOf<oa::EnumerationAttribute>(d, object)) {
    OdString label;
    if (choices->findLabel(v, label)) out.text = utf8(label);
  }
  return out;
}

// ---- Writing.

// The definition named `given`: by property name, else by label, exactly, then in any
// letter case. VerbError when none or several match.
const Shown& definitionNamed(const std::vector<Shown>& shown, const std::string& given,
                             const std::string& what) {
  // The passes run in a fixed order: exact property name, exact label, any-case name, any-case
  // label. The first pass with any match decides, so an exact label beats a name that matches only
  // in another letter case, and several matches fail only when they come from that first matching
  // pass.
  for (const bool anyCase : {false, true}) {
    for (const bool byLabel : {false, true}) {
      std::vector<const Shown*> found;
      for (const Shown& s : shown) {
        const std::string name =
            utf8(byLabel ? s.definition->getLocalName() : s.definition->getGlobalName());
        if (anyCase ? lowerAscii(name) == lowerAscii(given) : name == given) found.push_back(&s);
      }
      if (found.size() == 1) return *found.front();
      if (found.size() > 1) {
        std::string names;
        // The message lists the global names of the matches, so the user can retry with one of
        // them.
        for (const Shown* s : found)
          names += (names.empty() ? "" : ", ") + utf8(s->definition->getGlobalName());
        throw VerbError(what + " has several properties called '" + given + "' (" + names +
                        "): give the property name");
      }
    }
  }
  throw VerbError(what + " has no property '" + given + "' (orvidb palette lists them)");
}

PropertyValue emptyOf(const PropType* type) {
  // Enumerations get an integer empty value, matching parseValue, which also reads them as
  // integers; strings and any unlisted kind fall through to an empty text.
  switch (type->kind()) {
    case PropType::kReal: return PropertyValue(PropertyValue::kReal);
    case PropType::kBoolean: return PropertyValue(PropertyValue::kBoolean);
    case PropType::kUnsigned: return PropertyValue(PropertyValue::kUnsigned);
    case PropType::kInteger:
    case PropType::kEnumeration: return PropertyValue(PropertyValue::kInteger);
    case PropType::kString: break;
  }
  return PropertyValue(PropertyValue::kText);
}

// `text` read as a value of the definition's type; an empty text is the type's empty value
// (which clears an optional field). VerbError naming `what` when it does not read.
PropertyValue parseValue(const oa::PropertyDefinition& d, const OdRxObject* object,
                         const std::string& text, const std::string& what) {
  const PropType* type = d.getType();
  // An empty text is handled before choices are looked at, so "" never matches a choice label.
  if (text.empty()) return emptyOf(type);
  // A choice's label (in the language shown, or any letter case) stands for its value.
  if (const auto choices = attributeOf<oa::EnumerationAttribute>(d, object)) {
    for (const auto& item : *choices)
      if (lowerAscii(utf8(item.label)) == lowerAscii(text)) return item.value;
  }
  switch (type->kind()) {
    case PropType::kString: return PropertyValue(OdString::fromUtf8(text));
    case PropType::kReal: {
      double x = 0;
      if (!readNumber(text, x)) throw VerbError(what + ": '" + text + "' is not a number");
      return PropertyValue(x);
    }
    case PropType::kBoolean: {
      const std::string b = lowerAscii(text);
      // The attribute's own Yes/No texts are tried first; the fixed spellings true, false, 1 and 0
      // are accepted in any case as well.
      if (const auto yesNo = attributeOf<oa::BooleanValueAttribute>(d, object)) {
        if (b == lowerAscii(utf8(yesNo->trueText()))) return PropertyValue(true);
        if (b == lowerAscii(utf8(yesNo->falseText()))) return PropertyValue(false);
      }
      if (b == "true" || b == "1") return PropertyValue(true);
      if (b == "false" || b == "0") return PropertyValue(false);
      throw VerbError(what + ": '" + text + "' is not true or false");
    }
    case PropType::kUnsigned: {
      // The text is non-empty here, because empty text returned early, so text[0] is a valid read;
      // a leading minus is refused before any reading.
      if (text[0] == '-') throw VerbError(what + ": '" + text + "' is negative");
      unsigned long long u = 0;
      if (!readNumber(text, u)) throw VerbError(what + ": '" + text + "' is not a whole number");
      return PropertyValue(u);
    }
    case PropType::kInteger:
    case PropType::kEnumeration: {
      long long i = 0;
      if (!readNumber(text, i)) {
        // An enumeration text that matched no label and is not a whole number is reported as none
        // of its choices; a bare whole number is taken as the raw value.
        if (type->kind() == PropType::kEnumeration)
          throw VerbError(what + ": '" + text + "' is none of its choices");
        throw VerbError(what + ": '" + text + "' is not a whole number");
      }
      return PropertyValue(i);
    }
  }
  throw VerbError(what + ": values of this type cannot be written");
}

void applySets(const PaletteOptions& o, OdRxObject* object, const std::string& what) {
  // The definitions are listed once, before any assignment is applied, and every assignment is
  // looked up in that list.
  const std::vector<Shown> shown = palette(object);
  for (const std::string& assignment : o.set) {
    // The split is at the first '=', so a value may contain '=': "Note=a=b" sets Note to "a=b". An
    // '=' at the start means an empty property name and is refused; an empty value is allowed and
    // clears.
    const std::size_t eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0)
      throw UsageError("--set takes PROPERTY=VALUE, not '" + assignment + "'");
    const std::string given = assignment.substr(0, eq);
    const oa::PropertyDefinition& d = *definitionNamed(shown, given, what).definition;
    const std::string property = "property " + utf8(d.getGlobalName()) + " of " + what;
    const PropertyValue value = parseValue(d, object, assignment.substr(eq + 1), property);
    // When setValue refuses, the reason is worked out afterwards. A refused Name is explained by
    // itself: what.substr(0, what.find(' ')) takes the kind word, e.g. material from material
    // "Oak". The message depends on whether the new name is empty.
    if (!d.setValue(object, value)) {
      PropertyValue current;
      OdString name;
      // The name is the object's key in its library.
      if (d.getGlobalName() == L"Name" && value.get(name))
        throw VerbError(property + " in " + o.file + ": " +
                        (name.isEmpty()
                             ? std::string("a name cannot be empty")
                             : "the primary library has another " + what.substr(0, what.find(' ')) +
                                   " named '" + name.toUtf8() + "'") +
                        "; nothing was saved");
      // The reason is chosen in order: read-only first, then whether the object can give this
      // property a value at all, else the value itself.
      const char* why = d.isReadOnly(object) ? "the property is read-only"
                        : !d.getValue(current, object)
                            ? "the object has no data that holds this property"
                            : "not a value it takes, or out of its range";
      throw VerbError(property + ": the value '" + assignment.substr(eq + 1) + "' was refused (" +
                      why + "); nothing was saved");
    }
  }
}

// ---- Showing.

void printText(const std::vector<Shown>& shown, const OdRxObject* object,
               const orvilib::Library* lib, const std::string& heading) {
  std::printf("%s\n", heading.c_str());
  // The column width is the widest label plus two characters per depth level, so indented child
  // labels still line their values up with the rest.
  std::size_t width = 0;
  for (const Shown& s : shown)
    width = std::max(width, displayWidth(utf8(s.definition->getLocalName())) + 2 * s.depth);
  std::string category;
  bool customHeading = false;
  for (const Shown& s : shown) {
    const oa::PropertyDefinition& d = *s.definition;
    // The custom heading prints once, before the first custom definition. Category headings print
    // only for non-custom top-level definitions whose category differs from the previous one, so a
    // category that comes back after another prints again.
    if (s.custom && !customHeading) {
      std::printf("custom values\n");
      customHeading = true;
    } else if (!s.custom && s.depth == 0 && categoryOf(d, object) != category) {
      category = categoryOf(d, object);
      std::printf("%s\n", category.c_str());
    }
    const Value v = valueOf(d, object);
    std::string text = !v.available ? "(not available)" : v.empty ? "(empty)" : v.text;
    const char* unit = unitOf(d, lib);
    // The unit is added only to a value that exists and is not empty.
    if (unit && v.available && !v.empty) text += std::string(" ") + unit;
    if (d.isReadOnly(object)) text += "  (read-only)";
    const std::string label = std::string(2 * s.depth, ' ') + utf8(d.getLocalName());
    std::printf("  %s  %s\n", padToWidth(label, width).c_str(), visible(text).c_str());
  }
}

Json jsonOf(const Shown& s, const OdRxObject* object, const orvilib::Library* lib) {
  const oa::PropertyDefinition& d = *s.definition;
  const Value v = valueOf(d, object);
  Json j;
  j["name"] = utf8(d.getGlobalName());
  j["label"] = utf8(d.getLocalName());
  j["type"] = utf8(d.getType()->name());
  j["readOnly"] = d.isReadOnly(object);
  j["available"] = v.available;
  // The value is null when unavailable or empty; the unit key is present only when unitOf gives a
  // symbol.
  j["value"] = v.available && !v.empty ? v.json : Json();
  j["text"] = v.text;
  if (const char* unit = unitOf(d, lib)) j["unit"] = unit;
  return j;
}

void printJson(const std::vector<Shown>& shown, const OdRxObject* object,
               const orvilib::Library* lib, const char* kind, const std::string& name,
               const char* library) {
  Json doc;
  doc["type"] = kind;
  doc["name"] = name;
  doc["library"] = library;
  Json categories = Json::array(), custom = Json::array();
  for (const Shown& s : shown) {
    if (s.custom) {
      custom.push_back(jsonOf(s, object, lib));
    } else if (s.depth == 0) {
      const std::string category = categoryOf(*s.definition, object);
      // A new category entry starts whenever the category differs from the last entry's, as the
      // text headings do.
      if (categories.empty() || categories.back()["name"] != category)
        categories.push_back(Json{{"name", category}, {"properties", Json::array()}});
      categories.back()["properties"].push_back(jsonOf(s, object, lib));
    } else {
      // A non-custom child goes under the last top-level property of the last category, which
      // relies on palette listing each definition's children right after it. Custom children go
      // flat into custom instead.
      Json& parent = categories.back()["properties"].back();
      if (!parent.contains("children")) parent["children"] = Json::array();
      parent["children"].push_back(jsonOf(s, object, lib));
    }
  }
  doc["categories"] = std::move(categories);
  doc["custom"] = std::move(custom);
  std::printf("%s\n", doc.dump(2).c_str());
}

template <class T>
void run(const PaletteOptions& o, Host& host, const char* kind) {
  // Any --set makes this a write: the drawing opens for writing and the object comes from the
  // primary.
  const bool writes = !o.set.empty();
  host.start();
  Drawing db = openDrawing(host, o.file, writes ? Access::kWrite : Access::kRead);
  ol_db::DocumentLibraries& set = librariesOf(db.get());
  const orvilib::NameKey key{OdString::fromUtf8(o.name)};
  const std::string what = std::string(kind) + " \"" + o.name + "\"";
  ZrSmartPtr<T> object;
  // This stays "primary" for writes, since the object that is written and shown is then the
  // primary's.
  const char* library = "primary";
  MergedInto merged;
  if (writes) {
    requireUsablePrimary(set, o.file);
    // As on use: the secondary's object is copied into the primary first. Nothing reaches the
    // drawing file or a shared library unless every value is taken.
    bool copied = false;
    // copied tells whether the secondary's object was copied in; the confirmation message reports
    // it.
    object = set.getAndSaveToPrimary<T>(key, copied);
    if (!object)
      throw VerbError("no " + what + " in the primary or secondary library of " + o.file);
    applySets(o, object.get(), what);
    try {
      // save's result replaces the handle, so the palette printed afterwards reads the saved
      // object.
      object = set.primary(true)->save(object);
    } catch (const orvilib::Exception& e) {
      throw VerbError("cannot save " + what + " into the primary library of " + o.file + ": " +
                      e.what() + "; nothing was saved");
    }
    // The text carried by merged is appended to the confirmation message.
    merged = commitChange(db);
    // With --json, standard output carries the document alone.
    std::fprintf(o.json ? stderr : stdout, "%s%s saved into the primary library of %s\n%s",
                 what.c_str(), copied ? " copied from the secondary library and" : "",
                 o.file.c_str(), merged.text().c_str());
  } else {
    // The read path tries the primary, then the secondary, and changes nothing.
    object = set.getFromPrimary<T>(key);
    if (!object) {
      object = set.getFromSecondary<T>(key);
      library = "secondary";
    }
    if (!object) throw notInLibraries(set, what, o.file);
  }
  // Units come from the library that holds the object, so a secondary object shows the secondary
  // library's unit symbols.
  const std::shared_ptr<orvilib::Library> lib = object->library();
  // The palette is listed again here, so after a write it shows the values that were taken.
  const std::vector<Shown> shown = palette(object.get());
  if (o.json)
    printJson(shown, object.get(), lib.get(), kind, o.name, library);
  else
    printText(shown, object.get(), lib.get(), what + " (" + library + " library)");
}

void runPalette(const PaletteOptions& o, Host& host) {
  // The type matches in any letter case, singular or plural: "Materials" runs the material
  // palette.
  const std::string type = lowerAscii(o.type);
  if (type == "materials" || type == "material")
    run<orvilib::Material>(o, host, "material");
  else if (type == "compositions" || type == "composition")
    run<orvilib::Composition>(o, host, "composition");
  else
    throw UsageError("the palette shows materials or compositions, not '" + o.type + "'");
}

}  // namespace

void addPaletteVerbs(CLI::App& app, Host& host) {
  // The options live in a shared_ptr held by the callback, so they stay alive until CLI parsing
  // runs it; host is captured by reference and must live as long.
  auto o = std::make_shared<PaletteOptions>();
  CLI::App* cmd = app.add_subcommand(
      "palette",
      "Show what the property palette shows for a material or composition of the drawing's libraries "
      "(categories, labels, values, read-only marks, then the custom values), or change values through "
      "the palette's definitions: the object is then copied into the primary library if it is not there, "
      "and saved with the drawing after every value was taken");
  cmd->add_option("FILE", o->file, "Drawing file")->required();
  cmd->add_option("TYPE", o->type, "materials or compositions")->required();
  cmd->add_option("NAME", o->name, "The object's name")->required();
  cmd->add_option(
      "--set", o->set,
      "PROPERTY=VALUE: PROPERTY is the property name or its label; VALUE text, a number, "
      "true/false (or the shown Yes/No), or a choice's label; empty clears an optional value "
      "(repeatable)");
  cmd->add_flag("--json", o->json, "One JSON document on standard output");
  cmd->callback([o, &host] { runPalette(*o, host); });
}

}  // namespace orvidb
