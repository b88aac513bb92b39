// The library wrapper's import of objects of every type from an XML file: what it stores and
// keeps, that its indexes hear of it, and failures that name the file, the place and the cause
// and leave the library as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LibraryFixture.h"
#include "common/TempDir.h"
#include "ol_db/Library.h"
#include "orvilib/Composition.h"
#include "orvilib/LibraryDump.h"
#include "orvilib/Material.h"

namespace {

using ol_db::Library;
using ol_db::PropertyKey;
using orvilib::Material;
using orvilib::NameKey;

bool has(const OdString& text, const std::string& part) {
  return text.toUtf8().find(part) != std::string::npos;
}

// A library that holds Oak (described "old") and a property set Fire|Doors.
LibraryPtr libraryWithOak() {
  LibraryPtr lib = newMemoryLibrary();
  ZrSmartPtr<Material> oak = Material::create(L"Oak");
  oak->set_description(L"old");
  lib->save(oak);
  saveSet(lib, saveNamespace(lib, L"Fire"), L"Doors", {lineClass()}, {L"Rating"});
  return lib;
}

// Oak again, a new material, a composition of both and a property set for lines.
std::string objects() {
  return "<library>\n"
         "  <Material name=\"Oak\" description=\"new\"/>\n"
         "  <Material name=\"Birch\"/>\n"
         "  <Composition name=\"Wall\"><plies material=\"Oak\" thickness=\"20\" function=\"1\"/>"
         "<plies material=\"Birch\" thickness=\"10\" function=\"1\"/></Composition>\n"
         "  <PropertyNamespace name=\"Acoustics\"/>\n"
         "  <PropertySet name=\"Walls\" namespace=\"Acoustics\"><entity_types ref=\"" +
         lineClass().toUtf8() + "\"/></PropertySet>\n</library>\n";
}

TEST(XmlObjectImportTest, ObjectsOfEveryTypeAreStoredAndTheIndexesHearOfThem) {
  const TempDir dir;
  const OdString path = OdString::fromUtf8(dir.write("objects.xml", objects()));
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replacing" : "keeping");
    LibraryPtr lib = libraryWithOak();
    auto wrapper = Library::get(lib);
    const std::uint64_t generation = wrapper->generation();
    std::size_t told = 0;
    const Library::XmlObjectImportReport report =
        wrapper->importObjectsXmlFile(path, replace, [&told] { ++told; });
    ASSERT_TRUE(report.failure.isEmpty()) << report.failure.toUtf8();
    // Birch, Wall, Acoustics, Walls (and the entity type the set names); Oak when replaced.
    EXPECT_EQ(report.kept, replace ? 0u : 1u);
    EXPECT_EQ(told, report.stored);
    EXPECT_EQ(lib->get<Material>(NameKey(L"Oak"))->description(),
              OdString(replace ? L"new" : L"old"));
    ASSERT_TRUE(lib->get<orvilib::Composition>(NameKey(L"Wall")));
    EXPECT_EQ(lib->get<orvilib::Composition>(NameKey(L"Wall"))->plies().size(), 2u);
    // The wrapper's own lists, and not only the library, know the new set.
    EXPECT_GT(wrapper->generation(), generation);
    EXPECT_TRUE(wrapper->propertySet(PropertyKey(L"Acoustics", L"Walls")));
    EXPECT_TRUE(wrapper->propertySet(PropertyKey(L"Fire", L"Doors")));
    if (replace) continue;
    // The same file again: every element names an object the library holds now.
    const Library::XmlObjectImportReport again = wrapper->importObjectsXmlFile(path, false);
    ASSERT_TRUE(again.failure.isEmpty()) << again.failure.toUtf8();
    EXPECT_EQ(again.stored, 0u);
    EXPECT_EQ(again.kept, report.stored + report.kept);
  }
}

TEST(XmlObjectImportTest, AFailedImportNamesTheFilePlaceAndCauseAndChangesNothing) {
  const TempDir dir;
  dir.write("folder.xml/inside", "");
  const struct Case {
    const char* file;
    std::string bytes;              // written unless empty and named missing
    std::vector<std::string> told;  // parts of the failure besides the file's name
  } cases[] = {
      {"missing.xml", "", {"cannot read", "No such file"}},
      {"folder.xml", "", {"cannot read", "it is a folder, not an XML file"}},
      {"empty.xml", "", {"holds no XML element"}},
      {"comment.xml", "<?xml version=\"1.0\"?>\n<!-- no element -->\n", {"holds no XML element"}},
      {"malformed.xml",
       "<library>\n  <Material name=Birch/>\n</library>\n",
       {"cannot read", "at line 2, column 18"}},
      {"dtd.xml",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE library [<!ENTITY b \"Birch\">]>\n"
       "<library><Material name=\"&b;\"/></library>\n",
       {"declares a DTD", "nothing was imported"}},
      // The sound element before the faulty one is not stored either.
      {"unknown.xml",
       "<library>\n<Material name=\"Birch\"/>\n<Gizmo name=\"x\"/>\n</library>\n",
       {"XML element <Gizmo name=\"x\"> at line 3, column 2", "not an object element",
        "nothing was imported"}},
      {"dangling.xml",
       "<library>\n<Material name=\"Birch\"/>\n  <Composition name=\"Wall\"><plies material=\"Nowhere\""
       " thickness=\"1\" function=\"1\"/></Composition>\n</library>\n",
       {"at line 3", "unknown reference", "nothing was imported"}},
  };
  LibraryPtr lib = libraryWithOak();
  auto wrapper = Library::get(lib);
  const std::string before = orvilib_test::dump(lib);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (std::string(c.file) != "missing.xml" && std::string(c.file) != "folder.xml")
      dir.write(c.file, c.bytes);
    const Library::XmlObjectImportReport report =
        wrapper->importObjectsXmlFile(OdString::fromUtf8(dir / c.file), true);
    EXPECT_TRUE(has(report.failure, dir / c.file)) << report.failure.toUtf8();
    for (const std::string& part : c.told)
      EXPECT_TRUE(has(report.failure, part)) << report.failure.toUtf8();
    EXPECT_EQ(report.stored, 0u);
    EXPECT_EQ(orvilib_test::dump(lib), before);
    EXPECT_FALSE(lib->get<Material>(NameKey(L"Birch")));
  }
  EXPECT_TRUE(has(wrapper->importObjectsXmlFile(OdString(), false).failure, "no XML file"));
}

TEST(XmlObjectImportTest, BothImportsSayTheSameAboutTheSameFile) {
  // One reader serves the property model's import and the objects': a fault of the file is
  // told alike, whichever reads it.
  const TempDir dir;
  const std::string files[] = {
      dir.write("malformed.xml", "<VodiZudez>\n  <PropertyNamespace name=Acme/>\n</VodiZudez>\n"),
      dir.write("dtd.xml",
                "<!DOCTYPE VodiZudez [<!ENTITY a \"Acme\">]>\n"
                "<VodiZudez><PropertyNamespace name=\"&a;\"/></VodiZudez>\n"),
      dir.write("refused.xml",
                "<VodiZudez>\n<PropertySet name=\"B\" namespace=\"Nowhere\"/>\n</VodiZudez>\n"),
      dir / "missing.xml"};
  auto wrapper = Library::get(newMemoryLibrary());
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    const OdString model = wrapper->importXmlFile(OdString::fromUtf8(f)).failure;
    EXPECT_FALSE(model.isEmpty());
    EXPECT_EQ(wrapper->importObjectsXmlFile(OdString::fromUtf8(f), false).failure, model);
  }
}

}  // namespace
