/*
 * Computes, for a list of box records, how each should move or scale so the boxes line up, spread
 * out or match in size along one axis. Each Compute picks a helper and an Axis. The Axis's member
 * pointers name the min, max, result and other-result fields, so one routine serves both
 * directions. Align and distribute helpers write offsets into dx or dy, while MatchLargest writes
 * scale factors into those same fields. The distribute helpers also reorder the vector in place.
 */
#include "page/base/SAlignRect.h"

#include <algorithm>

namespace page {
namespace {

// One axis of a record: its box edges and its result along that axis.
struct Axis {
  double SAlignInfo::*min;
  double SAlignInfo::*max;
  double SAlignInfo::*result;
  double SAlignInfo::*other;  // the result along the other axis
};

constexpr Axis kVertical{&SAlignInfo::minY, &SAlignInfo::maxY, &SAlignInfo::dy, &SAlignInfo::dx};
constexpr Axis kHorizontal{&SAlignInfo::minX, &SAlignInfo::maxX, &SAlignInfo::dx, &SAlignInfo::dy};

double Centre(const SAlignInfo& r, const Axis& a) { return (r.*a.min + r.*a.max) / 2.0; }

// Every record moves so that `edge(record)` becomes `target`.
template <typename Edge>
void AlignTo(std::vector<SAlignInfo>& items, const Axis& a, double target, Edge edge) {
  for (SAlignInfo& r : items) {
    // Zeroing the other axis's offset keeps each record moving only along the aligned axis.
    r.*a.other = 0.0;
    r.*a.result = target - edge(r);
  }
}

void AlignMin(std::vector<SAlignInfo>& items, const Axis& a) {
  if (items.empty()) return;
  // The minimum starts from the first record rather than a sentinel. For example, mins 10, 4 and 7
  // give target 4 and offsets -6, 0 and -3.
  double target = items.front().*a.min;
  for (const SAlignInfo& r : items) target = std::min(target, r.*a.min);
  AlignTo(items, a, target, [&](const SAlignInfo& r) { return r.*a.min; });
}

void AlignMax(std::vector<SAlignInfo>& items, const Axis& a) {
  if (items.empty()) return;
  double target = items.front().*a.max;
  for (const SAlignInfo& r : items) target = std::max(target, r.*a.max);
  AlignTo(items, a, target, [&](const SAlignInfo& r) { return r.*a.max; });
}

void AlignCentre(std::vector<SAlignInfo>& items, const Axis& a) {
  if (items.empty()) return;
  double sum = 0.0;
  for (const SAlignInfo& r : items) sum += Centre(r, a);
  // The target is the mean of the centres: centres 0, 10 and 20 give 10, and offsets 10, 0 and
  // -10.
  const double target = sum / static_cast<double>(items.size());
  AlignTo(items, a, target, [&](const SAlignInfo& r) { return Centre(r, a); });
}

// Ascending by the sum of the edges; equal sums keep their list order.
void SortAlong(std::vector<SAlignInfo>& items, const Axis& a) {
  std::stable_sort(items.begin(), items.end(), [&](const SAlignInfo& l, const SAlignInfo& r) {
    // The sum of the two edges is twice the centre, so this orders the records by centre.
    return l.*a.min + l.*a.max < r.*a.min + r.*a.max;
  });
}

void DistributeCentres(std::vector<SAlignInfo>& items, const Axis& a) {
  SortAlong(items, a);
  const std::size_t n = items.size();
  // With fewer than three records nothing lies between the ends, though the sort has already
  // reordered them. The first and last records' results are never written here.
  if (n < 3) return;
  const double first = Centre(items.front(), a);
  const double span = Centre(items.back(), a) - first;
  for (std::size_t k = 1; k + 1 < n; ++k) {
    SAlignInfo& r = items[k];
    // With centres 0, 3, 4 and 30 (n = 4), the span is 30. The two middle records aim at 10 and 20
    // and get offsets 7 and 16.
    r.*a.result = first + span * static_cast<double>(k) / static_cast<double>(n - 1) - Centre(r, a);
    r.*a.other = 0.0;
  }
}

void DistributeGaps(std::vector<SAlignInfo>& items, const Axis& a) {
  SortAlong(items, a);
  const std::size_t n = items.size();
  if (n < 3) return;
  double total = 0.0;
  // Overlapping neighbours add negative gaps here, so the even gap can come out negative.
  for (std::size_t k = 0; k + 1 < n; ++k) total += items[k + 1].*a.min - items[k].*a.max;
  const double gap = total / static_cast<double>(n - 1);
  double pos = items.front().*a.max;
  for (std::size_t k = 1; k + 1 < n; ++k) {
    SAlignInfo& r = items[k];
    pos += gap;
    r.*a.result = pos - r.*a.min;
    r.*a.other = 0.0;
    // Boxes [0,10], [12,16], [20,30] and [39,49] have a total gap of 15, so the even gap is 5. The
    // second box moves 3 and the third moves 4, ending at 34, which leaves a gap of 5 before the
    // last box too.
    pos += r.*a.max - r.*a.min;
  }
}

// Every unit grows to the largest extent along the axis; the other factor
// stays 1.
void MatchLargest(std::vector<SAlignInfo>& items, const Axis& a) {
  double largest = 0.0;
  for (const SAlignInfo& r : items) largest = std::max(largest, r.*a.max - r.*a.min);
  for (SAlignInfo& r : items) {
    r.*a.other = 1.0;
    // Extents of 2 and 5 give factors of 2.5 and 1.
    r.*a.result = largest / (r.*a.max - r.*a.min);
  }
}

}  // namespace

void SAlignUp::Compute(std::vector<SAlignInfo>& items) { AlignMin(items, kVertical); }
void SAlignUD::Compute(std::vector<SAlignInfo>& items) { AlignCentre(items, kVertical); }
void SAlignDown::Compute(std::vector<SAlignInfo>& items) { AlignMax(items, kVertical); }
void SAlignR::Compute(std::vector<SAlignInfo>& items) { AlignMax(items, kHorizontal); }
void SAlignLR::Compute(std::vector<SAlignInfo>& items) { AlignCentre(items, kHorizontal); }
void SAlignL::Compute(std::vector<SAlignInfo>& items) { AlignMin(items, kHorizontal); }
void SAlignUDDist::Compute(std::vector<SAlignInfo>& items) { DistributeCentres(items, kVertical); }
void SAlignLRDist::Compute(std::vector<SAlignInfo>& items) { DistributeCentres(items, kHorizontal); }
void SAlignUDGap::Compute(std::vector<SAlignInfo>& items) { DistributeGaps(items, kVertical); }
void SAlignLRGap::Compute(std::vector<SAlignInfo>& items) { DistributeGaps(items, kHorizontal); }
void SAlignHeight::Compute(std::vector<SAlignInfo>& items) { MatchLargest(items, kVertical); }
void SAlignWidth::Compute(std::vector<SAlignInfo>& items) { MatchLargest(items, kHorizontal); }

}  // namespace page
