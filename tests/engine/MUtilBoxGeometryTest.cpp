/*
 * Checks the engine's geometry helpers against hand-worked values. The helpers covered are vector
 * maths, curve sampling, axis-aligned boxes that carry an empty flag, distances, line–plane and
 * line–line intersections, and least-squares solving. Each test calls free functions and compares
 * their outputs with exact or tightly toleranced expectations. Outputs are often pre-filled with
 * marker values such as 9 or -1, so a test can tell which outputs a call writes and which it
 * leaves alone. The only shared state touched is the engine context's failure record and its
 * allocation statistics, which the memory test clears before and after each forced failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "MathTestSupport.h"
#include "engine/core/EngRuntime.h"

// A name of its own: test files are compiled together in batches.
namespace mutil_box_geometry_test {

using namespace engine;
using mathtest::PointNear;

// Used only to build a quarter-turn rotation about z in the box-transform test.
constexpr double kPi = 3.14159265358979323846;

// ---- points and vectors -----------------------------------------------------

TEST(OsUtilNormalize, ScalesToUnitLengthOrFallsBackToZ) {
  struct Case {
    PointRecord v, expected;
  };
  const Case cases[] = {
      {{3, 4, 0}, {0.6, 0.8, 0}},
      {{0, 0, -2}, {0, 0, -1}},
      {{0, 0, 0}, {0, 0, 1}},
      {{1e-9, 0, 0}, {0, 0, 1}},  // |v|² = 1e-18 counts as zero
      {{2e-8, 0, 0}, {1, 0, 0}},  // |v|² = 4e-16 does not
  };
  for (const Case& c : cases) {
    // Normalizes a copy so the failure message can still print the original input.
    PointRecord v = c.v;
    OsUtilNormalize(v);
    EXPECT_TRUE(PointNear(v, c.expected, 1e-15)) << c.v.x << " " << c.v.y << " " << c.v.z;
  }
}

TEST(VectorHelpers, AnglesAndParametersAtKnownPoints) {
  const PointRecord a{2, 0, 0}, b{0, 0, 0}, c{1, 1, 0};
  // The angle is taken at the middle point b: a - b = (2, 0, 0) and c - b = (1, 1, 0) meet at 45
  // degrees, so the cosine is sqrt(0.5) and its square is 0.5.
  EXPECT_NEAR(MUtilCosAngle(a, b, c), std::sqrt(0.5), 1e-15);
  EXPECT_NEAR(MUtilCosSquaredAngle(a, b, c), 0.5, 1e-15);
  // Straight on, a right turn, and back.
  EXPECT_NEAR(SegmentTurnCos({0, 0, 0}, {1, 0, 0}, {3, 0, 0}), 1.0, 1e-15);
  EXPECT_NEAR(SegmentTurnCos({0, 0, 0}, {1, 0, 0}, {1, 5, 0}), 0.0, 1e-15);
  EXPECT_NEAR(SegmentTurnCos({0, 0, 0}, {1, 0, 0}, {0, 0, 0}), -1.0, 1e-15);
  // The parameter is measured along the line from (1,0,0) to (3,0,0), which has length 2. x = 2.5
  // gives (2.5 - 1) / 2 = 0.75, and the y and z offsets play no part. x = -1 gives -1, because the
  // result is not clamped to the segment.
  EXPECT_NEAR(LineProjectionParam({1, 0, 0}, {3, 0, 0}, {2.5, 7, -1}), 0.75, 1e-15);
  EXPECT_NEAR(LineProjectionParam({1, 0, 0}, {3, 0, 0}, {-1, 7, -1}), -1.0, 1e-15);
  PointRecord cross;
  OsUtilCrossProduct({1, 0, 0}, {0, 1, 0}, cross);
  EXPECT_TRUE(PointNear(cross, {0, 0, 1}, 0));
  OsUtilCrossProduct({1, 2, 3}, {4, 5, 6}, cross);
  // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3), compared with zero tolerance.
  EXPECT_TRUE(PointNear(cross, {-3, 6, -3}, 0));
  EXPECT_EQ(MUtilDistance({1, 2, 3}, {4, 6, 3}), 5.0);
  EXPECT_EQ(MUtilDistanceSquared({1, 2, 3}, {4, 6, 3}), 25.0);
  EXPECT_EQ(MUtilLength({0, 3, 4}), 5.0);
  EXPECT_TRUE(MUtilIsNaN(std::nan("")));
  // Infinity is not NaN.
  EXPECT_FALSE(MUtilIsNaN(INFINITY));
}

TEST(MUtilCurvePoints, RunFromTheFirstToTheLastPointPulledToTheMiddle) {
  const PointRecord p0{0, 0, 0}, p1{1, 2, 0}, p2{2, 0, 0};
  PointRecord out[5];
  // A count of 4 over the range 0..1 writes count + 1 = 5 points, at t = 0, 0.25, 0.5, 0.75 and 1.
  MUtilCurvePoints(p0, p1, p2, 0.0, 1.0, 4, out);
  EXPECT_TRUE(PointNear(out[0], p0, 0));
  EXPECT_TRUE(PointNear(out[4], p2, 1e-15));
  // Control points (0.65, 1.3) and (1.35, 1.3): at t = 1/2 the curve is at
  // 3/8 of their sum plus 1/8 of the ends.
  EXPECT_TRUE(PointNear(out[2], {1.0, 0.975, 0}, 1e-15));
  PointRecord single;
  MUtilCurvePoint(p0, p1, p2, 0.5, single);
  // The single-point evaluator must match the sampled middle point bit for bit, with a tolerance
  // of 0.
  EXPECT_TRUE(PointNear(single, out[2], 0));

  PointRecord untouched[1] = {{9, 9, 9}};
  // A negative count writes nothing, so the marker point survives.
  MUtilCurvePoints(p0, p1, p2, 0.0, 1.0, -1, untouched);
  EXPECT_TRUE(PointNear(untouched[0], {9, 9, 9}, 0));
  // A count of 0 still writes one point, at the start parameter 0.25.
  MUtilCurvePoints(p0, p1, p2, 0.25, 1.0, 0, untouched);
  MUtilCurvePoint(p0, p1, p2, 0.25, single);
  EXPECT_TRUE(PointNear(untouched[0], single, 0));
}

// ---- boxes --------------------------------------------------------------

BoundsRecord Box(double x0, double y0, double z0, double x1, double y1, double z1) {
  // The last field is the empty flag, which is cleared here.
  return {x0, y0, z0, x1, y1, z1, 0};
}
// Flagged empty, with corners of 7 so the tests can see whether an empty input's corners are ever
// copied to an output.
BoundsRecord Empty() { return {7, 7, 7, 7, 7, 7, 1}; }

::testing::AssertionResult SameBox(const BoundsRecord& a, const BoundsRecord& b) {
  // Exact field-by-field equality, including the empty flag; there is no tolerance.
  if (a.minX == b.minX && a.minY == b.minY && a.minZ == b.minZ && a.maxX == b.maxX && a.maxY == b.maxY &&
      a.maxZ == b.maxZ && a.empty == b.empty)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.minX << "," << a.minY << "," << a.minZ << ")-(" << a.maxX << ","
                                       << a.maxY << "," << a.maxZ << ") empty " << a.empty;
}

TEST(Boxes, UnionAndIntersection) {
  // Each output starts as this sentinel, so any field a call leaves unwritten still reads -1.
  const BoundsRecord sentinel{-1, -1, -1, -1, -1, -1, 0};
  struct Case {
    BoundsRecord a, b, unionBox, overlap;
  };
  BoundsRecord emptyOnly = sentinel;
  emptyOnly.empty = 1;  // only the flag is written
  const Case cases[] = {
      {Box(0, 0, 0, 2, 2, 2), Box(1, 1, 1, 3, 3, 3), Box(0, 0, 0, 3, 3, 3), Box(1, 1, 1, 2, 2, 2)},
      {Box(0, 0, 0, 1, 1, 1), Box(2, 0, 0, 3, 1, 1), Box(0, 0, 0, 3, 1, 1), Empty()},  // disjoint
      {Empty(), Box(1, 2, 3, 4, 5, 6), Box(1, 2, 3, 4, 5, 6), emptyOnly},
      {Box(1, 2, 3, 4, 5, 6), Empty(), Box(1, 2, 3, 4, 5, 6), emptyOnly},
      {Empty(), Empty(), emptyOnly, emptyOnly},
  };
  for (const Case& c : cases) {
    // Reset before each call so the union result cannot leak into the intersection check.
    BoundsRecord out = sentinel;
    MUtilBoxUnion(c.a, c.b, out);
    EXPECT_TRUE(SameBox(out, c.unionBox));
    out = sentinel;
    MUtilBoxIntersect(c.a, c.b, out);
    // When both inputs are non-empty but disjoint, only the empty flag is checked.
    if (c.a.empty == 0 && c.b.empty == 0 && c.overlap.empty != 0)
      EXPECT_EQ(out.empty, 1);  // no overlap: the corners mean nothing
    else
      EXPECT_TRUE(SameBox(out, c.overlap));
  }
}

TEST(Boxes, OfPointsCornersAndTransform) {
  const PointRecord points[] = {{1, 5, -1}, {3, 2, 0}, {2, 4, 6}};
  BoundsRecord box;
  // Per-axis minima of the three points give (1, 2, -1) and maxima give (3, 5, 6).
  MUtilBoxOfPoints(3, points, box);
  EXPECT_TRUE(SameBox(box, Box(1, 2, -1, 3, 5, 6)));

  PointRecord corners[8];
  MUtilBoxCorners(box, corners);
  // The corner order is the four corners at min z, going (minX,minY), (minX,maxY), (maxX,maxY),
  // (maxX,minY), then the same four at max z.
  const PointRecord expected[8] = {{1, 2, -1}, {1, 5, -1}, {3, 5, -1}, {3, 2, -1},
                                   {1, 2, 6},  {1, 5, 6},  {3, 5, 6},  {3, 2, 6}};
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(PointNear(corners[i], expected[i], 0)) << i;

  MatrixRecord m;
  // This composes a quarter turn about z with unit scale, a translation of (10, 0, 0) and a null
  // last argument.
  MUtilComposeMatrix(0, 0, kPi / 2, {1, 1, 1}, {10, 0, 0}, nullptr, m);  // (x, y) -> (y, -x)
  BoundsRecord moved;
  MUtilTransformBox(box, m, moved);
  // The box spans x 1..3 and y 2..5. Mapping (x, y) to (y + 10, -x) gives new x in 12..15 and new
  // y in -3..-1.
  EXPECT_NEAR(moved.minX, 12, 1e-14);
  EXPECT_NEAR(moved.maxX, 15, 1e-14);
  EXPECT_NEAR(moved.minY, -3, 1e-14);
  EXPECT_NEAR(moved.maxY, -1, 1e-14);
  EXPECT_EQ(moved.empty, 0);

  BoundsRecord untouched = Box(9, 9, 9, 9, 9, 9);
  // Transforming an empty box leaves the output untouched.
  MUtilTransformBox(Empty(), m, untouched);
  EXPECT_TRUE(SameBox(untouched, Box(9, 9, 9, 9, 9, 9)));
  // Zero points give an empty box.
  MUtilBoxOfPoints(0, points, untouched);
  EXPECT_EQ(untouched.empty, 1);
}

TEST(Boxes, ToleranceAndHandlePoints) {
  const BoundsRecord box = Box(0, 0, 0, 3, 4, 0);  // diagonal 5
  // For this box with a diagonal of 5, the tolerance comes out as 7e-9.
  EXPECT_NEAR(MUtilBoxTolerance(box), 7e-9, 1e-24);
  struct Case {
    bool shrink, centre;
    double margin;
  };
  // The margin is 0.1 by default, 0.09 when shrunk, and 0 whenever the centre flag is set.
  const Case cases[] = {{false, false, 0.1}, {true, false, 0.09}, {true, true, 0.0}, {false, true, 0.0}};
  for (const Case& c : cases) {
    PointRecord h[6];
    MUtilBoxHandlePoints(box, h, c.shrink, c.centre);
    const double m = c.margin;
    // The six handles are the face centres around the box centre (1.5, 2, 0), pushed out by the
    // margin in the order -x, +x, -y, +y, -z, +z. Because the box is flat in z, the z handles sit
    // at ±m.
    const PointRecord expected[6] = {{-m, 2, 0}, {3 + m, 2, 0}, {1.5, -m, 0},
                                     {1.5, 4 + m, 0}, {1.5, 2, -m}, {1.5, 2, m}};
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(PointNear(h[i], expected[i], 1e-15)) << i << " margin " << m;
  }
}

// ---- distances and intersections ----------------------------------------------

TEST(MUtilPointSegmentDistanceSquared, ClampsToTheEnds) {
  const PointRecord a{0, 0, 0}, b{4, 0, 0};
  struct Case {
    PointRecord p;
    double distance, t;
  };
  // (1,2,0) projects to t = 0.25 at distance² 4. (-3,4,0) clamps to t = 0 and gives 9 + 16 = 25.
  // (7,0,4) clamps to t = 1 at (4,0,0) and also gives 9 + 16 = 25.
  const Case cases[] = {{{1, 2, 0}, 4, 0.25}, {{-3, 4, 0}, 25, 0}, {{7, 0, 4}, 25, 1}, {{2, 0, 0}, 0, 0.5}};
  for (const Case& c : cases) {
    // Preset to -5 so the check below proves t is written.
    double t = -5;
    EXPECT_DOUBLE_EQ(MUtilPointSegmentDistanceSquared(c.p, a, b, &t), c.distance);
    EXPECT_DOUBLE_EQ(t, c.t);
    // A null parameter pointer is accepted, and the squared distance is the same.
    EXPECT_DOUBLE_EQ(MUtilPointSegmentDistanceSquared(c.p, a, b, nullptr), c.distance);
  }
}

TEST(MUtilDistanceToInnerSegment, ShortensTheSegmentOrUsesItsMiddle) {
  double t = -1;
  // Segment 0..10 shortened to 1..9: a point beyond the end measures to 9.
  EXPECT_DOUBLE_EQ(MUtilDistanceToInnerSegment({10, 1, 0}, {0, 0, 0}, {10, 0, 0}, 1.0, t), 2.0);
  EXPECT_DOUBLE_EQ(t, 1.0);
  // A segment no longer than twice the margin measures to its middle.
  EXPECT_DOUBLE_EQ(MUtilDistanceToInnerSegment({0, 1, 0}, {0, 0, 0}, {2, 0, 0}, 1.0, t), 2.0);
  EXPECT_DOUBLE_EQ(t, 0.0);
  EXPECT_DOUBLE_EQ(MUtilPointLineDistanceSquared2D(0, 0, 2, 2, 0, 2), 2.0);
}

TEST(MUtilLinePlaneIntersect, AnswersSideOrParallel) {
  const PointRecord n{0, 0, 1}, q{0, 0, 5};
  struct Case {
    PointRecord p0, p1;
    int result;
    PointRecord out;
  };
  // The plane is z = 5 with normal +z. The first case returns 0 and the second returns 1, but both
  // still write the crossing point. The near-parallel case returns -1 and leaves the output as the
  // 9s.
  const Case cases[] = {
      {{1, 2, 0}, {1, 2, 1}, 0, {1, 2, 5}},           // the plane lies ahead
      {{1, 2, 8}, {1, 2, 9}, 1, {1, 2, 5}},           // behind the start
      {{0, 0, 0}, {1, 0, 0.0009}, -1, {9, 9, 9}},     // within 0.001 of parallel
  };
  for (const Case& c : cases) {
    PointRecord out{9, 9, 9};
    EXPECT_EQ(MUtilLinePlaneIntersect(c.p0, c.p1, n, q, out), c.result);
    EXPECT_TRUE(PointNear(out, c.out, 1e-12));
  }
  double t = 7;
  // A parallel line returns -1 and leaves t unchanged.
  EXPECT_EQ(MUtilLinePlaneParam({0, 0, 0}, {1, 0, 0}, n, q, t), -1);
  EXPECT_EQ(t, 7);
  // From z = 1 to z = 3, the plane at z = 5 lies at t = (5 - 1) / (3 - 1) = 2, in units of p1 -
  // p0.
  EXPECT_EQ(MUtilLinePlaneParam({0, 0, 1}, {0, 0, 3}, n, q, t), 0);
  EXPECT_DOUBLE_EQ(t, 2.0);
}

TEST(MUtilIntersectLines2D, RayAgainstSegmentInThePlane) {
  struct Case {
    PointRecord d1, p1, d2, p2;
    int result;
    PointRecord out;
  };
  // Case one: z is dropped, so the ray runs from the origin along +x and the segment runs from
  // (2,-1) to (2,1). They cross at (2,0). The behind-the-ray case returns -2 yet still writes the
  // crossing.
  const Case cases[] = {
      {{1, 0, 3}, {0, 0, 1}, {0, 2, 0}, {2, -1, 5}, 0, {2, 0, 0}},
      {{-1, 0, 0}, {0, 0, 0}, {0, 2, 0}, {2, -1, 0}, -2, {2, 0, 0}},   // behind the ray
      {{1, 0, 0}, {0, 0, 0}, {0, 2, 0}, {2, 1, 0}, -1, {9, 9, 9}},     // past the segment's end
      {{1, 0, 0}, {0, 0, 0}, {1, 0.05, 0}, {0, 1, 0}, -1, {9, 9, 9}},  // nearly parallel
      {{0, 1, 0}, {0, 0, 0}, {2, 0, 0}, {-1, 3, 0}, 0, {0, 3, 0}},     // vertical ray
  };
  // Taken by value because the call writes zero into the arguments' z, which the check below
  // relies on and which a const case could not receive.
  for (Case c : cases) {
    PointRecord out{9, 9, 9};
    EXPECT_EQ(MUtilIntersectLines2D(c.d1, c.p1, c.d2, c.p2, out), c.result);
    EXPECT_TRUE(PointNear(out, c.out, 1e-15));
    EXPECT_EQ(c.d1.z + c.p1.z + c.d2.z + c.p2.z, 0.0);  // the arguments are flattened
  }
}

TEST(MUtilClosestPointOnLine, FindsTheNearestPointOrRefusesParallelLines) {
  PointRecord out{9, 9, 9};
  // The answer (5, 1, 0) lies on the line through (5,1,3) along z, at its closest approach to the
  // x axis.
  EXPECT_EQ(MUtilClosestPointOnLine({0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {5, 1, 3}, out), 0);
  EXPECT_TRUE(PointNear(out, {5, 1, 0}, 1e-14));
  out = {9, 9, 9};
  // A direction only 0.05 off parallel returns -1 and leaves the output untouched.
  EXPECT_EQ(MUtilClosestPointOnLine({0, 0, 0}, {1, 0, 0}, {1, 0.05, 0}, {5, 1, 3}, out), -1);
  EXPECT_TRUE(PointNear(out, {9, 9, 9}, 0));
}

// ---- solving ------------------------------------------------------------------

TEST(MUtilSolveLeastSquares, FitsOverdeterminedSystems) {
  // One unknown against four values: their mean.
  const double ones[4] = {1, 1, 1, 1};
  // With a single column of ones the fit is the mean: (1+2+3+6)/4 = 3.
  const double values[4] = {1, 2, 3, 6};
  double mean = 0;
  ASSERT_TRUE(MUtilSolveLeastSquares(1, 4, ones, values, &mean));
  EXPECT_NEAR(mean, 3.0, 1e-15);
  // A line through exact samples y = 2 x - 1 (columns x and 1).
  const double columns[10] = {0, 1, 2, 3, 4, 1, 1, 1, 1, 1};
  const double samples[5] = {-1, 1, 3, 5, 7};
  double line[2] = {};
  // line[0] is the slope, 2, and line[1] is the intercept, -1.
  ASSERT_TRUE(MUtilSolveLeastSquares(2, 5, columns, samples, line));
  EXPECT_NEAR(line[0], 2.0, 1e-14);
  EXPECT_NEAR(line[1], -1.0, 1e-14);
}

TEST(MUtilSolveLeastSquares, LargeSystemWithoutMemoryRecordsTheFailure) {
  // 5 x 5 needs working storage beyond the 16 values kept at hand.
  double columns[25] = {};
  // The diagonal holds 1..5 and the right-hand side is 1..5, so every unknown is 1.
  for (int i = 0; i < 5; ++i) columns[i * 5 + i] = i + 1;
  const double rhs[5] = {1, 2, 3, 4, 5};
  double x[5] = {};
  // Cleared first so the check after the solve reflects this call alone.
  EngContext().ClearFailure();
  ASSERT_TRUE(MUtilSolveLeastSquares(5, 5, columns, rhs, x));
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(x[i], 1.0, 1e-15);
  EXPECT_EQ(EngContext().failState, kEngFailNone);
  // Fails the first allocation, then the second, and expects an out-of-memory failure each time.
  for (long nth : {1L, 2L}) {
    EngAllocFailureScope fail(nth);
    const long freesBefore = EngAllocationStats().frees;
    EXPECT_FALSE(MUtilSolveLeastSquares(5, 5, columns, rhs, x));
    EXPECT_EQ(EngContext().failState, kEngFailFailed);
    EXPECT_EQ(EngContext().failReason, kEngReasonOutOfMemory);
    EXPECT_EQ(EngAllocationStats().frees - freesBefore, 1);  // the block it got is given back
    // Cleared so the next iteration and later tests start without a recorded failure.
    EngContext().ClearFailure();
  }
}

// A system factored once answers each right-hand side exactly as solving
// it afresh does, whatever was factored before.
TEST(MUtilSolveLeastSquares, FactoredOnceSolvesEachRightHandSideAsAfresh) {
  struct Case {
    const char* what;
    int n, m;
    // Sixteen slots fit up to a 4 x 4 system, stored column by column as n columns of m values.
    double columns[16];
  };
  const Case cases[] = {
      {"a turned and stretched 3 x 3", 3, 3, {2, 0.5, -1, 0.25, 3, 0.75, -0.5, 1, 4}},
      {"a projection's columns with a depth direction", 3, 3, {10, 0, 0.6, 0, 10, 0, 0.3, 0.2, 0.8}},
      {"two columns of four values", 2, 4, {1, 2, 3, 4, -1, 0.5, 2, 0}},
      {"a 4 x 4", 4, 4, {4, 1, 0, 0.5, 1, 3, 0.25, 0, 0, 0.25, 2, 1, 0.5, 0, 1, 5}},
      {"one column", 1, 3, {3, -4, 12}},
  };
  // Only the first m entries of each row are used; the rows include zeros and widely differing
  // magnitudes.
  const double rhs[][4] = {{1, 2, 3, 4}, {-0.3, 7.25, 1e-3, 2}, {1e6, -1e-6, 0, 1}, {0, 0, 0, 0}};
  // One factor object is reused across all cases, so each factoring must fully replace the
  // previous one.
  LeastSquaresFactors factors;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MUtilFactorLeastSquares(c.n, c.m, c.columns, factors);
    for (const auto& b : rhs) {
      double afresh[4] = {}, factored[4] = {};
      ASSERT_TRUE(MUtilSolveLeastSquares(c.n, c.m, c.columns, b, afresh));
      MUtilSolveFactored(factors, b, factored);
      // memcmp demands bitwise equality, not just closeness; unused trailing entries stay zero in
      // both arrays.
      EXPECT_EQ(std::memcmp(afresh, factored, sizeof afresh), 0) << b[0] << " " << b[1];
      // And it is the least-squares answer: the residual is square to
      // every column.
      for (int i = 0; i < c.n; ++i) {
        double dot = 0, scale = 0;
        for (int k = 0; k < c.m; ++k) {
          double fitted = 0;
          for (int j = 0; j < c.n; ++j) fitted += c.columns[j * c.m + k] * factored[j];
          dot += c.columns[i * c.m + k] * (b[k] - fitted);
          // This sums the magnitudes of the column–right-hand-side products, giving the residual
          // check a relative tolerance.
          scale += std::fabs(c.columns[i * c.m + k] * b[k]);
        }
        EXPECT_NEAR(dot, 0.0, 1e-9 * (1 + scale)) << "column " << i;
      }
    }
  }
}

TEST(MUtilSolve, BasisAndTriangleCoordinates) {
  const PointRecord points[3] = {{1, 1, 1}, {0, 0, 0}, {1, 1, 0}};
  double c[3] = {};
  // c0 x + c1 y + c2 (P0 - P1) = P0 - q with q = (-3, -4, -2): c = (1, 2, 3).
  MUtilSolveInBasis3({1, 0, 0}, {0, 1, 0}, 0, 1, {-3, -4, -2}, points, c);
  EXPECT_NEAR(c[0], 1, 1e-14);
  EXPECT_NEAR(c[1], 2, 1e-14);
  EXPECT_NEAR(c[2], 3, 1e-14);
  double s = 0, t = 0;
  // In the triangle's plane, (2,1) = (1,0) + s(2,0) + t(0,4), so s = 0.5 and t = 0.25. The point's
  // height of 5 does not change them.
  MUtilTriangleCoords({1, 0, 0}, {3, 0, 0}, {1, 4, 0}, {2, 1, 5}, s, t);
  EXPECT_NEAR(s, 0.5, 1e-15);
  EXPECT_NEAR(t, 0.25, 1e-15);
}

}  // namespace mutil_box_geometry_test
