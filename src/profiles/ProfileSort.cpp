// The order of profile lists. Each profile's keys (whether it has a standard, the
// rank of its standard and profile name, its size split into lexi-numerical tokens with
// inch fractions merged) are computed once before the sort; the comparison only reads them.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <unordered_map>
#include <utility>

#include "od/OdError.h"
#include "ol_db/ProfileLabels.h"
#include "orvilib/Exception.h"
#include "orvilib/Profile.h"

namespace ol_db {
namespace {

using ut::LexiNumericalSorter;
using Token = LexiNumericalSorter::Token;
using Tokens = LexiNumericalSorter::Tokens;

bool isTextToken(const Token& t, OdChar c) {
  if (!LexiNumericalSorter::isText(t)) return false;
  const OdString& s = boost::get<OdString>(t);
  return s.getLength() == 1 && s.c_str()[0] == c;
}

// What the comparison reads of one profile.
struct SortKey {
  std::size_t index = 0;  // position in the vector given
  int group = 0;          // rank of (standard name, profile name); kNoStandard without standard
  // The first size token as the lexi-numerical order's first level sees it: its kind (no
  // token, a number, a text: in this order) and a number's value. Keys whose first tokens
  // differ by kind or value are ordered by these alone.
  int firstKind = 0;
  double firstValue = 0.0;
  Tokens size;        // the size text split and filtered
  OdString sizeText;  // the size text, for keys whose tokens are equal
};

constexpr int kNoStandard = 0x7fffffff;
enum FirstKind { kNoToken = 0, kNumber = 1, kText = 2 };

bool before(const SortKey& a, const SortKey& b) {
  if (a.group != b.group) return a.group < b.group;
  if (a.group == kNoStandard) return false;  // neither has a standard: the size is not consulted
  if (a.firstKind != b.firstKind) return a.firstKind < b.firstKind;
  if (a.firstKind == kNumber && a.firstValue != b.firstValue) return a.firstValue < b.firstValue;
  return LexiNumericalSorter::isLess(a.size, a.sizeText, b.size, b.sizeText);
}

}  // namespace

void mergeInchFractions(Tokens& t) {
  // From the second token to the one before last; a merge shortens the sequence.
  for (std::size_t i = 1; i + 1 < t.size(); ++i) {
    if (!isTextToken(t[i], L'/') || LexiNumericalSorter::isText(t[i - 1]) ||
        LexiNumericalSorter::isText(t[i + 1]))
      continue;
    if (i + 2 < t.size() && isTextToken(t[i + 2], L'/')) continue;  // 1/2/4
    std::size_t start = i - 1;
    double whole = 0.0;
    if (i >= 2) {
      if (isTextToken(t[i - 2], L'/')) continue;
      if (isTextToken(t[i - 2], L'-') && i >= 3 && LexiNumericalSorter::isNumber(t[i - 3])) {
        start = i - 3;
        whole = LexiNumericalSorter::getAsDouble(t[i - 3]);
      }
    }
    const int* numerator = boost::get<int>(&t[i - 1]);
    const int* denominator = boost::get<int>(&t[i + 1]);
    if (!numerator || !denominator || *numerator >= *denominator || *denominator <= 0) continue;
    int odd = *denominator;
    while (odd % 2 == 0) odd /= 2;
    if (odd != 1) continue;
    const double fraction = static_cast<double>(*numerator) / *denominator;
    if (std::fabs(fraction - 1.0) < 1e-10) continue;
    t[i + 1] = fraction + whole;
    t.erase(t.begin() + static_cast<std::ptrdiff_t>(start),
            t.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    i = start;  // the merged number is at `start`; the scan goes on after it
  }
}

Tokens profileSizeTokens(const OdString& size) {
  Tokens tokens = LexiNumericalSorter::tokenize(size);
  mergeInchFractions(tokens);
  return tokens;
}

void sortProfiles(std::vector<ZrSmartPtr<orvilib::Profile>>& profiles) {
  try {
    std::vector<SortKey> keys(profiles.size());
    // (standard name, profile name) of each profile with a standard, ranked once the
    // distinct pairs are known (few against the profiles). Profiles of one profile name
    // object share its entry without reading the names again.
    using Groups = std::map<std::pair<OdString, OdString>, int>;
    Groups groups;
    std::unordered_map<const orvilib::ProfileName*, Groups::iterator> groupOfName;
    std::vector<ZrSmartPtr<orvilib::ProfileName>> held;  // keeps groupOfName's keys alive
    std::vector<Groups::iterator> groupOf(profiles.size(), groups.end());
    for (std::size_t i = 0; i < profiles.size(); ++i) {
      SortKey& k = keys[i];
      k.index = i;
      k.group = kNoStandard;
      const orvilib::Profile* p = profiles[i].get();
      if (!p) continue;  // the empty key, without a standard
      const ZrSmartPtr<orvilib::ProfileName> name = p->profile_name();
      if (!name) continue;
      auto known = groupOfName.find(name.get());
      if (known == groupOfName.end()) {
        held.push_back(name);
        const ZrSmartPtr<orvilib::ProfileStandard> standard = name->standard();
        known =
            groupOfName
                .emplace(
                    name.get(),
                    standard
                        ? groups.emplace(std::make_pair(standard->name(), name->name()), 0).first
                        : groups.end())
                .first;
      }
      if (known->second == groups.end()) continue;  // no standard: equivalent to all others without
      groupOf[i] = known->second;
      k.sizeText = p->size();
      k.size = profileSizeTokens(k.sizeText);
      if (!k.size.empty()) {
        const Token& first = k.size.front();
        k.firstKind = LexiNumericalSorter::isText(first) ? kText : kNumber;
        if (k.firstKind == kNumber) k.firstValue = LexiNumericalSorter::getAsDouble(first);
      }
    }
    int rank = 0;
    for (auto& g : groups) g.second = rank++;
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (groupOf[i] != groups.end()) keys[i].group = groupOf[i]->second;

    std::sort(keys.begin(), keys.end(), before);

    std::vector<ZrSmartPtr<orvilib::Profile>> sorted;
    sorted.reserve(profiles.size());
    for (const SortKey& k : keys) sorted.push_back(std::move(profiles[k.index]));
    profiles.swap(sorted);
  } catch (const orvilib::Exception&) {
    // Dropped: callers want a list in some order rather than none. The caller keeps its profiles in
    // the order they were given (no profile has been moved before the sort finished). Only what
    // reading the profiles may raise; running out of memory is not the caller's list to hide.
  } catch (const OdError&) {
  }
}

}  // namespace ol_db
