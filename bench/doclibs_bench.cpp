// Document libraries and the library wrapper: a typed lookup through a drawing's set, the
// wrapper's index rebuild, and the first docLibs of a drawing with large libraries. Each
// stands beside its floor, measured in the same run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "od/DbDatabase.h"
#include "od/RxDynamicLinker.h"
#include "ol_db/DbOrviLibManager.h"
#include "ol_db/DbPreferencesProvider.h"
#include "ol_db/DocumentLibrariesManager.h"
#include "ol_db/Library.h"
#include "orvilib/LibraryManager.h"
#include "orvilib/Material.h"
#include "orvilib/Profile.h"
#include "orvilib/PropertyModel.h"
#include "orvilib/memvfs.h"

namespace {

using namespace orvilib;

// Builds a fixed name in the system temp directory, such as "orvi-doclibs-definitions.orvilib";
// because a name repeats across runs, every fixture that uses it first closes and deletes whatever
// a previous run left there.
std::string benchPath(const char* stem) {
  return (std::filesystem::temp_directory_path() /
          (std::string("orvi-doclibs-") + stem + ".orvilib"))
      .string();
}

// The module registers the drawing record's class and installs its file finder.
void loadModule() {
  // The static local loads the module once per process, however many fixtures call this, and
  // holding the pointer keeps the module referenced for the rest of the run.
  static const OdRxModulePtr module = odrxDynamicLinker()->loadModule(L"orvilib_db.tx");
  (void)module;
}

// Saving and lookup both build their names here, so the keys always match what was saved: 42 gives
// "Material 42".
OdString materialName(int i) { return OdString::fromUtf8("Material " + std::to_string(i)); }

// Saves `count` materials named "Material <i>" in one transaction.
void fillMaterials(Library& lib, int first, int count) {
  Library::Transaction t(lib);
  // Covers [first, first + count), so fillMaterials(lib, 0, 17960) saves "Material 0" through
  // "Material 17959".
  for (int i = first; i < first + count; ++i)
    lib.saveObject(*Material::create(materialName(i)), nullptr);
  t.commit();
}

// ---- BM_DocLibs_GetMaterial: a drawing whose embedded primary holds 100,000 materials.

struct LookupDrawing {
  OdDbDatabasePtr db;
  std::shared_ptr<Library> primary;
  std::vector<OdString> names;
  // The function-local static is built on the first call and shared by both lookup benchmarks, so
  // they time the same library; get() runs before each timed loop, so filling 100,000 materials
  // never counts.
  static LookupDrawing& get() {
    static LookupDrawing f;
    return f;
  }

 private:
  LookupDrawing() {
    loadModule();
    db = OdDbDatabase::createObject();
    db->setMEASUREMENT(OdDb::kMetric);
    // The primary is filled right after it is made, before anything else touches the drawing.
    primary = ol_db::docLibs(db.get())->primary(true);
    fillMaterials(*primary, 0, 100000);
    // 7919 and 100,000 share no factor, so i * 7919 % 100000 gives 1,000 distinct indices
    // scattered over the library (1 gives 7919, 2 gives 15838, 13 gives 2947) rather than 1,000
    // neighbours.
    for (int i = 0; i < 1000; ++i) names.push_back(materialName((i * 7919) % 100000));
  }
};

void BM_DocLibs_GetMaterial(benchmark::State& state) {
  LookupDrawing& f = LookupDrawing::get();
  // The set is fetched once, outside the loop, so only the typed lookup is timed.
  const ol_db::DocumentLibraries* set = ol_db::docLibs(f.db.get());
  std::size_t i = 0;
  for (auto _ : state) {
    // Cycles through the 1,000 names, so consecutive iterations never ask for the same material
    // twice in a row.
    ZrSmartPtr<Material> m = set->get<Material>(NameKey(f.names[i++ % f.names.size()]));
    // Marks the run as failed, so a lookup that found nothing is never reported as a fast one.
    if (!m) state.SkipWithError("material not found");
    benchmark::DoNotOptimize(m.get());
  }
}
BENCHMARK(BM_DocLibs_GetMaterial);

// The domain library's own lookup on the same library.
void BM_Orvilib_GetMaterialByName100k(benchmark::State& state) {
  LookupDrawing& f = LookupDrawing::get();
  std::size_t i = 0;
  for (auto _ : state) {
    // Same keys, same library, asked directly: the floor for the lookup through the drawing's set
    // above.
    ZrSmartPtr<Material> m = f.primary->get<Material>(NameKey(f.names[i++ % f.names.size()]));
    if (!m) state.SkipWithError("material not found");
    benchmark::DoNotOptimize(m.get());
  }
}
BENCHMARK(BM_Orvilib_GetMaterialByName100k);

// ---- BM_Wrapper_Rebuild10k: 10,000 property definitions in 1,000 sets.

struct DefinitionsLibrary {
  std::string path;
  std::shared_ptr<Library> lib;
  static DefinitionsLibrary& get() {
    static DefinitionsLibrary f;
    return f;
  }

 private:
  // The manager's hold on the file is closed before the file is deleted, and only then is it
  // created again, so the library always starts empty.
  DefinitionsLibrary() : path(benchPath("definitions")) {
    LibraryManager::instance().removeAndCloseSqliteDb(path);
    std::filesystem::remove(path);
    lib = LibraryManager::instance().create(path, kMillimeter, L"bench");
    const wchar_t* types[] = {L"OdDbLine", L"OdDbCircle", L"AecWall"};
    Library::Transaction t(*lib);
    std::vector<ZrSmartPtr<PropertyNamespace>> namespaces;
    for (int n = 0; n < 10; ++n)
      namespaces.push_back(
          lib->save(PropertyNamespace::create(OdString::fromUtf8("Ns" + std::to_string(n)))));
    // Set s lives in namespace s % 10 and applies to types s % 3 and (s + 1) % 3; set 4, for
    // example, is in Ns4, applies to OdDbCircle and AecWall, and holds Property 40 to Property 49,
    // giving 10,000 uniquely named definitions.
    for (int s = 0; s < 1000; ++s) {
      ZrSmartPtr<PropertySet> set =
          PropertySet::create(namespaces[s % 10], OdString::fromUtf8("Set " + std::to_string(s)));
      set->insert_entity_type(types[s % 3]);
      set->insert_entity_type(types[(s + 1) % 3]);
      for (int d = 0; d < 10; ++d)
        set->append_property_definition(
            OdString::fromUtf8("Property " + std::to_string(s * 10 + d)),
            PropertyType::single(PropertyType::kDouble));
      lib->save(set);
    }
    t.commit();
  }
};

void BM_Wrapper_Rebuild10k(benchmark::State& state) {
  DefinitionsLibrary& f = DefinitionsLibrary::get();
  // The wrapper is built once around the same library; each iteration times only the rebuild and
  // the size read.
  ol_db::Library wrapper(f.lib);
  for (auto _ : state) {
    wrapper.reload();
    benchmark::DoNotOptimize(wrapper.propertySets().size());
  }
  // Checked after the loop, so a rebuild that loses sets cannot pass as a fast one.
  if (wrapper.propertySets().size() != 1000) state.SkipWithError("sets missing");
}
BENCHMARK(BM_Wrapper_Rebuild10k)->Unit(benchmark::kMillisecond);

// Steps the statement to its end and touches every column of every row: text counts by its byte
// length, floats are truncated, and everything else is read through column_int64. The sum exists
// only so the reads cannot be optimized away.
long long readAll(sqlite3_stmt* s) {
  long long sum = 0;
  while (sqlite3_step(s) == SQLITE_ROW)
    for (int c = 0; c < sqlite3_column_count(s); ++c) {
      switch (sqlite3_column_type(s, c)) {
        case SQLITE_TEXT: sum += sqlite3_column_bytes(s, c); break;
        case SQLITE_FLOAT: sum += static_cast<long long>(sqlite3_column_double(s, c)); break;
        default: sum += sqlite3_column_int64(s, c); break;
      }
    }
  return sum;
}

// The floor for the rebuild: raw SQL joining the same file's definitions with their property
// definitions, on a read-only connection opened after get() has made the file.
void BM_Floor_SqliteSelectDefinitions10k(benchmark::State& state) {
  DefinitionsLibrary& f = DefinitionsLibrary::get();
  sqlite3* db = nullptr;
  sqlite3_open_v2(f.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(
      db,
      "SELECT d.*, p.* FROM \"definition\" d JOIN \"property_definition\" p ON p.id = d.id "
      "ORDER BY d.id",
      -1, &s, nullptr);
  for (auto _ : state) {
    benchmark::DoNotOptimize(readAll(s));
    // The reset returns the prepared statement to its first row, so the next iteration reads every
    // row again without preparing anew.
    sqlite3_reset(s);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
}
BENCHMARK(BM_Floor_SqliteSelectDefinitions10k)->Unit(benchmark::kMillisecond);

// ---- BM_DocLibs_OpenDrawing: an embedded primary of 20,000 objects (2,000 profiles) and a
// secondary of the same size.

void fillDrawingContent(Library& lib) {
  // First 17,960 materials in their own transaction, then, in a second, one standard, 20 profile
  // names and 2,000 rectangle profiles.
  fillMaterials(lib, 0, 18000 - 40);
  Library::Transaction t(lib);
  ZrSmartPtr<ProfileStandard> standard = lib.save(ProfileStandard::create(L"EN"));
  std::vector<ZrSmartPtr<ProfileName>> names;
  for (int n = 0; n < 20; ++n)
    names.push_back(
        lib.save(ProfileName::create(OdString::fromUtf8("Series " + std::to_string(n)), standard)));
  for (int p = 0; p < 2000; ++p) {
    ZrSmartPtr<RectangleProfile> r = RectangleProfile::create();
    r->set_profile_name(names[p % 20]);
    // Profile p gets series p % 20 and size (100 + p / 20)x(50 + p % 20), so p = 45 is Series 5 at
    // "102x55"; no two profiles share a (series, size) pair.
    r->set_size(
        OdString::fromUtf8(std::to_string(100 + p / 20) + "x" + std::to_string(50 + p % 20)));
    lib.save(r);
  }
  t.commit();
}

struct OpenDrawingFixture {
  std::string secondaryPath;
  std::vector<OdUInt8> drawing;
  static OpenDrawingFixture& get() {
    static OpenDrawingFixture f;
    return f;
  }

 private:
  OpenDrawingFixture() : secondaryPath(benchPath("secondary")) {
    loadModule();
    LibraryManager::instance().removeAndCloseSqliteDb(secondaryPath);
    std::filesystem::remove(secondaryPath);
    // The secondary file is made and filled, and the metric default secondary preference is
    // pointed at it, before the metric drawing below is created.
    fillDrawingContent(
        *LibraryManager::instance().create(secondaryPath, kMillimeter, L"secondary"));
    ol_db::DbPreferencesProvider::getInstance()->setDefaultOrvilibMetric(
        OdString::fromUtf8(secondaryPath));
    OdDbDatabasePtr db = OdDbDatabase::createObject();
    db->setMEASUREMENT(OdDb::kMetric);
    std::shared_ptr<Library> primary = ol_db::docLibs(db.get())->primary(true);
    fillDrawingContent(*primary);
    // Only the serialized bytes are kept; the drawing object, with its embedded primary, goes away
    // when the constructor returns.
    drawing = db->writeBuffer();
  }
};

// Times the first docLibs of the drawing `bytes` with both libraries opened; reading the
// drawing and closing it are outside the timing.
void openDrawing(benchmark::State& state, const std::vector<OdUInt8>& bytes) {
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration reads a fresh drawing with the timer paused, so only the first docLibs call
    // on it is measured.
    OdDbDatabasePtr db = OdDbDatabase::readBuffer(bytes.data(), bytes.size());
    state.ResumeTiming();
    ol_db::DocumentLibraries* set = const_cast<ol_db::DocumentLibraries*>(ol_db::docLibs(db.get()));
    // Both libraries must have come up; otherwise the timing would not cover opening them.
    if (!set->primary() || !set->secondary()) state.SkipWithError("libraries not opened");
    state.PauseTiming();
    db.release();  // closes both libraries
    state.ResumeTiming();
  }
}

void BM_DocLibs_OpenDrawing(benchmark::State& state) {
  openDrawing(state, OpenDrawingFixture::get().drawing);
}
BENCHMARK(BM_DocLibs_OpenDrawing)->Unit(benchmark::kMillisecond);

// Opens `path` (with `vfs`) and reads every row of every table once.
long long scanLibrary(const std::string& path, const char* vfs) {
  // A null vfs opens the file through SQLite's default VFS, while kMemvfsName opens an in-memory
  // image.
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, vfs);
  std::vector<std::string> tables;
  sqlite3_stmt* s = nullptr;
  // Collects the table names first and finalizes that statement, then scans each table with its
  // own quoted SELECT *.
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &s, nullptr);
  while (sqlite3_step(s) == SQLITE_ROW)
    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
  sqlite3_finalize(s);
  long long sum = 0;
  for (const std::string& t : tables) {
    sqlite3_prepare_v2(db, ("SELECT * FROM \"" + t + "\"").c_str(), -1, &s, nullptr);
    sum += readAll(s);
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return sum;
}

void BM_Floor_SqliteOpenAndScan(benchmark::State& state) {
  OpenDrawingFixture& f = OpenDrawingFixture::get();
  // Registered before the embedded image is opened through it, and unregistered after the loop.
  register_memvfs();
  // The embedded image as the drawing brings it: an in-memory file.
  OdDbDatabasePtr db = OdDbDatabase::readBuffer(f.drawing.data(), f.drawing.size());
  // Turns the path the drawing's manager reports for its embedded primary into the in-memory name;
  // db stays in scope through the whole loop.
  const std::string image = memvfsPath(
      ol_db::DbOrviLibManager::cast(ol_db::DbOrviLibManager::getInstance(*db).openObject().get())
          ->primaryLibraryPath()
          .toUtf8());
  // Each iteration opens and fully reads both libraries: the floor for opening the drawing.
  for (auto _ : state) {
    benchmark::DoNotOptimize(scanLibrary(image, kMemvfsName));
    benchmark::DoNotOptimize(scanLibrary(f.secondaryPath, nullptr));
  }
  unregister_memvfs();
}
BENCHMARK(BM_Floor_SqliteOpenAndScan)->Unit(benchmark::kMillisecond);

// ---- BM_DocLibs_OpenDrawing_Secondary1k / _Secondary100k: a drawing whose embedded primary
// holds one profile, copied from a secondary of 1,000 or 100,000 profiles. Opening it
// reconciles that one profile with the secondary: the cost must not follow the secondary.

struct SecondaryOfSize {
  std::vector<OdUInt8> drawing;
  static SecondaryOfSize& get(int profiles) {
    // Both statics are built together on the first call, whichever size was asked for; any
    // argument other than 1000 returns the large one.
    static SecondaryOfSize small(1000), large(100000);
    return profiles == 1000 ? small : large;
  }

 private:
  explicit SecondaryOfSize(int profiles) {
    loadModule();
    const std::string path = benchPath(("secondary" + std::to_string(profiles)).c_str());
    LibraryManager::instance().removeAndCloseSqliteDb(path);
    std::filesystem::remove(path);
    std::shared_ptr<Library> secondary =
        LibraryManager::instance().create(path, kMillimeter, L"secondary");
    {
      Library::Transaction t(*secondary);
      ZrSmartPtr<ProfileStandard> standard = secondary->save(ProfileStandard::create(L"EN"));
      std::vector<ZrSmartPtr<ProfileName>> names;
      // Profile p gets series p % 100 and size (100 + p / 100)x50, so profiles 500 through 599 are
      // all "105x50"; both sizes therefore hold 100 matches for the criteria below.
      for (int n = 0; n < 100; ++n)
        names.push_back(secondary->save(
            ProfileName::create(OdString::fromUtf8("Series " + std::to_string(n)), standard)));
      for (int p = 0; p < profiles; ++p) {
        ZrSmartPtr<RectangleProfile> r = RectangleProfile::create();
        r->set_profile_name(names[p % 100]);
        r->set_size(OdString::fromUtf8(std::to_string(100 + p / 100) + "x50"));
        r->set_x_dim(100 + p / 100);
        r->set_y_dim(50);
        secondary->save(r);
      }
      t.commit();
    }
    OdDbDatabasePtr db = OdDbDatabase::createObject();
    db->setMEASUREMENT(OdDb::kMetric);
    std::shared_ptr<Library> primary = ol_db::docLibs(db.get())->primary(true);
    std::vector<ZrSmartPtr<RectangleProfile>> one;
    // Several profiles match; at(0) takes the first and throws if none did.
    secondary->get(one, ProfileCriteria(L"105x50"));
    primary->save(one.at(0));
    // The manager is opened for write only to record the secondary's path, and the pointer is
    // dropped before the drawing is written.
    ol_db::DbOrviLibManagerPtr manager =
        ol_db::DbOrviLibManager::getInstance(*db).openObject(OdDb::kForWrite);
    manager->setSecondaryLibraryPath(OdString::fromUtf8(path));
    manager.release();
    drawing = db->writeBuffer();
    // No filesystem remove follows, so the secondary file stays on disk for the drawing's reads.
    LibraryManager::instance().removeAndCloseSqliteDb(path);
  }
};

void BM_DocLibs_OpenDrawing_Secondary1k(benchmark::State& state) {
  // Same timed routine as the 100,000 case below; only the secondary's size differs, so comparing
  // the two shows whether the cost follows it.
  openDrawing(state, SecondaryOfSize::get(1000).drawing);
}
BENCHMARK(BM_DocLibs_OpenDrawing_Secondary1k)->Unit(benchmark::kMillisecond);

void BM_DocLibs_OpenDrawing_Secondary100k(benchmark::State& state) {
  openDrawing(state, SecondaryOfSize::get(100000).drawing);
}
BENCHMARK(BM_DocLibs_OpenDrawing_Secondary100k)->Unit(benchmark::kMillisecond);

}  // namespace
