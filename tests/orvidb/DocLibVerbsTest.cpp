// orvidb's verbs on a drawing's two libraries: list, copy, link, import, and what info shows
// of them. A shared library with a few objects is made the way a user would: a drawing,
// an XML import into its embedded library, and extract.
#include <sqlite3.h>
#include <unistd.h>

#include <sys/wait.h>

#include <map>
#include <sstream>

#include "OrvidbFixture.h"
#include "od/DbDatabase.h"

namespace {

// A plain substring test, used for every output check in this file.
bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// What list prints beside `key` ("" when the key is not listed, "?" when it has no detail).
std::string detailOf(const std::string& listing, const std::string& key) {
  // List output puts each entry on its own line: two spaces, then the key, then optionally spaces
  // and a detail.
  std::istringstream in(listing);
  for (std::string line; std::getline(in, line);) {
    // rfind with position 0 only matches at the start of the line, so this is a prefix test.
    if (line.rfind("  " + key, 0) != 0) continue;
    const std::string rest = line.substr(2 + key.size());
    if (rest.empty()) return "?";
    // Skips lines where the key is only the start of a longer key. For example, "  Oaken ..." does
    // not match the key "Oak".
    if (rest[0] != ' ') continue;
    // For the line "  Oak   type Timber", rest is "   type Timber" and the result is "type
    // Timber".
    return rest.substr(rest.find_first_not_of(' '));
  }
  return "";
}

// The plies are 20 mm and 100 mm, which list reports as "2 plies, 120 mm thick". The profile's key
// is EN 10365|IPE|200, and the set's key is Fire|Rating.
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

// The reference libraries the build ships, the default secondary libraries of orvidb's own
// support folder (support/ beside bin/).
const std::string kDefaultMetric = ORVI_BINARY_DIR "/support/Support/metric.orvilib";
const std::string kDefaultImperial = ORVI_BINARY_DIR "/support/Support/imperial.orvilib";

// Builds libraries and drawings only through orvidb's own verbs, as a user would. Every file lives
// in the fixture's directory.
class DocLibTest : public OrvidbTest {
 protected:
  void write(const std::string& name, const std::string& content) {
    std::ofstream(path(name)) << content;
  }

  // A library file holding the objects of `xml`, made from a scratch drawing.
  std::string sharedLibrary(const std::string& name, const std::string& xml = kSharedXml) {
    // The library is made by three steps: new, then import into the embedded library, then
    // extract. The scratch drawing is then removed, so only the library file remains.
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
    // Links the shared file as the secondary and fails the test if link does not exit with 0.
    const std::string file = path(name);
    EXPECT_EQ(orvidb("new " + file).status, 0);
    Result linked = orvidb("link " + file + " --secondary " + shared);
    EXPECT_EQ(linked.status, 0) << linked.err;
    return file;
  }
};

// For each type, the test checks five things. The key is listed in the secondary but not the
// primary. Copy changes the drawing. The primary then lists the key with the same detail. A second
// copy reports that the object is already there and leaves the bytes alone.
TEST_F(DocLibTest, CopyTakesAnObjectFromTheSecondaryOnceAndListShowsItsKey) {
  const std::string shared = sharedLibrary("shared.orvilib");
  const std::string d = drawingWithSecondary("d.odb", shared);
  struct Case {
    const char* type;
    const char* key;
    const char* detail;  // what list shows beside the key
  } cases[] = {
      {"materials", "Oak", "type Timber"},
      {"Compositions", "Timber wall", "2 plies, 120 mm thick"},  // type names in any letter case
      {"PROFILE", "EN 10365|IPE|200", "IShapeProfile, overall_width 100 mm, overall_depth 200 mm"},
      {"sets", "Fire|Rating", "for no entity type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Result secondary = orvidb("list " + d + " " + c.type + " --secondary");
    ASSERT_EQ(secondary.status, 0) << secondary.err;
    EXPECT_TRUE(has(secondary.out, "of the secondary library (" + shared + ")")) << secondary.out;
    EXPECT_EQ(detailOf(secondary.out, c.key), c.detail) << secondary.out;
    // An empty detail means the key does not appear in the primary's listing at all before the
    // copy.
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
  // Two materials are present: Oak, copied directly, and Pine, which came in with the
  // composition's plies.
  EXPECT_TRUE(has(materials.out, ": 2")) << materials.out;
  // "?" means Fire is listed but has no detail. It arrived with the copied property set.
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
  // HEA is imported first, so it takes the primary's first profile-name id, the same id IPE has in
  // the secondary.
  ASSERT_EQ(orvidb("import " + d + " " + path("hea.xml")).status, 0);
  Result copied = orvidb("copy " + d + " profiles 'EN 10365|IPE|200'");
  ASSERT_EQ(copied.status, 0) << copied.err;
  EXPECT_TRUE(has(copied.out, "copied")) << copied.out;
  Result listed = orvidb("list " + d + " profiles");
  // Two profiles are listed. HEA keeps its own 0 mm sizes (none were given in its XML), and IPE
  // keeps its 100 mm by 200 mm. The copy did not confuse the two under the shared id.
  EXPECT_TRUE(has(listed.out, ": 2")) << listed.out;
  EXPECT_EQ(detailOf(listed.out, "EN 10365|HEA|200"),
            "IShapeProfile, overall_width 0 mm, overall_depth 0 mm")
      << listed.out;
  EXPECT_EQ(detailOf(listed.out, "EN 10365|IPE|200"),
            "IShapeProfile, overall_width 100 mm, overall_depth 200 mm")
      << listed.out;
}

TEST_F(DocLibTest, MistakesLeaveTheDrawingAsItWas) {
  const std::string shared = sharedLibrary("shared.orvilib");
  const std::string d = drawingWithSecondary("d.odb", shared);
  // A drawing without any secondary library: no support folder, so no default one either.
  const std::string lone = path("lone.odb");
  fs::create_directories(path("no-support"));
  // Pointing --support at an empty folder means no default secondary library can open for the
  // drawing lone.
  const std::string bare = "--support " + path("no-support") + " ";
  ASSERT_EQ(orvidb(bare + "new " + lone).status, 0);
  write("text.orvilib", "not a library\n");
  write("bad.xml", "<library><Material name=\"X\"");
  write("dangling.xml", "<library><Material name=\"X\" type=\"Nowhere\"/></library>");
  // Each is refused as a whole: the sound element before the faulty one is not stored.
  write("unnamed.xml", "<library><Tag name=\"a\"/><Material name=\"\"/></library>");
  write("furlong.xml", "<library><meta><Unit>Furlong</Unit></meta><Tag name=\"a\"/></library>");
  // The material name holds a byte that the expected message reports as invalid UTF-8.
  write("latin1.xml", "<library><Tag name=\"a\"/><Material name=\"Eiche ge\xF6lt\"/></library>");
  struct Case {
    std::string args;
    std::string message;
  } cases[] = {
      {"list " + d + " bogus", "unknown type 'bogus' (one of: materials, compositions, profiles"},
      {"copy " + d + " bogus Oak", "unknown type 'bogus'"},
      {"copy " + d + " materials Nope",
       "no material \"Nope\" in the primary library or the secondary library"},
      {bare + "copy " + lone + " materials Oak", "(and no secondary library is open)"},
      {"copy " + d + " profiles IPE", "a profile key is NAME|SIZE or STANDARD|NAME|SIZE"},
      {"copy " + d + " sets Rating", "a property set key is NAMESPACE|NAME"},
      {"copy " + d + " materials ''", "an empty key names nothing"},
      {bare + "list " + lone + " materials --secondary", "has no secondary library open"},
      {"link " + d, "exactly one of"},
      {"link " + d + " --embed --close-secondary", "exactly one of"},
      {"link " + d + " --external " + path("missing.orvilib"), "(--create makes a new one)"},
      {"link " + d + " --secondary " + path("missing.orvilib"), "(--create makes a new one)"},
      {"link " + d + " --external " + path("text.orvilib"),
       "cannot use " + path("text.orvilib") + " as the primary library of " + d},
      {"link " + d + " --secondary " + path("text.orvilib"), "is not a library that can be opened"},
      {"link " + d + " --embed --create", "--create goes with --external PATH or --secondary PATH"},
      {"import " + d + " " + path("bad.xml"), "cannot read " + path("bad.xml") + ": "},
      {"import " + d + " " + path("bad.xml"), " at line 1, column "},
      {"import " + d + " " + path("dangling.xml"), "unknown reference"},
      {"import " + d + " " + path("missing.xml"),
       "cannot read " + path("missing.xml") + ": No such file"},
      {"import " + d + " " + dir_.string(),
       "cannot read " + dir_.string() + ": it is a folder, not an XML file"},
      // What could not be read back the way it was written.
      {"import " + d + " " + path("unnamed.xml"),
       "cannot import " + path("unnamed.xml") +
           ": XML element <Material name=\"\"> at line 1, column 26: "},
      {"import " + d + " " + path("unnamed.xml"), "attribute \"name\" is empty"},
      {"import " + d + " " + path("furlong.xml"), "XML element <Unit> at line 1, column 17: "},
      {"import " + d + " " + path("furlong.xml"), "unknown unit \"Furlong\""},
      {"import " + d + " " + path("latin1.xml"), "attribute \"name\" is not valid UTF-8"},
  };
  // Every case must exit non-zero, print its message, and leave both drawings byte for byte as
  // they were.
  const std::string before = slurp(d), loneBefore = slurp(lone);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = orvidb(c.args);
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(has(r.err, c.message)) << r.err;
    EXPECT_EQ(slurp(d), before);
    EXPECT_EQ(slurp(lone), loneBefore);
  }
  // The refused links with no --create made no file. The text file named as a library was left
  // unwritten.
  EXPECT_FALSE(fs::exists(path("missing.orvilib")));
  EXPECT_EQ(slurp(path("text.orvilib")), "not a library\n");
}

TEST_F(DocLibTest, ASecondaryFileThatCannotBeOpenedIsReportedByTheReactor) {
  fs::create_directories(path("no-support"));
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
    // The file is spoiled after linking, so the drawing still records a path whose file is now
    // gone or broken.
    c.spoil(shared);
    Result info = orvidb("info " + d);
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(has(
        info.err, "warning: secondary library file " + shared + " of " + d + " " + c.notification))
        << info.err;
    // The broken file's path stays recorded in the drawing, even though the default library is
    // what opens.
    EXPECT_TRUE(has(info.out, "secondary      " + shared)) << info.out;  // still recorded
    // The default library stands in for it; without one, none is open.
    EXPECT_TRUE(has(info.out, "secondary library\n  file           " + kDefaultMetric)) << info.out;
    // With an empty support folder there is no default to fall back on, so no secondary library
    // opens.
    Result bare = orvidb("--support " + path("no-support") + " info " + d);
    EXPECT_TRUE(has(bare.err, "warning: secondary library file " + shared)) << bare.err;
    EXPECT_TRUE(has(bare.out, "secondary library  none open")) << bare.out;
    // Removing the drawing lets the next case run new on the same path.
    fs::remove(d);
  }
  // A drawing that records no secondary library hears nothing, nor one that records the
  // shipped default.
  ASSERT_EQ(orvidb("--support " + path("no-support") + " new " + path("quiet.odb")).status, 0);
  // A drawing with no secondary recorded and no default available prints nothing to standard
  // error.
  EXPECT_EQ(orvidb("--support " + path("no-support") + " info " + path("quiet.odb")).err, "");
  ASSERT_EQ(orvidb("new " + path("usual.odb")).status, 0);
  EXPECT_EQ(orvidb("info " + path("usual.odb")).err, "");
}

// A file that exists is the user's, whatever it holds: link never turns it into a library.
TEST_F(DocLibTest, LinkRefusesAnExistingFileThatIsNoLibrary) {
  const std::string d = path("d.odb");
  ASSERT_EQ(orvidb("new " + d).status, 0);
  const std::string db = path("foreign.db");
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    // A real SQLite database whose only table is not a library's.
    sqlite3_exec(h, "CREATE TABLE parts(id INTEGER PRIMARY KEY)", nullptr, nullptr, nullptr);
    sqlite3_close(h);
  }
  const std::string bare = path("bare.db");
  {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(bare.c_str(), &h), SQLITE_OK);
    // VACUUM makes SQLite write a database header, so the file is a database with no tables rather
    // than an empty file.
    sqlite3_exec(h, "VACUUM", nullptr, nullptr, nullptr);
    sqlite3_close(h);
  }
  write("empty.orvilib", "");
  write("text.orvilib", "not a library\n");
  const struct Case {
    std::string file;
    const char* cause;
  } cases[] = {
      {path("empty.orvilib"), "an empty file"},
      {bare, "a database without tables"},
      {db, "not an orvilib library (another application's database)"},
      {path("text.orvilib"), "is not a database"},
  };
  // Four files, two roles, and with or without --create: sixteen runs. Each must exit 1, name the
  // cause, and leave both the file and the drawing unchanged.
  const std::string drawing = slurp(d);
  for (const Case& c : cases) {
    for (const char* option : {"--secondary", "--external"}) {
      for (const char* create : {"", " --create"}) {
        SCOPED_TRACE(c.file + " " + option + create);
        const std::string bytes = slurp(c.file);
        Result r = orvidb("link " + d + " " + option + " " + c.file + create);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(has(r.err, "cannot use " + c.file + " as the ")) << r.err;
        EXPECT_TRUE(has(r.err, c.cause)) << r.err;
        EXPECT_EQ(slurp(c.file), bytes);
        EXPECT_EQ(slurp(d), drawing);
      }
    }
  }
}

TEST_F(DocLibTest, LinkCreateMakesANewLibraryOnlyWhereThereIsNoFile) {
  for (const char* option : {"--secondary", "--external"}) {
    SCOPED_TRACE(option);
    const std::string d = path(std::string("d") + option + ".odb");
    const std::string lib = path(std::string("new") + option + ".orvilib");
    // The drawing is imperial, so the unit check below tells a library made in the drawing's units
    // apart from a millimeter default.
    ASSERT_EQ(orvidb("new " + d + " --imperial").status, 0);
    const std::string before = slurp(d);
    Result refused = orvidb("link " + d + " " + option + " " + lib);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(has(refused.err, "no library file " + lib + " (--create makes a new one)"))
        << refused.err;
    EXPECT_FALSE(fs::exists(lib));
    EXPECT_EQ(slurp(d), before);

    Result made = orvidb("link " + d + " " + option + " " + lib + " --create");
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_TRUE(has(made.out, "created the library file " + lib)) << made.out;
    ASSERT_TRUE(fs::exists(lib));
    Result info = orvidb("info " + d);
    EXPECT_EQ(info.err, "");
    // A library in the drawing's units (inches here), whichever role it has.
    EXPECT_TRUE(has(info.out, "unit           inch")) << info.out;
    EXPECT_FALSE(has(info.out, "unit           millimeter")) << info.out;

    // The second time it is there: --create opens it as it is and makes nothing.
    Result again = orvidb("link " + d + " " + option + " " + lib + " --create");
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(has(again.out, "nothing changed")) << again.out;
    EXPECT_FALSE(has(again.out, "created")) << again.out;
  }
}

// A primary that cannot be opened is reported as the secondary is: on standard error when the
// drawing is opened, in info, and by link --embed, which cannot carry its objects over.
TEST_F(DocLibTest, AnExternalPrimaryThatCannotBeOpenedIsReported) {
  struct Case {
    const char* name;
    void (*spoil)(const std::string& file);
    const char* cause;
  } cases[] = {
      {"missing", [](const std::string& f) { fs::remove(f); }, "was not found"},
      {"emptied", [](const std::string& f) { std::ofstream(f, std::ios::trunc); },
       "is not a library that can be opened (the file is empty)"},
      {"overwritten", [](const std::string& f) { std::ofstream(f, std::ios::trunc) << "garbage"; },
       "is not a library that can be opened (damaged library file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string external =
        sharedLibrary("external.orvilib", "<library><Material name=\"Steel\"/></library>");
    const std::string d = path("d.odb");
    ASSERT_EQ(orvidb("new " + d).status, 0);
    ASSERT_EQ(orvidb("link " + d + " --external " + external).status, 0);
    c.spoil(external);
    // The warning names the library file by its recorded relative name, external.orvilib, but
    // names the drawing by its full path.
    const std::string warning =
        "warning: primary library file external.orvilib of " + d + " " + c.cause;

    Result info = orvidb("info " + d);
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(has(info.err, warning)) << info.err;
    EXPECT_TRUE(
        has(info.out,
            std::string("primary library  not available: its file external.orvilib ") + c.cause))
        << info.out;
    Result list = orvidb("list " + d + " materials");
    EXPECT_NE(list.status, 0);
    EXPECT_TRUE(has(list.err, warning)) << list.err;
    // Another primary is suggested only where no file of the library is left to lose.
    Result copy = orvidb("copy " + d + " materials Oak");
    EXPECT_EQ(copy.status, 1);
    // Only a missing file gets the advice to link another primary. A damaged or emptied file is
    // instead reported as left as it is.
    const bool missing = std::string(c.name) == "missing";
    EXPECT_EQ(has(copy.err, "orvidb link --embed or --external"), missing) << copy.err;
    EXPECT_EQ(has(copy.err, "the file is left as it is"), !missing) << copy.err;

    // link --embed still succeeds, but it warns that the new embedded library carries none of the
    // unavailable library's objects.
    Result embedded = orvidb("link " + d + " --embed");
    ASSERT_EQ(embedded.status, 0) << embedded.err;
    EXPECT_TRUE(has(embedded.err, "the external primary library external.orvilib of " + d +
                                      " is not available (its file " + c.cause))
        << embedded.err;
    EXPECT_TRUE(has(embedded.err, "the new embedded library holds none of its objects"))
        << embedded.err;
    Result after = orvidb("info " + d);
    EXPECT_EQ(after.err, "");
    EXPECT_TRUE(has(after.out, "primary        embedded")) << after.out;
    fs::remove(d);
    fs::remove(external);
  }
}

// A verb that writes a file the user names never writes over the drawing or a library file
// the drawing uses, whatever path or link names it.
TEST_F(DocLibTest, VerbsThatWriteANamedFileLeaveTheDrawingAndItsLibrariesAlone) {
  const std::string team = sharedLibrary("team.orvilib");
  const std::string reference = sharedLibrary("reference.orvilib");
  // d: an external primary and a secondary; e: an embedded primary (extract's case).
  const std::string d = drawingWithSecondary("d.odb", reference);
  const Result linked = orvidb("link " + d + " --external " + team);
  ASSERT_EQ(linked.status, 0) << linked.err;
  const std::string e = drawingWithSecondary("e.odb", reference);
  fs::create_directories(path("sub"));
  // A symlink to the drawing, a symlink to the team file, and a hard link to the reference file.
  // Each reaches a protected file under a different path.
  fs::create_symlink(d, path("d-link.odb"));
  fs::create_symlink(team, path("team-link"));
  fs::create_hard_link(reference, path("reference-hard"));
  // All four files are snapshotted. Every refused case must leave each of them unchanged.
  const std::string files[] = {d, e, team, reference};
  std::map<std::string, std::string> before;
  for (const std::string& f : files) before[f] = slurp(f);

  const std::string ownD = ": it is the drawing " + d + " itself; nothing was changed";
  const std::string ownE = ": it is the drawing " + e + " itself; nothing was changed";
  const std::string primaryOfD = ": it is the external primary library of the drawing " + d;
  const std::string secondaryOfD = ": it is the secondary library of the drawing " + d;
  const std::string secondaryOfE = ": it is the secondary library of the drawing " + e;
  const struct {
    std::string args, message;
  } cases[] = {
      {"export " + d + " " + d, "cannot write " + d + ownD},
      {"export " + d + " " + path("d-link.odb"), "cannot write " + path("d-link.odb") + ownD},
      {"export " + d + " " + path("sub") + "/../team.orvilib",
       "cannot write " + path("sub") + "/../team.orvilib" + primaryOfD},
      {"export " + d + " " + path("team-link") + " --secondary",
       "cannot write " + path("team-link") + primaryOfD},
      {"export " + d + " " + path("reference-hard"),
       "cannot write " + path("reference-hard") + secondaryOfD},
      {"extract " + e + " " + e + " --force", "cannot write " + e + ownE},
      {"extract " + e + " " + path("reference-hard") + " --force",
       "cannot write " + path("reference-hard") + secondaryOfE},
      {"link " + e + " --external " + e,
       "cannot use " + e + " as the primary library of " + e + ownE},
  };
  // Each verb must exit 1 and name which of the drawing's own files the target path resolves to.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = orvidb(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, c.message)) << r.err;
    for (const std::string& f : files) EXPECT_EQ(slurp(f), before[f]) << f << " changed";
  }
  // The links are still links: no refused write replaced them with a file.
  EXPECT_TRUE(fs::is_symlink(path("d-link.odb")));
  EXPECT_TRUE(fs::is_symlink(path("team-link")));
  // Other files are written as ever.
  EXPECT_EQ(orvidb("export " + d + " " + path("sets.xml")).status, 0);
  EXPECT_EQ(orvidb("extract " + e + " " + path("copy.orvilib")).status, 0);
}

// A merge that died half-way leaves the shared file with a hot journal. The next command
// rolls it back under SQLite's lock and reads the library as it was before that merge.
TEST_F(DocLibTest, AMergeThatDiedHalfWayIsRolledBackByTheNextCommand) {
  std::ostringstream xml;
  xml << "<library>\n";
  // 3000 rows give the update enough pages that a one-page cache must spill them into the file
  // before the commit.
  for (int i = 0; i < 3000; ++i)
    xml << "<Material name=\"M" << i << "\" description=\"as it was " << i << "\"/>\n";
  xml << "</library>\n";
  const std::string team = sharedLibrary("team.orvilib", xml.str());
  const std::string b = path("b.odb");
  ASSERT_EQ(orvidb("new " + b).status, 0);
  const Result linked = orvidb("link " + b + " --external " + team);
  ASSERT_EQ(linked.status, 0) << linked.err;

  // A writer that changes every row with a page cache too small to hold the change (so that
  // pages reach the file before the commit) and ends without committing.
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  // The child changes every description inside an open transaction. It then leaves by _exit
  // without commit or close, so the journal stays behind as it would after a crash.
  if (writer == 0) {
    sqlite3* db = nullptr;
    if (sqlite3_open(team.c_str(), &db) != SQLITE_OK) ::_exit(3);
    if (sqlite3_exec(db,
                     "PRAGMA cache_size = 1; BEGIN; UPDATE \"material\" SET \"description\" = "
                     "'half-way'",
                     nullptr, nullptr, nullptr) != SQLITE_OK)
      ::_exit(4);
    ::_exit(0);  // no commit, no close: as if killed
  }
  int status = -1;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  // An exit code of 3 or 4 would mean the child's open or update failed, not that it left a
  // journal.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_TRUE(fs::exists(team + "-journal")) << "the writer left no journal";

  // The drawing's external primary is the team file, so opening it must first deal with the hot
  // journal.
  const Result list = orvidb("list " + b + " materials --json");
  ASSERT_EQ(list.status, 0) << list.err;
  // The count is accepted with or without a space after the colon.
  EXPECT_TRUE(has(list.out, "\"count\": 3000") || has(list.out, "\"count\":3000")) << list.out;
  EXPECT_FALSE(fs::exists(team + "-journal")) << "the journal was not rolled back";
  // The file is whole, and holds what it held before the merge that died.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(team.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::string check;
  // Appends the first column of each row as text, with a null read as an empty string.
  auto append = [](void* p, int, char** v, char**) {
    *static_cast<std::string*>(p) += v[0] ? v[0] : "";
    return 0;
  };
  // integrity_check yields the single row "ok" when the file is sound.
  sqlite3_exec(db, "PRAGMA integrity_check", append, &check, nullptr);
  std::string asItWas;
  sqlite3_exec(db, "SELECT count(*) FROM \"material\" WHERE \"description\" LIKE 'as it was %'",
               append, &asItWas, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(check, "ok");
  EXPECT_EQ(asItWas, "3000");
}

TEST_F(DocLibTest, ALibraryFileThatMayNotBeReadIsReportedAsSuch) {
  // Root reads files whatever their permission bits, so the test would have nothing to check.
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: permission bits do not stop reading";
  const std::string shared = sharedLibrary("shared.orvilib");
  const std::string d = drawingWithSecondary("d.odb", shared);
  const std::string e = path("e.odb");
  ASSERT_EQ(orvidb("new " + e).status, 0);
  const std::string x = path("x.odb");
  ASSERT_EQ(orvidb("new " + x).status, 0);
  ASSERT_EQ(orvidb("link " + x + " --external " + shared).status, 0);
  // The file is unreadable only for the three runs, and readable again before any check, so a
  // failed check does not leave it locked.
  fs::permissions(shared, fs::perms::none);
  Result info = orvidb("info " + d);
  Result link = orvidb("link " + e + " --secondary " + shared);
  Result external = orvidb("info " + x);
  fs::permissions(shared, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(info.status, 0) << info.err;
  EXPECT_TRUE(has(info.err, "secondary library file " + shared + " of " + d +
                                " cannot be read (permission denied)"))
      << info.err;
  EXPECT_EQ(link.status, 1);
  EXPECT_TRUE(has(link.err, "cannot use " + shared + " as the secondary library of " + e +
                                ": the file cannot be read (permission denied)"))
      << link.err;
  EXPECT_EQ(external.status, 0) << external.err;
  EXPECT_TRUE(has(external.err, "primary library file shared.orvilib of " + x +
                                    " cannot be read (permission denied)"))
      << external.err;
  EXPECT_TRUE(has(external.out,
                  "not available: its file shared.orvilib cannot be read (permission denied)"))
      << external.out;
  // None of the three runs may call the unreadable file "not a library". Permission is reported as
  // its own cause.
  for (const Result* r : {&info, &link, &external})
    EXPECT_FALSE(has(r->err, "not a library")) << r->err;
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
  // Linking the same external file again changes nothing.
  EXPECT_TRUE(has(orvidb("link " + d + " --external " + external).out, "nothing changed"));

  // A copy into the cached primary is merged into the shared file.
  Result copied = orvidb("copy " + d + " materials Pine");
  ASSERT_EQ(copied.status, 0) << copied.err;
  EXPECT_TRUE(has(copied.out, "merged into the shared library " + external)) << copied.out;
  // A separate drawing uses the external file as its secondary, so the listing shows what the
  // shared file itself now holds.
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

  // Without its secondary library: the shipped default opens in its place, and closing that
  // changes nothing (it would open again at once).
  Result closed = orvidb("link " + d + " --close-secondary");
  ASSERT_EQ(closed.status, 0) << closed.err;
  EXPECT_TRUE(has(closed.out, "secondary library " + shared + " closed")) << closed.out;
  EXPECT_TRUE(
      has(closed.out, "the default secondary library opens in its place: " + kDefaultMetric))
      << closed.out;
  info = orvidb("info " + d);
  EXPECT_TRUE(has(info.out, "secondary      none recorded (default " + kDefaultMetric + ")"))
      << info.out;
  EXPECT_TRUE(has(info.out, "secondary library\n  file           " + kDefaultMetric)) << info.out;
  // A second close finds nothing recorded, and the drawing file stays byte for byte the same.
  const std::string before = slurp(d);
  Result again = orvidb("link " + d + " --close-secondary");
  EXPECT_TRUE(has(again.out, "records no secondary library: the one open is the default one, " +
                                 kDefaultMetric + "; nothing changed"))
      << again.out;
  EXPECT_EQ(slurp(d), before);
  // Without a default either, none is open.
  fs::create_directories(path("no-support"));
  info = orvidb("--support " + path("no-support") + " info " + d);
  EXPECT_TRUE(has(info.out, "secondary library  none open (default " + path("no-support") +
                                "/Support/metric.orvilib not found)"))
      << info.out;
  EXPECT_TRUE(
      has(orvidb("--support " + path("no-support") + " link " + d + " --close-secondary").out,
          "nothing changed"));
}

// A new drawing's secondary library is the shipped reference library of its units, from which
// real profiles and materials are copied.
TEST_F(DocLibTest, NewDrawingsFindTheShippedReferenceLibraryOfTheirUnits) {
  struct Case {
    const char* units;
    std::string library;
    std::string profile;
    std::string detail;
  } cases[] = {
      {"--metric", kDefaultMetric, "EN 10365|IPE|200",
       "IShapeProfile, overall_width 100 mm, overall_depth 200 mm"},
      {"--imperial", kDefaultImperial, "AISC|W|14X90",
       "IShapeProfile, overall_width 14.5 in, overall_depth 14 in"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.units);
    const std::string d = path(std::string("plan") + c.units + ".odb");
    // Each unit option must pick its own shipped library as the secondary.
    ASSERT_EQ(orvidb("new " + d + " " + c.units).status, 0);
    Result info = orvidb("info " + d);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.err, "");
    EXPECT_FALSE(has(info.out, "not found")) << info.out;
    EXPECT_TRUE(has(info.out, "secondary      " + c.library)) << info.out;
    EXPECT_TRUE(has(info.out, "secondary library\n  file           " + c.library)) << info.out;

    // Copying a real profile and material from the shipped library shows it opens and holds data.
    Result profile = orvidb("copy " + d + " profiles '" + c.profile + "'");
    ASSERT_EQ(profile.status, 0) << profile.err;
    EXPECT_TRUE(has(profile.out, "copied profile \"" + c.profile + "\" from the secondary library"))
        << profile.out;
    Result steel = orvidb("copy " + d + " materials Steel");
    ASSERT_EQ(steel.status, 0) << steel.err;
    EXPECT_TRUE(has(steel.out, "copied material \"Steel\" from the secondary library"))
        << steel.out;
    EXPECT_EQ(detailOf(orvidb("list " + d + " profiles").out, c.profile), c.detail);
    EXPECT_EQ(detailOf(orvidb("list " + d + " materials").out, "Steel"), "type Metal");
  }
}

TEST_F(DocLibTest, AnExternalPrimaryWhoseFileIsGoneTakesNoCopies) {
  const std::string shared = sharedLibrary("shared.orvilib");
  const std::string external =
      sharedLibrary("external.orvilib", "<library><Material name=\"Steel\"/></library>");
  const std::string d = drawingWithSecondary("d.odb", shared);
  ASSERT_EQ(orvidb("link " + d + " --external " + external).status, 0);
  // The external file is deleted after linking, so the drawing opens with no cache and no primary.
  fs::remove(external);
  Result info = orvidb("info " + d);
  EXPECT_TRUE(has(info.out, "cache          none (the library file was not found)")) << info.out;
  EXPECT_TRUE(has(info.out, "primary library  not available")) << info.out;
  EXPECT_TRUE(
      has(info.err, "warning: primary library file external.orvilib of " + d + " was not found"))
      << info.err;
  const std::string before = slurp(d);
  Result copy = orvidb("copy " + d + " materials Oak");
  EXPECT_NE(copy.status, 0);
  EXPECT_TRUE(has(copy.err, "is not available: its file was not found")) << copy.err;
  // The failed copy leaves the drawing unchanged.
  EXPECT_EQ(slurp(d), before);
  // An embedded library replaces it.
  ASSERT_EQ(orvidb("link " + d + " --embed").status, 0);
  // After --embed replaces the missing external library, copying works again.
  EXPECT_TRUE(has(orvidb("copy " + d + " materials Oak").out, "copied"));
}

TEST_F(DocLibTest, ADrawingOfAHostWithoutTheModuleGetsItsLibrariesOnFirstUse) {
  const std::string shared = sharedLibrary("shared.orvilib");
  const std::string bare = path("bare.odb");
  // A drawing written by the plain database, with none of orvidb's library records.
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
  // tags --set gives the drawing a library record whose image is empty.
  ASSERT_EQ(orvidb("tags " + bare + " --set a").status, 0);  // a record, an empty image
  ASSERT_EQ(orvidb("link " + bare + " --secondary " + shared).status, 0);
  const std::string before = slurp(bare);
  Result refused = orvidb("copy " + bare + " materials Oak");
  EXPECT_NE(refused.status, 0);
  EXPECT_TRUE(has(refused.err, "holds no library (its image is empty)")) << refused.err;
  EXPECT_EQ(slurp(bare), before);

  // link --embed builds a new library in the empty image. After that, the tag set earlier is still
  // listed and copying succeeds.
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
  // Only the presence of each verb and option name in the help text is checked.
  for (const char* verb : {"list", "copy", "link", "import"})
    EXPECT_TRUE(has(help.out, verb)) << verb;
  Result link = orvidb("link --help");
  ASSERT_EQ(link.status, 0);
  for (const char* option :
       {"--external", "--embed", "--secondary", "--close-secondary", "--create"})
    EXPECT_TRUE(has(link.out, option)) << option;
}

}  // namespace
