/*
 * Tests the per-entity property store reached through DbProperties::get: which objects have one,
 * how keys are ordered and refused, how changes follow the entity's open state, and how values
 * survive saving and rereading. Values live in a DbPropertiesData object under a fixed key in the
 * entity's extension dictionary, which slotOf looks up directly to check what the store left in
 * the drawing. LayerAbsent unregisters that class so a drawing reads the record as a proxy, and
 * later tests check the store reads, replaces or keeps those bytes. Damaged and foreign records
 * must be reported, refused for writing and written back unchanged.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "TdxTestSupport.h"
#include "common/TempDir.h"
#include "od/DbDictionary.h"
#include "od/DbMemoryFiler.h"
#include "od/DbProxy.h"
#include "tdx/DbProperties.h"
#include "tdx/DbPropertiesData.h"

using tdxtest::Drawing;

namespace {

std::shared_ptr<DbProperty> real(double v) {
  return std::make_shared<DbPropertyContainer<double>>(v);
}

// Starts at -1 so a missing or non-double property, which also records a failure, never matches an
// expected value.
double valueOf(const std::shared_ptr<const DbProperty>& p) {
  double v = -1;
  EXPECT_TRUE(p && p->get(v));
  return v;
}

// Keys come out in the store's iteration order, so comparing the vector checks ordering as well as
// content.
std::vector<OdString> keysOf(const DbProperties& store) {
  std::vector<OdString> keys;
  for (const auto& kv : store) keys.push_back(kv.first);
  return keys;
}

// The object under the store's key in the entity's extension dictionary, or null.
OdDbObjectPtr slotOf(const OdDbObject* entity) {
  // An entity without an extension dictionary has no slot; returning here creates nothing, which
  // lets tests check that reading left the drawing unchanged.
  OdDbObjectId dictId = entity->extensionDictionary();
  if (dictId.isNull()) return OdDbObjectPtr();
  // A non-dictionary under the id casts to null, and the helper then returns null.
  OdDbDictionaryPtr dict = OdDbDictionary::cast(dictId.openObject().get());
  return dict ? dict->getAt(DbPropertiesData::kDictionaryKey, OdDb::kForRead) : OdDbObjectPtr();
}

// Counts modified notifications, so a test can check that one write-open session reports a change
// once however many edits it made.
class ModifiedCounter : public OdDbObjectReactor {
 public:
  int count = 0;
  void modified(const OdDbObject*) override { ++count; }
};

// Its type is a default-constructed DbPropertyType and every operation is a no-op or failure, so
// only the invalid type decides how the store treats it.
class InvalidTypeProperty : public DbProperty {
 public:
  DbPropertyType type() const override { return DbPropertyType(); }
  bool isSet() const override { return false; }
  void reset() override {}
  OdResult readDataFromDwg(OdDbDwgFiler*) override { return eOk; }
  void writeDataToDwg(OdDbDwgFiler*) const override {}

 protected:
  bool getAs(const DbPropertyType&, void*) const override { return false; }
  bool setAs(const DbPropertyType&, const void*) override { return false; }
};

TEST(DbPropertiesTest, OnlyDatabaseResidentEntitiesHaveAStore) {
  Drawing d = Drawing::make();
  OdDbObjectPtr line = d.line();
  EXPECT_TRUE(DbProperties::get(line.get()));
  EXPECT_TRUE(DbProperties::get(static_cast<const OdDbObject*>(line.get())));

  OdDbLinePtr loose = OdDbLine::createObject();
  OdDbObjectPtr nod = d.db->getNamedObjectsDictionaryId().safeOpenObject();
  OdDbObjectPtr modelSpace = d.db->getModelSpaceId().safeOpenObject();
  OdDbMemoryFilerPtr filer = OdDbMemoryFiler::createObject();
  // A line outside any drawing, the named objects dictionary, model space, a filer and null all
  // get no store, through both the const and non-const overloads.
  const OdRxObject* none[] = {loose.get(), nod.get(), modelSpace.get(), filer.get(), nullptr};
  for (const OdRxObject* obj : none) {
    EXPECT_FALSE(DbProperties::get(obj));
    EXPECT_FALSE(DbProperties::get(const_cast<OdRxObject*>(obj)));
  }
}

TEST(DbPropertiesTest, DrawingIsUntouchedUntilTheFirstValue) {
  Drawing d = Drawing::make();
  OdDbObjectPtr line = d.line();
  auto store = DbProperties::get(line.get());
  EXPECT_EQ(store->count(), 0u);
  EXPECT_EQ(store->begin(), store->end());
  // Getting and resetting an absent key both fail without creating anything, as the next check on
  // the extension dictionary confirms.
  EXPECT_FALSE(store->getProperty(L"w"));
  EXPECT_FALSE(store->resetProperty(L"w"));
  EXPECT_TRUE(line->extensionDictionary().isNull()) << "reading made an extension dictionary";

  ASSERT_TRUE(store->setProperty(L"w", real(2.0)));
  OdDbObjectPtr slot = slotOf(line.get());
  ASSERT_TRUE(slot);
  EXPECT_TRUE(slot->isKindOf(DbPropertiesData::desc()));
}

TEST(DbPropertiesTest, KeysAreOrderedExactlyAndRefusalsChangeNothing) {
  Drawing d = Drawing::make();
  OdDbObjectPtr line = d.line();
  auto store = DbProperties::get(line.get());
  // Five sets with "a" twice leave four keys.
  for (const OdChar* key : {L"b", L"a", L"B", L"Width~Geo", L"a"})
    ASSERT_TRUE(store->setProperty(key, real(1)));
  // Keys compare by exact code units: "B" and "W" sort before lowercase "a", and "A" is a
  // different key.
  EXPECT_EQ(keysOf(*store), (std::vector<OdString>{L"B", L"Width~Geo", L"a", L"b"}));
  EXPECT_EQ(store->count(), 4u);

  ASSERT_TRUE(store->setProperty(L"a", real(7)));
  EXPECT_EQ(valueOf(store->getProperty(L"a")), 7.0) << "setting a key again replaces its value";
  EXPECT_FALSE(store->getProperty(L"A"));

  // An empty key, a null property and an invalid type are each refused and leave "a" at 7 and the
  // count at 4.
  EXPECT_FALSE(store->setProperty(L"", real(1)));
  EXPECT_FALSE(store->setProperty(L"a", nullptr));
  EXPECT_FALSE(store->setProperty(L"a", std::make_shared<InvalidTypeProperty>()));
  EXPECT_EQ(valueOf(store->getProperty(L"a")), 7.0);
  EXPECT_EQ(store->count(), 4u);

  EXPECT_TRUE(store->resetProperty(L"a"));
  // Reset removes the key, so a second reset finds nothing and returns false.
  EXPECT_FALSE(store->resetProperty(L"a"));
  EXPECT_EQ(keysOf(*store), (std::vector<OdString>{L"B", L"Width~Geo", L"b"}));
}

TEST(DbPropertiesTest, ReadingAndChangingFollowTheOpenState) {
  OdStaticRxObject<ModifiedCounter> reactor;  // outlives the drawing, which holds it
  Drawing d = Drawing::make();
  d.line()->addReactor(&reactor);
  {
    OdDbObjectPtr line = d.line(OdDb::kForRead);
    auto store = DbProperties::get(line.get());
    // A change through a read-open entity throws eNotOpenForWrite rather than returning false, and
    // the count stays 0.
    try {
      store->setProperty(L"w", real(1));
      FAIL() << "a change through an entity open for read";
    } catch (const OdError& e) {
      EXPECT_EQ(e.code(), eNotOpenForWrite);
    }
    EXPECT_EQ(store->count(), 0u);
    EXPECT_THROW(DbProperties::markAsModified(line.get()), OdError);
    EXPECT_NO_THROW(DbProperties::checkReadability(line.get()));
  }
  {
    OdDbObjectPtr line = d.line(OdDb::kForWrite);
    // Marking and then setting within one write-open session yields a single notification when the
    // entity closes.
    DbProperties::markAsModified(line.get());
    ASSERT_TRUE(DbProperties::get(line.get())->setProperty(L"w", real(1)));
  }
  EXPECT_EQ(reactor.count, 1) << "closing the entity reports the change once";

  OdDbObjectPtr line = d.line(OdDb::kForRead);
  auto store = DbProperties::get(static_cast<const OdDbObject*>(line.get()));
  // After close the pointer is still held, yet the read check throws eNotOpenForRead.
  line->close();
  try {
    DbProperties::checkReadability(line.get());
    FAIL() << "a closed entity passed the read check";
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eNotOpenForRead);
  }
  // An entity outside any drawing passes both checks without throwing.
  OdDbLinePtr loose = OdDbLine::createObject();
  EXPECT_NO_THROW(DbProperties::checkReadability(loose.get()));
  EXPECT_NO_THROW(DbProperties::markAsModified(loose.get()));
}

TEST(DbPropertiesTest, ChangesThroughTheStoredPropertyAreKept) {
  Drawing d = Drawing::make();
  {
    OdDbObjectPtr line = d.line();
    auto store = DbProperties::get(line.get());
    ASSERT_TRUE(store->setProperty(L"w", real(1)));
    std::shared_ptr<DbProperty> p = store->getProperty(L"w");
    // The value and the mapped flag are changed on the returned pointer, not through setProperty,
    // and still appear after reopening.
    ASSERT_TRUE(p->set(2.5));
    p->setMapped(true);
  }
  Drawing back = d.reopen();
  OdDbObjectPtr line = back.line(OdDb::kForRead);
  auto store = DbProperties::get(static_cast<const OdDbObject*>(line.get()));
  EXPECT_EQ(valueOf(store->getProperty(L"w")), 2.5);
  EXPECT_TRUE(store->getProperty(L"w")->isMapped());
  EXPECT_TRUE(slotOf(line.get())->isKindOf(DbPropertiesData::desc()));
}

TEST(DbPropertiesTest, TwoStoresOfOneEntitySeeEachOther) {
  Drawing d = Drawing::make();
  OdDbObjectPtr line = d.line();
  auto first = DbProperties::get(line.get());
  EXPECT_EQ(first->count(), 0u);
  // Both stores must see one data object: a value set through either is visible through the other.
  auto second = DbProperties::get(line.get());
  ASSERT_TRUE(second->setProperty(L"a", real(1)));
  EXPECT_EQ(first->count(), 1u);
  ASSERT_TRUE(first->setProperty(L"b", real(2)));
  EXPECT_EQ(keysOf(*second), (std::vector<OdString>{L"a", L"b"}))
      << "a second data object was made";
}

TEST(DbPropertiesTest, InstancePropertySetsAreKeptInOrder) {
  Drawing d = Drawing::make();
  {
    OdDbObjectPtr line = d.line();
    auto store = DbProperties::get(line.get());
    EXPECT_TRUE(store->instancePropertySets().isEmpty());
    EXPECT_TRUE(store->attachInstancePropertySet(L"Fire~Safety"));
    EXPECT_TRUE(store->attachInstancePropertySet(L"Acoustics"));
    // A duplicate or empty name is refused; detaching twice fails the second time.
    EXPECT_FALSE(store->attachInstancePropertySet(L"Acoustics"));
    EXPECT_FALSE(store->attachInstancePropertySet(L""));
    EXPECT_TRUE(store->attachInstancePropertySet(L"Cost"));
    EXPECT_TRUE(store->detachInstancePropertySet(L"Acoustics"));
    EXPECT_FALSE(store->detachInstancePropertySet(L"Acoustics"));
  }
  Drawing back = d.reopen();
  OdDbObjectPtr line = back.line(OdDb::kForRead);
  auto store = DbProperties::get(static_cast<const OdDbObject*>(line.get()));
  // Attach order is kept after a save and reread, with the detached name gone.
  EXPECT_EQ(store->instancePropertySets(), (OdArray<OdString>{L"Fire~Safety", L"Cost"}));
  EXPECT_EQ(store->count(), 0u);
}

// Takes the store's drawing class out for a while, and always puts it back.
class LayerAbsent {
 public:
  LayerAbsent() { DbPropertiesData::rxUninit(); }
  ~LayerAbsent() { restore(); }
  void restore() {
    // Re-registers only when the class is missing, so calling restore early and letting the
    // destructor run later is harmless.
    if (!DbPropertiesData::desc()) DbPropertiesData::rxInit();
  }
};

std::vector<OdUInt8> drawingWithValues() {
  Drawing d = Drawing::make();
  OdDbObjectPtr line = d.line();
  auto store = DbProperties::get(line.get());
  store->setProperty(L"Width~Geo", real(0.25));
  auto text = std::make_shared<DbPropertyContainer<OdString>>(L"brick");
  text->setMapped(true);
  store->setProperty(L"Material", text);
  store->attachInstancePropertySet(L"Fire~Safety");
  // Drops the line's pointer before the drawing is written.
  line.release();
  return d.db->writeBuffer();
}

// Checks the three things drawingWithValues stores: a double, a mapped text and one instance set.
void expectValues(const DbProperties& store) {
  EXPECT_EQ(valueOf(store.getProperty(L"Width~Geo")), 0.25);
  OdString text;
  ASSERT_TRUE(store.getProperty(L"Material"));
  EXPECT_TRUE(store.getProperty(L"Material")->get(text));
  EXPECT_EQ(text, OdString(L"brick"));
  EXPECT_TRUE(store.getProperty(L"Material")->isMapped());
  EXPECT_EQ(store.instancePropertySets(), (OdArray<OdString>{L"Fire~Safety"}));
}

TEST(DbPropertiesTest, ValuesSurviveASessionWithoutTheLayer) {
  const std::vector<OdUInt8> original = drawingWithValues();
  std::vector<OdUInt8> savedWithout;
  {
    LayerAbsent absent;
    Drawing d = Drawing::fromBytes(original);
    OdDbObjectPtr line = d.line();
    // With the class unregistered no store is offered, and the slot holds a proxy that keeps the
    // original class name.
    EXPECT_FALSE(DbProperties::get(line.get())) << "no store while the layer is absent";
    OdDbObjectPtr slot = slotOf(line.get());
    ASSERT_TRUE(slot);
    ASSERT_TRUE(slot->isKindOf(OdDbProxyObject::desc()));
    EXPECT_EQ(OdDbProxyObject::cast(slot.get())->originalClassName(),
              OdString(DbPropertiesData::kClassName));
    line.release();
    slot.release();
    savedWithout = d.db->writeBuffer();
  }
  // Present again: a file written without the layer reads back in full, files to a file too.
  Drawing back = Drawing::fromBytes(savedWithout);
  // The round trip through a file on disk checks that the file path keeps the record as the buffer
  // path does.
  const TempDir tmp;
  const std::string path = tmp / "layer_roundtrip.odwg";
  back.db->writeFile(OdString::fromUtf8(path));
  OdDbDatabasePtr fromFile = OdDbDatabase::readFile(OdString::fromUtf8(path));
  OdDbObjectPtr ms = fromFile->getModelSpaceId().safeOpenObject();
  OdDbObjectPtr line =
      static_cast<OdDbBlockTableRecord*>(ms.get())->entityIds().first().safeOpenObject();
  // Once the class is registered again, the record written by a session without it reads back as a
  // data object with all values.
  EXPECT_TRUE(slotOf(line.get())->isKindOf(DbPropertiesData::desc()));
  expectValues(*DbProperties::get(static_cast<const OdDbObject*>(line.get())));
}

TEST(DbPropertiesTest, DrawingReadWhileAbsentIsReadableWhenTheLayerComesBack) {
  const std::vector<OdUInt8> original = drawingWithValues();
  LayerAbsent absent;
  // The drawing is read while the class is absent, so the slot starts as a proxy even after
  // restore.
  Drawing d = Drawing::fromBytes(original);
  absent.restore();

  OdDbObjectPtr line = d.line();
  auto store = DbProperties::get(line.get());
  ASSERT_TRUE(store);
  // The store decodes the proxy's bytes on demand without replacing the proxy.
  expectValues(*store);  // read from the proxy's bytes
  EXPECT_TRUE(slotOf(line.get())->isKindOf(OdDbProxyObject::desc()))
      << "reading changed the drawing";

  // The first change swaps the proxy for a data object holding the old values plus the new one,
  // three in all after reopening.
  ASSERT_TRUE(store->setProperty(L"Height~Geo", real(3)));
  EXPECT_TRUE(slotOf(line.get())->isKindOf(DbPropertiesData::desc()))
      << "the first change replaces the proxy";
  expectValues(*store);
  line.release();
  store.reset();

  Drawing back = d.reopen();
  OdDbObjectPtr again = back.line(OdDb::kForRead);
  auto reread = DbProperties::get(static_cast<const OdDbObject*>(again.get()));
  expectValues(*reread);
  EXPECT_EQ(valueOf(reread->getProperty(L"Height~Geo")), 3.0);
  EXPECT_EQ(reread->count(), 3u);
}

// A record of the store that is damaged inside a file whose checksum is right: the drawing
// keeps its bytes, and the store says so instead of reading as if there were no values.
TEST(DbPropertiesTest, ADamagedRecordIsReportedKeptAndNotWritten) {
  std::vector<OdUInt8> bytes = drawingWithValues();
  const std::string key = "Width~Geo";
  const auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
  ASSERT_NE(at, bytes.end());
  // The byte right after the key's characters is set to 9, which this test treats as no valid
  // value structure.
  at[key.size()] = 9;  // the value's structure: no structure
  // The last four bytes are rewritten as the CRC-32 of everything before them, in host byte order,
  // so the file passes its checksum and only the record is damaged.
  const OdUInt32 crc = static_cast<OdUInt32>(::crc32_z(0L, bytes.data(), bytes.size() - 4));
  std::memcpy(bytes.data() + bytes.size() - 4, &crc, 4);

  Drawing d = Drawing::fromBytes(bytes);
  OdDbObjectPtr line = d.line();
  OdDbObjectPtr slot = slotOf(line.get());
  ASSERT_TRUE(slot && slot->isKindOf(OdDbProxyObject::desc()));
  // The proxy remembers why decoding failed.
  EXPECT_EQ(OdDbProxyObject::cast(slot.get())->readFailure(), eInvalidRecord);
  slot.release();
  auto store = DbProperties::get(line.get());
  ASSERT_TRUE(store);
  EXPECT_EQ(store->unreadableRecord(), eInvalidRecord);
  // Writes are refused while the record is unreadable, and the reported failure stays the same.
  EXPECT_FALSE(store->setProperty(L"Height~Geo", real(3)));
  EXPECT_FALSE(store->attachInstancePropertySet(L"S"));
  EXPECT_EQ(store->unreadableRecord(), eInvalidRecord);
  line.release();
  store.reset();
  // Nothing was changed, so saving reproduces the damaged input byte for byte.
  EXPECT_EQ(d.db->writeBuffer(), bytes) << "the damaged record is written back as it was";

  // A sound record, and an entity without one, read.
  Drawing sound = Drawing::fromBytes(drawingWithValues());
  // Both a sound record and an entity without any record report eOk.
  EXPECT_EQ(DbProperties::get(sound.line().get())->unreadableRecord(), eOk);
  Drawing none = Drawing::make();
  EXPECT_EQ(DbProperties::get(none.line().get())->unreadableRecord(), eOk);
}

// A drawing object under the store's key that this layer cannot read is left alone.
TEST(DbPropertiesTest, UnreadableSlotIsNeitherReadNorOverwritten) {
  Drawing d = Drawing::make();
  {
    OdDbObjectPtr line = d.line();
    line->createExtensionDictionary();
    OdDbDictionaryPtr dict = line->extensionDictionary().safeOpenObject(OdDb::kForWrite);
    OdDbDictionaryPtr foreign = OdDbDictionary::createObject();
    dict->setAt(DbPropertiesData::kDictionaryKey, foreign.get());
  }
  OdDbObjectPtr line = d.line();
  auto store = DbProperties::get(line.get());
  ASSERT_TRUE(store);
  EXPECT_EQ(store->count(), 0u);
  EXPECT_FALSE(store->setProperty(L"w", real(1)));
  EXPECT_FALSE(store->attachInstancePropertySet(L"S"));
  // A dictionary under the store's key reads as no values, refuses writes, reports
  // eNotThatKindOfClass and stays a dictionary.
  EXPECT_EQ(store->unreadableRecord(), eNotThatKindOfClass);
  EXPECT_TRUE(slotOf(line.get())->isKindOf(OdDbDictionary::desc()));
}

}  // namespace
