/*
 * Defines, for each library object type, how its key text is parsed, written back from an object
 * and resolved to a key in one library, and what list shows beside each key. Codec<T> holds the
 * key rules: a plain name for most types, a pipe-separated form for profiles and property sets.
 * detail() overloads and listSets build the rows list prints, while copyOf and findIn run a
 * codec's parse, settle and resolve against the primary and secondary libraries. objectKinds()
 * binds each type's name, singular and key form to its list and copy functions in one static
 * table, which objectKind() searches by the name a user types.
 */
#include "ObjectKinds.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <set>
#include <type_traits>

#include "KeyText.h"
#include "Verbs.h"
#include "ol_db/DocumentLibraries.h"
#include "ol_db/ILibrary.h"
#include "ol_db/Library.h"
#include "ol_db/ProfileLabels.h"
#include "orvilib/Composition.h"
#include "orvilib/Field.h"
#include "orvilib/Library.h"
#include "orvilib/Material.h"
#include "orvilib/Profile.h"
#include "orvilib/PropertyModel.h"

namespace orvidb {
namespace {

using namespace orvilib;

std::string text(const OdString& s) { return s.toUtf8(); }

// ---- Key texts. parse() checks the text's form (VerbError); resolve() makes the key of
// one library, empty when that library lacks what the key refers to.

template <class T>
struct Codec {  // the types keyed by their name
  using Parsed = OdString;
  static Parsed parse(const std::string& key) {
    // Any non-empty text is taken whole as the name, with no trimming.
    if (key.empty()) throw VerbError("an empty key names nothing");
    return OdString::fromUtf8(key);
  }
  // A name key needs no lookup, so it resolves in every library, even one lacking the object; the
  // caller's get decides whether it is there.
  static std::optional<NameKey> resolve(const Library&, const Parsed& p) { return NameKey(p); }
  static void settle(const std::vector<const Library*>&, const std::string&, Parsed&) {}
  static std::string text(const T& o) { return orvidb::text(o.name()); }
};

template <>
struct Codec<Profile> {
  // standardGiven tells a key written with its standard, even an empty one, from NAME|SIZE, whose
  // standard settle must find.
  struct Parsed {
    OdString standard, name, size;
    bool standardGiven = false;
  };
  static Parsed parse(const std::string& key) {
    const std::optional<ProfileKeyText> p = parseProfileKey(key);
    if (!p) throw VerbError("a profile key is NAME|SIZE or STANDARD|NAME|SIZE, not '" + key + "'");
    return {OdString::fromUtf8(p->standard), OdString::fromUtf8(p->name),
            OdString::fromUtf8(p->size), p->standardGiven};
  }
  // NAME|SIZE: the standard is the one under which the libraries hold the profile name NAME
  // (none, when they hold it without standard). VerbError naming the standards when they
  // hold it under more than one; nothing found leaves the key to be found nowhere.
  static void settle(const std::vector<const Library*>& libs, const std::string& key, Parsed& p) {
    // A standard written in the key, including the empty one of '|NAME|SIZE', is kept as given.
    if (p.standardGiven) return;
    std::set<std::string> standards;  // "" for a profile name without standard
    for (const Library* lib : libs) {
      std::vector<ZrSmartPtr<ProfileName>> names;
      lib->get(names);
      for (const ZrSmartPtr<ProfileName>& n : names) {
        if (n->name() != p.name) continue;
        const ZrSmartPtr<ProfileStandard> s = n->standard();
        standards.insert(s ? orvidb::text(s->name()) : std::string());
      }
    }
    // Exactly one standard found becomes the key's; none found leaves it empty, so resolve looks
    // for the name without standard and finds nothing if it is absent.
    if (standards.size() == 1) p.standard = OdString::fromUtf8(*standards.begin());
    if (standards.size() <= 1) return;
    // Two or more: std::set yields them sorted with the empty one first, the message lists each
    // ("no standard" for the empty one) and offers the first named standard as an example.
    std::string held, example;
    for (const std::string& s : standards) {
      held += (held.empty() ? "" : ", ") + (s.empty() ? std::string("no standard") : s);
      if (example.empty() && !s.empty()) example = s + "|" + key;
    }
    throw VerbError(
        "the profile key '" + key + "' is ambiguous: the profile name " + orvidb::text(p.name) +
        " is held under " + held + " (give STANDARD|NAME|SIZE, as '" + example + "'" +
        (standards.count(std::string()) ? ", or '|" + key + "' for the one without standard" : "") +
        ")");
  }
  static std::optional<ProfileKey> resolve(const Library& lib, const Parsed& p) {
    // 0 stands in the ProfileNameKey for a profile name without standard.
    unsigned int standard = 0;
    if (!p.standard.isEmpty()) {
      ZrSmartPtr<ProfileStandard> s = lib.get<ProfileStandard>(NameKey(p.standard));
      // A standard this library lacks means none of its profiles can be here.
      if (!s) return std::nullopt;
      standard = s->id();
    }
    ZrSmartPtr<ProfileName> name = lib.get<ProfileName>(ProfileNameKey(p.name, standard));
    if (!name) return std::nullopt;
    // The key carries this library's profile-name id with the size text, so it is resolved per
    // library and not carried across.
    return ProfileKey(name->id(), p.size);
  }
  static std::string text(const Profile& o) {
    std::string standard, name;
    // A profile without a profile name gives empty standard and name parts.
    if (ZrSmartPtr<ProfileName> n = o.profile_name()) {
      if (ZrSmartPtr<ProfileStandard> s = n->standard()) standard = orvidb::text(s->name());
      name = orvidb::text(n->name());
    }
    return profileKeyText(standard, name, orvidb::text(o.size()));
  }
};

template <>
struct Codec<PropertySet> {
  struct Parsed {
    OdString ns, name;
  };
  static Parsed parse(const std::string& key) {
    const std::optional<PropertySetKeyText> p = parsePropertySetKey(key);
    if (!p) throw VerbError("a property set key is NAMESPACE|NAME, not '" + key + "'");
    return {OdString::fromUtf8(p->ns), OdString::fromUtf8(p->name)};
  }
  static std::optional<DefinitionKey> resolve(const Library& lib, const Parsed& p) {
    ZrSmartPtr<PropertyNamespace> ns = lib.get<PropertyNamespace>(NameKey(p.ns));
    // Only the namespace is looked up; the set name goes into the key unchecked.
    if (!ns) return std::nullopt;
    return DefinitionKey(p.name, ns->id());
  }
  static void settle(const std::vector<const Library*>&, const std::string&, Parsed&) {}
  static std::string text(const PropertySet& o) {
    ZrSmartPtr<PropertyNamespace> ns = o.property_namespace();
    // A set without a namespace gives an empty namespace part.
    return propertySetKeyText(ns ? orvidb::text(ns->name()) : std::string(),
                              orvidb::text(o.name()));
  }
};

// ---- What list shows beside a key: the text, and the same as JSON fields.

// The library's length unit, as lengths are shown.
const char* lengthUnit(const Library& lib) { return lib.unit() == kInch ? "in" : "mm"; }

// Each detail() fills j with JSON fields and returns the text; a missing referenced object is null
// in JSON and "-" in the text.
std::string detail(const Material& o, const Library&, Json& j) {
  ZrSmartPtr<MaterialType> type = o.type();
  j["type"] = type ? Json(text(type->name())) : Json();
  return "type " + (type ? text(type->name()) : std::string("-"));
}
std::string detail(const Composition& o, const Library& lib, Json& j) {
  const std::size_t n = o.plies_size();
  j["plies"] = n;
  j["thickness"] = Json{{"value", o.thickness()}, {"unit", lengthUnit(lib)}};
  // Three plies, 12.5 thick, in a millimeter library give "3 plies, 12.5 mm thick"; a single ply
  // says "1 ply".
  return std::to_string(n) + (n == 1 ? " ply, " : " plies, ") + shortNumber(o.thickness()) + " " +
         lengthUnit(lib) + " thick";
}
// The class and the first two lengths of the shape (the profile verb shows them all).
std::string detail(const Profile& o, const Library& lib, Json& j) {
  j["class"] = o.classInfo().name();
  std::string out = o.classInfo().name();
  Json& dims = j["dimensions"] = Json::object();
  int shown = 0;
  // Every double length field goes into the JSON dimensions, but only the first two reach the
  // text.
  for (const Field* f : o.classInfo().allFields()) {
    if (!f->isLength() || f->kind != FieldKind::kDouble) continue;
    const double v = fieldValue<double>(o, *f);
    dims[f->name] = Json{{"value", v}, {"unit", lengthUnit(lib)}};
    // The post-increment makes this true for the first and second length only, e.g. ", A 100 mm, B
    // 50 mm" after the class name.
    if (shown++ < 2)
      out += std::string(", ") + f->name + " " + shortNumber(v) + " " + lengthUnit(lib);
  }
  return out;
}
std::string detail(const Unit& o, const Library&, Json& j) {
  ZrSmartPtr<Measure> m = o.measure();
  j["measure"] = m ? Json(text(m->name())) : Json();
  j["factor"] = o.factor();
  return (m ? text(m->name()) : std::string("-")) + ", factor " + shortNumber(o.factor());
}
std::string detail(const Measure& o, const Library&, Json& j) {
  j["label"] = text(o.label());
  return text(o.label());
}
std::string detail(const PropertyNamespace& o, const Library&, Json& j) {
  j["label"] = o.has_label() ? Json(text(o.label())) : Json();
  // No label gives an empty detail, which list prints as the key alone.
  return o.has_label() ? text(o.label()) : std::string();
}

template <class T>
std::vector<ListRow> listOf(const std::shared_ptr<const Library>& lib) {
  std::vector<ZrSmartPtr<T>> objects;
  lib->get(objects);
  // Profiles in the order users see them everywhere: the module's.
  if constexpr (std::is_same<T, Profile>::value) ol_db::sortProfiles(objects);
  std::vector<ListRow> rows;
  rows.reserve(objects.size());
  for (const ZrSmartPtr<T>& o : objects) {
    ListRow row;
    // The key is written by the same codec that parses it, so a listed key can be given back to
    // copy.
    row.key = Codec<T>::text(*o);
    row.detail = detail(*o, *lib, row.fields);
    rows.push_back(std::move(row));
  }
  return rows;
}

// ---- Property sets, as the dynamic properties see them: through the abstract interfaces.

// The default a definition gives for its own type ("" for none).
std::string defaultText(const ol_db::IPropertyDefinition& def) {
  // Only single values have a shown default; any other structure gives "".
  const DbPropertyType type = def.dbType();
  if (type.structure() != DbPropertyType::kSingle) return std::string();
  switch (type.element()) {
    case DbPropertyType::kBool: {
      bool b = false;
      // defaultValue returning false means no default, shown as "".
      return def.defaultValue(b) ? (b ? "true" : "false") : "";
    }
    case DbPropertyType::kDouble: {
      double d = 0;
      return def.defaultValue(d) ? shortNumber(d) : "";
    }
    case DbPropertyType::kString: {
      OdString s;
      // The quotes keep an empty default string visible as "" rather than read as no default.
      return def.defaultValue(s) ? "\"" + text(s) + "\"" : "";
    }
    case DbPropertyType::kVector2d:
    case DbPropertyType::kPoint2d:
    case DbPropertyType::kVector3d:
    case DbPropertyType::kPoint3d:
    case DbPropertyType::kHandle:
    case DbPropertyType::kTypedId:
    case DbPropertyType::kBytes:
    // These element types get no default text.
    case DbPropertyType::kProperty: return std::string();
    default: {  // the integer types read their default as int
      int i = 0;
      return def.defaultValue(i) ? std::to_string(i) : "";
    }
  }
}

// The unit's symbol ("mm"), else its label.
std::string unitText(const ol_db::IUnit& unit) {
  const orvilib::Object* o = unit.object();
  // The symbol is used only when the object is a Unit with a non-empty name; otherwise the
  // interface's label.
  if (o && o->isKindOf(Unit::desc()) && !static_cast<const Unit*>(o)->name().isEmpty())
    return text(static_cast<const Unit*>(o)->name());
  return text(unit.label());
}

std::string definitionLine(const char* kind, const ol_db::IAbstractDefinition& def,
                           const std::string& defaultValue, Json& list) {
  std::string line =
      std::string(kind) + " " + text(def.name()) + ": " + text(def.dbType().toString());
  // unit and default start as JSON null and stay so when the definition has none.
  Json j{{"name", text(def.name())}, {"type", text(def.dbType().toString())}, {"unit", Json()}};
  if (const std::shared_ptr<ol_db::IUnit> unit = def.unit()) {
    line += " in " + unitText(*unit);
    j["unit"] = unitText(*unit);
  }
  // Value definitions are always passed an empty default, so their lines never show one.
  if (!defaultValue.empty()) line += ", default " + defaultValue;
  j["default"] = defaultValue.empty() ? Json() : Json(defaultValue);
  list.push_back(std::move(j));
  return line;
}

std::vector<ListRow> listSets(const std::shared_ptr<const Library>& lib) {
  // The interfaces take a writable library; list only reads through them.
  const std::shared_ptr<ol_db::ILibrary> ilib =
      ol_db::ILibrary::create(ol_db::Library::get(std::const_pointer_cast<Library>(lib)));
  ol_db::ILibrary::PropertyNamespaces namespaces;
  ilib->propertyNamespaces(namespaces);
  std::vector<ListRow> rows;
  // Rows follow the namespaces, then each namespace's sets, in the order the interfaces give them;
  // nothing is sorted here.
  for (const auto& ns : namespaces) {
    ol_db::ILibrary::PropertySets sets;
    ilib->propertySets(sets, ns);
    for (const auto& set : sets) {
      ListRow row;
      row.key = propertySetKeyText(text(ns->name()), text(set->name()));
      const OdArray<OdString> types = set->entityTypes();
      std::string applies;
      // Entity types joined with commas, e.g. "for Wall, Slab"; none gives "for no entity type".
      for (unsigned i = 0; i < types.size(); ++i) applies += (i ? ", " : "") + text(types[i]);
      row.detail = "for " + (applies.empty() ? std::string("no entity type") : applies);
      if (set->perInstance()) row.detail += " (per instance)";
      Json& entityTypes = row.fields["entityTypes"] = Json::array();
      for (unsigned i = 0; i < types.size(); ++i) entityTypes.push_back(text(types[i]));
      row.fields["perInstance"] = set->perInstance();
      Json& properties = row.fields["properties"] = Json::array();
      Json& values = row.fields["values"] = Json::array();
      for (const auto& def : set->propertyDefinitions())
        row.lines.push_back(definitionLine("property", *def, defaultText(*def), properties));
      for (const auto& def : set->valueDefinitions())
        row.lines.push_back(definitionLine("value", *def, std::string(), values));
      rows.push_back(std::move(row));
    }
  }
  return rows;
}

// The libraries a key is looked up in: the primary, then the secondary (those open).
std::vector<const Library*> librariesIn(ol_db::DocumentLibraries& set) {
  std::vector<const Library*> libs;
  // Primary before secondary; a library that is not open is skipped.
  if (const std::shared_ptr<const Library> primary = set.primary()) libs.push_back(primary.get());
  if (const std::shared_ptr<const Library> secondary = set.secondary())
    libs.push_back(secondary.get());
  return libs;
}

template <class T>
typename Codec<T>::Parsed parseAndSettle(ol_db::DocumentLibraries& set,
                                         const std::string& keyText) {
  // parse throws on a malformed key and settle on an ambiguous one, both before any lookup or
  // copy.
  typename Codec<T>::Parsed parsed = Codec<T>::parse(keyText);
  Codec<T>::settle(librariesIn(set), keyText, parsed);
  return parsed;
}

template <class T>
CopyOutcome copyOf(ol_db::DocumentLibraries& set, const std::string& keyText) {
  using C = Codec<T>;
  const typename C::Parsed parsed = parseAndSettle<T>(set, keyText);
  // The key holds the secondary's ids: the module finds the same objects in the primary by
  // their keys, not by those numbers, and says whether it copied.
  if (const std::shared_ptr<Library> secondary = set.secondary())
    if (const auto key = C::resolve(*secondary, parsed)) {
      bool copied = false;
      // A false return falls through to the primary check below rather than failing.
      if (set.getAndSaveToPrimary<T>(*key, copied))
        return copied ? CopyOutcome::kCopied : CopyOutcome::kAlreadyThere;
    }
  // What the secondary cannot name may be the primary's own.
  if (const std::shared_ptr<const Library> primary = set.primary())
    if (const auto key = C::resolve(*primary, parsed))
      if (set.getFromPrimary<T>(*key)) return CopyOutcome::kAlreadyThere;
  // Neither library has the object.
  return CopyOutcome::kNotFound;
}

template <class T>
ObjectKind kind(const char* name, const char* singular, const char* keyForm) {
  // Each kind lists through listOf<T> and copies through copyOf<T>.
  return ObjectKind{name, singular, keyForm, &listOf<T>, &copyOf<T>};
}
template <>
ObjectKind kind<PropertySet>(const char* name, const char* singular, const char* keyForm) {
  // Property sets are listed through the abstract interfaces, not through listOf.
  return ObjectKind{name, singular, keyForm, &listSets, &copyOf<PropertySet>};
}

// The object of type T that `keyText` names in the primary, else in the secondary.
template <class T>
Found<T> findIn(ol_db::DocumentLibraries& set, const std::string& keyText) {
  using C = Codec<T>;
  const typename C::Parsed parsed = parseAndSettle<T>(set, keyText);
  // The primary is tried before the secondary, so an object held in both is returned from the
  // primary.
  const std::shared_ptr<Library> libs[] = {set.primary(false), set.secondary()};
  for (int i = 0; i < 2; ++i) {
    if (!libs[i]) continue;
    if (const auto key = C::resolve(*libs[i], parsed))
      if (ZrSmartPtr<T> object = libs[i]->template get<T>(*key))
        return {object, libs[i], i == 0 ? ol_db::kDbPrimary : ol_db::kDbSecondary};
  }
  // An empty Found when neither library holds it or neither is open.
  return {};
}

}  // namespace

Found<Profile> findProfile(ol_db::DocumentLibraries& set, const std::string& key) {
  return findIn<Profile>(set, key);
}

Found<Material> findMaterial(ol_db::DocumentLibraries& set, const std::string& name) {
  return findIn<Material>(set, name);
}

std::string profileKey(const Profile& profile) { return Codec<Profile>::text(profile); }

std::string shortNumber(double v) {
  char buf[32];
  // %g gives six significant digits: 12.5 gives "12.5", 0.1 gives "0.1", 1234567 gives
  // "1.23457e+06".
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

const char* roleName(ol_db::EDbType role) {
  return role == ol_db::kDbPrimary ? "primary" : "secondary";
}

const std::vector<ObjectKind>& objectKinds() {
  // Built once, on the first call; the table's order is the order of objectKindNames and of the
  // help text.
  static const std::vector<ObjectKind> kinds = {
      kind<Material>("materials", "material", "NAME"),
      kind<Composition>("compositions", "composition", "NAME"),
      kind<Profile>("profiles", "profile", "NAME|SIZE or STANDARD|NAME|SIZE"),
      kind<Unit>("units", "unit", "NAME"),
      kind<Measure>("measures", "measure", "NAME"),
      kind<PropertyNamespace>("namespaces", "property namespace", "NAME"),
      kind<PropertySet>("sets", "property set", "NAMESPACE|NAME"),
  };
  return kinds;
}

std::string objectKindNames() {
  std::string names;
  for (const ObjectKind& k : objectKinds())
    names += (names.empty() ? "" : ", ") + std::string(k.name);
  return names;
}

const ObjectKind& objectKind(const std::string& given) {
  // Type names are ASCII: "Materials" and "SETS" name what "materials" and "sets" do.
  std::string name = given;
  // The unsigned char cast keeps std::tolower defined for bytes above 127.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const ObjectKind& k : objectKinds())
    if (name == k.name || name == k.singular || name + "s" == k.name) return k;
  // The error repeats the text as given, before lowercasing, with every accepted plural.
  throw VerbError("unknown type '" + given + "' (one of: " + objectKindNames() + ")");
}

}  // namespace orvidb
