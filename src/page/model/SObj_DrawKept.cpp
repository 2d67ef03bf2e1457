// Kept finished pictures of an object's drawing: the key a shape drawn
// large or with effects reading far around the window is kept by, and the
// window's picture put together from the one kept, with only the strip
// shown anew worked out (a far shadow's from the shape's alphas kept around
// the window before).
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

#include "imaging/DrawPrimitives.h"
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

// Whether a part's supersampled drawing takes this many bytes or more: a
// shape drawn large, as across a zoomed window.
bool DrawnLarge(const PicturePlan& plan) {
  const double f = plan.factor;
  return static_cast<double>(plan.part.Width()) * plan.part.Height() * f * f * 4 >=
         static_cast<double>(PicturePlan::kBandBytes) / 4;
}

}  // namespace

// The key a vector shape's or a text's finished picture is kept by, when
// its effects read far around what shows or it is drawn large (but for a
// stroke drawn in pieces, which take little whatever its size): none for
// other shapes and drawings.
std::optional<SKeptEffectKey> KeptEffectKey(const DrawContext& c, bool strokePieces) {
  const PicturePlan& plan = c.plan;
  const auto* vector = dynamic_cast<const SFig2D*>(&c.fig);
  const bool text = typeid(c.fig) == typeid(SFigText);
  if ((vector == nullptr && !text) || plan.kind != Kind::kVectorPart || !plan.onScreen || strokePieces ||
      plan.shown.IsEmpty() ||
      !(DrawnLarge(plan) || (!obj_detail::NoEffects(c.V, c.vectorOnly) && ReadsFarAround(plan.part, plan.shown))))
    return std::nullopt;
  const SDrawSize size = c.Size();
  SKeptEffectKey key;
  key.object = reinterpret_cast<std::uintptr_t>(&c.object);
  key.kind = c.fig.GetTypeId();
  if (vector != nullptr) {
    SOutline outline = vector->DrawnOutline(size, c.V, key.strokeWidth);
    key.outline = std::move(outline.points);
    key.outlineCount = outline.count;
  } else {
    key.record = c.object.StoredRecord();
  }
  const Prop2DVal& v = c.V;
  key.values = {v.lineWidth,   v.lineStyle,  v.lineColorMode, static_cast<int>(v.lineColor), v.arrow,
                v.fillColorMode, static_cast<int>(v.fillColor), v.opacity, v.effectColorMode,
                static_cast<int>(v.effectColor), v.effectX, v.effectY, v.effectBlur, v.edgeBlur, v.wholeBlur,
                v.grayscale, v.brightness, v.effectReserved, v.edgeQuality, v.pathFlags, v.effectSwitch, 0};
  key.width = size.width, key.height = size.height, key.angle = size.angle, key.margin = size.margin;
  key.scale = size.scale, key.zoom = size.zoom;
  key.factor = plan.factor, key.mode = c.mode, key.vectorOnly = c.vectorOnly;
  key.whole = {0, 0, plan.whole.cx, plan.whole.cy};
  return key;
}
// The alphas of a shadow alone that reads far around what shows are kept
// too, for the part of the window's drawing that is exact (its shape
// drawn), by the finished picture's key with its last value set: a scroll
// draws the shape only where the part it reads comes into it.
SKeptEffectKey AlphasKeyOf(SKeptEffectKey key) {
  key.values.back() = 1;
  return key;
}

// Whether the window's drawing keeps the alphas of its part: a shadow alone
// (not an outline, which asks for more of the part as it needs it).
bool KeepsAlphas(const DrawContext& c) {
  const Prop2DVal& v = c.V;
  return c.plan.kind == Kind::kVectorPart && !c.vectorOnly && v.EffectOn() && v.effectBlur >= 0 && v.wholeBlur <= 0 &&
         v.edgeBlur <= 0;
}

// Keeps the alphas of the exact part of the shape's picture the window
// drew (the buffers' 8-bit picture where only they were drawn around what
// shows, else the picture's own).
void KeepAlphas(const DrawContext& c, const SKeptEffectKey& alphasKey, const ShapePicture& shape) {
  const PicturePlan& plan = c.plan;
  const platform::RECT around = CommonPart(ExactPart(plan), plan.part);
  const platform::RECT& from = shape.alphasOnly ? plan.part : shape.place;
  auto alphas = std::make_shared<platform::Image>();
  if (around.IsEmpty() || CommonPart(from, around) != around)
    return;
  const auto bytes = static_cast<std::size_t>(platform::Image::PitchFor(around.Width(), 8)) *
                     static_cast<std::size_t>(around.Height());
  if (!alphas->CreateReusing(around.Width(), around.Height(), 8, {.zero = false, .roomBytes = KeptRoomBytes(bytes)}))
    return;
  if (shape.alphasOnly) {
    CopyCommonPart(c.buffers.alphas, from, *alphas, around);
  } else {
    const platform::Image& drawn = c.buffers.image[shape.index];
    for (int y = around.top; y < around.bottom; ++y)
      imaging::PnUtilAlphasOfPixels(
          drawn.Row(y - from.top) + static_cast<std::ptrdiff_t>(around.left - from.left) * 4, around.Width(),
          alphas->Row(y - around.top));
  }
  SKeptEffectPictures::Shared().Exchange(alphasKey, std::move(alphas), around);
}

namespace {

// The window's plan drawing only `region` (whole picture pixels) and what
// makes it exact around it, all of it in colour.
PicturePlan PlanOfRegion(const PicturePlan& plan, const platform::RECT& region) {
  PicturePlan only = plan;
  const int edge = static_cast<int>(kPartEdge);
  only.part = CommonPart({region.left - edge, region.top - edge, region.right + edge, region.bottom + edge},
                         {0, 0, plan.whole.cx, plan.whole.cy});
  only.shown = only.part;
  return only;
}

// The shape's picture for `region` (with what makes it exact), into the
// buffers as DrawShapePicture leaves it; `shape.place` where it lies.
int DrawRegion(const DrawContext& c, const platform::RECT& region, ShapePicture& shape) {
  const PicturePlan only = PlanOfRegion(c.plan, region);
  DrawContext inRegion{c.object, c.fig, only, c.V, c.vectorOnly, c.buffers, c.keep, c.mode};
  const int rc = DrawShapePicture(inRegion, shape, nullptr, false);
  return rc > 0 ? kResultNoMemory : rc;
}

// The alphas of the shape for `region` into `out` (8-bit, of its size).
int DrawAlphas(const DrawContext& c, const platform::RECT& region, platform::Image& out) {
  ShapePicture shape;
  if (const int rc = DrawRegion(c, region, shape); rc < 0) return rc;
  const platform::Image& drawn = c.buffers.image[shape.index];
  for (int y = region.top; y < region.bottom; ++y)
    imaging::PnUtilAlphasOfPixels(
        drawn.Row(y - shape.place.top) + static_cast<std::ptrdiff_t>(region.left - shape.place.left) * 4,
        region.Width(), out.Row(y - region.top));
  return kResultOk;
}

// The finished pixels `piece` of a shadowed shape into `out`, the shadow
// made from the alphas the buffers hold around the window (at `alphas`,
// whole picture pixels), the shape's colour drawn for the piece alone.
int FinishPieceFromAlphas(const DrawContext& c, const platform::RECT& alphas, const platform::RECT& piece,
                          platform::Image& out) {
  ShapePicture shape;
  if (const int rc = DrawRegion(c, piece, shape); rc < 0) return rc;
  // The colour of the piece alone, as the shadow lays it over its pixels.
  SDrawBuffers& buffers = c.buffers;
  const int colour = shape.index == 0 ? 1 : 0;
  if (!MakeWorkToOverwrite(buffers.image[colour], piece.Width(), piece.Height(), c.keep)) return kResultNoMemory;
  CopyCommonPart(buffers.image[shape.index], shape.place, buffers.image[colour], piece);
  PicturePlan onPiece = c.plan;
  onPiece.shown = piece;
  obj_detail::EffectPicture picture{colour, piece, piece, {alphas, alphas}};
  const obj_detail::EffectResult effects =
      obj_detail::ApplyEffects(buffers, picture, c.V, onPiece, c.vectorOnly, c.keep, c.shadowSums);
  if (effects.rc < 0) return effects.rc;
  if (effects.more.Any() || CommonPart(picture.place, piece) != piece) return kPieceUnlike;
  CopyCommonPart(buffers.image[picture.index], picture.place, out, piece);
  return kResultOk;
}

// The picture kept for the key taken out of the store to be the window's
// next one (`into`, for `part`): moved within its own memory where no one
// else holds it (grown or shrunk to the part's size), else the part put together
// from it in `spare`'s memory (or fresh memory); the picture taken then
// lends its memory to the next one. What of the part it holds is kept,
// the rest drawn by `draw`.
int TakeAndShift(const DrawContext& c, SKeptEffectPictures& store, const SKeptEffectKey& key,
                 const platform::RECT& part, int bpp, std::shared_ptr<platform::Image>& spare,
                 platform::Image& pieceWork, std::shared_ptr<platform::Image>& into, const PieceDrawer& draw) {
  const std::size_t keep = c.keep;
  platform::RECT keptPlace;
  std::shared_ptr<platform::Image> taken = store.Take(key, keptPlace);
  if (taken && taken.use_count() == 1 && taken->Bpp() == bpp && taken->Width() == keptPlace.Width() &&
      taken->Height() == keptPlace.Height()) {
    into = std::move(taken);
    // A part as large as the window (or as this one) is the most it grows to.
    const platform::SIZE most{std::max(part.Width(), c.window.cx), std::max(part.Height(), c.window.cy)};
    return ShiftKeptInPlace(*into, keptPlace, part, pieceWork, draw, LargestPartBytes(c.plan.whole, most, bpp));
  }
  into = std::move(spare);
  if (!into) into = std::make_shared<platform::Image>();
  const bool made = bpp == 32 ? MakeWorkToOverwrite(*into, part.Width(), part.Height(), keep)
                              : into->CreateReusing(part.Width(), part.Height(), 8, {.keepBytes = keep, .zero = false});
  if (!made) return kResultNoMemory;
  const int rc = DrawByWayOfKept(taken.get(), keptPlace, part, *into, pieceWork, draw);
  if (taken.use_count() == 1) spare = std::move(taken);
  return rc;
}

// The shape's alphas around the window (the exact part of the window's
// plan) by way of those kept, into the buffers' 8-bit picture, and kept in
// turn; false when none are kept there (nothing done).
bool AlphasByWayOfKept(const DrawContext& c, const SKeptEffectKey& alphasKey, platform::RECT& around, int& rc) {
  SKeptEffectPictures& store = SKeptEffectPictures::Shared();
  platform::RECT keptPlace;
  std::shared_ptr<const platform::Image> kept = store.Find(alphasKey, keptPlace);
  around = CommonPart(ExactPart(c.plan), c.plan.part);
  if (kept == nullptr || kept->Bpp() != 8 || CommonPart(keptPlace, around).IsEmpty()) return false;
  kept.reset();
  SDrawBuffers& buffers = c.buffers;
  std::shared_ptr<platform::Image> made;
  platform::Image pieceWork;
  rc = TakeAndShift(c, store, alphasKey, around, 8, buffers.assembledAlphas, pieceWork, made,
                    [&](const platform::RECT& piece, platform::Image& out) { return DrawAlphas(c, piece, out); });
  if (rc < 0) {
    if (!buffers.assembledAlphas) buffers.assembledAlphas = std::move(made);
    return true;
  }
  // The buffers' alphas are this picture until it is kept; their memory
  // is the next one's.
  std::swap(buffers.alphas, *made);
  buffers.assembledAlphas = std::move(made);
  return true;
}

}  // namespace

KeptPaint PaintByWayOfKept(DrawContext& c, const SKeptEffectKey& key, const PageTransform& transform,
                           bool maskAllowed, bool changedAfter) {
  const PicturePlan& plan = c.plan;
  SKeptEffectPictures& store = SKeptEffectPictures::Shared();
  platform::RECT keptPlace;
  // Held while it is copied: the store may let it go meanwhile.
  std::shared_ptr<const platform::Image> kept = store.Find(key, keptPlace);
  const platform::RECT& shown = plan.shown;
  if (kept == nullptr || CommonPart(keptPlace, shown).IsEmpty()) return {};
  SDrawBuffers& buffers = c.buffers;
  // Into buffer 0, for what changes it.
  const auto copied = [&](const platform::Image& picture, const platform::RECT& place) -> KeptPaint {
    if (!MakeWorkToOverwrite(buffers.image[0], shown.Width(), shown.Height(), c.keep)) return {kResultNoMemory};
    CopyCommonPart(picture, place, buffers.image[0], shown);
    return {kResultOk};
  };
  if (CommonPart(keptPlace, shown) == shown) {
    if (!changedAfter) return {kResultOk, std::move(kept), keptPlace};
    return copied(*kept, keptPlace);
  }
  // Let go: the picture kept is taken out of the store below, to be
  // shifted within its own memory.
  kept.reset();
  // A shadow reading far around works its pieces out from the shape's
  // alphas around the window, kept of the window before but where they
  // come into it.
  platform::RECT around;
  int alphasRc = kResultOk;
  const SKeptEffectKey alphasKey = AlphasKeyOf(key);
  const bool fromAlphas = KeepsAlphas(c) && AlphasByWayOfKept(c, alphasKey, around, alphasRc);
  if (alphasRc < 0) return {alphasRc};
  std::shared_ptr<platform::Image> made;
  // The shadow's strips slide its sums on from where the window before
  // left them.
  imaging::ShadowSums sums = fromAlphas ? SKeptShadowSums::Shared().Take(key) : imaging::ShadowSums();
  c.shadowSums = fromAlphas ? &sums : nullptr;
  const int rc = TakeAndShift(c, store, key, shown, 32, buffers.assembled, buffers.piece, made,
                              [&](const platform::RECT& piece, platform::Image& out) {
                                if (fromAlphas) return FinishPieceFromAlphas(c, around, piece, out);
                                return FinishPiece(c.object, transform, plan.at, c.vectorOnly, maskAllowed, buffers,
                                                   c.keep, piece, out);
                              });
  c.shadowSums = nullptr;
  if (fromAlphas) {
    // Kept in place of those before, whose memory the next ones take.
    std::shared_ptr<platform::Image> replaced =
        store.Exchange(alphasKey, std::make_shared<platform::Image>(std::move(buffers.alphas)), around);
    buffers.alphas = replaced ? std::move(*replaced) : platform::Image();
    if (rc >= 0) SKeptShadowSums::Shared().Keep(key, std::move(sums));
  }
  if (rc < 0) {
    // Half moved, it is no one's picture: its memory is the next one's.
    if (!buffers.assembled) buffers.assembled = std::move(made);
    return {rc == kPieceUnlike ? 1 : rc};
  }
  // Kept in its place; it is the one handed over (no second picture).
  if (std::shared_ptr<platform::Image> replaced = store.Exchange(key, made, shown); replaced && !buffers.assembled)
    buffers.assembled = std::move(replaced);
  if (!changedAfter) return {kResultOk, std::move(made), shown};
  return copied(*made, shown);
}

}  // namespace page::obj_detail
