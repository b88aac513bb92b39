/*
 * Splits and joins the '|'-separated key texts of library objects and plain separated lists.
 * splitKey and escapeKeyPart are inverses: escapeKeyPart marks each '|' or backslash that a reader
 * would otherwise take as a separator or an escape, and splitKey reads those marks back. The
 * profile and property set functions build their keys from these two. The parsers check the number
 * of parts and which parts may be empty, and return nullopt otherwise.
 */
#include "KeyText.h"

namespace orvidb {
// Example: "a,,b" at ',' gives "a", "", "b", and "" gives one empty part. Each pass takes the text
// up to the next separator; when no separator follows, the rest of the text is the last part.
std::vector<std::string> splitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// Starts with one empty part, so "" gives one part. Example: "a\|b|c" gives "a|b" and "c". A
// backslash before any other byte, or at the very end, is kept as it stands.
std::vector<std::string> splitKey(const std::string& text) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '|' || text[i + 1] == '\\')) {
      parts.back() += text[++i];
    } else if (c == '|') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

// Example: "a\" becomes "a\\", so joining it with "b" gives "a\\|b", which splits back to "a\" and
// "b". Left undoubled, "a\|b" would read as the single part "a|b".
std::string escapeKeyPart(const std::string& part) {
  std::string out;
  out.reserve(part.size());
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    // A backslash is doubled only where a reader would take it for an escape: before '|' or
    // '\\', or at the end (where the next part's separator follows).
    const bool escapes =
        c == '|' ||
        (c == '\\' && (i + 1 == part.size() || part[i + 1] == '|' || part[i + 1] == '\\'));
    if (escapes) out += '\\';
    out += c;
  }
  return out;
}

std::optional<ProfileKeyText> parseProfileKey(const std::string& text) {
  std::vector<std::string> p = splitKey(text);
  const std::size_t n = p.size();
  // The name is always the part before last. Example: "EN|IPE|200" gives standard "EN", name "IPE"
  // and size "200" with standardGiven set. "|IPE|200" also sets standardGiven, with an empty
  // standard.
  if (n < 2 || n > 3 || p[n - 2].empty()) return std::nullopt;
  return ProfileKeyText{n == 3 ? std::move(p[0]) : std::string(), std::move(p[n - 2]),
                        std::move(p[n - 1]), n == 3};
}

std::string profileKeyText(const std::string& standard, const std::string& name,
                           const std::string& size) {
  // An empty standard leaves out its part and its separator, so "IPE|200" parses back with
  // standardGiven false.
  return (standard.empty() ? std::string() : escapeKeyPart(standard) + "|") + escapeKeyPart(name) +
         "|" + escapeKeyPart(size);
}

std::optional<PropertySetKeyText> parsePropertySetKey(const std::string& text) {
  std::vector<std::string> p = splitKey(text);
  // "ns|" and "|name" are refused, as is "a|b|c".
  if (p.size() != 2 || p[0].empty() || p[1].empty()) return std::nullopt;
  return PropertySetKeyText{std::move(p[0]), std::move(p[1])};
}

std::string propertySetKeyText(const std::string& ns, const std::string& name) {
  return escapeKeyPart(ns) + "|" + escapeKeyPart(name);
}

}  // namespace orvidb
