// The standard figure's hands: the frame each hand is built in, its digits,
// the hand shapes its morphs are made from and the grip round a held item.
#include <algorithm>
#include <cmath>

#include "StandardFigureInternal.h"
#include "engine/core/EngMathValues.h"

namespace standardfigure::internal {

using namespace engine;

namespace {

// p turned by `degrees` about the unit axis through `centre` (Rodrigues).
PointRecord TurnAbout(const PointRecord& p, const PointRecord& centre, const PointRecord& axis, double degrees) {
  const double a = degrees * M_PI / 180.0;
  const PointRecord r = Sub(p, centre);
  const PointRecord turned = Add(Add(Mul(r, std::cos(a)), Mul(Cross(axis, r), std::sin(a))),
                                 Mul(axis, Dot(axis, r) * (1 - std::cos(a))));
  return Add(centre, turned);
}

// 0 below -width, 1 above width, smooth between: a joint's bend fades in
// over its knuckle instead of tearing the skin.
double Ramp(double s, double width) {
  const double t = std::clamp((s + width) / (2 * width), 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

// The shape that holds an item: the fingers curl round the grip axis.
HandShape GripShape() {
  HandShape shape{"grip", {}, {0, 0, 0, 0}, 55};
  for (int d = 0; d < 4; ++d) {
    const std::array<double, 3> bends = GripBends(DigitAt(d));
    for (int j = 0; j < 3; ++j) shape.bend[d][j] = bends[j];
  }
  // The thumb closes over the index finger on the handle's other side.
  shape.bend[kThumb][0] = 20;
  shape.bend[kThumb][1] = 0;
  shape.bend[kThumb][2] = 10;
  return shape;
}

}  // namespace

HandFrame MakeHandFrame(int side) {
  const PointRecord wrist = kJoints[kWristR], hand = kJoints[kHandR];
  HandFrame f;
  f.origin = wrist;
  f.along = Unit(Sub(hand, wrist));
  const PointRecord inward{-1, 0, 0};
  f.palm = Unit(Sub(inward, Mul(f.along, Dot(f.along, inward))));
  f.across = Unit(Cross(f.palm, f.along));
  if (side < 0) {
    f.origin.x = -f.origin.x;
    f.along.x = -f.along.x;
    f.across.x = -f.across.x;
    f.palm.x = -f.palm.x;
  }
  return f;
}

Digit DigitAt(int d) {
  // The knuckles lie on an arc: the middle finger's furthest, the little
  // finger's nearest the wrist.
  static const double across[4] = {0.0285, 0.0095, -0.0095, -0.0285};
  static const double knuckles[4] = {kPalmEnd, kPalmEnd + 0.003, kPalmEnd - 0.001, kPalmEnd - 0.008};
  static const double lengths[4] = {0.075, 0.083, 0.078, 0.062};
  static const double radii[4] = {0.0088, 0.0090, 0.0086, 0.0078};
  if (d < 4) return {{knuckles[d], across[d], 0}, {1, 0, 0}, lengths[d], 0.46, 0.74, radii[d], radii[d] * 0.82};
  // The thumb leaves the palm low on its front edge, reaching forwards and
  // a little over the palm.
  return {{0.022, 0.034, 0.008}, Unit(PointRecord{0.78, 0.55, 0.20}), 0.092, 0.40, 0.70, 0.0118, 0.0088};
}

int NearestDigit(const PointRecord& p) {
  int best = 0;
  double bestDistance = 1e9;
  for (int d = 0; d < kDigitCount; ++d) {
    const Digit digit = DigitAt(d);
    const double s = std::clamp(Dot(Sub(p, digit.base), digit.direction), -0.03, digit.length);
    const PointRecord onLine = Add(digit.base, Mul(digit.direction, s));
    const PointRecord off = Sub(p, onLine);
    const double distance = Dot(off, off);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = d;
    }
  }
  return best;
}

std::array<double, 3> GripBends(const Digit& digit, double* clearance) {
  const double du = digit.base.x - kGripU, dw = digit.base.z - kGripW;
  const double rho = std::sqrt(du * du + dw * dw);
  const double lengths[3] = {digit.joint2 * digit.length, (digit.joint3 - digit.joint2) * digit.length,
                             (1 - digit.joint3) * digit.length};
  double arcs[3];
  for (int i = 0; i < 3; ++i) arcs[i] = 2 * std::asin(std::min(1.0, lengths[i] / (2 * rho)));
  // A segment is a chord of its arc: its middle comes nearest the axis.
  // The finger's inner side there is the handle's room.
  if (clearance != nullptr) {
    *clearance = 1.0;
    for (int i = 0; i < 3; ++i)
      *clearance = std::min(*clearance, rho * std::cos(arcs[i] / 2) - 0.92 * digit.radiusBase);
  }
  for (double& arc : arcs) arc *= 180 / M_PI;
  // The finger leaves the knuckle along u; the circle's tangent there
  // already leans towards the palm by the knuckle's angle about the axis.
  const double lean = std::atan2(dw, du) * 180 / M_PI + 90;
  return {lean + arcs[0] / 2, (arcs[0] + arcs[1]) / 2, (arcs[1] + arcs[2]) / 2};
}

const std::vector<HandShape>& HandShapes() {
  static const std::vector<HandShape> shapes = {
      {"open", {{-8, -5, -3}, {-8, -5, -3}, {-8, -5, -3}, {-8, -5, -3}, {-8, -8, -4}}, {12, 3, -7, -16}, -30},
      {"relaxed", {{16, 22, 12}, {22, 28, 14}, {28, 32, 16}, {34, 36, 18}, {5, 10, 10}}, {3, 0, -3, -6}, 25},
      // The thumb of the fist and the pointing hand lies across the curled
      // fingers.
      {"fist", {{92, 108, 75}, {94, 108, 75}, {94, 108, 72}, {92, 105, 70}, {0, 0, 20}}, {0, 0, 0, 0}, 95},
      {"point", {{-2, -2, 0}, {94, 108, 75}, {94, 108, 72}, {92, 105, 70}, {0, 0, 20}}, {6, 0, 0, 0}, 95},
      GripShape(),
  };
  return shapes;
}

PointRecord ShapeHandPoint(const HandShape& shape, const PointRecord& p) {
  const int d = NearestDigit(p);
  const Digit digit = DigitAt(d);
  const double s = Dot(Sub(p, digit.base), digit.direction);
  const PointRecord towardPalm{0, 0, 1};
  const PointRecord bendAxis = Unit(Cross(digit.direction, towardPalm));
  const double joints[3] = {0, digit.joint2 * digit.length, digit.joint3 * digit.length};
  PointRecord q = p;
  // The far joints first, the whole digit last.
  for (int j = 2; j >= 0; --j) {
    const PointRecord centre = Add(digit.base, Mul(digit.direction, joints[j]));
    q = TurnAbout(q, centre, bendAxis, shape.bend[d][j] * Ramp(s - joints[j], 0.005));
  }
  if (d == kThumb) {
    // The swing turns the thumb about the hand's length, from beside the
    // palm over it.
    q = TurnAbout(q, digit.base, PointRecord{1, 0, 0}, shape.thumbSwing * Ramp(s, 0.008));
  } else {
    q = TurnAbout(q, digit.base, PointRecord{0, 0, 1}, shape.spread[d] * Ramp(s, 0.005));
  }
  return q;
}

}  // namespace standardfigure::internal
