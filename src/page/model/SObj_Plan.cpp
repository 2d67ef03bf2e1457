// Where and how an object's picture is drawn: the one account of it
// (SObj::PlanPicture) and what is told from it.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <typeinfo>

#include "page/model/PicturePlan.h"
#include "page/model/SObj.h"
#include "page/model/SObj_Internal.h"
#include "page/model/ShapeGeometry.h"

namespace page {

using obj_detail::kFarthestCentre;
using obj_detail::kLargestScreenPicture;
using obj_detail::kLargestSide;
using obj_detail::kPartEdge;
using obj_detail::Side;

long long PictureReach::Most() const { return std::max(std::max(left, right), std::max(top, bottom)); }

platform::RECT PicturePlan::WholeInTarget() const { return {at.x, at.y, at.x + whole.cx, at.y + whole.cy}; }

std::size_t PicturePlan::Bytes() const {
  if (!Draws() || part.IsEmpty()) return 0;
  const double f = factor;
  const double partPixels = static_cast<double>(part.Width()) * part.Height();
  const double shownPixels = static_cast<double>(shown.Width()) * shown.Height();
  double work = 0;
  switch (kind) {
    case Kind::kVectorPart: {
      // Past two bands the drawing goes a band (and the rows around it
      // that make it exact) at a time.
      const double drawn = partPixels * f * f * 4;
      const double band = static_cast<double>(kBandBytes) * 1.5;
      work = drawn > 2.0 * static_cast<double>(kBandBytes) ? band : drawn;
      break;
    }
    case Kind::kRasterPart: work = partPixels * f * f * 4; break;
    case Kind::kTurnedPart:
    case Kind::kRenderedPart: work = partPixels * 4; break;
    case Kind::kTurnedWhole:
    case Kind::kWhole: work = std::max(box.x * box.y, extent.x * extent.y) * f * f * 4; break;
    case Kind::kRendered:
    case Kind::kNothing: break;
  }
  return static_cast<std::size_t>(std::min(work + 4.0 * (partPixels + shownPixels), 1e15));
}

namespace obj_detail {

// The whole blur reads its radius around; the shadow reads its blur
// around the pixel its offset moves it from (a shadow moved right reads
// the shape farther left); the outline stamps its radii around the
// shape's edge pixels (found from their neighbours, and their edge
// directions from theirs), and its smoothing follows each stair step to
// its end: at first a part carries kOutlineSteps more for the steps, and
// the outline asks for more where a step runs on past it. The feather
// fades from the whole picture's edges, and grey, lighten and opacity
// work pixel by pixel: no reach. Besides, kPartEdge for the shape's own
// drawing.
PictureReach EffectReaches(const Prop2DVal& V, double zoom) {
  // As the effects scale them; damaged pages may hold any int, so sizes
  // are taken in 64 bits.
  const auto scaled = [zoom](int v) { return static_cast<long long>(TruncateToInt(v * zoom)); };
  constexpr long long kOutlineSteps = 16;
  long long around = kPartEdge;
  if (V.wholeBlur > 0) around += std::max(scaled(V.wholeBlur), 0LL);
  PictureReach reach{around, around, around, around};
  if (V.EffectOn()) {
    const long long dx = scaled(V.effectX), dy = scaled(V.effectY);
    if (V.effectBlur >= 0) {
      const long long blur = std::max(scaled(V.effectBlur), 0LL);
      // Its blur counts the pixels of its window inside the picture: the
      // part holds the window's whole blur window on every side.
      reach.left += blur + std::max(dx, 0LL), reach.right += blur + std::max(-dx, 0LL);
      reach.top += blur + std::max(dy, 0LL), reach.bottom += blur + std::max(-dy, 0LL);
    } else {
      const long long across = std::max(dx, 0LL) + 2 + kOutlineSteps, down = std::max(dy, 0LL) + 2 + kOutlineSteps;
      reach = reach + PictureReach{across, down, across, down};
    }
  }
  constexpr long long kMost = 1 << 24;
  return {std::min(reach.left, kMost), std::min(reach.top, kMost), std::min(reach.right, kMost),
          std::min(reach.bottom, kMost)};
}

platform::RECT VisiblePart(const platform::RECT& part, platform::POINT at, const platform::RECT& area,
                           const PictureReach& reach) {
  const long long left = std::max<long long>(part.left, static_cast<long long>(area.left) - reach.left - at.x);
  const long long top = std::max<long long>(part.top, static_cast<long long>(area.top) - reach.top - at.y);
  const long long right = std::min<long long>(part.right, static_cast<long long>(area.right) + reach.right - at.x);
  const long long bottom = std::min<long long>(part.bottom, static_cast<long long>(area.bottom) + reach.bottom - at.y);
  if (left >= right || top >= bottom) return {};
  return {static_cast<int>(left), static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom)};
}

platform::RECT CommonPart(const platform::RECT& a, const platform::RECT& b) {
  const platform::RECT common{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                              std::min(a.bottom, b.bottom)};
  return common.IsEmpty() ? platform::RECT{} : common;
}

}  // namespace obj_detail

using obj_detail::CommonPart;
using obj_detail::VisiblePart;

PicturePlan SObj::PlanPicture(const PageTransform& transform, const PictureWhere& where, bool vectorOnly,
                              bool maskAllowed, const PictureReach& more) const {
  using Kind = PicturePlan::Kind;
  PicturePlan plan;
  // The shape of no kind (what a group holds) has nothing to draw, wherever
  // a damaged page puts it.
  if (!fig || (flags & kObjHidden) || typeid(*fig) == typeid(SFig)) return plan;
  if (vectorOnly && !fig->IsVectorShape()) return plan;
  const double zoom = transform.scale;
  plan.zoom = zoom;
  plan.factor = props2D.SupersamplingFactor();
  const int factor = plan.factor;
  const double scale = factor * zoom;
  if (!(scale * placement.width >= 1.0 && scale * placement.height >= 1.0)) return plan;
  // A centre this far out lies off every picture (only a damaged page puts
  // one there), and its pixel position would not fit an int.
  if (!(std::fabs(placement.x * zoom) < kFarthestCentre && std::fabs(placement.y * zoom) < kFarthestCentre)) return plan;
  // A clipping frame keeps its filled outline as its mask, even when its
  // own fill is off.
  plan.keepsMask = frame.isFrame && !(flags & kObjFrameNoClip) && !vectorOnly && maskAllowed;
  plan.fillForced = plan.keepsMask && props2D.FillOff();
  if (props2D.LineOff() && props2D.FillOff() && !plan.fillForced) return plan;
  plan.box = SPoint(zoom * placement.width, zoom * placement.height);
  plan.extent = fig->GetDrawExtent(plan.box, placement.angle);
  const SPoint box = plan.box, extent = plan.extent;
  // No picture this large can be made: only a damaged page holds such a
  // size. The object is left out and the rest of the page draws.
  if (!(extent.x * factor < kLargestSide && extent.y * factor < kLargestSide)) return plan;
  plan.onScreen = transform.mode <= 3;

  // Vector shapes draw parts of their extent, pictures that are not turned
  // parts of their box, turned ones on the screen parts of their turned
  // picture, 3D shapes on the screen parts of their picture scaled to the
  // zoom; the others draw whole.
  const bool turned = std::fabs(placement.angle) > 1e-6;
  if (fig->DrawsParts())
    plan.kind = Kind::kVectorPart;
  else if (fig->DrawsRasterParts())
    plan.kind = !turned ? Kind::kRasterPart : plan.onScreen && !plan.keepsMask ? Kind::kTurnedPart : Kind::kTurnedWhole;
  else
    plan.kind = fig->GetDrawKind() != kDrawKind3D             ? Kind::kWhole
                : transform.mode <= kDrawScreenRotating ? Kind::kRenderedPart
                                                        : Kind::kRendered;
  const SPoint wholeSize = plan.kind == Kind::kRasterPart ? box
                           : plan.kind == Kind::kWhole  ? SPoint(std::max(box.x, extent.x), std::max(box.y, extent.y))
                                                        : extent;
  plan.whole = {Side(wholeSize.x), Side(wholeSize.y)};
  // Centred on the object's pixel.
  plan.at = {static_cast<int>(std::floor(transform.originX)) + static_cast<int>(std::floor(placement.x * zoom)) -
                 plan.whole.cx / 2,
             static_cast<int>(std::floor(transform.originY)) + static_cast<int>(std::floor(placement.y * zoom)) -
                 plan.whole.cy / 2};
  // No whole picture this large is made on the screen.
  const bool tooLargeWhole = transform.mode <= kDrawScreenRotating &&
                             std::max(box.x * box.y, extent.x * extent.y) * factor * factor >= kLargestScreenPicture;
  if (tooLargeWhole && !plan.DrawsPart()) {
    plan.kind = Kind::kNothing;
    return plan;
  }
  plan.reach = obj_detail::EffectReaches(props2D, zoom) + more;
  // A 3D shape's picture scaled to the zoom is exact at any cut: only its
  // effects read around what shows.
  if (plan.kind == Kind::kRenderedPart) plan.reach = plan.reach + PictureReach{-kPartEdge, -kPartEdge, -kPartEdge, -kPartEdge};
  const platform::RECT whole{0, 0, plan.whole.cx, plan.whole.cy};
  plan.part = plan.shown = whole;
  // Off the screen shapes are drawn whole, but for a picture that is not
  // turned (nor a frame keeping its mask) the part of its box the target
  // shows: a page exported a band of rows at a time stretches each band's
  // rows of it, not all of it again for every band it crosses.
  const bool pictureOffScreen = plan.kind == Kind::kRasterPart && !plan.keepsMask;
  if ((!plan.onScreen && !pictureOffScreen) || where.target.IsEmpty()) {
    if (plan.kind == Kind::kTurnedPart) plan.kind = Kind::kTurnedWhole;
    return plan;
  }

  // On the screen only the part that shows (with what the effects draw
  // into it from around it) is drawn: of a panel frame, what its mask is
  // made for when its fill draws only for it; else of a vector shape or a
  // panel frame, what the window shows, even when only a part of the
  // window is drawn (lines come out of the stroker otherwise where they are
  // cut at another place: a thin line's corner pixel goes missing where the
  // next line leaves the picture, and a frame keeps its mask for all of
  // it); of a picture or a 3D shape's scaled picture, what the target
  // shows.
  const bool pictureKind = plan.kind == Kind::kRasterPart || plan.kind == Kind::kRenderedPart;
  const platform::RECT area = plan.fillForced                                                ? where.mask
                              : plan.kind == Kind::kVectorPart || (plan.keepsMask && pictureKind) ? where.window
                                                                                                  : where.target;
  if (plan.DrawsPart()) plan.part = VisiblePart(whole, plan.at, area, plan.reach);
  if (plan.kind == Kind::kTurnedPart && plan.part == whole) {
    if (tooLargeWhole) {
      plan.kind = Kind::kNothing;
      return plan;
    }
    plan.kind = Kind::kTurnedWhole;
  }
  // The effects work out only what the target and the window show.
  const platform::RECT showing{std::min(where.target.left, where.window.left) - plan.at.x,
                               std::min(where.target.top, where.window.top) - plan.at.y,
                               std::max(where.target.right, where.window.right) - plan.at.x,
                               std::max(where.target.bottom, where.window.bottom) - plan.at.y};
  plan.shown = CommonPart(plan.part, showing);
  return plan;
}

platform::RECT SObj::PictureArea(const PageTransform& transform) const {
  const PicturePlan plan = PlanPicture(transform, {});
  return plan.Draws() ? plan.WholeInTarget() : platform::RECT{};
}

std::size_t SObj::WorkBytes(const PageTransform& transform, const platform::RECT& area) const {
  return PlanPicture(transform, {area, area, area}).Bytes();
}

int SObj::GetEffectReach(double zoom) const {
  return static_cast<int>(obj_detail::EffectReaches(props2D, zoom).Most());
}

}  // namespace page
