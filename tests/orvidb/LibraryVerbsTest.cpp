// orvidb with the module loaded: a new drawing's embedded library, extract, tags, languages.
#include <sqlite3.h>

#include "od/DbDatabase.h"

#include "OrvidbFixture.h"

namespace {

// An empty part counts as present in any text, because std::string::find returns 0 for an empty
// string.
bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each case makes a new drawing with its unit options, then checks the embedded library reported
// by `new` and the defaults `info` shows for those options.
TEST_F(OrvidbTest, NewDrawingHoldsAPreparedEmbeddedLibrary) {
  struct Case {
    const char* options;
    const char* defaults;
  } cases[] = {
      {"--metric", "default units  LENGTH mm, AREA m^2, VOLUME m^3, MASS kg"},
      {"--imperial --insunits 2", "default units  LENGTH ft, AREA ft^2, VOLUME ft^3, MASS lbs"},
      {"--imperial --insunits 0", "default units  LENGTH in, AREA ft^2, VOLUME ft^3, MASS lbs"},
      {"--metric --insunits 6", "default units  LENGTH m, AREA m^2, VOLUME m^3, MASS kg"},
  };
  // The counter gives each case its own file (d0.odb, d1.odb, …). Reusing one name would make
  // `new` fail with "exists already".
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string file = path("d" + std::to_string(n++) + ".odb");
    Result made = orvidb("new " + file + " " + c.options);
    ASSERT_EQ(made.status, 0) << made.err;
    // The same library counts are expected for every case, so the unit options change only the
    // default units, not the prepared content.
    EXPECT_TRUE(
        has(made.out,
            "embedded library: 17 material types, 10 measures, 57 units, 1 property namespace"))
        << made.out;
    Result info = orvidb("info " + file);
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(has(info.out, "OrviLibManager")) << info.out;
    EXPECT_TRUE(has(info.out, "proxies      0")) << info.out;
    EXPECT_TRUE(has(info.out, "primary        embedded, image ")) << info.out;
    // The expected lengths follow the options: with --imperial, --insunits 2 gives ft and
    // --insunits 0 gives in, while area, volume and mass follow only the metric or imperial
    // choice.
    EXPECT_TRUE(has(info.out, c.defaults)) << info.out;
    EXPECT_TRUE(has(info.out, "locale         en")) << info.out;
    EXPECT_TRUE(has(info.out, "region         International")) << info.out;
    EXPECT_TRUE(has(info.out, "namespace      User (User)")) << info.out;
    EXPECT_TRUE(has(info.out, "filter tags    none")) << info.out;
  }
}

// Checks that the extracted library is a database sqlite itself opens and finds sound, not just a
// file of the right name.
TEST_F(OrvidbTest, ExtractWritesALibraryThatSqliteAccepts) {
  const std::string file = path("d.odb"), out = path("d.orvilib");
  ASSERT_EQ(orvidb("new " + file).status, 0);
  Result r = orvidb("extract " + file + " " + out);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(has(r.out, "wrote " + out)) << r.out;

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(out.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::string check;
  // sqlite3_exec calls the callback once per result row. integrity_check yields the single row
  // "ok" for a sound file and one row per problem otherwise, so the concatenation equals "ok" only
  // when nothing is wrong. A null column adds nothing.
  sqlite3_exec(
      db, "PRAGMA integrity_check",
      [](void* p, int, char** v, char**) {
        *static_cast<std::string*>(p) += v[0] ? v[0] : "";
        return 0;
      },
      &check, nullptr);
  // Starting at -1 means a failed prepare or step leaves a value that EXPECT_GT(tables, 0)
  // rejects.
  int tables = -1;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'", -1, &stmt,
                     nullptr);
  if (stmt && sqlite3_step(stmt) == SQLITE_ROW) tables = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  EXPECT_EQ(check, "ok");
  EXPECT_GT(tables, 0);

  // A second time the file is there already.
  Result again = orvidb("extract " + file + " " + out);
  // Without --force, extract refuses to replace an existing file. The next line shows --force lets
  // the same command succeed.
  EXPECT_NE(again.status, 0);
  EXPECT_TRUE(has(again.err, "exists already")) << again.err;
  EXPECT_EQ(orvidb("extract " + file + " " + out + " --force").status, 0);
}

TEST_F(OrvidbTest, ExtractRefusesWhatHasNoEmbeddedLibrary) {
  // A drawing of a host without the module: no library record.
  const std::string bare = path("bare.odb"), out = path("x.orvilib");
  // The drawing is written straight through the database library rather than by orvidb, so it
  // carries no library record at all.
  OdDbDatabase::createObject()->writeFile(OdString::fromUtf8(bare));
  Result none = orvidb("extract " + bare + " " + out);
  EXPECT_NE(none.status, 0);
  EXPECT_TRUE(has(none.err, "has no library record")) << none.err;
  // info still succeeds on such a drawing and says so, where extract fails.
  EXPECT_TRUE(has(orvidb("info " + bare).out, "library      none recorded"));

  // Setting tags gives it a record, whose embedded library is still empty.
  ASSERT_EQ(orvidb("tags " + bare + " --set a").status, 0);
  // After `tags --set`, the drawing has a record, so the refusal changes from "has no library
  // record" to "is empty", and no output file is left behind.
  Result empty = orvidb("extract " + bare + " " + out);
  EXPECT_NE(empty.status, 0);
  EXPECT_TRUE(has(empty.err, "is empty")) << empty.err;
  EXPECT_FALSE(fs::exists(out));

  // A drawing path that does not exist is reported before any output is considered.
  Result missing = orvidb("extract " + path("missing.odb") + " " + out);
  EXPECT_NE(missing.status, 0);
  EXPECT_TRUE(has(missing.err, "no such drawing file")) << missing.err;
}

// Whatever names the drawing, by whatever path, is the drawing: --force replaces other files,
// never the drawing the library comes from.
TEST_F(OrvidbTest, ExtractNeverWritesOverItsOwnDrawing) {
  // The hard link, the symbolic link and the "sub/../" spelling all reach the same file. Each case
  // passes --force, so only recognising the drawing itself stops the write.
  const std::string file = path("d.odb");
  ASSERT_EQ(orvidb("new " + file).status, 0);
  fs::create_directories(path("sub"));
  fs::create_hard_link(file, path("hard.odb"));
  fs::create_symlink(file, path("soft.odb"));
  // The bytes before any attempt, compared after each case to show no attempt touched the drawing.
  const std::string before = slurp(file);
  const struct Case {
    const char* what;
    std::string out;
  } cases[] = {
      {"the same path", file},
      {"another spelling", path("sub") + "/../d.odb"},
      {"a hard link", path("hard.odb")},
      {"a symbolic link", path("soft.odb")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = orvidb("extract " + file + " " + c.out + " --force");
    // Status 1 even with --force: the verb failed and changed nothing.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(has(r.err, "cannot write " + c.out + ": it is the drawing " + file + " itself"))
        << r.err;
    EXPECT_EQ(slurp(file), before);
  }
  // The symbolic link was not replaced by a regular file either.
  EXPECT_TRUE(fs::is_symlink(path("soft.odb")));
  // The drawing is intact: it still opens with its library.
  EXPECT_TRUE(has(orvidb("info " + file).out, "MaterialType             17"));
}

// A missing parent folder is named in the message, and extract does not create it.
TEST_F(OrvidbTest, ExtractSaysWhyItCannotWrite) {
  const std::string file = path("d.odb");
  ASSERT_EQ(orvidb("new " + file).status, 0);
  const std::string nowhere = path("no-such-folder");
  Result r = orvidb("extract " + file + " " + nowhere + "/x.orvilib");
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(has(
      r.err, "cannot write " + nowhere + "/x.orvilib: the folder " + nowhere + " does not exist"))
      << r.err;
  EXPECT_FALSE(fs::exists(nowhere));
}

// `tags` pads its label with two spaces and `info` with four, so both layouts are checked after
// each change.
TEST_F(OrvidbTest, TagsAreSetShownAndKeptInTheDrawing) {
  const std::string file = path("d.odb");
  ASSERT_EQ(orvidb("new " + file).status, 0);
  EXPECT_TRUE(has(orvidb("tags " + file).out, "filter tags  none"));
  // The empty entry between the two commas is dropped. The remaining tags are shown joined by ",
  // ".
  Result set = orvidb("tags " + file + " --set 'Wände,,Dächer'");
  ASSERT_EQ(set.status, 0) << set.err;
  EXPECT_TRUE(has(set.out, "filter tags  Wände, Dächer")) << set.out;
  EXPECT_TRUE(has(orvidb("tags " + file).out, "filter tags  Wände, Dächer"));
  EXPECT_TRUE(has(orvidb("info " + file).out, "filter tags    Wände, Dächer"));
  // The library travelled through the rewrite.
  EXPECT_TRUE(has(orvidb("info " + file).out, "MaterialType             17"));
  // Setting an empty list clears the tags back to none.
  EXPECT_TRUE(has(orvidb("tags " + file + " --set ''").out, "filter tags  none"));
}

// The support folder exists but is empty, so the expected report has 14 material types and no
// measures or units, and every default unit shows as "-". The drawings with the default support
// folder report 17 types and named units.
TEST_F(OrvidbTest, GermanCatalogueNamesTheBuiltInContent) {
  fs::create_directories(path("no-support"));
  const std::string file = path("d.odb");
  Result made = orvidb("--lang de --support " + path("no-support") + " new " + file);
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_TRUE(has(made.out, "14 material types, 1 property namespace")) << made.out;
  Result info = orvidb("info " + file);
  EXPECT_TRUE(has(info.out, "material types Keramik, Beton, Erde, Gas, Allgemein, Glas"))
      << info.out;
  EXPECT_TRUE(has(info.out, "namespace      User (Benutzer)")) << info.out;
  EXPECT_TRUE(has(info.out, "default units  LENGTH -, AREA -, VOLUME -, MASS -")) << info.out;
  // Without --lang the same content comes in English.
  Result english = orvidb("--support " + path("no-support") + " new " + path("e.odb"));
  ASSERT_EQ(english.status, 0) << english.err;
  EXPECT_TRUE(has(orvidb("info " + path("e.odb")).out, "material types Ceramic, Concrete, Earth"));
}

// A support folder that does not exist stops `new` before any drawing is written. An unknown
// language only warns on standard error and still exits 0.
TEST_F(OrvidbTest, HostOptionMistakes) {
  const std::string file = path("d.odb");
  Result missing = orvidb("--support " + path("nowhere") + " new " + file);
  EXPECT_NE(missing.status, 0);
  EXPECT_TRUE(has(missing.err, "no support folder")) << missing.err;
  EXPECT_FALSE(fs::exists(file));
  Result unknown = orvidb("--lang xx new " + file);
  EXPECT_EQ(unknown.status, 0) << unknown.err;
  EXPECT_TRUE(has(unknown.err, "no catalogue for language 'xx'")) << unknown.err;
}

}  // namespace
