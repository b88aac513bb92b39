// The default FileFinder: the name itself first, then its file name beside the drawing.
#include <gtest/gtest.h>

#include "common/TempDir.h"
#include "od/DbDatabase.h"
#include "ol_db/FileFinder.h"

namespace {

using namespace ol_db;

// A drawing whose file is `file` (it need not exist: only its name is looked at).
OdDbDatabasePtr drawingNamed(const std::string& file) {
  OdDbDatabasePtr db = OdDbDatabase::createObject();
  std::vector<OdUInt8> bytes = db->writeBuffer();
  return OdDbDatabase::readBuffer(bytes.data(), bytes.size(), OdString::fromUtf8(file));
}

TEST(FileFinderTest, LooksForTheNameThenForItsFileNameBesideTheDrawing) {
  TempDir dir;
  const std::string beside = dir.write("plans/lib.orvilib");
  const std::string elsewhere = dir.write("shared/other.orvilib");
  OdDbDatabasePtr db = drawingNamed(dir / "plans/house.odb");
  FileFinder finder;

  struct Case {
    std::string name;
    bool found;
    std::string expected;
  } cases[] = {
      {elsewhere, true, elsewhere},                 // exists as given
      {dir / "gone/lib.orvilib", true, beside},     // moved: found beside the drawing
      {"C:\\Projects\\lib.orvilib", true, beside},  // a Windows path from another machine
      {"lib.orvilib", true, beside},                // a bare name
      {dir / "gone/missing.orvilib", false, ""},    // nowhere
      {dir / "gone/", false, ""},                   // no file name to look for
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OdString found = L"previous";
    EXPECT_EQ(finder.findReferenceFile(found, OdString::fromUtf8(c.name).c_str(), db.get()),
              c.found);
    EXPECT_EQ(found.toUtf8(), c.expected);
  }
}

TEST(FileFinderTest, NullArgumentsLeaveTheResultAlone) {
  TempDir dir;
  OdDbDatabasePtr db = drawingNamed(dir / "a.odb");
  FileFinder finder;
  OdString found = L"previous";
  EXPECT_FALSE(finder.findReferenceFile(found, nullptr, db.get()));
  EXPECT_FALSE(finder.findReferenceFile(found, L"x.orvilib", nullptr));
  EXPECT_EQ(found, OdString(L"previous"));
}

TEST(FileFinderTest, FreeFunctionUsesTheInstalledFinder) {
  TempDir dir;
  const std::string file = dir.write("lib.orvilib");
  OdDbDatabasePtr db = drawingNamed(dir / "a.odb");
  OdString found;
  FileFinder::setInstance(nullptr);
  EXPECT_FALSE(findReferenceFile(found, OdString::fromUtf8(file).c_str(), db.get()));

  struct Redirect : FileFinder {
    bool findReferenceFile(OdString& out, const wchar_t*, OdDbDatabase*) override {
      out = L"/redirected";
      return true;
    }
  } redirect;
  FileFinder::setInstance(&redirect);
  EXPECT_TRUE(findReferenceFile(found, L"anything", db.get()));
  EXPECT_EQ(found, OdString(L"/redirected"));
  FileFinder::setInstance(nullptr);
}

}  // namespace
