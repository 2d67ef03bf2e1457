/*
 * Point-to-segment and point-to-line distances, line–plane and 2D line intersections, and the
 * closest point between two lines, all built on a least-squares solver. The solver factors the
 * column-major system with Gram–Schmidt into orthonormal columns Q and an upper-triangular R, then
 * solves by back-substitution. Systems of up to 16 values use the fixed LeastSquaresFactors
 * storage; larger ones allocate through EngAllocArray. The closest-point, basis and triangle
 * helpers all pass their systems to MUtilSolveLeastSquares.
 */
#include <cmath>

#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/MUtilInternal.h"

namespace engine {

using detail::Add;
using detail::Dot;
using detail::Mul;
using detail::Sub;

double MUtilPointSegmentDistanceSquared(const PointRecord& p, const PointRecord& a, const PointRecord& b,
                                        double* t) {
  const PointRecord d = Sub(b, a);
  // s is the parameter of p's projection onto a→b. It is clamped to [0, 1], so ends beyond the
  // segment snap to a or b: with a = (0,0,0), b = (10,0,0) and p = (15,3,0), s is 1.5, which
  // becomes 1, and the result is 34.
  double s = Dot(d, Sub(p, a)) / Dot(d, d);
  PointRecord nearest;
  if (s > 1.0) {
    s = 1.0;
    nearest = b;
  } else if (s < 0.0) {
    s = 0.0;
    nearest = a;
  } else {
    nearest = Add(a, Mul(d, s));
  }
  if (t != nullptr) *t = s;
  return MUtilDistanceSquared(p, nearest);
}

double MUtilDistanceToInnerSegment(const PointRecord& p, const PointRecord& a, const PointRecord& b,
                                   double margin, double& t) {
  // t comes from the whole segment, but the distance is measured to the segment with margin cut
  // from each end. Length 10 with margin 2 keeps 2..8, and a segment no longer than 2 × margin
  // reduces to its midpoint.
  MUtilPointSegmentDistanceSquared(p, a, b, &t);
  const PointRecord d = Sub(b, a);
  const double length = MUtilLength(d);
  if (length <= 2.0 * margin) return MUtilDistanceSquared(p, Add(a, Mul(d, 0.5)));
  const PointRecord shift = Mul(d, margin / length);
  return MUtilPointSegmentDistanceSquared(p, Add(a, shift), Sub(b, shift), nullptr);
}

double MUtilPointLineDistanceSquared2D(double ax, double ay, double bx, double by, double px, double py) {
  const double dx = bx - ax, dy = by - ay;
  const double cross = dx * (py - ay) - dy * (px - ax);
  // The squared distance to the infinite line is the squared cross product divided by the squared
  // length. For a = (0,0), b = (2,0) and p = (1,3), that is 36 / 4 = 9.
  return cross * cross / (dx * dx + dy * dy);
}

int MUtilLinePlaneIntersect(const PointRecord& p0, const PointRecord& p1, const PointRecord& n,
                            const PointRecord& q, PointRecord& out) {
  PointRecord d = Sub(p1, p0);
  OsUtilNormalize(d);
  const double along = Dot(n, d);
  // The direction is unit length, so this rejects lines whose direction makes a product below
  // 0.001 with n. Nothing is written to out in that case.
  if (std::fabs(along) < 0.001) return -1;
  const double t = -Dot(Sub(p0, q), n) / along;
  out = Add(p0, Mul(d, t));
  // The return value is 0 when the hit lies ahead of p0 and 1 when it lies at or behind it; out is
  // written in both cases.
  return t > 0.0 ? 0 : 1;
}

int MUtilLinePlaneParam(const PointRecord& p0, const PointRecord& p1, const PointRecord& n, const PointRecord& q,
                        double& t) {
  const double g = Dot(Sub(p1, p0), n);
  if (g == 0.0) return -1;
  // t counts in units of p1 − p0, with 0 at p0 and 1 at p1. Only an exactly parallel line returns
  // −1, and in that case t is left untouched.
  t = -Dot(Sub(p0, q), n) / g;
  return 0;
}

int MUtilIntersectLines2D(PointRecord& d1, PointRecord& p1, PointRecord& d2, PointRecord& p2, PointRecord& out) {
  // The caller's four vectors are flattened in place to z = 0.
  d1.z = p1.z = d2.z = p2.z = 0.0;
  const double d = Dot(d1, d2);
  if (d * d / (Dot(d1, d1) * Dot(d2, d2)) > 0.992) return -1;  // within about 5 degrees
  const double o = (d1.y * (p2.x - p1.x) - d1.x * (p2.y - p1.y)) / (d1.x * d2.y - d2.x * d1.y);
  // o is the parameter along the second line, so only hits within p2..p2 + d2 are accepted.
  if (o < 0.0 || o > 1.0) return -1;
  const double r =
      std::fabs(d1.x) < 1e-8 ? (p2.y + o * d2.y - p1.y) / d1.y : (p2.x + o * d2.x - p1.x) / d1.x;
  out = Add(p2, Mul(d2, o));
  // r is the parameter along the first line. A hit at or behind p1 gives −2, but out is still
  // written.
  return r <= 0.0 ? -2 : 0;
}

int MUtilClosestPointOnLine(const PointRecord& a, const PointRecord& b, const PointRecord& d,
                            const PointRecord& q, PointRecord& out) {
  const PointRecord e = Sub(b, a);
  const double ed = Dot(e, d);
  // This uses the same roughly 5-degree parallel test as MUtilIntersectLines2D.
  if (ed * ed / (Dot(e, e) * Dot(d, d)) > 0.992) return -1;
  // q + s d - (a + t e) as small as can be: the unknowns are s and -t.
  const double columns[6] = {d.x, d.y, d.z, e.x, e.y, e.z};
  const PointRecord rhs = Sub(a, q);
  const double rhsValues[3] = {rhs.x, rhs.y, rhs.z};
  double st[2];
  // st[0] is s on q's line and st[1] is −t on a's line; only s is used to place out.
  MUtilSolveLeastSquares(2, 3, columns, rhsValues, st);
  out = Add(q, Mul(d, st[0]));
  return 0;
}

namespace {

// Gram–Schmidt on the n columns of m values in q (overwritten by the
// orthonormal q_i), r upper triangular.
void FactorColumns(int n, int m, double* q, double* r) {
  // Column i starts at q + i·m. R is stored row-major as n × n, and only its upper triangle is
  // written.
  auto dot = [m](const double* u, const double* v) {
    double s = 0.0;
    for (int k = 0; k < m; ++k) s += u[k] * v[k];
    return s;
  };
  for (int i = 0; i < n; ++i) {
    double* qi = q + static_cast<std::size_t>(i) * m;
    const double rii = std::sqrt(dot(qi, qi));
    r[i * n + i] = rii;
    for (int k = 0; k < m; ++k) qi[k] /= rii;
    // Each new unit column is removed from every later column at once, so later dot products use
    // the already reduced columns.
    for (int j = i + 1; j < n; ++j) {
      double* qj = q + static_cast<std::size_t>(j) * m;
      const double rij = dot(qi, qj);
      r[i * n + j] = rij;
      for (int k = 0; k < m; ++k) qj[k] -= rij * qi[k];
    }
  }
}

void SolveFactored(int n, int m, const double* q, const double* r, const double* rhs, double* out) {
  for (int i = 0; i < n; ++i) {
    const double* qi = q + static_cast<std::size_t>(i) * m;
    double s = 0.0;
    // The first pass forms Qᵀ·rhs, the projection of rhs onto each orthonormal column.
    for (int k = 0; k < m; ++k) s += qi[k] * rhs[k];
    out[i] = s;
  }
  // Back-substitution through R runs from the last unknown upwards, and each step uses the
  // unknowns already found.
  for (int i = n - 1; i >= 0; --i) {
    double y = out[i];
    for (int j = i + 1; j < n; ++j) y -= r[i * n + j] * out[j];
    out[i] = y / r[i * n + i];
  }
}

}  // namespace

// This finds the n unknowns that minimise |A·x − rhs| over m equations, with A given column by
// column. When allocation fails, the failure is recorded, false is returned, and out is not
// written.
bool MUtilSolveLeastSquares(int n, int m, const double* columns, const double* rhs, double* out) {
  const std::size_t qSize = static_cast<std::size_t>(n) * static_cast<std::size_t>(m);
  const std::size_t rSize = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  // A 4 × 4 system, with 16 values in both Q and R, still takes this path. ENG_FATAL_IF in
  // MUtilFactorLeastSquares rejects n < 1 and n > m.
  if (qSize <= 16 && rSize <= 16) {
    // Up to 16 values the working storage is on the stack: inverting a
    // matrix allocates nothing.
    LeastSquaresFactors factors;
    MUtilFactorLeastSquares(n, m, columns, factors);
    MUtilSolveFactored(factors, rhs, out);
    return true;
  }
  double* q = EngAllocArray<double>(qSize);
  double* r = EngAllocArray<double>(rSize);
  if (q == nullptr || r == nullptr) {
    EngFree(q);
    EngFree(r);
    EngRecordFailure(kEngReasonOutOfMemory);
    return false;
  }
  for (std::size_t k = 0; k < qSize; ++k) q[k] = columns[k];
  FactorColumns(n, m, q, r);
  SolveFactored(n, m, q, r, rhs, out);
  EngFree(q);
  EngFree(r);
  return true;
}

void MUtilFactorLeastSquares(int n, int m, const double* columns, LeastSquaresFactors& out) {
  ENG_FATAL_IF(n < 1 || n > m || n * m > 16);
  out.n = n;
  out.m = m;
  for (int k = 0; k < n * m; ++k) out.q[k] = columns[k];
  FactorColumns(n, m, out.q, out.r);
}

void MUtilSolveFactored(const LeastSquaresFactors& factors, const double* rhs, double* out) {
  SolveFactored(factors.n, factors.m, factors.q, factors.r, rhs, out);
}

void MUtilSolveInBasis3(const PointRecord& u, const PointRecord& v, int i, int j, const PointRecord& q,
                        const PointRecord* points, double out[3]) {
  // This solves a·u + b·v + c·w ≈ points[i] − q, where w runs from points[j] to points[i], and
  // writes a, b and c to out.
  const PointRecord w = Sub(points[i], points[j]);
  const PointRecord target = Sub(points[i], q);
  const double columns[9] = {u.x, u.y, u.z, v.x, v.y, v.z, w.x, w.y, w.z};
  const double rhs[3] = {target.x, target.y, target.z};
  MUtilSolveLeastSquares(3, 3, columns, rhs, out);
}

void MUtilTriangleCoords(const PointRecord& p0, const PointRecord& p1, const PointRecord& p2,
                         const PointRecord& p, double& s, double& t) {
  const PointRecord e1 = Sub(p1, p0);
  const PointRecord e2 = Sub(p2, p0);
  const PointRecord target = Sub(p, p0);
  const double columns[6] = {e1.x, e1.y, e1.z, e2.x, e2.y, e2.z};
  const double rhs[3] = {target.x, target.y, target.z};
  double st[2];
  // This solves p − p0 ≈ s·e1 + t·e2. For example, p = p0 + 0.25·e1 + 0.5·e2 gives s = 0.25 and t
  // = 0.5. A p off the triangle's plane gets the coordinates of its projection.
  MUtilSolveLeastSquares(2, 3, columns, rhs, st);
  s = st[0];
  t = st[1];
}

}  // namespace engine
