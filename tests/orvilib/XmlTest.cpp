// XML exchange: what a library writes it reads again with nothing lost, references by
// key, lengths converted on import, and a malformed document stores nothing.

#include <pugixml.hpp>
#include <sqlite3.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "ConnectionWatch.h"
#include "MergeFixture.h"
#include "common/TempDir.h"
#include "orvilib/Session.h"

using namespace orvilib;
using orvilib_test::dump;
using orvilib_test::LibraryTest;
using orvilib_test::populate;

namespace {

// Serializes with a tab indent and pugixml's indented format. Exports are compared as strings in
// these tests, so every export must be turned into text with these same settings.
std::string toText(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "\t", pugi::format_indent);
  return out.str();
}

// Builds one ObjectKey with id 0 for each class that is not abstract. Passed to an export, a key
// with id 0 selects every object of its type, so this set asks for the whole library.
std::set<ObjectKey> everyType() {
  std::set<ObjectKey> keys;
  for (const ClassInfo* c : ClassInfo::all())
    if (!c->isAbstract()) keys.insert(ObjectKey(c->type(), 0));
  return keys;
}

// The library's export of `keys` as a file would hold it.
std::string exportText(const std::shared_ptr<Library>& lib, const std::set<ObjectKey>& keys,
                       const ExportOptions& options = ExportOptions()) {
  // The root element is named "VodiZudez", as in kModel. The text from an import must carry the
  // same root, because importText hands the document's first child to the library.
  pugi::xml_document doc;
  lib->exportToXml(doc.append_child("VodiZudez"), keys, options);
  return toText(doc);
}

// A parse failure is only a non-fatal expectation that reports pugixml's description. The import
// still runs on the document's first child, and its result is the number the library reports as
// stored.
std::size_t importText(const std::shared_ptr<Library>& lib, const std::string& text,
                       const ImportOptions& options = ImportOptions()) {
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_string(text.c_str());
  EXPECT_TRUE(parsed) << parsed.description();
  return lib->importFromXml(doc.first_child(), options);
}

// This overload passes `types` on to the library, which stores only elements of those types; see
// XmlImportOfSomeTypesUsesTheLibraryForTheRest. It reports no parse description.
std::size_t importText(const std::shared_ptr<Library>& lib, const std::string& text,
                       const std::set<ObjectType>& types) {
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_string(text.c_str()));
  return lib->importFromXml(doc.first_child(), types, ImportOptions());
}

// The text of the Exception `f` raised; "" when it raised none.
template <class F>
std::string faultOf(F&& f) {
  // Only orvilib's Exception is caught and turned into text. Any other exception leaves this
  // helper, so a test comparing two faults fails outright if one path throws something else.
  try {
    f();
  } catch (const Exception& x) {
    return x.what();
  }
  return "";
}

// Collects the objects of every concrete class into one vector, using default Criteria for each
// class.
std::vector<ZrSmartPtr<Object>> everyObject(const std::shared_ptr<Library>& lib) {
  std::vector<ZrSmartPtr<Object>> all;
  for (const ClassInfo* c : ClassInfo::all())
    if (!c->isAbstract()) lib->getObjects(*c, Criteria(), all);
  return all;
}

// The object of `lib` with the key of `obj` (an object of another library).
ZrSmartPtr<Object> counterpart(const std::shared_ptr<Library>& lib, const Object& obj) {
  // Builds the lookup key that `obj` has in its own library, so the same object can be found in
  // `lib` without relying on ids matching. Text key fields fill key.text and int key fields fill
  // key.type. Each reference key field is resolved in the source and then located in `lib` by
  // calling this function recursively. That target's id becomes key.ref. If the target cannot be
  // found there, key.ref is left unset.
  detail::LookupKey key;
  const ClassInfo& cls = obj.classInfo();
  if (cls.kindInKey()) key.type = cls.type();
  for (const Field* f : cls.keyFields()) {
    if (f->kind == FieldKind::kText) key.text = fieldValue<OdString>(obj, *f);
    if (f->kind == FieldKind::kInt) key.type = fieldValue<int>(obj, *f);
    if (f->kind == FieldKind::kRef)
      if (auto target = fieldValue<Ref>(obj, *f).get(obj, f->target))
        if (auto there = counterpart(lib, *target)) key.ref = there->id();
  }
  return lib->getObject(cls, key);
}

// A small property model: a measure, a unit that refers to it, a namespace, an entity type, a
// definition, a value definition and a set that names the last three. That makes seven elements
// besides <meta>, which the limit test counts. The meta unit is Millimeter, and the
// malformed-document cases replace it by text.
const char* const kModel = R"(<VodiZudez>
  <meta><Unit>Millimeter</Unit></meta>
  <Measure name="LENGTH" label="Length"/>
  <Unit name="mm" factor="0.001" measure="LENGTH"/>
  <PropertyNamespace name="User"/>
  <EntityType name="AcDbDoor"/>
  <PropertyDefinition name="Width" namespace="User" unit="mm" type.structure="1" type.element="9"/>
  <ValueDefinition name="Area" namespace="User" value_spec="w*h"/>
  <PropertySet name="Doors" namespace="User">
    <entity_types ref="AcDbDoor"/>
    <property_definitions ref="Width" ref.namespace="User"/>
    <value_definitions ref="Area" ref.namespace="User"/>
  </PropertySet>
</VodiZudez>)";

}  // namespace

// Fills one library, exports every type, and imports the text into an empty library. The import
// count must match what populate reported. Every original must have a counterpart with equal
// fields, and exporting the copy must give the same bytes.
TEST_F(LibraryTest, XmlRoundTripOfEveryTypeLosesNothing) {
  auto source = newLibrary();
  const std::size_t total = populate(source);
  const std::string text = exportText(source, everyType());

  auto target = newLibrary();
  // importFromXml returns the number of objects it stored. Here that must equal the number
  // populate created, so no element is skipped or doubled.
  EXPECT_EQ(importText(target, text), total);
  EXPECT_EQ(everyObject(target).size(), total);
  for (const auto& original : everyObject(source)) {
    // The trace names the class and source id, so a failing comparison points at one object among
    // many.
    SCOPED_TRACE(original->classInfo().name() + std::string(" ") + std::to_string(original->id()));
    // The copy is found by key and not by id, because ids in the target need not match those in
    // the source.
    auto copy = counterpart(target, *original);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->sameFields(*original));
  }
  // The target writes what the source wrote.
  EXPECT_EQ(exportText(target, everyType()), text);
  // Compact output leaves defaults out and reads back the same.
  auto compact = newLibrary();
  // Compact export omits default values. Importing it and exporting normally must give the full
  // text again, which shows that omitted attributes come back as their defaults.
  ExportOptions options;
  options.compact = true;
  importText(compact, exportText(source, everyType(), options));
  EXPECT_EQ(exportText(compact, everyType()), text);
}

TEST_F(LibraryTest, XmlKeepsNamesOfEveryScriptAndMarkup) {
  auto source = newLibrary();
  // The names cover accented Latin, Cyrillic, CJK and Arabic script, XML markup characters and
  // quotes, a tab, a newline, a character outside the BMP, and leading and trailing spaces. Each
  // must survive escaping and whitespace handling exactly.
  const OdString names[] = {L"Béton armé", L"Бетон",     L"混凝土",      L"خرسانة",
                            L"a<b>&\"c'd", L"tab\there", L"line\nbreak", L"\U0001F9F1 brick",
                            L" padded "};
  for (const OdString& n : names) {
    auto m = Material::create(n);
    m->set_description(n + L" \u2013 description");
    // Each material refers to a material type of the same name. Only materials are selected for
    // export, so the types must come along as something the materials need.
    m->set_type(MaterialType::create(n));
    source->save(m);
  }
  auto target = newLibrary();
  importText(target, exportText(source, {ObjectKey(kMaterial, 0)}));
  for (const OdString& n : names) {
    SCOPED_TRACE(n.toUtf8());
    // The lookup is by the exact name. Any change to whitespace or escaping in the round trip
    // would make this return nothing.
    auto m = target->get<Material>(NameKey(n));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->description().toUtf8(), (n + L" \u2013 description").toUtf8());
    EXPECT_EQ(m->type()->name().toUtf8(), n.toUtf8());
  }
}

TEST_F(LibraryTest, XmlMalformedDocumentsStoreNothingAndNameTheElement) {
  // One malformed input. When `unit` is null, the model's Millimeter stays in place.
  struct Case {
    const char* name;
    const char* body;            // below the root, after a valid model
    const char* expected;        // in the message
    const char* unit = nullptr;  // in place of the model's <meta><Unit>
  };
  // Each expected fragment is a piece of the error message, not the whole message. This leaves the
  // wording around it free to change while the named attribute or rule stays fixed.
  const Case cases[] = {
      {"unknown element", "<Wall name='x'/>", "<Wall name=\"x\">"},
      {"abstract class", "<Asset name='x'/>", "abstract"},
      {"missing key attribute", "<Material description='no name'/>", "\"name\" is missing"},
      {"number that does not parse", "<Unit name='cm' factor='0,01' measure='LENGTH'/>", "factor"},
      {"number with trailing text", "<Layer name='L' color='7 red'/>", "color"},
      {"integer out of range", "<Layer name='L' color='99999999999'/>", "color"},
      {"boolean that does not parse", "<PropertyNamespace name='N' visible='yes'/>", "visible"},
      {"unknown attribute", "<Tag name='t' colour='red'/>", "colour"},
      {"attribute given twice", "<Tag name='t' description='a' description='b'/>", "twice"},
      {"unknown reference", "<Material name='m' type='Nothing'/>", "unknown reference"},
      {"required reference missing", "<Unit name='cm' factor='0.01'/>", "\"measure\" is missing"},
      {"reference to an object of another class",
       "<Composition name='c'><plies material='Width'/></Composition>", "unknown reference"},
      {"the same key twice", "<Tag name='t'/><Tag name='t'/>", "twice"},
      {"unexpected child element", "<Tag name='t'><plies/></Tag>", "unexpected element"},
      {"list entry without a key",
       "<PropertySet name='S' namespace='User'><entity_types/></PropertySet>",
       "\"ref\" is missing"},
      {"custom value for the wrong owner type",
       "<CustomProperty name='p' object_type='5'/><Material name='m'><custom_values property='p' "
       "property.object_type='5' value='v'/></Material>",
       "custom_values"},
      {"a class that is not a kind of the referenced class",
       "<Material name='m' type='Metal' type.class='Tag'/>", "not a kind of"},
      {"a list that is not numbers",
       "<ProfileName name='P'/><CustomProfile profile_name='P' size='1' points='1 2 x'/>",
       "points"},
      {"a character reference XML 1.0 cannot carry", "<Tag name='bell&#7;'/>", "cannot carry"},
      {"a value that is not a number",
       "<CircleProfile profile_name='P' size='1' radius='nan'/><ProfileName name='P'/>", "radius"},
      // Nothing could name these again.
      {"an empty name", "<Material name=''/>", "\"name\" is empty"},
      {"an empty name beside a number in the key", "<CustomProperty name='' object_type='4'/>",
       "\"name\" is empty"},
      {"an empty name of a definition",
       "<PropertyDefinition name='' namespace='User' type.structure='0'/>", "\"name\" is empty"},
      // Entities could hold no value of these: every one would show a type mismatch.
      {"a definition without a type", "<PropertyDefinition name='D' namespace='User'/>",
       "type.structure 0, type.element 0, type.value_element 0 is no type"},
      {"no structure", "<PropertyDefinition name='D' namespace='User' type.structure='9'/>",
       "type.structure 9"},
      {"no element",
       "<PropertyDefinition name='D' namespace='User' type.structure='1' "
       "type.element='99'/>",
       "type.element 99,"},
      {"a negative element",
       "<PropertyDefinition name='D' namespace='User' type.structure='2' "
       "type.element='-1'/>",
       "type.element -1,"},
      {"a map to no element",
       "<PropertyDefinition name='D' namespace='User' type.structure='3' "
       "type.element='10' type.value_element='77'/>",
       "type.value_element 77 is no type"},
      {"a single nested property",
       "<PropertyDefinition name='D' namespace='User' "
       "type.structure='1' type.element='18'/>",
       "is no type"},
      // The type would wrap them into other numbers.
      {"an int8 default above its range",
       "<PropertyDefinition name='D' namespace='User' "
       "type.structure='1' type.element='1' default_int='300'/>",
       "default_int 300 is out of the range of its type int8 (-128 to 127)"},
      {"an int8 default below its range",
       "<PropertyDefinition name='D' namespace='User' "
       "type.structure='1' type.element='1' default_int='-129'/>",
       "default_int -129"},
      {"a negative uint8 default",
       "<PropertyDefinition name='D' namespace='User' "
       "type.structure='1' type.element='2' default_int='-1'/>",
       "its type uint8 (0 to 255)"},
      {"a negative uint64 default",
       "<PropertyDefinition name='D' namespace='User' "
       "type.structure='1' type.element='8' default_int='-5'/>",
       "default_int -5"},
      // Lengths would be taken as they are.
      {"an unknown unit", "", "<Unit> at offset", "Furlong"},
      {"an empty unit", "", "unknown unit \"\"", ""},
      // Bytes that are not UTF-8 would be read as U+FFFD.
      {"a stray continuation byte", "<Tag name='a\x80z'/>", "\"name\" is not valid UTF-8"},
      {"an overlong form", "<Tag name='\xC0\xAF'/>", "not valid UTF-8"},
      {"a surrogate", "<Tag name='t' description='\xED\xA0\x80'/>",
       "\"description\" is not valid UTF-8"},
      {"a sequence cut short", "<Material name='m' description='ab\xE2\x82'/>", "not valid UTF-8"},
      {"past U+10FFFF", "<Layer name='\xF4\x90\x80\x80'/>", "not valid UTF-8"},
      {"in a list entry", "<Composition name='c'><plies material='\xFF'/></Composition>",
       "not valid UTF-8"},
  };
  // Each case starts from a fresh library that already holds a material. This way the dump
  // comparison checks that nothing was added, rather than only that an empty library stayed empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto lib = newLibrary();
    lib->save(Material::create(L"Existing"));
    const std::string before = dump(lib);
    std::string text = kModel;
    // The body goes in just before the closing root tag, after the model's valid elements. The
    // failure therefore comes after objects have already been read, and those must not be stored
    // either.
    text.insert(text.rfind("</VodiZudez>"), c.body);
    // Only the unit cases set `unit`. Their body is empty, so the fault lies in the meta element
    // alone.
    if (c.unit) text.replace(text.find("Millimeter"), std::strlen("Millimeter"), c.unit);
    try {
      importText(lib, text);
      // Reached only when the import returns normally, which every case here must prevent.
      ADD_FAILURE() << "imported";
    } catch (const Exception& e) {
      const std::string what = e.what();
      // Besides the case's fragment, every message must name the offending element in the form
      // "XML element <...>".
      EXPECT_NE(what.find(c.expected), std::string::npos) << what;
      EXPECT_NE(what.find("XML element <"), std::string::npos) << what;
      // Converting to OdString and back to UTF-8 must give the same bytes. This holds even for
      // cases whose input bytes were not UTF-8, so the message must not echo them unchanged.
      EXPECT_EQ(OdString::fromUtf8(what).toUtf8(), what) << "the message itself is UTF-8";
    }
    EXPECT_EQ(dump(lib), before) << "the model before the broken element is not stored either";
  }
}

// A profile is named by its profile name first: its size may be empty, and the profile can
// still be found by its key.
TEST_F(LibraryTest, XmlImportTakesAProfileWithAnEmptySize) {
  // Two elements are expected: the profile name and a circle profile whose size attribute is
  // empty.
  auto lib = newLibrary();
  ASSERT_EQ(importText(lib,
                       "<VodiZudez><ProfileName name='P'/><CircleProfile profile_name='P' size='' "
                       "radius='5'/></VodiZudez>"),
            2u);
  const ZrSmartPtr<ProfileName> name = lib->get<ProfileName>(ProfileNameKey(L"P", 0));
  ASSERT_TRUE(name);
  // The profile key is built from the profile name's id and an empty size, so an empty size is a
  // valid part of the key.
  EXPECT_TRUE(lib->get<CircleProfile>(ProfileKey(name->id(), L"")));
}

TEST_F(LibraryTest, XmlImportConvertsLengthsToTheLibraryUnit) {
  // The %s is filled with each case's <meta> element, or with nothing, before parsing. The lengths
  // in the document are depth 2, thickness 0.25, ply thickness 4 and minimum thickness 1.
  const char* doc = R"(<VodiZudez>%s
    <ProfileName name="L"/>
    <LShapeProfile profile_name="L" size="2x2" depth="2" width="2" thickness="0.25"/>
    <Material name="Brick"/>
    <Composition name="Wall" variable_ply_min_thickness="1"><plies material="Brick" thickness="4"/></Composition>
  </VodiZudez>)";
  // `optionUnit` -1 leaves the unit to the document's meta. Any other value overrides it. `factor`
  // is what each length in the document must be multiplied by in the library.
  struct Case {
    const char* meta;
    LibraryUnit libraryUnit;
    int optionUnit;
    double factor;
  };
  // Example from the first case: an inch document into a millimeter library turns depth 2 into
  // 50.8. A millimeter document into an inch library turns it into 2/25.4, about 0.0787.
  const Case cases[] = {
      {"<meta><Unit>Inch</Unit></meta>", kMillimeter, -1, 25.4},
      {"<meta><Unit>Inch</Unit></meta>", kInch, -1, 1.0},
      {"", kMillimeter, -1, 1.0},
      {"", kMillimeter, kInch, 25.4},
      {"<meta><Unit>Millimeter</Unit></meta>", kInch, -1, 1.0 / 25.4},
      {"<meta><Unit>Millimeter</Unit></meta>", kMillimeter, kInch, 25.4},  // the option wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.meta) + " into " + std::to_string(c.libraryUnit) + " option " +
                 std::to_string(c.optionUnit));
    auto lib = newLibrary(c.libraryUnit);
    // snprintf truncates at the buffer size, so the template plus the longest meta must stay under
    // 1024 bytes.
    char text[1024];
    std::snprintf(text, sizeof text, doc, c.meta);
    ImportOptions options;
    options.unit = c.optionUnit;
    importText(lib, text, options);
    std::vector<ZrSmartPtr<LShapeProfile>> profiles;
    lib->get(profiles);
    ASSERT_EQ(profiles.size(), 1u);
    // Profile dimensions, ply thicknesses and a composition's minimum thickness are all lengths,
    // so each is scaled by the same factor.
    EXPECT_DOUBLE_EQ(profiles[0]->depth(), 2.0 * c.factor);
    EXPECT_DOUBLE_EQ(profiles[0]->thickness(), 0.25 * c.factor);
    auto wall = lib->get<Composition>(NameKey(L"Wall"));
    EXPECT_DOUBLE_EQ(wall->ply(0).thickness, 4.0 * c.factor);
    EXPECT_DOUBLE_EQ(wall->variable_ply_min_thickness(), 1.0 * c.factor);
  }
  // A unit option outside the accepted values is refused, even for an empty document.
  auto lib = newLibrary();
  ImportOptions bad;
  bad.unit = 7;
  EXPECT_THROW(importText(lib, "<VodiZudez/>", bad), Exception);
}

// Part of a document: only the given types are stored; references to what is left out
// resolve in the library, or are dropped when the library lacks them and the object can
// do without.
TEST_F(LibraryTest, XmlImportOfSomeTypesUsesTheLibraryForTheRest) {
  // Measure, Unit and ValueDefinition are left out of the set, so the document's mm, LENGTH and
  // Area are not stored. References to them must be found in the library or dropped.
  const std::set<ObjectType> types{kPropertyNamespace, kEntityType, kPropertyDefinition,
                                   kPropertySet};
  {
    auto lib = newLibrary();
    // Four of the model's seven elements are stored: one for each listed type.
    EXPECT_EQ(importText(lib, kModel, types), 4u);
    EXPECT_EQ(count<Unit>(lib), 0u);
    EXPECT_EQ(count<ValueDefinition>(lib), 0u);
    auto ns = lib->get<PropertyNamespace>(NameKey(L"User"));
    auto doors = lib->get<PropertySet>(DefinitionKey(L"Doors", ns->id()));
    ASSERT_TRUE(doors);
    ASSERT_EQ(doors->property_definitions().size(), 1u);
    // The definition's unit reference names mm. This library has none, so the reference is dropped
    // and the definition is still stored.
    EXPECT_FALSE(doors->property_definitions()[0]->unit()) << "the library has no mm";
    // The set's value definitions are dropped too, since Area was not imported. Its entity types
    // are imported, so that list keeps its entry.
    EXPECT_TRUE(doors->value_definitions().empty());
    EXPECT_EQ(doors->entity_types().size(), 1u);
  }
  {
    auto lib = newLibrary();
    // This time the library already holds a measure and an mm unit, so the document's reference to
    // mm resolves to the library's own object.
    auto length = lib->save(Measure::create(L"LENGTH"));
    auto mm = lib->save(Unit::create(L"mm", 0.001, length));
    importText(lib, kModel, types);
    auto ns = lib->get<PropertyNamespace>(NameKey(L"User"));
    auto width = lib->get<PropertyDefinition>(DefinitionKey(L"Width", ns->id()));
    ASSERT_TRUE(width && width->unit());
    EXPECT_EQ(width->unit()->id(), mm->id());
  }
}

TEST_F(LibraryTest, XmlImportKeepsOrReplacesWhatTheLibraryHolds) {
  const char* text = R"(<VodiZudez>
    <MaterialType name="Metal" description="from the file"/>
    <Material name="Steel" type="Metal" description="from the file"/>
  </VodiZudez>)";
  // The same document is imported once with each policy for an object whose key the library
  // already holds.
  for (int existing : {ImportOptions::kKeepExisting, ImportOptions::kReplaceExisting}) {
    SCOPED_TRACE(existing);
    auto lib = newLibrary();
    auto steel = Material::create(L"Steel");
    steel->set_description(L"the library's");
    steel->set_comments(L"kept comments");
    lib->save(steel);
    ImportOptions options;
    options.existing = existing;
    std::vector<std::string> imported, kept;
    // The callbacks record class names in the order objects are imported or kept. This shows which
    // policy was applied to each element.
    options.onImported = [&](const Object& o) { imported.push_back(o.classInfo().name()); };
    options.onKept = [&](const Object& o) { kept.push_back(o.classInfo().name()); };
    const std::size_t n = importText(lib, text, options);
    auto after = lib->get<Material>(NameKey(L"Steel"));
    if (existing == ImportOptions::kKeepExisting) {
      // Keeping: only the new MaterialType is counted. Steel keeps its description and gets no
      // type, because the library's Steel is left untouched.
      EXPECT_EQ(n, 1u);
      EXPECT_EQ(imported, std::vector<std::string>{"MaterialType"});
      EXPECT_EQ(kept, std::vector<std::string>{"Material"});
      EXPECT_EQ(after->description().toUtf8(), "the library's");
      EXPECT_FALSE(after->type());
    } else {
      // Replacing: both elements count. Steel takes the file's description and type.
      EXPECT_EQ(n, 2u);
      ASSERT_TRUE(after->type());
      EXPECT_EQ(after->type()->name(), OdString(L"Metal"));
      EXPECT_EQ(imported, (std::vector<std::string>{"MaterialType", "Material"}));
      EXPECT_TRUE(kept.empty());
      EXPECT_EQ(after->description().toUtf8(), "from the file");
      EXPECT_EQ(after->comments().toUtf8(), "") << "what the element leaves out takes its default";
    }
    // Either way there is still one Steel, so replacing updates the existing object instead of
    // adding a second one.
    EXPECT_EQ(count<Material>(lib), 1u);
  }
}

TEST_F(LibraryTest, XmlImportCallbackFailureAndLimitStoreNothing) {
  auto lib = newLibrary();
  const std::string before = dump(lib);
  ImportOptions throwing;
  int calls = 0;
  // The fifth imported object makes the callback throw, partway through kModel's seven elements.
  throwing.onImported = [&](const Object&) {
    if (++calls == 5) throw std::runtime_error("no more");
  };
  // The callback's std::runtime_error leaves the import as that type, not wrapped in orvilib's
  // Exception, and the library is unchanged.
  EXPECT_THROW(importText(lib, kModel, throwing), std::runtime_error);
  EXPECT_EQ(dump(lib), before);

  ImportOptions limited;
  // kModel has seven elements, so a limit of 6 must refuse the whole document and store nothing.
  limited.maxObjects = 6;
  EXPECT_THROW(importText(lib, kModel, limited), Exception);
  EXPECT_EQ(dump(lib), before);
  // A limit of 7 is enough, so the limit is inclusive. The same library is reused, so this also
  // shows that the failures above left it able to take the full model.
  limited.maxObjects = 7;
  EXPECT_EQ(importText(lib, kModel, limited), 7u);
}

TEST_F(LibraryTest, XmlImportThatFailsLateLeavesTheLibraryExactlyAsItWas) {
  // Without a callback the import keeps none of its objects for a rollback, and a document
  // this large is read again element by element as it is stored: a failure after batches of
  // new layers, a material naming a type of the document and a replaced material were
  // stored still restores everything, ids included, and leaves the caller's objects as
  // they were.
  auto prepare = [this] {
    // Each library starts with a Steel material described as "before". The replaced material in
    // the document then has something to overwrite.
    auto lib = newLibrary();
    auto steel = Material::create(L"Steel");
    steel->set_description(L"before");
    lib->save(steel);
    return lib;
  };
  std::string good = "<VodiZudez>\n";
  constexpr int kLayers = 17000;
  // 17000 layers make the document large, so storing goes through many batches before the failing
  // element is reached.
  for (int i = 0; i < kLayers; ++i)
    good += "<Layer name=\"L" + std::to_string(i) + "\" color=\"3\"/>\n";
  // Oak names Wood before Wood's element appears, so the reference has to resolve forwards within
  // the document.
  good += "<Material name=\"Oak\" type=\"Wood\"/>\n<MaterialType name=\"Wood\"/>\n";
  good += "<Material name=\"Steel\" description=\"after\"/>\n";
  // The bad document adds Ash last, with a type the document and library lack. The failure
  // therefore comes only after everything else was stored.
  const std::string bad = good + "<Material name=\"Ash\" type=\"No such type\"/>\n</VodiZudez>\n";
  good += "</VodiZudez>\n";
  ImportOptions replace;
  replace.existing = ImportOptions::kReplaceExisting;
  int counted = 0;
  // onStored is called once for each stored object. It counts how far the import got before
  // failing.
  replace.onStored = [&counted] { ++counted; };

  auto lib = prepare();
  // The caller holds this Steel across the failed import. Its in-memory state and its membership
  // of the library must survive the rollback.
  auto steel = lib->get<Material>(NameKey(L"Steel"));
  const std::string before = dump(lib);
  try {
    importText(lib, bad, replace);
    ADD_FAILURE() << "imported";
  } catch (const XmlError& e) {
    EXPECT_NE(std::string(e.what()).find("unknown reference"), std::string::npos) << e.what();
  }
  // kLayers + 3 counts the layers, Oak, Wood and the replaced Steel, which are all stored before
  // Ash fails.
  EXPECT_EQ(counted, kLayers + 3) << "the layers and the materials were stored before the failure";
  EXPECT_EQ(dump(lib), before);
  EXPECT_EQ(steel->description(), OdString(L"before"));
  EXPECT_TRUE(steel->belongsTo(lib.get()));

  // Imported again without the fault, the library is what a first import makes.
  counted = 0;
  // Re-running without Ash stores the same kLayers + 3 objects.
  EXPECT_EQ(importText(lib, good, replace), kLayers + 3u);
  EXPECT_EQ(counted, kLayers + 3);
  auto fresh = prepare();
  importText(fresh, good, replace);
  // A library that first went through the failed import must dump the same as a fresh one, ids
  // included. So the rollback gave back every id it used.
  EXPECT_EQ(dump(lib), dump(fresh));
  EXPECT_EQ(lib->get<Material>(NameKey(L"Steel"))->description(), OdString(L"after"));
  auto oak = lib->get<Material>(NameKey(L"Oak"));
  ASSERT_TRUE(oak && oak->type());
  EXPECT_EQ(oak->type()->name(), OdString(L"Wood"));
}

TEST_F(LibraryTest, XmlExportSelectsWhatTheObjectsNeed) {
  auto lib = newLibrary();
  importText(lib, kModel);
  auto ns = lib->save(PropertyNamespace::create(L"Other"));
  lib->save(PropertySet::create(ns, L"Windows"));
  lib->save(Material::create(L"Steel"));
  auto doors = lib->get<PropertySet>(
      DefinitionKey(L"Doors", lib->get<PropertyNamespace>(NameKey(L"User"))->id()));

  // Lists the root's children as "element:name". <meta> has no name attribute, so it appears as
  // "meta:". The order in the lists below is the order of the export.
  auto elementsOf = [](const std::string& text) {
    pugi::xml_document doc;
    doc.load_string(text.c_str());
    std::vector<std::string> names;
    for (pugi::xml_node e : doc.first_child().children())
      names.push_back(std::string(e.name()) + ":" + e.attribute("name").value());
    return names;
  };
  using Names = std::vector<std::string>;
  // A set brings its namespace, entity types and definitions, and what they need.
  EXPECT_EQ(
      elementsOf(exportText(lib, {doors->objectKey()})),
      (Names{"meta:", "Measure:LENGTH", "Unit:mm", "PropertyNamespace:User", "EntityType:AcDbDoor",
             "PropertyDefinition:Width", "ValueDefinition:Area", "PropertySet:Doors"}));
  // (property namespace, 0): the whole property model, and nothing else.
  EXPECT_EQ(elementsOf(exportText(lib, {ObjectKey(kPropertyNamespace, 0)})),
            (Names{"meta:", "Measure:LENGTH", "Unit:mm", "PropertyNamespace:User",
                   "PropertyNamespace:Other", "EntityType:AcDbDoor", "PropertyDefinition:Width",
                   "ValueDefinition:Area", "PropertySet:Doors", "PropertySet:Windows"}));
  // Depth 0 and exclusions leave objects out; references to them stay, by key.
  ExportOptions shallow;
  // Depth 0 writes only the selected object. Its references still appear by key, which the search
  // for ref="Width" checks.
  shallow.depth = 0;
  const std::string alone = exportText(lib, {doors->objectKey()}, shallow);
  EXPECT_EQ(elementsOf(alone), (Names{"meta:", "PropertySet:Doors"}));
  EXPECT_NE(alone.find("ref=\"Width\""), std::string::npos);
  ExportOptions without;
  // Excluding the measure by its key keeps it out, even though the unit refers to it.
  without.exclude = {ObjectKey(kMeasure, lib->get<Measure>(NameKey(L"LENGTH"))->id())};
  EXPECT_EQ(elementsOf(exportText(lib, {lib->get<Unit>(NameKey(L"mm"))->objectKey()}, without)),
            (Names{"meta:", "Unit:mm"}));
  // Selecting what does not exist is an error.
  pugi::xml_document doc;
  // Id 999 names no object of that type. The second call uses an ObjectType value with no class
  // behind it.
  EXPECT_THROW(lib->exportToXml(doc.append_child("VodiZudez"), {ObjectKey(kMaterial, 999)}),
               Exception);
  EXPECT_THROW(
      lib->exportToXml(doc.append_child("VodiZudez"), {ObjectKey(static_cast<ObjectType>(99), 0)}),
      Exception);
}

TEST_F(LibraryTest, XmlExportFailureLeavesTheNodeAsItWas) {
  auto lib = newLibrary();
  // The first tag is valid, so the export may already have written something when the second tag
  // fails.
  lib->save(Tag::create(L"fine"));
  lib->save(Tag::create(L"bell\a"));  // a control character XML 1.0 cannot carry
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("VodiZudez");
  // A child the caller added before the export must be the only one left afterwards, so partial
  // output is removed.
  root.append_child("Mine");
  EXPECT_THROW(lib->exportToXml(root, {ObjectKey(kTag, 0)}), Exception);
  std::vector<std::string> names;
  for (pugi::xml_node e : root.children()) names.push_back(e.name());
  EXPECT_EQ(names, std::vector<std::string>{"Mine"});
}

// Whole families are written straight from the rows; with a session open the export goes
// through the objects. Both must write the same bytes, and fail the same way.
TEST_F(LibraryTest, XmlExportFromRowsWritesWhatTheObjectsWrite) {
  // A large library, populated twice and given the property model, for the success paths.
  auto full = newLibrary();
  populate(full);
  populate(full, 2);
  importText(full, kModel);
  auto scripts = newLibrary();
  for (const OdString& n :
       {OdString(L"B\u00e9ton"), OdString(L"\u6df7\u51dd\u571f"), OdString(L"a<b>&\"c'd"),
        OdString(L"tab\there"), OdString(L"\U0001F9F1 brick"), OdString(L"")}) {
    // The empty name is replaced, because empty names are refused; the empty string stays only as
    // a description.
    auto m = Material::create(n.isEmpty() ? OdString(L"unnamed") : n);
    m->set_description(n);
    m->set_type(MaterialType::create(n.isEmpty() ? OdString(L"none") : n));
    scripts->save(m);
  }
  // This library makes material and tag exports fail on Bell's description, while "fine" can still
  // be written.
  auto bad = newLibrary();
  bad->save(Tag::create(L"fine"));
  auto bell = Material::create(L"Bell");
  bell->set_description(L"bell\a");
  bad->save(bell);

  ExportOptions shallow;
  shallow.depth = 0;
  // The cases cover whole-library, family, one-class and shallow selections, each tried on every
  // library below.
  const struct {
    const char* name;
    std::set<ObjectKey> keys;
    const ExportOptions* options;
  } cases[] = {
      {"every type", everyType(), nullptr},
      {"property model", {ObjectKey(kPropertyNamespace, 0)}, nullptr},
      {"materials and what they need", {ObjectKey(kMaterial, 0)}, nullptr},
      {"materials alone", {ObjectKey(kMaterial, 0)}, &shallow},
      {"one class of a family", {ObjectKey(kPropertyDefinition, 0)}, &shallow},
      {"tags", {ObjectKey(kTag, 0)}, nullptr},
  };
  // Each library is exported with each selection twice: first without a session, then with one.
  // The Session lives until the end of the loop body.
  for (const auto& lib : {full, scripts, bad})
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const ExportOptions options = c.options ? *c.options : ExportOptions();
      std::string rows, objects;
      // A thrown message is captured as text and the output string stays empty, so the two paths
      // are compared on output and fault together.
      const std::string rowsFault = faultOf([&] { rows = exportText(lib, c.keys, options); });
      Session session;
      const std::string objectsFault = faultOf([&] { objects = exportText(lib, c.keys, options); });
      EXPECT_EQ(rows, objects);
      EXPECT_EQ(rowsFault, objectsFault);
    }
  // The cases above meet both outcomes.
  EXPECT_THROW(exportText(bad, {ObjectKey(kMaterial, 0)}), Exception);
  EXPECT_NE(exportText(full, everyType()).find("<Composition"), std::string::npos);
}

namespace {

// Many objects of a few classes, lists pointing forwards and backwards, more of each class
// than one statement of the bulk import takes.
// Sets naming definitions out of order, compositions whose plies name later materials:
// `scale` times 204 elements.
std::string manyObjects(int scale = 1) {
  // Trace for scale 1: one namespace, 3 sets, 90 definitions, 40 compositions and 70 materials
  // make 204 elements. For scale 6 the count is 1204.
  const int definitions = 30 * scale;  // per set
  std::ostringstream doc;
  doc << "<VodiZudez>\n<PropertyNamespace name=\"User\"/>\n";
  for (int s = 0; s < 3; ++s) {
    doc << "<PropertySet name=\"S" << s << "\" namespace=\"User\">";
    for (int k = 0; k < definitions; ++k)
      doc << "<property_definitions ref=\"D" << s * definitions + (k * 7) % definitions
          << "\" ref.namespace=\"User\"/>";
    doc << "</PropertySet>\n";
  }
  // Definitions come after the sets that name them, so the set entries are forward references.
  for (int d = 0; d < 3 * definitions; ++d)
    doc << "<PropertyDefinition name=\"D" << d << "\" namespace=\"User\" label=\"Definition " << d
        << "\" type.structure=\"1\" type.element=\"9\" default_double=\"" << d * 0.25 << "\"/>\n";
  // Composition C c names M(c+20) with thickness c+1, then M c with thickness 2.5. C7 gets M27 at
  // thickness 8, then M7. The largest index, 40*scale+19, stays below 70*scale, so every ply
  // resolves.
  for (int c = 0; c < 40 * scale; ++c)
    doc << "<Composition name=\"C" << c << "\"><plies material=\"M" << c + 20 << "\" thickness=\""
        << c + 1 << "\" function=\"1\"/><plies material=\"M" << c
        << "\" thickness=\"2.5\"/></Composition>\n";
  for (int m = 0; m < 70 * scale; ++m)
    doc << "<Material name=\"M" << m << "\" description=\"material " << m << "\"/>\n";
  doc << "</VodiZudez>\n";
  return doc.str();
}

// Answers each not-unique query with `answer`, which defaults to using the existing object, so the
// import can continue.
struct AnswerNotUnique : Library::Reactor {
  NotUniqueResolution answer = kUseExisting;
  NotUniqueResolution onNotUnique(const std::shared_ptr<const Library>&, const ObjectKey&,
                                  const Object&) override {
    return answer;
  }
};

}  // namespace

TEST_F(LibraryTest, XmlImportOfManyObjectsStoresWhatSavingOneByOneStores) {
  const std::string text = manyObjects();

  // Into empty families, after ids were used and given up: never used again.
  auto bulk = newLibrary();
  // Three ids are used and given up before the import. The bulk path must not reuse them, which
  // the check on material ids above 3 later confirms.
  for (const char* n : {"Gone 1", "Gone 2", "Gone 3"}) {
    auto m = bulk->save(Material::create(OdString(n)));
    EXPECT_EQ(bulk->remove(m), kRemoved);
  }
  // Both libraries must store all 204 elements, as traced in manyObjects.
  EXPECT_EQ(importText(bulk, text), 204u);

  // Into families that hold an object each, so that every element is looked up and saved
  // on its own.
  auto single = newLibrary();
  auto ns = single->save(PropertyNamespace::create(L"Seed"));
  auto set = PropertySet::create(ns, L"Seed");
  // Appending a definition to the set creates a Seed definition under the Seed namespace. It is
  // fetched by key once the import is done.
  set->append_property_definition(L"Seed", PropertyType::single(PropertyType::kDouble));
  std::vector<ZrSmartPtr<Object>> seeds{single->save(set), single->save(Material::create(L"Seed"))};
  EXPECT_EQ(importText(single, text), 204u);
  seeds.push_back(single->get<PropertyDefinition>(DefinitionKey(L"Seed", ns->id())));
  seeds.push_back(ns);
  // The seeds are removed in the order they were collected, with the set before the definition and
  // namespace it names. After that, both libraries hold only the imported objects.
  for (const auto& seed : seeds) EXPECT_EQ(single->removeObject(*seed, {}), kRemoved);

  // Byte-equal exports show that the bulk and one-by-one paths store the same objects.
  EXPECT_EQ(exportText(bulk, everyType()), exportText(single, everyType()));
  std::vector<ZrSmartPtr<Material>> materials;
  bulk->get(materials);
  ASSERT_EQ(materials.size(), 70u);
  for (const auto& m : materials) EXPECT_GT(m->id(), 3u);
  auto c7 = bulk->get<Composition>(NameKey(L"C7"));
  ASSERT_TRUE(c7);
  ASSERT_EQ(c7->plies().size(), 2u);
  // C7's plies stay in document order, with the thickness given for each ply.
  EXPECT_EQ(c7->plies()[0].material->name(), OdString(L"M27"));
  EXPECT_EQ(c7->plies()[0].thickness, 8.0);
  EXPECT_EQ(c7->plies()[1].material->name(), OdString(L"M7"));
  auto user = bulk->get<PropertyNamespace>(NameKey(L"User"));
  ASSERT_TRUE(user);
  auto s2 = bulk->get<PropertySet>(DefinitionKey(L"S2", user->id()));
  ASSERT_TRUE(s2);
  ASSERT_EQ(s2->property_definitions().size(), 30u);
  // Entry 1 of S2 is D67, as traced in manyObjects: 60 + (1*7) % 30.
  EXPECT_EQ(s2->property_definitions()[1]->name(), OdString(L"D67"));
}

// New objects of families the library holds none of are stored from their rows; with a
// caller that sees each object they are made and stored as objects. Both must store the
// same rows under the same ids, count the same, and fail with the same message.
TEST_F(LibraryTest, XmlImportOfRowsStoresWhatTheObjectsStore) {
  auto source = newLibrary();
  populate(source);
  populate(source, 2);
  const std::string every = exportText(source, everyType());
  // Material names in several scripts and markup characters, so the row path must encode the same
  // text as the object path.
  auto scripts = newLibrary();
  for (const OdString& n :
       {OdString(L"B\u00e9ton"), OdString(L"\U0001F9F1 brick"), OdString(L"a<b>&\"c'd")}) {
    auto m = Material::create(n);
    m->set_description(n);
    scripts->save(m);
  }
  const std::string model = kModel;
  auto withBody = [&](const char* body) {
    std::string text = model;
    text.insert(text.rfind("</VodiZudez>"), body);
    return text;
  };
  std::string inches = every;
  // The first "Millimeter" in an export is in <meta>, which comes first, so this turns the
  // document into inches.
  inches.replace(inches.find("Millimeter"), std::strlen("Millimeter"), "Inch");
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"a small model", model},
      {"many objects", manyObjects()},
      {"a load large enough to go without SQLite's reference checks", manyObjects(6)},
      {"every type", every},
      {"every type in inches", inches},
      {"names of every script", exportText(scripts, {ObjectKey(kMaterial, 0)})},
      {"a pattern given in part",
       withBody("<Material name='m' cut_pattern.name='Hatch' cut_pattern.scale='2'/>")},
      {"defaults left out", withBody("<PropertyDefinition name='Bare' namespace='User'/>")},
      {"a list entry naming what the library lacks",
       withBody("<PropertySet name='S' namespace='User'><property_definitions ref='None' "
                "ref.namespace='User'/></PropertySet>")},
      {"a number that does not parse",
       withBody("<PropertyDefinition name='D' namespace='User' default_double='x'/>")},
      {"a part that does not parse",
       withBody("<PropertyDefinition name='D' namespace='User' type.element='1.5'/>")},
      {"a boolean that does not parse",
       withBody("<PropertySet name='S' namespace='User' visible='maybe'/>")},
      {"text XML cannot carry", withBody("<Tag name='bell&#7;'/>")},
      {"bytes that are not UTF-8", withBody("<Layer name='\xF4\x90\x80\x80'/>")},
      {"an empty name", withBody("<Tag name=''/>")},
      {"a required reference to nothing",
       withBody("<Unit name='cm' factor='0.01' measure='Nothing'/>")},
      {"a reference to another class",
       withBody("<Composition name='c'><plies material='Width'/></Composition>")},
      {"a list of reals that does not parse",
       withBody("<ProfileName name='P'/><CustomProfile profile_name='P' size='1' points='1 x'/>")},
  };
  // Each case is imported into two fresh libraries: once plainly, and once with an onImported
  // callback that sends storing through objects.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rows = newLibrary();
    auto objects = newLibrary();
    ImportOptions seeing;
    std::size_t seen = 0;
    seeing.onImported = [&](const Object&) { ++seen; };
    std::size_t rowCount = 0, objectCount = 0;
    // Faults are captured as text so that both outcomes compare, and a counting function is left
    // at 0 when it throws.
    const std::string rowFault = faultOf([&] { rowCount = importText(rows, c.text); });
    const std::string objectFault =
        faultOf([&] { objectCount = importText(objects, c.text, seeing); });
    EXPECT_EQ(rowFault, objectFault);
    EXPECT_EQ(rowCount, objectCount);
    // Dumps must match whether the import succeeded or failed.
    EXPECT_EQ(dump(rows), dump(objects));
    if (rowFault.empty()) {
      EXPECT_GT(rowCount, 0u);
      // On success, the callback saw each counted object exactly once.
      EXPECT_EQ(seen, objectCount);
    } else {
      // On failure, both libraries must look like a fresh one.
      EXPECT_EQ(dump(rows), dump(newLibrary())) << "a failed import stores nothing";
    }
  }
}

// A large import into families the library holds nothing of goes without SQLite's check
// of each reference. Whether it stores everything or nothing, the checks are back after
// it: removing an object takes the rows that belong to it along (its subclass row, its
// list entries, its plies), so the file holds no row that refers to nothing.
TEST_F(LibraryTest, AfterALargeImportRemovalsStillTakeTheirRowsAlong) {
  const std::string large = manyObjects(6);
  std::string failing = large;
  // The unit refers to a missing measure and sits at the end, so the large load fails after
  // everything before it was read.
  failing.insert(failing.rfind("</VodiZudez>"),
                 "<Unit name='cm' factor='0.01' measure='Nothing'/>\n");
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the import fails" : "the import stores everything");
    auto lib = newLibrary();
    if (fails) {
      EXPECT_THROW(importText(lib, failing), Exception);
      EXPECT_EQ(dump(lib), dump(newLibrary())) << "a failed import stores nothing";
      // After the failed import, the small document supplies objects for the removals below.
      importText(lib, manyObjects());
    } else {
      // 1 namespace + 3 sets + 6 × (90 definitions + 40 compositions + 70 materials) = 1204, as
      // traced in manyObjects(6).
      EXPECT_EQ(importText(lib, large), 1u + 3u + 6u * (90u + 40u + 70u));
    }
    // Sets go before definitions and compositions before materials, so each removal may take
    // dependent rows with it.
    for (ObjectType type : {kPropertySet, kComposition, kPropertyDefinition, kMaterial}) {
      std::vector<ZrSmartPtr<Object>> all;
      lib->getObjects(ClassInfo::get(type), Criteria(), all);
      ASSERT_FALSE(all.empty());
      for (const auto& o : all) EXPECT_EQ(lib->removeObject(*o, {}), kRemoved);
    }
    const TempDir tmp;
    const auto path = tmp.path() / "unchecked.orvilib";
    // The library lives in an in-memory file. It is copied to disk so that a separate SQLite
    // connection can inspect the rows.
    ASSERT_TRUE(saveMemFileToDisk(memvfsName(lib->path()), path.string()));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    for (const char* sql : {"PRAGMA foreign_key_check", "SELECT count(*) FROM property_definition",
                            "SELECT count(*) FROM property_set_property_definitions",
                            "SELECT count(*) FROM composition_plies"}) {
      sqlite3_stmt* q = nullptr;
      ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &q, nullptr), SQLITE_OK) << sql;
      const int rc = sqlite3_step(q);
      const bool row = rc == SQLITE_ROW;
      if (row && sqlite3_column_count(q) == 1)
        EXPECT_EQ(sqlite3_column_int(q, 0), 0) << sql;
      else
        EXPECT_FALSE(row) << sql << ": " << sqlite3_column_text(q, 0) << " refers to nothing";
      sqlite3_finalize(q);
    }
    sqlite3_close(db);
  }
}

// Whether SQLite checks each reference, read on the library's own connection as each
// object is stored: off only for a large load into families the library holds nothing of
// (a seed elsewhere does not count), on for everything else and again after every import.
TEST_F(LibraryTest, XmlImportGoesWithoutReferenceChecksOnlyForALargeLoadIntoEmptyFamilies) {
  orvilib_test::ConnectionWatch watch;
  auto referenceChecks = [&watch](const std::shared_ptr<Library>& lib) {
    // -1 is the result when no connection for the library's path is found. sqlite3_db_config with
    // -1 only reads the foreign key setting into `on`.
    int on = -1;
    if (sqlite3* db = watch.connectionOf(lib->path()))
      sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FKEY, -1, &on);
    return on;
  };
  const std::string large = manyObjects(6), small = manyObjects();
  std::string materials = "<VodiZudez>\n";
  for (int m = 0; m < 1100; ++m) materials += "<Material name=\"M" + std::to_string(m) + "\"/>\n";
  materials += "</VodiZudez>\n";
  // `seed` is saved before the import to make its family non-empty. `checks` is the one foreign
  // key state every stored object must see.
  const struct {
    const char* name;
    const std::string& text;
    std::size_t elements;
    ZrSmartPtr<Object> seed;
    int checks;
  } cases[] = {
      {"a large load into an empty library", large, 1204, nullptr, 0},
      {"a large load into a library holding another family", large, 1204, Tag::create(L"Seed"), 0},
      {"a large load into a library holding one of its families", large, 1204,
       Material::create(L"Seed"), 1},
      {"a large load into a library holding all of its families", materials, 1100,
       Material::create(L"Seed"), 1},
      {"a small load into an empty library", small, 204, nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lib = newLibrary();
    if (c.seed) lib->saveObject(*c.seed, nullptr);
    // Reference checks are on before every import.
    ASSERT_EQ(referenceChecks(lib), 1);
    std::set<int> seen;
    ImportOptions options;
    // Reads the setting at each stored object. Collecting into a set requires one state throughout
    // the import.
    options.onStored = [&] { seen.insert(referenceChecks(lib)); };
    EXPECT_EQ(importText(lib, c.text, options), c.elements);
    EXPECT_EQ(seen, std::set<int>{c.checks});
    EXPECT_EQ(referenceChecks(lib), 1) << "on again after the import";
  }
}

TEST_F(LibraryTest, XmlImportOfKeysThatMeetOnlyInTheLibraryNamesTheLaterElement) {
  // A name the document holds once meets another only in the library: the callback stores a
  // tag "A" once the layer is stored, after the import found no tags to look up, and the
  // document's "A" comes in a later statement of the bulk import of the tags. (Names that
  // differ only in bytes that are not UTF-8 no longer meet: such a document is refused.)
  std::string text = "<VodiZudez>\n<Layer name=\"L\"/>\n";
  // Tags T1 to T38, then A, give 39 tags. With the layer, the document holds 40 elements.
  for (int t = 1; t < 39; ++t) text += "<Tag name=\"T" + std::to_string(t) + "\"/>\n";
  text += "<Tag name=\"A\"/>\n</VodiZudez>\n";

  auto lib = newLibrary();
  ImportOptions options;
  options.onImported = [&lib](const Object& stored) {
    // The callback stores its own tag A as soon as the layer is imported.
    if (dynamic_cast<const Layer*>(&stored)) lib->save(Tag::create(L"A"));
  };
  const std::string before = dump(lib);
  try {
    importText(lib, text, options);
    ADD_FAILURE() << "imported";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("XML element <Tag name=\"A\">"), std::string::npos)
        << e.what();
    EXPECT_NE(std::string(e.what()).find("not unique"), std::string::npos) << e.what();
  }
  // The rollback removes the callback's tag A along with everything the import stored.
  EXPECT_EQ(dump(lib), before);

  // Told to use the existing one, the import goes on; the ids are those of the first try.
  AnswerNotUnique reactor;
  // The reactor is installed on the shared LibraryManager, so later not-unique queries use the
  // existing tag.
  LibraryManager::instance().setReactor(&reactor);
  // All 40 elements count, with the document's A resolved to the tag the callback stored.
  EXPECT_EQ(importText(lib, text, options), 40u);
  std::vector<ZrSmartPtr<Tag>> tags;
  lib->get(tags);
  ASSERT_EQ(tags.size(), 39u);
  // The check expects tags in id order, numbered from 1 without gaps, so the failed try left no id
  // used.
  for (std::size_t i = 0; i < tags.size(); ++i) EXPECT_EQ(tags[i]->id(), i + 1);
}
