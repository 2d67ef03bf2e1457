/*
 * Small plane-geometry helpers on SPoint. They test whether a point is near a segment, give the
 * half extents of a turned box, snap an angle to multiples of pi / n, and clip a segment to a
 * horizontal band of rows for its x span.
 */
#include "imaging/Geometry2D.h"

#include <algorithm>
#include <cmath>

namespace imaging {
namespace {
constexpr double kPi = 3.14159265358979;
constexpr double kShortestSegment = 1e-6;
}  // namespace

bool PnUtilIsNearSegment(const SPoint& a, const SPoint& b, const SPoint& q, double tolerance) {
  SPoint v = b - a;
  const SPoint w = q - a;
  const double length = v.Length();
  // A segment shorter than this is treated as a point, so only the end distances count.
  if (length >= kShortestSegment) {
    v = v * (1.0 / length);
    const double along = w.Dot(v);
    // Only a projection landing on the segment uses the perpendicular distance: a=(0,0), b=(10,0),
    // q=(5,3) and tolerance 4 give along 5, distance 3, true.
    if (along >= 0 && along <= length) return (v * along - w).Length() < tolerance;
  }
  return q.Distance(a) < tolerance || q.Distance(b) < tolerance;
}

// Example: hw 2, hh 1, angle pi/2 give cos 0 and sin 1, so half width 1 and half height 2.
void PnUtilRotatedHalfExtent(double hw, double hh, double angle, double& outHalfWidth, double& outHalfHeight) {
  const double c = std::cos(angle), s = std::sin(angle);
  // The two corner vectors (hw, hh) and (hw, −hh) give the widest reach.
  const double corners[2][2] = {{hw, hh}, {hw, -hh}};
  outHalfWidth = outHalfHeight = 0;
  for (const auto& corner : corners) {
    outHalfWidth = std::max(outHalfWidth, std::fabs(corner[0] * c - corner[1] * s));
    outHalfHeight = std::max(outHalfHeight, std::fabs(corner[0] * s + corner[1] * c));
  }
}

double PnUtilSnapAngle(double angle, int n) {
  if (n < 1) return angle;
  const double step = kPi / n;
  const double q = angle / step;
  // Rounds half away from zero; with n 4, angle 0.9 gives q about 1.15, k 1, pi/4.
  double k = q > 0 ? std::trunc(q + 0.5) : std::trunc(q - 0.5);
  // Maps -pi to pi, so both directions of the straight-back angle answer the same.
  if (k == -n) k = n;
  return step * k;
}

std::optional<XSpan> PnUtilSegmentInRows(const SPoint& a, const SPoint& b, double lo, double hi) {
  // The segment's parameters (a at 0, b at 1) where its y lies in the band.
  double t0 = 0, t1 = 1;
  // A level segment lies wholly inside or wholly outside the band.
  if (std::fabs(b.y - a.y) < 1e-12) {
    if (a.y < lo || a.y > hi) return std::nullopt;
  } else {
    // Example: a=(0,0), b=(10,10), band 2 to 4 gives t from 0.2 to 0.4, so x from 2 to 4.
    const double p = (lo - a.y) / (b.y - a.y), q = (hi - a.y) / (b.y - a.y);
    t0 = std::max(t0, std::min(p, q)), t1 = std::min(t1, std::max(p, q));
    if (t0 > t1) return std::nullopt;
  }
  const double x0 = a.x + (b.x - a.x) * t0, x1 = a.x + (b.x - a.x) * t1;
  return XSpan{std::min(x0, x1), std::max(x0, x1)};
}

}  // namespace imaging
