#pragma once
#include <utility>
#include <vector>

#include "od/DbObject.h"
#include "od/OdString.h"

// Iterates a snapshot of a dictionary's entries, in key order.
class ODSDK_API OdDbDictionaryIterator : public OdRxObject {
 public:
  ODRX_DECLARE_MEMBERS(OdDbDictionaryIterator);
  bool done() const { return m_pos >= m_entries.size(); }
  // Steps to the next entry; false once done.
  bool next();
  // REQUIRES: !done() (OdError eInvalidInput otherwise).
  OdString name() const;
  OdDbObjectId objectId() const;
  OdDbObjectPtr getObject(OdDb::OpenMode mode = OdDb::kForRead) const;

 protected:
  OdDbDictionaryIterator() = default;

 private:
  friend class OdDbDictionary;
  std::vector<std::pair<OdString, OdDbObjectId>> m_entries;
  size_t m_pos = 0;
};
typedef OdSmartPtr<OdDbDictionaryIterator> OdDbDictionaryIteratorPtr;

// A map from keys to the objects it owns. Keys are compared exactly (case-sensitive) and
// iterated in that order. Entries whose object is erased are invisible (getAt, has,
// numEntries, iteration, saving) until the object is unerased. Most dictionaries hold a few
// entries (every entity with application data has one of its own): they are kept in one
// sorted array, so a lookup is a binary search and adding or removing a key moves the keys
// after it.
class ODSDK_API OdDbDictionary : public OdDbObject {
 public:
  ODRX_DECLARE_MEMBERS(OdDbDictionary);

  // The entry's id, or the null id. Needs read access.
  OdDbObjectId getAt(const OdString& key) const;
  // The entry opened in the given mode, or null.
  OdDbObjectPtr getAt(const OdString& key, OdDb::OpenMode mode) const;
  // Stores obj under key and makes this dictionary its owner; an object in no database is
  // added to this dictionary's database first. An object that was under the key before is
  // erased. Needs write access and a database-resident dictionary (OdError eNotInDatabase);
  // an empty key or null object raises eInvalidInput, an object of another database
  // eAlreadyInDb. Returns the object's id.
  OdDbObjectId setAt(const OdString& key, OdDbObject* obj);
  // Takes the entry out (the object is not erased) and returns its id, or the null id.
  OdDbObjectId remove(const OdString& key);
  bool has(const OdString& key) const;
  bool has(const OdDbObjectId& id) const;
  // Key of the entry holding id, or the empty string.
  OdString nameAt(const OdDbObjectId& id) const;
  OdUInt32 numEntries() const;
  OdDbDictionaryIteratorPtr newIterator() const;

  OdResult dwgInFields(OdDbDwgFiler* filer) override;
  void dwgOutFields(OdDbDwgFiler* filer) const override;

 protected:
  OdDbDictionary() = default;
  void subErase(bool erasing) override;

 private:
  using Entry = std::pair<OdString, OdDbObjectId>;
  // The entry of `key`, or end.
  std::vector<Entry>::const_iterator find(const OdString& key) const;
  std::vector<Entry> m_entries;  // ordered by key, each key once
};
typedef OdSmartPtr<OdDbDictionary> OdDbDictionaryPtr;
