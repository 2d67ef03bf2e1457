// Drawing an object: SObj::Draw runs the steps (the plan from
// SObj_Plan.cpp, the shape's picture at the plan's scale from
// SObj_DrawShape.cpp, its effects from SObj_Effects.cpp, again with a
// larger part where an outline asks for it, or the picture put together
// from one kept, SObj_DrawKept.cpp), then the clipping frame's mask and the
// frame's own, and the picture put on the target or handed to the caller.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <typeinfo>
#include <utility>
#include <vector>

#include "imaging/Geometry2D.h"
#include "imaging/PixelOps.h"
#include "imaging/SoftEdges.h"
#include "page/base/KeptPicture.h"
#include "page/base/PnFatal.h"
#include "page/base/ResultCodes.h"
#include "page/base/StrokePieces.h"
#include "page/model/SFig2D.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigRect.h"
#include "page/model/SFigText.h"
#include "page/model/SObj.h"
#include "page/model/SObj_Drawing.h"
#include "page/model/SObj_Internal.h"
#include "page/model/ShapeGeometry.h"
#include "platform/drawing/Blit.h"

namespace page::obj_detail {
namespace {

// More reach on the sides an outline asked for, at least doubled.
void GrowWhereAsked(PictureReach& more, const imaging::PartSides& asked) {
  constexpr long long kStep = 16;
  if (asked.left) more.left = more.left * 2 + kStep;
  if (asked.top) more.top = more.top * 2 + kStep;
  if (asked.right) more.right = more.right * 2 + kStep;
  if (asked.bottom) more.bottom = more.bottom * 2 + kStep;
}

}  // namespace

// The part's pixels that are the whole picture's: all but kPartEdge along
// each side cut inside the whole picture.
platform::RECT ExactPart(const PicturePlan& plan) {
  const platform::RECT& p = plan.part;
  const auto in = [](int v, int edge, int sign) {
    return v == edge ? v : v + sign * static_cast<int>(kPartEdge);
  };
  const platform::RECT exact{in(p.left, 0, 1), in(p.top, 0, 1), in(p.right, plan.whole.cx, -1),
                             in(p.bottom, plan.whole.cy, -1)};
  return exact.IsEmpty() ? platform::RECT{} : exact;
}

namespace {

// Whether a picture is cut by its clipping frame's mask as it is blended
// (onto the target, or by a caller that blends through the mask) rather
// than before: a panel frame's own picture is cut before, its mask being
// made of it.
bool CutAsBlended(const PicturePlan& plan, const platform::Image* target, const SObjDrawn* drawn) {
  return !plan.keepsMask && (drawn != nullptr ? drawn->takesMask : target != nullptr);
}

// Cuts the picture by the clipping frame's mask, keeps a panel frame's
// mask (on the screen only for `maskKept`, target pixels), and puts the
// picture on the target or hands it to the caller.
int HandOver(const PicturePlan& plan, const obj_detail::EffectPicture& picture,
             std::optional<std::vector<SPiece>>& pieces, STrim& frame, const platform::RECT* maskKept,
             platform::Image* target, const PageTransform& transform, const STrim* clip,
             const std::atomic<bool>* clipReady, SDrawBuffers& buffers, SObjDrawn* drawn,
             std::shared_ptr<const platform::Image> keptPicture = nullptr) {
  // A kept picture comes only where no clipping frame's mask changes it.
  const platform::Image& image = keptPicture ? *keptPicture : buffers.image[picture.index];
  const int w = picture.place.Width(), h = picture.place.Height();
  // The picture's top-left in the target, and in the page's render pixels.
  const int left = plan.at.x + picture.place.left, top = plan.at.y + picture.place.top;
  const platform::POINT shift{static_cast<int>(std::floor(transform.originX)),
                              static_cast<int>(std::floor(transform.originY))};
  const platform::POINT topLeft{left - shift.x, top - shift.y};
  if (clipReady != nullptr) clipReady->wait(false);
  const bool masked = clip != nullptr && !clip->mask.IsNull();
  const platform::POINT maskOrigin =
      masked ? platform::POINT{static_cast<int>(clip->maskOriginX), static_cast<int>(clip->maskOriginY)}
             : platform::POINT{};
  const bool maskLater = masked && CutAsBlended(plan, target, drawn);
  if (masked && !maskLater && !keptPicture) {
    const platform::SIZE maskSize{clip->mask.Width(), clip->mask.Height()};
    if (!pieces)
      imaging::PnUtilApplyMask(buffers.image[picture.index], topLeft, {w, h}, clip->mask, maskOrigin, maskSize);
    else
      for (const SPiece& piece : *pieces)
        imaging::PnUtilApplyMask(buffers.image[picture.index],
                                 {topLeft.x + piece.place.left, topLeft.y + piece.place.top},
                                 {piece.place.Width(), piece.place.Height()}, clip->mask, maskOrigin, maskSize,
                                 piece.from);
  }
  if (plan.keepsMask) {
    // On the screen the mask covers the window only, in render pixels.
    const platform::RECT kept =
        maskKept != nullptr ? platform::RECT{maskKept->left - shift.x, maskKept->top - shift.y,
                                             maskKept->right - shift.x, maskKept->bottom - shift.y}
                            : platform::RECT{};
    if (frame.MakeMask(image, topLeft, maskKept != nullptr && plan.onScreen ? &kept : nullptr, clip) < 0)
      return kResultNoMemory;
    if (plan.fillForced) return kResultOk;  // the outline pass draws its line
  }
  const platform::RECT place{left, top, left + w, top + h};
  if (drawn != nullptr) {
    drawn->index = picture.index;
    drawn->kept = std::move(keptPicture);
    drawn->rect = place;
    drawn->inPieces = pieces.has_value();
    if (pieces) drawn->pieces = std::move(*pieces);
    drawn->mask = maskLater ? &clip->mask : nullptr;
    drawn->maskAt = {maskOrigin.x + shift.x, maskOrigin.y + shift.y};
    return kResultOk;
  }
  if (target == nullptr) return kResultOk;
  const platform::POINT maskAt{maskOrigin.x + shift.x, maskOrigin.y + shift.y};
  const auto blend = [&](const platform::RECT& into, platform::POINT from) {
    if (maskLater)
      platform::AlphaBlendBitsThroughMask(*target, into, image, from, clip->mask, maskAt);
    else
      platform::AlphaBlendBits(*target, into, image,
                               {from.x, from.y, from.x + into.Width(), from.y + into.Height()}, {255, true});
  };
  if (!pieces) {
    blend(place, {0, 0});
    return kResultOk;
  }
  for (const SPiece& piece : *pieces) {
    const platform::RECT& at = piece.place;
    blend({left + at.left, top + at.top, left + at.right, top + at.bottom}, piece.from);
  }
  return kResultOk;
}

// FinishPicture's answers besides 0 and result codes.
constexpr int kGrowPart = 1;    // an outline asked for more of the part
constexpr int kDrewNothing = 2;  // the part is too large to read

// The shape's picture for the plan with its effects worked out, in the
// buffers: 0 and the picture, kGrowPart (`more` grown for the next plan),
// kDrewNothing, or a negative result code. A shape drawn straight onto the
// target leaves no picture (`shape.onTarget`).
int FinishPicture(DrawContext& c, platform::Image* target, bool strokePieces, ShapePicture& shape,
                  obj_detail::EffectPicture& picture, PictureReach& more) {
  const PicturePlan& plan = c.plan;
  if (const int rc = DrawShapePicture(c, shape, target, strokePieces); rc != 0) return rc < 0 ? rc : kDrewNothing;
  if (shape.onTarget) return kResultOk;
  picture = {shape.index, shape.place, CommonPart(ExactPart(plan), shape.place), {}};
  if (shape.alphasOnly) picture.alphas = {plan.part, CommonPart(ExactPart(plan), plan.part)};
  if (shape.pieces || shape.kept) return kResultOk;
  const obj_detail::EffectResult effects =
      obj_detail::ApplyEffects(c.buffers, picture, c.V, plan, c.vectorOnly, c.keep, c.shadowSums);
  if (effects.rc < 0) return effects.rc;
  if (!effects.more.Any()) return kResultOk;
  GrowWhereAsked(more, effects.more);
  return kGrowPart;
}

// An outline whose stair steps run past the part asks for more of it on
// those sides; at last the whole picture is drawn.
constexpr int kMostGrowths = 12;
void GrowAllAtLast(int attempt, PictureReach& more) {
  constexpr long long kAll = 1LL << 30;
  if (attempt == kMostGrowths) more = {kAll, kAll, kAll, kAll};
}

}  // namespace

// The pixels `piece` (whole picture pixels) of the finished picture
// of the object as the screen shows it, into `out` (of the piece's size):
// worked out as a window showing only the piece does, with what its
// effects read around it, in the buffers. 0, kPieceUnlike or a negative
// result code.
int FinishPiece(SObj& object, const PageTransform& transform, const platform::POINT at, bool vectorOnly,
                bool maskAllowed, SDrawBuffers& buffers, std::size_t keep, const platform::RECT& piece,
                platform::Image& out) {
  const platform::RECT inTarget{piece.left + at.x, piece.top + at.y, piece.right + at.x, piece.bottom + at.y};
  const PictureWhere where{inTarget, inTarget, inTarget};
  PictureReach more;
  for (int attempt = 0;; ++attempt) {
    GrowAllAtLast(attempt, more);
    const PicturePlan plan = object.PlanPicture(transform, where, vectorOnly, maskAllowed, more);
    if (!plan.Draws() || plan.part.IsEmpty()) return kPieceUnlike;
    Prop2DVal V = object.props2D;
    if (plan.fillForced) V.fillColorMode = Prop2DVal::kColorGiven;
    DrawContext c{object, *object.fig, plan, V, vectorOnly, buffers, keep, transform.mode};
    ShapePicture shape;
    obj_detail::EffectPicture picture;
    const int rc = FinishPicture(c, nullptr, false, shape, picture, more);
    if (rc == kGrowPart) continue;
    if (rc != kResultOk) return rc < 0 ? rc : kPieceUnlike;
    const platform::RECT& place = picture.place;
    if (CommonPart(place, piece) != piece) return kPieceUnlike;
    CopyCommonPart(buffers.image[picture.index], place, out, piece);
    return kResultOk;
  }
}

}  // namespace page::obj_detail

namespace page {

int SObj::Draw(platform::Image* target, const PageTransform& transform, const STrim* clip, bool vectorOnly,
               SDrawBuffers& buffers, SObjDrawn* drawn, const std::atomic<bool>* clipReady, bool maskAllowed,
               const platform::RECT* membersArea) {
  if (!fig) return kResultNoMemory;
  using namespace obj_detail;
  // Where it is drawn: the target, the window it is (a part of), and where
  // a panel frame's mask is read (where its members draw; its fill shows
  // all over the window).
  PictureWhere where;
  if (target != nullptr) where.target = {0, 0, target->Width(), target->Height()};
  where.window = transform.frameArea.IsEmpty() ? where.target : transform.frameArea;
  where.mask = membersArea != nullptr ? CommonPart(where.window, *membersArea) : where.window;
  const std::size_t keep = transform.mode > 3 ? std::numeric_limits<std::size_t>::max() : buffers.screenKeepBytes;

  PictureReach more;
  // What a finished picture kept of an earlier drawing alike is found by.
  std::optional<SKeptEffectKey> keptKey;
  for (int attempt = 0;; ++attempt) {
    GrowAllAtLast(attempt, more);
    const PicturePlan plan = PlanPicture(transform, where, vectorOnly, maskAllowed, more);
    if (!plan.Draws()) return kResultOk;
    if (plan.part.IsEmpty()) {
      // Nothing of the frame where its members show: they show nothing.
      if (plan.keepsMask && frame.MakeEmptyMask() < 0) return kResultNoMemory;
      return kResultOk;
    }
    // A clipping frame keeps its filled outline as its mask, even when its
    // own fill is off.
    Prop2DVal V = props2D;
    if (plan.fillForced) V.fillColorMode = Prop2DVal::kColorGiven;
    DrawContext c{*this, *fig, plan, V, vectorOnly, buffers, keep, transform.mode};
    if (plan.onScreen) c.window = {where.window.Width(), where.window.Height()};
    c.handsOverKept = obj_detail::NoEffects(V, vectorOnly) && (clip == nullptr || CutAsBlended(plan, target, drawn));
    const platform::RECT maskKept = where.mask;
    // A stroke drawn alone, as it is, onto a caller that blends pieces:
    // keyed, shrunk and blended only where it lies (a panel frame's outline
    // crosses the window, but covers little of it), its clipping frame's
    // mask applied to each piece. Decided by the shape alone: the mask is
    // being made meanwhile.
    const auto* vector = dynamic_cast<const SFig2D*>(fig.get());
    const bool strokePieces = plan.kind == Kind::kVectorPart && plan.factor > 1 && !plan.keepsMask &&
                              (drawn == nullptr || drawn->takesPieces) && obj_detail::NoEffects(V, vectorOnly) &&
                              vector != nullptr && vector->StrokesAlone(V, vectorOnly);
    if (attempt == 0 && (keptKey = KeptEffectKey(c, strokePieces))) {
      // A clipping frame's mask changes the picture it hands over, unless
      // it is cut as it is blended.
      const bool changedAfter = clip != nullptr && !CutAsBlended(plan, target, drawn);
      KeptPaint paint = PaintByWayOfKept(c, *keptKey, transform, maskAllowed, changedAfter);
      if (paint.rc < 0) return paint.rc;
      if (paint.rc == 0) {
        std::optional<std::vector<SPiece>> none;
        const platform::RECT place = paint.handOver ? paint.place : plan.shown;
        return HandOver(plan, {0, place, place, {}}, none, frame, target != nullptr ? &maskKept : nullptr, target,
                        transform, clip, clipReady, buffers, drawn, std::move(paint.handOver));
      }
    }
    ShapePicture shape;
    obj_detail::EffectPicture picture;
    // A far shadow's sums at the window's last row, for the strip a scroll
    // shows next.
    const bool keepsAlphas = keptKey && KeepsAlphas(c);
    imaging::ShadowSums sums = keepsAlphas ? SKeptShadowSums::Shared().Take(*keptKey) : imaging::ShadowSums();
    if (keepsAlphas) c.shadowSums = &sums;
    if (const int rc = FinishPicture(c, target, strokePieces, shape, picture, more); rc != 0 || shape.onTarget) {
      PN_FATAL_IF(shape.onTarget && drawn != nullptr, "SObj", 281);
      if (rc == kGrowPart) continue;
      return std::min(rc, 0);
    }
    // What shows is kept for the next drawing, in its place, and the
    // alphas a far shadow reads around it with its sums.
    if (keepsAlphas && !shape.pieces) {
      KeepAlphas(c, AlphasKeyOf(*keptKey), shape);
      SKeptShadowSums::Shared().Keep(*keptKey, std::move(sums));
    }
    if (keptKey && CommonPart(picture.place, plan.shown) == plan.shown) {
      const platform::RECT& place = picture.place;
      const platform::RECT& shown = plan.shown;
      // Room for the largest part the window shows, as a scroll grows it.
      const platform::SIZE most{std::max(shown.Width(), c.window.cx), std::max(shown.Height(), c.window.cy)};
      SKeptEffectPictures::Shared().Replace(
          *keptKey, buffers.image[picture.index],
          {shown.left - place.left, shown.top - place.top, shown.right - place.left, shown.bottom - place.top}, shown,
          LargestPartBytes(plan.whole, most, 32));
    }
    return HandOver(plan, picture, shape.pieces, frame, target != nullptr ? &maskKept : nullptr, target, transform,
                    clip, clipReady, buffers, drawn, std::move(shape.kept));
  }
}

}  // namespace page
