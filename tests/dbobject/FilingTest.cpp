// The record of DbOrviLibManager: its layouts byte for byte, the reading rules, and damaged
// records that must leave the object and its embedded library as they were.
#include <gtest/gtest.h>

#include <limits>

#include "dbobject/RecordTestSupport.h"
#include "od/DbDictionary.h"

namespace {

using namespace ol_db;

static const bool g_module = registerLoadedModule();

// Image sizes in the tests sit around this block size, so images that end inside, exactly at, and
// past a block boundary are all covered.
const std::size_t kBlock = orvilib::MemFile::kBlockSize;

// Bytes vary with position and include zeros, so an image is only matched byte for byte; the i >>
// 11 term shifts every 2048 bytes, e.g. index 2048 gives (14336 + 1) mod 256 = 1 rather than 0.
std::string pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + (i >> 11));
  return s;
}

// Each layout is version i8, flag u8, then either an i64 image size with raw bytes or a path
// string, then an i32 secondary count with its path, then an i32 tag count with the tags.
TEST(FilingTest, RecordLayouts) {
  struct Case {
    const char* name;
    void (*setUp)(DbOrviLibManager*);
    Bytes expected;
  } cases[] = {
      {"new object", [](DbOrviLibManager*) {}, Bytes().i8(1).u8(1).i64(0).i32(0).i32(0)},
      {"external, no secondary, no tags",
       [](DbOrviLibManager* m) { m->setPrimaryLibraryPath(L"../libs/office.orvilib"); },
       Bytes().i8(1).u8(0).str("../libs/office.orvilib").i32(0).i32(0)},
      {"embedded image and a secondary",
       [](DbOrviLibManager* m) {
         setImage(m, "SQLite");
         m->setSecondaryLibraryPath(L"/support/metric.orvilib");
       },
       Bytes().i8(1).u8(1).i64(6).raw("SQLite").i32(1).str("/support/metric.orvilib").i32(0)},
      {"empty tags are skipped",
       [](DbOrviLibManager* m) {
         m->setPrimaryLibraryPath(L"x");
         m->setFilterTags() = OdArray<OdString>{L"Walls", L"", L"Bäder"};
       },
       Bytes().i8(1).u8(0).str("x").i32(0).i32(2).str("Walls").str("Bäder")},
      {"only empty tags",
       [](DbOrviLibManager* m) {
         m->setFilterTags() = OdArray<OdString>{L"", L""};
       },
       Bytes().i8(1).u8(1).i64(0).i32(0).i32(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DbOrviLibManagerPtr m = DbOrviLibManager::createObject();
    c.setUp(m.get());
    // Each case starts from a fresh object, so no state carries over from one setUp to the next.
    EXPECT_EQ(recordOf(m.get()), c.expected.get());
  }
}

TEST(FilingTest, ImageIsContiguousWhateverTheBlocks) {
  for (std::size_t size : {std::size_t(1), kBlock - 1, kBlock, kBlock + 1, 2 * kBlock + 123}) {
    SCOPED_TRACE(size);
    const std::string image = pattern(size);
    DbOrviLibManagerPtr source = DbOrviLibManager::createObject();
    setImage(source.get(), image);
    const std::vector<std::uint8_t> record = recordOf(source.get());
    // ASSERT rather than EXPECT, so the read below runs only on a record of the expected layout.
    ASSERT_EQ(
        record,
        Bytes().i8(1).u8(1).i64(static_cast<std::int64_t>(size)).raw(image).i32(0).i32(0).get());

    DbOrviLibManagerPtr target = DbOrviLibManager::createObject();
    ASSERT_EQ(fileIn(target.get(), record), eOk);
    EXPECT_TRUE(target->isPrimaryLibraryEmbedded());
    // Reading makes a new memory file rather than reusing the source's, so the two objects never
    // share an image.
    EXPECT_NE(target->primaryLibraryPath(), source->primaryLibraryPath());
    EXPECT_EQ(memFileBytes(target->primaryLibraryPath()), image);
  }
}

// A known state that reading may change: embedded image "old", a secondary, one tag.
DbOrviLibManagerPtr knownManager() {
  DbOrviLibManagerPtr m = DbOrviLibManager::createObject();
  // Every ReadingRules case starts from this image, secondary and tag, so a field a record leaves
  // alone keeps a visible old value.
  setImage(m.get(), "old");
  m->setSecondaryLibraryPath(L"keep.orvilib");
  m->setFilterTags() = OdArray<OdString>{L"t"};
  return m;
}

// All listed secondary paths are read, but only the last one is applied, and only if it is not
// empty; a negative count reads none, and tags are always replaced, with empty ones dropped,
// except in version 0 records, which hold only an image.
TEST(FilingTest, ReadingRules) {
  struct Case {
    const char* name;
    Bytes record;
    const char* image;  // null: external
    const char* secondary;
    std::vector<std::string> tags;
  } cases[] = {
      {"secondary count 3, the last empty: secondary unchanged",
       Bytes().i8(1).u8(1).i64(3).raw("new").i32(3).str("a").str("b").str("").i32(0),
       "new",
       "keep.orvilib",
       {}},
      {"secondary count 3: the last one counts",
       Bytes().i8(1).u8(1).i64(0).i32(3).str("a").str("b").str("c.orvilib").i32(1).str("x"),
       "",
       "c.orvilib",
       {"x"}},
      {"negative secondary count reads no path",
       Bytes().i8(1).u8(1).i64(0).i32(-4).i32(0),
       "",
       "keep.orvilib",
       {}},
      {"empty tags are dropped, the rest replace the old ones",
       Bytes().i8(1).u8(1).i64(0).i32(0).i32(3).str("x").str("").str("y"),
       "",
       "keep.orvilib",
       {"x", "y"}},
      {"version 0: an image and nothing else",
       Bytes().i8(0).i64(3).raw("v0!"),
       "v0!",
       "keep.orvilib",
       {"t"}},
      {"only the lowest flag bit tells embedded",
       Bytes().i8(1).u8(0xFF).i64(2).raw("hi").i32(0).i32(0),
       "hi",
       "keep.orvilib",
       {}},
      {"external",
       Bytes().i8(1).u8(0xFE).str("gone/lib.orvilib").i32(1).str("s").i32(0),
       nullptr,
       "s",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DbOrviLibManagerPtr m = knownManager();
    // Kept so the check below can show that the old image is freed even when another embedded
    // image replaces it.
    const OdString oldName = m->primaryLibraryPath();
    ASSERT_EQ(fileIn(m.get(), c.record), eOk);
    EXPECT_EQ(m->secondaryLibraryPath().toUtf8(), c.secondary);
    EXPECT_EQ(tagsOf(m.get()), c.tags);
    // The replaced embedded library does not stay behind in memory.
    EXPECT_FALSE(memFileExists(oldName));
    if (c.image) {
      EXPECT_TRUE(m->isPrimaryLibraryEmbedded());
      EXPECT_EQ(memFileBytes(m->primaryLibraryPath()), c.image);
    } else {
      EXPECT_FALSE(m->isPrimaryLibraryEmbedded());
      EXPECT_EQ(m->primaryLibraryPath(), OdString(L"gone/lib.orvilib"));
      // The path is relative and there is no drawing file, so nothing is found to cache.
      EXPECT_FALSE(m->isPrimaryLibCached());  // nothing found to cache
    }
  }
}

// A filer that cannot tell how many bytes are left, like a stream.
class StreamFiler : public OdStaticRxObject<OdDbMemoryFiler> {
 public:
  // Calling the OdDbDwgFiler version bypasses the memory filer's own count, so sizes cannot be
  // checked against the remaining bytes beforehand; the stream cases therefore expect eEndOfFile
  // rather than eInvalidRecord.
  OdUInt64 bytesLeft() const override { return OdDbDwgFiler::bytesLeft(); }
};

// Every case fails partway through reading, and afterwards the known image "old", the secondary
// and the tag must all be intact, so nothing may be applied before the whole record has been read.
TEST(FilingTest, DamagedRecordsLeaveTheObjectAsItWas) {
  // More than one block long, so a cut-off image fails only after crossing a block boundary; the
  // stream case claims 3 * kBlock but provides kBlock + 10 bytes.
  const std::string image = pattern(kBlock + 10);
  struct Case {
    const char* name;
    Bytes record;
    OdResult result;
    bool stream;  // read through a filer that does not know its length
  } cases[] = {
      {"version 2", Bytes().i8(2).u8(1).i64(0).i32(0).i32(0), eUnsupportedRecordVersion, false},
      {"version 127", Bytes().i8(127), eUnsupportedRecordVersion, false},
      {"negative version", Bytes().i8(-1).i64(0), eUnsupportedRecordVersion, false},
      {"negative image size", Bytes().i8(1).u8(1).i64(-1).i32(0).i32(0), eInvalidRecord, false},
      {"image size beyond the record", Bytes().i8(1).u8(1).i64(100).raw("short").i32(0).i32(0),
       eInvalidRecord, false},
      {"huge image size", Bytes().i8(1).u8(1).i64(std::numeric_limits<std::int64_t>::max()),
       eInvalidRecord, false},
      {"image cut off, stream filer", Bytes().i8(1).u8(1).i64(3 * kBlock).raw(image), eEndOfFile,
       true},
      {"huge image size, stream filer", Bytes().i8(1).u8(1).i64(std::int64_t{1} << 35).raw("x"),
       eEndOfFile, true},
      {"cut off after the image",
       Bytes().i8(1).u8(1).i64(static_cast<std::int64_t>(image.size())).raw(image).i32(2).str("a"),
       eEndOfFile, false},
      {"tag longer than the record",
       Bytes().i8(1).u8(1).i64(3).raw("new").i32(0).i32(1).i32(1000).raw("abc"), eInvalidRecord,
       false},
      {"external path cut off", Bytes().i8(1).u8(0).i32(50).raw("abc"), eInvalidRecord, false},
      {"nothing at all", Bytes(), eEndOfFile, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DbOrviLibManagerPtr m = knownManager();
    const OdString name = m->primaryLibraryPath();
    OdResult result;
    if (c.stream) {
      // withBase supplies the bytes that are read before this class's record, since the filer is
      // driven through dwgInFields directly here.
      const std::vector<std::uint8_t> all = withBase(c.record);
      StreamFiler filer;
      filer.openView(all.data(), all.size());
      // Called through OdDbObject so that the virtual dwgInFields runs on the custom filer.
      result = static_cast<OdDbObject*>(m.get())->dwgInFields(&filer);
    } else {
      result = fileIn(m.get(), c.record);
    }
    EXPECT_EQ(result, c.result);
    EXPECT_TRUE(m->isPrimaryLibraryEmbedded());
    EXPECT_EQ(m->primaryLibraryPath(), name);
    EXPECT_EQ(memFileBytes(name), "old");
    EXPECT_EQ(m->secondaryLibraryPath(), OdString(L"keep.orvilib"));
    EXPECT_EQ(tagsOf(m.get()), std::vector<std::string>{"t"});
  }
}

TEST(FilingTest, DamagedRecordLeavesAnExternalPrimaryAlone) {
  DbOrviLibManagerPtr m = DbOrviLibManager::createObject();
  m->setPrimaryLibraryPath(L"ext.orvilib");
  // A size of 10 with only 5 bytes fails, and the external path is not replaced by an embedded
  // library.
  EXPECT_EQ(fileIn(m.get(), Bytes().i8(1).u8(1).i64(10).raw("12345")), eInvalidRecord);
  EXPECT_FALSE(m->isPrimaryLibraryEmbedded());
  EXPECT_EQ(m->primaryLibraryPath(), OdString(L"ext.orvilib"));
}

TEST(FilingTest, UndoFilerSeesNoBytesAndNeedsNoWriteAccess) {
  OdDbDatabasePtr db = OdDbDatabase::createObject();
  const OdDbObjectId id = DbOrviLibManager::getInstance(*db, true);
  {
    DbOrviLibManagerPtr m = id.safeOpenObject(OdDb::kForWrite);
    setImage(m.get(), "image");
    m->setSecondaryLibraryPath(L"s");
  }
  DbOrviLibManagerPtr m = id.safeOpenObject(OdDb::kForRead);
  // The undo filer writes no bytes for this object.
  EXPECT_TRUE(fileOut(m.get(), OdDb::kUndoFiler).empty());

  const std::vector<std::uint8_t> all = withBase(Bytes().i8(1).u8(0).str("other").i32(0).i32(0));
  OdStaticRxObject<OdDbMemoryFiler> filer;
  filer.setFilerType(OdDb::kUndoFiler);
  filer.openView(all.data(), all.size());
  // Open for read only: a write-enable would raise.
  EXPECT_EQ(static_cast<OdDbObject*>(m.get())->dwgInFields(&filer), eOk);
  // Nothing is consumed, so the external record in the buffer is ignored and the embedded image
  // stays as it was.
  EXPECT_EQ(filer.tell(), 0u);
  EXPECT_TRUE(m->isPrimaryLibraryEmbedded());
  EXPECT_EQ(memFileBytes(m->primaryLibraryPath()), "image");
  // Reading with the undo filer marks nothing modified, which fits it opening the object for read
  // only.
  EXPECT_FALSE(m->isModified());
}

TEST(FilingTest, ClosedObjectIsNotReadable) {
  OdDbDatabasePtr db = OdDbDatabase::createObject();
  const OdDbObjectId id = DbOrviLibManager::getInstance(*db, true);
  DbOrviLibManager* raw = nullptr;
  {
    DbOrviLibManagerPtr m = id.safeOpenObject(OdDb::kForRead);
    // The raw pointer outlives the smart pointer; the object stays alive in the drawing but is
    // closed.
    raw = m.get();
  }  // closed; the drawing still holds it
  // Returns the OdError code thrown by f, or 0 when the call returns normally.
  auto code = [](auto f) {
    try {
      f();
    } catch (const OdError& e) {
      return static_cast<int>(e.code());
    }
    return 0;
  };
  // Read accessors and fileOut throw code 61 on the closed object, while the setter throws 62.
  EXPECT_EQ(code([&] { raw->isPrimaryLibraryEmbedded(); }), 61);
  EXPECT_EQ(code([&] { raw->primaryLibraryPath(); }), 61);
  EXPECT_EQ(code([&] { raw->secondaryLibraryPath(); }), 61);
  EXPECT_EQ(code([&] { raw->filterTags(); }), 61);
  EXPECT_EQ(code([&] { fileOut(raw); }), 61);
  EXPECT_EQ(code([&] { raw->setSecondaryLibraryPath(L"x"); }), 62);
  // The cache state is not read-checked.
  EXPECT_EQ(code([&] { raw->isPrimaryLibCached(); }), 0);
  EXPECT_EQ(code([&] { raw->cachePathPrimaryLib(); }), 0);
}

}  // namespace
