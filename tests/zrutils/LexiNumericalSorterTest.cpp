/*
 * Tests for ut::LexiNumericalSorter, which splits keys into text, int and double tokens and orders
 * keys by those tokens. tokenize output is rendered as one string per key so a table can check it.
 * Sorting is checked by sorting shuffles of a known order back into that order. Random keys check
 * the strict weak ordering both without a filter and with a TokenFilter that injects NaN, infinity
 * and -0.0.
 */
#include "zrutils/LexiNumericalSorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/StrictWeakOrdering.h"
#include "od/OdError.h"

using ut::LexiNumericalSorter;
using Token = LexiNumericalSorter::Token;
using Tokens = LexiNumericalSorter::Tokens;

namespace {

OdString od(const char* utf8) { return OdString::fromUtf8(utf8, std::strlen(utf8)); }

// True only for a text token with exactly this content.
bool isText(const Token& t, const wchar_t* text) {
  return LexiNumericalSorter::isText(t) && boost::get<OdString>(t) == OdString(text);
}

// Values no split produces: NaN for "x", +infinity for "X", -0.0 for "b".
void oddNumbersFilter(Tokens& t) {
  // Replaces matching text tokens in place, so keys holding these letters compare through the odd
  // doubles instead.
  for (Token& tok : t) {
    if (isText(tok, L"x"))
      tok = std::numeric_limits<double>::quiet_NaN();
    else if (isText(tok, L"X"))
      tok = std::numeric_limits<double>::infinity();
    else if (isText(tok, L"b"))
      tok = -0.0;
  }
}

// Writes each token as "d:", "t:" or "i:" plus its payload, space-separated; the which() cases
// assume the variant lists double, OdString, then int, and 15 significant digits keep values like
// 88.9 printing as written.
std::string render(const Tokens& tokens) {
  std::ostringstream os;
  os << std::setprecision(15);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (i) os << ' ';
    const Token& t = tokens[i];
    switch (t.which()) {
      case 0: os << "d:" << boost::get<double>(t); break;
      case 1: os << "t:" << boost::get<OdString>(t).toUtf8(); break;
      default: os << "i:" << boost::get<int>(t); break;
    }
  }
  return os.str();
}

std::string join(const std::vector<OdString>& keys) {
  std::string s;
  for (const OdString& k : keys) s += "[" + k.toUtf8() + "] ";
  return s;
}

// Sorts several shuffles of the expected order and checks each comes back the same.
void expectSortsTo(const LexiNumericalSorter& sorter, const std::vector<OdString>& expected) {
  // A fixed seed gives the same five shuffles on every run, so a failure can be reproduced.
  std::mt19937 rng(7);
  for (int round = 0; round < 5; ++round) {
    std::vector<OdString> keys = expected;
    std::shuffle(keys.begin(), keys.end(), rng);
    std::sort(keys.begin(), keys.end(), sorter);
    EXPECT_EQ(join(keys), join(expected));
  }
}

}  // namespace

TEST(LexiNumericalSorterTest, SplitsKeysIntoTokens) {
  // 400 nines overflow a double to infinity and 400 zeros before a 1 underflow to zero; both rows
  // show that long digit runs still give a double token.
  const std::string nines(400, '9');
  const std::string tiny = "0." + std::string(400, '0') + "1";
  // The rows set the splitting rules. Whitespace separates tokens and is dropped, and each '-' or
  // '/' is a token of its own. A '.' joins a number only with digits on both sides. Leading zeros
  // are dropped, and an integer past 2147483647 becomes a double.
  struct Case {
    std::string key;
    const char* tokens;
  } cases[] = {
      {"", ""},
      {"W8x10", "t:W i:8 t:x i:10"},
      {"1-1/2", "i:1 t:- i:1 t:/ i:2"},
      {"0.75", "d:0.75"},
      {"CHS 88.9x3.2", "t:CHS d:88.9 t:x d:3.2"},
      {"  HEB\t200 ", "t:HEB i:200"},
      {"a--b/c", "t:a t:- t:- t:b t:/ t:c"},
      {"-5", "t:- i:5"},
      {"1.", "i:1 t:."},
      {".5", "t:. i:5"},
      {"1.2.3", "d:1.2 t:. i:3"},
      {"1.x", "i:1 t:.x"},
      {"1e5", "i:1 t:e i:5"},
      {"007", "i:7"},
      {"2147483647", "i:2147483647"},
      {"2147483648", "d:2147483648"},
      {nines, "d:inf"},
      {tiny, "d:0"},
      {"\xd9\xa3", "t:\xd9\xa3"},  // only ASCII digits are digits
      {"a\xc2\xa0"
       "b",
       "t:a t:b"},  // no-break space separates
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(render(LexiNumericalSorter::tokenize(od(c.key.c_str()))), c.tokens);
  }
}

TEST(LexiNumericalSorterTest, SortsWithoutFilter) {
  const LexiNumericalSorter sorter;
  // Each list is written in sorted order, and expectSortsTo must get it back from shuffles.
  const std::vector<std::vector<OdString>> orders = {
      {"W8x8", "W8x10", "W10x12", "W10x12a"},
      {"1", "9", "10", "100", "A", "a", "B"},    // numbers first; case folded, then "A" < "a"
      {"1.5", "2", "2.0", "2.00", "2.5", "10"},  // 2 == 2.0 by value: int first, then the text
      {"2a", "2.0a", "A", " a"},                 // token kinds and cases before the key text
      {"007", "07", "7", "8"},
      {"", "HEB", "HEB 100", "HEB 200", "HEB200", "HEB200a"},
      {"99", "2147483647", "2147483648", "99999999999999999999"},
      {"1", "1-1/2", "1/2", "2", "3/4"},
  };
  for (const auto& order : orders) expectSortsTo(sorter, order);

  // isLess gives the order directly; a key is never less than itself, as a strict order requires.
  EXPECT_TRUE(sorter.isLess("W8x10", "W10x12"));
  EXPECT_FALSE(sorter.isLess("W10x12", "W8x10"));
  EXPECT_FALSE(sorter.isLess("W8x10", "W8x10"));
}

TEST(LexiNumericalSorterTest, GetAsDoubleReadsNumbersOnly) {
  EXPECT_EQ(LexiNumericalSorter::getAsDouble(Token(3)), 3.0);
  EXPECT_EQ(LexiNumericalSorter::getAsDouble(Token(0.75)), 0.75);
  // A text token has no numeric value, so getAsDouble throws OdError with eInvalidInput instead of
  // returning a number.
  try {
    LexiNumericalSorter::getAsDouble(Token(OdString(L"/")));
    FAIL() << "a text token has no value";
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eInvalidInput);
  }
}

// The filter the profile order installs is checked in tests/profiles, against the module's own.
TEST(LexiNumericalSorterTest, IsAStrictWeakOrderingOnRandomKeys) {
  const std::vector<OdString> keys = ordering_test::randomKeys();
  struct Config {
    const char* name;
    LexiNumericalSorter::TokenFilter filter;
  } configs[] = {{"no filter", nullptr}, {"NaN filter", oddNumbersFilter}};
  for (const Config& config : configs) {
    SCOPED_TRACE(config.name);
    ordering_test::expectStrictWeakOrdering(LexiNumericalSorter(config.filter), keys);
  }
}
