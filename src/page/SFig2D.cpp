#include "page/SFig2D.h"

#include <algorithm>

#include "imaging/DashedLine.h"
#include "imaging/DrawPrimitives.h"
#include "imaging/DrawnRows.h"
#include "imaging/PixelOps.h"
#include "page/PnFile.h"
#include "page/PropVal.h"
#include "page/ShapeGeometry.h"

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
  if (size.keyFilled != key) imaging::PnUtilFillImage(target, key, 255);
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
  FillAndStroke(dc, outline, width, scaledWidth, V.lineColor, V.fillColor, V, vectorOnly, size.ink);
  if (size.drawnRows != nullptr) BoundDrawing(*size.drawnRows, outline, scaledWidth, V, vectorOnly);
  return true;
}

void SFig2D::FillAndStroke(platform::Dc& dc, const SOutline& outline, int /*width*/, int scaledWidth,
                           platform::COLORREF lineColor, platform::COLORREF fillColor, const Prop2DVal& V,
                           bool vectorOnly, SInk* ink) const {
  const bool filled = !V.FillOff() && !vectorOnly;
  const bool open = (V.pathFlags & Prop2DVal::kPathOpen) != 0;
  const bool arrows = open && V.arrow != Prop2DVal::kArrowNone;
  if (ink != nullptr) *ink = SInk{!filled && !arrows, {}, 0};
  if (outline.count < 2) return;
  if (filled) imaging::PnUtilFillPolygon(dc, outline.points.data(), outline.count, fillColor);
  if (V.LineOff()) return;
  // The stroke routine moves the ends for arrowheads: it works on a copy.
  std::vector<platform::POINT> points = outline.points;
  const int count = open ? outline.count : std::min<int>(outline.count + 2, static_cast<int>(points.size()));
  if (ink != nullptr && ink->known) *ink = StrokeInk({points.data(), static_cast<std::size_t>(count)}, scaledWidth);
  imaging::PnUtilStrokePolylineArrows(dc, points.data(), count, scaledWidth, lineColor, V.lineStyle,
                                      (V.pathFlags & Prop2DVal::kPathCurve) != 0,
                                      open ? V.arrow : static_cast<int>(Prop2DVal::kArrowNone));
}

SInk StrokeInk(std::span<const platform::POINT> points, int width) {
  // A mitre reaches at most 10 half widths from its corner; a pixel more
  // for the rounding.
  return {true, {points.begin(), points.end()}, 5 * std::max(width, 1) + 3};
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
