// orvidb's verbs on a drawing's two libraries: list, copy, link, import, and what info shows
// of them. A shared library with a few objects is made the way a user would: a drawing,
// an XML import into its embedded library, and extract.
#include <sstream>

#include "OrvidbFixture.h"
#include "od/DbDatabase.h"

namespace {

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What list prints beside `key` ("" when the key is not listed, "?" when it has no detail).
std::string detailOf(const std::string& listing, const std::string& key) {
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("  " + key, 0) != 0) continue;
    const std::string rest = line.substr(2 + key.size());
    if (rest.empty()) return "?";
    if (rest[0] != ' ') continue;
    return rest.substr(rest.find_first_not_of(' '));
  }
  return "";
}

const char* const kSharedXml = R"(<library>
  <meta><Unit>Millimeter</Unit></meta>
  <MaterialType name="Timber"/>
  <Material name="Oak" type="Timber" description="European oak"/>
  <Material name="Pine" type="Timber"/>
  <Composition name="Timber wall">
    <plies material="Oak" thickness="20" function="4"/>
    <plies material="Pine" thickness="100" function="1"/>
  </Composition>
  <ProfileStandard name="EN 10365"/>
  <ProfileName name="IPE" standard="EN 10365"/>
  <IShapeProfile profile_name="IPE" profile_name.standard="EN 10365" size="200" overall_width="100" overall_depth="200"/>
  <PropertyNamespace name="Fire"/>
  <PropertySet name="Rating" namespace="Fire"/>
</library>
)";

class DocLibTest : public OrvidbTest {
 protected:
  void write(const std::string& name, const std::string& content) {
    std::ofstream(path(name)) << content;
  }

  // A library file holding the objects of `xml`, made from a scratch drawing.
  std::string sharedLibrary(const std::string& name, const std::string& xml = kSharedXml) {
    const std::string drawing = path(name + ".odb"), file = path(name);
    write(name + ".xml", xml);
    EXPECT_EQ(orvidb("new " + drawing).status, 0);
    Result imported = orvidb("import " + drawing + " " + path(name + ".xml"));
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(orvidb("extract " + drawing + " " + file).status, 0);
    fs::remove(drawing);
    return file;
  }

  // A new drawing whose secondary library is `shared`.
  std::string drawingWithSecondary(const std::string& name, const std::string& shared) {
    const std::string file = path(name);
    EXPECT_EQ(orvidb("new " + file).status, 0);
    Result linked = orvidb("link " + file + " --secondary " + shared);
    EXPECT_EQ(linked.status, 0) << linked.err;
    return file;
  }
};

TEST_F(DocLibTest, CopyTakesAnObjectFromTheSecondaryOnceAndListShowsItsKey) {
  const std::string shared = sharedLibrary("shared.orvilib");
  const std::string d = drawingWithSecondary("d.odb", shared);
  struct Case {
    const char* type;
    const char* key;
    const char* detail;  // what list shows beside the key
  } cases[] = {
      {"materials", "Oak", "type Timber"},
      {"compositions", "Timber wall", "2 plies, 120 thick"},
      {"profiles", "EN 10365|IPE|200", "IShapeProfile"},
      {"sets", "Fire|Rating", "0 property and 0 value definitions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Result secondary = orvidb("list " + d + " " + c.type + " --secondary");
    ASSERT_EQ(secondary.status, 0) << secondary.err;
    EXPECT_TRUE(has(secondary.out, "of the secondary library (" + shared + ")")) << secondary.out;
    EXPECT_EQ(detailOf(secondary.out, c.key), c.detail) << secondary.out;
    EXPECT_EQ(detailOf(orvidb("list " + d + " " + c.type).out, c.key), "");

    const std::string bytes = slurp(d);
    Result copied = orvidb("copy " + d + " " + c.type + " '" + c.key + "'");
    ASSERT_EQ(copied.status, 0) << copied.err;
    EXPECT_TRUE(has(copied.out, "copied")) << copied.out;
    EXPECT_NE(slurp(d), bytes);  // saved
    Result primary = orvidb("list " + d + " " + c.type);
    EXPECT_EQ(detailOf(primary.out, c.key), c.detail) << primary.out;

    const std::string saved = slurp(d);
    Result again = orvidb("copy " + d + " " + c.type + " '" + c.key + "'");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(has(again.out, "is in the primary library already: nothing copied")) << again.out;
    EXPECT_EQ(slurp(d), saved);  // nothing to save
  }
  // What the copies referred to came along: the composition's materials, the set's namespace.
  Result materials = orvidb("list " + d + " material");
  EXPECT_TRUE(has(materials.out, ": 2")) << materials.out;
  EXPECT_EQ(detailOf(orvidb("list " + d + " namespace").out, "Fire"), "?");
  // Units are in every new library: nothing to copy.
  EXPECT_TRUE(has(orvidb("copy " + d + " units mm").out, "already"));
}

TEST_F(DocLibTest, AProfileKeyIsResolvedInEachLibraryOnItsOwn) {
  // The primary's first profile name is HEA, the secondary's IPE: the same size under the
  // same profile-name id in each library, yet different profiles.
  const std::string shared = sharedLibrary("shared.orvilib");
  const std::string d = drawingWithSecondary("d.odb", shared);
  write("hea.xml",
        R"(<library><ProfileStandard name="EN 10365"/><ProfileName name="HEA" standard="EN 10365"/>
    <IShapeProfile profile_name="HEA" profile_name.standard="EN 10365" size="200"/></library>)");
  ASSERT_EQ(orvidb("import " + d + " " + path("hea.xml")).status, 0);
  Result copied = orvidb("copy " + d + " profiles 'EN 10365|IPE|200'");
  ASSERT_EQ(copied.status, 0) << copied.err;
  EXPECT_TRUE(has(copied.out, "copied")) << copied.out;
  Result listed = orvidb("list " + d + " profiles");
  EXPECT_TRUE(has(listed.out, ": 2")) << listed.out;
  EXPECT_EQ(detailOf(listed.out, "EN 10365|HEA|200"), "IShapeProfile") << listed.out;
  EXPECT_EQ(detailOf(listed.out, "EN 10365|IPE|200"), "IShapeProfile") << listed.out;
}

TEST_F(DocLibTest, MistakesLeaveTheDrawingAsItWas) {
  const std::string shared = sharedLibrary("shared.orvilib");
  const std::string d = drawingWithSecondary("d.odb", shared);
  const std::string lone = path("lone.odb");
  ASSERT_EQ(orvidb("new " + lone).status, 0);
  write("text.orvilib", "not a library\n");
  write("bad.xml", "<library><Material name=\"X\"");
  write("dangling.xml", "<library><Material name=\"X\" type=\"Nowhere\"/></library>");
  struct Case {
    std::string args;
    const char* message;
  } cases[] = {
      {"list " + d + " bogus", "unknown type 'bogus' (one of: materials, compositions, profiles"},
      {"copy " + d + " bogus Oak", "unknown type 'bogus'"},
      {"copy " + d + " materials Nope",
       "no material \"Nope\" in the primary library or the secondary library"},
      {"copy " + lone + " materials Oak", "(and no secondary library is open)"},
      {"copy " + d + " profiles IPE", "a profile key is NAME|SIZE or STANDARD|NAME|SIZE"},
      {"copy " + d + " sets Rating", "a property set key is NAMESPACE|NAME"},
      {"copy " + d + " materials ''", "an empty key names nothing"},
      {"list " + lone + " materials --secondary", "has no secondary library open"},
      {"link " + d, "exactly one of"},
      {"link " + d + " --embed --close-secondary", "exactly one of"},
      {"link " + d + " --external " + path("missing.orvilib"), "no library file"},
      {"link " + d + " --secondary " + path("missing.orvilib"), "no library file"},
      {"link " + d + " --external " + path("text.orvilib"), "library error"},
      {"link " + d + " --secondary " + path("text.orvilib"), "it is not a library"},
      {"import " + d + " " + path("bad.xml"), "cannot read"},
      {"import " + d + " " + path("dangling.xml"), "unknown reference"},
  };
  const std::string before = slurp(d), loneBefore = slurp(lone);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = orvidb(c.args);
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(has(r.err, c.message)) << r.err;
    EXPECT_EQ(slurp(d), before);
    EXPECT_EQ(slurp(lone), loneBefore);
  }
  EXPECT_FALSE(fs::exists(path("missing.orvilib")));
  EXPECT_EQ(slurp(path("text.orvilib")), "not a library\n");
}

TEST_F(DocLibTest, ASecondaryFileThatCannotBeOpenedIsReportedByTheReactor) {
  struct Case {
    const char* name;
    void (*spoil)(const std::string& file);
    const char* notification;
  } cases[] = {
      {"missing", [](const std::string& f) { fs::remove(f); }, "was not found"},
      {"not a library",
       [](const std::string& f) { std::ofstream(f, std::ios::trunc) << "garbage"; },
       "is not a library that can be opened"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shared = sharedLibrary("shared.orvilib");
    const std::string d = drawingWithSecondary("d.odb", shared);
    c.spoil(shared);
    Result info = orvidb("info " + d);
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(has(
        info.err, "warning: secondary library file " + shared + " of " + d + " " + c.notification))
        << info.err;
    EXPECT_TRUE(has(info.out, "secondary      " + shared)) << info.out;  // still recorded
    EXPECT_TRUE(has(info.out, "secondary library  none open")) << info.out;
    fs::remove(d);
  }
  // A drawing that records no secondary library hears nothing.
  ASSERT_EQ(orvidb("new " + path("quiet.odb")).status, 0);
  EXPECT_EQ(orvidb("info " + path("quiet.odb")).err, "");
}

TEST_F(DocLibTest, LinkRoundTripIsVisibleInInfo) {
  const std::string shared = sharedLibrary("shared.orvilib");
  const std::string external =
      sharedLibrary("external.orvilib", "<library><Material name=\"Steel\"/></library>");
  const std::string d = drawingWithSecondary("d.odb", shared);
  ASSERT_EQ(orvidb("copy " + d + " materials Oak").status, 0);

  // To the shared file: the drawing's objects go into it, and the drawing uses its cached copy.
  Result linked = orvidb("link " + d + " --external " + external);
  ASSERT_EQ(linked.status, 0) << linked.err;
  EXPECT_TRUE(
      has(linked.out, "primary library: external " + external + " (recorded as external.orvilib)"))
      << linked.out;
  Result info = orvidb("info " + d);
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_TRUE(has(info.out, "primary        external external.orvilib")) << info.out;
  EXPECT_TRUE(has(info.out, "cache          " + external + " (in memory, with its base snapshot)"))
      << info.out;
  EXPECT_TRUE(has(info.out, "file           cached copy of " + external)) << info.out;
  EXPECT_TRUE(has(info.out, "secondary      " + shared)) << info.out;
  EXPECT_TRUE(has(info.out, "file           " + shared)) << info.out;
  EXPECT_TRUE(has(orvidb("list " + d + " materials").out, ": 2"));  // Steel and Oak
  EXPECT_TRUE(has(orvidb("link " + d + " --external " + external).out, "nothing changed"));

  // A copy into the cached primary is merged into the shared file.
  Result copied = orvidb("copy " + d + " materials Pine");
  ASSERT_EQ(copied.status, 0) << copied.err;
  EXPECT_TRUE(has(copied.out, "merged into the shared library " + external)) << copied.out;
  const std::string reader = drawingWithSecondary("reader.odb", external);
  Result inFile = orvidb("list " + reader + " materials --secondary");
  EXPECT_TRUE(has(inFile.out, ": 3")) << inFile.out;  // Steel, Oak (from the link) and Pine
  EXPECT_EQ(detailOf(inFile.out, "Pine"), "type Timber") << inFile.out;

  // Back to an embedded library, which takes the cached copy's objects.
  Result embedded = orvidb("link " + d + " --embed");
  ASSERT_EQ(embedded.status, 0) << embedded.err;
  EXPECT_TRUE(has(embedded.out, "primary library: embedded in the drawing")) << embedded.out;
  info = orvidb("info " + d);
  EXPECT_TRUE(has(info.out, "primary        embedded, image ")) << info.out;
  EXPECT_FALSE(has(info.out, "cache ")) << info.out;
  EXPECT_TRUE(has(info.out, "file           embedded in the drawing")) << info.out;
  // The settings of the library it replaced came along with the objects.
  EXPECT_TRUE(has(info.out, "locale         en")) << info.out;
  EXPECT_TRUE(has(info.out, "default units  LENGTH mm, AREA m^2, VOLUME m^3, MASS kg")) << info.out;
  Result materials = orvidb("list " + d + " materials");
  EXPECT_TRUE(has(materials.out, ": 3")) << materials.out;
  EXPECT_TRUE(has(orvidb("link " + d + " --embed").out, "nothing changed"));

  // Without its secondary library.
  Result closed = orvidb("link " + d + " --close-secondary");
  ASSERT_EQ(closed.status, 0) << closed.err;
  EXPECT_TRUE(has(closed.out, "secondary library " + shared + " closed")) << closed.out;
  info = orvidb("info " + d);
  EXPECT_TRUE(has(info.out, "secondary      none recorded")) << info.out;
  EXPECT_TRUE(has(info.out, "secondary library  none open")) << info.out;
  EXPECT_TRUE(has(orvidb("link " + d + " --close-secondary").out, "nothing changed"));
}

TEST_F(DocLibTest, AnExternalPrimaryWhoseFileIsGoneTakesNoCopies) {
  const std::string shared = sharedLibrary("shared.orvilib");
  const std::string external =
      sharedLibrary("external.orvilib", "<library><Material name=\"Steel\"/></library>");
  const std::string d = drawingWithSecondary("d.odb", shared);
  ASSERT_EQ(orvidb("link " + d + " --external " + external).status, 0);
  fs::remove(external);
  Result info = orvidb("info " + d);
  EXPECT_TRUE(has(info.out, "cache          none (the library file was not found)")) << info.out;
  EXPECT_TRUE(has(info.out, "primary library  not available")) << info.out;
  const std::string before = slurp(d);
  Result copy = orvidb("copy " + d + " materials Oak");
  EXPECT_NE(copy.status, 0);
  EXPECT_TRUE(has(copy.err, "is not available: its file was not found")) << copy.err;
  EXPECT_EQ(slurp(d), before);
  // An embedded library replaces it.
  ASSERT_EQ(orvidb("link " + d + " --embed").status, 0);
  EXPECT_TRUE(has(orvidb("copy " + d + " materials Oak").out, "copied"));
}

TEST_F(DocLibTest, ADrawingOfAHostWithoutTheModuleGetsItsLibrariesOnFirstUse) {
  const std::string shared = sharedLibrary("shared.orvilib");
  const std::string bare = path("bare.odb");
  OdDbDatabase::createObject()->writeFile(OdString::fromUtf8(bare));
  Result info = orvidb("info " + bare);
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_TRUE(has(info.out, "primary library  not available")) << info.out;
  // link --secondary gives it a record and an embedded library, copy fills it.
  Result linked = orvidb("link " + bare + " --secondary " + shared);
  ASSERT_EQ(linked.status, 0) << linked.err;
  EXPECT_TRUE(has(linked.out, "it now has an embedded primary library")) << linked.out;
  Result copied = orvidb("copy " + bare + " materials Oak");
  ASSERT_EQ(copied.status, 0) << copied.err;
  EXPECT_EQ(detailOf(orvidb("list " + bare + " materials").out, "Oak"), "type Timber");
}

TEST_F(DocLibTest, AnEmptyEmbeddedImageTakesNoCopiesUntilLinkEmbedMakesALibrary) {
  const std::string shared = sharedLibrary("shared.orvilib");
  const std::string bare = path("bare.odb");
  OdDbDatabase::createObject()->writeFile(OdString::fromUtf8(bare));
  ASSERT_EQ(orvidb("tags " + bare + " --set a").status, 0);  // a record, an empty image
  ASSERT_EQ(orvidb("link " + bare + " --secondary " + shared).status, 0);
  const std::string before = slurp(bare);
  Result refused = orvidb("copy " + bare + " materials Oak");
  EXPECT_NE(refused.status, 0);
  EXPECT_TRUE(has(refused.err, "holds no library (its image is empty)")) << refused.err;
  EXPECT_EQ(slurp(bare), before);

  Result embedded = orvidb("link " + bare + " --embed");
  ASSERT_EQ(embedded.status, 0) << embedded.err;
  EXPECT_TRUE(has(embedded.out, "a new library")) << embedded.out;
  Result info = orvidb("info " + bare);
  EXPECT_TRUE(has(info.out, "MaterialType             17")) << info.out;
  EXPECT_TRUE(has(info.out, "filter tags    a")) << info.out;
  EXPECT_TRUE(has(orvidb("copy " + bare + " materials Oak").out, "copied"));
}

TEST_F(DocLibTest, HelpNamesTheLibraryVerbs) {
  Result help = orvidb("--help");
  ASSERT_EQ(help.status, 0);
  for (const char* verb : {"list", "copy", "link", "import"})
    EXPECT_TRUE(has(help.out, verb)) << verb;
  Result link = orvidb("link --help");
  ASSERT_EQ(link.status, 0);
  for (const char* option : {"--external", "--embed", "--secondary", "--close-secondary"})
    EXPECT_TRUE(has(link.out, option)) << option;
}

}  // namespace
