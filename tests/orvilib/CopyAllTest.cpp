// Library::copyAll: every object of one library into another, references pointing at the
// copies, what the target holds under the same key standing for the source's object,
// and lengths converted.

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "ConnectionWatch.h"
#include "MergeFixture.h"
#include "common/TempDir.h"

using namespace orvilib;
namespace fs = std::filesystem;
using orvilib_test::dump;
using orvilib_test::LibraryTest;
using orvilib_test::populate;

namespace {

std::vector<ZrSmartPtr<Object>> everyObject(const std::shared_ptr<Library>& lib) {
  std::vector<ZrSmartPtr<Object>> all;
  for (const ClassInfo* c : ClassInfo::all())
    if (!c->isAbstract()) lib->getObjects(*c, Criteria(), all);
  return all;
}

// How often a connection hands out each row of one table as an object (with its fields, not
// in a listing of ids), by id: what a library reads of that family while it is watched.
class ObjectReads {
 public:
  ObjectReads(sqlite3* db, const char* table)
      : m_db(db), m_from(std::string("FROM \"") + table + "\"") {
    sqlite3_trace_v2(m_db, SQLITE_TRACE_ROW, &row, this);
  }
  ~ObjectReads() { sqlite3_trace_v2(m_db, 0, nullptr, nullptr); }
  ObjectReads(const ObjectReads&) = delete;
  ObjectReads& operator=(const ObjectReads&) = delete;

  const std::map<long long, int>& byId() const { return m_byId; }

 private:
  static int row(unsigned, void* self, void* statement, void*) {
    auto& reads = *static_cast<ObjectReads*>(self);
    auto* s = static_cast<sqlite3_stmt*>(statement);
    const char* sql = sqlite3_sql(s);
    const int columns = sqlite3_column_count(s);
    if (!sql || columns < 2 || !std::strstr(sql, reads.m_from.c_str())) return 0;
    for (int c = 0; c < columns; ++c)
      if (std::strcmp(sqlite3_column_name(s, c), "id") == 0) {
        ++reads.m_byId[sqlite3_column_int64(s, c)];
        break;
      }
    return 0;
  }

  sqlite3* m_db;
  std::string m_from;
  std::map<long long, int> m_byId;
};

}  // namespace

TEST_F(LibraryTest, CopyAllIntoAnEmptyLibraryCopiesEveryObjectWithItsReferences) {
  auto source = newLibrary();
  auto target = newLibrary();
  const std::size_t total = populate(source);
  ASSERT_GT(total, 100u);

  IdMapping mapping(target.get());
  target->copyAll(source, mapping, kSingleTransaction);

  EXPECT_EQ(mapping.size(), total);
  const auto copies = everyObject(target);
  EXPECT_EQ(copies.size(), total);
  for (const auto& original : everyObject(source)) {
    SCOPED_TRACE(original->classInfo().name() + std::string(" ") + std::to_string(original->id()));
    const unsigned int id = mapping.find(source.get(), original->objectType(), original->id());
    ASSERT_NE(id, 0u);
    ZrSmartPtr<Object> copy = target->getObject(original->classInfo(), id);
    ASSERT_TRUE(copy);
    // References compare by the key of what they name, so this also checks that every
    // reference of the copy names the copy of what the original names.
    EXPECT_TRUE(copy->sameFields(*original));
  }
  // The copy's references point into the target, by the mapping.
  std::vector<ZrSmartPtr<Composition>> compositions;
  source->get(compositions);
  ASSERT_FALSE(compositions.empty());
  const auto& c = compositions.front();
  auto copied = target->get<Composition>(mapping.find(source.get(), kComposition, c->id()));
  ASSERT_EQ(copied->plies_size(), c->plies_size());
  EXPECT_TRUE(copied->ply(0).material->belongsTo(target.get()));
  EXPECT_EQ(copied->ply(0).material->id(),
            mapping.find(source.get(), kMaterial, c->ply(0).material->id()));
}

TEST_F(LibraryTest, CopyAllIntoAPopulatedLibraryReusesWhatItHoldsUnderTheSameKey) {
  auto source = newLibrary();
  auto target = newLibrary();
  auto metal = MaterialType::create(L"Metal");
  metal->set_description(L"the target's own");
  target->save(metal);
  auto other = target->save(Tag::create(L"Only in the target"));

  auto steel = Material::create(L"Steel");
  auto sourceMetal = MaterialType::create(L"Metal");
  sourceMetal->set_description(L"the source's");
  steel->set_type(sourceMetal);
  steel = source->save(steel);
  source->save(Material::create(L"Oak"));

  IdMapping mapping(target.get());
  target->copyAll(source, mapping);

  EXPECT_EQ(count<MaterialType>(target), 1u) << "never duplicated";
  EXPECT_EQ(count<Material>(target), 2u);
  EXPECT_EQ(count<Tag>(target), 1u);
  auto copy = target->get<Material>(NameKey(L"Steel"));
  ASSERT_TRUE(copy && copy->type());
  EXPECT_EQ(copy->type()->id(), metal->id());
  EXPECT_EQ(copy->type()->description(), OdString(L"the target's own"));
  EXPECT_EQ(mapping.find(source.get(), kMaterialType, steel->type()->id()), metal->id());

  // Copying again changes nothing: everything is there under its key.
  const std::string before = dump(target);
  IdMapping again(target.get());
  target->copyAll(source, again);
  EXPECT_EQ(dump(target), before);
  EXPECT_EQ(again.find(source.get(), kMaterial, steel->id()), copy->id());
  EXPECT_TRUE(other->belongsTo(target.get()));
}

TEST_F(LibraryTest, CopyAllConvertsLengthsBetweenUnits) {
  auto inch = newLibrary(kInch);
  auto mm = newLibrary(kMillimeter);
  auto angle = LShapeProfile::create();
  angle->set_profile_name(ProfileName::create(L"L"));
  angle->set_size(L"2x2x1/4");
  angle->set_depth(2.0);
  angle->set_width(2.0);
  angle->set_thickness(0.25);
  inch->save(angle);
  auto wall = Composition::create(L"Wall");
  wall->append_ply(Ply(Material::create(L"Brick"), 4.0));
  wall->set_variable_ply_min_thickness(1.0);
  inch->save(wall);

  IdMapping mapping(mm.get());
  mm->copyAll(inch, mapping);

  std::vector<ZrSmartPtr<LShapeProfile>> profiles;
  mm->get(profiles);
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_DOUBLE_EQ(profiles[0]->depth(), 50.8);
  EXPECT_DOUBLE_EQ(profiles[0]->thickness(), 6.35);
  auto copied = mm->get<Composition>(NameKey(L"Wall"));
  EXPECT_DOUBLE_EQ(copied->ply(0).thickness, 101.6);
  EXPECT_DOUBLE_EQ(copied->variable_ply_min_thickness(), 25.4);
}

TEST_F(LibraryTest, CopyAllOfAFamilyLargerThanOneReadKeepsEveryObjectAndReadsItOnce) {
  // The source is read a few thousand objects at a time: this family spans several reads,
  // with ids missing around their edges, and every composition has plies of its own, so an
  // entry read with the wrong owner or lost between two reads shows. Reads that overlap
  // would copy the same result, only slower: they show in what the source hands out.
  orvilib_test::ConnectionWatch watch;
  auto source = newLibrary();
  auto target = newLibrary();
  std::vector<ZrSmartPtr<Material>> materials;
  std::vector<ZrSmartPtr<Composition>> compositions;
  {
    Library::Transaction t(*source);
    for (int i = 0; i < 3; ++i)
      materials.push_back(source->save(Material::create(L"M" + std::to_wstring(i))));
    for (int i = 0; i < 4500; ++i) {
      auto c = Composition::create(L"C" + std::to_wstring(i));
      for (int p = 0; p <= i % 3; ++p) c->append_ply(Ply(materials[(i + p) % 3], i + p / 10.0));
      compositions.push_back(source->save(c));
    }
    t.commit();
  }
  for (int gap : {0, 2046, 2047, 2048, 4095, 4096, 4499})
    ASSERT_EQ(source->remove(compositions[gap]), kRemoved);
  ASSERT_EQ(count<Composition>(source), 4493u);

  IdMapping mapping(target.get());
  sqlite3* const sourceDb = watch.connectionOf(source->path());
  ASSERT_TRUE(sourceDb);
  {
    ObjectReads reads(sourceDb, "composition");
    target->copyAll(source, mapping, kSingleTransaction);
    EXPECT_EQ(reads.byId().size(), 4500u - 7u);
    std::vector<long long> again;
    for (const auto& [id, times] : reads.byId())
      if (times != 1) again.push_back(id);
    EXPECT_TRUE(again.empty()) << again.size() << " compositions read more than once, the first id "
                               << again.front();
  }
  EXPECT_EQ(dump(target, orvilib_test::Naming::kByKey), dump(source, orvilib_test::Naming::kByKey));
  EXPECT_EQ(count<Composition>(target), 4500u - 7u);
  EXPECT_EQ(mapping.size(), everyObject(source).size());
}

TEST_F(LibraryTest, CopyAllCopiesOneStateOfAFileAnotherProcessKeepsWriting) {
  // Another process rewrites every material's description in one transaction, over and
  // over. Each copy is read in several parts; all of them must come from one state.
  const TempDir tmp;
  const fs::path file = tmp.path() / "shared.orvilib";
  LibraryManager& manager = LibraryManager::instance();
  auto source = manager.create(file.string(), kMillimeter, L"test");
  ASSERT_TRUE(source);
  {
    Library::Transaction t(*source);
    for (int i = 0; i < 5000; ++i) source->save(Material::create(L"M" + std::to_wstring(i)));
    t.commit();
  }

  const pid_t writer = ::fork();
  ASSERT_NE(writer, -1);
  if (writer == 0) {
    sqlite3* db = nullptr;
    int failed = sqlite3_open(file.c_str(), &db) != SQLITE_OK;
    sqlite3_busy_timeout(db, 30000);
    for (int round = 1; round <= 40 && !failed; ++round) {
      const std::string sql = "BEGIN IMMEDIATE; UPDATE \"material\" SET \"description\" = 'round " +
                              std::to_string(round) + "'; COMMIT;";
      failed = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK;
    }
    sqlite3_close(db);
    ::_exit(failed);
  }

  for (int copy = 0; copy < 4; ++copy) {
    SCOPED_TRACE(copy);
    auto target = newLibrary();
    IdMapping mapping(target.get());
    target->copyAll(source, mapping, kSingleTransaction);
    std::vector<ZrSmartPtr<Material>> copies;
    ASSERT_EQ(target->get(copies), 5000u);
    std::set<OdString> states;
    for (const auto& m : copies) states.insert(m->description());
    EXPECT_EQ(states.size(), 1u);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  manager.removeAndCloseSqliteDb(file.string());
}

TEST_F(LibraryTest, CopiesBetweenTwoLibrariesInBothDirectionsAtOnceBothFinish) {
  // Each copy holds both libraries for its whole length; taken one after the other in
  // opposite orders, the two threads would wait for each other for ever.
  auto a = newLibrary();
  auto b = newLibrary();
  populate(a, 1);
  populate(b, 2);
  auto copyRounds = [](const std::shared_ptr<Library>& from, const std::shared_ptr<Library>& to) {
    for (int i = 0; i < 20; ++i) {
      IdMapping mapping(to.get());
      to->copyAll(from, mapping, i % 2 ? kSingleTransaction : kTransactionPerObject);
    }
  };
  std::thread ab(copyRounds, a, b), ba(copyRounds, b, a);
  ab.join();
  ba.join();
  EXPECT_EQ(dump(a, orvilib_test::Naming::kByKey), dump(b, orvilib_test::Naming::kByKey));
}

TEST_F(LibraryTest, CopyAllRefusesBrokenPreconditions) {
  auto lib = newLibrary();
  auto other = newLibrary();
  IdMapping mapping(lib.get());
  EXPECT_THROW(lib->copyAll(nullptr, mapping), Exception);
  EXPECT_THROW(lib->copyAll(lib, mapping), Exception);
  IdMapping foreign(other.get());
  EXPECT_THROW(lib->copyAll(other, foreign), Exception);
  EXPECT_THROW(lib->copyAll(other, mapping, static_cast<TransactionType>(7)), Exception);
}

TEST_F(LibraryTest, MapAsCopyOfMapsEveryObjectOfAByteCopyToItselfAndRefusesAnythingElse) {
  const std::string name = memName("source"), copyName = memName("copy");
  LibraryManager& manager = LibraryManager::instance();
  auto source = manager.create(memvfsPath(name), kMillimeter, L"test");
  ASSERT_TRUE(source);
  populate(source);
  ASSERT_TRUE(MemFs::instance().copy(name, copyName));
  auto copy = manager.open(memvfsPath(copyName), false);
  ASSERT_TRUE(copy);

  // What copyAll records for the copy, which writes nothing to it.
  const std::string before = dump(copy);
  IdMapping copied(copy.get());
  copy->copyAll(source, copied);
  ASSERT_EQ(dump(copy), before);
  IdMapping mapping(copy.get());
  ASSERT_TRUE(copy->mapAsCopyOf(source, mapping));
  EXPECT_EQ(dump(copy), before);
  ASSERT_EQ(mapping.size(), copied.size());
  for (const auto& [key, id] : copied) {
    EXPECT_EQ(key.id, id) << "a byte copy holds every object under its id";
    EXPECT_EQ(mapping.find(key.library, key.type, key.id), id);
  }

  // An object more on either side, or another unit: no copy, the mapping as it was.
  source->save(Tag::create(L"Only in the source"));
  IdMapping refused;
  EXPECT_FALSE(copy->mapAsCopyOf(source, refused));
  EXPECT_FALSE(source->mapAsCopyOf(copy, refused));
  EXPECT_TRUE(refused.empty());
  EXPECT_FALSE(newLibrary(kInch)->mapAsCopyOf(newLibrary(kMillimeter), refused));
  EXPECT_TRUE(refused.empty());
  EXPECT_TRUE(newLibrary(kInch)->mapAsCopyOf(newLibrary(kInch), refused))
      << "two new libraries hold the same";
  EXPECT_THROW(copy->mapAsCopyOf(nullptr, refused), Exception);
  IdMapping foreign(source.get());
  EXPECT_THROW(copy->mapAsCopyOf(source, foreign), Exception);
}
