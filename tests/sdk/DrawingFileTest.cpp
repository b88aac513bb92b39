/*
 * Tests the drawing file format end to end. A Drawing fixture builds a database with three
 * entities and, when SdkTestRecord is registered, two custom records. writeBuffer or writeFile
 * serialise it, and readBuffer or readFile must rebuild it byte for byte. The helpers in the
 * anonymous namespace walk the serialised layout directly: header fields, the object count, one
 * record per object, then a trailing CRC-32. Tests use them to damage chosen fields, recompute the
 * checksum with fixCrc, and check that the reader refuses or proxies the result. File tests also
 * check that a failed save leaves neither a changed file nor a temporary one, using TempDir and
 * odfile fault injection.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "TestRecord.h"
#include "common/TempDir.h"
#include "od/DbBlockTableRecord.h"
#include "od/DbDatabase.h"
#include "od/DbDictionary.h"
#include "od/DbEntity.h"
#include "od/DbProxy.h"
#include "od/OdFile.h"

namespace fs = std::filesystem;

namespace {
typedef std::vector<OdUInt8> Bytes;

// The file's checksum: zlib's CRC-32.
OdUInt32 checksumOf(const OdUInt8* p, size_t n) {
  // Seeding crc32_z with 0 gives the plain CRC-32 of the n bytes. The flipped-bit case below
  // relies on the reader computing the same value over the same span.
  return static_cast<OdUInt32>(::crc32_z(0L, p, n));
}
// The last four bytes of a file hold the CRC of every byte before them, stored by memcpy in host
// byte order. Call this after any edit so the damage reaches the parser instead of failing the
// checksum.
void fixCrc(Bytes& b) {
  OdUInt32 c = checksumOf(b.data(), b.size() - 4);
  std::memcpy(b.data() + b.size() - 4, &c, 4);
}
// Writes v at byte offset at in host byte order; memcpy avoids unaligned access. at + sizeof v
// must lie inside b.
template <class T>
void put(Bytes& b, size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}
// Reads a T from offset at, with the same layout and precondition as put.
template <class T>
T get(const Bytes& b, size_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}
// Byte offset of the 32-bit object count; records start right after it, at 48. The header fields
// the tests poke lie before it: the version at 8, the header size at 12, and the named-object
// dictionary and model space handles at 28 and 36.
const size_t kCountAt = 8 + 4 + 4 + 28;
// Offsets of each record's handle.
std::vector<size_t> recordOffsets(const Bytes& b) {
  std::vector<size_t> out;
  size_t at = kCountAt + 4;
  // Takes the count and lengths as written, so it is used only on files the writer produced,
  // before any damage.
  for (OdUInt32 i = 0, n = get<OdUInt32>(b, kCountAt); i < n; ++i) {
    out.push_back(at);
    // Each record is an 8-byte handle, one byte, a 4-byte name length and the name, 8 more bytes,
    // then an 8-byte data length and the data. Example: a record at 48 named OdDbLine (8 bytes)
    // with 100 data bytes has its name length at 57, its name at 61, its data length at 77, its
    // data at 85, and the next record at 185.
    at += 8 + 1;
    at += 4 + get<OdUInt32>(b, at);
    at += 8;
    at += 8 + get<OdUInt64>(b, at);
  }
  return out;
}

// Turns a refused read into its result code so table-driven cases can compare codes. The database
// that was read is discarded, and detail, when given, receives the error's description.
OdResult readCode(const Bytes& b, OdString* detail = nullptr) {
  try {
    OdDbDatabase::readBuffer(b.data(), b.size());
  } catch (const OdError& e) {
    if (detail) *detail = e.description();
    return e.code();
  }
  return eOk;
}

// A drawing with SDK entities, a test record in the named-object dictionary pointing at the
// line, and a test record in the line's extension dictionary.
struct Drawing {
  OdDbDatabasePtr db = OdDbDatabase::createObject();
  OdDbObjectId line, circle, pline, record, xrecord;
  Drawing() {
    // Non-default units that the round-trip test checks after reading.
    db->setMEASUREMENT(OdDb::kMetric);
    db->setINSUNITS(OdDb::kUnitsMeters);
    OdDbBlockTableRecordPtr ms = db->getModelSpaceId().safeOpenObject(OdDb::kForWrite);
    OdDbLinePtr l = OdDbLine::createObject();
    l->setStartPoint(OdGePoint3d(1, 2, 3));
    l->setEndPoint(OdGePoint3d(4, 5, 6));
    // A non-ASCII layer name, so the round trip covers multi-byte text.
    l->setLayer(L"W\u00e4nde");
    line = ms->appendOdDbEntity(l.get());
    OdDbCirclePtr c = OdDbCircle::createObject();
    c->setRadius(2.5);
    c->setColorIndex(1);
    circle = ms->appendOdDbEntity(c.get());
    OdDbPolylinePtr p = OdDbPolyline::createObject();
    p->addVertexAt(0, OdGePoint2d(0, 0));
    // The second vertex carries bulge 0.5, read back with getBulgeAt(1).
    p->addVertexAt(1, OdGePoint2d(1, 0), 0.5);
    p->setClosed(true);
    pline = ms->appendOdDbEntity(p.get());
    if (SdkTestRecord::desc()) {
      OdDbDictionaryPtr nod = db->getNamedObjectsDictionaryId().safeOpenObject(OdDb::kForWrite);
      SdkTestRecordPtr r = SdkTestRecord::createObject();
      r->name = L"\u4e2d\u6587 record";
      r->value = -7;
      r->blob = {0, 255, 1, 254};
      // ref points at the line, so a reread record must hold the reread line's id.
      r->ref = line;
      record = nod->setAt(L"RECORD", r.get());
      // The line owns this extension dictionary, and its PROP entry is a second custom record. The
      // proxy tests therefore see exactly two objects of the class.
      l->createExtensionDictionary();
      OdDbDictionaryPtr xd = l->extensionDictionary().safeOpenObject(OdDb::kForWrite);
      SdkTestRecordPtr x = SdkTestRecord::createObject();
      x->name = L"on the line";
      xrecord = xd->setAt(L"PROP", x.get());
    }
  }
};

// Path of name inside dir, converted through UTF-8.
OdString fileIn(const TempDir& dir, const char* name) { return OdString::fromUtf8(dir / name); }

// The whole file as bytes, used to compare a file with writeBuffer output or with its state before
// a failed save.
Bytes fileBytes(const OdString& path) {
  std::ifstream in(path.toUtf8(), std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
}  // namespace

// Handles are compared, not just values: each object must come back under the handle it was saved
// with. Equal HANDSEED shows that reading allocated no new handles.
TEST(DrawingFileTest, RoundTripKeepsHeaderHandlesAndObjects) {
  SdkTestRecordRegistration reg;
  Drawing d;
  Bytes bytes = d.db->writeBuffer();
  // The third argument becomes the database's file name even though the bytes come from memory.
  OdDbDatabasePtr db = OdDbDatabase::readBuffer(bytes.data(), bytes.size(), L"/x/y.odwg");
  EXPECT_EQ(db->getFilename(), OdString(L"/x/y.odwg"));
  EXPECT_EQ(db->getMEASUREMENT(), OdDb::kMetric);
  EXPECT_EQ(db->getINSUNITS(), OdDb::kUnitsMeters);
  EXPECT_EQ(db->getHANDSEED(), d.db->getHANDSEED());

  OdDbBlockTableRecordPtr ms = db->getModelSpaceId().safeOpenObject();
  // Model space keeps the saved order: line, circle, polyline.
  OdArray<OdDbObjectId> ids = ms->entityIds();
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0].getHandle(), d.line.getHandle());
  OdDbLinePtr l = ids[0].safeOpenObject();
  EXPECT_EQ(l->startPoint(), OdGePoint3d(1, 2, 3));
  EXPECT_EQ(l->endPoint(), OdGePoint3d(4, 5, 6));
  EXPECT_EQ(l->layer(), OdString(L"W\u00e4nde"));
  EXPECT_EQ(l->ownerId(), db->getModelSpaceId());
  OdDbCirclePtr c = ids[1].safeOpenObject();
  EXPECT_EQ(c->radius(), 2.5);
  EXPECT_EQ(c->colorIndex(), 1);
  OdDbPolylinePtr p = ids[2].safeOpenObject();
  ASSERT_EQ(p->numVerts(), 2u);
  EXPECT_EQ(p->getBulgeAt(1), 0.5);
  EXPECT_TRUE(p->isClosed());

  OdDbDictionaryPtr nod = db->getNamedObjectsDictionaryId().safeOpenObject();
  SdkTestRecordPtr r = nod->getAt(L"RECORD", OdDb::kForRead);
  ASSERT_FALSE(r.isNull());
  EXPECT_EQ(r->name, OdString(L"\u4e2d\u6587 record"));
  EXPECT_EQ(r->value, -7);
  EXPECT_EQ(r->blob, (std::vector<OdUInt8>{0, 255, 1, 254}));
  // The reread ref equals the reread line's id, so references resolve within the new database.
  EXPECT_EQ(r->ref, ids[0]);
  OdDbDictionaryPtr xd = l->extensionDictionary().safeOpenObject();
  EXPECT_EQ(xd->ownerId(), ids[0]);
  EXPECT_TRUE(xd->has(L"PROP"));
  // Reading and writing again gives the same bytes.
  EXPECT_EQ(db->writeBuffer(), bytes);
}

// Saves with the class registered, then reads without it. Both records become OdDbProxyObjects
// that keep the class name and raw bytes, stay in their dictionaries, and are written back
// unchanged. Registering the class again turns them back into SdkTestRecords.
TEST(DrawingFileTest, UnregisteredClassIsKeptAsProxyByteForByte) {
  Bytes original;
  {
    SdkTestRecordRegistration reg;
    // The registration ends at the closing brace, so the read below sees no class.
    original = Drawing().db->writeBuffer();
  }
  // Without the class: proxies, with the class name and the record bytes.
  OdDbDatabasePtr db = OdDbDatabase::readBuffer(original.data(), original.size());
  OdArray<OdDbObjectId> proxies = db->objectIds(OdDbProxyObject::desc());
  // proxies[0] is the named-object dictionary's record and proxies[1] the extension dictionary's,
  // as the checks below rely on.
  ASSERT_EQ(proxies.size(), 2u);
  OdDbProxyObjectPtr proxy = proxies[0].safeOpenObject();
  EXPECT_EQ(proxy->originalClassName(), OdString(L"SdkTestRecord"));
  EXPECT_FALSE(proxy->data().empty());
  OdDbDictionaryPtr nod = db->getNamedObjectsDictionaryId().safeOpenObject();
  EXPECT_EQ(nod->getAt(L"RECORD"), proxies[0]);
  // The extension dictionary on the line still holds its (proxy) entry.
  OdDbBlockTableRecordPtr ms = db->getModelSpaceId().safeOpenObject();
  OdDbObjectId lineId = ms->entityIds()[0];
  ms.release();
  OdDbDictionaryPtr xd = lineId.safeOpenObject()->extensionDictionary().safeOpenObject();
  EXPECT_EQ(xd->getAt(L"PROP"), proxies[1]);
  // Every object opened here is released before writeBuffer, so none is still open during the
  // save.
  proxy.release();
  xd.release();
  nod.release();

  Bytes again = db->writeBuffer();
  EXPECT_EQ(again, original) << "a drawing read without the class saves unchanged";
  db.release();

  // The class is registered again only now, so the rewritten bytes are read with it.
  SdkTestRecordRegistration reg;
  OdDbDatabasePtr back = OdDbDatabase::readBuffer(again.data(), again.size());
  SdkTestRecordPtr r =
      OdDbDictionary::cast(back->getNamedObjectsDictionaryId().safeOpenObject().get())
          ->getAt(L"RECORD", OdDb::kForRead);
  ASSERT_FALSE(r.isNull()) << "the object is back when its class is";
  EXPECT_EQ(r->value, -7);
  EXPECT_EQ(r->blob, (std::vector<OdUInt8>{0, 255, 1, 254}));
  // No proxy remains once the class is known again.
  EXPECT_TRUE(back->objectIds(OdDbProxyObject::desc()).isEmpty());
}

// Covers two ways to get a proxy: the class refusing its record through s_refuse, and a polyline
// record damaged so that reading it fails. Either way the record's bytes are kept, and saving
// reproduces the input exactly.
TEST(DrawingFileTest, RefusedOrDamagedRecordBecomesProxyAndLosesNothing) {
  SdkTestRecordRegistration reg;
  Bytes original = Drawing().db->writeBuffer();
  // Set only for this one read, so later reads load the records normally.
  SdkTestRecord::s_refuse = true;
  OdDbDatabasePtr db = OdDbDatabase::readBuffer(original.data(), original.size());
  SdkTestRecord::s_refuse = false;
  EXPECT_EQ(db->objectIds(OdDbProxyObject::desc()).size(), 2u);
  EXPECT_EQ(db->writeBuffer(), original);

  // A polyline record whose vertex count is out of range: an entity proxy, bytes kept.
  Bytes damaged = original;
  for (size_t at : recordOffsets(damaged)) {
    // Name length at at + 9 and the name at at + 13, following the layout walked by recordOffsets.
    size_t nameLen = get<OdUInt32>(damaged, at + 9);
    std::string name(reinterpret_cast<const char*>(damaged.data() + at + 13), nameLen);
    if (name != "OdDbPolyline") continue;
    // Skips the 8 bytes after the name and the 8-byte data length to reach the record's data.
    size_t data = at + 13 + nameLen + 8 + 8;
    // In a polyline's data the vertex count follows the owner handle, the extension dictionary
    // handle, the layer string "0" (a 4-byte length plus one byte) and a 2-byte colour. 0x7FFFFFFF
    // is far more vertices than the record holds.
    put<OdInt32>(damaged, data + 8 + 8 + 4 + 1 + 2, 0x7FFFFFFF);
  }
  // Without a matching checksum the whole file would be refused, instead of only this record
  // becoming a proxy.
  fixCrc(damaged);
  db = OdDbDatabase::readBuffer(damaged.data(), damaged.size());
  OdArray<OdDbObjectId> proxies = db->objectIds(OdDbProxyEntity::desc());
  // Only the polyline becomes an OdDbProxyEntity; the custom records load normally because
  // s_refuse is off.
  ASSERT_EQ(proxies.size(), 1u);
  EXPECT_EQ(OdDbProxyEntityPtr(proxies[0].safeOpenObject())->originalClassName(),
            OdString(L"OdDbPolyline"));
  // The save writes the damaged bytes back as they were, so nothing was lost.
  EXPECT_EQ(db->writeBuffer(), damaged);
}

// Each case damages one field of a valid file and expects eBadDwgFile with a detail naming the
// problem. No class is registered here, so the drawing holds only the three entities and the
// standard objects.
TEST(DrawingFileTest, DamagedFilesAreRefusedWithADetail) {
  Bytes good = Drawing().db->writeBuffer();
  ASSERT_EQ(readCode(good), eOk);
  std::vector<size_t> recs = recordOffsets(good);
  // The duplicate-handle and null-handle cases rewrite the second record's handle, so at least two
  // records are needed.
  ASSERT_GE(recs.size(), 2u);
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    bool fixChecksum;
    const char* detail;
  } cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, false, "too short"},
      {"wrong magic", [](Bytes& b) { b[0] = 'P'; }, false, "wrong magic"},
      {"text-mode line ends", [](Bytes& b) { b.erase(b.begin() + 5); }, false, "wrong magic"},
      {"unknown version", [](Bytes& b) { put<OdUInt32>(b, 8, 2); }, false, "version 2"},
      {"flipped bit", [](Bytes& b) { b[b.size() / 2] ^= 4; }, false, "checksum"},
      {"huge object count", [](Bytes& b) { put<OdUInt32>(b, kCountAt, 0xFFFFFFFFu); }, true,
       "count"},
      {"count one too many",
       [](Bytes& b) { put<OdUInt32>(b, kCountAt, get<OdUInt32>(b, kCountAt) + 1); }, true,
       "truncated"},
      {"count one too few",
       [](Bytes& b) { put<OdUInt32>(b, kCountAt, get<OdUInt32>(b, kCountAt) - 1); }, true,
       "after the last"},
      {"header size", [](Bytes& b) { put<OdUInt32>(b, 12, 0x7FFFFFFF); }, true, "header"},
      {"class name length", [&](Bytes& b) { put<OdUInt32>(b, recs[0] + 9, 0xFFFFFF); }, true,
       "class name"},
      {"record length",
       [&](Bytes& b) {
         // The record's data length sits after the name and 8 more bytes. ~0 claims far more bytes
         // than the file holds.
         size_t at = recs[0] + 13 + get<OdUInt32>(b, recs[0] + 9) + 8;
         put<OdUInt64>(b, at, ~0ull);
       },
       true, "longer"},
      {"duplicate handle", [&](Bytes& b) { put<OdUInt64>(b, recs[1], get<OdUInt64>(b, recs[0])); },
       true, "duplicate"},
      {"null handle", [&](Bytes& b) { put<OdUInt64>(b, recs[1], 0); }, true, "null handle"},
      {"no named-object dictionary", [](Bytes& b) { put<OdUInt64>(b, 8 + 4 + 4 + 12, 0xABCDEF); },
       true, "named-object"},
      {"no model space", [](Bytes& b) { put<OdUInt64>(b, 8 + 4 + 4 + 20, 0xABCDEF); }, true,
       "model space"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes b = good;
    c.damage(b);
    // fixChecksum recomputes the CRC so the parser reaches the damaged field. Cases without it
    // expect the damage to be caught before or by the checksum.
    if (c.fixChecksum) fixCrc(b);
    OdString detail;
    EXPECT_EQ(readCode(b, &detail), eBadDwgFile);
    // The detail only needs to contain the expected phrase.
    EXPECT_NE(detail.toUtf8().find(c.detail), std::string::npos) << detail.toUtf8();
  }
  // Every truncation, with and without a matching checksum.
  for (size_t n = 0; n < good.size(); ++n) {
    // Every prefix shorter than the file is refused, including the empty one.
    Bytes b(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
    ASSERT_EQ(readCode(b), eBadDwgFile) << n;
    // Also appends a CRC valid for the cut content, so the parser must find the truncation itself.
    // Prefixes under 12 bytes are skipped. n + 4 == size is skipped because that prefix plus its
    // CRC is the original file.
    if (n >= 4 + 8 && n + 4 != good.size()) {
      b.resize(n + 4);
      fixCrc(b);
      // Any refusal is accepted here, not only eBadDwgFile.
      ASSERT_NE(readCode(b), eOk) << n;
    }
  }
}

TEST(DrawingFileTest, FilesAreWrittenWholeOrNotAtAll) {
  TempDir dir;
  OdString path = fileIn(dir, "plan.odwg");
  Drawing d;
  d.db->writeFile(path);
  // writeFile records the path as the database's file name.
  EXPECT_EQ(d.db->getFilename(), path);
  Bytes before = fileBytes(path);
  OdDbDatabasePtr read = OdDbDatabase::readFile(path);
  EXPECT_EQ(read->getFilename(), path);
  EXPECT_EQ(read->writeBuffer(), before);

  {
    // An object that cannot be saved (its class is gone) fails the save: the old file stays.
    SdkTestRecordRegistration reg;
    OdDbDictionaryPtr nod = d.db->getNamedObjectsDictionaryId().safeOpenObject(OdDb::kForWrite);
    // LATE is added while the class is registered. Leaving the block unregisters it, so the next
    // save meets an object whose class is gone and throws.
    nod->setAt(L"LATE", SdkTestRecord::createObject().get());
  }
  EXPECT_THROW(d.db->writeFile(path), OdError);
  EXPECT_EQ(fileBytes(path), before);
  size_t files = 0;
  // Counts directory entries; only plan.odwg may remain.
  for (auto& e : fs::directory_iterator(dir.path())) (void)e, ++files;
  EXPECT_EQ(files, 1u) << "no temporary file left behind";

  struct Case {
    const char* what;
    OdString path;
    OdResult code;
  } cases[] = {{"missing file", fileIn(dir, "none.odwg"), eFileNotFound},
               {"folder", OdString::fromUtf8(dir.path().string()), eFileAccessErr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      // Read errors arrive as OdError codes: eFileNotFound for a missing path, eFileAccessErr for
      // a directory.
      OdDbDatabase::readFile(c.path);
      FAIL();
    } catch (const OdError& e) {
      EXPECT_EQ(e.code(), c.code);
    }
  }
  // A path under a folder that does not exist fails the save.
  EXPECT_THROW(read->writeFile(fileIn(dir, "no/such/folder.odwg")), OdError);
}

// A record far larger than what a save holds in memory (an embedded library image) is filed
// once to learn its size and again straight into the file: the file is the bytes the buffer
// has, and a record that comes out otherwise the second time fails the save.
TEST(DrawingFileTest, ALargeRecordIsStreamedIntoTheFileByteForByte) {
  SdkTestRecordRegistration reg;
  TempDir dir;
  const OdString path = fileIn(dir, "large.odwg");
  Drawing d;
  // Just over 3 MiB and odd-sized. The fill i * 131 + (i >> 12) changes with position, so shifted
  // or repeated chunks would not compare equal.
  std::vector<OdUInt8> blob(3 * 1024 * 1024 + 17);
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<OdUInt8>(i * 131 + (i >> 12));
  {
    SdkTestRecordPtr r = d.record.safeOpenObject(OdDb::kForWrite);
    r->blob = blob;
  }
  d.db->writeFile(path);
  const Bytes written = fileBytes(path);
  // The streamed file must equal the in-memory serialisation.
  EXPECT_EQ(written, d.db->writeBuffer());
  OdDbDatabasePtr back = OdDbDatabase::readFile(path);
  SdkTestRecordPtr r =
      OdDbDictionary::cast(back->getNamedObjectsDictionaryId().safeOpenObject().get())
          ->getAt(L"RECORD", OdDb::kForRead);
  ASSERT_FALSE(r.isNull());
  EXPECT_TRUE(r->blob == blob);
  r.release();
  back.release();

  // s_unstable makes the record file differently on its second filing. The save must then fail
  // with eInvalidRecord and keep the earlier file.
  SdkTestRecord::s_unstable = true;
  try {
    d.db->writeFile(path);
    ADD_FAILURE() << "a record that changed between its two filings was saved";
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eInvalidRecord);
  }
  SdkTestRecord::s_unstable = false;
  EXPECT_EQ(fileBytes(path), written);
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"large.odwg"}) << "no temporary file left behind";
}

// Runs each fault point both when replacing an existing file and when creating a new one. The save
// must fail with eFileAccessErr, leave the folder as it was, and succeed afterwards once the fault
// is cleared.
TEST(DrawingFileTest, AFaultAtAnyStepOfASaveLeavesTheFileAsItWas) {
  struct Case {
    const char* what;
    odfile::FaultPoint point;
    int err;
  } cases[] = {{"disk full at the write", odfile::FaultPoint::kWrite, ENOSPC},
               {"I/O error at the fsync of the file", odfile::FaultPoint::kFlush, EIO},
               {"I/O error at the rename", odfile::FaultPoint::kRename, EIO},
               {"I/O error at the fsync of the folder", odfile::FaultPoint::kFolderSync, EIO}};
  for (const bool existing : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (existing ? ", replacing a drawing" : ", a new drawing"));
      TempDir dir;
      const OdString path = fileIn(dir, "plan.odwg");
      Drawing d;
      Bytes before;
      if (existing) {
        d.db->writeFile(path);
        ::chmod(path.toUtf8().c_str(), 0640);
        before = fileBytes(path);
        OdDbBlockTableRecordPtr ms = d.db->getModelSpaceId().safeOpenObject(OdDb::kForWrite);
        // The extra circle makes the next save differ from the file on disk, so an unchanged file
        // shows the failed save did not land.
        ms->appendOdDbEntity(OdDbCircle::createObject().get());
      }
      // Arms one fault (count 1) with errno err at the chosen step. The error detail must contain
      // both the path and strerror(err).
      odfile::injectFault(c.point, 1, c.err);
      try {
        d.db->writeFile(path);
        ADD_FAILURE() << "the save went through";
      } catch (const OdError& e) {
        EXPECT_EQ(e.code(), eFileAccessErr);
        const std::string detail = e.detail().toUtf8();
        EXPECT_NE(detail.find(path.toUtf8()), std::string::npos) << detail;
        EXPECT_NE(detail.find(std::strerror(c.err)), std::string::npos) << detail;
      }
      // The armed fault was consumed by this save.
      EXPECT_FALSE(odfile::faultPending());
      // Disarms the point so the retry below runs normally.
      odfile::injectFault(c.point, 0, 0);
      std::vector<std::string> names;
      for (auto& e : fs::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
      if (existing) {
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(fs::status(path.toUtf8()).permissions(), fs::perms(0640));
        EXPECT_EQ(names, std::vector<std::string>{"plan.odwg"}) << "no temporary file left behind";
      } else {
        // With no old file, a failed save leaves the folder empty. names.front() is evaluated only
        // when the expectation fails, that is when names is not empty.
        EXPECT_TRUE(names.empty()) << names.front();
      }
      // Without the fault the same save goes through, keeping the mode.
      d.db->writeFile(path);
      // The retried save matches writeBuffer.
      EXPECT_EQ(fileBytes(path), d.db->writeBuffer());
      if (existing) {
        EXPECT_EQ(fs::status(path.toUtf8()).permissions(), fs::perms(0640));
      }
    }
  }
}

// readFile gives the file's memory back while it reads, and texts that recur (layers here) are
// read into shared strings up to a bound: a file of many megabytes, of records that straddle
// every piece given back, with thousands of distinct texts short and long, reads as the very
// drawing that readBuffer reads from the same bytes.
TEST(DrawingFileTest, AFileReadInPiecesGivesTheDrawingItHolds) {
  TempDir dir;
  const OdString path = fileIn(dir, "many.odwg");
  {
    OdDbDatabasePtr db = OdDbDatabase::createObject();
    OdDbBlockTableRecordPtr ms = db->getModelSpaceId().safeOpenObject(OdDb::kForWrite);
    // 40000 lines push the file past 3 MiB, as asserted below.
    for (int i = 0; i < 40000; ++i) {
      OdDbLinePtr l = OdDbLine::createObject();
      l->setStartPoint(OdGePoint3d(i, -i, 0.5 * i));
      // 6000 layers, past the bound of shared texts; every tenth longer than texts it shares.
      const std::string name = (i % 10 ? "L" : std::string(70, 'x')) + std::to_string(i % 6000);
      // The layer is i % 6000, so i and i + 6000 share a layer. When i % 10 == 0 the name carries
      // a 70-character prefix. For example, i = 12345 gives L345, while i = 6000 gives the
      // prefixed name ending in 0.
      l->setLayer(OdString::fromUtf8(name));
      ms->appendOdDbEntity(l.get());
    }
    // Closes model space before the save.
    ms.release();
    db->writeFile(path);
  }
  const Bytes bytes = fileBytes(path);
  ASSERT_GT(bytes.size(), 3u * 1024 * 1024);
  OdDbDatabasePtr fromFile = OdDbDatabase::readFile(path);
  // Reading from the file must rebuild exactly what was written.
  EXPECT_TRUE(fromFile->writeBuffer() == bytes);
  OdDbDatabasePtr fromBuffer = OdDbDatabase::readBuffer(bytes.data(), bytes.size());
  OdDbBlockTableRecordPtr a = fromFile->getModelSpaceId().safeOpenObject();
  OdDbBlockTableRecordPtr b = fromBuffer->getModelSpaceId().safeOpenObject();
  ASSERT_EQ(a->entityIds().size(), 40000u);
  // 0 and 6000 share a prefixed layer, 1 and 12345 have plain ones, and 39999 is the last line.
  for (unsigned i : {0u, 1u, 6000u, 12345u, 39999u}) {
    SCOPED_TRACE(i);
    OdDbLinePtr la = a->entityIds()[i].safeOpenObject(), lb = b->entityIds()[i].safeOpenObject();
    EXPECT_EQ(la->layer(), lb->layer());
    // -1.0 * i keeps the expected y negative; -i on the unsigned i would wrap.
    EXPECT_EQ(la->startPoint(), OdGePoint3d(i, -1.0 * i, 0.5 * i));
  }

  // An empty file is no drawing, read from a file as from a buffer.
  const OdString empty = fileIn(dir, "empty.odwg");
  // Creates a zero-length file.
  std::ofstream(empty.toUtf8()).close();
  try {
    OdDbDatabase::readFile(empty);
    ADD_FAILURE() << "an empty file was read";
  } catch (const OdError& e) {
    // The same refusal and detail as for an empty buffer.
    EXPECT_EQ(e.code(), eBadDwgFile);
    EXPECT_NE(e.detail().toUtf8().find("too short"), std::string::npos) << e.detail().toUtf8();
  }
}
