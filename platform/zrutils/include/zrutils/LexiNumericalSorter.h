#pragma once
#include <functional>
#include <utility>
#include <vector>

#include <boost/variant.hpp>

#include "od/OdString.h"
#include "zrutils/Export.h"

namespace ut {

// Natural ("lexi-numerical") order of short keys such as profile sizes: "9" before "10",
// "W8x10" before "W10x12".
//
// Tokens. A key is split, left to right, into
// - int: a run of ASCII digits that fits in int and is not followed by "." and a digit
//   ("007" is 7);
// - double: digits "." digits ("1.5", "0.75"), or a digit run too long for int; a value
//   beyond the double range becomes +infinity, so no token is ever NaN. There are no signs
//   and no exponents: "-5" is "-", 5 and "1e5" is 1, "e", 5; ".5" is ".", 5;
// - text: "/" and "-", always alone; any other run of characters that are neither ASCII
//   digits nor white space ("W8x10" is "W", 8, "x", 10; "1.x" is 1, ".x").
// White space (space, tab, line breaks, no-break space) ends a token and yields none, so
// "W8 x 10" has the tokens of "W8x10".
//
// Order, in three levels; a level decides only when all before it find the keys equal:
// 1. token by token, numbers before texts, numbers by value (int and double alike), texts
//    case-folded (towlower per character); a sequence that is a prefix of the other comes
//    first;
// 2. token by token, an int before a double of the same value, texts ordinally ("A" < "a");
// 3. the keys' own texts, ordinally ("2.0" before "2.00", "007" before "7").
// Level 3 exists only when comparing keys, not token sequences. The result is a strict weak
// ordering for every input (total on distinct keys when the filter is deterministic), so it
// is safe for std::sort. A NaN that a filter inserts compares equal to any NaN and after
// every other number. Digit runs past the double range all equal +infinity and fall back to
// level 3.
//
// The token filter, when set, runs on every token sequence after splitting and before
// comparison (e.g. to merge "1", "-", "1", "/", "2" into 1.5). Its exceptions reach the
// caller. Const operations may run concurrently when the filter allows it.
class ZRUTILS_API LexiNumericalSorter {
 public:
  using Token = boost::variant<double, OdString, int>;
  using Tokens = std::vector<Token>;
  using TokenFilter = std::function<void(Tokens&)>;

  LexiNumericalSorter() = default;
  explicit LexiNumericalSorter(TokenFilter filter) : m_filter(std::move(filter)) {}
  void setTokenFilter(TokenFilter filter) { m_filter = std::move(filter); }
  const TokenFilter& tokenFilter() const noexcept { return m_filter; }

  // The key split into tokens, without the filter.
  static Tokens tokenize(const OdString& key);
  // Split and filtered: what isLess compares. Sorting many keys, a caller may cache these.
  Tokens tokens(const OdString& key) const;

  // Whether key a comes before key b (all three levels).
  bool isLess(const OdString& a, const OdString& b) const;
  bool operator()(const OdString& a, const OdString& b) const { return isLess(a, b); }
  // Levels 1 and 2 on sequences already split and filtered: <0, 0 or >0.
  static int compare(const Tokens& a, const Tokens& b);
  static bool isLess(const Tokens& a, const Tokens& b) { return compare(a, b) < 0; }
  // All three levels on keys whose tokens were computed once (tokens(key) of this sorter, or
  // any filter applied the same way to both): isLess(a, b) without splitting, for sorts that
  // keep each key's tokens beside it.
  static bool isLess(const Tokens& ta, const OdString& a, const Tokens& tb, const OdString& b);

  static bool isNumber(const Token& t) noexcept { return t.which() != 1; }
  static bool isText(const Token& t) noexcept { return t.which() == 1; }
  // The value of a number token. Throws OdError eInvalidInput for a text token.
  static double getAsDouble(const Token& t);

 private:
  TokenFilter m_filter;
};

}  // namespace ut
