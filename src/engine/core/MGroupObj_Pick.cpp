// MGroupObj: drawing, projection, picking and the shadow pass, all handed
// on to the children.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/MGroupObj.h"
#include "engine/core/MUtilInternal.h"

namespace engine {
namespace {

using failure::AnyFailure;

using detail::Dot;

// Asks the children (only the figures when `figuresOnly`) in order and
// keeps the nearest hit: a later hit must be strictly nearer to replace an
// earlier one. `ask(child, t)` answers a child's hit; `onWin` keeps what
// belongs to a new best hit. A failure recorded by a child ends the pick
// with no hit. Gives back the best t, or `missT` when nothing was hit.
template <class Ask, class OnWin>
MObject* NearestChildHit(MGroupObj& group, bool figuresOnly, double* t, double missT, Ask ask, OnWin onWin) {
  // Until the first hit, bestT only holds missT for the answer; the first hit is taken whatever
  // its t, because the comparison applies only once best is set. With missT 1.0, a first hit at t
  // 1.5 still wins.
  MObject* best = nullptr;
  double bestT = missT;
  for (int i = 0; i < group.children.count; ++i) {
    MObject* child = group.ChildAt(i);
    if (figuresOnly && !child->IsBoneObject()) continue;
    double childT = 0.0;
    MObject* hit = ask(child, childT);
    if (AnyFailure()) return nullptr;
    // A child that hits nothing is skipped. With hits at t 0.4, 0.4 and 0.2, the second is skipped
    // because 0.4 is not below 0.4, and the third wins with 0.2.
    if (hit == nullptr || (best != nullptr && childT >= bestT)) continue;
    best = hit;
    bestT = childT;
    // onWin runs right after each new best, so whatever it keeps belongs to the current best even
    // though later children answer into the same variables.
    onWin();
  }
  // t is written only when the caller passed one, and a miss reports missT.
  if (t != nullptr) *t = best != nullptr ? bestT : missT;
  return best;
}

// The onWin for picks that keep nothing beyond the hit object and its t.
void NoWinnerState() {}

}  // namespace

void MGroupObj::DrawBody(QView* view, const DrawRecord& ownRecord) {
  // Each child draws with the group's own draw record as its parent record, so the group's
  // placement is already applied.
  for (int i = 0; i < children.count && !AnyFailure(); ++i) ChildAt(i)->Draw(view, ownRecord);
}

void MGroupObj::CollectOverlaySegments(LineSegArray& out, const MatrixRecord& parentMatrix, QView* view) {
  // The base adds the group's own origin marker when it is selected. The children then get the
  // parent matrix combined with the group's, so their segments end in the same coordinates as that
  // marker.
  MObject::CollectOverlaySegments(out, parentMatrix, view);
  if (AnyFailure()) return;
  MatrixRecord combined;
  MUtilMultiply(parentMatrix, matrix, combined);
  for (int i = 0; i < children.count && !AnyFailure(); ++i) ChildAt(i)->CollectOverlaySegments(out, combined, view);
}

void MGroupObj::ProjectToScreen(const MatrixRecord& projection, int mode) {
  // The base projects the group's own box handles. The children receive the projection combined
  // with the group's matrix, so their handles pass through the group's placement.
  MObject::ProjectToScreen(projection, mode);
  MatrixRecord combined;
  MUtilMultiply(projection, matrix, combined);
  for (int i = 0; i < children.count && !AnyFailure(); ++i) ChildAt(i)->ProjectToScreen(combined, mode);
}

MObject* MGroupObj::PickElement(const PointRecord& rectMin, const PointRecord& rectMax,
                                const PointRecord& rayStart, const PointRecord& rayEnd, double* t,
                                bool wholeObject) {
  PointRecord a, b;
  // The ray is carried into the group's coordinates once and shared by all children.
  RayToLocal(rayStart, rayEnd, a, b);
  // Nothing hit: the far end of the ray, as for face picks.
  return NearestChildHit(
      *this, HasBoneChild(false), t, 1.0,
      [&](MObject* child, double& childT) { return child->PickElement(rectMin, rectMax, a, b, &childT, wholeObject); },
      NoWinnerState);
}

MObject* MGroupObj::PickNearest(const PointRecord& screenPoint, const PointRecord& rayStart,
                                const PointRecord& rayEnd, double* t, bool linesOnly) {
  PointRecord a, b;
  RayToLocal(rayStart, rayEnd, a, b);
  // Every child is asked, figure or not, and a miss answers t 0, unlike the element and face
  // picks.
  return NearestChildHit(
      *this, false, t, 0.0,
      [&](MObject* child, double& childT) { return child->PickNearest(screenPoint, a, b, &childT, linesOnly); },
      NoWinnerState);
}

MObject* MGroupObj::PickFace(const PointRecord& screenPoint, const PointRecord& rayStart,
                             const PointRecord& rayEnd, double* t, MVertex** vertex, MLine** line,
                             MFace** face) {
  // Clearing the outs first means a miss leaves them null.
  if (vertex != nullptr) *vertex = nullptr;
  if (line != nullptr) *line = nullptr;
  if (face != nullptr) *face = nullptr;
  PointRecord a, b;
  RayToLocal(rayStart, rayEnd, a, b);
  // Each child answers into its own outs; only the winner's are kept.
  MVertex* hitVertex = nullptr;
  MLine* hitLine = nullptr;
  MFace* hitFace = nullptr;
  return NearestChildHit(
      *this, HasBoneChild(false), t, 1.0,
      [&](MObject* child, double& childT) {
        // Resetting before each child keeps a child that sets only some outs from winning with a
        // previous child's elements.
        hitVertex = nullptr;
        hitLine = nullptr;
        hitFace = nullptr;
        // A child gets an out only where the caller asked for one.
        return child->PickFace(screenPoint, a, b, &childT, vertex != nullptr ? &hitVertex : nullptr,
                               line != nullptr ? &hitLine : nullptr, face != nullptr ? &hitFace : nullptr);
      },
      [&] {
        // The outs are copied only on a new best, so the caller ends with the winner's elements.
        if (vertex != nullptr) *vertex = hitVertex;
        if (line != nullptr) *line = hitLine;
        if (face != nullptr) *face = hitFace;
      });
}

void MGroupObj::CollectInRegion(const QViewRegion* region, MObject* only, PtrArray* out) {
  // Decided once for the whole loop.
  const bool figuresOnly = HasBoneChild(false);
  for (int i = 0; i < children.count && !AnyFailure(); ++i) {
    MObject* child = ChildAt(i);
    if (!figuresOnly || child->IsBoneObject()) child->CollectInRegion(region, only, out);
  }
}

void MGroupObj::DrawShadows(QView* view, MShadowScene* scene) {
  // Each child's DrawProjectedShadow chooses by the child's own shadow mode.
  for (int i = 0; i < children.count; ++i) ChildAt(i)->DrawProjectedShadow(view, scene);
}

void MGroupObj::PrepareShadowImage(MDocObj* scene) {
  // These are the frame axes handed to the children; the group's own axes are replaced by scaled
  // ones at the end.
  const PointRecord u = shadowInfo.axisU, v = shadowInfo.axisV, light = shadowInfo.lightDir;
  // The infinite start lets the first child set every range.
  double uMin = std::numeric_limits<double>::infinity(), uMax = -uMin, vMin = uMin, vMax = -uMin;
  PointRecord average{0.0, 0.0, 0.0};
  for (int i = 0; i < children.count; ++i) {
    MObject* child = ChildAt(i);
    shadowInfo.CopyProjectionTo(child->shadowInfo);
    child->PrepareShadowImage(scene);
    if (AnyFailure()) return;
    const ShadowInfo& s = child->shadowInfo;
    // A child covers its centre's position on each axis, plus or minus the length of its own axis.
    // A centre at u 3 with axisU of length 2 covers u 1 to 5.
    const double cu = Dot(s.centre, u), cv = Dot(s.centre, v);
    const double halfU = MUtilLength(s.axisU), halfV = MUtilLength(s.axisV);
    uMin = std::min(uMin, cu - halfU);
    uMax = std::max(uMax, cu + halfU);
    vMin = std::min(vMin, cv - halfV);
    vMax = std::max(vMax, cv + halfV);
    average = {average.x + s.centre.x, average.y + s.centre.y, average.z + s.centre.z};
  }
  // With no children the group's frame stays unchanged, and there is no division by zero.
  if (children.count == 0) return;
  const double n = children.count;
  average = {average.x / n, average.y / n, average.z / n};
  // The middle of the covered ranges, moved along the light onto the plane
  // through the children's average centre.
  const double midU = (uMin + uMax) / 2.0, midV = (vMin + vMax) / 2.0;
  PointRecord centre{midU * u.x + midV * v.x, midU * u.y + midV * v.y, midU * u.z + midV * v.z};
  // The part of the offset to the average centre that lies along the light.
  const double shift = Dot(PointRecord{average.x - centre.x, average.y - centre.y, average.z - centre.z}, light);
  shadowInfo.centre = {centre.x + shift * light.x, centre.y + shift * light.y, centre.z + shift * light.z};
  // A 10% margin: u from 1 to 5 gives a half-extent of 2, scaled to 2.2.
  const double scaleU = (uMax - uMin) / 2.0 * 1.1, scaleV = (vMax - vMin) / 2.0 * 1.1;
  shadowInfo.axisU = {u.x * scaleU, u.y * scaleU, u.z * scaleU};
  shadowInfo.axisV = {v.x * scaleV, v.y * scaleV, v.z * scaleV};
}

void MGroupObj::PaintShadowSilhouette(MDocObj* scene, platform::Image* image, int colour) {
  for (int i = 0; i < children.count && !AnyFailure(); ++i) {
    MObject* child = ChildAt(i);
    // The group's projection is handed over before each child paints, so all of them paint in the
    // frame the group prepared.
    shadowInfo.CopyProjectionTo(child->shadowInfo);
    child->PaintShadowSilhouette(scene, image, colour);
  }
}

void MGroupObj::CollectByShadowMode(int mode, PtrArray* out) {
  // A group whose shadow mode is none contributes none of its children, whatever their own modes.
  if (shadowInfo.shadowMode == kShadowNone) return;
  for (int i = 0; i < children.count && !AnyFailure(); ++i) ChildAt(i)->CollectByShadowMode(mode, out);
}

}  // namespace engine
