#include "Schema.h"

#include <map>

#include "FieldOps.h"
#include "Sqlite.h"

namespace orvilib {
namespace schema {

// Wraps the name in double quotes exactly as given; every identifier in the generated SQL passes
// through it, so the text that inspect() compares depends on it.
std::string quote(const std::string& name) { return "\"" + name + "\""; }

namespace {

// An optional reference is indexed as ifnull(col, 0) because SQLite treats NULLs in a unique index
// as distinct; without it two rows that match in every other key field and both lack the reference
// would both be accepted. The store's WHERE conditions on keys must use the same expression.
std::string keyExpression(const Field& f) {
  if (f.kind == FieldKind::kRef && !f.isRequired()) return "ifnull(" + quote(f.name) + ", 0)";
  return quote(f.name);
}

// Output order is meta, then each table followed by its child tables, then default_unit, then
// every index.
std::vector<std::pair<std::string, std::string>> build() {
  std::vector<std::pair<std::string, std::string>> out;
  out.emplace_back(
      "meta", "CREATE TABLE \"meta\" (\"key\" TEXT PRIMARY KEY NOT NULL, \"value\" TEXT NOT NULL)");
  // Roots first, so that every REFERENCES names an existing table (not required by
  // SQLite, but keeps the order readable).
  std::vector<const ClassInfo*> order;
  for (const ClassInfo* c : ClassInfo::all())
    if (c->isRoot()) order.push_back(c);
  for (const ClassInfo* c : ClassInfo::all())
    if (!c->isRoot()) order.push_back(c);

  std::vector<std::pair<std::string, std::string>> indexes;
  for (const ClassInfo* c : order) {
    // Classes without a table of their own get no table and no indexes.
    if (!c->table()) continue;
    const std::string table = c->table();
    std::string sql = "CREATE TABLE " + quote(table) + " (";
    // AUTOINCREMENT makes SQLite keep sqlite_sequence, which inspect() removes before comparing.
    if (c->isRoot()) {
      sql += "\"id\" INTEGER PRIMARY KEY AUTOINCREMENT";
      if (c->hasKind()) sql += ", \"kind\" INTEGER NOT NULL";
    } else {
      // A derived table shares the root row's id, and deleting the root row removes the derived
      // row too.
      sql += "\"id\" INTEGER PRIMARY KEY REFERENCES " + quote(c->root().table()) +
             "(\"id\") ON DELETE CASCADE";
    }
    for (const Field& f : c->fields()) {
      // Collections live in child tables, not in columns of the class table.
      if (f.isCollection()) continue;
      sql += ", " + columnDeclarations(f);
      // Each reference column gets an index named ix_<table>_<field>.
      if (f.kind == FieldKind::kRef)
        indexes.emplace_back("ix_" + table + "_" + f.name,
                             "CREATE INDEX " + quote("ix_" + table + "_" + f.name) + " ON " +
                                 quote(table) + "(" + quote(f.name) + ")");
    }
    sql += ")";
    out.emplace_back(table, sql);

    // Key columns are listed with kind first when it is part of the key. For example, with kind in
    // the key, a text key field "code" and an optional reference "base", the index is on ("kind",
    // "code", ifnull("base", 0)).
    if (c->isRoot() && !c->keyFields().empty()) {
      std::string key;
      if (c->kindInKey()) key = "\"kind\"";
      for (const Field* f : c->keyFields()) key += (key.empty() ? "" : ", ") + keyExpression(*f);
      indexes.emplace_back("key_" + table, "CREATE UNIQUE INDEX " + quote("key_" + table) + " ON " +
                                               quote(table) + "(" + key + ")");
    }

    for (const Field& f : c->fields()) {
      if (!f.isCollection()) continue;
      // The child table is named after the owner's table plus "_" plus the field name.
      const std::string child = childTable(*c, f);
      const std::string owner =
          "\"owner\" INTEGER NOT NULL REFERENCES " + quote(table) + "(\"id\") ON DELETE CASCADE";
      // Linked ids live in the target family's root table, so the reference points there.
      const std::string target = quote(ClassInfo::get(f.target).root().table()) + "(\"id\")";
      const FieldOps& ops = fieldOps(f.kind);
      // This dereferences ops.child without a check, so every collection field kind needs a child
      // layout.
      const ChildTable& layout = *ops.child;
      const std::string indexed = ops.linkColumn;
      std::string cols = owner;
      if (layout.positioned) cols += ", \"position\" INTEGER NOT NULL";
      cols += ", " + quote(indexed) + " INTEGER" + (layout.linkRequired ? " NOT NULL" : "") +
              " REFERENCES " + target;
      for (int i = 0; i < layout.extraColumns; ++i)
        cols += ", " + quote(layout.extraNames[i]) + " " + layout.extraTypes[i];
      // A positioned child table keys on (owner, position) and keeps order. Otherwise it keys on
      // (owner, link), which allows each target once per owner.
      const std::string pk =
          "\"owner\", " + (layout.positioned ? std::string("\"position\"") : quote(indexed));
      out.emplace_back(child,
                       "CREATE TABLE " + quote(child) + " (" + cols + ", PRIMARY KEY(" + pk + "))");
      // The index on the link column serves lookups and cascading deletes from the target side.
      indexes.emplace_back("ix_" + child + "_" + indexed,
                           "CREATE INDEX " + quote("ix_" + child + "_" + indexed) + " ON " +
                               quote(child) + "(" + quote(indexed) + ")");
    }
  }
  // Both columns reference tables by fixed names. With measure as the primary key, a measure has
  // at most one default unit.
  out.emplace_back("default_unit",
                   "CREATE TABLE \"default_unit\" (\"measure\" INTEGER PRIMARY KEY REFERENCES "
                   "\"measure\"(\"id\") ON DELETE CASCADE, \"unit\" INTEGER NOT NULL REFERENCES "
                   "\"unit\"(\"id\") ON DELETE CASCADE)");
  indexes.emplace_back("ix_default_unit_unit",
                       "CREATE INDEX \"ix_default_unit_unit\" ON \"default_unit\"(\"unit\")");
  out.insert(out.end(), indexes.begin(), indexes.end());
  return out;
}

long long pragmaInt(sqlite3* db, const char* pragma) {
  Statement s(db, std::string("PRAGMA ") + pragma);
  Statement::Use use(s);
  return s.step() ? s.getInt(0) : 0;
}
}  // namespace

std::vector<std::string> columns(const Field& f) {
  const FieldOps& ops = fieldOps(f.kind);
  std::vector<std::string> v;
  for (int i = 0; i < ops.columns; ++i) v.push_back(std::string(f.name) + ops.columnSuffixes[i]);
  return v;
}

std::string childTable(const ClassInfo& owner, const Field& field) {
  return std::string(owner.table()) + "_" + field.name;
}

const ClassInfo& declaringClass(const ClassInfo& cls, const Field& field) {
  for (const ClassInfo* c : cls.chain())
    for (const Field& f : c->fields())
      if (&f == &field) return *c;
  throw Exception(std::string("field ") + field.name + " is not a field of " + cls.name());
}

const std::vector<std::pair<std::string, std::string>>& objects() {
  static const std::vector<std::pair<std::string, std::string>> s = build();
  return s;
}

// `version` is set before any check, so callers see it even when an exception follows. A file that
// is not a database fails on the first read, through the statement's error mapping.
FileState inspect(sqlite3* db, int& version) {
  // The first read tells a database from anything else.
  long long appId = pragmaInt(db, "application_id");
  version = static_cast<int>(pragmaInt(db, "user_version"));
  std::map<std::string, std::string> found;
  {
    // Rows with NULL sql are SQLite's automatic indexes, which are not in objects().
    Statement s(db, "SELECT \"name\", \"sql\" FROM \"sqlite_master\" WHERE \"sql\" IS NOT NULL");
    Statement::Use use(s);
    while (s.step()) found[s.getText(0).toUtf8()] = s.getText(1).toUtf8();
  }
  // A fresh database has application id 0, version 0 and no objects.
  if (appId == 0 && version == 0 && found.empty()) return FileState::kEmpty;
  if (appId != kApplicationId)
    throw Exception("not an orvilib library (another application's database)");
  if (version > kVersion)
    throw Exception("the library has schema version " + std::to_string(version) +
                    ", newer than version " + std::to_string(kVersion) +
                    " that this program reads");
  if (version < 1) throw Exception("damaged library file (no schema version)");
  found.erase("sqlite_sequence");
  const auto& expected = objects();
  // The keys of `found` are unique, so equal sizes plus every expected name having identical text
  // means the two sets match exactly.
  bool same = found.size() == expected.size();
  for (std::size_t i = 0; same && i < expected.size(); ++i) {
    auto it = found.find(expected[i].first);
    same = it != found.end() && it->second == expected[i].second;
  }
  if (!same)
    throw Exception("damaged library file (its tables differ from schema version " +
                    std::to_string(kVersion) + ")");
  return FileState::kLibrary;
}

void create(sqlite3* db, LibraryUnit unit, const OdString& name) {
  // IMMEDIATE takes the write lock at the start, so no other writer can begin between the checks
  // and the schema.
  execSql(db, "BEGIN IMMEDIATE");
  try {
    for (const auto& o : objects()) execSql(db, o.second);
    Statement meta(db, "INSERT INTO \"meta\"(\"key\", \"value\") VALUES(?1, ?2)");
    const std::pair<const char*, OdString> entries[] = {
        {"unit", OdString(unit == kInch ? L"0" : L"1")},
        {"name", name},
        {"region", OdString()},
        {"locale", OdString()}};
    for (const auto& e : entries) {
      // Use resets the insert after each row so the same statement can run again for the next
      // entry.
      Statement::Use use(meta);
      meta.bindUtf8(1, e.first);
      meta.bind(2, e.second);
      meta.run();
    }
    execSql(db, "PRAGMA application_id = " + std::to_string(kApplicationId));
    execSql(db, "PRAGMA user_version = " + std::to_string(kVersion));
    execSql(db, "COMMIT");
  } catch (...) {
    // Undoes whatever ran before the failure, ignores the rollback's own result and rethrows the
    // original exception.
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

}  // namespace schema
}  // namespace orvilib
