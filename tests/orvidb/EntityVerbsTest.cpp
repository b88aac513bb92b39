// orvidb entity add and entity list as a user runs them: building elements into a drawing's
// model space, listed after the drawing was saved and read again; what is refused, and that
// a refusal or two writers at once lose nothing.
#include <map>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include "OrvidbFixture.h"
#include "od/DbBlockTableRecord.h"
#include "od/DbDatabase.h"
#include "od/DbEntity.h"
#include "od/DbFiler.h"
#include "od/DbProxy.h"

namespace {

// An entity class orvidb does not know, with a field of its own to lose.
class Furniture : public OdDbEntity {
 public:
  // seats is written after the entity's own fields; the proxy test sets it to 3, so a 0 read back
  // would show that the field was lost on a round trip through orvidb, which does not know this
  // class.
  ODRX_DECLARE_MEMBERS(Furniture);
  OdInt32 seats = 0;
  OdResult dwgInFields(OdDbDwgFiler* f) override {
    OdResult r = OdDbEntity::dwgInFields(f);
    // seats is read only when the base read succeeded, so a failed base read leaves seats at 0 and
    // passes the base's error on.
    if (r == eOk) seats = f->rdInt32();
    return r;
  }
  // Writes in the same order dwgInFields reads: the entity fields first, then seats.
  void dwgOutFields(OdDbDwgFiler* f) const override {
    OdDbEntity::dwgOutFields(f);
    f->wrInt32(seats);
  }
};
ODRX_DEFINE_MEMBERS(Furniture, OdDbEntity)
OdRxObjectPtr Furniture::pseudoConstructor() { return OdRxObjectImpl<Furniture>::createObject(); }

// Registered as "Wall" by another program: a record with none of an entity's fields, which
// orvidb's Wall refuses.
class ForeignWall : public OdDbEntity {
 public:
  ODRX_DECLARE_MEMBERS(ForeignWall);
  // Calls OdDbObject's writer directly and skips OdDbEntity::dwgOutFields, so the record holds no
  // entity-level fields.
  void dwgOutFields(OdDbDwgFiler* f) const override { OdDbObject::dwgOutFields(f); }
};
ODRX_DEFINE_MEMBERS(ForeignWall, OdDbEntity)
OdRxObjectPtr ForeignWall::pseudoConstructor() {
  return OdRxObjectImpl<ForeignWall>::createObject();
}

// getline splits on '\n' and drops the final newline, so "1A\n2B\n" gives {"1A", "2B"} and empty
// text gives an empty vector; add() therefore returns one entry per printed handle.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Handle -> class of `entity list`'s rows (after its count line and header).
std::map<std::string, std::string> rowsOf(const std::string& listing) {
  std::map<std::string, std::string> rows;
  std::vector<std::string> all = lines(listing);
  // Index 2 skips the count line and the header; a listing of one line, as for an empty drawing,
  // leaves the loop unrun and gives an empty map.
  for (std::size_t i = 2; i < all.size(); ++i) {
    std::istringstream row(all[i]);
    std::string handle, cls;
    // The handle is the first whitespace-separated token.
    row >> handle;
    // The class is the rest of the row after leading blanks, so a class with spaces, such as
    // "Furniture (proxy: class not registered here)", stays whole; a repeated handle keeps its
    // last row's class.
    std::getline(row >> std::ws, cls);
    rows[handle] = cls;
  }
  return rows;
}

class EntityVerbsTest : public OrvidbTest {
 protected:
  std::string drawing(const std::string& name) {
    const std::string d = path(name);
    // EXPECT is non-fatal, so a failed `new` is reported and the path is still returned.
    EXPECT_EQ(orvidb("new " + d).status, 0);
    return d;
  }
  // The handles that `entity add` printed; the run must succeed.
  std::vector<std::string> add(const std::string& d, const std::string& args) {
    Result r = orvidb("entity add " + d + " " + args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Output on standard error also fails the run, even when the exit status is 0.
    EXPECT_TRUE(r.err.empty()) << r.err;
    return lines(r.out);
  }
};

TEST_F(EntityVerbsTest, AddedElementsAreListedWithTheirClassesAfterTheDrawingIsReadAgain) {
  const std::string d = drawing("plan.odb");
  Result empty = orvidb("entity list " + d);
  ASSERT_EQ(empty.status, 0) << empty.err;
  // An empty model space prints the count line alone, with no header.
  EXPECT_EQ(empty.out, "entities in model space of " + d + ": 0\n");

  std::map<std::string, std::string> added;
  // Class names are given in mixed case and printed in one spelling; with no --count, one entity
  // is added. The counts sum to 2+1+3+1+1+1 = 9, the total checked below.
  struct Case {
    std::string args;
    std::size_t count;
    const char* cls;
  } cases[] = {{"Wall --count 2", 2, "Wall"}, {"slab", 1, "Slab"},
               {"BEAM --count 3", 3, "Beam"}, {"cOlUmN", 1, "Column"},
               {"door", 1, "Door"},           {"window --count 1", 1, "Window"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::vector<std::string> handles = add(d, c.args);
    EXPECT_EQ(handles.size(), c.count);
    for (const std::string& h : handles) {
      // Every handle must be uppercase hexadecimal.
      EXPECT_EQ(h.find_first_not_of("0123456789ABCDEF"), std::string::npos) << h;
      // emplace refuses a key that is already there, so a handle given by two different runs fails
      // here.
      EXPECT_TRUE(added.emplace(h, c.cls).second) << "handle given twice: " << h;
    }
  }
  // The listing comes from a separate run, so these rows were read back from the saved file.
  Result listed = orvidb("entity list " + d);
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(lines(listed.out)[0], "entities in model space of " + d + ": 9");
  // Map equality checks both the set of handles and each one's class, so an extra or a missing row
  // fails.
  EXPECT_EQ(rowsOf(listed.out), added);
  // Columns line up: every class starts where the header's does.
  const std::vector<std::string> all = lines(listed.out);
  const std::size_t at = all[1].find("CLASS");
  for (std::size_t i = 2; i < all.size(); ++i) {
    // Each row is read as two leading characters, then the handle up to the next space.
    const std::string handle = all[i].substr(2, all[i].find(' ', 2) - 2);
    // operator[] inserts an empty class for an unknown handle, so a stray row fails this
    // comparison rather than throwing.
    EXPECT_EQ(all[i].substr(at), added[handle]) << all[i];
  }
  // info counts them by class too.
  Result info = orvidb("info " + d);
  // info pads the class name to a fixed column before the count; 3 is the three beams added above.
  EXPECT_NE(info.out.find("  Beam                       3\n"), std::string::npos) << info.out;
}

TEST_F(EntityVerbsTest, RefusedArgumentsAndDrawingsChangeNothing) {
  const std::string d = drawing("plan.odb");
  add(d, "wall");
  {
    const std::string bytes = slurp(d);
    // The first half of a valid drawing's bytes.
    std::ofstream(path("truncated.odb"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(path("text.odb")) << "this is not a drawing\n";
  }
  // Messages are matched as substrings of standard error. Status 1 is a refused class or file and
  // 2 a usage error. --count accepts whole numbers from 1 to 100000, so 99999999999999999999,
  // which is past any 64-bit integer, must be refused as written.
  struct Case {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"entity add " + d + " roof", 1,
       "unknown entity class 'roof' (one of: Wall, Slab, Beam, Column, Door, Window)"},
      {"entity add " + d + " OdDbLine", 1, "unknown entity class 'OdDbLine'"},
      {"entity add " + d + " wall --count 0", 2,
       "--count takes a whole number from 1 to 100000, not '0'"},
      {"entity add " + d + " wall --count 100001", 2, "not '100001'"},
      {"entity add " + d + " wall --count -3", 2, "not '-3'"},
      {"entity add " + d + " wall --count 2.5", 2, "not '2.5'"},
      {"entity add " + d + " wall --count 1e3", 2, "not '1e3'"},
      {"entity add " + d + " wall --count ''", 2, "not ''"},
      {"entity add " + d + " wall --count 99999999999999999999", 2, "not '99999999999999999999'"},
      // A bad count is told before the class or the file is looked at.
      {"entity add " + path("missing.odb") + " roof --count 0", 2, "--count"},
      {"entity add " + path("missing.odb") + " wall", 1,
       "no such drawing file: " + path("missing.odb")},
      {"entity list " + path("missing.odb"), 1, "no such drawing file: " + path("missing.odb")},
      {"entity add " + path("truncated.odb") + " wall", 1,
       path("truncated.odb") + ": checksum mismatch"},
      {"entity list " + path("truncated.odb"), 1, path("truncated.odb") + ": checksum mismatch"},
      {"entity add " + path("text.odb") + " wall", 1, "not a drawing file"},
      {"entity list " + path("text.odb"), 1, "damaged: " + path("text.odb") + ": "},
      {"entity list", 2, "FILE"},  // a missing argument is a usage error
  };
  // Snapshots are taken once, before any case runs, so a change made by any refused case shows
  // below.
  const std::string before = slurp(d), truncated = slurp(path("truncated.odb"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = orvidb(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // No refusal prints a handle.
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  EXPECT_EQ(slurp(d), before);
  EXPECT_EQ(slurp(path("truncated.odb")), truncated);
  // A refused add to a missing file does not create it.
  EXPECT_FALSE(fs::exists(path("missing.odb")));
  // No file whose path holds ".orvi-tmp" may be left in the directory by any refused run.
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().string().find(".orvi-tmp"), std::string::npos) << entry.path();
}

TEST_F(EntityVerbsTest, TheHighestCountIsTaken) {
  const std::string d = drawing("plan.odb");
  const std::vector<std::string> handles = add(d, "column --count 100000");
  // 100000 is the upper bound of --count and is accepted.
  ASSERT_EQ(handles.size(), 100000u);
  // The set's size equals the vector's only if all handles are distinct.
  EXPECT_EQ(std::set<std::string>(handles.begin(), handles.end()).size(), handles.size());
  Result listed = orvidb("entity list " + d);
  EXPECT_EQ(lines(listed.out)[0], "entities in model space of " + d + ": 100000");
}

TEST_F(EntityVerbsTest, ForeignAndUnreadableEntitiesAreListedAsProxiesAndKept) {
  const std::string d = path("foreign.odb");
  std::string lineHandle, furnitureHandle, foreignWallHandle;
  std::vector<OdUInt8> foreignWallRecord;
  // Registered in this test process only, so it can build and write these objects; orvidb, a
  // separate process, lacks both classes.
  Furniture::g_pDesc =
      newOdRxClass(L"Furniture", OdDbEntity::desc(), &Furniture::pseudoConstructor);
  // Registered under the name "Wall", so the file records this object's class as Wall.
  ForeignWall::g_pDesc = newOdRxClass(L"Wall", OdDbEntity::desc(), &ForeignWall::pseudoConstructor);
  {
    OdDbDatabasePtr db = OdDbDatabase::createObject();
    OdDbBlockTableRecordPtr ms = db->getModelSpaceId().safeOpenObject(OdDb::kForWrite);
    // Handles are kept as text, in the form orvidb prints and rowsOf keys on.
    lineHandle = ms->appendOdDbEntity(OdDbLine::createObject().get()).getHandle().ascii().toUtf8();
    OdSmartPtr<Furniture> sofa = Furniture::createObject();
    sofa->seats = 3;
    furnitureHandle = ms->appendOdDbEntity(sofa.get()).getHandle().ascii().toUtf8();
    foreignWallHandle =
        ms->appendOdDbEntity(ForeignWall::createObject().get()).getHandle().ascii().toUtf8();
    ms.release();
    db->writeFile(OdString::fromUtf8(d));
  }
  // With ForeignWall unregistered, reading the file here turns that object into a proxy holding
  // its raw record.
  deleteOdRxClass(ForeignWall::g_pDesc);
  ForeignWall::g_pDesc = nullptr;
  {
    OdDbDatabasePtr db = OdDbDatabase::readFile(OdString::fromUtf8(d));
    // The raw record before orvidb rewrites the file, compared with what it keeps at the end.
    foreignWallRecord =
        OdDbProxyEntityPtr(
            db->getOdDbObjectId(OdDbHandle(OdString::fromUtf8(foreignWallHandle))).safeOpenObject())
            ->data();
  }
  // The add makes orvidb save the drawing, with the objects it cannot read still in it.
  const std::vector<std::string> walls = add(d, "wall");
  ASSERT_EQ(walls.size(), 1u);
  Result listed = orvidb("entity list " + d);
  ASSERT_EQ(listed.status, 0) << listed.err;
  // The two proxy rows differ: Furniture's class is unknown to orvidb, while Wall is known but its
  // record lacks an entity's fields.
  const std::map<std::string, std::string> expected = {
      {lineHandle, "OdDbLine"},
      {furnitureHandle, "Furniture (proxy: class not registered here)"},
      {foreignWallHandle, "Wall (proxy: its record could not be read)"},
      {walls[0], "Wall"}};
  EXPECT_EQ(rowsOf(listed.out), expected);

  // Saved by orvidb as a proxy, the sofa is whole again where its class is known.
  OdDbDatabasePtr db = OdDbDatabase::readFile(OdString::fromUtf8(d));
  OdDbObjectPtr sofa =
      db->getOdDbObjectId(OdDbHandle(OdString::fromUtf8(furnitureHandle))).safeOpenObject();
  OdSmartPtr<Furniture> back = Furniture::cast(sofa.get());
  ASSERT_FALSE(back.isNull());
  // 3 comes back only if orvidb's proxy kept the record's own field.
  EXPECT_EQ(back->seats, 3);
  back.release();
  sofa.release();
  // The refused wall is kept as it was, a proxy here too.
  OdDbProxyEntityPtr wall =
      OdDbProxyEntity::cast(db->getOdDbObjectId(OdDbHandle(OdString::fromUtf8(foreignWallHandle)))
                                .safeOpenObject()
                                .get());
  ASSERT_FALSE(wall.isNull());
  EXPECT_EQ(wall->originalClassName(), OdString(L"Wall"));
  // The bytes equal those read before orvidb's save.
  EXPECT_EQ(wall->data(), foreignWallRecord);
  wall.release();
  db.release();
  deleteOdRxClass(Furniture::g_pDesc);
  Furniture::g_pDesc = nullptr;
}

TEST_F(EntityVerbsTest, TwoProcessesAddingToOneDrawingBothKeepTheirEntities) {
  constexpr int kRuns = 10;
  const std::string d = drawing("shared.odb");
  // The binary is run straight from the shell, outside the fixture's helper.
  const std::string orvidbPath = std::string(ORVI_BINARY_DIR) + "/bin/orvidb";
  std::ostringstream script;
  // Two background loops each run kRuns adds with --wait 60, keep each run's output in files such
  // as A-1.out and A-1.err, and append each exit status to A.status or B.status; wait returns once
  // both loops end, and `|| exit 9` stops the script if cd fails.
  script << "cd '" << dir_.string() << "' || exit 9\n"
         << "loop() { i=1; while [ $i -le " << kRuns << " ]; do '" << orvidbPath
         << "' --wait 60 entity add '" << d << "' $2 --count $3 >\"$1-$i.out\" 2>\"$1-$i.err\"; "
         << "echo $? >>\"$1.status\"; i=$((i+1)); done; }\n"
         << "loop A wall 2 & loop B door 3 & wait\n";
  std::ofstream(path("loops.sh")) << script.str();
  // A status of 0 here only means that the script ran; each run's own status is checked below.
  ASSERT_EQ(std::system(("sh " + path("loops.sh")).c_str()), 0);

  std::map<std::string, std::string> expected;
  for (const auto& [who, cls, count] :
       {std::make_tuple("A", "Wall", 2u), std::make_tuple("B", "Door", 3u)}) {
    std::string allSucceeded;
    // kRuns lines of "0", one per run, in the form the script appends.
    for (int i = 0; i < kRuns; ++i) allSucceeded += "0\n";
    EXPECT_EQ(slurp(path(std::string(who) + ".status")), allSucceeded)
        << "the wait outlasts the other's runs";
    for (int i = 1; i <= kRuns; ++i) {
      const std::string run = std::string(who) + "-" + std::to_string(i);
      SCOPED_TRACE(run);
      EXPECT_TRUE(slurp(path(run + ".err")).empty()) << slurp(path(run + ".err"));
      const std::vector<std::string> handles = lines(slurp(path(run + ".out")));
      EXPECT_EQ(handles.size(), count);
      // One map across both writers, so a handle handed to runs of A and of B fails here.
      for (const std::string& h : handles)
        EXPECT_TRUE(expected.emplace(h, cls).second) << "handle given twice: " << h;
    }
  }
  Result listed = orvidb("entity list " + d);
  ASSERT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(rowsOf(listed.out), expected)
      << "every entity a run reported is in the drawing, and no other";
  // 10 runs each of A (2 walls) and B (3 doors) give 10 × 5 = 50 entities.
  EXPECT_EQ(expected.size(), static_cast<std::size_t>(kRuns * 5));
}

}  // namespace

// --set gives every added entity the value, read by the type of the primary library's
// definition as props --set reads it; a value refused for one of them adds nothing.
TEST_F(EntityVerbsTest, AddedEntitiesTakeTheGivenValuesAndARefusedValueAddsNothing) {
  const std::string d = drawing("plan.odb");
  // A library whose set applies to Wall, with an integer Rating that defaults to 30 and a Reaction
  // class.
  std::ofstream(path("fire.xml")) << R"(<library>
  <PropertyNamespace name="Fire"/>
  <EntityType name="Wall"/>
  <PropertyDefinition name="Rating" namespace="Fire" default_int="30" type.structure="1" type.element="5"/>
  <PropertyDefinition name="Reaction class" namespace="Fire" type.structure="1" type.element="10"/>
  <PropertySet name="Fire safety" namespace="Fire">
    <entity_types ref="Wall"/>
    <property_definitions ref="Rating" ref.namespace="Fire"/>
    <property_definitions ref="Reaction class" ref.namespace="Fire"/>
  </PropertySet>
</library>
)";
  ASSERT_EQ(orvidb("import " + d + " " + path("fire.xml")).status, 0);
  // Both values go to each of the three walls; the comma in A2-s1,d0 stays part of the string.
  const std::vector<std::string> handles =
      add(d, "wall --count 3 --set 'Fire|Rating=90' --set 'Fire|Reaction class=A2-s1,d0'");
  ASSERT_EQ(handles.size(), 3u);
  for (const std::string& h : handles) {
    SCOPED_TRACE(h);
    const Result shown = orvidb("props " + d + " " + h);
    ASSERT_EQ(shown.status, 0) << shown.err;
    // props prints the type, then the value; these are the forms the two definitions give.
    EXPECT_NE(shown.out.find("int32   90\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("string  \"A2-s1,d0\"\n"), std::string::npos) << shown.out;
  }

  // Messages are matched in pieces because the text between them is not fixed. In the second case
  // Rating is valid, but the unknown Missing refuses the whole add. Only a --set with no '=' is a
  // usage error, status 2.
  struct Case {
    std::string args;
    int status;
    std::vector<std::string> messages;
  } cases[] = {
      {"wall --count 2 --set 'Fire|Rating=ninety'",
       1,
       {"property Fire|Rating of Wall ", " of " + d + ": 'ninety' is not a value of type int32"}},
      {"wall --set 'Fire|Rating=90' --set 'Fire|Missing=1'",
       1,
       {"property Fire|Missing of Wall ",
        ": no definition of the drawing's primary library applies and nothing is stored"}},
      {"wall --set 'Fire|Rating'", 2, {"--set takes KEY=VALUE, not 'Fire|Rating'"}},
      {"wall --set '=5'", 1, {"an empty key names no property"}},
      {"wall --set 'a|b|c=1'", 1, {"a property key is NAMESPACE|NAME or NAME, not 'a|b|c'"}},
  };
  const std::string before = slurp(d);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Result r = orvidb("entity add " + d + " " + c.args);
    EXPECT_EQ(r.status, c.status);
    for (const std::string& m : c.messages) EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
  }
  // Unchanged bytes show that no case stored anything, not even the valid Rating in the second
  // case.
  EXPECT_EQ(slurp(d), before);
}
