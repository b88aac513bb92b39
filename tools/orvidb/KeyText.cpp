#include "KeyText.h"

namespace orvidb {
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

std::optional<ProfileKeyText> parseProfileKey(const std::string& text) {
  std::vector<std::string> p = splitAt(text, '|');
  const std::size_t n = p.size();
  if (n < 2 || n > 3 || p[n - 2].empty()) return std::nullopt;
  return ProfileKeyText{n == 3 ? std::move(p[0]) : std::string(), std::move(p[n - 2]),
                        std::move(p[n - 1]), n == 3};
}

std::string profileKeyText(const std::string& standard, const std::string& name,
                           const std::string& size) {
  return (standard.empty() ? std::string() : standard + "|") + name + "|" + size;
}

std::optional<PropertySetKeyText> parsePropertySetKey(const std::string& text) {
  std::vector<std::string> p = splitAt(text, '|');
  if (p.size() != 2 || p[0].empty() || p[1].empty()) return std::nullopt;
  return PropertySetKeyText{std::move(p[0]), std::move(p[1])};
}

std::string propertySetKeyText(const std::string& ns, const std::string& name) {
  return ns + "|" + name;
}

}  // namespace orvidb
