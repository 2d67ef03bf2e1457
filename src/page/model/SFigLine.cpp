/*
 * Draws and edits a straight segment whose two ends come from the placement's centre, inner length
 * (width less margin) and angle. The handles, the outline and end drags all rebuild the ends from
 * those values, and a drag writes a new centre, width and angle back.
 */
#include "page/model/SFigLine.h"

#include "imaging/DashedLine.h"
#include "page/stored/PropVal.h"
#include "page/model/ShapeGeometry.h"

namespace page {

// With centre (10, 5), length 8 and angle 0, the ends are (6, 5) and (14, 5) before they are
// turned about the centre.
std::pair<SPoint, SPoint> SFigLine::GetControlPoints(SPoint centre, double length, double angle) {
  SPoint start(centre.x - length / 2.0, centre.y);
  SPoint end(centre.x + length / 2.0, centre.y);
  start.RotateAbout(angle, centre);
  end.RotateAbout(angle, centre);
  return {start, end};
}

std::span<SCtlp> SFigLine::GetHandles(const PropSCVal& P, const Prop2DVal& /*V*/, bool /*editing*/) {
  const auto [start, end] = GetControlPoints({P.x, P.y}, P.width - P.margin, P.angle);
  // Every handle is reset on each call, so no position from an earlier placement survives.
  for (int i = 0; i < kHandleCount; ++i) lineHandles_[i] = SCtlp{i >= kRotationHandle, false, 0.0, 0.0, 0};
  lineHandles_[kStartHandle].x = start.x;
  lineHandles_[kStartHandle].y = start.y;
  lineHandles_[kEndHandle].x = end.x;
  lineHandles_[kEndHandle].y = end.y;
  return lineHandles_;
}

// Reads the cached handles, so it holds only after GetHandles has run for the current placement.
SPoint SFigLine::GetSpecialHandleAnchor(int handle) const {
  if (handle == kStartHandle) return {lineHandles_[kEndHandle].x, lineHandles_[kEndHandle].y};
  if (handle == kEndHandle) return {lineHandles_[kStartHandle].x, lineHandles_[kStartHandle].y};
  return {};
}

void SFigLine::MoveSpecialHandle(int handle, SPoint point, PropSCVal& P) {
  if (handle != kStartHandle && handle != kEndHandle) return;
  // The ends are rebuilt from the placement, so the end that is not moved stays exactly where it
  // was.
  auto [start, end] = GetControlPoints({P.x, P.y}, P.width - P.margin, P.angle);
  (handle == kStartHandle ? start : end) = point;
  P.x = (start.x + end.x) / 2.0;
  P.y = (start.y + end.y) / 2.0;
  // If the ends (6, 5) and (14, 5) have the end moved to (14, 11), the centre becomes (10, 8), the
  // width 10 plus the margin, and the angle is that of (8, 6).
  P.width = start.Distance(end) + P.margin;
  P.angle = SPoint(1.0, 0.0).AngleTo(end - start);
}

double SFigLine::GetDrawMargin(const Prop2DVal& V) const {
  // A stroke of 2 adds 6 with arrowheads, or 2 without.
  const int arrowFactor = V.arrow != Prop2DVal::kArrowNone ? 3 : 1;
  return SFig::GetDrawMargin(V) + static_cast<double>(V.StrokeWidth()) * arrowFactor;
}

SOutline SFigLine::BuildOutline(SPoint centre, SPoint size, double angle, double /*strokeWidth*/,
                                int /*shapeFlags*/) const {
  const auto [start, end] = GetControlPoints(centre, size.x, angle);
  SOutline outline;
  outline.count = 2;
  outline.points = {TruncatePoint(start), TruncatePoint(end)};
  return outline;
}

void SFigLine::FillAndStroke(platform::Dc& dc, const SOutline& outline, int /*width*/, int scaledWidth,
                             platform::COLORREF lineColor, platform::COLORREF /*fillColor*/, const Prop2DVal& V,
                             bool /*vectorOnly*/) const {
  // Guards the two-point read below.
  if (V.LineOff() || outline.points.size() < 2) return;
  imaging::PnUtilStrokeSegmentArrows(dc, outline.points[0], outline.points[1], scaledWidth, lineColor, V.lineStyle,
                                     (V.pathFlags & Prop2DVal::kPathCurve) != 0, V.arrow);
}

SInk SFigLine::InkOf(const SOutline& outline, int scaledWidth, const Prop2DVal& V, bool /*vectorOnly*/) const {
  // With arrowheads the default ink is given, since the stroke alone would not cover the heads.
  if (V.arrow != Prop2DVal::kArrowNone) return {};
  if (V.LineOff() || outline.points.size() < 2) return {true, {}, 0};
  return StrokeInk({outline.points.data(), 2}, scaledWidth);
}

}  // namespace page
