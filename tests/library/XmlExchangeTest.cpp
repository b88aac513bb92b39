// The library wrapper's XML exchange of the property model: files written and read, what an
// index selects, the root names accepted, documents of other programs in other encodings,
// and failures that leave the library and an existing file as they were.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "LibraryFixture.h"
#include "common/TempDir.h"
#include "od/OdFile.h"
#include "ol_db/Library.h"
#include "orvilib/Exception.h"
#include "orvilib/LibraryDump.h"

namespace {

namespace fs = std::filesystem;
using ol_db::Library;
using ol_db::PropertyKey;
using orvilib_test::dump;
using orvilib_test::Naming;

// Tests export of the property model to XML files and import back through the wrapper, in two
// forms. exportXmlFile and importXmlFile return reports with counts and a failure text;
// exportToXml and importFromXml give a count or nothing. catalogue builds a fixed model that tests
// export or change, and dump compares whole libraries before and after. Foreign documents come
// from one template written in several encodings. A failure must name the file and its cause and
// leave the library, any existing target file and the folder as they were.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& p, const std::string& bytes) {
  // Writes the bytes exactly, with no line-end translation.
  std::ofstream(p, std::ios::binary) << bytes;
}

bool has(const OdString& text, const std::string& part) {
  // Searches the UTF-8 form, so parts given as UTF-8 bytes match non-ASCII text.
  return text.toUtf8().find(part) != std::string::npos;
}

// UTF-8 text as UTF-16 with a byte order mark (characters of the basic plane only).
std::string utf16(const std::string& utf8, bool littleEndian) {
  const OdString wide = OdString::fromUtf8(utf8);
  // FF FE marks little endian, and FE FF big endian.
  std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (int i = 0; i < wide.getLength(); ++i) {
    const unsigned u = static_cast<unsigned>(wide.c_str()[i]);
    // For 'A' (0x41), lo is 0x41 and hi is 0x00, written as 41 00 little endian and 00 41 big
    // endian.
    const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>((u >> 8) & 0xFF);
    out += littleEndian ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

std::vector<std::string> setNames(const Library& wrapper) {
  std::vector<std::string> names;
  for (const auto& s : wrapper.propertySets())
    names.push_back(s->property_namespace()->name().toUtf8() + "|" + s->name().toUtf8());
  return names;
}

class XmlExchangeTest : public ::testing::Test {
 protected:
  // file gives the path as an OdString for wrapper calls, and at gives it as a path for std calls.
  OdString file(const std::string& name) const {
    return OdString::fromUtf8((dir_ / name).string());
  }
  fs::path at(const std::string& name) const { return dir_ / name; }

  // Three namespaces (one with a non-ASCII name), sets for registered and unregistered entity
  // classes, definitions of several types with labels and defaults, and a set that uses a
  // definition of another namespace.
  static LibraryPtr catalogue() {
    LibraryPtr lib = newMemoryLibrary();
    NsPtr acme = saveNamespace(lib, L"Acme");
    NsPtr office = saveNamespace(lib, L"B\u00fcro");
    NsPtr zeta = saveNamespace(lib, L"Zeta");
    // The label is set after the first save, so the second save stores it.
    office->set_label(OdString(L"Office"));
    lib->save(office);

    SetPtr fire = orvilib::PropertySet::create(acme, L"Fire");
    fire->set_label(OdString(L"Fire protection"));
    fire->insert_entity_type(lineClass());
    fire->insert_entity_type(L"AcDbDoor");
    auto rating = fire->append_property_definition(
        L"Rating", orvilib::PropertyType::single(orvilib::PropertyType::kDouble));
    rating->set_default_value<double>(30.5);
    rating->set_description(L"minutes");
    auto cls = fire->append_property_definition(
        L"Class", orvilib::PropertyType::single(orvilib::PropertyType::kString));
    cls->set_default_value<OdString>(OdString(L"EI"));
    // save returns the stored set, whose first definition Zeta's set then shares.
    fire = lib->save(fire);
    saveSet(lib, acme, L"Loads", {circleClass()}, {L"Weight"}, true);
    saveSet(lib, office, L"R\u00e4ume", {L"AcDbDoor"}, {L"Fl\u00e4che", L"Nutzung"});

    SetPtr shared = orvilib::PropertySet::create(zeta, L"Shared");
    shared->insert_entity_type(lineClass());
    // Zeta's set reuses Acme's Rating, so exporting Zeta alone has to bring that definition along.
    shared->append_definition(fire->property_definitions().front());
    shared->append_property_definition(
        L"Own", orvilib::PropertyType::single(orvilib::PropertyType::kInt32));
    lib->save(shared);
    return lib;
  }

  const TempDir tmp_;  // opened again before it goes, should a test leave it read-only
  // Bound to tmp_'s folder; tmp_ is declared first and so is built first.
  const fs::path& dir_ = tmp_.path();
};

TEST_F(XmlExchangeTest, ExportedFilesImportIntoAFreshLibraryAsTheyWere) {
  LibraryPtr source = catalogue();
  auto wrapper = Library::get(source);
  // The text that each import below must reproduce.
  const std::string expected = dump(source, Naming::kByKey);

  // The whole model in one file.
  const Library::XmlExportReport whole = wrapper->exportXmlFile(file("all.xml"), 0);
  ASSERT_TRUE(whole.failure.isEmpty()) << whole.failure.toUtf8();
  // Fire, Loads, Räume and Shared make four sets.
  EXPECT_EQ(whole.sets, 4u);
  LibraryPtr one = newMemoryLibrary();
  auto oneWrapper = Library::get(one);
  const Library::XmlImportReport report = oneWrapper->importXmlFile(file("all.xml"));
  ASSERT_TRUE(report.failure.isEmpty()) << report.failure.toUtf8();
  EXPECT_EQ(report.namespaces, 3u);
  EXPECT_GT(report.stored, 0u);
  EXPECT_EQ(dump(one, Naming::kByKey), expected);
  EXPECT_EQ(setNames(*oneWrapper), setNames(*wrapper)) << "indexes rebuilt by the import";

  // One file per namespace, all imported into one library, through the silent forms.
  LibraryPtr parts = newMemoryLibrary();
  auto partsWrapper = Library::get(parts);
  // Index k selects the k-th namespace in name order.
  for (unsigned k = 1; k <= 3; ++k) {
    const std::string name = "ns" + std::to_string(k) + ".xml";
    wrapper->exportToXml(file(name), k);
    EXPECT_GT(partsWrapper->importFromXml(file(name), false, nullptr), 0u) << name;
  }
  // The count covers namespaces with sets in the library after the import, so a file already
  // imported still gives 3 here.
  EXPECT_EQ(partsWrapper->importFromXml(file("ns3.xml"), false, nullptr), 3u)
      << "imported again: kept";
  EXPECT_EQ(dump(parts, Naming::kByKey), expected);
}

TEST_F(XmlExchangeTest, IndexSelectsTheSetsOfOneNamespaceAndOutOfRangeExportsEverything) {
  auto wrapper = Library::get(catalogue());
  wrapper->exportToXml(file("0.xml"), 0);
  wrapper->exportToXml(file("4.xml"), 4);
  // ~0u is the largest unsigned index; like 4, it lies past the three namespaces.
  wrapper->exportToXml(file("max.xml"), ~0u);
  const std::string all = readFile(at("0.xml"));
  // rfind at position 0 checks that the file starts with the declaration, the root and a
  // tab-indented child.
  EXPECT_EQ(all.rfind("<?xml version=\"1.0\"?>\n<VodiZudez>\n\t<", 0), 0u) << all.substr(0, 80);
  EXPECT_EQ(readFile(at("4.xml")), all);
  EXPECT_EQ(readFile(at("max.xml")), all);

  // In namespace-name order: Acme, Büro, Zeta.
  const std::vector<std::vector<std::string>> expected = {
      {"Acme|Fire", "Acme|Loads"}, {"B\xC3\xBCro|R\xC3\xA4ume"}, {"Zeta|Shared"}};
  for (unsigned k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    const std::string name = std::to_string(k) + ".xml";
    const Library::XmlExportReport written = wrapper->exportXmlFile(file(name), k);
    EXPECT_EQ(written.sets, expected[k - 1].size());
    auto target = Library::get(newMemoryLibrary());
    // Each file yields one namespace with sets, even the third, which also brings Acme for its
    // definition.
    EXPECT_EQ(target->importFromXml(file(name), false, nullptr), 1u);
    EXPECT_EQ(setNames(*target), expected[k - 1]);
  }
  // A set brings what it uses: Zeta's set its definition of Acme (and so that namespace).
  auto zeta = Library::get(newMemoryLibrary());
  zeta->importFromXml(file("3.xml"), false, nullptr);
  EXPECT_TRUE(zeta->propertyDefinition(PropertyKey(L"Acme", L"Rating")));
}

TEST_F(XmlExchangeTest, RootMustBeNamedExactlyVodiZudezOrBimproj) {
  Library::get(catalogue())->exportToXml(file("model.xml"), 0);
  const std::string text = readFile(at("model.xml"));
  struct Case {
    const char* root;
    bool imports;
  } cases[] = {{"VodiZudez", true},
               {"bimproj", true},
               {"vodizudez", false},
               {"BIMPROJ", false},
               {"library", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root);
    std::string renamed = text;
    // Renames the first opening and closing root tags; 9 is the length of "VodiZudez".
    for (const std::string tag : {"<VodiZudez>", "</VodiZudez>"}) {
      std::string to = tag;
      to.replace(tag.find("VodiZudez"), 9, c.root);
      renamed.replace(renamed.find(tag), tag.size(), to);
    }
    writeFile(at("renamed.xml"), renamed);
    LibraryPtr lib = newMemoryLibrary();
    auto wrapper = Library::get(lib);
    const std::string before = dump(lib);
    // The whole model gives 3 for an accepted root and 0 for a refused one.
    EXPECT_EQ(wrapper->importFromXml(file("renamed.xml"), false, nullptr), c.imports ? 3u : 0u);
    if (c.imports) continue;
    EXPECT_EQ(dump(lib), before);
    const OdString failure = wrapper->importXmlFile(file("renamed.xml")).failure;
    // The failure must name the file, the root found and the roots accepted.
    EXPECT_TRUE(has(failure, "renamed.xml") && has(failure, std::string("<") + c.root + ">") &&
                has(failure, "<VodiZudez> or <bimproj>"))
        << failure.toUtf8();
  }
}

// What another program writes: a declaration, comments before and inside the root, CRLF line
// ends, indentation with blanks, a value definition (not part of what is imported). @LINE@
// stands for the class name of drawing lines.
const char* const kForeign =
    "<?xml version=\"1.0\" encoding=\"%s\"?>\r\n"
    "<!-- exported by another program -->\r\n"
    "<bimproj>\r\n"
    "  <!-- the office's namespace -->\r\n"
    "  <PropertyNamespace name=\"B\xC3\xBCro\" label=\"Office\"/>\r\n"
    "  <EntityType name=\"@LINE@\"/>\r\n"
    "  <PropertyDefinition name=\"Fl\xC3\xA4"
    "che\" namespace=\"B\xC3\xBCro\" description=\"m\xC2\xB2\r\nnet\""
    " type.structure=\"1\" type.element=\"9\"/>\r\n"
    "  <ValueDefinition name=\"Area\" namespace=\"B\xC3\xBCro\" value_spec=\"w*h\"/>\r\n"
    "  <PropertySet name=\"R\xC3\xA4ume\" namespace=\"B\xC3\xBCro\">\r\n"
    "    <entity_types ref=\"@LINE@\"/>\r\n"
    "    <property_definitions ref=\"Fl\xC3\xA4"
    "che\" ref.namespace=\"B\xC3\xBCro\"/>\r\n"
    "  </PropertySet>\r\n"
    "</bimproj>\r\n";

std::string foreign(const char* encoding) {
  char buf[2048];
  // %s takes the encoding name in the declaration; the text stays UTF-8 here and the callers
  // convert it.
  std::snprintf(buf, sizeof buf, kForeign, encoding);
  std::string text = buf;
  // Replaces every @LINE@, which is 6 characters long, with the line class name.
  for (std::size_t at; (at = text.find("@LINE@")) != std::string::npos;)
    text.replace(at, 6, lineClass().toUtf8());
  return text;
}

// UTF-8 text (of Latin-1 characters only) as Latin-1 bytes.
std::string latin1(const std::string& utf8) {
  const OdString wide = OdString::fromUtf8(utf8);
  std::string out;
  // Each character below 256 becomes one byte of the same value, which is its Latin-1 form.
  for (int i = 0; i < wide.getLength(); ++i) out += static_cast<char>(wide.c_str()[i]);
  return out;
}

TEST_F(XmlExchangeTest, DocumentsOfOtherProgramsImportInTheirEncoding) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"UTF-8", foreign("UTF-8")},
      {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + foreign("UTF-8")},
      {"UTF-16 little endian", utf16(foreign("UTF-16"), true)},
      {"UTF-16 big endian", utf16(foreign("UTF-16"), false)},
      {"Latin-1", latin1(foreign("ISO-8859-1"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(at("foreign.xml"), c.bytes);
    LibraryPtr lib = newMemoryLibrary();
    auto wrapper = Library::get(lib);
    // Each case writes over the same file and imports it into a fresh library.
    const Library::XmlImportReport report = wrapper->importXmlFile(file("foreign.xml"));
    ASSERT_TRUE(report.failure.isEmpty()) << report.failure.toUtf8();
    EXPECT_EQ(report.namespaces, 1u);
    EXPECT_EQ(report.stored, 4u) << "namespace, entity type, definition, set; no value definition";
    const orvilib::PropertySet* set =
        wrapper->propertySet(PropertyKey(L"B\u00fcro", L"R\u00e4ume"));
    ASSERT_TRUE(set);
    ASSERT_EQ(set->property_definitions().size(), 1u);
    EXPECT_EQ(set->property_definitions().front()->name().toUtf8(),
              "Fl\xC3\xA4"
              "che");
    // XML attribute normalisation turns the CRLF inside the description into one blank between
    // "m²" and "net".
    EXPECT_EQ(set->property_definitions().front()->description().toUtf8(), "m\xC2\xB2 net")
        << "a line end in an attribute is one blank";
    ASSERT_EQ(set->entity_types().size(), 1u);
    // The entity type is named by the line class, so the set also shows up in the wrapper's line
    // list.
    EXPECT_EQ(set->entity_types().front()->name(), lineClass());
    Library::ConstSets lines;
    wrapper->propertySets(lines, OdDbLine::desc());
    EXPECT_EQ(lines.size(), 1u);
    // Value definitions are not imported.
    EXPECT_FALSE(wrapper->valueDefinition(PropertyKey(L"B\u00fcro", L"Area")));
  }
}

TEST_F(XmlExchangeTest, NamespacesWithoutSetsAreNotCounted) {
  writeFile(
      at("nosets.xml"),
      "<VodiZudez><PropertyNamespace name=\"Lonely\"/>"
      "<PropertyDefinition name=\"Alone\" namespace=\"Lonely\" type.structure=\"1\" type.element=\"9\"/>"
      "</VodiZudez>");
  LibraryPtr lib = newMemoryLibrary();
  auto wrapper = Library::get(lib);
  // 0 counts only namespaces with sets; the namespace and its definition are stored regardless.
  EXPECT_EQ(wrapper->importFromXml(file("nosets.xml"), false, nullptr), 0u);
  EXPECT_TRUE(lib->get<orvilib::PropertyNamespace>(orvilib::NameKey(L"Lonely")))
      << "imported all the same";
  EXPECT_TRUE(wrapper->propertyDefinition(PropertyKey(L"Lonely", L"Alone")));
}

TEST_F(XmlExchangeTest, AFailedImportNamesTheFileAndTheCauseAndChangesNothing) {
  // A folder carries a file's name, so it cannot be read as a file.
  fs::create_directories(at("folder.xml"));
  writeFile(at("empty.xml"), "");
  // A declaration and a comment only, so no element.
  writeFile(at("comment.xml"), "<?xml version=\"1.0\"?>\n<!-- nothing else -->\n");
  // A mistake in the middle: the first set is sound, the second names a namespace nobody has.
  writeFile(
      at("refused.xml"),
      "<VodiZudez>\n<PropertyNamespace name=\"New\"/>\n<PropertySet name=\"A\" namespace=\"New\"/>\n"
      "<PropertySet name=\"B\" namespace=\"Nowhere\"/>\n<PropertySet name=\"C\" namespace=\"New\"/>\n"
      "</VodiZudez>\n");
  struct Case {
    const char* file;
    std::vector<std::string> told;  // parts of the failure text besides the file's name
    bool domainRefusal;             // the silent form passes the domain's exception on
  } cases[] = {
      {"missing.xml", {"No such file"}, false},
      {"folder.xml", {"folder"}, false},
      {"empty.xml", {"holds no XML element"}, false},
      {"comment.xml", {"holds no XML element"}, false},
      {"refused.xml", {"Nowhere", "at line 4, column 2", "nothing was imported"}, true},
  };
  LibraryPtr lib = catalogue();
  auto wrapper = Library::get(lib);
  const std::string before = dump(lib);
  const std::vector<std::string> setsBefore = setNames(*wrapper);
  // Every case must leave the catalogue as dumped before the loop.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Library::XmlImportReport report = wrapper->importXmlFile(file(c.file));
    EXPECT_TRUE(has(report.failure, (dir_ / c.file).string())) << report.failure.toUtf8();
    for (const std::string& part : c.told)
      EXPECT_TRUE(has(report.failure, part)) << report.failure.toUtf8();
    EXPECT_EQ(report.namespaces, 0u);
    EXPECT_EQ(report.stored, 0u);
    // The silent form throws for a domain refusal but returns 0 for file and parse problems.
    if (c.domainRefusal)
      EXPECT_THROW(wrapper->importFromXml(file(c.file), false, nullptr), orvilib::Exception);
    else
      EXPECT_EQ(wrapper->importFromXml(file(c.file), false, nullptr), 0u);
    EXPECT_EQ(dump(lib), before);
    EXPECT_EQ(setNames(*wrapper), setsBefore);
  }
  // An empty file name gives its own failure text.
  EXPECT_TRUE(wrapper->importXmlFile(OdString()).failure.toUtf8().find("no XML file") !=
              std::string::npos);
}

TEST_F(XmlExchangeTest, ParseErrorsAreGivenByLineAndColumnInAnyEncoding) {
  // The unquoted attribute on line 3 follows a non-ASCII name: columns count characters.
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"%s\"?>\n<VodiZudez>\n  <PropertyNamespace label=\"\xC3\x84\xC3\x84\" name=Acme/>\n"
      "</VodiZudez>\n";
  auto withEncoding = [&](const char* encoding) {
    std::string t = text;
    t.replace(t.find("%s"), 2, encoding);
    return t;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"UTF-8", withEncoding("UTF-8")},
      {"UTF-16", utf16(withEncoding("UTF-16"), true)},
      {"Latin-1", latin1(withEncoding("ISO-8859-1"))},
  };
  // The position, in characters, of the first character after "name=" on line 3.
  const std::string line3 = "  <PropertyNamespace label=\"\xC3\x84\xC3\x84\" name=";
  const std::size_t column = OdString::fromUtf8(line3).getLength() + 1;
  auto wrapper = Library::get(newMemoryLibrary());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile(at("bad.xml"), c.bytes);
    const OdString failure = wrapper->importXmlFile(file("bad.xml")).failure;
    // The message starts with "cannot read" and the full path.
    EXPECT_TRUE(has(failure, "cannot read " + (dir_ / "bad.xml").string() + ": "))
        << failure.toUtf8();
    EXPECT_TRUE(has(failure, "at line 3, column " + std::to_string(column))) << failure.toUtf8();
  }
}

TEST_F(XmlExchangeTest, AFailedExportLeavesAnExistingFileAsItWas) {
  LibraryPtr lib = catalogue();
  auto wrapper = Library::get(lib);
  const std::string old = "<old>bytes</old>\n";
  struct Case {
    const char* what;
    std::string file;
    std::function<void()> arm;
    const char* cause;
  } cases[] = {
      {"a folder that does not exist", "no/such/folder.xml", [] {}, "does not exist"},
      {"a read-only file", "readonly.xml",
       [this] {
         // Read permissions only, so the owner cannot write the file.
         fs::permissions(at("readonly.xml"), fs::perms::owner_read | fs::perms::group_read);
       },
       "read-only"},
      {"a full disk", "full.xml",
       [] { odfile::injectFault(odfile::FaultPoint::kWrite, 1, ENOSPC); }, "No space left"},
      {"a failed rename", "rename.xml",
       [] { odfile::injectFault(odfile::FaultPoint::kRename, 1, EIO); }, "Input/output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A path with a folder part points into a missing folder; only the other cases have an old
    // file to keep.
    const bool existing = c.file.find('/') == std::string::npos;
    // Each case runs through both the reporting and the silent form.
    for (bool reporting : {true, false}) {
      if (existing) {
        // Gives back write access that the read-only case removed on its previous run, so the old
        // content can be written again.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        if (fs::exists(at(c.file)))
          fs::permissions(at(c.file), fs::perms::owner_write, fs::perm_options::add);
        writeFile(at(c.file), old);
      }
      // The failure is set up just before the export.
      c.arm();
      if (reporting) {
        const Library::XmlExportReport report = wrapper->exportXmlFile(file(c.file), 0);
        EXPECT_TRUE(has(report.failure, (dir_ / c.file).string())) << report.failure.toUtf8();
        EXPECT_TRUE(has(report.failure, c.cause)) << report.failure.toUtf8();
        EXPECT_EQ(report.sets, 0u);
      } else {
        // File failures do not throw from the silent form.
        EXPECT_NO_THROW(wrapper->exportToXml(file(c.file), 0));
      }
      // The armed fault must have been used up by this export, so it cannot fire in the next one.
      EXPECT_FALSE(odfile::faultPending());
      if (existing)
        EXPECT_EQ(readFile(at(c.file)), old);
      else
        EXPECT_FALSE(fs::exists(at(c.file)));
      // No file with ".orvi-tmp." in its name may be left in the folder.
      for (const auto& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find(".orvi-tmp."), std::string::npos) << e.path();
    }
  }
}

TEST_F(XmlExchangeTest, AnExportIntoAReadOnlyFolderFailsAndNamesIt) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  auto wrapper = Library::get(catalogue());
  fs::create_directories(at("locked"));
  writeFile(at("locked/out.xml"), "kept");
  // Read and search only: files can be read, but none can be created in the folder.
  fs::permissions(at("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  const Library::XmlExportReport report = wrapper->exportXmlFile(file("locked/out.xml"), 0);
  // Access is given back before the checks, so the folder can be removed afterwards.
  fs::permissions(at("locked"), fs::perms::owner_all);
  EXPECT_TRUE(has(report.failure, at("locked/out.xml").string()) &&
              has(report.failure, "Permission denied"))
      << report.failure.toUtf8();
  EXPECT_EQ(readFile(at("locked/out.xml")), "kept");
}

TEST_F(XmlExchangeTest, AnExportTheDomainRefusesWritesNothing) {
  LibraryPtr lib = catalogue();
  NsPtr ns = saveNamespace(lib, L"Bad");
  ns->set_label(OdString(L"bell \x07"));  // no XML 1.0 text can carry it
  lib->save(ns);
  saveSet(lib, ns, L"S", {lineClass()});
  auto wrapper = Library::get(lib);
  writeFile(at("out.xml"), "kept");
  // The failure names the target file.
  const Library::XmlExportReport report = wrapper->exportXmlFile(file("out.xml"), 0);
  EXPECT_TRUE(has(report.failure, "cannot export to " + at("out.xml").string()))
      << report.failure.toUtf8();
  // The silent form passes on the domain's exception.
  EXPECT_THROW(wrapper->exportToXml(file("out.xml"), 0), orvilib::Exception);
  EXPECT_EQ(readFile(at("out.xml")), "kept");
}

}  // namespace
