// Cubic Bézier patches: evaluation in Bernstein form.
#include "engine/modeling/BezierPatch.h"

#include "engine/core/EngRuntime.h"

namespace engine {
namespace {

// Cubic Bernstein weights of t, always summing to 1. For example, t = 0.5 gives 1/8, 3/8, 3/8,
// 1/8; t = 0 puts all the weight on b[0].
void Bernstein(double t, double b[4]) {
  const double s = 1 - t;
  b[0] = s * s * s;
  b[1] = 3 * t * s * s;
  b[2] = 3 * t * t * s;
  b[3] = t * t * t;
}

void AddWeighted(PointRecord& sum, const PointRecord& p, double w) {
  sum.x += w * p.x;
  sum.y += w * p.y;
  sum.z += w * p.z;
}

}  // namespace

// A quad patch is the tensor product of 16 control points, with row i weighted by u and column j
// by v. A triangle patch uses 10 points with the third barycentric coordinate w = 1 - u - v. For
// example, (0,0) returns p[0], (1,0) returns p[6] and (0,1) returns p[9].
PointRecord BezierPatchRecord::Evaluate(double u, double v) const {
  PointRecord out{0, 0, 0};
  if (quad) {
    double bu[4], bv[4];
    Bernstein(u, bu);
    Bernstein(v, bv);
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) AddWeighted(out, control[4 * i + j], bu[i] * bv[j]);
    return out;
  }
  const double w = 1 - u - v;
  const PointRecord* p = control;
  AddWeighted(out, p[0], w * w * w);
  AddWeighted(out, p[1], 3 * u * w * w);
  AddWeighted(out, p[2], 3 * v * w * w);
  AddWeighted(out, p[3], 3 * u * u * w);
  AddWeighted(out, p[4], 6 * u * v * w);
  AddWeighted(out, p[5], 3 * v * v * w);
  AddWeighted(out, p[6], u * u * u);
  AddWeighted(out, p[7], 3 * u * u * v);
  AddWeighted(out, p[8], 3 * u * v * v);
  AddWeighted(out, p[9], v * v * v);
  return out;
}

PointRecord BezierPatchRecord::EdgePoint(double t) const {
  // When `forward` is false the edge is walked from its other end: t = 0.25 gives s = 0.75.
  const double s = forward ? t : 1 - t;
  if (quad) {
    // Quad edges run around the square: (0,0) to (1,0), then to (1,1), then to (0,1), then back.
    // Any other edge number is fatal.
    switch (edge) {
      case 0: return Evaluate(s, 0);
      case 1: return Evaluate(1, s);
      case 2: return Evaluate(1 - s, 1);
      case 3: return Evaluate(0, 1 - s);
      default: ENG_FATAL();
    }
  }
  // Triangle edges: 0 from p[0] to p[6], 1 from p[6] to p[9], 2 from p[9] back to p[0].
  switch (edge) {
    case 0: return Evaluate(s, 0);
    case 1: return Evaluate(1 - s, s);
    case 2: return Evaluate(0, 1 - s);
    default: ENG_FATAL();
  }
}

PointRecord BezierPatchRecord::TrianglePoint(double a, double b) const {
  // Edges 1 and 2 rotate the three barycentric coordinates (a, b, e), so the same (a, b) is
  // measured from another corner. Rotation is allowed only on triangles.
  const double e = 1 - a - b;
  switch (edge) {
    case -1:
    case 0: return Evaluate(a, b);
    case 1:
      ENG_FATAL_IF(quad != 0);
      return Evaluate(e, a);
    case 2:
      ENG_FATAL_IF(quad != 0);
      return Evaluate(b, e);
    default: ENG_FATAL();
  }
}

}  // namespace engine
