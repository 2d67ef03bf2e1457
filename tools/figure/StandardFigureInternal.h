#pragma once
// What the standard figure's files share: the vector sums of its shapes,
// the joints at rest, and the hands (StandardHands.cpp): their frame, the
// digits, the hand shapes the hand morphs are made from, and the grip.
#include <array>
#include <vector>

#include "StandardFigure.h"
#include "engine/core/EngGeometry.h"

namespace standardfigure::internal {

using engine::PointRecord;

inline PointRecord Sub(const PointRecord& a, const PointRecord& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline PointRecord Add(const PointRecord& a, const PointRecord& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline PointRecord Mul(const PointRecord& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline PointRecord Lerp(const PointRecord& a, const PointRecord& b, double t) { return Add(a, Mul(Sub(b, a), t)); }
inline double Dot(const PointRecord& a, const PointRecord& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Standing, facing +z, y up, 1.7 high; +x is the figure's left side (its
// own right hand is the -x one, kHoldingHand). StandardFigure.cpp.
extern const PointRecord kJoints[kJointCount];

// ---- hands: StandardHands.cpp ----------------------------------------------------
// A hand is built in its own frame: u along the hand from the wrist, v
// across it (towards the thumb, the figure's front), w out of the palm
// (towards the body at rest). The left hand's frame is the right one's
// mirror image, so one set of numbers serves both.
struct HandFrame {
  PointRecord origin, along, across, palm;
  PointRecord ToWorld(const PointRecord& local) const {
    return Add(origin, Add(Mul(along, local.x), Add(Mul(across, local.y), Mul(palm, local.z))));
  }
  PointRecord ToLocal(const PointRecord& world) const {
    const PointRecord d = Sub(world, origin);
    return {Dot(d, along), Dot(d, across), Dot(d, palm)};
  }
  PointRecord VectorToWorld(const PointRecord& local) const {
    return Add(Mul(along, local.x), Add(Mul(across, local.y), Mul(palm, local.z)));
  }
};

// side +1: the right (+x) hand; -1: the left one.
HandFrame MakeHandFrame(int side);

constexpr double kPalmEnd = 0.092;  // the knuckles, along the hand
constexpr int kDigitCount = 5;      // index, middle, ring, little finger, thumb
constexpr int kThumb = 4;

// A digit's centre line in the hand frame: its base (the knuckle it turns
// about first), direction, length, its two further joints as fractions of
// the length, and its radius at base and tip. The fingers stand a little
// apart, so that their outlines show between them even at a page's size.
struct Digit {
  PointRecord base;
  PointRecord direction;
  double length;
  double joint2, joint3;
  double radiusBase, radiusTip;
};

Digit DigitAt(int d);

// The digit nearest the point (hand frame), by distance to the centre lines.
int NearestDigit(const PointRecord& p);

// The grip in the hand frame: the axis of a held handle runs across the
// hand (along v) through this point, on the palm's side just short of the
// knuckles; the fingers of the "grip" shape curl round it.
constexpr double kGripU = 0.086, kGripW = 0.031;

// The bends of a finger's three joints that lay its joints and tip on the
// circle about the grip axis through its knuckle (in the u-w plane): each
// joint bends by the mean of the arcs of the two segments meeting there.
// `clearance`, when given, gets the room the finger leaves the handle.
std::array<double, 3> GripBends(const Digit& digit, double* clearance = nullptr);

// A hand shape: the bend of each digit's three joints (towards the palm),
// each finger's spread (towards the thumb) and the thumb's swing across the
// palm, in degrees.
struct HandShape {
  const char* name;
  double bend[kDigitCount][3];
  double spread[4];
  double thumbSwing;
};

// The shapes of the hand morphs: "open", "relaxed", "fist", "point", "grip".
const std::vector<HandShape>& HandShapes();

// Where a point of a digit goes (hand frame) when the hand takes the shape.
PointRecord ShapeHandPoint(const HandShape& shape, const PointRecord& p);

}  // namespace standardfigure::internal
