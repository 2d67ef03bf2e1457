// Lines: geometry, attributes, curves through free lines and the crossing
// of segments in a face's parameter plane.
#include <cmath>

#include "engine/core/EngMath.h"
#include "engine/core/MUtilInternal.h"
#include "engine/mesh/MFace.h"
#include "engine/mesh/MLine.h"
#include "engine/mesh/MVertex.h"
#include "engine/mesh/MeshWalk.h"

namespace engine {
namespace {

// Tolerance shared by every test here: a line shorter than this is treated as having no length, a
// cross product below it means parallel, and a parameter or coordinate this close to an end counts
// as that end; squared, it bounds squared distances.
constexpr double kEndEpsilon = 1e-8;

// Linear interpolation with no clamping: t = 0 gives a, t = 1 gives b, and t = 0.5 between (0,0,0)
// and (2,4,0) gives (1,2,0).
PointRecord PointAlong(const PointRecord& a, const PointRecord& b, double t) {
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
}

using detail::Dot;

// The z part of the 2D cross product: zero for parallel vectors, positive when v turns
// counter-clockwise from u, so (1,0) × (0,1) = 1.
double Cross2D(double ux, double uy, double vx, double vy) { return ux * vy - uy * vx; }

// Keeps the first recorded failure by writing only when none is set, and always answers false so
// callers can return its result directly.
bool RefuseDegenerate() {
  if (EngContext().failState == kEngFailNone) {
    EngContext().failState = kEngFailDeclined;
    EngContext().failReason = kEngReasonDegenerateIntersection;
  }
  return false;
}

// Compares each axis on its own (a square of side 2 × kEndEpsilon), not the Euclidean distance.
bool Near(const Point2D& p, const Point2D& a) {
  return std::fabs(p.x - a.x) <= kEndEpsilon && std::fabs(p.y - a.y) <= kEndEpsilon;
}

}  // namespace

// ---- geometry -----------------------------------------------------------------

PointRecord MLine::PointAt(double t) const { return PointAlong(end0->position, end1->position, t); }

// The fraction is the distance from end0 over the length, not a projection onto the line. A point
// off the line or behind end0 still gets a positive value, and only values above 1 are clamped:
// with length 4, a distance of 2 gives 0.5 and 6 gives 1. A line of no length answers its middle,
// 0.5.
double MLine::GetParamOfPoint(const PointRecord& point) const {
  const double length = MUtilDistance(end0->position, end1->position);
  if (length < kEndEpsilon) return 0.5;
  const double t = MUtilDistance(point, end0->position) / length;
  return t > 1 ? 1 : t;
}

double MLine::DistanceToPoint(const PointRecord& point, PointRecord* closest) const {
  double t = 0;
  const double squared = MUtilPointSegmentDistanceSquared(point, end0->position, end1->position, &t);
  // Beyond either end the exact end position is returned rather than an interpolated one.
  if (closest != nullptr) *closest = t <= 0 ? end0->position : t >= 1 ? end1->position : PointAt(t);
  return std::sqrt(squared);
}

double MLine::SquaredDistanceToPoint(const PointRecord& point, double& t) const {
  return MUtilPointSegmentDistanceSquared(point, end0->position, end1->position, &t);
}

// With two faces, the answer is the dot product of their normals. With one face, the line must lie
// on the mirror plane, and the missing face is taken as its mirror image, whose normal has x
// negated: (1,0,0) gives -1 and (0,1,0) gives 1. A free line, or a border line off the plane,
// answers false.
bool MLine::GetFaceCosine(double& cosine) const {
  if (forwardFace != nullptr && backwardFace != nullptr) {
    cosine = Dot(forwardFace->GetNormal(), backwardFace->GetNormal());
    return true;
  }
  const MFace* only = forwardFace != nullptr ? forwardFace : backwardFace;
  if (only == nullptr || !IsOnMirrorPlane()) return false;
  const PointRecord n = only->GetNormal();
  cosine = Dot(n, {-n.x, n.y, n.z});
  return true;
}

bool MLine::IsSharperThan(double threshold, bool useThreshold) const {
  if (flags & kLineHiddenDiagonal) return false;
  double cosine = 0;
  // A smaller cosine means a sharper bend. Without useThreshold the limit is 0.34, and a line with
  // no cosine is never sharper.
  return GetFaceCosine(cosine) && cosine < (useThreshold ? threshold : 0.34);
}

bool MLine::MarkSharpByAngle(double threshold, bool useThreshold) {
  const bool sharper = IsSharperThan(threshold, useThreshold);
  // Only sets the flag; a line that is not sharper keeps any sharp flag it already had.
  if (sharper) flags |= kLineSharp;
  return sharper;
}

// ---- attributes ---------------------------------------------------------------

bool MLine::IsOnMirrorPlane() const {
  return (end0->flags & kVertexOnMirror) != 0 && (end1->flags & kVertexOnMirror) != 0;
}

void MLine::CopyAttributesTo(MLine* target) const {
  target->flags = flags;
  target->group = group;
  target->colourR = colourR;
  target->colourG = colourG;
  target->colourB = colourB;
}

void MLine::MergeAttributes(MLine* other) {
  // Both lines end with the union of the flags and the same group, this line's group if it has
  // one.
  std::uint32_t both = flags | other->flags;
  // A line that becomes sharp by merging cannot stay a hidden quad diagonal.
  if ((both & kLineSharp) && !(both & kLineNotSharp) && (both & kLineHiddenDiagonal)) both &= ~kLineHiddenDiagonal;
  flags = both;
  other->flags = both;
  MGroup* const shared = group != nullptr ? group : other->group;
  group = shared;
  other->group = shared;
}

void MLine::SetCreaseWeight(int weight) {
  // Weights from 0 to 255 are split into two fields: weight / 16 in bits 24–27 and (weight % 16) /
  // 2 in bits 28 up. For 200 that is 12 and 4, read back as 16 × 12 + 2 × 4 = 200. For 201 it is
  // also 12 and 4, so an odd remainder loses one.
  ENG_FATAL_IF(weight < 0 || weight > 255);
  const std::uint32_t high = static_cast<std::uint32_t>(weight / 16);
  const std::uint32_t low = static_cast<std::uint32_t>((weight % 16) / 2);
  flags = (flags & ~static_cast<std::uint32_t>(kLineCreaseMask)) | high << 24 | low << 28;
}

int MLine::GetCreaseWeight() const {
  // A sharp line reports the full weight whatever its crease bits hold.
  if (IsSharp()) return 255;
  return 16 * static_cast<int>((flags >> 24) & 0xF) + 2 * static_cast<int>((flags >> 28) & 0xF);
}

void MLine::SetColour(const PointRecord& rgb) {
  // Values outside 0..1 are held to it: a byte would wrap them round.
  auto byte = [](double c) { return static_cast<unsigned char>(std::fmin(std::fmax(c, 0.0), 1.0) * 255); };
  colourR = byte(rgb.x);
  colourG = byte(rgb.y);
  colourB = byte(rgb.z);
}

// ---- crossings in the face-parameter plane ------------------------------------

bool LineIntersect2D(const Point2D& a, const Point2D& b, const Point2D& p, const Point2D& q, int mode, double& s) {
  // Mode 1 refuses, and records a decline, whenever an end of pq lies within the tolerance of an
  // end of ab; mode 0 handles such cases as ordinary input.
  if (mode == 1 && (Near(p, a) || Near(p, b) || Near(q, a) || Near(q, b))) return RefuseDegenerate();
  const double minX = std::fmin(a.x, b.x), maxX = std::fmax(a.x, b.x);
  const double minY = std::fmin(a.y, b.y), maxY = std::fmax(a.y, b.y);
  // If pq lies wholly on one side of ab's bounding box, the segments cannot cross.
  if ((p.x < minX && q.x < minX) || (p.x > maxX && q.x > maxX) || (p.y < minY && q.y < minY) ||
      (p.y > maxY && q.y > maxY))
    return false;
  const double d1x = b.x - a.x, d1y = b.y - a.y;
  const double d2x = q.x - p.x, d2y = q.y - p.y;
  const double f = Cross2D(d1x, d1y, d2x, d2y);
  // Parallel segments never cross in mode 0. In other modes they are refused when p or q lies on
  // line ab, which means they are collinear and may overlap; otherwise they are apart and answer
  // false.
  if (std::fabs(f) < kEndEpsilon) {
    if (mode == 0) return false;
    const double g = MUtilPointLineDistanceSquared2D(a.x, a.y, b.x, b.y, p.x, p.y);
    const double h = MUtilPointLineDistanceSquared2D(a.x, a.y, b.x, b.y, q.x, q.y);
    if (g > kEndEpsilon * kEndEpsilon && h > kEndEpsilon * kEndEpsilon) return false;
    return RefuseDegenerate();
  }
  const double apx = a.x - p.x, apy = a.y - p.y;
  // Solves a + along·(b − a) = p + across·(q − p). For a(0,0), b(2,0), p(1,−1), q(1,1): f = 4, ap
  // = (−1,1), along = 2/4 = 0.5, across = 2/4 = 0.5.
  const double along = Cross2D(d2x, d2y, apx, apy) / f;
  const double across = Cross2D(d1x, d1y, apx, apy) / f;
  if (mode == 1) {
    auto nearEnd = [](double u) { return std::fabs(u) <= kEndEpsilon || std::fabs(u - 1) <= kEndEpsilon; };
    // In mode 1, a crossing at or next to an end of either segment is refused rather than
    // reported.
    if (nearEnd(along) || nearEnd(across)) return RefuseDegenerate();
  }
  if (along < 0 || along > 1 || across < 0 || across > 1) return false;
  s = along;
  return true;
}

bool MLine::IntersectInFaceParams(const MLine* other, int mode, double& s, double& t, PointRecord& point) const {
  // Lines that share an end are never reported as crossing.
  if (HasEnd(other->end0) || HasEnd(other->end1)) return false;
  const MVertex* a = other->end0;
  const MVertex* b = other->end1;
  double u = 0;
  if (!LineIntersect2D({a->faceS, a->faceT}, {b->faceS, b->faceT}, {end0->faceS, end0->faceT},
                       {end1->faceS, end1->faceT}, mode, u))
    return false;
  // u runs along the other line, so s, t and the 3D point are all taken at the same fraction along
  // it.
  s = a->faceS + u * (b->faceS - a->faceS);
  t = a->faceT + u * (b->faceT - a->faceT);
  point = PointAlong(a->position, b->position, u);
  return true;
}

// ---- curves through free lines ------------------------------------------------

namespace {

// The neighbour that continues a free line at one end: the only other line
// there, or for a sharp line the only other sharp line there.
MLine* CurveNeighbour(const MLine* line, const MVertex* end) {
  // A vertex marked as a full crease stops any curve passing through it.
  if (end->flags & kVertexFullCrease) return nullptr;
  MLine* found = nullptr;
  if (!line->IsSharp()) {
    MLine* next = line->GetNextAround(end);
    // next equals prev only when the cycle around end holds two lines, so the one other line
    // continues the curve.
    if (next != line && next == line->GetPrevAround(end)) found = next;
  } else {
    int sharp = 0;
    ForEachLineAround(end, [&](MLine* other) {
      if (other == line || !other->IsSharp()) return;
      found = other;
      ++sharp;
    });
    // A sharp line continues only when exactly one other sharp line meets it at this end; two or
    // more leave the end open.
    if (sharp != 1) found = nullptr;
  }
  // Two lines that both lie on the mirror plane do not continue each other.
  if (found != nullptr && line->IsOnMirrorPlane() && found->IsOnMirrorPlane()) found = nullptr;
  return found;
}

}  // namespace

void MLine::GetCurvePoints(bool& ok, PointRecord points[4]) const {
  ok = false;
  // Lines with a face, hidden lines and hidden diagonals make no curve.
  if (HasFace() || (flags & (kLineHidden | kLineHiddenDiagonal))) return;
  const MLine* before = CurveNeighbour(this, end0);
  const MLine* after = CurveNeighbour(this, end1);
  // At least one neighbour is needed. An end without one repeats its own position as the outer
  // control point.
  if (before == nullptr && after == nullptr) return;
  points[0] = before != nullptr ? before->OtherEnd(end0)->position : end0->position;
  points[1] = end0->position;
  points[2] = end1->position;
  points[3] = after != nullptr ? after->OtherEnd(end1)->position : end1->position;
  // Across the mirror plane the curve continues symmetrically.
  if (!IsOnMirrorPlane()) {
    // An end on the plane takes the mirror image of the far end, and this replaces any neighbour
    // found there: with end0 at x = 0 and end1 at (1,2,0), points[0] becomes (−1,2,0).
    if (end0->flags & kVertexOnMirror) points[0] = {-end1->position.x, end1->position.y, end1->position.z};
    if (end1->flags & kVertexOnMirror) points[3] = {-end0->position.x, end0->position.y, end0->position.z};
  }
  ok = true;
}

}  // namespace engine
