// Drawing an object: the shape's picture, its effects, panel-frame masks,
// and the selection marks.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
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
#include "page/KeptPicture.h"
#include "page/PnFatal.h"
#include "page/ResultCodes.h"
#include "page/SFigOval.h"
#include "page/SFigRect.h"
#include "page/SObj.h"
#include "page/ShapeGeometry.h"
#include "page/StrokePieces.h"
#include "platform/Blit.h"

namespace page {
namespace {

// The index SObj::Draw gives the keyed work picture beside the buffers'
// two images.
constexpr int kKeyedIndex = 2;

// Work pictures beyond this many pixels a side are refused before their
// size overflows (they would not fit in memory anyway). A page holds every
// place, size and margin within 1e7 (kFarthestPlacement, PageRules.h),
// about ten times this side, and the zoom enlarges any
// shape further: a shape past this is left out and the rest drawn.
constexpr double kLargestSide = 1 << 20;
// Nor is a whole picture of more pixels than this (a gigabyte) made on the
// screen: an object that needs one is left out rather than the page.
// Exports and printing try, and fail with their message.
constexpr double kLargestScreenPicture = static_cast<double>(1 << 28);
constexpr double kFarthestCentre = 1 << 29;

// A transparent 32-bit work picture of the size, in the memory the buffer
// already holds where it fits. Exports keep all of it (`keepBytes`): their
// objects' pictures vary in size, and memory given back and taken again
// costs far more than clearing it.
bool MakeWork(platform::Image& image, int width, int height, std::size_t keepBytes) {
  return image.CreateReusing(width, height, 32, {.hasAlpha = true, .keepBytes = keepBytes});
}

// A work picture the next step writes every pixel of: left uncleared.
bool MakeWorkToOverwrite(platform::Image& image, int width, int height, std::size_t keepBytes) {
  return image.CreateReusing(width, height, 32, {.hasAlpha = true, .keepBytes = keepBytes, .zero = false});
}

int Side(double pixels) { return static_cast<int>(std::ceil(pixels)); }

// The chain of effects works from one buffer into the other.
class EffectChain {
 public:
  EffectChain(SDrawBuffers& buffers, int current, std::size_t keepBytes)
      : buffers_(buffers), current_(current), keepBytes_(keepBytes) {}
  platform::Image& Current() { return buffers_.image[current_]; }
  int Index() const { return current_; }
  // The other buffer, of the current size, for an effect to write into:
  // transparent, or left as it is for an effect that writes every pixel.
  // Swap makes it current.
  platform::Image* Other(bool overwritten) {
    platform::Image& other = buffers_.image[1 - current_];
    const int w = Current().Width(), h = Current().Height();
    const bool made = overwritten ? MakeWorkToOverwrite(other, w, h, keepBytes_) : MakeWork(other, w, h, keepBytes_);
    return made ? &other : nullptr;
  }
  void Swap() { current_ = 1 - current_; }

 private:
  SDrawBuffers& buffers_;
  int current_;
  std::size_t keepBytes_;
};

// How far the effects reach on each side, in pixels at the zoom: a pixel
// of the picture comes out of the shape's pixels no farther than this to
// its left, above it, to its right and below it. The whole blur reads its
// radius around; the shadow reads its blur around the pixel its offset
// moves it from (a shadow moved right reads the shape farther left); the
// outline stamps its radii around the shape's edge pixels (found from
// their neighbours) and marks the pixels it smooths from theirs. The
// feather fades from the whole picture's edges, and grey, lighten and
// opacity work pixel by pixel: no reach. Besides, a shape's own drawing
// comes out a shade apart near where a part of it is cut (the stroker cuts
// its lines there): kPartEdge more.
struct Reach {
  long long left, top, right, bottom;
  long long Most() const { return std::max(std::max(left, right), std::max(top, bottom)); }
};

Reach EffectReaches(const Prop2DVal& V, double zoom) {
  // As ApplyEffects scales them; damaged pages may hold any int, so sizes
  // are taken in 64 bits.
  const auto scaled = [zoom](int v) { return static_cast<long long>(TruncateToInt(v * zoom)); };
  constexpr long long kPartEdge = 32;
  long long around = kPartEdge;
  if (V.wholeBlur > 0) around += std::max(scaled(V.wholeBlur), 0LL);
  Reach reach{around, around, around, around};
  if (V.EffectOn()) {
    const long long dx = scaled(V.effectX), dy = scaled(V.effectY);
    if (V.effectBlur >= 0) {
      const long long blur = std::max(scaled(V.effectBlur), 0LL);
      // Its blur counts the pixels of its window inside the picture: the
      // part holds the window's whole blur window on every side.
      reach.left += blur + std::max(dx, 0LL), reach.right += blur + std::max(-dx, 0LL);
      reach.top += blur + std::max(dy, 0LL), reach.bottom += blur + std::max(-dy, 0LL);
    } else {
      // The outline's smoothing follows each stair step of it to its end:
      // the part carries twice the radii and 16 pixels more for the steps
      // (a longer step cut by the part's edge is graded otherwise).
      const long long outline = std::max(std::max(dx, dy), 0LL) + 2 + 2 * (std::abs(dx) + std::abs(dy)) + 16;
      reach = {reach.left + outline, reach.top + outline, reach.right + outline, reach.bottom + outline};
    }
  }
  constexpr long long kMost = 1 << 24;
  return {std::min(reach.left, kMost), std::min(reach.top, kMost), std::min(reach.right, kMost),
          std::min(reach.bottom, kMost)};
}

// The farthest the effects reach on any side.
int EffectReach(const Prop2DVal& V, double zoom) { return static_cast<int>(EffectReaches(V, zoom).Most()); }

// The part of a whole picture of `part`'s size placed at `at` in the target
// that lies in `area` (target pixels) or within `reach` of it, in picture
// pixels.
platform::RECT VisiblePart(const platform::RECT& part, platform::POINT at, const platform::RECT& area,
                           const Reach& reach) {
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

// The picture a turned, supersampled shape's DrawRaster would copy into
// `place` of its work picture, when it keeps one; null otherwise.
const platform::Image* KeptTurnedRaster(SFig& fig, const SDrawSize& size, const Prop2DVal& V, int factor, double angle,
                                        platform::RECT& place) {
  if (factor < 2 || std::fabs(angle) <= 1e-6) return nullptr;
  return fig.KeptRaster(size, V, place);
}

// What the turn of `part` of a turned picture (the whole turned picture
// `whole` in size, turned from a canvas of `canvas`) reads of the canvas:
// the turned samples' coordinates at the part's corners, in order around
// it, as the turn computes them, and the canvas pixels around them with two
// to spare for its rounding (a pixel of it all the same when none).
struct TurnedReads {
  double us[4], vs[4];
  platform::RECT read;
};

TurnedReads ReadsOfTurnedPart(double angle, int factor, platform::SIZE whole, platform::SIZE canvas,
                              const platform::RECT& part) {
  const double sn = std::sin(angle), cs = std::cos(angle);
  double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
  const platform::POINT around[4] = {{part.left, part.top}, {part.right, part.top}, {part.right, part.bottom},
                                     {part.left, part.bottom}};
  TurnedReads reads;
  for (int k = 0; k < 4; ++k) {
    const double dx = around[k].x * factor - whole.cx * factor / 2.0;
    const double dy = around[k].y * factor - whole.cy * factor / 2.0;
    reads.us[k] = canvas.cx / 2.0 + dx * cs + dy * sn, reads.vs[k] = canvas.cy / 2.0 + dy * cs - dx * sn;
    left = std::min(left, reads.us[k]), right = std::max(right, reads.us[k]), top = std::min(top, reads.vs[k]),
    bottom = std::max(bottom, reads.vs[k]);
  }
  const auto clamp = [](double v, int most) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(most))); };
  reads.read = {clamp(std::floor(left) - 2, canvas.cx), clamp(std::floor(top) - 2, canvas.cy),
                clamp(std::ceil(right) + 2, canvas.cx), clamp(std::ceil(bottom) + 2, canvas.cy)};
  if (reads.read.IsEmpty()) reads.read = {0, 0, 1, 1};
  return reads;
}

// Copies the pixels of `from`, which lies at `at` in the turned picture,
// into `to`, which lies at `toAt`, inside `common` (in both).
void CopyTurnedPiece(const platform::Image& from, platform::POINT at, platform::Image& to, platform::POINT toAt,
                     const platform::RECT& common) {
  for (int y = common.top; y < common.bottom; ++y)
    std::memcpy(to.Row(y - toAt.y) + static_cast<std::ptrdiff_t>(common.left - toAt.x) * 4,
                from.Row(y - at.y) + static_cast<std::ptrdiff_t>(common.left - at.x) * 4,
                static_cast<std::size_t>(common.Width()) * 4);
}

// The part `part` of a turned picture of an enlarged picture turned (and
// shrunk) into `into` straight from the picture, which the shape
// stretches into `place` of the canvas. What the part the shape kept of
// an earlier drawing alike holds of it is copied from there and only the
// rest turned (a redraw of the window copies it, a scroll turns the strip
// it shows anew); the part is kept in turn for the next drawing.
int TurnEnlargedPart(SFig& fig, const platform::Image& picture, const platform::RECT& place, const SDrawSize& size,
                     const Prop2DVal& V, int factor, platform::SIZE whole, platform::SIZE canvas,
                     const platform::RECT& part, platform::Image& into) {
  const auto turn = [&](const platform::RECT& piece, platform::Image& out) {
    return imaging::PnUtilRotateShrinkStretchedPart(picture, place,
                                                    ReadsOfTurnedPart(size.angle, factor, whole, canvas, piece).read,
                                                    canvas, out, whole, {piece.left, piece.top}, size.angle, factor);
  };
  platform::RECT keptPart;
  const platform::Image* kept = fig.KeptTurnedPart(size, V, factor, canvas, whole, keptPart);
  const platform::RECT common = kept != nullptr ? CommonPart(part, keptPart) : platform::RECT{};
  if (common.IsEmpty()) {
    if (const int rc = turn(part, into); rc < 0) return rc;
  } else {
    CopyTurnedPiece(*kept, {keptPart.left, keptPart.top}, into, {part.left, part.top}, common);
    if (common == part) return kResultOk;
    // The rows above and below the common part, and its rows' pixels
    // left and right of it.
    const platform::RECT rest[4] = {{part.left, part.top, part.right, common.top},
                                    {part.left, common.bottom, part.right, part.bottom},
                                    {part.left, common.top, common.left, common.bottom},
                                    {common.right, common.top, part.right, common.bottom}};
    platform::Image piece;
    for (const platform::RECT& r : rest) {
      if (r.IsEmpty()) continue;
      if (!MakeWorkToOverwrite(piece, r.Width(), r.Height(), 0)) return kResultNoMemory;
      if (const int rc = turn(r, piece); rc < 0) return rc;
      CopyTurnedPiece(piece, {r.left, r.top}, into, {part.left, part.top}, r);
    }
  }
  fig.KeepTurnedPart(size, V, factor, canvas, whole, part, into);
  return kResultOk;
}

// The part `part` of a turned picture (the whole turned picture `whole` in
// size, turned from a canvas of `canvas`), turned (and when supersampled
// shrunk) into `buffers.image[1]` from the part of the canvas its pixels
// read: the kept stretched picture, the enlarged picture itself, or that
// part of the canvas drawn. 1 when the part it reads is too large to make
// (nothing drawn).
int DrawTurnedPart(SFig& fig, SDrawSize size, const Prop2DVal& V, bool vectorOnly, int factor, platform::SIZE whole,
                   platform::SIZE canvas, const platform::RECT& part, SDrawBuffers& buffers, std::size_t keep) {
  const TurnedReads reads = ReadsOfTurnedPart(size.angle, factor, whole, canvas, part);
  const double* us = reads.us;
  const double* vs = reads.vs;
  const platform::RECT read = reads.read;
  const auto clamp = [](double v, int most) { return static_cast<int>(std::clamp(v, 0.0, static_cast<double>(most))); };
  // Nor is this picture made larger than a whole one may be.
  if (static_cast<double>(read.Width()) * read.Height() >= kLargestScreenPicture) return 1;
  platform::RECT keptPlace;
  const platform::Image* source = fig.KeptRaster(size, V, keptPlace);
  platform::POINT at{keptPlace.left, keptPlace.top};
  if (source == nullptr) {
    // An enlarged picture is turned straight from itself: the few kinds
    // of pixels its stretch makes are made, not the stretched picture.
    platform::RECT stretchedPlace;
    if (const platform::Image* picture = fig.StretchedRaster(size, V, stretchedPlace);
        picture != nullptr && stretchedPlace.Width() >= picture->Width() &&
        stretchedPlace.Height() >= picture->Height()) {
      if (!MakeWorkToOverwrite(buffers.image[1], part.Width(), part.Height(), keep)) return kResultNoMemory;
      return TurnEnlargedPart(fig, *picture, stretchedPlace, size, V, factor, whole, canvas, part, buffers.image[1]);
    }
    // The stretch is the cost: a band of rows at a time, only what lies in
    // the turned-back part (two pixels to spare) is drawn; the turn reads
    // nothing else.
    platform::Image& work = buffers.image[0];
    platform::Image& band = buffers.image[1];
    if (!MakeWorkToOverwrite(work, read.Width(), read.Height(), keep)) return kResultNoMemory;
    constexpr int kBandRows = 128;
    size.isPart = true;
    for (int y0 = read.top; y0 < read.bottom; y0 += kBandRows) {
      const int y1 = std::min(y0 + kBandRows, read.bottom);
      const double lo = y0 - 2.0, hi = y1 + 2.0;
      double from = 1e300, to = -1e300;
      for (int k = 0; k < 4; ++k) {
        // The edge from corner k to the next, cut to the rows lo .. hi.
        if (const auto span =
                imaging::PnUtilSegmentInRows({us[k], vs[k]}, {us[(k + 1) % 4], vs[(k + 1) % 4]}, lo, hi))
          from = std::min(from, span->from), to = std::max(to, span->to);
      }
      const int x0 = std::clamp(clamp(std::floor(from) - 2, canvas.cx), read.left, read.right);
      const int x1 = std::clamp(clamp(std::ceil(to) + 2, canvas.cx), x0, read.right);
      if (x0 >= x1) continue;
      if (!MakeWorkToOverwrite(band, x1 - x0, y1 - y0, keep)) return kResultNoMemory;
      size.cutX = x0, size.cutY = y0;
      if (!fig.DrawRaster(band, size, V, vectorOnly)) return kResultNoMemory;
      for (int y = y0; y < y1; ++y)
        std::memcpy(work.Row(y - read.top) + static_cast<std::ptrdiff_t>(x0 - read.left) * 4, band.Row(y - y0),
                    static_cast<std::size_t>(x1 - x0) * 4);
    }
    source = &work, at = {read.left, read.top};
  }
  if (!MakeWorkToOverwrite(buffers.image[1], part.Width(), part.Height(), keep)) return kResultNoMemory;
  if (factor == 1)
    return imaging::PnUtilRotatePlacedPart(*source, at, canvas, buffers.image[1], whole, {part.left, part.top},
                                           size.angle);
  return imaging::PnUtilRotateShrinkPlacedPart(*source, at, canvas, buffers.image[1], whole, {part.left, part.top},
                                               size.angle, factor);
}

// `place`: where the picture lies in the whole picture of the object, when
// it is a part of it. `shown`: the pixels of the picture that show; the
// blurs and the shadow work out only those and what a later step reads.
int ApplyEffects(EffectChain& chain, const Prop2DVal& V, double zoom, bool vectorOnly, imaging::PartPlace place,
                 const platform::RECT& shown) {
  const auto scaled = [zoom](int v) { return TruncateToInt(v * zoom); };
  const bool halo = !vectorOnly && V.EffectOn();
  // Negative widths name the outline kinds and keep their value.
  const int blur = V.effectBlur >= 0 ? scaled(V.effectBlur) : V.effectBlur;
  const platform::RECT all{0, 0, chain.Current().Width(), chain.Current().Height()};
  if (V.wholeBlur > 0) {
    // What the shadow reads around the pixels it gives; the outline is
    // made from the whole picture.
    long long reach = 0;
    if (halo)
      reach = blur < 0 ? 1LL << 31
                       : std::max(std::abs(static_cast<long long>(scaled(V.effectX))),
                                  std::abs(static_cast<long long>(scaled(V.effectY)))) +
                             blur;
    const auto grown = [reach](int v, int by, int least, int most) {
      return static_cast<int>(std::clamp<long long>(static_cast<long long>(v) + by * reach, least, most));
    };
    const platform::RECT read{grown(shown.left, -1, 0, all.right), grown(shown.top, -1, 0, all.bottom),
                              grown(shown.right, 1, 0, all.right), grown(shown.bottom, 1, 0, all.bottom)};
    if (const int rc = imaging::PnUtilBoxBlurPart(chain.Current(), chain.Current(), scaled(V.wholeBlur), read); rc < 0)
      return rc;
  }
  // The feather, grey and lighten steps work pixel by pixel, in place.
  platform::Image& current = chain.Current();
  if (V.edgeBlur > 0) imaging::PnUtilFeatherEdges(current, current, scaled(V.edgeBlur), {}, place);
  if (V.grayscale) imaging::PnUtilToGrey(current, current);
  if (V.brightness > 0) imaging::PnUtilLighten(current, current, V.brightness);
  // The shadow writes every pixel of the other buffer it works out (those
  // it leaves are cleared first); the outline may give up before it has.
  const auto step = [&chain](auto&& effect, bool overwrites) {
    platform::Image* other = chain.Other(overwrites);
    if (other == nullptr) return false;
    effect(chain.Current(), *other);
    chain.Swap();
    return true;
  };
  bool ok = true;
  if (halo) {
    ok = ok && step(
                   [&](const platform::Image& s, platform::Image& d) {
                     imaging::PnUtilMakeOutlineOrShadowPart(s, d, scaled(V.effectX), scaled(V.effectY), V.effectColor,
                                                            blur, shown);
                   },
                   blur >= 0 && shown == all);
  }
  if (!ok) return kResultNoMemory;
  const int opacity = std::clamp(V.opacity, 0, 100);
  if (opacity != 100) imaging::PnUtilScaleOpacity(chain.Current(), opacity * 255 / 100);
  return kResultOk;
}

// True when ApplyEffects leaves the picture as it is.
bool NoEffects(const Prop2DVal& V, bool vectorOnly) {
  return V.wholeBlur <= 0 && V.edgeBlur <= 0 && !V.grayscale && V.brightness <= 0 && (vectorOnly || !V.EffectOn()) &&
         std::clamp(V.opacity, 0, 100) == 100;
}

}  // namespace

int SObj::GetEffectReach(double zoom) const { return EffectReach(props2D, zoom); }

int SObj::Draw(platform::Image* target, const PageTransform& transform, const STrim* clip, bool vectorOnly,
               SDrawBuffers& buffers, SObjDrawn* drawn, const std::atomic<bool>* clipReady, bool maskAllowed,
               const platform::RECT* membersArea) {
  if (!fig) return kResultNoMemory;
  if (flags & kObjHidden) return kResultOk;
  // The shape of no kind (what a group holds) has nothing to draw, wherever
  // a damaged page puts it.
  if (typeid(*fig) == typeid(SFig)) return kResultOk;
  if (vectorOnly && !fig->IsVectorShape()) return kResultOk;

  const double zoom = transform.scale;
  const std::size_t keep = transform.mode > 3 ? std::numeric_limits<std::size_t>::max() : 0;
  const int factor = props2D.SupersamplingFactor();
  const double scale = factor * zoom;
  if (!(scale * placement.width >= 1.0 && scale * placement.height >= 1.0)) return kResultOk;
  // A centre this far out lies off every picture (only a damaged page puts
  // one there), and its pixel position would not fit an int.
  if (!(std::fabs(placement.x * zoom) < kFarthestCentre && std::fabs(placement.y * zoom) < kFarthestCentre))
    return kResultOk;

  // A clipping frame keeps its filled outline as its mask, even when its
  // own fill is off; a frame that keeps no mask draws as it is.
  Prop2DVal V = props2D;
  const bool keepsMask = frame.isFrame && !(flags & kObjFrameNoClip) && !vectorOnly && maskAllowed;
  const bool fillForced = keepsMask && V.FillOff();
  if (fillForced) V.fillColorMode = Prop2DVal::kColorGiven;
  if (V.LineOff() && V.FillOff()) return kResultOk;

  const SPoint box(zoom * placement.width, zoom * placement.height);
  const SPoint extent = fig->GetDrawExtent(box, placement.angle);
  // No picture this large can be made: only a damaged page holds such a
  // size. The object is left out and the rest of the page draws.
  if (!(extent.x * factor < kLargestSide && extent.y * factor < kLargestSide)) return kResultOk;
  SDrawSize size{scale * placement.width, scale * placement.height, placement.angle, placement.margin,
                 scale,                   zoom,                      transform.mode};

  const bool onScreen = target != nullptr && transform.mode <= 3;
  const platform::RECT targetArea =
      target != nullptr ? platform::RECT{0, 0, target->Width(), target->Height()} : platform::RECT{};
  const platform::RECT windowArea = transform.frameArea.IsEmpty() ? targetArea : transform.frameArea;
  platform::RECT maskArea = windowArea;
  // A panel frame's mask is read only where its members draw (its fill
  // shows all over the window).
  if (keepsMask && onScreen && membersArea != nullptr) maskArea = CommonPart(maskArea, *membersArea);

  // Pictures that are not turned draw parts of the box; vector shapes
  // parts of their extent.
  const bool rasterParts = fig->DrawsRasterParts() && std::fabs(placement.angle) <= 1e-6;
  const bool drawsParts = fig->DrawsParts() || rasterParts;
  // Turned pictures on screen turn only the part of their turned picture
  // the window shows.
  const bool turnsParts = onScreen && fig->DrawsRasterParts() && !rasterParts && !keepsMask;
  // Shapes that draw parts make pictures of what the window shows; the
  // others one of the whole box (and of its turned extent).
  const bool tooLargeWhole = transform.mode <= kDrawScreenRotating &&
                             std::max(box.x * box.y, extent.x * extent.y) * factor * factor >= kLargestScreenPicture;
  if (tooLargeWhole && !drawsParts && !turnsParts) return kResultOk;
  // The whole picture's size and its top-left in the target.
  const int wholeWidth = rasterParts ? Side(box.x) : Side(extent.x);
  const int wholeHeight = rasterParts ? Side(box.y) : Side(extent.y);
  const int wholeLeft = static_cast<int>(std::floor(transform.originX)) +
                        static_cast<int>(std::floor(placement.x * zoom)) - wholeWidth / 2;
  const int wholeTop = static_cast<int>(std::floor(transform.originY)) +
                       static_cast<int>(std::floor(placement.y * zoom)) - wholeHeight / 2;

  // The shape's picture: a raster (turned afterwards), a vector drawing, or
  // a rendering at the zoom without supersampling.
  int current = 0;
  int reduceBy = factor;
  // Vector shapes leave their key colour for the shrink to take out.
  std::optional<std::uint32_t> keyLeft;
  if (factor > 1) size.keyLeft = &keyLeft;
  platform::Image* work = &buffers.image[0];
  // Supersampled vector shapes draw into the keyed work picture, which the
  // shrink leaves filled with their key: a shape drawn there on the same
  // key needs no fill. It keeps its memory (on screen no more than the
  // window's parts take), so a picture no larger than the filled part is
  // made where it lies.
  const bool onFilledKey = factor > 1;
  SKeyedWork& keyed = buffers.Keyed();
  const int vectorIndex = onFilledKey ? kKeyedIndex : 0;
  const auto imageAt = [&](int index) -> platform::Image& {
    return index == kKeyedIndex ? keyed.image : buffers.image[index];
  };
  const std::optional<std::uint32_t> keyFilled = keyed.keyFilled;
  const std::size_t keyFilledBytes = keyed.keyFilledBytes;
  // A stroke drawn alone, as it is, onto a caller that blends pieces:
  // shrunk and blended only where it lies (a panel frame's outline crosses
  // the window, but covers little of it).
  SInk ink;
  const bool strokePieces = onFilledKey && !keepsMask && (drawn == nullptr || drawn->takesPieces) &&
                            NoEffects(V, vectorOnly) && (clip == nullptr || clip->mask.IsNull());
  if (strokePieces) size.ink = &ink;
  std::optional<std::vector<SPiece>> pieces;
  // Where a halved shape says it drew: the shrink reads only there.
  imaging::DrawnRows& drawnRows = keyed.drawnRows;
  bool rowsTold = false;
  std::optional<SKeptPictureKey> keptKey;
  // Draws the vector shape into a work picture of the size (false when
  // that cannot be made).
  const auto drawVector = [&](int width, int height, bool& drew) {
    platform::Image& into = imageAt(vectorIndex);
    if (onFilledKey) keyed.keyFilled.reset();
    if (!MakeWorkToOverwrite(into, width, height, onFilledKey ? std::numeric_limits<std::size_t>::max() : keep))
      return false;
    if (onFilledKey && into.SizeBytes() <= keyFilledBytes) size.keyFilled = keyFilled;
    if (onFilledKey && factor == 2) {
      drawnRows.Start({width, height});
      size.drawnRows = &drawnRows;
      rowsTold = true;
    }
    drew = fig->DrawVector(into, size, V, vectorOnly);
    if (size.drawnRows != nullptr) drawnRows.Finish();
    size.drawnRows = nullptr;
    size.keyFilled.reset();
    if (drew) current = vectorIndex;
    return true;
  };
  bool done = false;
  platform::RECT keptPlace;
  // The part of a turned picture the window shows (and what its effects
  // draw into it from around it); none when all of it shows, which turns
  // (or copies) the whole as it is kept.
  platform::RECT turnedPart;
  if (turnsParts) {
    const platform::RECT whole{0, 0, wholeWidth, wholeHeight};
    turnedPart = VisiblePart(whole, {wholeLeft, wholeTop}, targetArea, EffectReaches(V, zoom));
    if (turnedPart.IsEmpty()) return kResultOk;
    if (turnedPart == whole) {
      if (tooLargeWhole) return kResultOk;
      turnedPart = {};
    }
  }
  if (drawsParts) {
    // On screen only the part in the window (and what effects draw into it
    // from around it) is drawn; a panel frame's mask, for all the window
    // even when a part of it is drawn. A vector shape, too, is drawn for
    // all the window when a part of it is drawn: its lines come out of the
    // stroker otherwise where they are cut at another place (a thin line's
    // corner pixel goes missing where the next line leaves the picture).
    platform::RECT part{0, 0, wholeWidth, wholeHeight};
    if (onScreen)
      part = VisiblePart(part, {wholeLeft, wholeTop},
                         fillForced ? maskArea : keepsMask || !rasterParts ? windowArea : targetArea,
                         EffectReaches(V, zoom));
    if (part.IsEmpty()) {
      // Nothing of the frame where its members show: they show nothing.
      if (keepsMask && frame.MakeEmptyMask() < 0) return kResultNoMemory;
      return kResultOk;
    }
    size.cutX = part.left * factor, size.cutY = part.top * factor;
    size.isPart = part.Width() != wholeWidth || part.Height() != wholeHeight;
    // A plain rectangle or oval draws from its size and values alone: on
    // the screen, a small one's coverage is kept for the next redraw (of it
    // and of the shapes like it, in any colours).
    if (onScreen && !rasterParts && !keepsMask && factor > 1 &&
        static_cast<long long>(part.Width()) * part.Height() <= SKeptPictures::kLargestPixels &&
        (typeid(*fig) == typeid(SFigRect) || typeid(*fig) == typeid(SFigOval)))
      keptKey = SKeptPictureKey{.kind = fig->GetTypeId(),
                                .width = size.width,
                                .height = size.height,
                                .angle = size.angle,
                                .margin = size.margin,
                                .scale = size.scale,
                                .cutX = size.cutX,
                                .cutY = size.cutY,
                                .workWidth = part.Width(),
                                .workHeight = part.Height(),
                                .factor = factor,
                                .isPart = size.isPart,
                                .vectorOnly = vectorOnly,
                                .oneColour = (V.lineColor & 0xFFFFFF) == (V.fillColor & 0xFFFFFF),
                                .lineColorMode = V.lineColorMode,
                                .fillColorMode = V.fillColorMode,
                                .lineWidth = V.lineWidth,
                                .lineStyle = V.lineStyle,
                                .pathFlags = V.pathFlags,
                                .arrow = V.arrow};
    // Held while it is painted: the store may let it go meanwhile.
    const std::shared_ptr<const platform::Image> kept = keptKey ? SKeptPictures::Shared().Find(*keptKey) : nullptr;
    if (kept != nullptr && !MakeWorkToOverwrite(*work, kept->Width(), kept->Height(), keep)) return kResultNoMemory;
    if (kept != nullptr && PaintCoverage(*kept, factor, V.lineColor, V.fillColor, *work)) {
      reduceBy = 1;
      done = true;
      keptKey.reset();  // kept already
    } else if (rasterParts) {
      if (!MakeWorkToOverwrite(*work, part.Width() * factor, part.Height() * factor, keep)) return kResultNoMemory;
      done = fig->DrawRaster(*work, size, V, vectorOnly);
    } else if (!drawVector(part.Width() * factor, part.Height() * factor, done)) {
      return kResultNoMemory;
    }
    if (!done) return kResultNoMemory;  // such shapes always draw
  } else if (!turnedPart.IsEmpty()) {
    const platform::SIZE canvas{Side(box.x) * factor, Side(box.y) * factor};
    if (const int rc = DrawTurnedPart(*fig, size, V, vectorOnly, factor, {wholeWidth, wholeHeight}, canvas, turnedPart,
                                      buffers, keep);
        rc != 0)
      return std::min(rc, 0);
    size.cutX = turnedPart.left * factor, size.cutY = turnedPart.top * factor;
    size.isPart = true;
    current = 1;
    reduceBy = 1;
    done = true;
  } else if (const platform::Image* kept = KeptTurnedRaster(*fig, size, V, factor, placement.angle, keptPlace);
             kept != nullptr) {
    // A turned picture the shape keeps stretched is turned and shrunk from
    // where it would lie in the work picture, without that picture.
    if (!MakeWorkToOverwrite(buffers.image[1], Side(extent.x), Side(extent.y), keep)) return kResultNoMemory;
    const platform::SIZE canvas{Side(box.x) * factor, Side(box.y) * factor};
    // One the shape keeps turned already is copied.
    if (const platform::Image* turned =
            fig->KeptTurnedRaster(size, V, placement.angle, factor, canvas, {Side(extent.x), Side(extent.y)});
        turned != nullptr) {
      std::memcpy(buffers.image[1].Bits(), turned->Bits(), turned->SizeBytes());
    } else if (const int rc = imaging::PnUtilRotateShrinkPlacedImage(*kept, {keptPlace.left, keptPlace.top}, canvas,
                                                                     buffers.image[1], placement.angle, factor);
               rc < 0) {
      return rc;
    }
    current = 1;
    reduceBy = 1;
    done = true;
  } else {
    if (!MakeWorkToOverwrite(*work, Side(box.x) * factor, Side(box.y) * factor, keep)) return kResultNoMemory;
    done = fig->DrawRaster(*work, size, V, vectorOnly);
    if (done && std::fabs(placement.angle) > 1e-6) {
      // A supersampled picture is turned and shrunk in one pass, a row of
      // the result at a time, without the large turned picture.
      const bool shrinkToo = factor > 1 && !keyLeft;
      const int by = shrinkToo ? 1 : factor;
      if (!MakeWorkToOverwrite(buffers.image[1], Side(extent.x) * by, Side(extent.y) * by, keep))
        return kResultNoMemory;
      if (shrinkToo) {
        if (const int rc = imaging::PnUtilRotateShrinkImage(*work, buffers.image[1], placement.angle, factor); rc < 0)
          return rc;
        reduceBy = 1;
      } else {
        imaging::PnUtilRotateImage(*work, buffers.image[1], placement.angle);
      }
      current = 1;
    }
  }
  // Both write every pixel of the work picture when they draw, so it is
  // not cleared for them.
  if (!done && !drawVector(Side(extent.x) * factor, Side(extent.y) * factor, done)) return kResultNoMemory;
  if (!done) {
    if (!MakeWorkToOverwrite(*work, Side(extent.x), Side(extent.y), keep)) return kResultNoMemory;
    SDrawSize plain = size;
    plain.width = box.x, plain.height = box.y, plain.scale = zoom;
    int result = 0;
    keyLeft.reset();
    plain.keyLeft = nullptr;
    done = fig->RenderImage(*work, plain, V, vectorOnly, result);
    if (result < 0) return result;
    reduceBy = 1;
  }
  if (!done) {
    PN_FATAL_IF(drawn != nullptr, "SObj", 281);
    if (target == nullptr) return kResultNoMemory;
    platform::Dc dc(*target);
    return fig->DrawToTarget(dc) ? kResultOk : kResultNoMemory;
  }
  // The size of the picture a stroke's pieces are taken from.
  platform::SIZE unpacked{};
  if (reduceBy > 1) {
    platform::Image& big = imageAt(current);
    const int into = current == 0 ? 1 : 0;
    platform::Image& small = buffers.image[into];
    unpacked = {big.Width() / reduceBy, big.Height() / reduceBy};
    const bool refilled = keyLeft && current == kKeyedIndex;
    // A stroke's pieces go side by side into a small picture.
    std::optional<std::vector<platform::RECT>> found;
    if (refilled && strokePieces) found = StrokePieces(ink, reduceBy, unpacked);
    int packedHeight = 0;
    if (found) pieces = PackPieces(*found, unpacked.cx, packedHeight);
    // Pieces that pack no smaller than the picture are not worth it.
    if (pieces && packedHeight >= unpacked.cy) found.reset(), pieces.reset();
    if (!MakeWorkToOverwrite(small, unpacked.cx, found ? std::max(packedHeight, 1) : unpacked.cy, keep))
      return kResultNoMemory;
    // The shape's coverage, counted before the shrink puts the key back.
    std::optional<platform::Image> coverage;
    if (keptKey && !pieces && refilled) {
      coverage.emplace(unpacked.cx, unpacked.cy, 32);
      if (!CountCoverage(big, reduceBy, *keyLeft, V.lineColor, V.fillColor, *coverage)) coverage.reset();
    }
    int rc = 0;
    if (refilled) {
      if (pieces) {
        // Every pixel of the work picture off the pieces holds the key.
        for (const SPiece& piece : *pieces)
          if (rc = imaging::PnUtilShrinkKeyedPartAndRefill(big, small, piece.place, piece.from, reduceBy, *keyLeft);
              rc < 0)
            break;
      } else {
        rc = imaging::PnUtilShrinkKeyedImageAndRefill(big, small, *keyLeft, rowsTold ? &drawnRows : nullptr);
      }
      if (rc >= 0) {
        // Past this picture the part filled before holds its key still.
        keyed.keyFilledBytes = keyFilled == keyLeft ? std::max(keyFilledBytes, big.SizeBytes()) : big.SizeBytes();
        keyed.keyFilled = keyLeft;
      }
    } else {
      rc = keyLeft ? imaging::PnUtilShrinkKeyedImage(big, small, *keyLeft) : imaging::PnUtilShrinkImage(big, small);
    }
    if (rc < 0) return rc;
    current = into;
    // Kept when it makes the picture the shrink made.
    if (coverage && CoveragePaints(*coverage, reduceBy, V.lineColor, V.fillColor, small))
      SKeptPictures::Shared().Keep(*keptKey, *coverage);
  }

  EffectChain chain(buffers, current, keep);
  // Feathered edges fade from the whole picture's edges.
  const imaging::PartPlace partPlace =
      size.isPart ? imaging::PartPlace{{size.cutX / factor, size.cutY / factor}, {wholeWidth, wholeHeight}}
                  : imaging::PartPlace{};
  // A stroke's pieces lie where they lie in the picture they were taken
  // from; the effects keep the picture's size.
  const int w = pieces ? unpacked.cx : chain.Current().Width();
  const int h = pieces ? unpacked.cy : chain.Current().Height();
  // The picture's top-left in the page's render pixels: centred on the
  // object's centre (a part lies where it lies in the whole picture).
  const platform::POINT offset{w / 2, h / 2};
  const platform::POINT cut{size.cutX / factor, size.cutY / factor};
  const platform::POINT wholeOffset =
      drawsParts || !turnedPart.IsEmpty() ? platform::POINT{wholeWidth / 2 - cut.x, wholeHeight / 2 - cut.y} : offset;
  const platform::POINT topLeft{static_cast<int>(std::floor(placement.x * zoom)) - wholeOffset.x,
                                static_cast<int>(std::floor(placement.y * zoom)) - wholeOffset.y};
  const int left = static_cast<int>(std::floor(transform.originX)) + topLeft.x;
  const int top = static_cast<int>(std::floor(transform.originY)) + topLeft.y;
  // On the screen only what the window shows of the picture (and a panel
  // frame's mask) is worked out by the effects, in the picture's pixels.
  platform::RECT shown{0, 0, w, h};
  if (onScreen) {
    const auto from = [](int a, int b, int at) { return static_cast<int>(std::min<long long>(a, b) - at); };
    const auto to = [](int a, int b, int at) { return static_cast<int>(std::max<long long>(a, b) - at); };
    shown = CommonPart(shown, {from(targetArea.left, windowArea.left, left), from(targetArea.top, windowArea.top, top),
                               to(targetArea.right, windowArea.right, left), to(targetArea.bottom, windowArea.bottom, top)});
  }
  if (const int rc = ApplyEffects(chain, V, zoom, vectorOnly, partPlace, shown); rc < 0) return rc;
  platform::Image& picture = chain.Current();
  if (clipReady != nullptr) clipReady->wait(false);
  if (clip != nullptr && !clip->mask.IsNull()) {
    imaging::PnUtilApplyMask(picture, topLeft, {w, h}, clip->mask,
                             {static_cast<int>(clip->maskOriginX), static_cast<int>(clip->maskOriginY)},
                             {clip->mask.Width(), clip->mask.Height()});
  }
  if (keepsMask) {
    // On screen the mask covers the window only, in render pixels.
    const platform::POINT shift{static_cast<int>(std::floor(transform.originX)),
                                static_cast<int>(std::floor(transform.originY))};
    const platform::RECT kept{maskArea.left - shift.x, maskArea.top - shift.y, maskArea.right - shift.x,
                              maskArea.bottom - shift.y};
    if (frame.MakeMask(picture, topLeft, onScreen ? &kept : nullptr, clip) < 0) return kResultNoMemory;
    if (fillForced) return kResultOk;  // the outline pass draws its line
  }

  const platform::RECT place{left, top, left + w, top + h};
  if (drawn != nullptr) {
    drawn->index = chain.Index();
    drawn->rect = place;
    drawn->inPieces = pieces.has_value();
    if (pieces) drawn->pieces = std::move(*pieces);
    return kResultOk;
  }
  if (target == nullptr) return kResultOk;
  if (!pieces) {
    platform::AlphaBlendBits(*target, place, picture, {0, 0, w, h}, {255, true});
    return kResultOk;
  }
  for (const SPiece& piece : *pieces) {
    const platform::RECT& at = piece.place;
    platform::AlphaBlendBits(*target, {left + at.left, top + at.top, left + at.right, top + at.bottom}, picture,
                             {piece.from.x, piece.from.y, piece.from.x + at.Width(), piece.from.y + at.Height()},
                             {255, true});
  }
  return kResultOk;
}

platform::RECT SObj::PictureArea(const PageTransform& transform) const {
  // What Draw leaves out draws nothing.
  if (!fig || (flags & kObjHidden) || typeid(*fig) == typeid(SFig)) return {};
  const double zoom = transform.scale;
  const SPoint box(zoom * placement.width, zoom * placement.height);
  const SPoint extent = fig->GetDrawExtent(box, placement.angle);
  const double factor = props2D.SupersamplingFactor();
  if (!(extent.x * factor < kLargestSide && extent.y * factor < kLargestSide && box.x * factor < kLargestSide &&
        box.y * factor < kLargestSide))
    return {};
  if (!(std::fabs(placement.x * zoom) < kFarthestCentre && std::fabs(placement.y * zoom) < kFarthestCentre)) return {};
  // Every picture Draw makes is centred on the object's pixel and no wider
  // than the larger of the box and the extent (its effects work inside
  // it); a pixel either way for the rounding, and the reach of the effects.
  const long long reach = EffectReach(props2D, zoom) + 2;
  const auto span = [reach](double origin, double centre, double side) {
    const long long middle = static_cast<long long>(std::floor(origin)) + static_cast<long long>(std::floor(centre));
    const long long half = static_cast<long long>(std::ceil(side)) / 2 + 1 + reach;
    constexpr long long kFar = 1LL << 30;
    return std::pair{static_cast<int>(std::clamp(middle - half, -kFar, kFar)),
                     static_cast<int>(std::clamp(middle + half + 1, -kFar, kFar))};
  };
  const auto [left, right] = span(transform.originX, placement.x * zoom, std::max(box.x, extent.x));
  const auto [top, bottom] = span(transform.originY, placement.y * zoom, std::max(box.y, extent.y));
  return {left, top, right, bottom};
}

std::size_t SObj::WorkBytes(const PageTransform& transform, const platform::RECT& area) const {
  if (!fig || (flags & kObjHidden) || typeid(*fig) == typeid(SFig)) return 0;
  const double zoom = transform.scale;
  const int factor = props2D.SupersamplingFactor();
  const SPoint box(zoom * placement.width, zoom * placement.height);
  const SPoint extent = fig->GetDrawExtent(box, placement.angle);
  if (!(extent.x * factor < kLargestSide && extent.y * factor < kLargestSide)) return 0;
  const bool rasterParts = fig->DrawsRasterParts() && std::fabs(placement.angle) <= 1e-6;
  double pixels = std::max(box.x * box.y, extent.x * extent.y);
  if (fig->DrawsParts() || rasterParts) {
    // As Draw takes its part: what the area shows, with what effects reach.
    const int wholeWidth = rasterParts ? Side(box.x) : Side(extent.x);
    const int wholeHeight = rasterParts ? Side(box.y) : Side(extent.y);
    const platform::POINT at{static_cast<int>(std::floor(transform.originX)) +
                                 static_cast<int>(std::floor(placement.x * zoom)) - wholeWidth / 2,
                             static_cast<int>(std::floor(transform.originY)) +
                                 static_cast<int>(std::floor(placement.y * zoom)) - wholeHeight / 2};
    const platform::RECT part = VisiblePart({0, 0, wholeWidth, wholeHeight}, at, area, EffectReaches(props2D, zoom));
    pixels = static_cast<double>(part.Width()) * part.Height();
  }
  return static_cast<std::size_t>(std::min(2.0 * 4.0 * pixels * factor * factor, 1e15));
}

// ---- selection marks ---------------------------------------------------------

namespace {

constexpr platform::COLORREF kMarkRed = 0xFE0000;
constexpr platform::COLORREF kMarkGreen = 0x00FE00;

platform::RECT MarkRect(platform::POINT p, int reach) { return {p.x - reach, p.y - reach, p.x + reach + 1, p.y + reach + 1}; }

platform::Pen MarkPen(int width, platform::COLORREF colour) {
  platform::Pen pen;
  pen.color = colour;
  pen.width = width;
  return pen;
}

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

// Lines of one pen gathered until a line of another pen or another mark is
// drawn, then drawn in one call: what overlaps is drawn in the same order.
class MarkLines {
 public:
  explicit MarkLines(platform::Dc& dc) : dc_(dc) {}
  MarkLines(const MarkLines&) = delete;
  MarkLines& operator=(const MarkLines&) = delete;
  ~MarkLines() { Flush(); }
  void Add(platform::POINT a, platform::POINT b, MarkLine line) {
    if (!ends_.empty() && (line.width != line_.width || line.colour != line_.colour)) Flush();
    line_ = line;
    ends_.push_back(a);
    ends_.push_back(b);
  }
  void Flush() {
    if (ends_.empty()) return;
    const platform::Pen old = dc_.SelectPen(MarkPen(line_.width, line_.colour));
    dc_.Segments(ends_);
    dc_.SelectPen(old);
    // Where a line drawn alone leaves the current position.
    dc_.MoveTo(ends_.back().x, ends_.back().y);
    ends_.clear();
  }

 private:
  platform::Dc& dc_;
  MarkLine line_{1, 0};
  std::vector<platform::POINT> ends_;
};

}  // namespace

void SObj::DrawSpecialHandle(platform::Dc& dc, int kind, platform::POINT point, platform::POINT next) {
  if (const std::optional<MarkLine> line = SpecialHandleLine(kind)) {
    MarkLines(dc).Add(point, next, *line);
    return;
  }
  switch (kind) {
    case 3: imaging::PnUtilDrawEllipse(dc, MarkRect(point, 3), kMarkRed, kMarkRed); return;
    case 4: imaging::PnUtilDrawEllipse(dc, MarkRect(point, 4), 0xFFFF00, kMarkRed); return;
    default: imaging::PnUtilDrawRect(dc, MarkRect(point, 3), kMarkGreen, kMarkGreen, 0);
  }
}

void SObj::DrawHandles(platform::Dc& dc, const PageTransform& transform, int style, int tool) {
  const platform::COLORREF colour = style == 0 || style == 1 ? kMarkGreen : 0xFEFE00;
  const auto toWindow = [&transform](SPoint p) {
    // The pixel holding the point, counted from the window's origin as the
    // objects' pictures are: a part of the window drawn on its own (whose
    // origin lies further up and left) puts the mark where the whole
    // window does, also when the point lies above or left of the part.
    // Points of a damaged page may lie anywhere: keep them where a mark
    // around them still fits an int.
    const auto pixel = [](double origin, double v) {
      constexpr int kFar = static_cast<int>(kFarthestCentre);
      const long long at = static_cast<long long>(std::floor(origin)) +
                           std::clamp(TruncateToInt(std::floor(v)), -2 * kFar, 2 * kFar);
      return static_cast<int>(std::clamp<long long>(at, -kFar, kFar));
    };
    return platform::POINT{pixel(transform.originX, p.x * transform.scale),
                           pixel(transform.originY, p.y * transform.scale)};
  };
  MarkLines lines(dc);
  const auto [tl, tr, bl, br] = GetQuad();
  const platform::POINT corners[4] = {toWindow(tl), toWindow(tr), toWindow(br), toWindow(bl)};
  for (int i = 0; i < 4; ++i) lines.Add(corners[i], corners[(i + 1) % 4], MarkLine{1, colour});

  const std::span<SCtlp> handles = GetHandles(transform.scale);
  const int count = static_cast<int>(handles.size());
  for (int i = 0; i < count; ++i) {
    const SCtlp& h = handles[i];
    if (!h.visible || (h.poseOnly && tool != 13 && tool != 14)) continue;
    const platform::POINT at = toWindow({h.x, h.y});
    const std::optional<MarkLine> line = i >= kStandardHandleCount ? SpecialHandleLine(h.kind) : std::nullopt;
    if (line) {
      const platform::POINT next = i + 1 < count ? toWindow({handles[i + 1].x, handles[i + 1].y}) : at;
      lines.Add(at, next, *line);
      continue;
    }
    lines.Flush();
    if (i >= kStandardHandleCount) {
      DrawSpecialHandle(dc, h.kind, at, at);
    } else if (i == kRotationHandle || style == 3) {
      imaging::PnUtilDrawEllipse(dc, MarkRect(at, 4), colour, 0xFFFFFF);
    } else {
      imaging::PnUtilDrawRect(dc, MarkRect(at, 3), colour, 0xFFFFFF, 0);
    }
  }
}

}  // namespace page
