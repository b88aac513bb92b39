// The file layer: atomic replacement that keeps the mode and refuses read-only files,
// temporaries of killed saves cleared, and the advisory lock.
#include "od/OdFile.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "common/TempDir.h"
#include "od/OdError.h"

namespace {

namespace fs = std::filesystem;

struct Folder : TempDir {
  std::string file(const char* name) const { return *this / name; }
  std::string read(const char* name) const {
    std::ifstream in(path() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
};

TEST(OdFileTest, ATemporaryOfASaveThatDiedIsRemovedByTheNextSaveAndALivingOneKept) {
  Folder dir;
  const std::string target = dir.file("a.odb");
  odfile::writeAtomically(target, "one", 3);
  std::ofstream(dir.file("a.odb.orvi-tmp.dead01")) << "half";
  std::ofstream(dir.file("a.odb.orvi-tmp.live01")) << "half";
  std::ofstream(dir.file("a.odb.orvi-tmp.old")) << "not ours";  // not a temporary's name
  std::ofstream(dir.file("b.odb.orvi-tmp.dead02")) << "another file's";
  // A save in progress holds its temporary's lock.
  const int living = ::open(dir.file("a.odb.orvi-tmp.live01").c_str(), O_RDONLY);
  ASSERT_GE(living, 0);
  ASSERT_EQ(::flock(living, LOCK_EX), 0);

  odfile::writeAtomically(target, "two", 3);
  EXPECT_EQ(dir.read("a.odb"), "two");
  EXPECT_FALSE(fs::exists(dir.file("a.odb.orvi-tmp.dead01")));
  EXPECT_TRUE(fs::exists(dir.file("a.odb.orvi-tmp.live01")));
  EXPECT_TRUE(fs::exists(dir.file("a.odb.orvi-tmp.old")));
  EXPECT_TRUE(fs::exists(dir.file("b.odb.orvi-tmp.dead02")));
  ::close(living);
  odfile::removeStaleTemporaries(target);
  EXPECT_FALSE(fs::exists(dir.file("a.odb.orvi-tmp.live01")));
}

// An exclusive lock on `target` that is refused, after `wait`, because another holds it;
// `got` says what it means when it is granted.
void expectInUse(const std::string& target, std::chrono::milliseconds wait, const char* got) {
  try {
    odfile::FileLock::acquire(target, odfile::FileLock::kExclusive, wait);
    ADD_FAILURE() << got;
  } catch (const OdError& e) {
    EXPECT_EQ(e.detail().toUtf8(), target + " is in use by another process");
  }
}

TEST(OdFileTest, ALockIsExclusiveAgainstOthersAndFollowsAReplacedFile) {
  Folder dir;
  const std::string target = dir.file("a.odb");
  odfile::writeAtomically(target, "one", 3);
  odfile::FileLock reader =
      odfile::FileLock::acquire(target, odfile::FileLock::kShared, std::chrono::milliseconds(0));
  // Another open file description is another holder, as another process would be.
  odfile::FileLock second =
      odfile::FileLock::acquire(target, odfile::FileLock::kShared, std::chrono::milliseconds(0));
  expectInUse(target, std::chrono::milliseconds(50), "a writer got the file while readers held it");
  reader.release();
  second.release();
  odfile::FileLock writer =
      odfile::FileLock::acquire(target, odfile::FileLock::kExclusive, std::chrono::milliseconds(0));
  EXPECT_TRUE(writer.held());
  // The save replaces the file: the next lock is on the new one, not the old inode.
  odfile::writeAtomically(target, "two", 3);
  writer.release();
  odfile::FileLock next =
      odfile::FileLock::acquire(target, odfile::FileLock::kExclusive, std::chrono::milliseconds(0));
  EXPECT_TRUE(next.held());
  EXPECT_THROW(odfile::FileLock::acquire(dir.file("none.odb"), odfile::FileLock::kShared,
                                         std::chrono::milliseconds(0)),
               OdError);
}

// How many of this process's descriptors are open on the file `path` names now.
int descriptorsOn(const std::string& path) {
  int n = 0;
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd", ec))
    if (fs::read_symlink(fd.path(), ec) == path) ++n;
  return n;
}

TEST(OdFileTest, AWaiterWhileTheFileIsReplacedEndsUpHoldingTheNewFile) {
  Folder dir;
  const std::string target = dir.file("a.odb");
  odfile::writeAtomically(target, "one", 3);
  odfile::FileLock holder =
      odfile::FileLock::acquire(target, odfile::FileLock::kExclusive, std::chrono::milliseconds(0));
  ASSERT_EQ(descriptorsOn(target), 1);

  // The waiter is another open file description, as another process's would be.
  odfile::FileLock waiter;
  std::atomic<bool> done{false};
  std::string failure;
  std::thread waiting([&] {
    try {
      waiter =
          odfile::FileLock::acquire(target, odfile::FileLock::kExclusive, std::chrono::minutes(1));
    } catch (const OdError& e) {
      failure = e.detail().toUtf8();
    }
    done = true;
  });
  // Replaced only once the waiter has the old file open.
  while (descriptorsOn(target) < 2 && !done) std::this_thread::yield();
  odfile::writeAtomically(target, "two", 3);
  holder.release();
  waiting.join();
  ASSERT_EQ(failure, "");
  ASSERT_TRUE(waiter.held());

  // The waiter holds the file the path names now: nobody else gets it.
  expectInUse(target, std::chrono::milliseconds(0),
              "a second writer got the replaced file while the waiter held it");
  waiter.release();
  EXPECT_TRUE(
      odfile::FileLock::acquire(target, odfile::FileLock::kExclusive, std::chrono::milliseconds(0))
          .held());
}

}  // namespace
