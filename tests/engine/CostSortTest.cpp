// The cost sort of the polygon reduction against the sorts it stands for:
// the stable sort by cost (the entries' values rising with their place, as
// the reduction collects them), the sort by cost then value otherwise, and
// the stable sort when a cost is not a number. Every entry must come out in
// the same place with the same bits, on costs that exercise the buckets:
// narrow and wide ranges, ties, both zeros, infinities, neighbours a bit
// apart, and sizes around the plain-sort threshold; each in place and
// through a scratch block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "engine/modeling/CostSort.h"

namespace cost_sort_test {

using engine::SortEntry;
using engine::SortEntryArray;

std::uint64_t Bits(double d) {
  std::uint64_t b = 0;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// The entries sorted by the function and by the reference, compared place
// by place.
void ExpectSortedAsReference(const std::vector<double>& costs, bool valuesRise, const std::string& name,
                             bool withScratch) {
  SCOPED_TRACE(name + " (" + std::to_string(costs.size()) + " entries" + (withScratch ? ", with scratch)" : ")"));
  std::mt19937 shuffle(7);
  std::vector<SortEntry> reference;
  for (std::size_t i = 0; i < costs.size(); ++i)
    reference.push_back({costs[i], static_cast<int>(i), reinterpret_cast<void*>(static_cast<std::uintptr_t>(i + 1))});
  if (!valuesRise) std::shuffle(reference.begin(), reference.end(), shuffle);
  SortEntryArray entries;
  for (const SortEntry& e : reference) ASSERT_TRUE(entries.Add(e));
  const bool anyNaN = std::any_of(costs.begin(), costs.end(), [](double c) { return std::isnan(c); });
  if (anyNaN || valuesRise)
    std::stable_sort(reference.begin(), reference.end(), [](const SortEntry& a, const SortEntry& b) { return a.key < b.key; });
  else
    std::sort(reference.begin(), reference.end(), [](const SortEntry& a, const SortEntry& b) {
      return a.key < b.key || (a.key == b.key && a.value < b.value);
    });
  SortEntryArray scratch;
  engine::SortByCostThenPlace(entries, withScratch ? &scratch : nullptr);
  ASSERT_EQ(entries.count, static_cast<int>(reference.size()));
  for (int i = 0; i < entries.count; ++i) {
    ASSERT_EQ(Bits(entries[i].key), Bits(reference[i].key)) << "place " << i;
    ASSERT_EQ(entries[i].value, reference[i].value) << "place " << i;
    ASSERT_EQ(entries[i].pointer, reference[i].pointer) << "place " << i;
  }
}

TEST(CostSort, PutsEveryEntryWhereTheSortItStandsForDoes) {
  std::mt19937_64 random(2024);
  std::uniform_real_distribution<double> unit(0, 1);
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    std::function<std::vector<double>()> costs;
  };
  const Case cases[] = {
      {"reduction-like costs", [&] {
         std::vector<double> c(100000);
         for (double& x : c) x = 0.001 + 0.01 * unit(random);
         return c;
       }},
      {"costs over the whole range with both zeros, infinities and subnormals", [&] {
         std::vector<double> c;
         for (int i = 0; i < 20000; ++i) {
           const double magnitude = std::ldexp(unit(random), static_cast<int>(unit(random) * 2100) - 1070);
           c.push_back(i % 3 == 0 ? -magnitude : magnitude);
         }
         for (double special : {0.0, -0.0, inf, -inf, std::numeric_limits<double>::denorm_min(), -0.0, 0.0})
           for (int k = 0; k < 50; ++k) c.insert(c.begin() + static_cast<long>(unit(random) * c.size()), special);
         return c;
       }},
      {"costs of +0 up to +infinity, read as plain bits", [&] {
         std::vector<double> c(20000);
         for (double& x : c) x = std::ldexp(unit(random), static_cast<int>(unit(random) * 40) - 20);
         for (double special : {0.0, inf, std::numeric_limits<double>::denorm_min(), 0.0})
           for (int k = 0; k < 50; ++k) c.insert(c.begin() + static_cast<long>(unit(random) * c.size()), special);
         return c;
       }},
      {"few costs, many ties", [&] {
         std::vector<double> c(10000);
         for (double& x : c) x = 0.25 * static_cast<int>(unit(random) * 5);
         return c;
       }},
      {"one cost", [] { return std::vector<double>(1000, 0.125); }},
      {"only zeros of both signs", [&] {
         std::vector<double> c(500);
         for (double& x : c) x = unit(random) < 0.5 ? 0.0 : -0.0;
         return c;
       }},
      {"neighbours a bit apart", [&] {
         std::vector<double> c;
         double x = 1.0 / 3;
         for (int i = 0; i < 5000; ++i) {
           c.push_back(x);
           x = std::nextafter(x, 1.0);
         }
         std::shuffle(c.begin(), c.end(), random);
         for (int i = 0; i < 500; ++i) c.push_back(c[i]);
         return c;
       }},
      {"falling costs", [] {
         std::vector<double> c(3000);
         for (std::size_t i = 0; i < c.size(); ++i) c[i] = 1.0 / (1 + static_cast<double>(i));
         return c;
       }},
      {"a cost that is not a number", [&] {
         std::vector<double> c(2000);
         for (double& x : c) x = unit(random);
         c[700] = std::numeric_limits<double>::quiet_NaN();
         return c;
       }},
  };
  for (const Case& c : cases) {
    const std::vector<double> costs = c.costs();
    for (bool withScratch : {false, true}) {
      ExpectSortedAsReference(costs, true, c.name, withScratch);
      ExpectSortedAsReference(costs, false, std::string(c.name) + ", values shuffled", withScratch);
    }
  }
  for (int n : {0, 1, 2, 47, 48, 49, 300})
    for (bool withScratch : {false, true}) {
      std::vector<double> costs(static_cast<std::size_t>(n));
      for (double& x : costs) x = static_cast<int>(unit(random) * 7) / 7.0;
      ExpectSortedAsReference(costs, true, "size " + std::to_string(n), withScratch);
    }
}

}  // namespace cost_sort_test
