/*
 * Computes how wide a constant-width line must be in world units at each end of a segment, and
 * which way it runs on screen. The base renderer's method only zeroes its outputs. The free
 * function projects each end, and a slightly moved copy of it, through the matrix.
 */
#include "engine/core/QImp.h"

#include <cmath>

#include "engine/core/EngMath.h"

namespace engine {

// Answers true so callers still draw, but with zero scales; null output pointers are left
// unwritten.
bool QImp::ProjectWidthScale(const MatrixRecord* /*projection*/, const double* /*segment*/,
                             const PointRecord* /*offsetDirection*/, double* scales,
                             PointRecord* screenDirection, QView* /*view*/) {
  if (scales != nullptr) scales[0] = scales[1] = 0.0;
  if (screenDirection != nullptr) *screenDirection = {0.0, 0.0, 1.0};
  return true;
}

bool QImpProjectWidthScale(const MatrixRecord& projection, const double* segment,
                           const PointRecord& offsetDirection, double* scales, PointRecord& screenDirection,
                           int tileCount) {
  // A move of kStep in world units that shifts the projection by 2e-7 gives a scale of 0.5.
  constexpr double kStep = 1e-7;
  PointRecord ends[2];
  for (int i = 0; i < 2; ++i) {
    const PointRecord end{segment[3 * i], segment[3 * i + 1], segment[3 * i + 2]};
    const PointRecord moved{end.x + kStep * offsetDirection.x, end.y + kStep * offsetDirection.y,
                            end.z + kStep * offsetDirection.z};
    PointRecord projectedMoved;
    MUtilProjectPoint(projection, end, ends[i]);
    MUtilProjectPoint(projection, moved, projectedMoved);
    scales[i] = 0.0;
    if (ends[i].z < 0.0 || projectedMoved.z < 0.0) continue;
    const double distance = std::hypot(projectedMoved.x - ends[i].x, projectedMoved.y - ends[i].y);
    if (distance >= 1e-16) scales[i] = kStep / distance;
  }
  if (tileCount >= 1) {
    scales[0] *= tileCount;
    scales[1] *= tileCount;
  }
  PointRecord direction{ends[1].x - ends[0].x, ends[1].y - ends[0].y, 0.0};
  const double squared = direction.x * direction.x + direction.y * direction.y;
  // Below 0.01 squared means under a tenth of a pixel: ends 0.05 apart give 0.0025 and false, with
  // the scales already written and screenDirection left unchanged.
  if (squared < 0.01) return false;
  const double length = std::sqrt(squared);
  screenDirection = {direction.x / length, direction.y / length, 0.0};
  return true;
}

}  // namespace engine
