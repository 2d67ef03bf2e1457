/*
 * Tests placement values against kFarthestPlacement and pulls finite values back inside it.
 */
#include "page/stored/PlacementBound.h"

#include <algorithm>
#include <cmath>

namespace page {

bool PlacementValueHolds(double value) { return std::isfinite(value) && std::fabs(value) <= kFarthestPlacement; }

// For example, 2e7 becomes 1e7 and -3e7 becomes -1e7.
double HoldPlacementValue(double value) { return std::clamp(value, -kFarthestPlacement, kFarthestPlacement); }

// The angle needs only to be finite; it has no bound.
bool PlacementHolds(const PropSCVal& P) {
  return PlacementValueHolds(P.x) && PlacementValueHolds(P.y) && PlacementValueHolds(P.width) &&
         PlacementValueHolds(P.height) && PlacementValueHolds(P.margin) && std::isfinite(P.angle);
}

}  // namespace page
