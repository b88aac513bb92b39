// The host's building element classes in-process: what a program that does not register them
// does with a drawing holding them (proxies, stored property values and all, byte for byte),
// and finding an entity by the handle text a user types.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "BuildingElements.h"
#include "EntityLookup.h"
#include "VerbError.h"
#include "common/TempDir.h"
#include "od/DbBlockTableRecord.h"
#include "od/DbDatabase.h"
#include "od/DbDictionary.h"
#include "od/DbProxy.h"
#include "tdx/DbProperties.h"
#include "tdx/DbProperty.h"

namespace {

using orvidb::BuildingElementClasses;
using Bytes = std::vector<OdUInt8>;

const OdString kWidth(L"Width~Geometry");

// The property name under which the wall's width is stored and read back; storedWidth and the
// write in the round-trip test must use the same text.
OdDbObjectId append(OdDbDatabase* db, OdDbEntity* entity) {
  // Model space is opened for write on every call, so each append is a separate open and close of
  // the block table record.
  OdDbBlockTableRecordPtr ms = db->getModelSpaceId().safeOpenObject(OdDb::kForWrite);
  return ms->appendOdDbEntity(entity);
}

// Returns -1.0 if there is no property store, no property named kWidth, or a value that cannot be
// read as a double. Since the tests expect 0.24, any of these failures shows up as a mismatch.
double storedWidth(const OdDbObjectId& id) {
  OdDbObjectPtr obj = id.safeOpenObject(OdDb::kForRead);
  std::shared_ptr<const DbProperties> store = DbProperties::get(obj.get());
  if (!store) return -1.0;
  std::shared_ptr<const DbProperty> p = store->getProperty(kWidth);
  double v = -1.0;
  if (!p || !p->get(v)) return -1.0;
  return v;
}

// Ids come in model space's iteration order. The round-trip test indexes ids[0] as the wall,
// ids[1] as the door and ids[2] as the line, matching the order they were appended.
std::vector<OdDbObjectId> modelSpace(OdDbDatabase* db) {
  OdDbBlockTableRecordPtr ms = db->getModelSpaceId().safeOpenObject();
  std::vector<OdDbObjectId> ids;
  for (const OdDbObjectId& id : ms->entityIds()) ids.push_back(id);
  return ids;
}

// Registration is scoped. Before the holder, no Wall exists. Inside its scope, each of the six
// names resolves to an entity class that creates an instance of itself. After it, the name is gone
// and Wall::desc() is null again.
TEST(BuildingElementsTest, RegisteredOnlyWhileTheHolderLivesAndNamedAsPropertySetsNameThem) {
  EXPECT_FALSE(odrxClassDictionary()->has(L"Wall"));
  {
    BuildingElementClasses classes;
    for (const char* name : {"Wall", "Slab", "Beam", "Column", "Door", "Window"}) {
      SCOPED_TRACE(name);
      OdRxClass* cls = odrxClassDictionary()->getAt(OdString::fromUtf8(name));
      ASSERT_NE(cls, nullptr);
      EXPECT_TRUE(cls->isDerivedFrom(OdDbEntity::desc()));
      // Comparing isA() with cls shows that create() builds exactly that class, not only some
      // entity base.
      OdDbEntityPtr e = OdDbEntity::cast(cls->create().get());
      ASSERT_FALSE(e.isNull());
      EXPECT_EQ(e->isA(), cls);
    }
  }
  EXPECT_FALSE(odrxClassDictionary()->has(L"Wall"));
  EXPECT_EQ(orvidb::Wall::desc(), nullptr);
}

// A Door class registered beforehand is kept. The holder leaves Door::desc() null but still
// registers the other classes, such as Wall, and never removes the foreign Door on destruction.
TEST(BuildingElementsTest, AClassSomeoneElseRegisteredIsLeftToThem) {
  OdRxClass* theirs = newOdRxClass(L"Door", OdDbEntity::desc());
  {
    BuildingElementClasses classes;
    EXPECT_EQ(odrxClassDictionary()->getAt(L"Door"), theirs);
    EXPECT_EQ(orvidb::Door::desc(), nullptr);
    EXPECT_NE(orvidb::Wall::desc(), nullptr);
  }
  EXPECT_EQ(odrxClassDictionary()->getAt(L"Door"), theirs)
      << "still registered: not ours to remove";
  // The test created this class itself, and the holder left it registered, so the test removes it.
  deleteOdRxClass(theirs);
}

// The round trip runs in three stages. First it writes with the classes registered. Then it reads
// and writes again without them, which gives proxies and must produce identical bytes. Finally it
// reads with the classes, and the real objects come back with layer and stored width intact.
TEST(BuildingElementsTest, WithoutTheClassesElementsAndTheirStoredValuesSurviveByteForByte) {
  Bytes original;
  {
    BuildingElementClasses classes;
    OdDbDatabasePtr db = OdDbDatabase::createObject();
    OdDbEntityPtr wall = orvidb::Wall::createObject();
    wall->setLayer(L"Walls");
    append(db.get(), wall.get());
    std::shared_ptr<DbProperties> store = DbProperties::get(wall.get());
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->setProperty(kWidth, std::make_shared<DbPropertyContainer<double>>(0.24)));
    store.reset();
    wall.release();
    append(db.get(), orvidb::Door::createObject().get());
    append(db.get(), OdDbLine::createObject().get());
    // These bytes come from a host that knows the classes. The next block's own write must equal
    // them exactly.
    original = db->writeBuffer();
  }

  // A host without the classes: proxies that keep the class name, and the store's record in
  // their extension dictionary.
  Bytes saved;
  {
    // No BuildingElementClasses is alive in this block, so the wall and the door can only load as
    // proxies.
    OdDbDatabasePtr db = OdDbDatabase::readBuffer(original.data(), original.size());
    const std::vector<OdDbObjectId> ids = modelSpace(db.get());
    ASSERT_EQ(ids.size(), 3u);
    // Only the first two entities are checked as proxies. The third is a line, a class the host
    // always knows.
    const char* expected[] = {"Wall", "Door"};
    for (int i = 0; i < 2; ++i) {
      OdDbProxyEntityPtr proxy = OdDbProxyEntity::cast(ids[i].safeOpenObject().get());
      ASSERT_FALSE(proxy.isNull()) << expected[i];
      EXPECT_EQ(proxy->originalClassName(), OdString::fromUtf8(expected[i]));
    }
    EXPECT_EQ(storedWidth(ids[0]), 0.24) << "the value is there to read on the proxy";
    saved = db->writeBuffer();
  }
  EXPECT_EQ(saved, original);

  // The holder is declared before db, so db is destroyed first. Locals are destroyed in reverse
  // order, which means the classes stay registered for as long as the database exists.
  BuildingElementClasses classes;
  OdDbDatabasePtr db = OdDbDatabase::readBuffer(saved.data(), saved.size());
  const std::vector<OdDbObjectId> ids = modelSpace(db.get());
  ASSERT_EQ(ids.size(), 3u);
  orvidb::WallPtr wall = orvidb::Wall::cast(ids[0].safeOpenObject().get());
  ASSERT_FALSE(wall.isNull()) << "the wall is back with its class";
  EXPECT_EQ(wall->layer(), OdString(L"Walls"));
  // Drops the wall pointer before storedWidth opens the same id again for read.
  wall.release();
  EXPECT_EQ(storedWidth(ids[0]), 0.24);
  EXPECT_FALSE(orvidb::Door::cast(ids[1].safeOpenObject().get()).isNull());
  // After reading with the classes, not one proxy entity is left in the drawing.
  EXPECT_TRUE(db->objectIds(OdDbProxyEntity::desc()).isEmpty());
}

// Matching ignores letter case but takes the whole text. A plural, a trailing space, an empty
// string or an unknown name all find nothing.
TEST(BuildingElementsTest, ClassNamesAreFoundInAnyCase) {
  struct Case {
    const char* given;
    const char* found;  // null: none
  } cases[] = {{"Wall", "Wall"},  {"wall", "Wall"}, {"WINDOW", "Window"}, {"cOLUMN", "Column"},
               {"Roof", nullptr}, {"", nullptr},    {"Walls", nullptr},   {"Wall ", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const orvidb::BuildingElementClass* cls = orvidb::findBuildingElementClass(c.given);
    // A null result is compared as "(none)", so a mismatch prints readable text on both sides
    // instead of a null pointer.
    EXPECT_EQ(cls ? cls->name : "(none)", std::string(c.found ? c.found : "(none)"));
  }
}

// ---- finding an entity by handle text

class EntityLookupTest : public ::testing::Test {
 protected:
  // The wall gives a live entity to find. The line is appended and then erased, so its handle is
  // one the database handed out but that no longer names a live object.
  void SetUp() override {
    db_ = OdDbDatabase::createObject();
    wall_ = append(db_.get(), orvidb::Wall::createObject().get());
    erased_ = append(db_.get(), OdDbLine::createObject().get());
    erased_.safeOpenObject(OdDb::kForWrite)->erase();
  }
  std::string hex(const OdDbObjectId& id) const { return id.getHandle().ascii().toUtf8(); }

  // classes_ is declared before db_. It is therefore registered before SetUp runs and destroyed
  // only after db_.
  BuildingElementClasses classes_;
  OdDbDatabasePtr db_;
  OdDbObjectId wall_, erased_;
};

TEST_F(EntityLookupTest, FindsAnEntityByItsHandleInEitherCaseAndOpensIt) {
  // Handles as the SDK prints them, lower case, and with leading zeros.
  OdDbHandle seed = db_->getHANDSEED();
  // If the handle prints as "2A", the texts tried are "2A" and "02A", and then "2a" and "02a"
  // after lowercasing. All four lookups must return wall_.
  for (std::string text : {hex(wall_), "0" + hex(wall_)}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(orvidb::findEntity(*db_, text), wall_);
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(orvidb::findEntity(*db_, text), wall_);
  }
  OdDbEntityPtr wall = orvidb::openEntity(*db_, hex(wall_), OdDb::kForWrite);
  ASSERT_FALSE(orvidb::Wall::cast(wall.get()).isNull());
  wall->setLayer(L"Walls");  // open for write as asked
  EXPECT_EQ(db_->getHANDSEED(), seed) << "looking up makes no ids";
}

TEST_F(EntityLookupTest, WhatNamesNoEntityIsRefusedWithTheReason) {
  // HANDSEED is the next handle the database will hand out, so no object has it yet.
  const std::string unused = db_->getHANDSEED().ascii().toUtf8();
  const std::string dictionary = hex(db_->getNamedObjectsDictionaryId());
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"", "'' is not an entity handle"},
      {"1G", "'1G' is not an entity handle"},
      {" 1F", "' 1F' is not an entity handle"},
      {"0x1F", "'0x1F' is not an entity handle"},
      {"-1", "'-1' is not an entity handle"},
      {"12345678901234567", "'12345678901234567' is not an entity handle"},
      {"0", "'0' is not an entity handle"},
      {unused, "the drawing has no object with the handle " + unused},
      {"FFFFFFFFFFFFFFFF", "the drawing has no object with the handle FFFFFFFFFFFFFFFF"},
      {hex(erased_), "the drawing has no object with the handle " + hex(erased_)},
      {dictionary,
       "the object " + dictionary + " of the drawing is no entity (it is a OdDbDictionary)"},
      {hex(db_->getModelSpaceId()), "is no entity (it is a OdDbBlockTableRecord)"},
  };
  // Each case must throw VerbError with the expected text. The cases fall into three groups: text
  // that is not a handle (a non-hex digit, leading space, 0x prefix, sign, more than 16 digits, or
  // zero); a well-formed handle with no live object (unused, maximum, or erased); and an object
  // that is not an entity.
  for (const Case& c : cases) {
    SCOPED_TRACE("handle text '" + c.text + "'");
    try {
      orvidb::openEntity(*db_, c.text);
      // Reached only if openEntity returned normally, which counts as a failure.
      ADD_FAILURE() << "no error";
    } catch (const orvidb::VerbError& e) {
      // The check is for containment, not equality, because the full message may start with the
      // drawing's name, as the next test shows.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

// Once the database has a file name, the error names that file in place of "the drawing".
TEST_F(EntityLookupTest, TheErrorNamesTheDrawingFile) {
  const TempDir tmp;
  // After writeFile, getFilename returns the path the expected message is built from.
  db_->writeFile(OdString::fromUtf8(tmp / "lookup.odb"));
  try {
    orvidb::findEntity(*db_, "FFFF");
    ADD_FAILURE() << "no error";
  } catch (const orvidb::VerbError& e) {
    EXPECT_EQ(std::string(e.what()),
              db_->getFilename().toUtf8() + " has no object with the handle FFFF");
  }
}

}  // namespace
