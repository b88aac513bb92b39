// The store's drawing record against damaged and foreign input.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "TdxTestSupport.h"
#include "od/DbDictionary.h"
#include "od/DbFiler.h"
#include "od/DbMemoryFiler.h"
#include "od/DbProxy.h"
#include "tdx/DbProperties.h"
#include "tdx/DbPropertiesData.h"

using tdxtest::Drawing;
using tdxtest::Sample;

namespace {

using Props = tdx::DbArrayOf<DbPropertyType::kProperty>;

std::shared_ptr<DbProperty> real(double v) {
  return std::make_shared<DbPropertyContainer<double>>(v);
}

// Values of every structure, nested properties and instance sets, on the drawing's line.
void putSamples(Drawing& d) {
  OdDbObjectPtr line = d.line();
  auto store = DbProperties::get(line.get());
  store->setProperty(L"real", std::make_shared<DbPropertyContainer<double>>(1.5));
  store->setProperty(L"text", std::make_shared<DbPropertyContainer<OdString>>(L"\u00e9t\u00e9"));
  using M = std::map<OdString, tdx::DbPropertyPtr>;
  store->setProperty(L"map", std::make_shared<DbPropertyContainer<M>>(Sample<M>::make(d.db.get())));
  store->setProperty(L"ids", std::make_shared<DbPropertyContainer<tdx::DbArrayOf<12>>>(
                                 Sample<tdx::DbArrayOf<12>>::make(d.db.get())));
  store->setProperty(L"bytes", std::make_shared<DbPropertyContainer<tdx::DbByteString>>(
                                   tdx::DbByteString{1, 2, 3, 4, 5}));
  store->setProperty(L"unset", DbPropertyType::get<Props>().createProperty());
  store->attachInstancePropertySet(L"Set~Ns");
}

// The record of putSamples' values.
std::vector<OdUInt8> validRecord(Drawing& d) {
  putSamples(d);
  OdDbObjectPtr line = d.line();
  OdDbDictionaryPtr dict = line->extensionDictionary().safeOpenObject();
  OdDbObjectPtr data = dict->getAt(DbPropertiesData::kDictionaryKey, OdDb::kForRead);
  OdStaticRxObject<OdDbMemoryFiler> filer;
  filer.setDatabase(d.db.get());
  data->dwgOutFields(&filer);
  return std::vector<OdUInt8>(filer.buffer(), filer.buffer() + filer.length());
}

// Reads bytes into a fresh data object (`into` when given): eOk, a failure result, or OdError
// (as a result).
OdResult readRecord(const std::vector<OdUInt8>& bytes, size_t length, OdDbDatabase* db,
                    DbPropertiesDataPtr* out = nullptr, DbPropertiesDataPtr into = nullptr) {
  OdStaticRxObject<OdDbMemoryFiler> filer;
  filer.openView(bytes.data(), length);
  filer.setDatabase(db);
  DbPropertiesDataPtr data = into ? into : DbPropertiesData::createObject();
  OdResult r;
  try {
    r = data->dwgInFields(&filer);
  } catch (const OdError& e) {
    r = e.code();
    EXPECT_NE(r, eOk);
  }
  if (r != eOk) {
    EXPECT_TRUE(data->properties().empty()) << "a refused record left values behind";
  }
  if (out) *out = data;
  return r;
}

TEST(DbPropertiesDataTest, EveryTruncationIsRefused) {
  Drawing d = Drawing::make();
  const std::vector<OdUInt8> bytes = validRecord(d);
  DbPropertiesDataPtr full;
  ASSERT_EQ(readRecord(bytes, bytes.size(), d.db.get(), &full), eOk);
  EXPECT_EQ(full->properties().size(), 6u);
  EXPECT_EQ(full->instancePropertySets().size(), 1u);
  for (size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_NE(readRecord(bytes, n, d.db.get()), eOk);
  }
}

TEST(DbPropertiesDataTest, DamagedBytesNeverCrash) {
  Drawing d = Drawing::make();
  const std::vector<OdUInt8> bytes = validRecord(d);
  std::mt19937 rng(20261212);
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<OdUInt8> damaged = bytes;
    const int flips = 1 + static_cast<int>(rng() % 4);
    for (int i = 0; i < flips; ++i) damaged[rng() % damaged.size()] = static_cast<OdUInt8>(rng());
    if (readRecord(damaged, damaged.size(), d.db.get()) == eOk) ++accepted;
  }
  // Many damages hit payload bytes (digits of a double, characters) and are legitimately
  // accepted; the point is that none crashed or threw anything but OdError.
  EXPECT_GT(accepted, 0);
  EXPECT_LT(accepted, 3000);
}

// What a data object files.
std::vector<OdUInt8> filed(const DbPropertiesData& data, OdDbDatabase* db) {
  OdStaticRxObject<OdDbMemoryFiler> f;
  f.setDatabase(db);
  data.dwgOutFields(&f);
  return std::vector<OdUInt8>(f.buffer(), f.buffer() + f.length());
}

// A property as its type, flags and filed value: ids as their handles, so that properties of
// two drawings compare.
std::vector<OdUInt8> valueBytes(const DbProperty& p) {
  OdStaticRxObject<OdDbMemoryFiler> f;
  f.wrUInt8(static_cast<OdUInt8>(p.type().structure()));
  f.wrUInt8(static_cast<OdUInt8>(p.type().element()));
  f.wrUInt8(static_cast<OdUInt8>(p.type().valueElement()));
  f.wrUInt8(static_cast<OdUInt8>((p.isMapped() ? 1 : 0) | (p.isSet() ? 2 : 0)));
  p.writeDataToDwg(&f);
  return std::vector<OdUInt8>(f.buffer(), f.buffer() + f.length());
}

// Same keys, each with an equal property.
void expectSameProperties(const DbPropertiesData& a, const DbPropertiesData& b) {
  ASSERT_EQ(a.properties().size(), b.properties().size());
  for (auto x = a.properties().begin(), y = b.properties().begin(); x != a.properties().end();
       ++x, ++y) {
    EXPECT_EQ(x->first, y->first);
    EXPECT_TRUE(x->second->isEqualTo(*y->second)) << x->first.toUtf8();
  }
  EXPECT_EQ(a.instancePropertySets(), b.instancePropertySets());
}

// An object of a drawing may keep a record as its bytes until it is used; one outside a
// drawing decodes it at once. Both must refuse the same records and, for the others, hold
// and file the same values.
TEST(DbPropertiesDataTest, RecordsReadIntoADrawingAgreeWithRecordsDecodedAtOnce) {
  Drawing d = Drawing::make();
  const std::vector<OdUInt8> bytes = validRecord(d);
  std::mt19937 rng(20261214);
  int accepted = 0;
  for (int round = 0; round < 2000; ++round) {
    std::vector<OdUInt8> damaged = bytes;
    const int flips = round == 0 ? 0 : 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < flips; ++i) damaged[rng() % damaged.size()] = static_cast<OdUInt8>(rng());
    SCOPED_TRACE(round);
    DbPropertiesDataPtr decoded, resident = DbPropertiesData::createObject();
    d.db->addOdDbObject(resident.get());
    const OdResult r = readRecord(damaged, damaged.size(), d.db.get(), &decoded);
    ASSERT_EQ(readRecord(damaged, damaged.size(), d.db.get(), nullptr, resident), r);
    if (r != eOk) continue;
    ++accepted;
    EXPECT_EQ(filed(*resident, d.db.get()), filed(*decoded, d.db.get()));
    expectSameProperties(*resident, *decoded);
    EXPECT_EQ(filed(*resident, d.db.get()), filed(*decoded, d.db.get())) << "once decoded";
  }
  EXPECT_GT(accepted, 1);
}

// Reading a drawing does not decode its records; what is done to the store afterwards
// decides what is saved: the bytes as they were read unless a value changed.
TEST(DbPropertiesDataTest, ARecordIsSavedAsReadUntilAValueChanges) {
  Drawing original = Drawing::make();
  putSamples(original);
  const std::vector<OdUInt8> bytes = original.db->writeBuffer();
  struct Case {
    const char* what;
    std::function<void(DbProperties&)> use;
    bool changes;
  } cases[] = {
      {"untouched", [](DbProperties&) {}, false},
      {"read",
       [](DbProperties& s) {
         EXPECT_EQ(s.count(), 6u);
         EXPECT_EQ(s.instancePropertySets().size(), 1u);
       },
       false},
      {"changed", [](DbProperties& s) { EXPECT_TRUE(s.setProperty(L"real", real(2.5))); }, true},
      {"changed through the stored property",
       [](DbProperties& s) { EXPECT_TRUE(s.getProperty(L"real")->set(2.5)); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drawing d = Drawing::fromBytes(bytes);
    {
      OdDbObjectPtr line = d.line();
      c.use(*DbProperties::get(line.get()));
    }
    const std::vector<OdUInt8> saved = d.db->writeBuffer();
    EXPECT_EQ(saved == bytes, !c.changes);

    // Read again: the values are the original ones but for the change.
    Drawing again = Drawing::fromBytes(saved);
    OdDbObjectPtr line = again.line(OdDb::kForRead), was = original.line(OdDb::kForRead);
    const auto store = DbProperties::get(static_cast<const OdRxObject*>(line.get()));
    const auto before = DbProperties::get(static_cast<const OdRxObject*>(was.get()));
    ASSERT_EQ(store->count(), before->count());
    for (const auto& kv : *before) {
      SCOPED_TRACE(kv.first.toUtf8());
      const std::shared_ptr<const DbProperty> p = store->getProperty(kv.first);
      ASSERT_TRUE(p);
      const bool changed = c.changes && kv.first == L"real";
      EXPECT_EQ(valueBytes(*p), valueBytes(changed ? *real(2.5) : *kv.second));
    }
    EXPECT_EQ(store->instancePropertySets(), before->instancePropertySets());
  }
}

// A record whose id names an object the drawing lacks reads as a null id, and stays one when
// a new object takes that handle before the values are used.
TEST(DbPropertiesDataTest, AnIdOfAMissingObjectStaysNull) {
  Drawing d = Drawing::make();
  OdDbObjectId gone;
  {
    OdDbDictionaryPtr nod = d.db->getNamedObjectsDictionaryId().safeOpenObject(OdDb::kForWrite);
    gone = nod->setAt(L"GONE", OdDbDictionary::createObject().get());
    OdDbObjectPtr line = d.line();
    DbProperties::get(line.get())
        ->setProperty(L"ref", std::make_shared<DbPropertyContainer<OdDbTypedId>>(
                                  OdDbTypedId(gone, OdDb::kSoftPointerRef)));
  }
  gone.safeOpenObject(OdDb::kForWrite)->erase();

  Drawing read = Drawing::fromBytes(d.db->writeBuffer());
  const OdDbObjectId taker = read.db->addOdDbObject(OdDbDictionary::createObject().get(),
                                                    OdDbObjectId(), gone.getHandle());
  ASSERT_EQ(taker.getHandle(), gone.getHandle());
  OdDbObjectPtr line = read.line(OdDb::kForRead);
  const auto store = DbProperties::get(static_cast<const OdRxObject*>(line.get()));
  OdDbTypedId id(taker, OdDb::kHardPointerRef);
  ASSERT_TRUE(store->getProperty(L"ref")->get(id));
  EXPECT_TRUE(id.isNull());
}

// Hand-made records for the limits.
struct RecordWriter {
  OdStaticRxObject<OdDbMemoryFiler> f;
  RecordWriter() {
    f.wrUInt64(0);  // owner
    f.wrUInt64(0);  // extension dictionary
  }
  std::vector<OdUInt8> bytes() const {
    return std::vector<OdUInt8>(f.buffer(), f.buffer() + f.length());
  }
};

TEST(DbPropertiesDataTest, LimitsOfTheRecord) {
  Drawing d = Drawing::make();
  {
    RecordWriter w;
    w.f.wrUInt8(2);  // a later format
    EXPECT_EQ(readRecord(w.bytes(), w.bytes().size(), d.db.get()), eUnsupportedRecordVersion);
  }
  {
    RecordWriter w;
    w.f.wrUInt8(1);
    w.f.wrUInt32(0);
    w.f.wrUInt32(0xFFFFFFFFu);  // four billion properties in a few bytes
    EXPECT_EQ(readRecord(w.bytes(), w.bytes().size(), d.db.get()), eInvalidRecord);
  }
  {
    RecordWriter w;  // a key twice
    w.f.wrUInt8(1);
    w.f.wrUInt32(0);
    w.f.wrUInt32(2);
    for (int i = 0; i < 2; ++i) {
      w.f.wrString(L"k");
      for (OdUInt8 b : {1, 9, 0, 2}) w.f.wrUInt8(b);
      w.f.wrDouble(1.0);
    }
    EXPECT_EQ(readRecord(w.bytes(), w.bytes().size(), d.db.get()), eInvalidRecord);
  }
  {
    RecordWriter w;  // a map with one key twice
    w.f.wrUInt8(1);
    w.f.wrUInt32(0);
    w.f.wrUInt32(1);
    w.f.wrString(L"m");
    for (OdUInt8 b : {3, 5, 9, 2}) w.f.wrUInt8(b);
    w.f.wrUInt32(2);
    for (int i = 0; i < 2; ++i) {
      w.f.wrInt32(7);
      w.f.wrDouble(i);
    }
    EXPECT_EQ(readRecord(w.bytes(), w.bytes().size(), d.db.get()), eInvalidRecord);
  }
  for (int depth : {30, 40}) {
    SCOPED_TRACE(depth);
    RecordWriter w;  // arrays of nested properties inside each other
    w.f.wrUInt8(1);
    w.f.wrUInt32(0);
    w.f.wrUInt32(1);
    w.f.wrString(L"deep");
    for (int i = 0; i < depth; ++i) {
      for (OdUInt8 b : {2, 18, 0, 2}) w.f.wrUInt8(b);
      w.f.wrUInt32(1);
    }
    for (int i = 0; i < 4; ++i) w.f.wrUInt8(0);  // the innermost element: null
    EXPECT_EQ(readRecord(w.bytes(), w.bytes().size(), d.db.get()) == eOk, depth == 30);
  }
}

// A foreign class registered under the store's name writes a record the store refuses.
class ForeignData : public OdDbObject {
 public:
  ODRX_DECLARE_MEMBERS(ForeignData);
  void dwgOutFields(OdDbDwgFiler* f) const override {
    OdDbObject::dwgOutFields(f);
    f->wrUInt8(1);
    f->wrUInt32(5);  // five instance sets promised, none follow
  }
};

}  // namespace

ODRX_DEFINE_MEMBERS(ForeignData, OdDbObject)
OdRxObjectPtr ForeignData::pseudoConstructor() {
  return OdRxObjectImpl<ForeignData>::createObject();
}

namespace {

TEST(DbPropertiesDataTest, RefusedRecordIsKeptByteForByte) {
  std::vector<OdUInt8> bytes;
  DbPropertiesData::rxUninit();
  ForeignData::g_pDesc = newOdRxClass(DbPropertiesData::kClassName, OdDbObject::desc(),
                                      &ForeignData::pseudoConstructor);
  {
    Drawing d = Drawing::make();
    OdDbObjectPtr line = d.line();
    line->createExtensionDictionary();
    OdDbDictionaryPtr dict = line->extensionDictionary().safeOpenObject(OdDb::kForWrite);
    OdSmartPtr<ForeignData> foreign = ForeignData::createObject();
    dict->setAt(DbPropertiesData::kDictionaryKey, foreign.get());
    foreign.release();
    dict.release();
    line.release();
    bytes = d.db->writeBuffer();
  }
  deleteOdRxClass(ForeignData::g_pDesc);
  ForeignData::g_pDesc = nullptr;
  DbPropertiesData::rxInit();

  std::vector<OdUInt8> proxyBytes;
  std::vector<OdUInt8> saved;
  {
    Drawing d = Drawing::fromBytes(bytes);
    OdDbObjectPtr line = d.line();
    auto store = DbProperties::get(line.get());
    ASSERT_TRUE(store);
    EXPECT_EQ(store->count(), 0u);
    EXPECT_FALSE(store->setProperty(L"w", std::make_shared<DbPropertyContainer<double>>(1.0)));
    OdDbDictionaryPtr dict = line->extensionDictionary().safeOpenObject();
    OdDbProxyObjectPtr proxy =
        OdDbProxyObject::cast(dict->getAt(DbPropertiesData::kDictionaryKey, OdDb::kForRead).get());
    ASSERT_TRUE(proxy);
    proxyBytes = proxy->data();
    proxy.release();
    dict.release();
    store.reset();
    line.release();
    saved = d.db->writeBuffer();
  }
  Drawing again = Drawing::fromBytes(saved);
  OdDbObjectPtr line = again.line(OdDb::kForRead);
  OdDbDictionaryPtr dict = line->extensionDictionary().safeOpenObject();
  OdDbProxyObjectPtr proxy =
      OdDbProxyObject::cast(dict->getAt(DbPropertiesData::kDictionaryKey, OdDb::kForRead).get());
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->data(), proxyBytes);
}

}  // namespace
