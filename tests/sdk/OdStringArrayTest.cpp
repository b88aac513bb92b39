#include <gtest/gtest.h>

#include "od/OdArray.h"
#include "od/OdString.h"

TEST(OdStringTest, CopiesShareTheBufferUntilOneChanges) {
  OdString a(L"shared text");
  OdString b = a;
  EXPECT_EQ(a.bufferId(), b.bufferId());
  b.setAt(0, L'S');
  EXPECT_NE(a.bufferId(), b.bufferId());
  EXPECT_EQ(a, OdString(L"shared text"));
  EXPECT_EQ(b, OdString(L"Shared text"));

  OdString c = a;
  c += L"!";
  EXPECT_EQ(a, OdString(L"shared text"));
  OdString d = a;
  d.makeUpper();
  EXPECT_EQ(a, OdString(L"shared text"));
  OdString e = a;
  OdChar* buf = e.getBuffer(4);  // a writer's buffer belongs to e alone
  buf[0] = L'X';
  e.releaseBuffer();
  EXPECT_EQ(a, OdString(L"shared text"));
  EXPECT_EQ(e, OdString(L"Xhared text"));
}

TEST(OdStringTest, Utf8RoundTripAndInvalidBytes) {
  struct Case {
    const char* utf8;
    const wchar_t* wide;
    const char* back;  // what toUtf8 gives
  } cases[] = {
      {"plain", L"plain", "plain"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       L"Gr\u00fc\u00dfe",
       "Gr\xC3\xBC\xC3\x9F"
       "e"},
      {"\xE4\xB8\xAD\xE6\x96\x87 \xD0\x9C\xD0\xB8\xD1\x80", L"\u4e2d\u6587 \u041c\u0438\u0440",
       "\xE4\xB8\xAD\xE6\x96\x87 \xD0\x9C\xD0\xB8\xD1\x80"},
      {"\xF0\x9F\x98\x80", L"\U0001F600", "\xF0\x9F\x98\x80"},
      // Invalid input: stray continuation, truncated sequence, overlong, surrogate.
      {"a\x80"
       "b",
       L"a\uFFFDb",
       "a\xEF\xBF\xBD"
       "b"},
      {"x\xE4\xB8", L"x\uFFFD\uFFFD", "x\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\xAF", L"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      // ASCII is taken eight units at a time: runs of whole blocks, and the first other
      // character at a block's edge, inside one, or after two.
      {"abcdefgh", L"abcdefgh", "abcdefgh"},
      {"0123456789abcdefghij", L"0123456789abcdefghij", "0123456789abcdefghij"},
      {"abcdefgh\xC4\x80", L"abcdefgh\u0100", "abcdefgh\xC4\x80"},
      {"abcdefg\xC3\xBCxyzxyzxyz", L"abcdefg\u00fcxyzxyzxyz", "abcdefg\xC3\xBCxyzxyzxyz"},
      {"abcdefghij\xF0\x9F\x98\x80k", L"abcdefghij\U0001F600k", "abcdefghij\xF0\x9F\x98\x80k"},
      {"0123456789abcdef\x80", L"0123456789abcdef\uFFFD", "0123456789abcdef\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    OdString s(c.utf8);
    EXPECT_EQ(s, OdString(c.wide));
    EXPECT_EQ(s.toUtf8(), std::string(c.back));
    EXPECT_EQ(OdString::fromUtf8(s.toUtf8()), s);
    // Into a buffer that held something longer: nothing of it stays.
    std::string reused = "a longer text held before, ä¸­";
    s.toUtf8(reused);
    EXPECT_EQ(reused, std::string(c.back));
  }
}

TEST(OdArrayTest, CheckedAccessRaisesOutOfRange) {
  OdArray<int> a{1, 2, 3};
  EXPECT_EQ(a.at(2), 3);
  for (unsigned i : {3u, 100u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(i);
    EXPECT_THROW(a.at(i), OdError);
    EXPECT_THROW(a.setAt(i, 0), OdError);
    EXPECT_THROW(a.removeAt(i), OdError);
  }
  EXPECT_THROW(a.insertAt(4, 9), OdError);
  a.insertAt(3, 4);
  EXPECT_EQ(a.last(), 4);
  OdArray<int> empty;
  EXPECT_THROW(empty.first(), OdError);
  EXPECT_THROW(empty.last(), OdError);
  EXPECT_THROW(empty.removeLast(), OdError);
}

// Booleans are packed: a const array hands them out by value, never a reference to a temporary.
TEST(OdArrayTest, ConstBooleanElementsReadBack) {
  const OdArray<bool> flags{true, false, true};
  const bool& second = flags[1];  // bound to a value the array gave, which lives as long as this
  EXPECT_FALSE(second);
  EXPECT_TRUE(flags[0]);
  EXPECT_TRUE(flags.at(2));
  EXPECT_TRUE(flags.first());
  EXPECT_TRUE(flags.last());
}
