// The renderer's services to the trackers: window and page points, hit
// tests through the objects, rubber bands.
#include <algorithm>
#include <cmath>

#include "imaging/DrawPrimitives.h"
#include "page/model/SDoc.h"
#include "page/view/SView.h"
#include "page/view/SView_Internal.h"

namespace page {

// Uses zoom rather than transform.scale, so it stays correct between redraws. For example, zoom
// 200 with originX 10 maps window x 30 to page x (30 - 10) / 2 = 10.
SPoint SView::ScreenToPage(platform::POINT point) const {
  const double scale = zoom / 100.0;
  return {(point.x - transform.originX) / scale, (point.y - transform.originY) / scale};
}

platform::POINT SView::PageToScreen(SPoint point) const {
  const double scale = zoom / 100.0;
  // The casts truncate toward zero, so a point left of or above the origin rounds toward it rather
  // than down.
  return {static_cast<int>(scale * point.x + transform.originX), static_cast<int>(scale * point.y + transform.originY)};
}

void SView::ScreenRectToPage(platform::POINT p1, platform::POINT p2, SPoint& min, SPoint& max) const {
  // Sorts the corners, so a rubber band dragged in any direction gives min no larger than max.
  const SPoint a = ScreenToPage(p1), b = ScreenToPage(p2);
  min = SPoint(std::min(a.x, b.x), std::min(a.y, b.y));
  max = SPoint(std::max(a.x, b.x), std::max(a.y, b.y));
}

// Without a page this answers 1 by 1, so callers never get a zero size.
platform::SIZE SView::PagePixelSize(const SDoc* doc) const {
  if (doc == nullptr) return {1, 1};
  // Multiplies in long long before dividing, so a large zoom times a wide page cannot overflow
  // int. For example, zoom 150 and width 800 give 1200.
  return {static_cast<int>(static_cast<long long>(zoom) * doc->GetPageWidth() / 100),
          static_cast<int>(static_cast<long long>(zoom) * doc->GetPageHeight() / 100)};
}

platform::RECT UnionOfRects(const platform::RECT& a, const platform::RECT& b) {
  // An empty rect counts as absent, so its corners never stretch the union.
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

platform::RECT SView::WindowRectOf(SObj& object) {
  // Takes the last drawing's scale and origin, not zoom, because the rect must cover what that
  // drawing put on the window.
  const double scale = transform.scale;
  // Whole pixels around, and room for the marks drawn on the handles.
  constexpr double kMarkReach = 6;
  const SPoint centre(transform.originX + object.placement.x * scale, transform.originY + object.placement.y * scale);
  // Each side reaches half the draw margins, plus the effect reach and the handle marks.
  const SPoint half = object.GetDrawMargins(transform) * 0.5 +
                      SPoint(1, 1) * (object.GetEffectReach(scale) + kMarkReach);
  SPoint low = centre - half, high = centre + half;
  if (object.IsSelected()) {
    // Handles may lie outside the box, so each one widens the rect by the mark reach in every
    // direction.
    for (const SCtlp& h : object.GetHandles(scale)) {
      const SPoint at(transform.originX + h.x * scale, transform.originY + h.y * scale);
      ExtendBounds(low, high, at - SPoint(kMarkReach, kMarkReach));
      ExtendBounds(low, high, at + SPoint(kMarkReach, kMarkReach));
    }
  }
  // Far-off values of a damaged page stay ints.
  const auto pixel = [](double v) { return static_cast<int>(std::clamp(std::floor(v), -1e9, 1e9)); };
  // The added 1 makes right and bottom exclusive, so the pixel that holds the high corner is
  // covered.
  return {pixel(low.x), pixel(low.y), pixel(high.x) + 1, pixel(high.y) + 1};
}

SObj* SView::HitTest(SDoc& doc, platform::POINT point, int& handle) {
  const SPoint at = ScreenToPage(point);
  const double scale = zoom / 100.0;
  SObj* found = nullptr;
  handle = -1;
  // Reads the container structure once, so each object's clipping frame is an index lookup and
  // clipped-away parts give no hit.
  const view_detail::PageStructure structure(doc);
  // In list order, a later hit replaces an earlier one. The one exception is a body hit after a
  // handle hit: for example, a handle of object 2 outlasts a body hit on object 5.
  for (int i = 0; i < doc.GetObjectCount(); ++i) {
    SObj* object = doc.GetObject(i);
    if (object->flags & (kObjHidden | kObjNoHit)) continue;
    const SObjHit hit = object->HitTest(at, scale, structure.crop[static_cast<std::size_t>(i)], settings.tool);
    if (!hit.hit) continue;
    // A handle of an object behind stays the answer over a body in front.
    if (found != nullptr && handle >= 0 && hit.handle < 0) continue;
    found = object;
    handle = hit.handle;
  }
  return found;
}

SObj* SView::HitTestPanelFrame(SDoc& doc, platform::POINT point) {
  int handle = -1;
  SObj* hit = HitTest(doc, point, handle);
  // A hit on a handle gives no frame; otherwise the page answers which panel frame holds the
  // object.
  if (hit == nullptr || handle >= 0) return nullptr;
  return doc.FindPanelFrameOf(hit);
}

SObj* SView::HitTestFigure(SDoc& doc, platform::POINT point, int& person) {
  int handle = -1;
  person = -1;
  SObj* hit = HitTest(doc, point, handle);
  // person stays -1 when nothing is hit.
  if (hit != nullptr) person = hit->HitTestFigure(PageToFigureLocal(*hit, point));
  return hit;
}

int SView::PoseHitCode(SDoc& doc, platform::POINT point) {
  int handle = -1;
  SObj* hit = HitTest(doc, point, handle);
  // Only an object being edited answers a pose hit; anything else gives 0.
  if (hit == nullptr || !(hit->flags & kObjEditing)) return 0;
  return hit->HitTestPose(PageToFigureLocal(*hit, point), settings.tool);
}

SPoint SView::PageToFigureLocal(const SObj& object, platform::POINT point) const {
  const PropSCVal& p = object.placement;
  // The figure's picture is drawn inside the box less half the margin on
  // each side: its first pixel lies there.
  const SPoint corner(p.x - (p.width - p.margin) / 2, p.y - (p.height - p.margin) / 2);
  const double factor = object.props2D.SupersamplingFactor();
  return (ScreenToPage(point) - corner) * factor;
}

void SView::CollectInRect(const SDoc& doc, platform::POINT p1, platform::POINT p2, std::vector<int>& ids) const {
  SPoint min, max;
  ScreenRectToPage(p1, p2, min, max);
  for (const auto& object : doc.Objects()) {
    if (object->flags & (kObjHidden | kObjNoHit)) continue;
    // Appends to ids without clearing them first.
    if (object->IsInsideRect(min, max)) ids.push_back(object->id);
  }
}

void SView::AddObjectOutline(const SObj& object, std::vector<STLine>& lines) const {
  const auto [topLeft, topRight, bottomLeft, bottomRight] = object.GetQuad();
  // Round the box, so each line joins the next.
  const SPoint corners[4] = {topLeft, topRight, bottomRight, bottomLeft};
  for (int k = 0; k < 4; ++k) {
    const platform::POINT a = PageToScreen(corners[k]);
    const platform::POINT b = PageToScreen(corners[(k + 1) % 4]);
    lines.push_back({STLine::kThickLine, a.x, a.y, b.x, b.y});
  }
}

void SView::DrawTrackLines(platform::Dc& dc, std::span<const STLine> lines) {
  constexpr platform::COLORREF kBlack = 0;
  for (const STLine& l : lines) {
    const platform::POINT a{l.x1, l.y1}, b{l.x2, l.y2};
    const platform::RECT box{std::min(l.x1, l.x2), std::min(l.y1, l.y2), std::max(l.x1, l.x2), std::max(l.y1, l.y2)};
    switch (l.kind) {
      case STLine::kDottedLine: imaging::PnUtilDrawXorLine(dc, a, b, 1, kBlack, true); break;
      case STLine::kDottedRect: imaging::PnUtilDrawXorRect(dc, box, kBlack); break;
      case STLine::kDottedEllipse:
        // A dotted ellipse draws its bounding box in green, then the ellipse in black.
        imaging::PnUtilDrawXorRect(dc, box, platform::MakeRgb(0, 255, 0));
        imaging::PnUtilDrawXorEllipse(dc, box, kBlack);
        break;
      case STLine::kThickLine: imaging::PnUtilDrawXorLine(dc, a, b, 3, kBlack, false); break;
      case STLine::kThinLine: imaging::PnUtilDrawXorLine(dc, a, b, 1, kBlack, false); break;
      // The square spans 4 pixels each way around the point; a dot is one pixel.
      case STLine::kSmallSquare: imaging::PnUtilDrawXorRect(dc, {l.x1 - 2, l.y1 - 2, l.x1 + 2, l.y1 + 2}, kBlack); break;
      case STLine::kDot: imaging::PnUtilDrawXorRect(dc, {l.x1, l.y1, l.x1 + 1, l.y1 + 1}, kBlack); break;
      default: break;
    }
  }
}

const STrim* SView::FindCropFrame(const SDoc& doc, const SObj& object) {
  const int index = doc.IndexOf(&object);
  if (index < 0) return nullptr;
  // Reads the whole structure for each call, so the cost is a pass over the page. It answers null
  // for an object missing from the page or one no frame clips.
  return view_detail::PageStructure(doc).crop[static_cast<std::size_t>(index)];
}

}  // namespace page
