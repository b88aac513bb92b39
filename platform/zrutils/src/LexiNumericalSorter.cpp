#include "zrutils/LexiNumericalSorter.h"

#include <charconv>
#include <cmath>
#include <cwctype>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "od/OdError.h"

namespace ut {
namespace {

using Token = LexiNumericalSorter::Token;
using Tokens = LexiNumericalSorter::Tokens;

bool isDigit(OdChar c) { return c >= L'0' && c <= L'9'; }

// A fixed set rather than iswspace: the split must not change with the locale.
bool isSpace(OdChar c) {
  return c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\v' || c == L'\f' ||
         c == 0x00A0;
}

// Digits, optionally "." digits; ASCII only. Out-of-range values clamp, never NaN.
double parseDouble(const std::string& text) {
  double value = 0.0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec == std::errc()) return value;
  // Out of range: too large, or a tiny fraction such as 0.000...1.
  for (char c : text) {
    if (c == '.') break;
    if (c != '0') return std::numeric_limits<double>::infinity();
  }
  return 0.0;
}

std::wstring_view view(const OdString& s) {
  return std::wstring_view(s.c_str(), static_cast<std::size_t>(s.getLength()));
}

int sign(int v) { return (v > 0) - (v < 0); }

int compareNumbers(double a, double b) {
  const bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return static_cast<int>(na) - static_cast<int>(nb);
  return (a > b) - (a < b);
}

int compareFolded(const OdString& a, const OdString& b) {
  if (a.bufferId() == b.bufferId()) return 0;  // the very same characters
  const std::wstring_view x = view(a), y = view(b);
  const std::size_t n = x.size() < y.size() ? x.size() : y.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (x[i] == y[i]) continue;  // equal characters fold alike: no lookup
    const wint_t cx = std::towlower(static_cast<wint_t>(x[i]));
    const wint_t cy = std::towlower(static_cast<wint_t>(y[i]));
    if (cx != cy) return cx < cy ? -1 : 1;
  }
  return (x.size() > y.size()) - (x.size() < y.size());
}

// The text of one ASCII character ("/", "-", "X"): one shared buffer per character, so
// that splitting allocates nothing for it and equal tokens are seen equal at a glance.
const OdString& asciiText(OdChar c) {
  static const std::vector<OdString> texts = [] {
    std::vector<OdString> t;
    t.reserve(128);
    for (int i = 0; i < 128; ++i) t.emplace_back(static_cast<OdChar>(i), 1);
    return t;
  }();
  return texts[static_cast<std::size_t>(c)];
}

// A number token's value (REQUIRES: not a text); inline, unlike the exported getAsDouble.
double valueOf(const Token& t) {
  return t.which() == 0 ? boost::get<double>(t) : static_cast<double>(boost::get<int>(t));
}

// Level 1: numbers by value before texts case-folded.
int comparePrimary(const Token& a, const Token& b) {
  const int wa = a.which(), wb = b.which();
  if (wa == 2 && wb == 2) {  // the common case: two ints
    const int x = boost::get<int>(a), y = boost::get<int>(b);
    return (x > y) - (x < y);
  }
  const bool ta = wa == 1, tb = wb == 1;
  if (ta != tb) return ta ? 1 : -1;
  if (!ta) return compareNumbers(valueOf(a), valueOf(b));
  return compareFolded(boost::get<OdString>(a), boost::get<OdString>(b));
}

// Level 2, on tokens already equal at level 1: int before double, texts ordinally.
int compareSecondary(const Token& a, const Token& b) {
  auto rank = [](const Token& t) { return t.which() == 2 ? 0 : t.which() == 0 ? 1 : 2; };
  const int ra = rank(a), rb = rank(b);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra != 2) return 0;
  return sign(view(boost::get<OdString>(a)).compare(view(boost::get<OdString>(b))));
}

}  // namespace

Tokens LexiNumericalSorter::tokenize(const OdString& key) {
  Tokens out;
  const OdChar* s = key.c_str();
  const int n = key.getLength();
  out.reserve(static_cast<std::size_t>(n < 8 ? n : 8));
  int textStart = -1;  // the text run being read, from here to i
  int i = 0;
  auto flushText = [&] {
    if (textStart >= 0) {
      if (i - textStart == 1 && s[textStart] < 128)
        out.emplace_back(asciiText(s[textStart]));
      else
        out.emplace_back(OdString(s + textStart, i - textStart));
      textStart = -1;
    }
  };
  while (i < n) {
    const OdChar c = s[i];
    if (isDigit(c)) {
      flushText();
      // Up to nine digits followed by no "." digit: an int at once, without the text.
      int j = i;
      int small = 0;
      while (j < n && j - i < 9 && isDigit(s[j])) small = small * 10 + (s[j++] - L'0');
      if ((j == n || !isDigit(s[j])) && !(j + 1 < n && s[j] == L'.' && isDigit(s[j + 1]))) {
        out.emplace_back(small);
        i = j;
        continue;
      }
      std::string digits;
      while (i < n && isDigit(s[i])) digits += static_cast<char>(s[i++]);
      if (i + 1 < n && s[i] == L'.' && isDigit(s[i + 1])) {
        digits += '.';
        ++i;
        while (i < n && isDigit(s[i])) digits += static_cast<char>(s[i++]);
        out.emplace_back(parseDouble(digits));
        continue;
      }
      int value = 0;
      const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (r.ec == std::errc())
        out.emplace_back(value);
      else
        out.emplace_back(parseDouble(digits));
    } else if (isSpace(c)) {
      flushText();
      ++i;
    } else if (c == L'/' || c == L'-') {
      flushText();
      out.emplace_back(asciiText(c));
      ++i;
    } else {
      if (textStart < 0) textStart = i;
      ++i;
    }
  }
  flushText();
  return out;
}

Tokens LexiNumericalSorter::tokens(const OdString& key) const {
  Tokens t = tokenize(key);
  if (m_filter) m_filter(t);
  return t;
}

int LexiNumericalSorter::compare(const Tokens& a, const Tokens& b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i)
    if (const int c = comparePrimary(a[i], b[i])) return c;
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < n; ++i)
    if (const int c = compareSecondary(a[i], b[i])) return c;
  return 0;
}

bool LexiNumericalSorter::isLess(const OdString& a, const OdString& b) const {
  return isLess(tokens(a), a, tokens(b), b);
}

bool LexiNumericalSorter::isLess(const Tokens& ta, const OdString& a, const Tokens& tb,
                                 const OdString& b) {
  if (const int c = compare(ta, tb)) return c < 0;
  return view(a).compare(view(b)) < 0;
}

double LexiNumericalSorter::getAsDouble(const Token& t) {
  switch (t.which()) {
    case 0: return boost::get<double>(t);
    case 2: return static_cast<double>(boost::get<int>(t));
    default:
      throw OdError(eInvalidInput, OdString(L"not a number token: ") + boost::get<OdString>(t));
  }
}

}  // namespace ut
