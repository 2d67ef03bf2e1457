// Sorting cost entries by cost, then by value: in place, or a digit at a
// time through a scratch block.
#include "engine/modeling/CostSort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace engine {
namespace {

// A cost's place in an unsigned order that agrees with < and == on costs
// that are numbers (-0 counts as 0).
std::uint64_t OrderBits(double key) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(key == 0 ? 0.0 : key);
  return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

bool CostBefore(const SortEntry& a, const SortEntry& b) {
  return a.key < b.key || (a.key == b.key && a.value < b.value);
}

// A cost's bits as they are: for costs that are numbers without a sign bit
// (+0 to +infinity), their order is that of the costs.
std::uint64_t PlainBits(double key) { return std::bit_cast<std::uint64_t>(key); }

// Sorts by cost then value, most significant bits of the costs' order
// (`orderBits`: OrderBits, or PlainBits where it agrees) first: the
// entries go in place into 256 buckets by the eight highest bits in which
// their costs differ, and each bucket is sorted the same way, or
// plainly once it is small. Every bucket's costs come before the next
// one's, so the order is the one sorting the whole block would give. Eight
// levels at most: the depth is bounded by the key's 64 bits.
template <std::uint64_t (*orderBits)(double)>
void SortByCostInBuckets(SortEntry* first, SortEntry* last) {
  constexpr std::ptrdiff_t kPlainBelow = 48;
  if (last - first < kPlainBelow) {
    std::sort(first, last, CostBefore);
    return;
  }
  std::uint64_t lo = ~std::uint64_t{0}, hi = 0;
  for (const SortEntry* e = first; e != last; ++e) {
    const std::uint64_t bits = orderBits(e->key);
    lo = std::min(lo, bits);
    hi = std::max(hi, bits);
  }
  if (lo == hi) {
    // One cost: the values decide.
    std::sort(first, last, CostBefore);
    return;
  }
  const int spanBits = static_cast<int>(std::bit_width(hi - lo));
  const int shift = spanBits > 8 ? spanBits - 8 : 0;
  const auto bucketOf = [&](const SortEntry& e) { return static_cast<int>((orderBits(e.key) - lo) >> shift); };
  std::ptrdiff_t start[257] = {};
  std::ptrdiff_t next[256];
  for (const SortEntry* e = first; e != last; ++e) ++start[bucketOf(*e) + 1];
  for (int b = 0; b < 256; ++b) start[b + 1] += start[b];
  for (int b = 0; b < 256; ++b) next[b] = start[b];
  // Each entry out of place goes to its bucket's next free place, taking
  // the entry there along, until one belongs where the walk started.
  for (int b = 0; b < 256; ++b)
    while (next[b] < start[b + 1]) {
      SortEntry moving = first[next[b]];
      for (int d = bucketOf(moving); d != b; d = bucketOf(moving)) std::swap(moving, first[next[d]++]);
      first[next[b]++] = moving;
    }
  for (int b = 0; b < 256; ++b)
    if (start[b + 1] - start[b] > 1) SortByCostInBuckets<orderBits>(first + start[b], first + start[b + 1]);
}

// Sorts entries whose values rise with their place by their costs' plain
// bits, stably, through `scratch` (room for as many): a counting pass per
// eleven bits, from the lowest of the bits in which the costs differ up to
// the highest, each keeping the order the one before left among equal
// digits. Equal costs keep their places' order, which is their values'.
// One read of the entries counts every digit at once (the counts of a
// digit do not change as the entries move), so that each digit after
// costs one pass over them, not two. Twelve-bit digits, or the caller's
// checks (no NaN, no sign, values rising) folded into the counting read,
// gain 4 % of the sort at most.
void SortByPlainBitsThroughScratch(SortEntry* first, SortEntry* last, SortEntry* scratch) {
  constexpr int kDigitBits = 11;
  constexpr int kBuckets = 1 << kDigitBits;
  constexpr int kDigits = (64 + kDigitBits - 1) / kDigitBits;
  const std::size_t n = static_cast<std::size_t>(last - first);
  std::uint64_t differ = 0;
  const std::uint64_t firstBits = PlainBits(first->key);
  // 48 KiB: counts of at most 2^31 entries.
  std::uint32_t counts[kDigits][kBuckets] = {};
  for (const SortEntry* e = first; e != last; ++e) {
    const std::uint64_t bits = PlainBits(e->key);
    differ |= bits ^ firstBits;
    for (int d = 0; d < kDigits; ++d) ++counts[d][(bits >> (d * kDigitBits)) & (kBuckets - 1)];
  }
  const int width = static_cast<int>(std::bit_width(differ));
  SortEntry* from = first;
  SortEntry* to = scratch;
  std::size_t start[kBuckets];
  for (int d = 0; d * kDigitBits < width; ++d) {
    const int shift = d * kDigitBits;
    const auto digitOf = [shift](const SortEntry& e) {
      return static_cast<std::size_t>((PlainBits(e.key) >> shift) & (kBuckets - 1));
    };
    // A digit all the costs share moves nothing.
    if (counts[d][digitOf(from[0])] == n) continue;
    std::size_t place = 0;
    for (int b = 0; b < kBuckets; ++b) {
      start[b] = place;
      place += counts[d][b];
    }
    for (std::size_t i = 0; i < n; ++i) to[start[digitOf(from[i])]++] = from[i];
    std::swap(from, to);
  }
  if (from != first) std::copy(from, from + n, first);
}

bool ValuesRise(const SortEntry* first, const SortEntry* last) {
  for (const SortEntry* e = first + 1; e < last; ++e)
    if (e[-1].value >= e->value) return false;
  return true;
}

}  // namespace

void SortByCostThenPlace(SortEntryArray& entries, SortEntryArray* scratch) {
  if (entries.count == 0) return;
  SortEntry* const first = &entries[0];
  SortEntry* const last = first + entries.count;
  // Costs as the reduction makes them are +0 or more: their bits are read
  // as they are.
  if (std::none_of(first, last, [](const SortEntry& e) { return std::isnan(e.key) || std::signbit(e.key); })) {
    if (scratch != nullptr && ValuesRise(first, last) && scratch->Reserve(entries.count)) {
      SortByPlainBitsThroughScratch(first, last, scratch->items);
      return;
    }
    SortByCostInBuckets<PlainBits>(first, last);
    return;
  }
  if (std::any_of(first, last, [](const SortEntry& e) { return std::isnan(e.key); })) {
    std::stable_sort(first, last, [](const SortEntry& a, const SortEntry& b) { return a.key < b.key; });
    return;
  }
  SortByCostInBuckets<OrderBits>(first, last);
}

}  // namespace engine
