// The selection marks of an object: its box's edges, then each shown
// handle, drawn through a platform::MarkPainter (straight into the page
// view's picture, or through a device context).
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>

#include "page/model/SObj.h"
#include "page/model/SObj_Internal.h"
#include "platform/drawing/MarkPainter.h"
#include "platform/process/Numbers.h"

namespace page {
namespace {

constexpr platform::COLORREF kMarkRed = 0xFE0000;
constexpr platform::COLORREF kMarkGreen = 0x00FE00;
constexpr platform::COLORREF kMarkWhite = 0xFFFFFF;

platform::RECT MarkRect(platform::POINT p, int reach) { return {p.x - reach, p.y - reach, p.x + reach + 1, p.y + reach + 1}; }

// The line a special handle draws to the next one: its width and colour;
// none for the marks drawn on the handle itself.
struct MarkLine {
  int width;
  platform::COLORREF colour;
};
std::optional<MarkLine> SpecialHandleLine(int kind) {
  static constexpr platform::COLORREF kSegmentColours[] = {0x2828E9, 0x5A5AFF, 0x64,   0x28E928, 0x5AFF5A,
                                                           0x6400,   0x9696,   0x28C8C8, 0x5050};
  if (kind == 1) return MarkLine{3, kMarkRed};
  if (kind == 2) return MarkLine{1, kMarkRed};
  if (kind >= 5 && kind <= 13) return MarkLine{1, kSegmentColours[kind - 5]};
  return std::nullopt;
}

// The mark a special handle draws on its own point.
void SpecialMark(platform::MarkPainter& painter, int kind, platform::POINT point) {
  switch (kind) {
    case 3: painter.Ellipse(MarkRect(point, 3), kMarkRed, kMarkRed); return;
    case 4: painter.Ellipse(MarkRect(point, 4), 0xFFFF00, kMarkRed); return;
    default: painter.Box(MarkRect(point, 3), kMarkGreen, kMarkGreen);
  }
}

// Whether any mark of the object can reach the painter's pixels: the
// window pixels of its box's corners and of all its handles (a mark
// reaches at most kMarkReach beyond its point), when they are all
// numbers. (Through a device context alone every mark is handed on, as
// the marks were drawn before.)
constexpr int kMarkReach = 6;
template <typename ToWindow>
bool Shows(const platform::MarkPainter& painter, const PageTransform& transform, const std::array<SPoint, 4>& quad,
           std::span<const SCtlp> handles, const ToWindow& toWindow) {
  if (!(transform.scale > 0)) return true;
  SPoint min = quad[0], max = quad[0];
  bool numbers = true;
  const auto extend = [&](double x, double y) {
    numbers = numbers && std::isfinite(x) && std::isfinite(y);
    min.x = std::min(min.x, x), min.y = std::min(min.y, y);
    max.x = std::max(max.x, x), max.y = std::max(max.y, y);
  };
  for (const SPoint& corner : quad) extend(corner.x, corner.y);
  for (const SCtlp& h : handles) extend(h.x, h.y);
  if (!numbers) return true;
  // Every point's pixel lies between these two: the pixel grows with the
  // point.
  const platform::POINT low = toWindow(min), high = toWindow(max);
  const platform::RECT bounds = painter.Bounds();
  return low.x - kMarkReach < bounds.right && high.x + kMarkReach >= bounds.left &&
         low.y - kMarkReach < bounds.bottom && high.y + kMarkReach >= bounds.top;
}

}  // namespace

void SObj::DrawSpecialHandle(platform::Dc& dc, int kind, platform::POINT point, platform::POINT next) {
  platform::MarkPainter painter(dc);
  if (const std::optional<MarkLine> line = SpecialHandleLine(kind))
    painter.Line(point, next, line->width, line->colour);
  else
    SpecialMark(painter, kind, point);
}

void SObj::DrawHandles(platform::Dc& dc, const PageTransform& transform, int style, int tool) {
  platform::MarkPainter painter(dc);
  DrawHandles(painter, transform, style, tool);
}

void SObj::DrawHandles(platform::MarkPainter& painter, const PageTransform& transform, int style, int tool) {
  const platform::COLORREF colour = style == 0 || style == 1 ? kMarkGreen : 0xFEFE00;
  // The pixel holding a point, counted from the window's origin as the
  // objects' pictures are: a part of the window drawn on its own (whose
  // origin lies further up and left) puts the mark where the whole window
  // does, also when the point lies above or left of the part. Points of a
  // damaged page may lie anywhere: keep them where a mark around them
  // still fits an int.
  constexpr int kFar = static_cast<int>(obj_detail::kFarthestCentre);
  const auto pixel = [](long long origin, double v) {
    long long whole;
    if (v > -2.0 * kFar && v < 2.0 * kFar) {
      whole = static_cast<long long>(v);  // floor, without a call
      if (static_cast<double>(whole) > v) --whole;
    } else {
      whole = std::clamp(platform::TruncateToInt(std::floor(v)), -2 * kFar, 2 * kFar);
    }
    return static_cast<int>(std::clamp<long long>(origin + whole, -kFar, kFar));
  };
  const long long originX = static_cast<long long>(std::floor(transform.originX));
  const long long originY = static_cast<long long>(std::floor(transform.originY));
  const auto toWindow = [&](SPoint p) {
    return platform::POINT{pixel(originX, p.x * transform.scale), pixel(originY, p.y * transform.scale)};
  };
  const std::span<SCtlp> handles = GetHandles(transform.scale);
  const int count = static_cast<int>(handles.size());
  // Handles 0 to 3 sit on the box's corners when there are more than 3.
  std::array<SPoint, 4> quad;
  if (count > 3)
    for (int i = 0; i < 4; ++i) quad[static_cast<std::size_t>(i)] = SPoint(handles[i].x, handles[i].y);
  else
    quad = GetQuad();
  if (painter.Direct() && !Shows(painter, transform, quad, handles, toWindow)) return;
  const auto [tl, tr, bl, br] = quad;
  const platform::POINT corners[4] = {toWindow(tl), toWindow(tr), toWindow(br), toWindow(bl)};
  for (int i = 0; i < 4; ++i) painter.Line(corners[i], corners[(i + 1) % 4], 1, colour);

  for (int i = 0; i < count; ++i) {
    const SCtlp& h = handles[i];
    if (!h.visible || (h.poseOnly && tool != 13 && tool != 14)) continue;
    const platform::POINT at = toWindow({h.x, h.y});
    const std::optional<MarkLine> line = i >= kStandardHandleCount ? SpecialHandleLine(h.kind) : std::nullopt;
    if (line) {
      const platform::POINT next = i + 1 < count ? toWindow({handles[i + 1].x, handles[i + 1].y}) : at;
      painter.Line(at, next, line->width, line->colour);
    } else if (i >= kStandardHandleCount) {
      SpecialMark(painter, h.kind, at);
    } else if (i == kRotationHandle || style == 3) {
      painter.Ellipse(MarkRect(at, 4), colour, kMarkWhite);
    } else {
      painter.Box(MarkRect(at, 3), colour, kMarkWhite);
    }
  }
  // This object's lines are drawn together, never with the next one's.
  painter.Flush();
}

}  // namespace page
