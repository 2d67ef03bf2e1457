#include "page/model/SFig2D.h"

#include <algorithm>
#include <cmath>

#include "imaging/DashedLine.h"
#include "imaging/DrawPrimitives.h"
#include "imaging/DrawnRows.h"
#include "imaging/PixelOps.h"
#include "page/stored/PnFile.h"
#include "page/stored/PropVal.h"
#include "page/model/ShapeGeometry.h"

namespace page {

void SFig2D::Write(PnFile& file, int /*objectId*/) const {
  file.WriteInt(-1);
  file.WriteEmptyBlock();
}

void SFig2D::Read(PnFile& file, int /*objectId*/) {
  file.ReadInt();  // the marker; its value does not matter
  file.SkipBlock();
}

double SFig2D::GetDrawMargin(const Prop2DVal& V) const { return SFig::GetDrawMargin(V) + V.StrokeWidth(); }

SOutline SFig2D::BuildOutline(SPoint /*centre*/, SPoint /*size*/, double /*angle*/, double /*strokeWidth*/,
                              int /*shapeFlags*/) const {
  return {};
}

bool SFig2D::DrawVector(platform::Image& target, const SDrawSize& size, const Prop2DVal& V, bool vectorOnly) {
  const SPoint extent = GetDrawExtent({size.width, size.height}, size.angle);
  DrawOnKeyColor(target, V, size, [&] { DrawShape(target, size, V, vectorOnly, extent * 0.5); });
  return true;
}

void DrawOnKeyColor(platform::Image& target, const Prop2DVal& V, const SDrawSize& size,
                    const std::function<void()>& draw) {
  const platform::COLORREF key = ChooseKeyColor(V.lineColor, V.fillColor);
  if (size.keyFilled != key) {
    if (size.keyOnly == nullptr) imaging::PnUtilFillImage(target, key, 255);
    else
      for (const platform::RECT& rect : *size.keyOnly) imaging::PnUtilFillRect32(target, rect, key);
  }
  draw();
  if (size.keyLeft != nullptr) {
    *size.keyLeft = key;
    return;
  }
  // The keys are greys, so their memory order equals their COLORREF. The
  // key's pixels become transparent (and hold no colour in a premultiplied
  // picture), all others opaque.
  imaging::PnUtilKeyColorToPremultiplied(target, key);
}

namespace {

// The stroke width at the size record's scale. A stroke wider than any
// work picture (only a damaged page asks for one) is drawn as wide as
// that, so the stroke's arithmetic stays in range.
int ScaledStrokeWidth(const SDrawSize& size, const Prop2DVal& V) {
  constexpr int kWidestStroke = 1 << 21;
  return std::clamp(TruncateToInt(V.StrokeWidth() * size.scale), 1, kWidestStroke);
}

// The box the outline is built in: the scaled box less the scaled margin.
SPoint ShapeSize(const SDrawSize& size) {
  return {size.width - size.margin * size.scale, size.height - size.margin * size.scale};
}

}  // namespace

SOutline SFig2D::DrawnOutline(const SDrawSize& size, const Prop2DVal& V, int& scaledWidth) const {
  scaledWidth = ScaledStrokeWidth(size, V);
  const SPoint extent = GetDrawExtent({size.width, size.height}, size.angle);
  return BuildOutline(extent * 0.5, ShapeSize(size), size.angle, scaledWidth, V.pathFlags);
}

SInk SFig2D::DrawnInk(const SDrawSize& size, const Prop2DVal& V, bool vectorOnly) const {
  int scaledWidth = 0;
  SOutline outline = DrawnOutline(size, V, scaledWidth);
  // As DrawShape moves it.
  for (platform::POINT& point : outline.points) point.x -= size.cutX, point.y -= size.cutY;
  return InkOf(outline, scaledWidth, V, vectorOnly);
}

bool SFig2D::DrawShape(platform::Image& target, const SDrawSize& size, const Prop2DVal& V, bool vectorOnly,
                       SPoint centre) {
  const int width = V.StrokeWidth();
  const int scaledWidth = ScaledStrokeWidth(size, V);
  SOutline outline = BuildOutline(centre, ShapeSize(size), size.angle, scaledWidth, V.pathFlags);
  // A part of the picture: the same whole pixels, moved to the work
  // picture's corner.
  for (platform::POINT& point : outline.points) point.x -= size.cutX, point.y -= size.cutY;
  // The key fills the picture and the shape's colours are opaque.
  platform::Dc dc(target, platform::Dc::Opaque{});
  FillAndStroke(dc, outline, width, scaledWidth, V.lineColor, V.fillColor, V, vectorOnly);
  if (size.drawnRows != nullptr) BoundDrawing(*size.drawnRows, outline, scaledWidth, V, vectorOnly);
  return true;
}

void SFig2D::FillAndStroke(platform::Dc& dc, const SOutline& outline, int /*width*/, int scaledWidth,
                           platform::COLORREF lineColor, platform::COLORREF fillColor, const Prop2DVal& V,
                           bool vectorOnly) const {
  const bool filled = !V.FillOff() && !vectorOnly;
  const bool open = (V.pathFlags & Prop2DVal::kPathOpen) != 0;
  if (outline.count < 2) return;
  if (filled) imaging::PnUtilFillPolygon(dc, outline.points.data(), outline.count, fillColor);
  if (V.LineOff()) return;
  // The stroke routine moves the ends for arrowheads: it works on a copy.
  std::vector<platform::POINT> points = outline.points;
  const int count = open ? outline.count : std::min<int>(outline.count + 2, static_cast<int>(points.size()));
  imaging::PnUtilStrokePolylineArrows(dc, points.data(), count, scaledWidth, lineColor, V.lineStyle,
                                      (V.pathFlags & Prop2DVal::kPathCurve) != 0,
                                      open ? V.arrow : static_cast<int>(Prop2DVal::kArrowNone));
}

SInk SFig2D::InkOf(const SOutline& outline, int scaledWidth, const Prop2DVal& V, bool vectorOnly) const {
  const bool filled = !V.FillOff() && !vectorOnly;
  const bool open = (V.pathFlags & Prop2DVal::kPathOpen) != 0;
  if (filled || (open && V.arrow != Prop2DVal::kArrowNone)) return {};
  // As FillAndStroke strokes it.
  if (outline.count < 2 || V.LineOff()) return {true, {}, 0};
  const int count = open ? outline.count : std::min<int>(outline.count + 2, static_cast<int>(outline.points.size()));
  return StrokeInk({outline.points.data(), static_cast<std::size_t>(count)}, scaledWidth);
}

SInk StrokeInk(std::span<const platform::POINT> points, int width) {
  // Along its path a stroke reaches half its width (a round end or join no
  // farther); a mitre reaches from its corner half the width over the sine
  // of half the corner's angle, and past 10 half widths it is bevelled.
  // Pixels more for the rounding.
  constexpr int kRounding = 3;
  const int w = std::max(width, 1);
  SInk ink{true, {points.begin(), points.end()}, (w + 1) / 2 + kRounding, {}};
  const std::size_t count = points.size();
  ink.corners.assign(count, 0);
  for (std::size_t k = 1; k + 1 < count; ++k) {
    const double ax = points[k - 1].x - points[k].x, ay = points[k - 1].y - points[k].y;
    const double bx = points[k + 1].x - points[k].x, by = points[k + 1].y - points[k].y;
    const double a = std::hypot(ax, ay), b = std::hypot(bx, by);
    // The sine of half the angle between the edges, from its cosine.
    const double cosine = a > 0 && b > 0 ? std::clamp((ax * bx + ay * by) / (a * b), -1.0, 1.0) : 1.0;
    const double sineOfHalf = std::sqrt((1.0 - cosine) / 2.0);
    const double mitre = sineOfHalf > 0.1 ? 1.0 / sineOfHalf : 10.0;
    ink.corners[k] = static_cast<int>(std::ceil(mitre * w / 2.0)) + kRounding;
  }
  return ink;
}

void SFig2D::BoundDrawing(imaging::DrawnRows& rows, const SOutline& outline, int scaledWidth, const Prop2DVal& V,
                          bool vectorOnly) const {
  const bool open = (V.pathFlags & Prop2DVal::kPathOpen) != 0;
  if (open && V.arrow != Prop2DVal::kArrowNone) return;
  rows.Bound();
  // As FillAndStroke draws.
  if (outline.count < 2) return;
  if (!V.FillOff() && !vectorOnly) rows.AddFilledPolygon(outline.points.data(), outline.count);
  if (V.LineOff()) return;
  const int count = open ? outline.count : std::min<int>(outline.count + 2, static_cast<int>(outline.points.size()));
  rows.AddStroke(outline.points.data(), count, scaledWidth);
}

platform::COLORREF ChooseKeyColor(platform::COLORREF lineColor, platform::COLORREF fillColor) {
  for (const platform::COLORREF key : {0x000000u, 0x010101u, 0x020202u})
    if (key != lineColor && key != fillColor) return key;
  return 0x030303;  // unreachable: two colours cannot exclude three keys
}

void AppendJoinPoints(SOutline& outline, SPoint first, SPoint second, double joinLength) {
  outline.points.push_back(TruncatePoint(first));
  const SPoint edge = second - first;
  const double length = edge.Length();
  const SPoint join = length <= joinLength || length < 1e-12 ? second : first + edge * (joinLength / length);
  outline.points.push_back(TruncatePoint(join));
}

}  // namespace page
