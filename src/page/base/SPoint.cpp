/*
 * Bounds helpers for point lists: a box starts at one point and grows to take in each further
 * point.
 */
#include "page/base/SPoint.h"

#include <algorithm>

#include "page/base/PnFatal.h"

namespace page {

void ExtendBounds(SPoint& min, SPoint& max, const SPoint& point) {
  min.x = std::min(min.x, point.x);
  min.y = std::min(min.y, point.y);
  max.x = std::max(max.x, point.x);
  max.y = std::max(max.y, point.y);
}

void BoundsOfPoints(SPoint& min, SPoint& max, std::span<const SPoint> points) {
  PN_FATAL_IF(points.empty(), "PnGlobal", 485);
  // Both corners start at the first point rather than at zero, so a box far from the origin does
  // not stretch back to it.
  min = max = points.front();
  for (const SPoint& p : points.subspan(1)) ExtendBounds(min, max, p);
}

}  // namespace page
