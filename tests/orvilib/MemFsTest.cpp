/*
 * Checks MemFile's block storage against a flat byte vector, then MemFs's process-wide registry of
 * named files, then loading SQLite databases from disk into MemFs and saving a MemFile back to
 * disk. expectBytes compares every read path of a file with the model, and writeModel applies the
 * same write to the model, so each test changes both in step and compares. pattern gives
 * deterministic bytes that are never zero, so a zero read back can only come from a gap or a
 * truncated tail. MemFs tests share one singleton, so each makes unique names and removes what it
 * creates.
 */
#include "orvilib/MemFs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/TempDir.h"
#include "od/OdError.h"

namespace orvilib {
namespace {

namespace fs = std::filesystem;
// Tests place offsets just before, on and across multiples of this to reach every block boundary
// case.
constexpr std::size_t B = MemFile::kBlockSize;
using Bytes = std::vector<unsigned char>;

// Checks every way of reaching the bytes (read, contents, rawBlock) against a flat model.
void expectBytes(const MemFile& file, const Bytes& model) {
  ASSERT_EQ(file.size(), model.size());
  // numBlocks is the ceiling of size over B: size 0 gives 0 blocks, size B gives 1, size B + 1
  // gives 2.
  EXPECT_EQ(file.numBlocks(), (model.size() + B - 1) / B);
  EXPECT_EQ(file.contents(), model);
  Bytes viaRead(model.size());
  EXPECT_EQ(file.read(viaRead.data(), viaRead.size(), 0), model.size());
  EXPECT_EQ(viaRead, model);
  for (std::size_t i = 0; i < file.numBlocks(); ++i) {
    const unsigned char* block = file.rawBlock(i);
    ASSERT_NE(block, nullptr) << "block " << i;
    // Bytes of the model that fall in block i; only the last block is short, for example size B +
    // 7 and i = 1 gives 7.
    const std::size_t len = std::min(B, model.size() - i * B);
    EXPECT_EQ(0, std::memcmp(block, model.data() + i * B, len)) << "block " << i;
    // Past the end the last block holds zeros, so growing never shows old bytes.
    for (std::size_t k = len; k < B; ++k) ASSERT_EQ(block[k], 0) << "block " << i << " byte " << k;
  }
  // One index past the last block must give nullptr, not a stale or fresh block.
  EXPECT_EQ(file.rawBlock(file.numBlocks()), nullptr);
}

// Mirrors a file write: a write past the end first grows the model with zeros, so offset 300 and
// size 4 on a 100-byte model makes it 304 bytes with bytes 100 to 299 zero.
void writeModel(Bytes& model, const unsigned char* data, std::size_t size, std::uint64_t offset) {
  if (model.size() < offset + size) model.resize(offset + size, 0);
  std::copy(data, data + size, model.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Each byte is (i * 31 + seed * 7 + 1) % 251 + 1, so it lies in 1 to 251; for i = 0 and seed 1 it
// is 9. Different seeds make the second write distinguishable from the first.
Bytes pattern(std::size_t size, unsigned seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i)
    b[i] = static_cast<unsigned char>((i * 31 + seed * 7 + 1) % 251 + 1);
  return b;
}

// Each case writes `initial` pattern bytes at 0, then `length` bytes at `offset`, and compares the
// file with the model.
TEST(MemFileTest, WritesAndReadsAcrossBlockBoundaries) {
  struct Case {
    const char* what;
    std::size_t initial;  // bytes written at 0 first
    std::uint64_t offset;
    std::size_t length;
  };
  // For example "across three blocks" fills 3B bytes, then writes B + 2 bytes at B - 1: the last
  // byte of block 0, all of block 1 and the first byte of block 2.
  const Case cases[] = {
      {"inside the first block", 0, 10, 100},
      {"ends exactly on a boundary", 0, B - 100, 100},
      {"starts exactly on a boundary", B, B, 100},
      {"whole block", 0, 0, B},
      {"across two blocks", 2 * B, B - 10, 20},
      {"across three blocks", 3 * B, B - 1, B + 2},
      {"tiny header write in a filled file", 2 * B, 24, 4},
      {"odd offset at the end of a partial block", B + 7, B + 3, 12},
      {"beyond the end leaves a zero gap", 100, 2 * B + 5, 10},
      {"beyond the end, gap inside the last block", 100, 300, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MemFile file("t");
    Bytes model;
    const Bytes init = pattern(c.initial, 1);
    ASSERT_TRUE(file.write(init.data(), init.size(), 0));
    writeModel(model, init.data(), init.size(), 0);
    const Bytes data = pattern(c.length, 2);
    ASSERT_TRUE(file.write(data.data(), data.size(), c.offset));
    writeModel(model, data.data(), data.size(), c.offset);
    expectBytes(file, model);

    // Small reads at odd places, as SQLite's header and journal records do.
    for (std::uint64_t at : {std::uint64_t{0}, std::uint64_t{24}, c.offset, c.offset + c.length - 1,
                             std::uint64_t{B - 2}}) {
      unsigned char buf[16];
      // The buffer starts non-zero so the check below proves read writes zeros past the returned
      // count instead of leaving the buffer as it was.
      std::memset(buf, 0xAA, sizeof buf);
      const std::size_t got = file.read(buf, sizeof buf, at);
      // Zero at or past the end, otherwise what remains up to 16: a 100-byte file read at 94 gives
      // 6.
      const std::size_t expect =
          at >= model.size() ? 0 : std::min<std::size_t>(16, model.size() - at);
      ASSERT_EQ(got, expect) << "at " << at;
      for (std::size_t k = 0; k < sizeof buf; ++k)
        ASSERT_EQ(buf[k], k < got ? model[at + k] : 0) << "at " << at << " byte " << k;
    }
  }
}

// A fixed seed makes any failing step reproduce; about half the steps write, a fifth truncate and
// the rest read.
TEST(MemFileTest, RandomWritesTruncationsAndReadsMatchAFlatString) {
  std::mt19937 rng(20240611);
  MemFile file("random");
  Bytes model;
  auto pick = [&](std::uint64_t lo, std::uint64_t hi) {
    return std::uniform_int_distribution<std::uint64_t>(lo, hi)(rng);
  };
  for (int step = 0; step < 1500; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    const auto op = pick(0, 9);
    if (op < 5) {
      // Half the writes are a few bytes, half up to one and a half blocks; offsets up to 4B often
      // extend the file and leave zero gaps.
      const std::size_t len = pick(0, 1) ? pick(1, 40) : pick(1, B + B / 2);
      const std::uint64_t off = pick(0, 4 * B);
      const Bytes data = pattern(len, static_cast<unsigned>(step));
      ASSERT_TRUE(file.write(data.data(), len, off));
      writeModel(model, data.data(), len, off);
    } else if (op < 7) {
      const std::uint64_t size = pick(0, 4 * B);
      ASSERT_TRUE(file.truncate(size));
      model.resize(size, 0);
    } else {
      const std::size_t len = pick(1, B + 100);
      // Offsets reach 5B while the file stays within about 5.5B, so some reads start past the end
      // and must return 0.
      const std::uint64_t off = pick(0, 5 * B);
      Bytes buf(len, 0xEE);
      const std::size_t got = file.read(buf.data(), len, off);
      const std::size_t expect =
          off >= model.size() ? 0 : std::min<std::size_t>(len, model.size() - off);
      ASSERT_EQ(got, expect);
      for (std::size_t k = 0; k < len; ++k)
        ASSERT_EQ(buf[k], k < got ? model[off + k] : 0) << "byte " << k;
    }
    // A full comparison every 100 steps catches a divergence close to the step that caused it.
    if (step % 100 == 0) expectBytes(file, model);
  }
  expectBytes(file, model);
}

TEST(MemFileTest, NullWriteGivesEveryBlockStorageAndKeepsExistingBytes) {
  MemFile file("image");
  const Bytes head = pattern(50, 3);
  ASSERT_TRUE(file.write(head.data(), head.size(), 0));
  const std::size_t S = 3 * B + 7;
  // A null data pointer sets the size to S and gives storage to every block, keeping the first 50
  // bytes and zeroing the rest; S = 3B + 7 needs 4 blocks.
  ASSERT_TRUE(file.write(nullptr, S, 0));
  ASSERT_EQ(file.size(), S);
  ASSERT_EQ(file.numBlocks(), 4u);
  Bytes model(S, 0);
  std::copy(head.begin(), head.end(), model.begin());
  expectBytes(file, model);

  // Filling blocks through rawBlock, as an image is read from a drawing record.
  const Bytes image = pattern(S, 4);
  // rawBlock pointers are writable; the last block takes only S - 3B = 7 bytes.
  for (std::size_t i = 0; i < file.numBlocks(); ++i)
    std::memcpy(file.rawBlock(i), image.data() + i * B, std::min(B, S - i * B));
  expectBytes(file, image);
}

// appendBlock adds one block at the end and hands its storage to the filler; the tests below show
// it only works when the size is a multiple of B.
TEST(MemFileTest, AppendBlockFillsInPlaceAndFailsWithoutTrace) {
  MemFile file("append");
  Bytes model;
  // A whole block, then a partial one whose tail reads as zeros.
  for (std::size_t n : {B, std::size_t(100)}) {
    const Bytes data = pattern(n, static_cast<unsigned>(n));
    ASSERT_TRUE(
        file.appendBlock(n, [&](unsigned char* block) { std::memcpy(block, data.data(), n); }));
    // The model grows at its current end, matching where the block is appended.
    writeModel(model, data.data(), n, model.size());
    expectBytes(file, model);
  }
  // Refused, the file unchanged: not at a block boundary, nothing or more than a block.
  bool called = false;
  auto mark = [&](unsigned char*) { called = true; };
  // After B + 100 bytes the file is not at a block boundary.
  EXPECT_FALSE(file.appendBlock(10, mark));
  MemFile aligned("aligned");
  // An empty file is aligned, so these two fail only because of their sizes: 0 and one byte more
  // than a block.
  EXPECT_FALSE(aligned.appendBlock(0, mark));
  EXPECT_FALSE(aligned.appendBlock(B + 1, mark));
  // None of the refused calls invoked the filler.
  EXPECT_FALSE(called);
  expectBytes(file, model);
  // A filler that fails leaves nothing behind.
  EXPECT_THROW(
      aligned.appendBlock(B, [](unsigned char*) { throw std::runtime_error("short read"); }),
      std::runtime_error);
  // An exception from the filler propagates and the file stays empty, with no half-filled block.
  expectBytes(aligned, Bytes());
}

TEST(MemFileTest, TruncateFreesBlocksAndZeroesTheTail) {
  MemFile file("t");
  const Bytes full = pattern(3 * B, 5);
  ASSERT_TRUE(file.write(full.data(), full.size(), 0));
  // Cutting 3B bytes to B + 10 keeps two blocks; block 1 holds 10 bytes.
  ASSERT_TRUE(file.truncate(B + 10));
  EXPECT_EQ(file.numBlocks(), 2u);
  // Growing again, by truncate and by a write past the end, shows zeros where the old
  // bytes were.
  ASSERT_TRUE(file.truncate(B + 100));
  const unsigned char one = 1;
  ASSERT_TRUE(file.write(&one, 1, 3 * B));
  // Expected: the first B + 10 original bytes, zeros up to 3B, then the single 1 written at 3B,
  // for a size of 3B + 1.
  Bytes model(full.begin(), full.begin() + B + 10);
  model.resize(3 * B + 1, 0);
  model[3 * B] = 1;
  expectBytes(file, model);
  ASSERT_TRUE(file.truncate(0));
  expectBytes(file, {});
}

TEST(MemFileTest, OversizedWritesFailAndLeaveTheFileUnchanged) {
  MemFile file("t");
  const Bytes data = pattern(100, 6);
  ASSERT_TRUE(file.write(data.data(), data.size(), 0));
  // offset + size lands 5 bytes past kMaxSize.
  EXPECT_FALSE(file.write(data.data(), 10, MemFile::kMaxSize - 5));
  EXPECT_FALSE(file.write(data.data(), 10, UINT64_MAX - 3));  // offset + size overflows
  EXPECT_FALSE(file.write(nullptr, MemFile::kMaxSize + 1, 0));
  EXPECT_FALSE(file.truncate(MemFile::kMaxSize + 1));
  // After all four refusals the 100 bytes are still exactly as written.
  expectBytes(file, data);
}

// ---------------------------------------------------------------------------------

class MemFsTest : public ::testing::Test {
 protected:
  // The pid and an atomic counter give every call a distinct name, even from several threads.
  static std::string uniqueName(const char* stem) {
    static std::atomic<int> n{0};
    return std::string("memfs-test/") + stem + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(n++);
  }
  // The singleton is shared by every test in the process, so each test removes the names it made.
  MemFs& memfs = MemFs::instance();
};

TEST_F(MemFsTest, OpenCreatesOnlyWhenAsked) {
  const auto name = uniqueName("open");
  EXPECT_EQ(memfs.open(name, false), nullptr);
  EXPECT_FALSE(memfs.exists(name));
  auto file = memfs.open(name, true);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->filename(), name);
  // Opening an existing name returns the same shared file, not a new one.
  EXPECT_EQ(memfs.open(name, false), file);
  EXPECT_EQ(memfs.open("", true), nullptr);
  EXPECT_TRUE(memfs.remove(name));
  EXPECT_FALSE(memfs.remove(name));
}

TEST_F(MemFsTest, RemovedFileLivesUntilTheLastHolderLetsGo) {
  const auto name = uniqueName("remove");
  EXPECT_EQ(memfs.numRefs(name), 0);
  auto held = memfs.open(name, true);
  // The count includes the registry's own reference: one holder gives 2, a second gives 3, and
  // none gives 1.
  EXPECT_EQ(memfs.numRefs(name), 2);
  {
    auto again = memfs.open(name, false);
    EXPECT_EQ(memfs.numRefs(name), 3);
  }
  held.reset();
  EXPECT_EQ(memfs.numRefs(name), 1);

  held = memfs.open(name, false);
  const Bytes data = pattern(B + 3, 7);
  ASSERT_TRUE(held->write(data.data(), data.size(), 0));
  // watch shows when the last holder has released the removed file.
  std::weak_ptr<MemFile> watch = held;
  ASSERT_TRUE(memfs.remove(name));
  EXPECT_FALSE(memfs.exists(name));
  // After remove the registry no longer counts the file, though `held` still owns it.
  EXPECT_EQ(memfs.numRefs(name), 0);
  expectBytes(*held, data);  // still readable through the holder

  // The name is free for a new, unrelated file.
  auto fresh = memfs.open(name, true);
  // Opening with create after remove makes a new empty file rather than finding the removed one.
  EXPECT_NE(fresh, held);
  EXPECT_EQ(fresh->size(), 0u);
  held.reset();
  EXPECT_TRUE(watch.expired());
  memfs.remove(name);
}

TEST_F(MemFsTest, CopyMakesAnIndependentFileAndNeverReplacesAHeldOne) {
  const auto from = uniqueName("from"), to = uniqueName("to");
  const Bytes data = pattern(2 * B + 1, 8);
  ASSERT_TRUE(memfs.open(from, true)->write(data.data(), data.size(), 0));
  ASSERT_TRUE(memfs.copy(from, to));
  auto copy = memfs.open(to, false);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->filename(), to);
  // copy duplicates the bytes and gives the new file the target name.
  expectBytes(*copy, data);
  const unsigned char x = 0;
  ASSERT_TRUE(memfs.open(from, false)->write(&x, 1, 0));
  // Changing the source afterwards leaves the copy as it was, so the two share no blocks.
  EXPECT_EQ(copy->contents(), data);

  // `to` is held: its bytes are not pulled from under the holder.
  EXPECT_FALSE(memfs.copy(from, to));
  EXPECT_EQ(memfs.open(to, false), copy);
  copy.reset();
  // Once no one outside the registry holds `to`, copy may replace it.
  EXPECT_TRUE(memfs.copy(from, to));
  EXPECT_FALSE(memfs.copy(uniqueName("missing"), to));
  memfs.remove(from);
  memfs.remove(to);
}

TEST_F(MemFsTest, ConcurrentUseFromSeveralThreads) {
  // Four threads each make 100 files and write one byte each to a shared file.
  constexpr int kThreads = 4, kFiles = 100;
  const auto shared = uniqueName("shared");
  // The returned pointer is dropped; the registry keeps the file alive for the threads.
  memfs.open(shared, true);
  std::vector<std::vector<std::string>> names(kThreads);
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFiles; ++i) {
        auto file = memfs.createUnique();
        names[t].push_back(file->filename());
        const Bytes data = pattern(100 + i, static_cast<unsigned>(t));
        if (!file->write(data.data(), data.size(), 0) || file->contents() != data) ++failures;
        // Every thread also appends to one shared file at its own offsets.
        auto common = memfs.open(shared, false);
        const unsigned char mark = static_cast<unsigned char>(t + 1);
        // Thread t writes t + 1 at i * 4 + t, so the 400 offsets are each written once: thread 2
        // at i = 5 writes 3 at offset 22.
        if (!common || !common->write(&mark, 1, static_cast<std::uint64_t>(i * kThreads + t)))
          ++failures;
        // Files at even indices are removed, so only odd ones must remain below.
        if (i % 2 == 0) memfs.remove(file->filename());
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  std::set<std::string> all;
  for (const auto& v : names)
    for (const auto& n : v) all.insert(n);
  // No two createUnique calls in any thread returned the same name.
  EXPECT_EQ(all.size(), std::size_t{kThreads * kFiles});
  for (const auto& v : names)
    for (std::size_t i = 0; i < v.size(); ++i) {
      EXPECT_EQ(memfs.exists(v[i]), i % 2 == 1) << v[i];
      memfs.remove(v[i]);
    }
  const auto bytes = memfs.open(shared, false)->contents();
  ASSERT_EQ(bytes.size(), std::size_t{kThreads * kFiles});
  // Byte k must have come from thread k % 4, so it holds k % 4 + 1.
  for (std::size_t k = 0; k < bytes.size(); ++k) EXPECT_EQ(bytes[k], k % kThreads + 1) << k;
  memfs.remove(shared);
}

// ---------------------------------------------------------------------------------

class MemFsDiskTest : public MemFsTest {
 protected:
  static void writeFile(const fs::path& p, const Bytes& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // The bytes of a SQLite database holding about `payload` random bytes.
  Bytes database(std::size_t payload) {
    // A name per payload keeps two calls in one test from sharing a file; the file is made with
    // the default VFS and removed once its bytes are read.
    const fs::path file = dir / ("db-" + std::to_string(payload));
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    const std::string sql = "CREATE TABLE t(b BLOB); INSERT INTO t VALUES (randomblob(" +
                            std::to_string(payload) + "));";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    Bytes bytes = readFile(file);
    fs::remove(file);
    return bytes;
  }
  static Bytes readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    // Reads the whole file as bytes; a missing file gives an empty vector.
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  const TempDir tmp;
  // dir is a reference into tmp, valid because tmp is declared first and so built first.
  const fs::path& dir = tmp.path();
};

TEST_F(MemFsDiskTest, LoadExternalKeepsACopyAndABaseSnapshotUnderTheAbsolutePath) {
  // The file is read through SQLite (under its shared lock), so it must be a database; this
  // one is read in several parts, the last one short.
  const Bytes v1 = database(9 * B), v2 = database(600);
  // More than two blocks, so loading copies several parts, the last one short.
  ASSERT_GT(v1.size(), 2 * B);
  // Different sizes let the reload below be told apart from the first load.
  ASSERT_NE(v1.size(), v2.size());
  writeFile(dir / "lib.orvilib", v1);
  fs::create_directories(dir / "sub");
  // A path that is not lexically normal names the same file.
  const std::string given = (dir / "sub" / ".." / "." / "lib.orvilib").string();
  const std::string name = (dir / "lib.orvilib").string();
  // The name is the absolute, lexically normal path; the base snapshot is that name plus "#base",
  // and an empty path stays empty.
  EXPECT_EQ(externalDbName(given), name);
  EXPECT_EQ(getBasePath(given), name + "#base");
  EXPECT_EQ(getBasePath(""), "");

  ASSERT_TRUE(loadExternalDbToMemFs(given));
  auto copy = memfs.open(name, false);
  auto base = memfs.open(getBasePath(given), false);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(base, nullptr);
  expectBytes(*copy, v1);
  expectBytes(*base, v1);
  const unsigned char x = 0;
  ASSERT_TRUE(copy->write(&x, 1, 5));
  // A write to the copy leaves the base snapshot unchanged.
  EXPECT_EQ(base->contents(), v1);  // the snapshot is a separate file

  // Loading again while the copy is held would pull bytes from under the holder.
  writeFile(dir / "lib.orvilib", v2);
  // The file on disk now holds v2, but the held copy keeps the load from replacing its bytes.
  EXPECT_FALSE(loadExternalDbToMemFs(name));
  EXPECT_EQ(memfs.open(name, false), copy);
  copy.reset();
  EXPECT_FALSE(loadExternalDbToMemFs(name));  // the base is still held
  base.reset();
  // With neither name held, both the copy and the base are replaced by v2.
  ASSERT_TRUE(loadExternalDbToMemFs(name));
  expectBytes(*memfs.open(name, false), v2);
  expectBytes(*memfs.open(getBasePath(name), false), v2);
  memfs.remove(name);
  memfs.remove(getBasePath(name));
}

TEST_F(MemFsDiskTest, LoadExternalFailsOnWhatCannotBeReadAndChangesNothing) {
  const auto name = (dir / "missing.orvilib").string();
  EXPECT_FALSE(loadExternalDbToMemFs(name));
  // Neither a directory nor an empty path can be loaded.
  EXPECT_FALSE(loadExternalDbToMemFs(dir.string()));  // a folder
  EXPECT_FALSE(loadExternalDbToMemFs(""));
  EXPECT_FALSE(memfs.exists(name));
  EXPECT_FALSE(memfs.exists(getBasePath(name)));
  EXPECT_FALSE(memfs.exists(dir.string()));

  // What SQLite cannot read as a database is not loaded either.
  writeFile(dir / "foreign.orvilib", pattern(5000, 3));
  EXPECT_FALSE(loadExternalDbToMemFs((dir / "foreign.orvilib").string()));
  EXPECT_FALSE(memfs.exists((dir / "foreign.orvilib").string()));

  writeFile(dir / "empty.orvilib", {});
  // An empty file loads as an empty MemFile.
  ASSERT_TRUE(loadExternalDbToMemFs((dir / "empty.orvilib").string()));
  EXPECT_EQ(memfs.open((dir / "empty.orvilib").string(), false)->size(), 0u);
  memfs.remove((dir / "empty.orvilib").string());
  memfs.remove(getBasePath((dir / "empty.orvilib").string()));
}

TEST_F(MemFsDiskTest, SaveReplacesTheFileWholeAndLeavesNoTemporary) {
  const auto name = uniqueName("save");
  const Bytes data = pattern(B + 77, 11);
  ASSERT_TRUE(memfs.open(name, true)->write(data.data(), data.size(), 0));
  writeFile(dir / "out.orvilib", pattern(10, 12));
  // The existing 10-byte file is replaced whole by the B + 77 bytes.
  ASSERT_TRUE(saveMemFileToDisk(name, (dir / "out.orvilib").string()));
  EXPECT_EQ(readFile(dir / "out.orvilib"), data);
  // Only out.orvilib is in the folder, so the save left no temporary file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  // An unknown MemFs name returns false and creates nothing on disk.
  EXPECT_FALSE(saveMemFileToDisk(uniqueName("missing"), (dir / "x").string()));
  EXPECT_FALSE(fs::exists(dir / "x"));
  // A write that fails says why, in the error it throws, and leaves nothing behind.
  const std::string nowhere = (dir / "no-such-folder").string();
  // A missing target folder is reported by throwing OdError rather than returning false.
  try {
    saveMemFileToDisk(name, nowhere + "/x");
    ADD_FAILURE() << "a write into a missing folder succeeded";
  } catch (const OdError& e) {
    EXPECT_NE(std::string(e.what()).find(nowhere + " does not exist"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(fs::exists(nowhere));
  memfs.remove(name);
}

}  // namespace
}  // namespace orvilib
