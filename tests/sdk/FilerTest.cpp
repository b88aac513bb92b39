/*
 * Tests OdDbMemoryFiler, the in-memory filer that objects are written to and read from. Each value
 * kind must have a fixed encoded size, read back equal, and throw OdError on every truncated view
 * instead of reading past the end. Other tests check two things. First, lengths or counts larger
 * than the bytes that remain, including a polyline's vertex count, are refused with
 * eInvalidRecord. Second, a view over caller memory is copied before the first write, and seeks
 * are bounds-checked.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>

#include "od/DbDatabase.h"
#include "od/DbEntity.h"
#include "od/DbMemoryFiler.h"

namespace {
// One value kind: its exact encoded size, plus a write and a read that must meet at the same filer
// position.
struct ValueCase {
  const char* kind;
  size_t bytes;  // encoded size
  std::function<void(OdDbDwgFiler&)> write;
  std::function<void(OdDbDwgFiler&)> readAndCheck;
};
}  // namespace

TEST(FilerTest, EveryValueKindRoundTrips) {
  OdDbDatabasePtr db = OdDbDatabase::createObject();
  OdDbObjectId nod = db->getNamedObjectsDictionaryId();
  OdDbObjectId ms = db->getModelSpaceId();
  // Mixes Latin, CJK and a character outside the BMP so multi-byte UTF-8 lengths count. A string
  // encodes as a 4-byte length followed by its UTF-8 bytes.
  const OdString text(L"\u00c4rger \u4e2d\u6587 \U0001F600");
  const std::string textUtf8 = text.toUtf8();
  // Includes 0 and high bytes, so every byte value must be copied as it is.
  const unsigned char blob[] = {0, 1, 2, 0xFF, 0x80, 0x7F};
  std::vector<ValueCase> cases = {
      {"bool", 1, [](OdDbDwgFiler& f) { f.wrBool(true); },
       [](OdDbDwgFiler& f) { EXPECT_TRUE(f.rdBool()); }},
      {"int8", 1, [](OdDbDwgFiler& f) { f.wrInt8(-128); },
       [](OdDbDwgFiler& f) { EXPECT_EQ(f.rdInt8(), -128); }},
      {"uint8", 1, [](OdDbDwgFiler& f) { f.wrUInt8(255); },
       [](OdDbDwgFiler& f) { EXPECT_EQ(f.rdUInt8(), 255); }},
      {"int16", 2, [](OdDbDwgFiler& f) { f.wrInt16(-32768); },
       [](OdDbDwgFiler& f) { EXPECT_EQ(f.rdInt16(), -32768); }},
      {"uint16", 2, [](OdDbDwgFiler& f) { f.wrUInt16(65535); },
       [](OdDbDwgFiler& f) { EXPECT_EQ(f.rdUInt16(), 65535); }},
      {"int32", 4, [](OdDbDwgFiler& f) { f.wrInt32(std::numeric_limits<OdInt32>::min()); },
       [](OdDbDwgFiler& f) { EXPECT_EQ(f.rdInt32(), std::numeric_limits<OdInt32>::min()); }},
      {"uint32", 4, [](OdDbDwgFiler& f) { f.wrUInt32(0xDEADBEEF); },
       [](OdDbDwgFiler& f) { EXPECT_EQ(f.rdUInt32(), 0xDEADBEEFu); }},
      {"int64", 8, [](OdDbDwgFiler& f) { f.wrInt64(std::numeric_limits<OdInt64>::min()); },
       [](OdDbDwgFiler& f) { EXPECT_EQ(f.rdInt64(), std::numeric_limits<OdInt64>::min()); }},
      {"uint64", 8, [](OdDbDwgFiler& f) { f.wrUInt64(~0ull); },
       [](OdDbDwgFiler& f) { EXPECT_EQ(f.rdUInt64(), ~0ull); }},
      {"double", 8, [](OdDbDwgFiler& f) { f.wrDouble(-0.1); },
       [](OdDbDwgFiler& f) { EXPECT_EQ(f.rdDouble(), -0.1); }},
      {"string", 4 + textUtf8.size(), [&](OdDbDwgFiler& f) { f.wrString(text); },
       [&](OdDbDwgFiler& f) { EXPECT_EQ(f.rdString(), text); }},
      {"empty string", 4, [](OdDbDwgFiler& f) { f.wrString(OdString()); },
       [](OdDbDwgFiler& f) { EXPECT_TRUE(f.rdString().isEmpty()); }},
      {"bytes", sizeof blob, [&](OdDbDwgFiler& f) { f.wrBytes(blob, sizeof blob); },
       [&](OdDbDwgFiler& f) {
         unsigned char got[sizeof blob];
         f.rdBytes(got, sizeof got);
         EXPECT_EQ(std::memcmp(got, blob, sizeof blob), 0);
       }},
      {"point2d", 16, [](OdDbDwgFiler& f) { f.wrPoint2d(OdGePoint2d(1.5, -2)); },
       [](OdDbDwgFiler& f) { EXPECT_EQ(f.rdPoint2d(), OdGePoint2d(1.5, -2)); }},
      {"point3d", 24, [](OdDbDwgFiler& f) { f.wrPoint3d(OdGePoint3d(1, 2, 3)); },
       [](OdDbDwgFiler& f) { EXPECT_EQ(f.rdPoint3d(), OdGePoint3d(1, 2, 3)); }},
      {"vector2d", 16, [](OdDbDwgFiler& f) { f.wrVector2d(OdGeVector2d(0, 1)); },
       [](OdDbDwgFiler& f) { EXPECT_EQ(f.rdVector2d(), OdGeVector2d(0, 1)); }},
      {"vector3d", 24, [](OdDbDwgFiler& f) { f.wrVector3d(OdGeVector3d(0, 0, -1)); },
       [](OdDbDwgFiler& f) { EXPECT_EQ(f.rdVector3d(), OdGeVector3d(0, 0, -1)); }},
      {"handle", 8, [](OdDbDwgFiler& f) { f.wrHandle(OdDbHandle(0x1234567890ull)); },
       [](OdDbDwgFiler& f) { EXPECT_EQ(f.rdHandle(), OdDbHandle(0x1234567890ull)); }},
      {"soft ownership id", 8, [&](OdDbDwgFiler& f) { f.wrSoftOwnershipId(nod); },
       [&](OdDbDwgFiler& f) { EXPECT_EQ(f.rdSoftOwnershipId(), nod); }},
      {"hard ownership id", 8, [&](OdDbDwgFiler& f) { f.wrHardOwnershipId(ms); },
       [&](OdDbDwgFiler& f) { EXPECT_EQ(f.rdHardOwnershipId(), ms); }},
      {"soft pointer id", 8, [&](OdDbDwgFiler& f) { f.wrSoftPointerId(nod); },
       [&](OdDbDwgFiler& f) { EXPECT_EQ(f.rdSoftPointerId(), nod); }},
      {"hard pointer id", 8, [&](OdDbDwgFiler& f) { f.wrHardPointerId(OdDbObjectId()); },
       [&](OdDbDwgFiler& f) { EXPECT_TRUE(f.rdHardPointerId().isNull()); }},
  };
  // all receives every value in turn, to check that values written back to back read back in
  // sequence.
  OdStaticRxObject<OdDbMemoryFiler> all;
  all.setDatabase(db.get());
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.kind);
    OdStaticRxObject<OdDbMemoryFiler> f;
    f.setDatabase(db.get());
    c.write(f);
    // For example, the string case must take 4 plus textUtf8.size() bytes.
    EXPECT_EQ(f.length(), c.bytes);
    f.rewind();
    c.readAndCheck(f);
    // The read consumed exactly what was written.
    EXPECT_EQ(f.bytesLeft(), 0u);
    // Every truncation of the value is refused without reading outside the record.
    for (size_t cut = 0; cut < c.bytes; ++cut) {
      OdStaticRxObject<OdDbMemoryFiler> part;
      part.setDatabase(db.get());
      // A view over the first cut bytes of f's buffer, so any read beyond cut must throw.
      part.openView(f.buffer(), cut);
      EXPECT_THROW(c.readAndCheck(part), OdError) << "cut at " << cut;
    }
    c.write(all);
  }
  // All in one record, in sequence.
  all.rewind();
  for (const ValueCase& c : cases) c.readAndCheck(all);
  EXPECT_EQ(all.bytesLeft(), 0u);
  // Reading past the end throws.
  EXPECT_THROW(all.rdUInt8(), OdError);
}

// Each case writes a 32-bit length followed by fewer bytes than it declares. rdString must throw
// eInvalidRecord, and for 0xFFFFFFFF it must do so before allocating.
TEST(FilerTest, OversizedLengthsAreRefusedBeforeAllocating) {
  struct Case {
    const char* what;
    OdUInt32 declared;
    size_t present;
  } cases[] = {{"4 GiB string", 0xFFFFFFFFu, 3}, {"one byte short", 10, 9}, {"empty rest", 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OdStaticRxObject<OdDbMemoryFiler> f;
    f.wrUInt32(c.declared);
    std::vector<char> rest(c.present, 'x');
    f.wrBytes(rest.data(), rest.size());
    f.rewind();
    try {
      f.rdString();
      FAIL() << "string accepted";
    } catch (const OdError& e) {
      EXPECT_EQ(e.code(), eInvalidRecord);
    }
  }
  // A polyline record claiming more vertices than it holds.
  OdStaticRxObject<OdDbMemoryFiler> f;
  OdDbPolylinePtr pl = OdDbPolyline::createObject();
  pl->addVertexAt(0, OdGePoint2d(1, 1));
  // Serialises a one-vertex polyline into f, with no database set.
  pl->dwgOutFields(&f);
  const size_t countAt = 8 + 8 + 4 + 1 + 2;  // owner, xdict, layer "0", colour
  OdInt32 huge = 0x7FFFFFFF;
  f.seek(countAt, OdDb::kSeekFromStart);
  // Overwrites the vertex count with 0x7FFFFFFF, far more than the one vertex stored.
  f.wrInt32(huge);
  f.rewind();
  OdDbPolylinePtr back = OdDbPolyline::createObject();
  try {
    // dwgInFields must check the count against the bytes that remain.
    back->dwgInFields(&f);
    FAIL() << "polyline accepted";
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eInvalidRecord);
  }
}

TEST(FilerTest, ViewIsCopiedOnWriteAndSeekIsChecked) {
  const char src[] = "abcdef";
  OdStaticRxObject<OdDbMemoryFiler> f;
  // A view over the six letters of src, without its terminator.
  f.openView(src, 6);
  f.seek(2, OdDb::kSeekFromStart);
  // The first write copies the view, so src stays unchanged.
  f.wrBytes("XY", 2);
  EXPECT_STREQ(src, "abcdef");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.buffer()), 6), "abXYef");
  // Seeking past the length of 6, or before the start, throws.
  EXPECT_THROW(f.seek(7, OdDb::kSeekFromStart), OdError);
  EXPECT_THROW(f.seek(-1, OdDb::kSeekFromStart), OdError);
  // From the end, -2 lands on index 4, which holds 'e'.
  f.seek(-2, OdDb::kSeekFromEnd);
  EXPECT_EQ(f.rdUInt8(), 'e');
  f.setFilerType(OdDb::kUndoFiler);
  EXPECT_EQ(f.filerType(), 2);
  // clear empties the buffer, leaving length 0.
  f.clear();
  EXPECT_EQ(f.length(), 0u);
}
