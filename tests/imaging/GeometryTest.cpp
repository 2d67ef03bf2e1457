/*
 * Table-driven tests of the 2D helpers: nearness to a segment, the bounding half-extent of a
 * turned rectangle, angle snapping, clipping a segment to a band of rows, and SPoint's normalise,
 * rotate and angle methods. Each table lists its inputs with the expected answer, and SCOPED_TRACE
 * names the case that fails.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "imaging/Geometry2D.h"
#include "imaging/SPoint.h"

namespace {

using imaging::SPoint;

constexpr double kPi = 3.14159265358979;

TEST(IsNearSegment, MeasuresToTheSegmentOrItsNearerEnd) {
  struct Case {
    const char* what;
    SPoint a, b, q;
    double tolerance;
    bool near;
  } const cases[] = {
      {"beside the middle", {0, 0}, {10, 0}, {5, 1.9}, 2, true},
      {"too far beside the middle", {0, 0}, {10, 0}, {5, 2.1}, 2, false},
      {"exactly at the tolerance is not near", {0, 0}, {10, 0}, {5, 2}, 2, false},
      {"foot past the end, near the end", {0, 0}, {10, 0}, {11, 1}, 2, true},
      {"foot past the end, beside but beyond", {0, 0}, {10, 0}, {12, 0.5}, 2, false},
      {"foot before the start", {0, 0}, {10, 0}, {-1.5, 0}, 2, true},
      {"diagonal segment", {0, 0}, {10, 10}, {6, 4}, 1.5, true},
      {"diagonal segment, far", {0, 0}, {10, 10}, {8, 2}, 1.5, false},
      {"reversed segment", {10, 10}, {0, 0}, {6, 4}, 1.5, true},
      {"a = b acts as a point near", {3, 3}, {3, 3}, {4, 4}, 1.5, true},
      {"a = b acts as a point far", {3, 3}, {3, 3}, {5, 3}, 1.5, false},
      {"segment shorter than 1e-6 acts as its ends", {0, 0}, {1e-7, 0}, {0, 0.9}, 1, true},
  };
  // Some worked cases. (11, 1) is √2 ≈ 1.41 from the end (10, 0), so it is within 2. (12, 0.5) is
  // about 2.06 away, so it is not. (6, 4) is |6 − 4|/√2 ≈ 1.41 from the diagonal, which is within
  // 1.5. A distance equal to the tolerance fails, so the test is strict.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(imaging::PnUtilIsNearSegment(c.a, c.b, c.q, c.tolerance), c.near);
  }
}

TEST(RotatedHalfExtent, GivesTheBoxAroundTheTurnedRectangle) {
  struct Case {
    double hw, hh, angle, width, height;
  } const cases[] = {
      {10, 4, 0, 10, 4},
      {10, 4, kPi / 2, 4, 10},
      {10, 4, kPi, 10, 4},
      {10, 4, -kPi / 2, 4, 10},
      {10, 10, kPi / 4, 10 * std::sqrt(2.0), 10 * std::sqrt(2.0)},
      // 30 degrees: |hw·c| + |hh·s| and |hw·s| + |hh·c|.
      {6, 2, kPi / 6, 6 * std::cos(kPi / 6) + 2 * 0.5, 6 * 0.5 + 2 * std::cos(kPi / 6)},
      {6, 2, -kPi / 6, 6 * std::cos(kPi / 6) + 2 * 0.5, 6 * 0.5 + 2 * std::cos(kPi / 6)},
  };
  // For half extents 6 by 2 at 30 degrees, the box is 6·0.866 + 2·0.5 ≈ 6.20 wide and 6·0.5 +
  // 2·0.866 ≈ 4.73 high; the sign of the angle does not change it.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hw << " x " << c.hh << " at " << c.angle);
    // Starting both outputs at -1 shows that the call writes each of them.
    double w = -1, h = -1;
    imaging::PnUtilRotatedHalfExtent(c.hw, c.hh, c.angle, w, h);
    EXPECT_NEAR(w, c.width, 1e-9);
    EXPECT_NEAR(h, c.height, 1e-9);
  }
}

TEST(SnapAngle, RoundsToTheNearestStepAndKeepsPlusPi) {
  struct Case {
    double angle;
    int n;
    double snapped;
  } const cases[] = {
      {0.27, 12, kPi / 12},
      {0.1, 12, 0},
      {-0.27, 12, -kPi / 12},
      {-3.1, 12, kPi},          // −π comes back as +π
      {3.1, 12, kPi},
      {kPi / 24, 12, kPi / 12},  // a half step rounds away from zero
      {-kPi / 24, 12, -kPi / 12},
      {1.0, 4, kPi / 4},
      {-kPi, 4, kPi},
      {-2.0, 4, -3 * kPi / 4},
      {0.7, 0, 0.7},  // no steps to snap to
  };
  // Steps are π/n. With n = 12, 0.27 is about 1.03 steps and rounds to one step, and 0.1 is about
  // 0.38 steps and rounds to none. -3.1 is about -11.84 steps and rounds to -12, which is -π and
  // is returned as +π. With n = 4, -2.0 is about -2.55 steps and rounds to -3.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.angle << " by pi/" << c.n);
    EXPECT_NEAR(imaging::PnUtilSnapAngle(c.angle, c.n), c.snapped, 1e-12);
  }
}

// The x span of a segment's part in a band of rows: cut where it crosses
// the band's edges (either way along), whole when inside, none outside; a
// level segment whole or not at all.
TEST(SegmentInRows, CutsTheSegmentToTheBand) {
  struct Case {
    const char* what;
    SPoint a, b;
    double lo, hi;
    bool any;
    double from, to;
  } const cases[] = {
      {"inside the band", {2, 3}, {8, 7}, 0, 10, true, 2, 8},
      {"across the band, down", {0, 0}, {20, 20}, 5, 10, true, 5, 10},
      {"across the band, up", {20, 20}, {0, 0}, 5, 10, true, 5, 10},
      {"across the band, going left", {20, 0}, {0, 20}, 5, 10, true, 10, 15},
      {"from inside out past the bottom", {4, 8}, {4, 30}, 0, 10, true, 4, 4},
      {"steep, cut at both edges", {0, -10}, {3, 20}, 0, 10, true, 1, 2},
      {"above the band", {0, -5}, {10, -1}, 0, 10, false, 0, 0},
      {"below the band", {0, 11}, {10, 40}, 0, 10, false, 0, 0},
      {"touching the top edge", {0, -4}, {8, 0}, 0, 10, true, 8, 8},
      {"touching the bottom edge", {6, 10}, {9, 13}, 0, 10, true, 6, 6},
      {"level inside: its whole length", {9, 4}, {-3, 4}, 0, 10, true, -3, 9},
      {"level on an edge", {1, 10}, {5, 10}, 0, 10, true, 1, 5},
      {"level outside", {1, 10.5}, {5, 10.5}, 0, 10, false, 0, 0},
      {"nearly level counts as level", {0, 5}, {100, 5 + 1e-13}, 0, 10, true, 0, 100},
      {"a point inside", {3, 3}, {3, 3}, 0, 10, true, 3, 3},
      {"a point outside", {3, -3}, {3, -3}, 0, 10, false, 0, 0},
  };
  // Each span runs from the smaller x to the larger. The segment (20, 0) to (0, 20) meets row 5 at
  // x = 15 and row 10 at x = 10, giving 10 to 15. The steep case meets rows 0 and 10 at x = 1 and
  // x = 2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto span = imaging::PnUtilSegmentInRows(c.a, c.b, c.lo, c.hi);
    // The optional is empty only when no part of the segment lies in the band, with the band's
    // edges counted as inside.
    ASSERT_EQ(span.has_value(), c.any);
    if (!span) continue;
    EXPECT_NEAR(span->from, c.from, 1e-9);
    EXPECT_NEAR(span->to, c.to, 1e-9);
  }
}

TEST(SPoint, NormalizesRotatesAndMeasuresAngles) {
  SPoint tiny{1e-7, -1e-7};
  tiny.Normalize();
  // A vector too short to normalise comes back as the unit x vector.
  EXPECT_EQ(tiny, (SPoint{1, 0}));
  SPoint v{3, 4};
  v.Normalize();
  EXPECT_NEAR(v.x, 0.6, 1e-12);
  EXPECT_NEAR(v.y, 0.8, 1e-12);

  SPoint r{1, 0};
  r.Rotate(kPi / 2);  // counter-clockwise in the x-right, y-up sense
  EXPECT_NEAR(r.x, 0, 1e-12);
  EXPECT_NEAR(r.y, 1, 1e-12);
  SPoint about{3, 2};
  // Turning (3, 2) half a turn about (2, 2) lands on (1, 2).
  about.RotateAbout(kPi, SPoint{2, 2});
  EXPECT_NEAR(about.x, 1, 1e-12);
  EXPECT_NEAR(about.y, 2, 1e-12);

  EXPECT_NEAR((SPoint{1, 0}).AngleTo(SPoint{0, 1}), kPi / 2, 1e-12);
  EXPECT_NEAR((SPoint{1, 0}).AngleTo(SPoint{0, -1}), -kPi / 2, 1e-12);
  EXPECT_NEAR((SPoint{2, 2}).AngleTo(SPoint{5, 5}), 0, 1e-7);  // same direction: no NaN from rounding
}

}  // namespace
