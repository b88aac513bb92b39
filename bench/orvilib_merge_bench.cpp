// The three-way merge and the XML round trip, each beside its floor.
//
// Merge: base, cache and target libraries of N objects (30% materials, 20% compositions
// of three plies, 30% profiles of four shape classes, 20% property definitions in sets of
// 20), 1% changed in the cache, another 1% in the target, 0.1% changed on both sides
// (conflicts), and a few removals and additions on each side. Floor: every object of the
// three libraries read through get with empty criteria. The target is a fresh copy for
// every iteration, reopened outside the timing for both.
//
// XML: 10,000 property definitions in 500 sets exported, saved as text, parsed and
// imported into an empty library. Floor: pugixml saving and parsing the same document and
// raw prepared statements inserting and selecting the same 10,500 rows in one transaction.

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "orvilib/orvilib.h"

using namespace orvilib;

namespace {

// The index is zero-padded to six digits, so label("M", 42) gives "M000042"; the 32-byte buffer
// leaves room for a stem of up to 25 characters.
OdString label(const char* stem, int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%06d", stem, i);
  return OdString(buf);
}

// Each call increments the counter, so every MemFs name is unique in the process; the first call
// with "base" gives "bench-base-1".
std::string uniqueName(const char* stem) {
  static int counter = 0;
  return std::string("bench-") + stem + "-" + std::to_string(++counter);
}

// ---------------------------------------------------------------------------------------
// Merge

struct MergeSet {
  // MemFs file names: base and cache are kept open, pristine holds the target as edited, and work
  // is the copy each merge writes into.
  std::string base, cache, pristine, work;
  std::shared_ptr<Library> baseLib, cacheLib;
  // Library opened on work; reopenTarget replaces it before every timed merge.
  std::shared_ptr<Library> target;

  // A fresh copy of the target as the merge finds it.
  void reopenTarget() {
    // The first call has no target yet; later ones drop the handle, close the manager's connection
    // and delete work, so the copy starts again from pristine and not from the last merge's
    // result.
    if (target) {
      target.reset();
      LibraryManager::instance().removeAndCloseSqliteDb(memvfsPath(work));
      MemFs::instance().remove(work);
    }
    MemFs::instance().copy(pristine, work);
    target = LibraryManager::instance().open(memvfsPath(work), false);
  }
};

// Rotates through four shape classes by i % 4, and s runs from 10 to 509; i = 5 gives an L shape
// with depth and width 15 and thickness 1.5.
ZrSmartPtr<Profile> makeProfile(int i, const ZrSmartPtr<ProfileName>& name) {
  ZrSmartPtr<Profile> p;
  const double s = 10.0 + i % 500;
  switch (i % 4) {
    case 0: {
      auto x = IShapeProfile::create();
      x->set_overall_width(s);
      x->set_overall_depth(2 * s);
      x->set_web_thickness(s / 20);
      x->set_flange_thickness(s / 12);
      p = ZrSmartPtr<Profile>(x.get());
      break;
    }
    case 1: {
      auto x = LShapeProfile::create();
      x->set_depth(s);
      x->set_width(s);
      x->set_thickness(s / 10);
      p = ZrSmartPtr<Profile>(x.get());
      break;
    }
    case 2: {
      auto x = RectangleProfile::create();
      x->set_x_dim(s);
      x->set_y_dim(s * 1.5);
      p = ZrSmartPtr<Profile>(x.get());
      break;
    }
    default: {
      auto x = CircleHollowProfile::create();
      x->set_radius(s);
      x->set_wall_thickness(s / 15);
      p = ZrSmartPtr<Profile>(x.get());
      break;
    }
  }
  // Each profile takes one of the 20 profile names and the size label "S" plus its index.
  p->set_profile_name(name);
  p->set_size(label("S", i));
  return p;
}

// For n = 50000 this gives 15000 materials, 10000 compositions, 15000 profiles and 10000
// definitions, all built in base and then copied to cache and pristine.
std::unique_ptr<MergeSet> buildMergeSet(int n) {
  auto set = std::make_unique<MergeSet>();
  set->base = uniqueName("base");
  set->cache = uniqueName("cache");
  set->pristine = uniqueName("target");
  set->work = uniqueName("work");
  const int materials = n * 3 / 10, compositions = n * 2 / 10, profiles = n * 3 / 10,
            definitions = n * 2 / 10;

  // The base library lives in MemFs through memvfs, so none of the three libraries touches disk.
  auto lib = LibraryManager::instance().create(memvfsPath(set->base), kMillimeter, L"bench");
  {
    Library::Transaction tx(*lib);
    std::vector<ZrSmartPtr<MaterialType>> types;
    // Ten material types, assigned round robin by i % 10.
    for (int i = 0; i < 10; ++i) types.push_back(lib->save(MaterialType::create(label("Type", i))));
    auto grade = lib->save(CustomProperty::create(L"Grade", kMaterial));
    std::vector<ZrSmartPtr<Material>> mats;
    for (int i = 0; i < materials; ++i) {
      auto m = Material::create(label("M", i));
      m->set_description(L"a material of the benchmark");
      m->set_type(types[i % 10]);
      m->set_cut_pattern(Pattern{1, L"ANSI31", 1.0, 0.0, false});
      // Every tenth material also carries a Grade custom value.
      if (i % 10 == 0) m->set_custom_value(grade, label("G", i));
      mats.push_back(lib->save(m));
    }
    for (int i = 0; i < compositions; ++i) {
      auto c = Composition::create(label("C", i));
      for (int k = 0; k < 3; ++k)
        c->append_ply(Ply(mats[(i * 7 + k * 13) % materials], 10.0 + k, kStructure));
      lib->save(c);
    }
    std::vector<ZrSmartPtr<ProfileName>> names;
    auto standard = lib->save(ProfileStandard::create(L"EN"));
    for (int i = 0; i < 20; ++i)
      names.push_back(lib->save(ProfileName::create(label("PN", i), standard)));
    for (int i = 0; i < profiles; ++i) lib->save(makeProfile(i, names[i % 20]));
    auto ns = lib->save(PropertyNamespace::create(L"User"));
    // Sets of 20 definitions; the inner bound stops a partial last set, and 10000 definitions give
    // exactly 500 sets.
    for (int s = 0; s * 20 < definitions; ++s) {
      auto ps = PropertySet::create(ns, label("Set", s));
      ps->insert_entity_type(L"AcDbWall");
      for (int k = 0; k < 20 && s * 20 + k < definitions; ++k)
        ps->append_property_definition(label("D", s * 20 + k),
                                       PropertyType::single(PropertyType::kDouble));
      lib->save(ps);
    }
    tx.commit();
  }
  set->baseLib = lib;
  // The copies are taken after the commit, so cache and pristine start with the same content as
  // base.
  MemFs::instance().copy(set->base, set->cache);
  MemFs::instance().copy(set->base, set->pristine);
  auto cache = LibraryManager::instance().open(memvfsPath(set->cache), false);
  auto target = LibraryManager::instance().open(memvfsPath(set->pristine), false);

  // 1% on each side, the two sides on different objects but for every tenth of them.
  auto edit = [&](const std::shared_ptr<Library>& l, int offset, const wchar_t* text) {
    Library::Transaction tx(*l);
    auto matching = [&](int i) { return i % 100 == offset || i % 1000 == 0; };
    for (int i = 0; i < materials; ++i)
      if (matching(i)) {
        auto m = l->get<Material>(NameKey(label("M", i)));
        m->set_description(text);
        l->save(m);
      }
    for (int i = 0; i < compositions; ++i)
      if (matching(i)) {
        auto c = l->get<Composition>(NameKey(label("C", i)));
        c->set_comments(text);
        l->save(c);
      }
    std::vector<ZrSmartPtr<Profile>> ps;
    // Profiles and definitions are picked by their position in what get returns, not by name.
    l->get(ps);
    for (std::size_t i = 0; i < ps.size(); ++i)
      if (matching(static_cast<int>(i))) {
        // The two sides set different profile types, so a profile edited on both sides differs
        // between them.
        ps[i]->set_type(offset == 0 ? kStructuralSteel : kStructuralConcrete);
        l->save(ps[i]);
      }
    std::vector<ZrSmartPtr<PropertyDefinition>> defs;
    l->get(defs);
    for (std::size_t i = 0; i < defs.size(); ++i)
      if (matching(static_cast<int>(i))) {
        defs[i]->set_description(text);
        l->save(defs[i]);
      }
    // Removes five materials spaced 97 apart from the top of the range; with 15000 materials the
    // cache removes 14999, 14902 and so on and the target 14949, 14852 and so on, and each side
    // adds five materials with new names.
    for (int k = 0; k < 5; ++k) {
      auto m = l->get<Material>(NameKey(label("M", materials - 1 - offset - k * 97)));
      l->remove(m, Library::FixedRemoveReactor<0>());
      l->save(Material::create(label(offset == 0 ? "Yours" : "Theirs", k)));
    }
    tx.commit();
  };
  // The target edits land in pristine; the local handle to it is dropped on return, so the set
  // starts with no target and reopenTarget opens the first one.
  edit(cache, 0, L"yours");
  edit(target, 50, L"theirs");
  set->cacheLib = cache;
  return set;
}

// Each size is built once and kept for the process; the 50k set is shared by the merge benchmark
// and its floor.
MergeSet& mergeSet(int n) {
  static std::map<int, std::unique_ptr<MergeSet>> sets;
  auto& s = sets[n];
  if (!s) s = buildMergeSet(n);
  return *s;
}

// Per iteration, the target copy is reset outside the timing; only building the mapping and the
// merge are timed.
void runMerge(benchmark::State& state, int n) {
  MergeSet& set = mergeSet(n);
  std::size_t conflicts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    set.reopenTarget();
    conflicts = 0;
    state.ResumeTiming();
    IdMapping mapping(set.target.get());
    set.target->merge(
        set.cacheLib, set.baseLib, mapping,
        [&](Object*, Object*, const Object*) {
          ++conflicts;
          return kTakeYours;
        },
        Library::FixedRemoveReactor<0>(), Library::allTypes());
    benchmark::DoNotOptimize(mapping.size());
  }
  // The count is reset at every iteration, so the counter reports the conflicts of the last merge.
  state.counters["conflicts"] = static_cast<double>(conflicts);
}

void BM_Orvilib_Merge50k(benchmark::State& state) { runMerge(state, 50000); }
void BM_Orvilib_Merge5k(benchmark::State& state) { runMerge(state, 5000); }

// Reads every object of every non-abstract class with empty criteria from all three libraries; the
// target is reopened outside the timing, as the merge benchmark does.
void BM_Floor_ReadAllThree50k(benchmark::State& state) {
  MergeSet& set = mergeSet(50000);
  for (auto _ : state) {
    state.PauseTiming();
    set.reopenTarget();
    state.ResumeTiming();
    std::size_t n = 0;
    for (const auto& lib : {set.baseLib, set.cacheLib, set.target})
      for (const ClassInfo* c : ClassInfo::all()) {
        if (c->isAbstract()) continue;
        std::vector<ZrSmartPtr<Object>> all;
        lib->getObjects(*c, Criteria(), all);
        n += all.size();
      }
    benchmark::DoNotOptimize(n);
  }
}

BENCHMARK(BM_Orvilib_Merge50k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Orvilib_Merge5k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_ReadAllThree50k)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------
// XML round trip

struct XmlSet {
  std::shared_ptr<Library> source;
  std::string text;  // the source's export
};

// Built once on first use: one namespace and 500 sets of 20 definitions, 10000 in all, with
// default values k * 0.5 from 0 to 9.5; the saved text is what the floor parses.
XmlSet& xmlSet() {
  static std::unique_ptr<XmlSet> set;
  if (set) return *set;
  set = std::make_unique<XmlSet>();
  set->source = LibraryManager::instance().create(memvfsPath(uniqueName("xml-source")), kMillimeter,
                                                  L"bench");
  Library::Transaction tx(*set->source);
  auto ns = set->source->save(PropertyNamespace::create(L"User"));
  for (int s = 0; s < 500; ++s) {
    auto ps = PropertySet::create(ns, label("Set", s));
    ps->set_label(label("Set label ", s));
    for (int k = 0; k < 20; ++k) {
      auto d = ps->append_property_definition(label("D", s * 20 + k),
                                              PropertyType::single(PropertyType::kDouble));
      d->set_label(label("Definition ", s * 20 + k));
      d->set_description(L"a definition of the benchmark");
      d->set_default_value<double>(k * 0.5);
    }
    set->source->save(ps);
  }
  tx.commit();
  pugi::xml_document doc;
  // Export is done after the commit, so it sees every saved set.
  set->source->exportToXml(doc.append_child("VodiZudez"), {ObjectKey(kPropertyNamespace, 0)});
  std::ostringstream out;
  doc.save(out, "\t", pugi::format_indent);
  set->text = out.str();
  return *set;
}

// Uses the same indent settings as xmlSet, so both benchmarks save text in the same format.
std::string saveText(const pugi::xml_document& doc) {
  std::ostringstream out;
  doc.save(out, "\t", pugi::format_indent);
  return out.str();
}

// Each iteration creates an empty library under a new name outside the timing; export, saving as
// text, parsing and import are timed.
void BM_Orvilib_XmlRoundTrip10k(benchmark::State& state) {
  XmlSet& set = xmlSet();
  std::shared_ptr<Library> target;
  std::string name;
  for (auto _ : state) {
    state.PauseTiming();
    // Skipped on the first iteration; afterwards the last target is dropped, its connection closed
    // and its MemFs file removed.
    if (target) {
      target.reset();
      LibraryManager::instance().removeAndCloseSqliteDb(memvfsPath(name));
      MemFs::instance().remove(name);
    }
    name = uniqueName("xml-target");
    target = LibraryManager::instance().create(memvfsPath(name), kMillimeter, L"bench");
    state.ResumeTiming();
    pugi::xml_document out;
    set.source->exportToXml(out.append_child("VodiZudez"), {ObjectKey(kPropertyNamespace, 0)});
    const std::string text = saveText(out);
    pugi::xml_document in;
    in.load_buffer(text.data(), text.size());
    benchmark::DoNotOptimize(target->importFromXml(in.first_child()));
  }
}

// The rows as the floor stores them.
const char* const kFloorSchema =
    "CREATE TABLE ns(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE, label TEXT, visible INTEGER, editable INTEGER);"
    "CREATE TABLE def(id INTEGER PRIMARY KEY, name TEXT NOT NULL, ns INTEGER NOT NULL REFERENCES ns(id), label TEXT,"
    " description TEXT NOT NULL, visible INTEGER NOT NULL, structure INTEGER, element INTEGER, value_element INTEGER,"
    " unit INTEGER, type_spec TEXT NOT NULL, default_double REAL, UNIQUE(name, ns));"
    "CREATE TABLE pset(id INTEGER PRIMARY KEY, name TEXT NOT NULL, ns INTEGER NOT NULL REFERENCES ns(id), label TEXT,"
    " visible INTEGER, per_instance INTEGER, UNIQUE(name, ns));";

// The source text is parsed once, outside the loop; each iteration times saving it as text,
// parsing it again, inserting every namespace, definition and set in one transaction and reading
// all rows back.
void BM_Floor_XmlRoundTrip10k(benchmark::State& state) {
  XmlSet& set = xmlSet();
  pugi::xml_document source;
  source.load_string(set.text.c_str());
  sqlite3* db = nullptr;
  std::string name;
  // Registration must come before the open that names kMemvfsName; it is undone after the loop.
  register_memvfs();
  for (auto _ : state) {
    state.PauseTiming();
    // No database exists on the first iteration; afterwards the previous one is closed and its
    // MemFs file deleted.
    if (db) {
      sqlite3_close(db);
      MemFs::instance().remove(name);
    }
    name = uniqueName("xml-floor");
    sqlite3_open_v2(memvfsPath(name).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                    kMemvfsName);
    sqlite3_exec(db, kFloorSchema, nullptr, nullptr, nullptr);
    state.ResumeTiming();

    const std::string text = saveText(source);
    pugi::xml_document doc;
    doc.load_buffer(text.data(), text.size());
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insNs = nullptr;
    sqlite3_stmt* insDef = nullptr;
    sqlite3_stmt* insSet = nullptr;
    // The single namespace is the first row of a fresh table, so it gets rowid 1, which the def
    // and pset inserts write as their fixed ns value.
    sqlite3_prepare_v2(db, "INSERT INTO ns(name, label, visible, editable) VALUES(?, ?, 1, 1)", -1,
                       &insNs, nullptr);
    sqlite3_prepare_v2(
        db,
        "INSERT INTO def(name, ns, label, description, visible, structure, element, value_element,"
        " unit, type_spec, default_double) VALUES(?, 1, ?, ?, 1, ?, ?, ?, NULL, '', ?)",
        -1, &insDef, nullptr);
    sqlite3_prepare_v2(
        db, "INSERT INTO pset(name, ns, label, visible, per_instance) VALUES(?, 1, ?, 1, 0)", -1,
        &insSet, nullptr);
    // The statement is chosen by element name; elements of any other kind are skipped.
    for (pugi::xml_node e : doc.first_child().children()) {
      const std::string kind = e.name();
      sqlite3_stmt* s = kind == "PropertyNamespace"    ? insNs
                        : kind == "PropertyDefinition" ? insDef
                        : kind == "PropertySet"        ? insSet
                                                       : nullptr;
      if (!s) continue;
      // With pugixml, a missing attribute reads as an empty string, and as_int and as_double read
      // it as 0.
      sqlite3_bind_text(s, 1, e.attribute("name").value(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 2, e.attribute("label").value(), -1, SQLITE_TRANSIENT);
      // Only the definition statement has parameters 3 to 7.
      if (s == insDef) {
        sqlite3_bind_text(s, 3, e.attribute("description").value(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 4, e.attribute("type.structure").as_int());
        sqlite3_bind_int(s, 5, e.attribute("type.element").as_int());
        sqlite3_bind_int(s, 6, e.attribute("type.value_element").as_int());
        sqlite3_bind_double(s, 7, e.attribute("default_double").as_double());
      }
      sqlite3_step(s);
      sqlite3_reset(s);
    }
    sqlite3_finalize(insNs);
    sqlite3_finalize(insDef);
    sqlite3_finalize(insSet);
    // The rows are read back inside the same transaction, every column as text, before the COMMIT.
    std::size_t rows = 0;
    for (const char* q :
         {"SELECT id, name, label, visible, editable FROM ns",
          "SELECT id, name, ns, label, description, visible, structure, element, value_element,"
          " unit, type_spec, default_double FROM def",
          "SELECT id, name, ns, label, visible, per_instance FROM pset"}) {
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(db, q, -1, &s, nullptr);
      while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(s); ++c)
          benchmark::DoNotOptimize(sqlite3_column_text(s, c));
        ++rows;
      }
      sqlite3_finalize(s);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(rows);
  }
  // Closes the last database and removes its file, since the loop only cleans up before creating
  // the next one.
  if (db) {
    sqlite3_close(db);
    MemFs::instance().remove(name);
  }
  unregister_memvfs();
}

BENCHMARK(BM_Orvilib_XmlRoundTrip10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_XmlRoundTrip10k)->Unit(benchmark::kMillisecond);

}  // namespace
