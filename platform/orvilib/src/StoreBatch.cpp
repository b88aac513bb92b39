// The bulk save: new objects of one class written several rows per statement. Each
// INSERT of an AUTOINCREMENT table reads and writes sqlite_sequence and opens every index
// of the table; one statement for many rows pays that once.

#include <algorithm>
#include <functional>

#include "FieldOps.h"
#include "Schema.h"
#include "Store.h"
#include "StoreSave.h"
#include "orvilib/Composition.h"
#include "orvilib/Material.h"
#include "orvilib/Session.h"

namespace orvilib {

using schema::quote;

namespace {

constexpr std::size_t kBatchRows = 32;

bool storedHere(const Object* o, const Library* lib) {
  return o && o->belongsTo(lib) && !o->isModified();
}

// Whether saving `obj` writes its own rows only: every reference names a stored,
// unmodified object of `lib` (or nothing), every collection is in memory.
bool qualifies(const Object& obj, const ClassInfo& cls, const Library* lib) {
  if (&obj.classInfo() != &cls || !obj.isNew()) return false;
  for (const Field* f : cls.allFields()) {
    if (f->kind == FieldKind::kRef) {
      const Ref& ref = fieldValue<Ref>(obj, *f);
      if (Object* o = ref.object()) {
        if (!storedHere(o, lib)) return false;
      } else if (ref.storedId() != 0) {
        return false;
      }
      continue;
    }
    bool ok = true;
    withCollectionType(f->kind, [&](auto* t) {
      const auto& l = fieldValue<std::remove_pointer_t<decltype(t)>>(obj, *f);
      ok = l.loaded;
      for (const auto& entry : l.value)
        if (const Object* o = linkOf(entry)) ok = ok && storedHere(o, lib);
    });
    if (!ok) return false;
  }
  return true;
}

}  // namespace

long long Store::nextId(const ClassInfo& root) {
  // After the largest id ever used and the largest held.
  Statement& next =
      sql("SELECT max(ifnull((SELECT \"seq\" FROM \"sqlite_sequence\" WHERE \"name\" = '" +
          std::string(root.table()) + "'), 0), ifnull((SELECT max(\"id\") FROM " +
          quote(root.table()) + "), 0))");
  Statement::Use use(next);
  if (!next.step()) return 0;
  return next.getInt(0) + 1;
}

void Store::takeBackBatch(const ClassInfo& root, long long first, long long last) {
  Statement& remove = sql("DELETE FROM " + quote(root.table()) + " WHERE \"id\" BETWEEN ? AND ?");
  {
    Statement::Use use(remove);
    remove.bind(1, first);
    remove.bind(2, last);
    remove.run();
  }
  // The ids go back too: the single saves that follow take the same ones.
  Statement& sequence = sql("UPDATE \"sqlite_sequence\" SET \"seq\" = ? WHERE \"name\" = '" +
                            std::string(root.table()) + "'");
  Statement::Use use(sequence);
  sequence.bind(1, first - 1);
  sequence.run();
}

Statement& Store::batchInsert(const ClassInfo& cls, std::size_t i, std::size_t rows) {
  ClassQueries& q = queries(cls);
  const ClassInfo& table = *q.insert[i].first;
  std::unique_ptr<Statement>& slot = m_batchInserts[{&table, rows}];
  if (!slot) {
    const auto& [columns, row] = q.insertWithId[i];
    std::string text = "INSERT INTO " + quote(table.table()) + "(" + columns + ") VALUES" + row;
    for (std::size_t r = 1; r < rows; ++r) text += ", " + row;
    slot = std::make_unique<Statement>(m_db, text);
  }
  return *slot;
}

template <class BindRow>
bool Store::insertBatch(const ClassInfo& cls, std::size_t count, long long first,
                        const BatchOwners& owners, BindRow&& bindRow) {
  ClassQueries& q = queries(cls);
  bool written = false;
  try {
    for (std::size_t begin = 0; begin < count; begin += kBatchRows) {
      const std::size_t n = std::min(kBatchRows, count - begin);
      for (std::size_t t = 0; t < q.insert.size(); ++t) {
        const ClassInfo& table = *q.insert[t].first;
        Statement& s = batchInsert(cls, t, n);
        Statement::Use use(s);
        int p = 1;
        for (std::size_t i = begin; i < begin + n; ++i) {
          s.bind(p++, first + static_cast<long long>(i));
          if (table.isRoot() && cls.hasKind()) s.bind(p++, static_cast<long long>(cls.type()));
          bindRow(t, table, i, s, p);
        }
        s.run();
        written = true;
      }
    }
    for (const auto& [f, list] : owners) insertCollectionRows(cls, *f, list);
  } catch (const StorageFault&) {
    throw;  // the single saves would hide a full or failing disk
  } catch (const Exception&) {
    // A failed statement wrote nothing; take back the rows of those that succeeded (their
    // children go with them). A failure that ended the transaction is not ours to mend.
    if (sqlite3_get_autocommit(m_db)) throw;
    if (written) takeBackBatch(cls.root(), first, first + static_cast<long long>(count) - 1);
    return false;
  }
  return true;
}

bool Store::saveNewBatch(const std::vector<const Object*>& objs, bool lettingGo) {
  if (objs.empty()) return true;
  if (Session::current()) return false;
  const ClassInfo& cls = objs.front()->classInfo();
  if (cls.isAbstract()) return false;
  for (const Object* o : objs)
    if (!qualifies(*o, cls, &m_lib)) return false;

  std::vector<Resolved> resolved(objs.size());
  SaveContext ctx;
  for (std::size_t i = 0; i < objs.size(); ++i) {
    try {
      resolveFields(*objs[i], ctx, 1.0, true, resolved[i]);
    } catch (const Exception&) {
      return false;  // a required reference missing: the single save says which
    }
  }

  const ClassInfo& root = cls.root();
  const long long first = nextId(root);
  const long long last = first + static_cast<long long>(objs.size()) - 1;
  if (first <= 0 || last > 0xFFFFFFFFLL) return false;

  // What may allocate happens before the first write. One undo entry for the batch.
  std::vector<std::pair<ZrSmartPtr<Object>, bool>> bound;
  if (!lettingGo) {
    bound.reserve(objs.size());
    for (const Object* o : objs)
      bound.emplace_back(ZrSmartPtr<Object>(const_cast<Object*>(o)), o->m_modified);
  }
  std::function<void()> undo = [bound = std::move(bound)] {
    for (const auto& [obj, wasModified] : bound) {
      unbind(*obj);
      obj->m_modified = wasModified;
    }
  };
  m_impl.reserve(objs.size());
  BatchOwners owners;
  for (std::size_t i = 0; i < objs.size(); ++i)
    for (const auto& [f, c] : resolved[i].collections)
      if (c.write && !c.entries.empty())
        owners[f].emplace_back(static_cast<unsigned int>(first + static_cast<long long>(i)),
                               &resolved[i]);

  const bool stored =
      insertBatch(cls, objs.size(), first, owners,
                  [&](std::size_t, const ClassInfo& table, std::size_t i, Statement& s, int& p) {
                    bindFields(s, p, table, *objs[i], resolved[i], 1.0);
                  });
  if (!stored) return false;

  if (!lettingGo) m_impl.onRollback(std::move(undo));
  for (std::size_t i = 0; i < objs.size(); ++i) {
    const Object& obj = *objs[i];
    const unsigned int id = static_cast<unsigned int>(first + static_cast<long long>(i));
    bind(obj, m_lib, id);
    obj.m_modified = false;
    m_impl.noteSaved(ObjectKey(cls.type(), id), &obj);
    m_impl.noteModified(cls.type());
  }
  return true;
}

unsigned int Store::saveNewRows(const ClassInfo& cls, const std::vector<NewRow>& rows) {
  if (rows.empty() || Session::current() || cls.isAbstract()) return 0;
  const ClassInfo& root = cls.root();
  const long long first = nextId(root);
  const long long last = first + static_cast<long long>(rows.size()) - 1;
  if (first <= 0 || last > 0xFFFFFFFFLL) return 0;

  // What may allocate happens before the first write.
  m_impl.reserve(rows.size());
  std::vector<Resolved> resolved(rows.size());
  BatchOwners owners;
  for (std::size_t i = 0; i < rows.size(); ++i)
    for (const NewEntries& e : *rows[i].entries) {
      if (e.entries.empty()) continue;
      Resolved::Collection& c = resolved[i].collections[e.field];
      c.write = true;
      c.entries = e.entries;
      owners[e.field].emplace_back(static_cast<unsigned int>(first + static_cast<long long>(i)),
                                   &resolved[i]);
    }

  // Each table's first column in a row.
  ClassQueries& q = queries(cls);
  std::vector<std::size_t> at(q.insert.size() + 1, 0);
  for (std::size_t t = 0; t < q.insert.size(); ++t) {
    at[t + 1] = at[t];
    for (const Field& f : q.insert[t].first->fields())
      at[t + 1] += static_cast<std::size_t>(f.columnCount());
  }
  const bool stored =
      insertBatch(cls, rows.size(), first, owners,
                  [&](std::size_t t, const ClassInfo&, std::size_t i, Statement& s, int& p) {
                    for (std::size_t c = at[t]; c < at[t + 1]; ++c) s.bind(p++, rows[i].columns[c]);
                  });
  if (!stored) return 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    m_impl.noteSaved(
        ObjectKey(cls.type(), static_cast<unsigned int>(first + static_cast<long long>(i))),
        nullptr);
    m_impl.noteModified(cls.type());
  }
  return static_cast<unsigned int>(first);
}

}  // namespace orvilib
