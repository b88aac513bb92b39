/*
 * Exercises a drawing database's object model: the open modes and the errors for reading a closed
 * object or writing one open for read, when object and database reactors hear of modifications,
 * erasure, unerasure and teardown, dictionary ordering and erased entries, extension dictionaries,
 * ids and handles, appending to model space, and reading a dictionary back from a memory filer.
 * Both reactor classes append to the one global log, which the fixture clears in SetUp, so each
 * test compares the exact sequence of notifications. Every test starts from a fresh database
 * holding one line in model space, whose end point (3,4,0) gives the length of 5 read later.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "od/DbBlockTableRecord.h"
#include "od/DbDatabase.h"
#include "od/DbDictionary.h"
#include "od/DbEntity.h"
#include "od/DbMemoryFiler.h"

namespace {
// A global, because the reactors are handed over by pointer and have no other path back to the
// test. The order of its entries is the order the notifications arrived.
std::vector<std::string> g_log;

class LogObjectReactor : public OdDbObjectReactor {
 public:
  // When reopen is set, the reactor also opens the notifying object for read from inside the
  // notification, which must succeed.
  void modified(const OdDbObject* obj) override {
    // Open for notify: readable, not writable.
    EXPECT_TRUE(obj->isReadEnabled());
    EXPECT_FALSE(obj->isWriteEnabled());
    g_log.push_back("modified");
    if (reopen) {
      OdDbObjectPtr again = obj->objectId().openObject(OdDb::kForRead);
      EXPECT_FALSE(again.isNull());
    }
  }
  void erased(const OdDbObject*, bool erasing) override {
    // erasing is true for an erase and false for an unerase, so the log tells the two apart.
    g_log.push_back(erasing ? "erased" : "unerased");
  }
  void goodbye(const OdDbObject* obj) override {
    g_log.push_back("object goodbye");
    (void)obj;
  }
  bool reopen = false;
};

class LogDbReactor : public OdDbDatabaseReactor {
 public:
  void goodbye(const OdDbDatabase* db) override {
    g_log.push_back("db goodbye");
    // Objects are still there to be opened.
    OdDbObjectPtr nod = db->getNamedObjectsDictionaryId().openObject();
    EXPECT_FALSE(nod.isNull());
  }
  void objectModified(const OdDbDatabase*, const OdDbObject*) override {
    g_log.push_back("db objectModified");
  }
  void headerSysVarChanged(const OdDbDatabase*, const OdString& name) override {
    g_log.push_back("changed " + name.toUtf8());
  }
};

struct DbFixture : ::testing::Test {
  void SetUp() override {
    g_log.clear();
    db = OdDbDatabase::createObject();
    // The smart pointers close the model space and the line when SetUp returns, since an object
    // stays open until its last holder lets go. Tests therefore start with nothing open.
    OdDbBlockTableRecordPtr ms = db->getModelSpaceId().safeOpenObject(OdDb::kForWrite);
    OdDbLinePtr line = OdDbLine::createObject();
    line->setEndPoint(OdGePoint3d(3, 4, 0));
    lineId = ms->appendOdDbEntity(line.get());
  }
  // Declared first: the reactors outlive the database they listen to.
  OdStaticRxObject<LogObjectReactor> reactor;
  OdStaticRxObject<LogDbReactor> dbReactor;
  OdDbDatabasePtr db;
  OdDbObjectId lineId;
};
}  // namespace

TEST_F(DbFixture, ClosedObjectRefusesReadsWith61) {
  OdDbLinePtr line = lineId.safeOpenObject(OdDb::kForRead);
  EXPECT_DOUBLE_EQ(line->length(), 5.0);
  // close() leaves the pointer usable but turns reads off, so each accessor afterwards throws.
  line->close();
  EXPECT_FALSE(line->isReadEnabled());
  try {
    line->startPoint();
    FAIL() << "read of a closed object";
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), 61);
  }
  EXPECT_THROW(line->layer(), OdError);
}

TEST_F(DbFixture, WriteNeedsWriteAccess) {
  OdDbLinePtr line = lineId.safeOpenObject(OdDb::kForRead);
  try {
    line->setStartPoint(OdGePoint3d(1, 1, 1));
    FAIL() << "write to an object open for read";
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eNotOpenForWrite);
  }
  // After the upgrade the same pointer may write, and the change marks the object as modified.
  line->upgradeOpen();
  line->setStartPoint(OdGePoint3d(1, 1, 1));
  EXPECT_TRUE(line->isModified());
}

TEST_F(DbFixture, ModifiedArrivesWhenTheModifiedObjectIsClosedOrDowngraded) {
  db->addReactor(&dbReactor);
  {
    OdDbLinePtr line = lineId.safeOpenObject(OdDb::kForRead);
    // The reactor can be attached while the line is open only for read.
    line->addReactor(&reactor);
  }
  {
    OdDbLinePtr line = lineId.safeOpenObject(OdDb::kForWrite);
    line->setStartPoint(OdGePoint3d(1, 0, 0));
    line->setEndPoint(OdGePoint3d(2, 0, 0));
    EXPECT_TRUE(g_log.empty()) << "nothing while the change is under way";
    // While this second holder keeps the line open, releasing the writer is not a close, so both
    // notifications wait until the block ends. They arrive object reactor first, then database
    // reactor.
    OdDbObjectPtr second = lineId.openObject(OdDb::kForRead);  // another holder: still open
    line.release();
    EXPECT_TRUE(g_log.empty());
  }
  EXPECT_EQ(g_log, (std::vector<std::string>{"modified", "db objectModified"}));

  g_log.clear();
  {
    OdDbLinePtr line = lineId.safeOpenObject(OdDb::kForWrite);
    reactor.reopen = true;  // a reactor may open the object it hears about
    line->setEndPoint(OdGePoint3d(5, 0, 0));
    // Downgrading a modified object sends both notifications at once, while it stays open for
    // read.
    line->downgradeOpen();
    EXPECT_EQ(g_log.size(), 2u);
    EXPECT_TRUE(line->isReadEnabled());
    EXPECT_FALSE(line->isWriteEnabled());
  }
  EXPECT_EQ(g_log.size(), 2u) << "closing after the downgrade has nothing more to tell";

  g_log.clear();
  { OdDbObjectPtr untouched = lineId.safeOpenObject(OdDb::kForWrite); }
  {
    OdDbLinePtr line = lineId.safeOpenObject(OdDb::kForWrite);
    // Opening for write without changing anything, here and just above, sends no notification.
    line->assertWriteEnabled(true, false);
  }
  EXPECT_TRUE(g_log.empty()) << "no modification recorded, no notification";

  // Changing a header variable reaches the database reactor with the variable's name.
  db->setINSUNITS(OdDb::kUnitsMillimeters);
  EXPECT_EQ(g_log, (std::vector<std::string>{"changed INSUNITS"}));
  EXPECT_EQ(db->getINSUNITS(), OdDb::kUnitsMillimeters);
  db->removeReactor(&dbReactor);
}

TEST_F(DbFixture, GoodbyeReachesDatabaseReactorsBeforeObjectsDie) {
  // The object reactor is attached through a temporary pointer, which closes the line at the end
  // of the statement.
  lineId.safeOpenObject()->addReactor(&reactor);
  db->addReactor(&dbReactor);
  OdDbLinePtr survivor = lineId.safeOpenObject(OdDb::kForRead);
  survivor->close();
  // Dropping the last reference to the database sends the database goodbye before any object
  // goodbye.
  db.release();
  EXPECT_EQ(g_log, (std::vector<std::string>{"db goodbye", "object goodbye"}));
  // An object still referenced outlives its database, outside any database.
  EXPECT_FALSE(survivor->isDBRO());
  // Although the survivor was closed above, it reads again once the database is gone, since it
  // then belongs to no database.
  EXPECT_TRUE(survivor->isReadEnabled());
  EXPECT_EQ(survivor->endPoint(), OdGePoint3d(3, 4, 0));
}

TEST_F(DbFixture, DictionaryKeepsKeysInOrderAndHidesErasedEntries) {
  OdDbDictionaryPtr nod = db->getNamedObjectsDictionaryId().safeOpenObject(OdDb::kForWrite);
  const wchar_t* keys[] = {L"beta", L"Alpha", L"gamma", L"alpha"};
  std::vector<OdDbObjectId> ids;
  for (const wchar_t* k : keys) ids.push_back(nod->setAt(k, OdDbDictionary::createObject().get()));
  EXPECT_EQ(nod->numEntries(), 4u);
  std::vector<std::string> order;
  for (OdDbDictionaryIteratorPtr it = nod->newIterator(); !it->done(); it->next())
    order.push_back(it->name().toUtf8());
  // Keys iterate in code-unit order, where uppercase sorts before lowercase ('A' before 'a').
  // Lookups are case-sensitive, so "GAMMA" finds nothing.
  EXPECT_EQ(order, (std::vector<std::string>{"Alpha", "alpha", "beta", "gamma"}));
  EXPECT_EQ(nod->getAt(L"gamma"), ids[2]);
  EXPECT_EQ(ids[2].openObject()->ownerId(), nod->objectId());
  EXPECT_TRUE(nod->getAt(L"GAMMA").isNull());

  // Replacing an entry erases the object it held.
  OdDbObjectId replaced = nod->setAt(L"beta", OdDbDictionary::createObject().get());
  EXPECT_TRUE(ids[0].isErased());
  EXPECT_EQ(nod->getAt(L"beta"), replaced);

  // An erased entry stays filed but is hidden from has() and numEntries(). Plain opens refuse it,
  // and it opens only when erased objects are explicitly asked for. erase(false) brings it back.
  ids[1].safeOpenObject(OdDb::kForWrite)->erase();
  EXPECT_FALSE(nod->has(L"Alpha"));
  EXPECT_EQ(nod->numEntries(), 3u);
  EXPECT_TRUE(ids[1].openObject().isNull());
  EXPECT_FALSE(ids[1].openObject(OdDb::kForRead, true).isNull());
  EXPECT_THROW(ids[1].safeOpenObject(), OdError);
  ids[1].safeOpenObject(OdDb::kForWrite, true)->erase(false);
  EXPECT_TRUE(nod->has(L"Alpha"));

  // remove() only detaches the entry: the object survives, and a second remove of the same key
  // gives a null id. An empty key is refused with an error.
  EXPECT_EQ(nod->remove(L"gamma"), ids[2]);
  EXPECT_FALSE(ids[2].isErased()) << "removing does not erase";
  EXPECT_TRUE(nod->remove(L"gamma").isNull());
  EXPECT_THROW(nod->setAt(L"", OdDbDictionary::createObject().get()), OdError);
}

TEST_F(DbFixture, ExtensionDictionaryFollowsItsOwner) {
  OdDbObjectId dictId;
  {
    OdDbLinePtr line = lineId.safeOpenObject(OdDb::kForWrite);
    EXPECT_TRUE(line->extensionDictionary().isNull());
    // Creating an extension dictionary needs the owner open for write, and the new dictionary
    // names the line as its owner.
    line->createExtensionDictionary();
    dictId = line->extensionDictionary();
    line->createExtensionDictionary();
    EXPECT_EQ(line->extensionDictionary(), dictId) << "a second call keeps the first";
    OdDbDictionaryPtr xdict = dictId.safeOpenObject(OdDb::kForWrite);
    EXPECT_EQ(xdict->ownerId(), lineId);
    xdict->setAt(L"APP", OdDbDictionary::createObject().get());
    xdict->addReactor(&reactor);
  }
  g_log.clear();
  // Erasing the owner erases its extension dictionary too, and the dictionary's reactor hears of
  // it first.
  lineId.safeOpenObject(OdDb::kForWrite)->erase();
  EXPECT_TRUE(dictId.isErased());
  EXPECT_EQ(g_log.front(), "erased");
  // A new object outside any database cannot have one.
  OdDbLinePtr loose = OdDbLine::createObject();
  EXPECT_THROW(loose->createExtensionDictionary(), OdError);
}

TEST_F(DbFixture, IdsAndHandlesFindTheSameObjects) {
  OdDbHandle h = lineId.getHandle();
  EXPECT_FALSE(h.isNull());
  EXPECT_EQ(db->getOdDbObjectId(h), lineId);
  EXPECT_EQ(OdDbHandle(h.ascii()), h);
  // A handle the database never issued maps to the null id, while a real handle round-trips
  // through its text form.
  EXPECT_TRUE(db->getOdDbObjectId(OdDbHandle(0xFFFFFF)).isNull());
  EXPECT_EQ(lineId.database(), db.get());
  OdArray<OdDbObjectId> lines = db->objectIds(OdDbLine::desc());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], lineId);
  EXPECT_EQ(db->objectIds(OdDbEntity::desc()).size(), 1u);
  EXPECT_EQ(db->objectIds().size(), 3u);  // dictionary, model space, line
  OdDbTypedId typed(lineId, OdDb::kHardOwnershipRef);
  // Typed ids compare by reference type as well as by id: for the same object, a soft pointer
  // orders before a hard ownership reference.
  EXPECT_NE(typed, OdDbTypedId(lineId, OdDb::kSoftPointerRef));
  EXPECT_TRUE(OdDbTypedId(lineId, OdDb::kSoftPointerRef) < typed);
  OdDbObjectPtr p;
  // Opening the null id reports eNullObjectId through the returned status instead of throwing.
  EXPECT_EQ(OdDbObjectId().openObject(p), eNullObjectId);
}

TEST_F(DbFixture, AppendingAnEntityTwiceListsItOnce) {
  OdDbBlockTableRecordPtr ms = db->getModelSpaceId().safeOpenObject(OdDb::kForWrite);
  OdDbCirclePtr circle = OdDbCircle::createObject();
  const OdDbObjectId circleId = ms->appendOdDbEntity(circle.get());
  // Resident already: the same id, no second entry; a new entity goes after it.
  EXPECT_EQ(ms->appendOdDbEntity(circle.get()), circleId);
  EXPECT_EQ(ms->appendOdDbEntity(OdDbLinePtr(lineId.safeOpenObject(OdDb::kForWrite)).get()),
            lineId);
  const OdDbObjectId last = ms->appendOdDbEntity(OdDbLine::createObject().get());
  OdArray<OdDbObjectId> ids = ms->entityIds();
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], lineId);
  EXPECT_EQ(ids[1], circleId);
  EXPECT_EQ(ids[2], last);
}

// A dictionary record is read as the key order demands whatever order its entries were filed
// in: a key filed twice keeps its last entry, and an empty key or a null id is skipped.
TEST_F(DbFixture, DictionaryRecordReadsInKeyOrderAndTheLastOfAKeyWins) {
  OdDbObjectId ids[3];
  for (OdDbObjectId& id : ids) id = db->addOdDbObject(OdDbDictionary::createObject().get());
  // The filer is written in the order dwgInFields reads: owner, extension dictionary, entry count,
  // then key and id pairs. Reading gives one entry per key: Delta→ids[1], alpha→ids[0] (its
  // null-id entry skipped), beta→ids[0] (the later entry wins), and delta→ids[2]. The entry with
  // the empty key is dropped.
  OdStaticRxObject<OdDbMemoryFiler> f;
  f.setDatabase(db.get());
  f.wrSoftPointerId(OdDbObjectId());    // owner
  f.wrHardOwnershipId(OdDbObjectId());  // extension dictionary
  const std::pair<const wchar_t*, OdDbObjectId> filed[] = {
      {L"delta", ids[0]}, {L"beta", ids[1]},  {L"", ids[2]},     {L"alpha", OdDbObjectId()},
      {L"delta", ids[2]}, {L"Delta", ids[1]}, {L"beta", ids[0]}, {L"alpha", ids[0]}};
  f.wrInt32(static_cast<OdInt32>(std::size(filed)));
  for (const auto& e : filed) {
    f.wrString(e.first);
    f.wrHardOwnershipId(e.second);
  }
  OdDbDictionaryPtr dict = OdDbDictionary::createObject();
  db->addOdDbObject(dict.get());
  f.rewind();
  ASSERT_EQ(dict->dwgInFields(&f), eOk);

  std::vector<std::pair<std::string, OdDbObjectId>> entries;
  for (OdDbDictionaryIteratorPtr it = dict->newIterator(); !it->done(); it->next())
    entries.emplace_back(it->name().toUtf8(), it->objectId());
  const std::vector<std::pair<std::string, OdDbObjectId>> expected = {
      {"Delta", ids[1]}, {"alpha", ids[0]}, {"beta", ids[0]}, {"delta", ids[2]}};
  EXPECT_EQ(entries, expected);
  EXPECT_EQ(dict->getAt(L"beta"), ids[0]);
  EXPECT_TRUE(dict->getAt(L"gamma").isNull());
  // Changes after reading keep the order.
  const OdDbObjectId added = dict->setAt(L"charlie", OdDbDictionary::createObject().get());
  // Adding "charlie" and removing "Delta" after the read still leaves the keys in sorted order.
  EXPECT_EQ(dict->remove(L"Delta"), ids[1]);
  std::vector<std::string> keys;
  for (OdDbDictionaryIteratorPtr it = dict->newIterator(); !it->done(); it->next())
    keys.push_back(it->name().toUtf8());
  EXPECT_EQ(keys, (std::vector<std::string>{"alpha", "beta", "charlie", "delta"}));
  EXPECT_EQ(dict->getAt(L"charlie"), added);
}
