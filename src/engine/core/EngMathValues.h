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

// A transform taken apart as MUtilDecomposeMatrix gives it and
// MUtilComposeMatrix takes it: the scale, then the turns about Y, X and Z,
// then the translation.
struct MatrixParts {
  double angleY = 0, angleX = 0, angleZ = 0;
  PointRecord scale{1, 1, 1};
  PointRecord translation{0, 0, 0};
};

inline MatrixParts Decompose(const MatrixRecord& m) {
  MatrixParts p;
  MUtilDecomposeMatrix(m, p.angleY, p.angleX, p.angleZ, p.scale, p.translation);
  return p;
}

// `extra`, when given, is passed on to MUtilComposeMatrix.
inline MatrixRecord Compose(const MatrixParts& p, const MatrixRecord* extra = nullptr) {
  MatrixRecord m;
  MUtilComposeMatrix(p.angleY, p.angleX, p.angleZ, p.scale, p.translation, extra, m);
  return m;
}

}  // namespace engine
