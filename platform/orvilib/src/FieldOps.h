#pragma once

// What each field kind does, written once per kind (FieldOps.cpp) and looked up by the
// walkers over the field tables: the schema, loading and saving rows, copying, comparing
// and scaling values, and their XML attributes. A walker calls through fieldOps(kind)
// instead of switching on the kind.
//
// The value kinds (every kind but kRef and the collections) have every value entry. A
// reference and a collection hold ids whose meaning depends on the library they are
// resolved in: their value entries are null; the table gives them their columns, their link
// column, the state of their collection, and (links and entries, below) a view of their
// entries in which the walkers resolve the ids their own way. Key fields (texts, ints,
// references) have the key entries.

#include <cstddef>
#include <string>
#include <type_traits>
#include <utility>

#include "orvilib/Composition.h"
#include "orvilib/Field.h"
#include "orvilib/Library.h"
#include "orvilib/Material.h"

namespace orvilib {

class Statement;
struct BindValue;

namespace xml {
class AttrWriter;
}

// Why a text does not give a value: what the message says of the attribute, and whether
// it quotes the text (a long list or text with a bad character is not quoted).
struct TextFault {
  const char* what = nullptr;  // null: the value was read
  bool quote = false;
  explicit operator bool() const { return what != nullptr; }
};

// The child table of a collection: "owner", "position" when the entries are kept in order,
// the link column (FieldOps::linkColumn), then the entry's own columns.
struct ChildTable {
  bool positioned;
  bool linkRequired;  // the link column is NOT NULL
  int extraColumns;
  const char* const* extraNames;
  const char* const* extraTypes;
};

// One entry of a collection in the form every collection kind shares: the id of the object
// it links (0: none) and its own values, a ply's thickness and function or a custom value's
// text (what its kind does not have stays at the default).
struct Entry {
  unsigned int id = 0;
  double number = 0.0;
  int function = 0;
  OdString text;
};

// How two objects' links compare. Objects of one library (sameLibrary) compare references
// not yet loaded by id; else sameTarget compares the linked objects (either may be null).
struct LinkCompare {
  bool sameLibrary;
  bool (*sameTarget)(const Object* a, const Object* b);
};

// Called for an entry of an object's collection with the object it links (null: none) and
// its own values, which the visitor may take (their id is left to the visitor, which
// resolves the link its own way).
using EntryVisitor = void (*)(void* ctx, Object* link, Entry& values);
// The object that an entry's id (never 0) stands for; null: none.
using EntryLink = ZrSmartPtr<Object> (*)(void* ctx, unsigned int id);

struct FieldOps {
  // Columns in the owner's table: their names are the field's name plus a suffix ("" for
  // the field's own name), their SQL types follow. 0 for the collections, which live in
  // tables of their own.
  int columns;
  const char* const* columnSuffixes;
  const char* const* columnTypes;

  // XML attributes of a value: 1 under the field's name, or one per part under
  // "field.part" (xmlParts). 0 for references and collections, which are written as keys.
  int xmlAttributes;
  const char* const* xmlParts;  // null: the field's name alone

  // The column (or child-table column) that names the referenced object, and the
  // attribute prefix of its key in XML. Null for the value kinds; kRef uses the field's
  // own name for both.
  const char* linkColumn;
  const char* xmlKeyPrefix;
  // Whether removing the object a link names removes the entry (a list entry, a custom
  // value) rather than leaving it without the link (a reference, a ply).
  bool detachRemovesEntry;
  // Collections only: the layout of the child table.
  const ChildTable* child;

  // Sets the member from the row's columns at `col` (advanced past them). A reference
  // keeps the stored id; a collection is emptied, to be loaded on first use.
  void (*read)(const Statement& s, int& col, Object& obj, const Field& f);
  // Binds the member's columns at `p` (advanced past them), reals times `factor`.
  // Raises Exception "<table>.<field> is not a number" for NaN. Null for kRef (the store
  // binds the id it resolved); a collection binds nothing.
  void (*bind)(Statement& s, int& p, const Object& obj, const Field& f, double factor,
               const char* table);

  // Value kinds only.
  bool (*same)(const Object& a, const Object& b, const Field& f);
  // Copies the member of `src` into `dst`; reals times `factor`.
  void (*copy)(const Object& src, Object& dst, const Field& f, double factor);
  // Multiplies the reals of the member by `factor` (nothing for the other kinds).
  void (*scale)(Object& obj, const Field& f, double factor);
  // Appends the member's attributes (none for an empty optional).
  void (*toXml)(xml::AttrWriter& out, const Object& obj, const Field& f);
  // Sets part `part` (0 for a value of one attribute) of the member from an attribute's
  // text, reals times `factor`. On a fault the member is unchanged.
  TextFault (*fromXml)(Object& obj, const Field& f, int part, const char* text, double factor);

  // Collections only: whether the member is in memory.
  bool (*loaded)(const Object& obj, const Field& f);

  // ---- XML keys and entries
  // Value kinds: appends the attributes that toXml writes for the member as the store reads
  // it from the row's columns at `col` (advanced past them), without an object. Text is
  // taken as the row holds it.
  void (*rowToXml)(xml::AttrWriter& out, const Statement& s, int& col, const Field& f);
  // The kinds a key holds besides a reference (kText, kInt): the value under `name`.
  void (*keyToXml)(xml::AttrWriter& out, const char* name, const Object& obj, const Field& f);
  // Collections: appends the entry's own attributes, after the key of its link.
  void (*entryToXml)(xml::AttrWriter& out, const Entry& item);
  // Value kinds: part `part` of the member (0 for a value of one attribute; a part is one
  // column) as bind binds it, from an attribute's text, reals times `factor`: what fromXml
  // reads, with the same faults, without an object. Text points into `text`; a list of
  // reals keeps its bytes in `bytes`.
  TextFault (*columnFromXml)(const char* text, int part, double factor, BindValue& out,
                             std::string& bytes);
  // Collections: the attributes of an entry's own columns (null-terminated; null: none),
  // and entry attribute `attr` read from its text into `item`, reals times `factor`.
  const char* const* entryAttributes;
  TextFault (*entryFromXml)(int attr, const char* text, double factor, Entry& item);
  // Collections: appends an entry linking `target` (null: none) to the member of `owner`;
  // an entry that needs a link is left out without one. False when an entry of that link
  // is there already (a custom value given twice). Raises Exception when the owner cannot
  // take the entry (a custom property of another object type).
  bool (*addEntry)(Object& owner, const Field& f, Object* target, const Entry& item);

  // ---- Keys
  // A key field is a text, an int or a reference; its value has its slot in a LookupKey (the
  // text, the type number, the id a reference names) and is looked up from there. Null for
  // the kinds that cannot be keys.

  // Puts the key value of obj's field into its slot of `key`. A reference puts *ref, the id
  // of what it names in the library the key is looked up in, or (ref null) the id it holds.
  void (*toKey)(const Object& obj, const Field& f, const unsigned int* ref,
                detail::LookupKey& key) = nullptr;
  // Binds the key's slot of this kind.
  void (*bindKey)(Statement& s, int& p, const detail::LookupKey& key) = nullptr;
  // Whether two objects of one class hold the same key value: a reference compares the
  // objects each names (loaded if need be) through cmp.sameTarget.
  bool (*sameKey)(const Object& a, const Object& b, const Field& f,
                  const LinkCompare& cmp) = nullptr;

  // ---- Links and entries
  // References and collections; null for the value kinds.

  // Whether two objects of one class link the same objects (cmp) with the same entries, in
  // the same order. The collections must be in memory.
  bool (*sameLinks)(const Object& a, const Object& b, const Field& f,
                    const LinkCompare& cmp) = nullptr;

  // Collections only, from here on.
  // Calls visit for each entry of the member (in memory) that is stored: an entry that needs
  // its link (detachRemovesEntry) and has none is not. Own lengths times `factor`.
  void (*entries)(const Object& obj, const Field& f, double factor, EntryVisitor visit,
                  void* ctx) = nullptr;
  // Makes `count` entries the member's content, loaded. Each entry's object is link(ctx, id)
  // (not called for id 0); an entry that needs its link and has none is left out. Own
  // lengths times `factor`. On an exception the member is unchanged.
  void (*setEntries)(Object& obj, const Field& f, const Entry* entries, std::size_t count,
                     double factor, EntryLink link, void* ctx) = nullptr;
  // Sets an entry's own values from the child table's columns at `col` (advanced past them:
  // ChildTable::extraColumns).
  void (*readEntry)(const Statement& s, int& col, Entry& e) = nullptr;
  // Binds an entry's own values at `p` (advanced past them).
  void (*bindEntry)(Statement& s, int& p, const Entry& e) = nullptr;
  // Whether two entries hold the same own values (their links are compared apart).
  bool (*sameEntry)(const Entry& a, const Entry& b) = nullptr;
  // Why an entry cannot be stored, as the message says it; null: it can.
  const char* (*entryFault)(const Entry& e) = nullptr;
};

namespace detail {
extern const FieldOps kFieldOps[];
}

inline const FieldOps& fieldOps(FieldKind kind) {
  return detail::kFieldOps[static_cast<int>(kind)];
}

// Whether every kind has the entries its kind of field needs (asserted once, when the
// classes are registered).
bool fieldOpsComplete();

// For a collection field: calls fn(static_cast<L*>(nullptr)) with L its member type
// (RefList, Plies or CustomValues) and returns true; false for the other kinds. What is the
// same for the three (loading, copying, emptying, walking the objects they link) is written
// once with it.
template <class F>
bool withCollectionType(FieldKind kind, F&& fn) {
  switch (kind) {
    case FieldKind::kRefList: fn(static_cast<RefList*>(nullptr)); return true;
    case FieldKind::kPlies: fn(static_cast<Plies*>(nullptr)); return true;
    case FieldKind::kCustomValues: fn(static_cast<CustomValues*>(nullptr)); return true;
    default: return false;
  }
}

// The object an entry of a collection links to (null: none).
inline Object* linkOf(const ZrSmartPtr<Object>& entry) { return entry.get(); }
inline Object* linkOf(const Ply& entry) { return entry.material.get(); }
template <class K, class V>
Object* linkOf(const std::pair<K, V>& entry) {
  return entry.first.get();
}

// For a collection field: calls fn(link, values) for each stored entry (FieldOps::entries).
template <class F>
void forEachEntry(const Object& obj, const Field& f, double factor, F&& fn) {
  using Fn = std::remove_reference_t<F>;
  fieldOps(f.kind).entries(
      obj, f, factor,
      [](void* ctx, Object* link, Entry& values) { (*static_cast<Fn*>(ctx))(link, values); },
      const_cast<void*>(static_cast<const void*>(&fn)));
}

// For a collection field: makes `entries` its content (FieldOps::setEntries), each entry's
// object link(id).
template <class E, class F>
void setEntries(Object& obj, const Field& f, const E& entries, double factor, F&& link) {
  using Fn = std::remove_reference_t<F>;
  fieldOps(f.kind).setEntries(
      obj, f, entries.data(), entries.size(), factor,
      [](void* ctx, unsigned int id) -> ZrSmartPtr<Object> { return (*static_cast<Fn*>(ctx))(id); },
      const_cast<void*>(static_cast<const void*>(&link)));
}

// The column declarations of a field's columns in its owner's table, comma-separated
// (empty for a collection).
std::string columnDeclarations(const Field& f);

// The columns of a collection's entry, quoted and comma-separated: the link, then the
// entry's own columns (without "owner" and "position").
std::string entryColumns(const Field& f);
// What a collection's child table orders the entries of an owner by.
std::string entryOrder(const Field& f);

// The entries of collection `f` (declared by `decl`) of the owners whose ids lie in
// [?1, ?2], in owner order and each owner's in their order: "owner", then entryColumns.
std::string entryRowsQuery(const ClassInfo& decl, const Field& f);

}  // namespace orvilib
