// The store's statements and reading: the SQL of each class is built once from its
// field table, rows become objects, collections load on first use.

#include "Store.h"

#include <cassert>
#include <cmath>
#include <cstring>

#include "FieldOps.h"
#include "Schema.h"
#include "orvilib/Composition.h"
#include "orvilib/Material.h"
#include "orvilib/PropertyModel.h"
#include "orvilib/Session.h"

namespace orvilib {

using schema::quote;

namespace {

// The SQL expression of a key field in a WHERE clause (matches the unique index).
std::string keyCondition(const Field& f) {
  // Mirrors the unique index's ifnull(col, 0), so a bound 0 finds a row with no reference and the
  // lookup can use that index.
  if (f.kind == FieldKind::kRef && !f.isRequired())
    return "ifnull(t0." + quote(f.name) + ", 0) = ?";
  return "t0." + quote(f.name) + " = ?";
}

// Kind comes first, then the key fields in order, the same order in which bindKey binds them.
std::string keyConditions(const ClassInfo& cls) {
  std::string s;
  if (cls.kindInKey()) s = "t0.\"kind\" = ?";
  for (const Field* f : cls.keyFields()) s += (s.empty() ? "" : " AND ") + keyCondition(*f);
  return s;
}

}  // namespace

Store::Store(Library& lib, Library::Impl& impl)
    : m_lib(lib), m_impl(impl), m_db(impl.db), m_queries(kObjectTypeCount) {}

Store::~Store() = default;

// Prepared only on first use; the slot's text comes from queries().
Statement& Store::prepare(Slot& slot) {
  if (!slot.stmt) slot.stmt = std::make_unique<Statement>(m_db, slot.text);
  return *slot.stmt;
}

// Caches statements by their full SQL text, so every distinct ad hoc query is prepared once per
// connection.
Statement& Store::sql(const std::string& text) {
  auto& s = m_sql[text];
  if (!s) s = std::make_unique<Statement>(m_db, text);
  return *s;
}

// Prepared statements belong to the old connection, so all are dropped before m_db changes. The
// SQL texts and the built flags stay, so queries() does not rebuild them, and the next prepare
// uses the new connection.
void Store::useConnection(sqlite3* db) {
  m_sql.clear();
  for (ClassQueries& q : m_queries) {
    for (Slot* slot : {&q.selectById, &q.selectByKey, &q.selectAll, &q.selectRange, &q.kindById,
                       &q.idByKey, &q.remove})
      slot->stmt.reset();
    for (auto& [cls, slot] : q.insert) slot.stmt.reset();
    for (auto& [cls, slot] : q.update) slot.stmt.reset();
  }
  for (auto& [field, q] : m_collections) {
    q.remove.reset();
    for (auto& stmt : q.insert) stmt.reset();
  }
  m_batchInserts.clear();
  m_db = db;
}

// Records the id, a weak handle and a raw pointer to the library on the object; unbind() clears
// all three back to 0 and null.
void Store::bind(const Object& obj, Library& lib, unsigned int id) {
  obj.m_id = id;
  obj.m_library = lib.weak_from_this();
  obj.m_libraryPtr = &lib;
}

void Store::unbind(const Object& obj) {
  obj.m_id = 0;
  obj.m_library.reset();
  obj.m_libraryPtr = nullptr;
}

// Built once per class and cached. Aliases t0, t1, ... go to the classes with tables in chain
// order, and q.from gives t0 to the root table, so the root must be the first class with a table.
// For a root "material" with one derived table "x", q.from is "material" t0 JOIN "x" t1 ON t1."id"
// = t0."id". Columns are listed as id, kind if present, then each table's field columns, the order
// readFields() reads them in.
Store::ClassQueries& Store::queries(const ClassInfo& cls) {
  ClassQueries& q = m_queries.at(static_cast<std::size_t>(cls.type()));
  if (q.built) return q;
  const ClassInfo& root = cls.root();
  const std::string rootTable = quote(root.table());
  q.columns = "t0.\"id\"";
  if (cls.hasKind()) q.columns += ", t0.\"kind\"";
  q.from = rootTable + " t0";
  int alias = 0;
  for (const ClassInfo* c : cls.chain()) {
    if (!c->table()) continue;
    const std::string a = "t" + std::to_string(alias++);
    if (c != &root)
      q.from += " JOIN " + quote(c->table()) + " " + a + " ON " + a + ".\"id\" = t0.\"id\"";
    std::string insertCols, insertVals, updateSet;
    // The root's insert omits id, which SQLite assigns; a derived table's insert starts with the
    // id taken from the root row.
    if (c == &root) {
      if (cls.hasKind()) {
        insertCols = "\"kind\"";
        insertVals = "?";
      }
    } else {
      insertCols = "\"id\"";
      insertVals = "?";
    }
    for (const Field& f : c->fields())
      for (const std::string& col : schema::columns(f)) {
        q.columns += ", " + a + "." + quote(col);
        insertCols += (insertCols.empty() ? "" : ", ") + quote(col);
        insertVals += insertVals.empty() ? "?" : ", ?";
        updateSet += (updateSet.empty() ? "" : ", ") + quote(col) + " = ?";
      }
    q.insert.emplace_back(c, Slot{"INSERT INTO " + quote(c->table()) + "(" + insertCols +
                                      ") VALUES(" + insertVals + ")",
                                  nullptr});
    // Inserts that keep a given id. For a root with kind and fields a and b this is ("id", "kind",
    // "a", "b") with (?, ?, ?, ?). For a root with neither kind nor fields it is ("id") with (?).
    if (c == &root)
      q.insertWithId.emplace_back("\"id\"" + (insertCols.empty() ? "" : ", " + insertCols),
                                  "(?" + (insertVals.empty() ? "" : ", " + insertVals) + ")");
    else
      q.insertWithId.emplace_back(insertCols, "(" + insertVals + ")");
    // A class with no columns gets no UPDATE.
    if (!updateSet.empty())
      q.update.emplace_back(
          c,
          Slot{"UPDATE " + quote(c->table()) + " SET " + updateSet + " WHERE \"id\" = ?", nullptr});
  }
  // An abstract class covers several kinds, so its queries filter by no single kind.
  const bool kindFilter = cls.hasKind() && !cls.isAbstract();
  const std::string select = "SELECT " + q.columns + " FROM " + q.from;
  q.selectById.text = select + " WHERE t0.\"id\" = ?" + (kindFilter ? " AND t0.\"kind\" = ?" : "");
  q.selectByKey.text = select + " WHERE " + keyConditions(root) +
                       (kindFilter && !cls.kindInKey() ? " AND t0.\"kind\" = ?" : "");
  q.selectAll.text = select + (kindFilter ? " WHERE t0.\"kind\" = ?" : "") + " ORDER BY t0.\"id\"";
  q.selectRange.text = select + " WHERE t0.\"id\" BETWEEN ? AND ?" +
                       (kindFilter ? " AND t0.\"kind\" = ?" : "") + " ORDER BY t0.\"id\"";
  q.kindById.text = "SELECT \"kind\" FROM " + rootTable + " WHERE \"id\" = ?";
  q.idByKey.text = std::string("SELECT t0.\"id\"") + (cls.hasKind() ? ", t0.\"kind\"" : "") +
                   " FROM " + rootTable + " t0 WHERE " + keyConditions(root);
  q.remove.text = "DELETE FROM " + rootTable + " WHERE \"id\" = ?";
  q.built = true;
  return q;
}

void Store::bindKey(Statement& s, int& p, const ClassInfo& cls, const detail::LookupKey& key) {
  // Binds the key's own type when it is nonzero, otherwise the class's type. Each key field's
  // binder then advances `p` past its parameters.
  if (cls.kindInKey()) s.bind(p++, static_cast<long long>(key.type ? key.type : cls.type()));
  for (const Field* f : cls.root().keyFields()) {
    const auto bindValue = fieldOps(f->kind).bindKey;
    // A key field kind without a key binder cannot be looked up and raises.
    if (!bindValue) throw Exception(std::string("unsupported key field ") + f->name);
    bindValue(s, p, key);
  }
}

// Raises when the stored kind is out of range, unknown, abstract or of another family. It returns
// null for a valid kind that does not derive from `cls`, such as a sibling class of the same
// family.
const ClassInfo* Store::concreteClass(const ClassInfo& cls, long long kind) const {
  const ClassInfo* k = ClassInfo::find(static_cast<int>(kind));
  if (kind < 0 || kind > kPropertySet || !k || k->isAbstract() || &k->root() != &cls.root())
    throw Exception("damaged library file (object of unknown kind " + std::to_string(kind) +
                    " in table " + cls.root().table() + ")");
  return k->derivesFrom(cls) ? k : nullptr;
}

// Reads in the same class and field order in which queries() listed the columns; each field's
// read() advances `col` past its own columns.
void Store::readFields(Statement& s, int& col, const ClassInfo& cls, Object& obj) {
  for (const ClassInfo* c : cls.chain())
    for (const Field& f : c->fields()) fieldOps(f.kind).read(s, col, obj, f);
}

ZrSmartPtr<Object> Store::readObject(Statement& s, const ClassInfo& cls) {
  long long raw = s.getInt(0);
  // Ids are stored as unsigned int, so only 1..0xFFFFFFFF is accepted.
  if (raw <= 0 || raw > 0xFFFFFFFFLL)
    throw Exception("damaged library file (object id out of range)");
  const unsigned int id = static_cast<unsigned int>(raw);
  Session* session = Session::current();
  // A row already loaded in the current session returns the same object, and its fields are not
  // read again.
  if (session)
    if (Object* o = session->find(&m_lib, cls.root().type(), id)) return ZrSmartPtr<Object>(o);
  ZrSmartPtr<Object> obj(cls.create(), kOdRxObjAttach);
  // Column 0 is id, and column 1 is kind when the class has one; fields start after them.
  int col = cls.hasKind() ? 2 : 1;
  readFields(s, col, cls, *obj);
  bind(*obj, m_lib, id);
  if (session) session->insert(&m_lib, cls.root().type(), id, obj.get());
  return obj;
}

ZrSmartPtr<Object> Store::load(const ClassInfo& cls, unsigned int id) {
  // Id 0 means no object.
  if (id == 0) return ZrSmartPtr<Object>();
  if (Session* session = Session::current())
    if (Object* o = session->find(&m_lib, cls.root().type(), id))
      return o->classInfo().derivesFrom(cls) ? ZrSmartPtr<Object>(o) : ZrSmartPtr<Object>();
  ClassQueries& q = queries(cls);
  // An abstract class first reads the row's kind, then loads again as that concrete class; a kind
  // outside `cls` gives null.
  if (cls.isAbstract()) {
    long long kind;
    {
      Statement& s = prepare(q.kindById);
      Statement::Use use(s);
      s.bind(1, static_cast<long long>(id));
      if (!s.step()) return ZrSmartPtr<Object>();
      kind = s.getInt(0);
    }
    const ClassInfo* k = concreteClass(cls, kind);
    return k ? load(*k, id) : ZrSmartPtr<Object>();
  }
  Statement& s = prepare(q.selectById);
  Statement::Use use(s);
  s.bind(1, static_cast<long long>(id));
  // Only non-abstract classes reach this point, so for them hasKind() matches the kind filter in
  // selectById.
  if (cls.hasKind()) s.bind(2, static_cast<long long>(cls.type()));
  if (!s.step()) return ZrSmartPtr<Object>();
  return readObject(s, cls);
}

ZrSmartPtr<Object> Store::loadByKey(const ClassInfo& cls, const detail::LookupKey& key) {
  ClassQueries& q = queries(cls);
  // For an abstract class the key query returns the id and kind, and the object is then loaded by
  // id as its concrete class.
  if (cls.isAbstract()) {
    unsigned int id;
    long long kind;
    {
      Statement& s = prepare(q.idByKey);
      Statement::Use use(s);
      int p = 1;
      bindKey(s, p, cls, key);
      if (!s.step()) return ZrSmartPtr<Object>();
      id = static_cast<unsigned int>(s.getInt(0));
      kind = s.getInt(1);
    }
    const ClassInfo* k = concreteClass(cls, kind);
    return k ? load(*k, id) : ZrSmartPtr<Object>();
  }
  Statement& s = prepare(q.selectByKey);
  Statement::Use use(s);
  int p = 1;
  bindKey(s, p, cls, key);
  // Matches the extra kind clause in selectByKey, which is present only when kind is not already
  // part of the key.
  if (cls.hasKind() && !cls.kindInKey()) s.bind(p++, static_cast<long long>(cls.type()));
  if (!s.step()) return ZrSmartPtr<Object>();
  return readObject(s, cls);
}

void Store::loadRange(const ClassInfo& cls, unsigned int first, unsigned int last,
                      std::vector<ZrSmartPtr<Object>>& out) {
  assert(!cls.isAbstract());
  ClassQueries& q = queries(cls);
  Statement& s = prepare(q.selectRange);
  Statement::Use use(s);
  // BETWEEN includes both ends; rows come in id order.
  s.bind(1, static_cast<long long>(first));
  s.bind(2, static_cast<long long>(last));
  if (cls.hasKind()) s.bind(3, static_cast<long long>(cls.type()));
  while (s.step()) out.push_back(readObject(s, cls));
}

// Returns the statement bound but not stepped; the caller steps it and must reset it, for instance
// with Statement::Use.
Statement& Store::selectAll(const ClassInfo& cls) {
  Statement& s = prepare(queries(cls).selectAll);
  if (cls.hasKind()) s.bind(1, static_cast<long long>(cls.type()));
  return s;
}

void Store::loadAll(const ClassInfo& cls, const Criteria& criteria,
                    std::vector<ZrSmartPtr<Object>>& out) {
  ClassQueries& q = queries(cls);
  // Without criteria a concrete class uses the cached selectAll query.
  if (criteria.empty() && !cls.isAbstract()) {
    Statement& s = prepare(q.selectAll);
    Statement::Use use(s);
    if (cls.hasKind()) s.bind(1, static_cast<long long>(cls.type()));
    while (s.step()) out.push_back(readObject(s, cls));
    return;
  }

  // The qualified column of each single-column field of the class.
  std::map<const Field*, std::string> column;
  // Aliases are assigned exactly as in queries(), so each qualified column names the same table
  // alias as q.from.
  int alias = 0;
  for (const ClassInfo* c : cls.chain()) {
    if (!c->table()) continue;
    const std::string a = "t" + std::to_string(alias++);
    for (const Field& f : c->fields()) column[&f] = a + "." + quote(f.name);
  }

  std::string where;
  std::vector<std::function<void(Statement&, int&)>> binders;
  auto add = [&](const std::string& cond) { where += " AND " + cond; };
  // Kind is restricted to the concrete classes under `cls`, which also covers abstract classes.
  if (cls.hasKind()) {
    std::string in;
    for (const ClassInfo* k : cls.concreteClasses()) {
      in += in.empty() ? "?" : ", ?";
      ObjectType t = k->type();
      binders.push_back([t](Statement& s, int& p) { s.bind(p++, static_cast<long long>(t)); });
    }
    add("t0.\"kind\" IN (" + in + ")");
  }
  for (const Criteria::Condition& c : criteria.conditions()) {
    const Field* f = cls.field(c.field.c_str());
    // Only single-column fields can be compared; a name not found on the class raises.
    if (!f || !column.count(f) || f->columnCount() != 1 || f->kind == FieldKind::kDoubleList)
      throw Exception("cannot select " + std::string(cls.name()) + " objects by \"" + c.field +
                      "\"");
    const std::string col = column[f];
    if (c.isText) {
      if (f->kind != FieldKind::kText && f->kind != FieldKind::kOptText)
        throw Exception("\"" + c.field + "\" is not a text field");
      OdString text = c.text;
      auto bindText = [text](Statement& s, int& p) { s.bind(p++, text); };
      switch (c.op) {
        case Criteria::kExact:
          add(col + " = ?");
          binders.push_back(bindText);
          break;
        case Criteria::kContains:
          add("instr(" + col + ", ?) > 0");
          binders.push_back(bindText);
          break;
        case Criteria::kStartsWith:
          // An empty prefix adds no condition, so it matches every row; the same holds for an
          // empty suffix below.
          if (text.isEmpty()) break;
          add("substr(" + col + ", 1, length(?)) = ?");
          binders.push_back(bindText);
          binders.push_back(bindText);
          break;
        case Criteria::kEndsWith:
          if (text.isEmpty()) break;
          // Example: with the column "abcdef" and the text "def", the length check passes (6 >= 3)
          // and substr(col, -3) gives "def". The length check stops shorter values from matching.
          add("length(" + col + ") >= length(?) AND substr(" + col + ", -length(?)) = ?");
          binders.push_back(bindText);
          binders.push_back(bindText);
          binders.push_back(bindText);
          break;
        case Criteria::kExactIgnoreCase:
          // orvi_fold is an SQL function not defined here; it must be registered on the connection
          // for this query to prepare.
          add("orvi_fold(" + col + ") = orvi_fold(?)");
          binders.push_back(bindText);
          break;
        case Criteria::kContainsIgnoreCase:
          add("instr(orvi_fold(" + col + "), orvi_fold(?)) > 0");
          binders.push_back(bindText);
          break;
        default: throw Exception("unknown text match mode " + std::to_string(c.op));
      }
      continue;
    }
    // Entries are looked up directly by c.op, so their order must follow the Criteria comparisons
    // from kLess to kNotEqual, with entry 0 unused.
    static const char* const ops[] = {nullptr, "<", "<=", "=", ">=", ">", "<>"};
    if (c.op == Criteria::kAny) continue;
    if (c.op < Criteria::kLess || c.op > Criteria::kNotEqual)
      throw Exception("unknown comparison " + std::to_string(c.op));
    const bool real = f->kind == FieldKind::kDouble || f->kind == FieldKind::kOptDouble;
    if (f->kind == FieldKind::kText || f->kind == FieldKind::kOptText ||
        f->kind == FieldKind::kPattern)
      throw Exception("\"" + c.field + "\" is not a number field");
    double value = c.isReal ? c.real : static_cast<double>(c.integer);
    // Equality on a real field allows a relative tolerance of 1e-9. For 2.5 the range is
    // 2.4999999975..2.5000000025. For 0 the tolerance is 0, so only exactly 0 matches.
    if (real && (c.op == Criteria::kEqual || c.op == Criteria::kNotEqual)) {
      const double tol = std::fabs(value) * 1e-9;
      add(std::string(c.op == Criteria::kNotEqual ? "NOT " : "") + "(" + col + " BETWEEN ? AND ?)");
      binders.push_back([value, tol](Statement& s, int& p) { s.bind(p++, value - tol); });
      binders.push_back([value, tol](Statement& s, int& p) { s.bind(p++, value + tol); });
    } else if (real || c.isReal) {
      // A reference is compared as ifnull(col, 0), so a missing reference counts as id 0.
      add((f->kind == FieldKind::kRef ? "ifnull(" + col + ", 0) " : col + " ") + ops[c.op] + " ?");
      binders.push_back([value](Statement& s, int& p) { s.bind(p++, value); });
    } else {
      long long v = c.integer;
      add((f->kind == FieldKind::kRef ? "ifnull(" + col + ", 0) " : col + " ") + ops[c.op] + " ?");
      binders.push_back([v](Statement& s, int& p) { s.bind(p++, v); });
    }
  }

  const std::string select = cls.isAbstract()
                                 ? std::string("SELECT t0.\"id\", t0.\"kind\" FROM ") + q.from
                                 : "SELECT " + q.columns + " FROM " + q.from;
  // "WHERE 1" lets every condition start with " AND ". The text varies with the criteria, so each
  // variant gets its own cached statement.
  Statement& s = sql(select + " WHERE 1" + where + " ORDER BY t0.\"id\"");
  std::vector<std::pair<unsigned int, long long>> ids;
  {
    Statement::Use use(s);
    int p = 1;
    for (auto& b : binders) b(s, p);
    while (s.step()) {
      if (!cls.isAbstract()) {
        out.push_back(readObject(s, cls));
        continue;
      }
      // Abstract results keep only id and kind here. The objects are loaded after this statement
      // has been reset, since load() runs statements of its own.
      ids.emplace_back(static_cast<unsigned int>(s.getInt(0)), s.getInt(1));
    }
  }
  // Rows whose kind does not derive from `cls` are skipped, and an unknown kind raises.
  for (const auto& [id, kind] : ids)
    if (const ClassInfo* k = concreteClass(cls, kind))
      if (ZrSmartPtr<Object> o = load(*k, id)) out.push_back(o);
}

void Store::loadCollection(const Object& owner, const Field& field) {
  const FieldOps& ops = fieldOps(field.kind);
  if (!ops.child) throw Exception(std::string("field ") + field.name + " is not a collection");
  // Child tables are named after the class that declares the field, not the owner's concrete
  // class.
  const ClassInfo& decl = schema::declaringClass(owner.classInfo(), field);
  const std::string child = quote(schema::childTable(decl, field));
  // The rows first: loading what they link runs statements of its own.
  std::vector<Entry> rows;
  {
    Statement& s = sql("SELECT " + entryColumns(field) + " FROM " + child + " WHERE \"owner\" = ?" +
                       (ops.child->positioned ? " ORDER BY \"position\"" : ""));
    Statement::Use use(s);
    s.bind(1, static_cast<long long>(owner.id()));
    while (s.step()) {
      Entry e;
      // A NULL link reads as id 0; readEntry() reads the entry's other columns from column 1 on.
      e.id = s.isNull(0) ? 0u : static_cast<unsigned int>(s.getInt(0));
      int col = 1;
      ops.readEntry(s, col, e);
      rows.push_back(std::move(e));
    }
  }
  const ClassInfo& target = ClassInfo::get(field.target);
  // Each linked id is loaded as the field's target class; a missing target loads as null.
  setEntries(const_cast<Object&>(owner), field, rows, 1.0,
             [&](unsigned int id) { return load(target, id); });
}

bool Store::hasReactors(const Object* obj) { return obj && !obj->m_reactors.empty(); }

void Store::deliver(const std::vector<Notification>& notes, const std::vector<ObjectType>& types) {
  Library::Reactor& reactor = m_impl.reactor();
  std::shared_ptr<const Library> lib = m_lib.shared_from_this();
  for (const Notification& n : notes) {
    if (n.kind == Notification::kSaved) {
      reactor.onSaved(lib, n.key);
      if (n.object) {
        // The reactor list is copied before the callbacks, so a reactor that detaches during one
        // does not upset the loop. isWatching() is checked again for each reactor.
        std::vector<ObjectReactor*> rs = n.object->m_reactors;
        for (ObjectReactor* r : rs)
          if (r->isWatching(n.object.get())) r->saved(n.object.get());
      }
    } else {
      reactor.onRemoved(lib, n.key);
      if (n.object) {
        std::vector<ObjectReactor*> rs = n.object->m_reactors;
        for (ObjectReactor* r : rs)
          if (r->isWatching(n.object.get())) r->erased(n.object.get());
      }
    }
  }
  // Type-wide notifications follow only after every object notification has been delivered.
  for (ObjectType t : types) reactor.onModified(lib, t);
}

}  // namespace orvilib
