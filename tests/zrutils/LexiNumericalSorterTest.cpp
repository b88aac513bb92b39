#include "zrutils/LexiNumericalSorter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "od/OdError.h"

using ut::LexiNumericalSorter;
using Token = LexiNumericalSorter::Token;
using Tokens = LexiNumericalSorter::Tokens;

namespace {

OdString od(const char* utf8) { return OdString::fromUtf8(utf8, std::strlen(utf8)); }

bool isText(const Token& t, const wchar_t* text) {
  return LexiNumericalSorter::isText(t) && boost::get<OdString>(t) == OdString(text);
}

// Inch-style fractions as the profile sort installs them: "3/4" becomes 0.75 and "1-1/2"
// becomes 1.5, when the denominator is a power of two and the fraction is proper.
void fractionFilter(Tokens& t) {
  using S = LexiNumericalSorter;
  for (std::size_t i = 1; i + 1 < t.size(); ++i) {
    if (!isText(t[i], L"/") || S::isText(t[i - 1]) || S::isText(t[i + 1])) continue;
    if (i + 2 < t.size() && isText(t[i + 2], L"/")) continue;  // 1/2/4
    std::size_t start = i - 1;
    double whole = 0.0;
    if (i >= 2) {
      if (isText(t[i - 2], L"/")) continue;
      if (isText(t[i - 2], L"-") && i >= 3 && S::isNumber(t[i - 3])) {
        start = i - 3;
        whole = S::getAsDouble(t[i - 3]);
      }
    }
    const int* num = boost::get<int>(&t[i - 1]);
    const int* den = boost::get<int>(&t[i + 1]);
    if (!num || !den || *num >= *den || *den <= 0) continue;
    int odd = *den;
    while (odd % 2 == 0) odd /= 2;
    if (odd != 1) continue;
    const double fraction = static_cast<double>(*num) / *den;
    if (std::fabs(fraction - 1.0) < 1e-10) continue;
    t[i + 1] = fraction + whole;
    t.erase(t.begin() + static_cast<std::ptrdiff_t>(start),
            t.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    i = start;  // continue after the merged number
  }
}

// Values no split produces: NaN for "x", +infinity for "X", -0.0 for "b".
void oddNumbersFilter(Tokens& t) {
  for (Token& tok : t) {
    if (isText(tok, L"x"))
      tok = std::numeric_limits<double>::quiet_NaN();
    else if (isText(tok, L"X"))
      tok = std::numeric_limits<double>::infinity();
    else if (isText(tok, L"b"))
      tok = -0.0;
  }
}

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
  const std::string nines(400, '9');
  const std::string tiny = "0." + std::string(400, '0') + "1";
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

  EXPECT_TRUE(sorter.isLess("W8x10", "W10x12"));
  EXPECT_FALSE(sorter.isLess("W10x12", "W8x10"));
  EXPECT_FALSE(sorter.isLess("W8x10", "W8x10"));
}

TEST(LexiNumericalSorterTest, FractionFilterMakesInchSizesNumbers) {
  const LexiNumericalSorter sorter(fractionFilter);
  struct Case {
    const char* key;
    const char* tokens;
  } cases[] = {
      {"1-1/2", "d:1.5"},
      {"3/4", "d:0.75"},
      {"3/5", "i:3 t:/ i:5"},  // not a power of two
      {"5/4", "i:5 t:/ i:4"},  // improper
      {"2/2", "i:2 t:/ i:2"},
      {"1/2/4", "i:1 t:/ i:2 t:/ i:4"},
      {"x/1/2", "t:x t:/ i:1 t:/ i:2"},
      {"a-1/2", "t:a t:- d:0.5"},
      {"1.5/2", "d:1.5 t:/ i:2"},
      {"1-3/8 x 2-1/4", "d:1.375 t:x d:2.25"},
      {"L 1/2x1/4", "t:L d:0.5 t:x d:0.25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(render(sorter.tokens(c.key)), c.tokens);
  }
  expectSortsTo(sorter, {"3/4", "1", "1-1/2", "2", "3/5", "5/4", "9", "10"});
  EXPECT_TRUE(sorter.isLess("1-1/2", "9"));
  EXPECT_TRUE(sorter.isLess("9", "10"));
}

TEST(LexiNumericalSorterTest, GetAsDoubleReadsNumbersOnly) {
  EXPECT_EQ(LexiNumericalSorter::getAsDouble(Token(3)), 3.0);
  EXPECT_EQ(LexiNumericalSorter::getAsDouble(Token(0.75)), 0.75);
  try {
    LexiNumericalSorter::getAsDouble(Token(OdString(L"/")));
    FAIL() << "a text token has no value";
  } catch (const OdError& e) {
    EXPECT_EQ(e.code(), eInvalidInput);
  }
}

namespace {

// First violation of a strict weak ordering in the relation less[i * n + j], or "".
std::string findOrderingFault(const std::vector<unsigned char>& less, std::size_t n,
                              const std::vector<OdString>& keys) {
  auto lt = [&](std::size_t i, std::size_t j) { return less[i * n + j] != 0; };
  auto eq = [&](std::size_t i, std::size_t j) { return !lt(i, j) && !lt(j, i); };
  auto names = [&](std::size_t i, std::size_t j, std::size_t k) {
    return " [" + keys[i].toUtf8() + "] [" + keys[j].toUtf8() + "] [" + keys[k].toUtf8() + "]";
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (lt(i, i)) return "reflexive" + names(i, i, i);
    for (std::size_t j = 0; j < n; ++j) {
      if (lt(i, j) && lt(j, i)) return "not asymmetric" + names(i, j, j);
      const bool ij = lt(i, j), eij = eq(i, j);
      for (std::size_t k = 0; k < n; ++k) {
        if (ij && lt(j, k) && !lt(i, k)) return "not transitive" + names(i, j, k);
        if (eij && eq(j, k) && !eq(i, k)) return "incomparability not transitive" + names(i, j, k);
      }
    }
  }
  return "";
}

}  // namespace

TEST(LexiNumericalSorterTest, IsAStrictWeakOrderingOnRandomKeys) {
  const char alphabet[] = "0000111223456789..//--  aAbxX";
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> length(0, 7);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
  std::vector<OdString> keys;
  for (int i = 0; i < 260; ++i) {
    std::string key;
    for (int n = length(rng); n > 0; --n) key += alphabet[pick(rng)];
    keys.push_back(od(key.c_str()));
  }
  for (int i = 0; i < 20; ++i) keys.push_back(keys[static_cast<std::size_t>(i) * 7]);  // duplicates
  const std::size_t n = keys.size();

  struct Config {
    const char* name;
    LexiNumericalSorter::TokenFilter filter;
  } configs[] = {{"no filter", nullptr},
                 {"fraction filter", fractionFilter},
                 {"NaN filter", oddNumbersFilter}};
  for (const Config& config : configs) {
    SCOPED_TRACE(config.name);
    const LexiNumericalSorter sorter(config.filter);
    std::vector<Tokens> tokens;
    for (const OdString& k : keys) tokens.push_back(sorter.tokens(k));
    std::vector<unsigned char> byKey(n * n), byTokens(n * n);
    std::size_t equivalentPairs = 0;
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        byKey[i * n + j] = sorter.isLess(keys[i], keys[j]);
        // The same answer from tokens computed once per key.
        EXPECT_EQ(LexiNumericalSorter::isLess(tokens[i], keys[i], tokens[j], keys[j]),
                  byKey[i * n + j] != 0);
        const int c = LexiNumericalSorter::compare(tokens[i], tokens[j]);
        byTokens[i * n + j] = c < 0;
        EXPECT_EQ(c, -LexiNumericalSorter::compare(tokens[j], tokens[i]));
        if (c == 0 && keys[i] != keys[j]) ++equivalentPairs;
      }
    }
    EXPECT_EQ(findOrderingFault(byKey, n, keys), "");
    EXPECT_EQ(findOrderingFault(byTokens, n, keys), "");
    // The token order alone must have met keys it cannot tell apart, or the
    // incomparability check above proved nothing.
    EXPECT_GT(equivalentPairs, 0u);

    std::vector<OdString> sorted = keys;
    std::sort(sorted.begin(), sorted.end(), sorter);
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), sorter));
  }
}
