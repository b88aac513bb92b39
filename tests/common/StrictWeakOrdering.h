#pragma once
// Whether a LexiNumericalSorter, with whatever token filter, is a strict weak ordering on
// random short keys (std::sort needs one): the sorter's own tests run it without a filter,
// the profile order's with the filter the module installs.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "zrutils/LexiNumericalSorter.h"

namespace ordering_test {

// First violation of a strict weak ordering in the relation less[i * n + j], or "".
inline std::string findOrderingFault(const std::vector<unsigned char>& less, std::size_t n,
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

// Keys of up to seven characters over digits, separators, blanks and letters (fractions,
// ranges and sizes among them), and some of them twice.
inline std::vector<OdString> randomKeys() {
  const char alphabet[] = "0000111223456789..//--  aAbxX";
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> length(0, 7);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
  std::vector<OdString> keys;
  for (int i = 0; i < 260; ++i) {
    std::string key;
    for (int n = length(rng); n > 0; --n) key += alphabet[pick(rng)];
    keys.push_back(OdString::fromUtf8(key));
  }
  for (int i = 0; i < 20; ++i) keys.push_back(keys[static_cast<std::size_t>(i) * 7]);
  return keys;
}

// The sorter on `keys`: a strict weak ordering by key and by cached tokens, the two giving
// the same answers, compare antisymmetric, and std::sort's result sorted.
inline void expectStrictWeakOrdering(const ut::LexiNumericalSorter& sorter,
                                     const std::vector<OdString>& keys) {
  using ut::LexiNumericalSorter;
  const std::size_t n = keys.size();
  std::vector<LexiNumericalSorter::Tokens> tokens;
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
  // The token order alone must have met keys it cannot tell apart, or the incomparability
  // check above proved nothing.
  EXPECT_GT(equivalentPairs, 0u);

  std::vector<OdString> sorted = keys;
  std::sort(sorted.begin(), sorted.end(), sorter);
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), sorter));
}

}  // namespace ordering_test
