#pragma once
// Value-returning forms of the out-parameter maths of EngMath.h, for
// expressions such as MUtilLength(TransformVector(world, {1, 0, 0})).
// Each answers exactly what the function it wraps writes.
#include "engine/core/EngMath.h"

namespace engine {

// a × b (OsUtilCrossProduct).
inline PointRecord Cross(const PointRecord& a, const PointRecord& b) {
  PointRecord out;
  OsUtilCrossProduct(a, b, out);
  return out;
}

// v scaled to unit length as OsUtilNormalize does it.
inline PointRecord Unit(PointRecord v) {
  OsUtilNormalize(v);
  return v;
}

// MUtilMultiply's product: `b` acts first, then `a`.
inline MatrixRecord Multiply(const MatrixRecord& a, const MatrixRecord& b) {
  MatrixRecord out;
  MUtilMultiply(a, b, out);
  return out;
}

// The point p carried by m (MUtilTransformPoint).
inline PointRecord TransformPoint(const MatrixRecord& m, const PointRecord& p) {
  PointRecord out;
  MUtilTransformPoint(m, p, out);
  return out;
}

// The direction v carried by m, without the translation (MUtilTransformVector).
inline PointRecord TransformVector(const MatrixRecord& m, const PointRecord& v) {
  PointRecord out;
  MUtilTransformVector(m, v, out);
  return out;
}

}  // namespace engine
