/*
 * Table tests for ut::getAbsolutePath and ut::FileName::makeRelativePath. A relative path is
 * resolved against the folder of a base file, with '.', '..' and repeated slashes folded out. A
 * missing or relative base goes through the current directory, and the last test shows what
 * happens once that directory is removed. Results of makeRelativePath are checked by resolving
 * them against the same base again, and a refusal must leave the output argument as it was.
 */
#include "zrutils/FileName.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/TempDir.h"

namespace {

std::string cwd() { return std::filesystem::current_path().string(); }

// Returns the result as a UTF-8 std::string for comparison; the string literals passed by other
// tests are converted to OdString at the call.
std::string abs(const OdString& path, const OdString& base) {
  return ut::getAbsolutePath(path, base).toUtf8();
}

}  // namespace

TEST(FileNameTest, AbsolutePathTable) {
  // Each row gives path, base and expected result. The base's last name counts as a file and is
  // dropped unless the base ends in '/' or '..', so "lib/x.orvilib" from "/d/a.dwg" resolves
  // inside "/d".
  struct Case {
    const char* path;
    const char* base;
    const char* expected;
  } cases[] = {
      {"lib/x.orvilib", "/d/a.dwg", "/d/lib/x.orvilib"},
      {"../lib/x.orvilib", "/p/d/a.dwg", "/p/lib/x.orvilib"},
      {"./x", "/d/e/a.dwg", "/d/e/x"},
      {"sub//x/", "/d/a.dwg", "/d/sub/x"},
      {".", "/d/a.dwg", "/d"},
      {"../../..", "/d/a.dwg", "/"},            // never above the root
      {"/abs/./y/../z", "/d/a.dwg", "/abs/z"},  // absolute: base ignored
      {"/abs/z", "", "/abs/z"},
      {"/", "/d/a.dwg", "/"},
      {"", "/d/a.dwg", ""},
      {"", "", ""},
      {"x", "/d/", "/d/x"},  // a base ending in "/" is the folder
      {"x", "/d/e/..", "/d/x"},
      {"x", "/a.dwg", "/x"},
      {"x", "/d/./e/../a.dwg", "/d/x"},
      {"x\\y", "/d/a.dwg", "/d/x\\y"},  // backslash is a name character
      {"\xc3\xbc.orvilib", "/d\xc3\xa9/a.dwg", "/d\xc3\xa9/\xc3\xbc.orvilib"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " from " + c.base);
    // Both strings are converted from UTF-8 with explicit lengths, so rows with non-ASCII bytes
    // must come back byte for byte.
    EXPECT_EQ(abs(OdString::fromUtf8(c.path, std::strlen(c.path)),
                  OdString::fromUtf8(c.base, std::strlen(c.base))),
              c.expected);
  }
}

TEST(FileNameTest, MissingOrRelativeBaseUsesCurrentDirectory) {
  const std::string here = cwd();
  // With an empty or relative base, the current directory is the starting folder: "sub/a.dwg" puts
  // x.orvilib in cwd/sub.
  EXPECT_EQ(abs("x.orvilib", ""), here + "/x.orvilib");
  EXPECT_EQ(abs("x.orvilib", "sub/a.dwg"), here + "/sub/x.orvilib");
  EXPECT_EQ(abs("x.orvilib", "a.dwg"), here + "/x.orvilib");
  // A base of ".." is a folder, not a file, so x ends up in the parent of the current directory.
  EXPECT_EQ(abs("x", ".."), std::filesystem::path(here).parent_path().string() + "/x");
}

TEST(FileNameTest, RelativePathTableRoundTrips) {
  struct Case {
    const char* base;
    const char* target;
    const char* expected;
  } cases[] = {
      {"/p/d/a.dwg", "/p/lib/x.orvilib", "../lib/x.orvilib"},
      {"/p/d/a.dwg", "/p/d/x.orvilib", "x.orvilib"},
      {"/p/d/a.dwg", "/p/d/a.dwg", "a.dwg"},
      {"/p/d/a.dwg", "/p/d", "."},
      {"/p/d/a.dwg", "/p/d/", "."},
      {"/p/d/a.dwg", "/p/d/sub/x", "sub/x"},
      {"/p/d/a.dwg", "/x", "../../x"},
      {"/p/d/a.dwg", "/", "../.."},
      {"/p/d/a.dwg", "/p/d/../lib/./x", "../lib/x"},
      {"/p/d/../e/a.dwg", "/p/d/x", "../d/x"},
      {"/p/d/", "/p/x", "../x"},
      {"/a.dwg", "/lib/x", "lib/x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " -> " + c.target);
    OdString out;
    // Every row has a relative form; a target equal to the base gives its own file name, and a
    // target naming the base's folder gives ".".
    ASSERT_TRUE(ut::FileName::makeRelativePath(c.base, c.target, out));
    EXPECT_EQ(out.toUtf8(), c.expected);
    // Resolving the relative form against the same base names the target again.
    EXPECT_EQ(abs(out, c.base), abs(c.target, c.base));
  }
  // Relative inputs go through the current directory, so the round trip still holds.
  OdString out;
  // A relative target is first resolved against the current directory, so only the round trip is
  // checked, since the exact output depends on where the test runs.
  ASSERT_TRUE(ut::FileName::makeRelativePath("/", "rel/x", out));
  EXPECT_EQ(abs(out, "/"), cwd() + "/rel/x");
  ASSERT_TRUE(ut::FileName::makeRelativePath("../a.dwg", "x", out));
  EXPECT_EQ(abs(out, "../a.dwg"), cwd() + "/x");
}

TEST(FileNameTest, NoRelativeFormLeavesOutputUntouched) {
  struct Case {
    const char* base;
    const char* target;
  } cases[] = {{"", "/p/x"}, {"/p/a.dwg", ""}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.base + "' -> '" + c.target + "'");
    OdString out(L"previous");
    // An empty base or target has no relative form, so the call returns false and out keeps its
    // earlier text.
    EXPECT_FALSE(ut::FileName::makeRelativePath(c.base, c.target, out));
    EXPECT_EQ(out, OdString(L"previous"));
  }
}

// A process whose current directory was removed cannot resolve relative paths: it must say
// so instead of throwing or inventing a folder.
TEST(FileNameTest, RemovedCurrentDirectoryGivesNoResult) {
  // home is kept so the working directory can be restored, and every result is captured before any
  // EXPECT runs.
  const std::filesystem::path home = std::filesystem::current_path();
  const TempDir tmp;
  const std::string gone = tmp / "cwd";
  ASSERT_TRUE(std::filesystem::create_directory(gone));
  ASSERT_EQ(chdir(gone.c_str()), 0);
  // After rmdir the process still sits in a directory that no longer exists, so looking up the
  // current directory fails.
  ASSERT_EQ(rmdir(gone.c_str()), 0);

  const OdString resolved = ut::getAbsolutePath("x", "a.dwg");
  const OdString absolute = ut::getAbsolutePath("/p/x", "a.dwg");
  OdString out(L"previous");
  const bool relative = ut::FileName::makeRelativePath("a.dwg", "/p/x", out);
  OdString fromAbsolute;
  const bool absoluteOk = ut::FileName::makeRelativePath("/p/a.dwg", "/p/q/x", fromAbsolute);
  std::filesystem::current_path(home);

  // Resolving against a relative base needs the current directory and so gives empty text, while
  // an absolute path comes back unchanged.
  EXPECT_TRUE(resolved.isEmpty());
  EXPECT_EQ(absolute, OdString(L"/p/x"));
  EXPECT_FALSE(relative);
  EXPECT_EQ(out, OdString(L"previous"));
  EXPECT_TRUE(absoluteOk);  // absolute inputs do not need the current directory
  EXPECT_EQ(fromAbsolute, OdString(L"q/x"));
}
