#pragma once

// What copyAll, the merge and XML exchange share: the order of families that lets
// references resolve, bulk snapshots of a library's objects with their collections,
// field-by-field comparison and the transfer of fields into an object of another library.
// Everything walks the field tables; nothing here knows a particular class.

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "FieldOps.h"
#include "orvilib/Library.h"

namespace orvilib {
namespace fields {

// Family roots ordered so that every family comes after the families it refers to
// (ties by type number).
const std::vector<const ClassInfo*>& familyOrder();

// The family type of the objects a reference field points at.
ObjectType targetFamily(const Field& f);

// One entry of a collection as stored: the id it names (0: none), and the thickness and
// function of a ply or the text of a custom value (FieldOps.h).
using Item = Entry;
using Items = std::vector<Item>;

// An object with the contents of its collections.
struct Record {
  ZrSmartPtr<Object> obj;
  std::vector<std::pair<const Field*, Items>> collections;  // every collection field of the class
  const Items& items(const Field* f) const;
  unsigned int id() const { return obj->id(); }
};

// The id a reference field of a stored object names (0: none).
unsigned int refId(const Object& obj, const Field& f);

// Loads a collection of a stored object if it is not loaded yet.
void loadCollection(const Object& obj, const Field& f);

// The record of a stored object; its collections are read through the object.
Record recordOf(const ZrSmartPtr<Object>& obj);

// Every object of one family of a library (those whose class `accept` takes), read in
// bulk: one query per class and one per collection table.
class Snapshot {
 public:
  Snapshot(const Library& lib, const ClassInfo& family,
           const std::function<bool(const ClassInfo&)>& accept = nullptr);
  // Only the objects whose ids lie in [first, last], read in bulk as above: a large family
  // read one slice at a time.
  Snapshot(const Library& lib, const ClassInfo& family, unsigned int first, unsigned int last,
           const std::function<bool(const ClassInfo&)>& accept = nullptr);
  // Only the objects `ids` name (sorted) that the library holds, each read on its own: what a
  // merge of journaled changes reads, whatever the size of the library.
  Snapshot(const Library& lib, const ClassInfo& family, const std::vector<unsigned int>& ids,
           const std::function<bool(const ClassInfo&)>& accept = nullptr);
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;

  // In id order.
  const std::vector<Record>& records() const { return m_records; }
  const Record* find(unsigned int id) const;
  // Hands the records over; the snapshot is empty afterwards.
  std::vector<Record> release() {
    std::vector<Record> out = std::move(m_records);
    m_records.clear();
    return out;
  }

 private:
  std::vector<Record> m_records;
};

// Whether a field holds the same value in two objects of one class (not for references
// and collections).
bool sameScalar(const Object& a, const Object& b, const Field& f);

// Whether two records of one class hold the same values. References and collection
// entries compare by id through `sameId(family, idA, idB)`; custom values regardless of
// their order.
bool sameValues(const Record& a, const Record& b,
                const std::function<bool(ObjectType, unsigned int, unsigned int)>& sameId);

// Copies the fields that are not references or collections, lengths times `scale`.
void copyScalars(const Object& src, Object& dst, double scale);

// Sets the references and collections of `dst` from `src`, each id through
// `map(family, id)`, which gives the object that stands for it (null: the reference is
// dropped). Ply thicknesses times `scale`.
void copyLinks(const Record& src, Object& dst, double scale,
               const std::function<ZrSmartPtr<Object>(ObjectType, unsigned int)>& map);

// A new object of src's class with src's values (see copyScalars and copyLinks).
ZrSmartPtr<Object> transfer(const Record& src, double scale,
                            const std::function<ZrSmartPtr<Object>(ObjectType, unsigned int)>& map);

// The object of `lib` holding obj's key (of any class of obj's family), or empty. The
// references among obj's key fields must name objects of `lib`.
ZrSmartPtr<Object> findByKey(const Library& lib, const Object& obj);

// A readable name of an object for messages: its class and key text.
std::string describe(const Object& obj);

// Marks an object modified and tells its reactors (what its setters do).
void markModified(Object& obj);

// The factor that turns lengths of `from` into lengths of `to`.
inline double lengthScale(LibraryUnit from, LibraryUnit to) {
  return millimetresPer(from) / millimetresPer(to);
}

}  // namespace fields
}  // namespace orvilib
