// Placement of the selection: moving, scaling and turning by handle drags,
// special handles, mirroring and a shape's special properties.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "imaging/Geometry2D.h"
#include "page/model/PageRules.h"
#include "page/base/PnFatal.h"
#include "page/base/ResultCodes.h"
#include "page/model/SDoc_Internal.h"

namespace page {
namespace {

constexpr double kSmallestScale = 0.05;
// A handle this close to its anchor gives no usable factor to shrink by.
constexpr double kShortestHandle = 1.1;
constexpr double kSameAngle = 1e-6;
// Rotation snaps to multiples of pi / 12 (15 degrees).
constexpr int kSnapSteps = 12;

SObj& ObjectOrFatal(SObj* object, int line) {
  PN_FATAL_IF(object == nullptr, "SDocMove", line);
  return *object;
}

}  // namespace

namespace {

// A value moved or scaled within what a page holds: a result past the bound
// by rounding alone is held to it (a value already past it stays as it is).
double KeptWithin(double before, double after) {
  return PlacementValueHolds(before) && std::isfinite(after) ? HoldPlacementValue(after) : after;
}

// The part of `step` (from 0 towards it) that keeps values from `least` to
// `most` within the bound.
double StepWithin(double step, double least, double most) {
  if (!std::isfinite(step)) return 0.0;
  return std::clamp(step, std::min(0.0, -kFarthestPlacement - least), std::max(0.0, kFarthestPlacement - most));
}

// Narrows [lo, hi] to the factors f at which the value p + q f stays within
// the bound (nothing for a value already past it).
void KeepFactorWithin(double p, double q, double& lo, double& hi) {
  if (q == 0.0 || !PlacementValueHolds(p + q)) return;
  double a = (-kFarthestPlacement - p) / q, b = (kFarthestPlacement - p) / q;
  if (a > b) std::swap(a, b);
  lo = std::max(lo, a);
  hi = std::min(hi, b);
}

}  // namespace

void SDoc::MoveObjects(double dx, double dy, bool all) {
  // The move stops where a centre would pass what a page holds.
  double left = 0, right = 0, top = 0, bottom = 0;
  bool any = false;
  for (const auto& object : objects_) {
    if (!all && !object->IsSelected()) continue;
    const PropSCVal& P = object->placement;
    if (!PlacementValueHolds(P.x) || !PlacementValueHolds(P.y)) continue;
    left = any ? std::min(left, P.x) : P.x, right = any ? std::max(right, P.x) : P.x;
    top = any ? std::min(top, P.y) : P.y, bottom = any ? std::max(bottom, P.y) : P.y;
    any = true;
  }
  dx = StepWithin(dx, left, right);
  dy = StepWithin(dy, top, bottom);
  for (const auto& object : objects_) {
    if (!all && !object->IsSelected()) continue;
    PropSCVal P;
    object->TakePropSC(P);
    P.x = KeptWithin(P.x, P.x + dx);
    P.y = KeptWithin(P.y, P.y + dy);
    object->ApplyPropSC(P, false);
  }
}

void SDoc::ScaleByHandle(int id, SPoint anchor, SPoint handle, SPoint drag, int mode) {
  SPoint v = handle - anchor;
  if (v.Length() < 1e-6) v = SPoint(1.0, 0.0);
  const double length = v.Length();
  const SPoint w = drag - anchor;
  double f = 0.0;
  if (mode == 0) {
    f = w.Length() / length;
  } else {
    v.Normalize();
    f = v.Dot(w) / length;
  }
  if (!std::isfinite(f)) f = 1.0;
  // Never a factor of 0 or below: the shapes would fold over.
  f = std::max(f, kSmallestScale);
  if (length < kShortestHandle && f < 1.0) f = 1.0;

  const SObj& reference = ObjectOrFatal(FindObjectById(id), 97);
  const double referenceAngle = reference.placement.angle;
  // The placement of a selected object scaled by `factor`.
  const auto scaled = [&](const SObj& object, double factor) {
    PropSCVal P;
    object.TakePropSC(P);
    const SPoint c(P.x, P.y);
    if (mode == 0) {
      const SPoint moved = anchor + (c - anchor) * factor;
      P.x = moved.x;
      P.y = moved.y;
      P.width *= factor;
      P.height *= factor;
    } else {
      const double t = v.Dot(c - anchor);
      const SPoint moved = c + v * (t * (factor - 1.0));
      P.x = moved.x;
      P.y = moved.y;
      // Only boxes lined up with the grabbed one stretch; others just move.
      const bool lined = &object == &reference || std::fabs(P.angle - referenceAngle) < kSameAngle;
      if (lined && object.CanStretch()) {
        if (mode == 1)
          P.width *= factor;
        else
          P.height *= factor;
      }
    }
    return P;
  };
  // The scale stops where a place or size would pass what a page holds:
  // each value is linear in the factor.
  double lo = 0.0, hi = std::numeric_limits<double>::infinity();
  for (const auto& object : objects_) {
    if (!object->IsSelected()) continue;
    const PropSCVal at0 = scaled(*object, 0.0), at1 = scaled(*object, 1.0);
    for (const auto member : {&PropSCVal::x, &PropSCVal::y, &PropSCVal::width, &PropSCVal::height})
      KeepFactorWithin(at0.*member, at1.*member - at0.*member, lo, hi);
  }
  if (lo <= hi) f = std::clamp(f, lo, hi);

  for (const auto& object : objects_) {
    if (!object->IsSelected()) continue;
    PropSCVal P = scaled(*object, f);
    const PropSCVal& before = object->placement;
    P.x = KeptWithin(before.x, P.x);
    P.y = KeptWithin(before.y, P.y);
    P.width = KeptWithin(before.width, P.width);
    P.height = KeptWithin(before.height, P.height);
    P.mask = PropSCVal::kCentre | PropSCVal::kSize;
    object->ApplyPropSC(P, true);
  }
}

void SDoc::RotateByHandle(int id, SPoint centre, SPoint start, SPoint current, bool snap) {
  double delta = (start - centre).AngleTo(current - centre);
  const double referenceAngle = ObjectOrFatal(FindObjectById(id), 157).placement.angle;
  if (snap) delta = imaging::PnUtilSnapAngle(referenceAngle + delta, kSnapSteps) - referenceAngle;
  constexpr double kTurn = 2.0 * std::numbers::pi;
  for (const auto& object : objects_) {
    if (!object->IsSelected()) continue;
    PropSCVal P;
    object->TakePropSC(P);
    SPoint c(P.x, P.y);
    c.RotateAbout(delta, centre);
    P.x = c.x;
    P.y = c.y;
    const double angle = P.angle + delta;
    P.angle = angle - kTurn * std::floor(angle / kTurn);
    // Rounding can land exactly on a full turn.
    if (P.angle >= kTurn) P.angle = 0.0;
    P.mask = PropSCVal::kCentre | PropSCVal::kAngle;
    object->ApplyPropSC(P, true);
  }
}

void SDoc::MoveSpecialHandle(int id, SPoint drag, int handle, int /*value*/) {
  SObj& object = ObjectOrFatal(FindObjectById(id), 194);
  if (!object.fig) return;
  PropSCVal P;
  object.TakePropSC(P);
  object.fig->MoveSpecialHandle(handle, drag, P);
  object.ApplyPropSC(P, false);
}

int SDoc::MirrorSelection() {
  int mirrored = 0;
  for (const auto& object : objects_)
    if (object->IsSelected() && object->fig && object->fig->MirrorHorizontal()) ++mirrored;
  return mirrored;
}

std::unique_ptr<SFIGSpProp> SDoc::SaveSpPropOf(int id) const {
  return ObjectOrFatal(FindObjectById(id), 210).SaveSpProp();
}

void SDoc::RestoreSpPropOf(int id, const SFIGSpProp& saved) {
  ObjectOrFatal(FindObjectById(id), 220).RestoreSpProp(saved);
}

int SDoc::SetNormalizedPointsOf(int id, std::span<const SPoint> points) {
  return ObjectOrFatal(FindObjectById(id), 230).SetNormalizedPoints(points);
}

int SDoc::ExportSceneOf(int id, const std::string& path) {
  SObj* object = FindObjectById(id);
  if (object == nullptr || !object->fig) return kResultCannotOpen;
  return object->fig->ExportScene(path);
}

}  // namespace page
