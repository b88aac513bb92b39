// The order of profile lists on a large catalogue: 3,800 profiles of AISC and EN
// families, with inch fractions, decimals and dashes in their sizes, in shuffled order.
// BM_Profiles_Sort3800 sorts them with ol_db::sortProfiles; its floor,
// BM_Floor_SortStrings3800, sorts the same profiles' full names with std::sort (ordinal).
// Both copy the shuffled input first, inside the timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ol_db/ProfileLabels.h"
#include "orvilib/Profile.h"

namespace {

using orvilib::Profile;

std::string fraction(int sixteenths) {  // 20 -> "1-1/4", 8 -> "1/2", 32 -> "2"
  const int whole = sixteenths / 16;
  int num = sixteenths % 16, den = 16;
  while (num && num % 2 == 0) num /= 2, den /= 2;
  if (!num) return std::to_string(whole);
  const std::string f = std::to_string(num) + "/" + std::to_string(den);
  return whole ? std::to_string(whole) + "-" + f : f;
}

std::string decimal(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

struct Catalogue {
  std::vector<ZrSmartPtr<Profile>> profiles;  // shuffled
  std::vector<OdString> labels;               // their full names, in the same order

  static const Catalogue& get() {
    static const Catalogue c;
    return c;
  }

 private:
  std::map<std::string, ZrSmartPtr<orvilib::ProfileName>> names;

  void add(const char* standard, const char* name, const std::string& size) {
    ZrSmartPtr<orvilib::ProfileName>& n = names[std::string(standard) + "|" + name];
    if (!n) {
      static std::map<std::string, ZrSmartPtr<orvilib::ProfileStandard>> standards;
      ZrSmartPtr<orvilib::ProfileStandard>& s = standards[standard];
      if (!s) s = orvilib::ProfileStandard::create(OdString::fromUtf8(standard));
      n = orvilib::ProfileName::create(OdString::fromUtf8(name), s);
    }
    ZrSmartPtr<orvilib::IShapeProfile> p = orvilib::IShapeProfile::create();
    p->set_profile_name(n);
    p->set_size(OdString::fromUtf8(size));
    profiles.push_back(p);
  }

  Catalogue() {
    // AISC: W, S, HP, C, MC, WT by nominal depth and weight; L and HSS with fractions; Pipe.
    const char* byWeight[] = {"W", "S", "HP", "C", "MC", "WT"};
    for (const char* n : byWeight)
      for (int depth = 3; depth <= 44; depth += 1)
        for (int w = 0; w < 9; ++w)
          add("AISC", n, std::to_string(depth) + "X" + decimal(depth * 1.5 + w * 3.5));
    for (int leg = 16; leg <= 192; leg += 8)
      for (int other = 16; other <= leg; other += 16)
        for (int t = 2; t <= 16; t += 2)
          add("AISC", "L", fraction(leg) + "X" + fraction(other) + "X" + fraction(t));
    for (int h = 32; h <= 320; h += 16)
      for (int b = 32; b <= h; b += 32)
        for (int t = 2; t <= 10; t += 2)
          add("AISC", "HSS", fraction(h) + "X" + fraction(b) + "X" + fraction(t));
    const char* schedules[] = {"STD", "XS", "XXS"};
    for (int d = 8; d <= 416; d += 4)
      for (const char* s : schedules) add("AISC", "Pipe", fraction(d) + s);
    // EN: I and U sections by height; hollow sections "D-t" and "h-b-t" in millimetres.
    const char* byHeight[] = {"IPE", "HEA", "HEB", "HEM", "IPN", "UPE", "UAP"};
    for (const char* n : byHeight)
      for (int h = 80; h <= 1000; h += 20) add("EN 10365", n, std::to_string(h));
    for (int d = 20; d <= 1000; d += 25)
      for (double t : {2.3, 2.6, 3.2, 4.0, 5.0, 6.3, 8.0})
        add("EN 10210-2", "CHS", decimal(d + 1.3) + "-" + decimal(t));
    for (int h = 40; h <= 500; h += 20)
      for (int b = 20; b < h; b += 40)
        for (double t : {2.6, 3.2, 4.0, 5.0})
          add("EN 10210-2", "RHS", std::to_string(h) + "-" + std::to_string(b) + "-" + decimal(t));
    // A random 3,800 of them (every family is represented), in random order.
    std::shuffle(profiles.begin(), profiles.end(), std::mt19937(3800));
    profiles.resize(std::min<std::size_t>(profiles.size(), 3800));
    for (const auto& p : profiles) labels.push_back(ol_db::fullProfileName(p.get()));
  }
};

void BM_Profiles_Sort3800(benchmark::State& state) {
  const Catalogue& c = Catalogue::get();
  if (c.profiles.size() != 3800) state.SkipWithError("the catalogue is not 3,800 profiles");
  for (auto _ : state) {
    std::vector<ZrSmartPtr<Profile>> profiles = c.profiles;
    ol_db::sortProfiles(profiles);
    benchmark::DoNotOptimize(profiles.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.profiles.size()));
}
BENCHMARK(BM_Profiles_Sort3800)->Unit(benchmark::kMicrosecond);

void BM_Floor_SortStrings3800(benchmark::State& state) {
  const Catalogue& c = Catalogue::get();
  for (auto _ : state) {
    std::vector<OdString> labels = c.labels;
    std::sort(labels.begin(), labels.end());
    benchmark::DoNotOptimize(labels.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(c.labels.size()));
}
BENCHMARK(BM_Floor_SortStrings3800)->Unit(benchmark::kMicrosecond);

}  // namespace
