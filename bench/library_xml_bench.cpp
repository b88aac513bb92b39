// The library wrapper's XML exchange of a property model the size of a real office catalogue:
// 650 property sets with 2,600 property definitions in five namespaces, for four entity types.
//
// BM_Library_ExportImport650Sets: the wrapper exports the whole model to a file and another
// wrapper, of an empty in-memory library, imports that file (its indexes rebuilt).
// BM_Floor_XmlRoundTrip650Sets: the same document by hand: pugixml saves it, the same atomic
// file write and whole read, pugixml parses it, and prepared statements insert its rows (the
// same tables and keys: namespaces, entity types, definitions, sets and their two lists) in
// one transaction into an in-memory library file of the same VFS and settings, then read
// them back as the index rebuild does.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "od/OdFile.h"
#include "ol_db/Library.h"
#include "orvilib/LibraryManager.h"
#include "orvilib/MemFs.h"
#include "orvilib/PropertyModel.h"
#include "orvilib/memvfs.h"

namespace {

using namespace orvilib;

constexpr int kSets = 650;
constexpr int kDefinitionsPerSet = 4;
constexpr int kNamespaces = 5;

// The process id in the name keeps concurrent runs from sharing a file.
std::string xmlPath(const char* stem) {
  return (std::filesystem::temp_directory_path() /
          (std::string("orvi-library-xml-") + std::to_string(::getpid()) + "-" + stem + ".xml"))
      .string();
}

std::string memoryName(const char* stem) {
  // One counter serves every stem, so each call names a new in-memory file: "source-1", then
  // "target-2", "floor-3" and so on.
  static int counter = 0;
  return std::string("bench-library-xml-") + stem + "-" + std::to_string(++counter);
}

struct Catalogue {
  std::shared_ptr<Library> lib;
  std::shared_ptr<ol_db::Library> wrapper;
  std::string text;  // its export, for the floor

  static Catalogue& get() {
    static Catalogue c;
    return c;
  }

 private:
  Catalogue() {
    lib =
        LibraryManager::instance().create(memvfsPath(memoryName("source")), kMillimeter, L"bench");
    const wchar_t* types[] = {L"OdDbLine", L"OdDbCircle", L"AecWall", L"AecDoor"};
    const PropertyType::Element elements[] = {PropertyType::kDouble, PropertyType::kString,
                                              PropertyType::kInt32, PropertyType::kBool};
    Library::Transaction t(*lib);
    std::vector<ZrSmartPtr<PropertyNamespace>> namespaces;
    for (int n = 0; n < kNamespaces; ++n) {
      auto ns = PropertyNamespace::create(OdString::fromUtf8("Office " + std::to_string(n)));
      ns->set_label(OdString::fromUtf8("Office catalogue part " + std::to_string(n)));
      namespaces.push_back(lib->save(ns));
    }
    // Set s is in namespace s % 5 and applies to type s % 4, plus (s + 1) % 4 when s % 3 == 0; set
    // 3, for example, applies to AecDoor and OdDbLine and holds Property 12 to Property 15, with
    // Property 12 a double defaulting to 3.0.
    for (int s = 0; s < kSets; ++s) {
      auto set = PropertySet::create(namespaces[s % kNamespaces],
                                     OdString::fromUtf8("Set " + std::to_string(s)));
      set->set_label(OdString::fromUtf8("Property set number " + std::to_string(s)));
      set->insert_entity_type(types[s % 4]);
      if (s % 3 == 0) set->insert_entity_type(types[(s + 1) % 4]);
      for (int d = 0; d < kDefinitionsPerSet; ++d) {
        const int i = s * kDefinitionsPerSet + d;
        auto def = set->append_property_definition(
            OdString::fromUtf8("Property " + std::to_string(i)), PropertyType::single(elements[d]));
        def->set_label(OdString::fromUtf8("Property label " + std::to_string(i)));
        def->set_description(L"a property of the office catalogue");
        if (d == 0) def->set_default_value<double>(i * 0.25);
      }
      lib->save(set);
    }
    t.commit();
    wrapper = ol_db::Library::get(lib);
    const std::string path = xmlPath("catalogue");
    // Exported once to a temp file, read back whole into text for the floor, then deleted.
    wrapper->exportXmlFile(OdString::fromUtf8(path), 0);
    const std::vector<OdUInt8> bytes = odfile::readWhole(path);
    text.assign(bytes.begin(), bytes.end());
    std::filesystem::remove(path);
  }
};

// A fresh, empty in-memory library for each iteration, made and dropped outside the timing.
struct Target {
  std::string name;
  std::shared_ptr<Library> lib;
  std::shared_ptr<ol_db::Library> wrapper;
  void renew() {
    drop();
    name = memoryName("target");
    lib = LibraryManager::instance().create(memvfsPath(name), kMillimeter, L"bench");
    wrapper = ol_db::Library::get(lib);
  }
  // The wrapper and library pointers are dropped before the manager closes the connection and the
  // memory file is removed; nothing is done when no library was made.
  void drop() {
    if (!lib) return;
    wrapper.reset();
    lib.reset();
    LibraryManager::instance().removeAndCloseSqliteDb(memvfsPath(name));
    MemFs::instance().remove(name);
  }
};

void BM_Library_ExportImport650Sets(benchmark::State& state) {
  Catalogue& source = Catalogue::get();
  const OdString path = OdString::fromUtf8(xmlPath("facade"));
  Target target;
  for (auto _ : state) {
    state.PauseTiming();
    target.renew();
    state.ResumeTiming();
    // Export and import are both timed; the import reads the file the export just wrote at the
    // same path.
    const ol_db::Library::XmlExportReport written = source.wrapper->exportXmlFile(path, 0);
    const ol_db::Library::XmlImportReport read = target.wrapper->importXmlFile(path);
    if (!written.failure.isEmpty() || !read.failure.isEmpty() ||
        target.wrapper->propertySets().size() != kSets) {
      state.SkipWithError("the round trip lost something");
      break;
    }
  }
  target.drop();
  std::filesystem::remove(path.toUtf8());
}

// The floor's tables: the library's rows for these objects, with the same keys and references.
const char* const kFloorSchema =
    "CREATE TABLE ns(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, label TEXT,"
    " visible INTEGER NOT NULL, editable INTEGER NOT NULL);"
    "CREATE UNIQUE INDEX key_ns ON ns(name);"
    "CREATE TABLE etype(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, label TEXT NOT NULL);"
    "CREATE UNIQUE INDEX key_etype ON etype(name);"
    "CREATE TABLE def(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, ns INTEGER NOT NULL REFERENCES ns(id),"
    " label TEXT, description TEXT NOT NULL, visible INTEGER NOT NULL, structure INTEGER NOT NULL,"
    " element INTEGER NOT NULL, value_element INTEGER NOT NULL, type_spec TEXT NOT NULL, default_double REAL);"
    "CREATE UNIQUE INDEX key_def ON def(name, ns);"
    "CREATE TABLE pset(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, ns INTEGER NOT NULL REFERENCES ns(id),"
    " label TEXT, visible INTEGER NOT NULL, per_instance INTEGER NOT NULL);"
    "CREATE UNIQUE INDEX key_pset ON pset(name, ns);"
    "CREATE TABLE pset_etype(owner INTEGER NOT NULL REFERENCES pset(id) ON DELETE CASCADE, position INTEGER NOT NULL,"
    " target INTEGER NOT NULL REFERENCES etype(id), PRIMARY KEY(owner, position));"
    "CREATE TABLE pset_def(owner INTEGER NOT NULL REFERENCES pset(id) ON DELETE CASCADE, position INTEGER NOT NULL,"
    " target INTEGER NOT NULL REFERENCES def(id), PRIMARY KEY(owner, position));";

// Prepared once; run steps it a single time and then resets it, so the same statement takes new
// bindings for the next row. For an INSERT, the returned last rowid is the new row's id, which
// later rows use as a reference.
struct Statement {
  sqlite3_stmt* s = nullptr;
  Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
  ~Statement() { sqlite3_finalize(s); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_int64 run(sqlite3* db) {
    sqlite3_step(s);
    sqlite3_reset(s);
    return sqlite3_last_insert_rowid(db);
  }
};

// A missing attribute binds NULL; SQLITE_TRANSIENT makes SQLite copy the value before the call
// returns.
void text(sqlite3_stmt* s, int i, const pugi::xml_attribute& a) {
  if (a)
    sqlite3_bind_text(s, i, a.value(), -1, SQLITE_TRANSIENT);
  else
    sqlite3_bind_null(s, i);
}

// Serializes the document, writes and rereads the file, parses it, inserts every row in one
// transaction, then reads all tables back and returns the number of rows seen.
std::size_t floorRoundTrip(const pugi::xml_document& source, const std::string& path, sqlite3* db) {
  struct Writer : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override {
      text.append(static_cast<const char*>(data), size);
    }
  } out;
  source.save(out, "\t", pugi::format_indent, pugi::encoding_auto);
  odfile::writeAtomically(path, out.text.data(), out.text.size());
  const std::vector<OdUInt8> bytes = odfile::readWhole(path);
  pugi::xml_document doc;
  doc.load_buffer(bytes.data(), bytes.size());

  // IMMEDIATE takes the write lock at once; a single transaction covers all inserts.
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  {
    Statement ns(db, "INSERT INTO ns(name, label, visible, editable) VALUES(?, ?, 1, 1)");
    Statement etype(db, "INSERT INTO etype(name, label) VALUES(?, '')");
    Statement def(
        db,
        "INSERT INTO def(name, ns, label, description, visible, structure, element, value_element,"
        " type_spec, default_double) VALUES(?, ?, ?, ?, 1, ?, ?, ?, '', ?)");
    Statement pset(
        db, "INSERT INTO pset(name, ns, label, visible, per_instance) VALUES(?, ?, ?, 1, 0)");
    Statement psetEtype(db, "INSERT INTO pset_etype(owner, position, target) VALUES(?, ?, ?)");
    Statement psetDef(db, "INSERT INTO pset_def(owner, position, target) VALUES(?, ?, ?)");
    // These map each XML key to the row id just inserted. Definitions are keyed by
    // "name|namespace", such as "Property 12|Office 3", because a name is unique only within its
    // namespace (key_def).
    std::map<std::string, sqlite3_int64> namespaces, types, definitions;  // by key
    const pugi::xml_node root = doc.first_child();
    // Families in the order the references need them, as the library's import does.
    for (pugi::xml_node e : root.children("PropertyNamespace")) {
      text(ns.s, 1, e.attribute("name"));
      text(ns.s, 2, e.attribute("label"));
      namespaces[e.attribute("name").value()] = ns.run(db);
    }
    for (pugi::xml_node e : root.children("EntityType")) {
      text(etype.s, 1, e.attribute("name"));
      types[e.attribute("name").value()] = etype.run(db);
    }
    for (pugi::xml_node e : root.children("PropertyDefinition")) {
      text(def.s, 1, e.attribute("name"));
      sqlite3_bind_int64(def.s, 2, namespaces[e.attribute("namespace").value()]);
      text(def.s, 3, e.attribute("label"));
      text(def.s, 4, e.attribute("description"));
      // as_int yields 0 when the attribute is missing.
      sqlite3_bind_int(def.s, 5, e.attribute("type.structure").as_int());
      sqlite3_bind_int(def.s, 6, e.attribute("type.element").as_int());
      sqlite3_bind_int(def.s, 7, e.attribute("type.value_element").as_int());
      // The default column is filled only when the element carries one (definition 0 of each set),
      // otherwise NULL.
      if (pugi::xml_attribute d = e.attribute("default_double"))
        sqlite3_bind_double(def.s, 8, d.as_double());
      else
        sqlite3_bind_null(def.s, 8);
      definitions[std::string(e.attribute("name").value()) + "|" +
                  e.attribute("namespace").value()] = def.run(db);
    }
    for (pugi::xml_node e : root.children("PropertySet")) {
      text(pset.s, 1, e.attribute("name"));
      sqlite3_bind_int64(pset.s, 2, namespaces[e.attribute("namespace").value()]);
      text(pset.s, 3, e.attribute("label"));
      const sqlite3_int64 owner = pset.run(db);
      // Positions count from 0 in document order, and with the owner they form each list row's
      // primary key.
      int position = 0;
      for (pugi::xml_node r : e.children("entity_types")) {
        sqlite3_bind_int64(psetEtype.s, 1, owner);
        sqlite3_bind_int(psetEtype.s, 2, position++);
        sqlite3_bind_int64(psetEtype.s, 3, types[r.attribute("ref").value()]);
        psetEtype.run(db);
      }
      position = 0;
      for (pugi::xml_node r : e.children("property_definitions")) {
        sqlite3_bind_int64(psetDef.s, 1, owner);
        sqlite3_bind_int(psetDef.s, 2, position++);
        sqlite3_bind_int64(psetDef.s, 3,
                           definitions[std::string(r.attribute("ref").value()) + "|" +
                                       r.attribute("ref.namespace").value()]);
        psetDef.run(db);
      }
    }
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

  // Read back, as the wrapper's index rebuild does.
  std::size_t rows = 0;
  // The lists are read in owner and position order, so each set's entries come back in their
  // original order.
  for (const char* q : {"SELECT * FROM ns", "SELECT * FROM etype", "SELECT * FROM def",
                        "SELECT * FROM pset", "SELECT * FROM pset_etype ORDER BY owner, position",
                        "SELECT * FROM pset_def ORDER BY owner, position"}) {
    Statement s(db, q);
    while (sqlite3_step(s.s) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(s.s); ++c)
        benchmark::DoNotOptimize(sqlite3_column_text(s.s, c));
      ++rows;
    }
  }
  return rows;
}

void BM_Floor_XmlRoundTrip650Sets(benchmark::State& state) {
  Catalogue& source = Catalogue::get();
  pugi::xml_document doc;
  doc.load_buffer(source.text.data(), source.text.size());
  const std::string path = xmlPath("floor");
  register_memvfs();
  sqlite3* db = nullptr;
  std::string name;
  auto drop = [&] {
    if (!db) return;
    sqlite3_close(db);
    db = nullptr;
    MemFs::instance().remove(name);
  };
  // 5 namespaces + 4 entity types + 2,600 definitions + 650 sets + (650 + 217) entity type links,
  // where 217 sets carry a second type, + 2,600 definition links = 6,726 rows.
  const std::size_t expected = kNamespaces + 4 + kSets * kDefinitionsPerSet + kSets +
                               (kSets + (kSets + 2) / 3) + kSets * kDefinitionsPerSet;
  for (auto _ : state) {
    state.PauseTiming();
    // The previous iteration's connection and memory file go away with the timer paused, so every
    // round trip starts on an empty schema.
    drop();
    name = memoryName("floor");
    sqlite3_open_v2(memvfsPath(name).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    kMemvfsName);
    // As the library's connections are set up.
    sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA cache_size = -16384", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(db, kFloorSchema, nullptr, nullptr, nullptr);
    state.ResumeTiming();
    const std::size_t rows = floorRoundTrip(doc, path, db);
    if (rows != expected) {
      state.SkipWithError("the floor lost rows");
      break;
    }
  }
  // Cleanup runs after the loop as well, since the last iteration's database is still open.
  drop();
  unregister_memvfs();
  std::filesystem::remove(path);
}

BENCHMARK(BM_Library_ExportImport650Sets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_XmlRoundTrip650Sets)->Unit(benchmark::kMillisecond);

}  // namespace
