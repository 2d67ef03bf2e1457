// Drawing an object: the shape's picture for its plan (SObj_Plan.cpp),
// its effects (SObj_Effects.cpp), panel-frame masks, and the selection
// marks. SObj::Draw runs the steps: the plan, the shape's picture at the
// plan's scale, its effects (again with a larger part where an outline
// asks for it), the clipping frame's mask and the frame's own, and the
// picture put on the target or handed to the caller.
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
#include "page/model/SFig2D.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigRect.h"
#include "page/model/SFigText.h"
#include "page/model/SObj.h"
#include "page/model/SObj_Internal.h"
#include "page/model/ShapeGeometry.h"
#include "page/base/StrokePieces.h"
#include "platform/Blit.h"

namespace page {
namespace {

using obj_detail::CommonPart;
using obj_detail::kFarthestCentre;
using obj_detail::kLargestScreenPicture;
using obj_detail::kPartEdge;
using obj_detail::Side;
using Kind = PicturePlan::Kind;

// The index the shape's picture has while it lies in the keyed work
// picture, beside the buffers' two images.
constexpr int kKeyedIndex = 2;

// A 32-bit work picture of the size the next step writes every pixel of
// (left uncleared), in the memory the buffer already holds where it fits.
// Exports keep all of it (`keepBytes`): their objects' pictures vary in
// size, and memory given back and taken again costs far more than clearing
// it. On the screen (any other bound, or `onScreen`) memory taken anew has
// room to grow: a shape scrolled into the window grows its pictures a
// strip at each redraw.
bool MakeWorkToOverwrite(platform::Image& image, int width, int height, std::size_t keepBytes, bool onScreen = false) {
  const bool screen = onScreen || keepBytes != std::numeric_limits<std::size_t>::max();
  return image.CreateReusing(width, height, 32,
                             {.hasAlpha = true, .keepBytes = keepBytes, .zero = false, .roomToGrow = screen});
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

// The part `part` of a picture shape's finished picture (before effects),
// `whole` in size, made from a canvas of `canvas`, into `into`. What the
// part the shape kept of an earlier drawing alike holds of it is copied
// from there and only the rest drawn by `draw` (a redraw of the window
// copies it, a scroll draws the strip it shows anew); the part is kept in
// turn for the next drawing.
int DrawWithKeptPart(SFig& fig, const SDrawSize& size, const Prop2DVal& V, int factor, platform::SIZE whole,
                     platform::SIZE canvas, const platform::RECT& part, platform::Image& into,
                     const PieceDrawer& draw) {
  platform::RECT keptPart;
  const platform::Image* kept = fig.KeptTurnedPart(size, V, factor, canvas, whole, keptPart);
  platform::Image pieceWork;
  if (const int rc = DrawByWayOfKept(kept, keptPart, part, into, pieceWork, draw); rc < 0) return rc;
  // A part all copied is kept already.
  if (kept != nullptr && CommonPart(part, keptPart) == part) return kResultOk;
  fig.KeepTurnedPart(size, V, factor, canvas, whole, part, into);
  return kResultOk;
}

// The part `part` of a turned picture of an enlarged picture turned (and
// shrunk) into `into` straight from the picture, which the shape
// stretches into `place` of the canvas, by way of the part kept.
int TurnEnlargedPart(SFig& fig, const platform::Image& picture, const platform::RECT& place, const SDrawSize& size,
                     const Prop2DVal& V, int factor, platform::SIZE whole, platform::SIZE canvas,
                     const platform::RECT& part, platform::Image& into) {
  return DrawWithKeptPart(fig, size, V, factor, whole, canvas, part, into,
                          [&](const platform::RECT& piece, platform::Image& out) {
                            return imaging::PnUtilRotateShrinkStretchedPart(
                                picture, place, ReadsOfTurnedPart(size.angle, factor, whole, canvas, piece).read,
                                canvas, out, whole, {piece.left, piece.top}, size.angle, factor);
                          });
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


// ---- the shape's picture -------------------------------------------------------

// What drawing the shape for a plan leaves: the picture in a buffer (or in
// the keyed work picture), still `reduceBy` times the plan's scale, the
// key colour it left for the shrink to take out, and where it lies in the
// whole picture (in the plan's pixels). A stroke shrunk into pieces keeps
// them and the size of the picture they come from.
struct ShapePicture {
  int index = 0;
  int reduceBy = 1;
  std::optional<std::uint32_t> keyLeft;
  // The key the keyed work picture was filled with before it was drawn on.
  std::optional<std::uint32_t> keyFilledBefore;
  platform::RECT place{};
  bool onTarget = false;  // drawn straight onto the target: no picture
  std::optional<std::vector<SPiece>> pieces;
  platform::SIZE unpacked{};
  // The part's alphas are in the buffers' 8-bit picture, and only what
  // shows is in colour, at `colour` (whole picture pixels).
  bool alphasOnly = false;
  platform::RECT colour{};
};

// One drawing's state: what it draws with and into.
struct DrawContext {
  SObj& object;
  SFig& fig;
  const PicturePlan& plan;
  const Prop2DVal& V;
  bool vectorOnly;
  SDrawBuffers& buffers;
  std::size_t keep;  // the bytes buffers keep (exports: all)
  // The size record of the drawing at the plan's scale (supersampled).
  SDrawSize Size() const {
    const double scale = plan.factor * plan.zoom;
    const PropSCVal& p = object.placement;
    return {scale * p.width, scale * p.height, p.angle, p.margin, scale, plan.zoom, mode};
  }
  int mode;
  platform::Image& Image(int index) { return index == kKeyedIndex ? buffers.Keyed().image : buffers.image[index]; }
};

// Fills rows [from, to) of the picture with the key, opaque.
void FillRowsWithKey(platform::Image& image, int from, int to, std::uint32_t key) {
  if (from >= to) return;
  const std::uint32_t word = key | 0xFF000000u;
  std::uint8_t* first = image.Row(from);
  for (int x = 0; x < image.Width(); ++x) std::memcpy(first + static_cast<std::ptrdiff_t>(x) * 4, &word, 4);
  for (int y = from + 1; y < to; ++y) std::memcpy(image.Row(y), first, static_cast<std::size_t>(image.Width()) * 4);
}

// Whether the part drawn holds four times the pixels that show or more:
// the effects read far around what shows.
bool ReadsFarAround(const platform::RECT& part, const platform::RECT& shows) {
  return static_cast<double>(part.Width()) * part.Height() >= 4.0 * static_cast<double>(shows.Width()) * shows.Height();
}

// Whether the plan's supersampled vector part is drawn a band of rows at a
// time.
bool DrawnInBands(const PicturePlan& plan) {
  const double f = plan.factor;
  return plan.factor > 1 && static_cast<double>(plan.part.Width()) * plan.part.Height() * f * f * 4 >
                                2.0 * static_cast<double>(PicturePlan::kBandBytes);
}

// Whether a part drawn in bands keeps only its alphas around what shows: a
// shadow or outline alone reads only them, and the part is far more than
// shows.
bool AlphasOnlyAround(const DrawContext& c) {
  const PicturePlan& plan = c.plan;
  const platform::RECT shows = CommonPart(plan.shown, plan.part);
  return !c.vectorOnly && c.V.EffectOn() && c.V.wholeBlur <= 0 && c.V.edgeBlur <= 0 && !shows.IsEmpty() &&
         ReadsFarAround(plan.part, shows);
}

// A large supersampled vector part drawn a band of rows at a time into the
// keyed work picture, each band with kPartEdge rows (of the part) more
// above and below so that its own rows come out as the part's, and shrunk
// into buffer 0, which ends up holding the part shrunk. With `alphasOnly`
// (the effects read only the alphas around what shows), only what shows is
// kept in colour, in buffer 0, and the part's alphas in the 8-bit picture.
int DrawVectorBands(DrawContext& c, ShapePicture& out, bool alphasOnly) {
  const PicturePlan& plan = c.plan;
  const int f = plan.factor;
  const platform::RECT& part = plan.part;
  SKeyedWork& keyed = c.buffers.Keyed();
  // Where the colour is kept, in the part's pixels.
  const platform::RECT colour =
      alphasOnly ? platform::RECT{plan.shown.left - part.left, plan.shown.top - part.top, plan.shown.right - part.left,
                                  plan.shown.bottom - part.top}
                 : platform::RECT{0, 0, part.Width(), part.Height()};
  platform::Image& shrunk = c.buffers.image[0];
  if (!MakeWorkToOverwrite(shrunk, colour.Width(), colour.Height(), c.keep)) return kResultNoMemory;
  if (alphasOnly && !c.buffers.alphas.CreateReusing(part.Width(), part.Height(), 8, {.keepBytes = c.keep, .zero = false}))
    return kResultNoMemory;
  const std::size_t rowBytes = static_cast<std::size_t>(part.Width()) * f * f * 4;
  // At least twice the rows drawn around it: those cost a third at most.
  const int bandRows =
      std::max<int>(static_cast<int>(PicturePlan::kBandBytes / rowBytes) - 2 * kPartEdge, 4 * kPartEdge);
  SDrawSize size = c.Size();
  std::optional<std::uint32_t> keyLeft;
  size.keyLeft = &keyLeft;
  size.isPart = true;
  size.cutX = part.left * f;
  for (int y0 = 0; y0 < part.Height(); y0 += bandRows) {
    const int y1 = std::min(y0 + bandRows, part.Height());
    const int d0 = std::max(y0 - static_cast<int>(kPartEdge), 0);
    const int d1 = std::min(y1 + static_cast<int>(kPartEdge), part.Height());
    const std::optional<std::uint32_t> filled = keyed.keyFilled;
    const std::size_t filledBytes = keyed.keyFilledBytes;
    keyed.keyFilled.reset();
    if (!MakeWorkToOverwrite(keyed.image, part.Width() * f, (d1 - d0) * f, std::numeric_limits<std::size_t>::max(),
                             plan.onScreen))
      return kResultNoMemory;
    if (keyed.image.SizeBytes() <= filledBytes) size.keyFilled = filled;
    size.cutY = (part.top + d0) * f;
    const bool drew = c.fig.DrawVector(keyed.image, size, c.V, c.vectorOnly);
    size.keyFilled.reset();
    if (!drew || !keyLeft) return kResultNoMemory;
    const platform::RECT rows{0, y0 - d0, part.Width(), y1 - d0};
    if (!alphasOnly) {
      if (const int rc = imaging::PnUtilShrinkKeyedPartAndRefill(keyed.image, shrunk, rows, {0, y0}, f, *keyLeft);
          rc < 0)
        return rc;
    } else {
      // The band's rows shrunk apart, then their alphas and what shows of
      // them taken.
      platform::Image& band = c.buffers.image[1];
      if (!MakeWorkToOverwrite(band, part.Width(), y1 - y0, c.keep)) return kResultNoMemory;
      if (const int rc = imaging::PnUtilShrinkKeyedPartAndRefill(keyed.image, band, rows, {0, 0}, f, *keyLeft); rc < 0)
        return rc;
      if (!imaging::PnUtilCopyAlphaRows(band, 0, y1 - y0, c.buffers.alphas, y0)) return kResultNoMemory;
      for (int y = std::max(y0, static_cast<int>(colour.top)); y < std::min(y1, static_cast<int>(colour.bottom)); ++y)
        std::memcpy(shrunk.Row(y - colour.top), band.Row(y - y0) + static_cast<std::ptrdiff_t>(colour.left) * 4,
                    static_cast<std::size_t>(colour.Width()) * 4);
    }
    // The band's own rows hold the key again. The rows drawn around them
    // do not, but every band but the first and last is as high, so they
    // are the rows drawn around the next band's own, which its drawing
    // does not read; the first band is not as high as the next, which
    // fills its picture with the key, and the last no higher.
    keyed.keyFilled = keyLeft;
    keyed.keyFilledBytes = keyed.image.SizeBytes();
    if (y1 == part.Height()) {
      // For the next drawing on it, all of it holds the key.
      FillRowsWithKey(keyed.image, 0, (y0 - d0) * f, *keyLeft);
      FillRowsWithKey(keyed.image, (y1 - d0) * f, keyed.image.Height(), *keyLeft);
    }
  }
  out.index = 0;
  out.reduceBy = 1;
  out.keyLeft.reset();
  out.alphasOnly = alphasOnly;
  out.colour = {colour.left + part.left, colour.top + part.top, colour.right + part.left, colour.bottom + part.top};
  return kResultOk;
}

// A vector shape's part: a small plain shape's kept coverage, the bands of
// a large supersampled part, or the part drawn at once (supersampled onto
// the keyed work picture, which the shrink fills with the key again).
int DrawVectorPart(DrawContext& c, ShapePicture& out, SInk* ink, std::optional<SKeptPictureKey>& keptKey) {
  const PicturePlan& plan = c.plan;
  const int f = plan.factor;
  const platform::RECT& part = plan.part;
  SDrawSize size = c.Size();
  size.cutX = part.left * f, size.cutY = part.top * f;
  size.isPart = plan.IsPart();
  // A plain rectangle or oval draws from its size and values alone: on
  // the screen, a small one's coverage is kept for the next redraw (of it
  // and of the shapes like it, in any colours).
  if (plan.onScreen && !plan.keepsMask && f > 1 &&
      static_cast<long long>(part.Width()) * part.Height() <= SKeptPictures::kLargestPixels &&
      (typeid(c.fig) == typeid(SFigRect) || typeid(c.fig) == typeid(SFigOval)))
    keptKey = SKeptPictureKey{.kind = c.fig.GetTypeId(),
                              .width = size.width,
                              .height = size.height,
                              .angle = size.angle,
                              .margin = size.margin,
                              .scale = size.scale,
                              .cutX = size.cutX,
                              .cutY = size.cutY,
                              .workWidth = part.Width(),
                              .workHeight = part.Height(),
                              .factor = f,
                              .isPart = size.isPart,
                              .vectorOnly = c.vectorOnly,
                              .oneColour = (c.V.lineColor & 0xFFFFFF) == (c.V.fillColor & 0xFFFFFF),
                              .lineColorMode = c.V.lineColorMode,
                              .fillColorMode = c.V.fillColorMode,
                              .lineWidth = c.V.lineWidth,
                              .lineStyle = c.V.lineStyle,
                              .pathFlags = c.V.pathFlags,
                              .arrow = c.V.arrow};
  // Held while it is painted: the store may let it go meanwhile.
  platform::Image& work = c.buffers.image[0];
  if (const std::shared_ptr<const platform::Image> kept = keptKey ? SKeptPictures::Shared().Find(*keptKey) : nullptr) {
    if (!MakeWorkToOverwrite(work, kept->Width(), kept->Height(), c.keep)) return kResultNoMemory;
    if (PaintCoverage(*kept, f, c.V.lineColor, c.V.fillColor, work)) {
      keptKey.reset();  // kept already
      out.index = 0;
      return kResultOk;
    }
  }
  if (f > 1 && ink == nullptr && !keptKey && DrawnInBands(plan)) return DrawVectorBands(c, out, AlphasOnlyAround(c));
  // Supersampled vector shapes draw into the keyed work picture, which the
  // shrink leaves filled with their key: a shape drawn there on the same
  // key needs no fill. It keeps its memory (on screen no more than the
  // window's parts take), so a picture no larger than the filled part is
  // made where it lies.
  const bool onFilledKey = f > 1;
  SKeyedWork& keyed = c.buffers.Keyed();
  const int index = onFilledKey ? kKeyedIndex : 0;
  platform::Image& into = c.Image(index);
  const std::optional<std::uint32_t> keyFilled = keyed.keyFilled;
  out.keyFilledBefore = keyFilled;
  if (onFilledKey) keyed.keyFilled.reset();
  if (!MakeWorkToOverwrite(into, part.Width() * f, part.Height() * f,
                           onFilledKey ? std::numeric_limits<std::size_t>::max() : c.keep, plan.onScreen))
    return kResultNoMemory;
  if (onFilledKey) {
    size.keyLeft = &out.keyLeft;
    if (into.SizeBytes() <= keyed.keyFilledBytes) size.keyFilled = keyFilled;
  }
  // Where a halved shape says it drew: the shrink reads only there.
  if (onFilledKey && f == 2) {
    keyed.drawnRows.Start({into.Width(), into.Height()});
    size.drawnRows = &keyed.drawnRows;
  }
  size.ink = ink;
  const bool drew = c.fig.DrawVector(into, size, c.V, c.vectorOnly);
  if (size.drawnRows != nullptr) keyed.drawnRows.Finish();
  if (!drew) return kResultNoMemory;  // such shapes always draw
  out.index = index;
  out.reduceBy = f;
  return kResultOk;
}

// A picture not turned: its part of the box, supersampled. On the screen a
// part of a picture larger than the window is made shrunk, by way of the
// part the shape kept of the drawing before: a redraw copies it, a scroll
// stretches only the strip it shows anew.
int DrawRasterPart(DrawContext& c, ShapePicture& out) {
  const PicturePlan& plan = c.plan;
  if (plan.onScreen && plan.factor > 1 && plan.IsPart()) {
    const int f = plan.factor;
    platform::Image& into = c.buffers.image[1];
    if (!MakeWorkToOverwrite(into, plan.part.Width(), plan.part.Height(), c.keep)) return kResultNoMemory;
    const platform::SIZE canvas{plan.whole.cx * f, plan.whole.cy * f};
    const int rc = DrawWithKeptPart(c.fig, c.Size(), c.V, f, plan.whole, canvas, plan.part, into,
                                    [&c, f](const platform::RECT& piece, platform::Image& shrunk) -> int {
                                      SDrawSize size = c.Size();
                                      size.cutX = piece.left * f, size.cutY = piece.top * f;
                                      size.isPart = true;
                                      platform::Image& work = c.buffers.image[0];
                                      if (!MakeWorkToOverwrite(work, piece.Width() * f, piece.Height() * f, c.keep))
                                        return kResultNoMemory;
                                      if (!c.fig.DrawRaster(work, size, c.V, c.vectorOnly)) return kResultNoMemory;
                                      return imaging::PnUtilShrinkImage(work, shrunk);
                                    });
    if (rc < 0) return rc;
    out.index = 1;
    out.reduceBy = 1;
    return kResultOk;
  }
  SDrawSize size = c.Size();
  size.cutX = plan.part.left * plan.factor, size.cutY = plan.part.top * plan.factor;
  size.isPart = plan.IsPart();
  platform::Image& work = c.buffers.image[0];
  if (!MakeWorkToOverwrite(work, plan.part.Width() * plan.factor, plan.part.Height() * plan.factor, c.keep))
    return kResultNoMemory;
  if (!c.fig.DrawRaster(work, size, c.V, c.vectorOnly)) return kResultNoMemory;
  out.index = 0;
  out.reduceBy = plan.factor;
  return kResultOk;
}

// A turned picture made whole: turned and shrunk from the stretched copy
// the shape keeps (or copied where it keeps it turned), or drawn into its
// box and turned.
int DrawTurnedWhole(DrawContext& c, ShapePicture& out) {
  const PicturePlan& plan = c.plan;
  const int f = plan.factor;
  const SDrawSize size = c.Size();
  const platform::SIZE turned{Side(plan.extent.x), Side(plan.extent.y)};
  const platform::SIZE canvas{Side(plan.box.x) * f, Side(plan.box.y) * f};
  platform::RECT keptPlace;
  if (const platform::Image* kept = KeptTurnedRaster(c.fig, size, c.V, f, size.angle, keptPlace); kept != nullptr) {
    if (!MakeWorkToOverwrite(c.buffers.image[1], turned.cx, turned.cy, c.keep)) return kResultNoMemory;
    if (const platform::Image* done = c.fig.KeptTurnedRaster(size, c.V, size.angle, f, canvas, turned);
        done != nullptr) {
      std::memcpy(c.buffers.image[1].Bits(), done->Bits(), done->SizeBytes());
    } else if (const int rc = imaging::PnUtilRotateShrinkPlacedImage(*kept, {keptPlace.left, keptPlace.top}, canvas,
                                                                     c.buffers.image[1], size.angle, f);
               rc < 0) {
      return rc;
    }
    out.index = 1;
    return kResultOk;
  }
  platform::Image& work = c.buffers.image[0];
  if (!MakeWorkToOverwrite(work, canvas.cx, canvas.cy, c.keep)) return kResultNoMemory;
  if (!c.fig.DrawRaster(work, size, c.V, c.vectorOnly)) return kResultNoMemory;
  // A supersampled picture is turned and shrunk in one pass, a row of the
  // result at a time, without the large turned picture.
  if (!MakeWorkToOverwrite(c.buffers.image[1], turned.cx, turned.cy, c.keep)) return kResultNoMemory;
  const int rc = f > 1 ? imaging::PnUtilRotateShrinkImage(work, c.buffers.image[1], size.angle, f)
                       : imaging::PnUtilRotateImage(work, c.buffers.image[1], size.angle);
  if (rc < 0) return rc;
  out.index = 1;
  return kResultOk;
}

// A shape drawn whole and not supersampled: rendered at the size drawn (3D
// shapes; on the screen their picture scaled to the zoom, only the plan's
// part of it), or drawn onto the target by the shape itself.
int DrawRendered(DrawContext& c, ShapePicture& out, platform::Image* target) {
  const PicturePlan& plan = c.plan;
  const platform::RECT drawn =
      plan.kind == Kind::kRenderedPart ? plan.part : platform::RECT{0, 0, plan.whole.cx, plan.whole.cy};
  platform::Image& work = c.buffers.image[0];
  if (!MakeWorkToOverwrite(work, drawn.Width(), drawn.Height(), c.keep)) return kResultNoMemory;
  SDrawSize plain = c.Size();
  plain.width = plan.box.x, plain.height = plan.box.y, plain.scale = plan.zoom;
  plain.cutX = drawn.left, plain.cutY = drawn.top;
  plain.isPart = drawn.Width() != plan.whole.cx || drawn.Height() != plan.whole.cy;
  int result = 0;
  if (c.fig.RenderImage(work, plain, c.V, c.vectorOnly, result)) {
    out.index = 0;
    return kResultOk;
  }
  if (result < 0) return result;
  if (target == nullptr) return kResultNoMemory;
  platform::Dc dc(*target);
  out.onTarget = true;
  return c.fig.DrawToTarget(dc) ? kResultOk : kResultNoMemory;
}

// Any other shape drawn whole: a raster of its box (turned after), else a
// vector drawing of its turned extent, else as a rendered shape.
int DrawWhole(DrawContext& c, ShapePicture& out, platform::Image* target) {
  const PicturePlan& plan = c.plan;
  const int f = plan.factor;
  const SDrawSize size = c.Size();
  platform::Image& work = c.buffers.image[0];
  if (!MakeWorkToOverwrite(work, Side(plan.box.x) * f, Side(plan.box.y) * f, c.keep)) return kResultNoMemory;
  if (c.fig.DrawRaster(work, size, c.V, c.vectorOnly)) {
    out.index = 0;
    out.reduceBy = f;
    if (std::fabs(size.angle) <= 1e-6) return kResultOk;
    // Turned (and shrunk) in one pass.
    if (!MakeWorkToOverwrite(c.buffers.image[1], Side(plan.extent.x), Side(plan.extent.y), c.keep))
      return kResultNoMemory;
    const int rc = f > 1 ? imaging::PnUtilRotateShrinkImage(work, c.buffers.image[1], size.angle, f)
                         : imaging::PnUtilRotateImage(work, c.buffers.image[1], size.angle);
    out.index = 1;
    out.reduceBy = 1;
    return std::min(rc, 0);
  }
  if (!MakeWorkToOverwrite(work, Side(plan.extent.x) * f, Side(plan.extent.y) * f, c.keep)) return kResultNoMemory;
  if (c.fig.DrawVector(work, size, c.V, c.vectorOnly)) {
    out.index = 0;
    out.reduceBy = f;
    return kResultOk;
  }
  return DrawRendered(c, out, target);
}

// The picture shrunk to the plan's scale into the buffer it is not in.
// The keyed work picture is filled with its key again as it is shrunk;
// a stroke's pieces go side by side into a small picture; a small plain
// shape's coverage is kept when painting it makes the picture the shrink
// made.
int ShrinkPicture(DrawContext& c, ShapePicture& picture, bool strokePieces, const SInk& ink,
                  const std::optional<SKeptPictureKey>& keptKey) {
  const int by = picture.reduceBy;
  if (by <= 1) return kResultOk;
  platform::Image& big = c.Image(picture.index);
  const int into = picture.index == 0 ? 1 : 0;
  platform::Image& small = c.buffers.image[into];
  picture.unpacked = {big.Width() / by, big.Height() / by};
  const bool refilled = picture.keyLeft && picture.index == kKeyedIndex;
  SKeyedWork& keyed = c.buffers.Keyed();
  std::optional<std::vector<platform::RECT>> found;
  if (refilled && strokePieces) found = StrokePieces(ink, by, picture.unpacked);
  int packedHeight = 0;
  if (found) picture.pieces = PackPieces(*found, picture.unpacked.cx, packedHeight);
  // Pieces that pack no smaller than the picture are not worth it.
  if (picture.pieces && packedHeight >= picture.unpacked.cy) found.reset(), picture.pieces.reset();
  if (!MakeWorkToOverwrite(small, picture.unpacked.cx, found ? std::max(packedHeight, 1) : picture.unpacked.cy, c.keep))
    return kResultNoMemory;
  // The shape's coverage, counted before the shrink puts the key back.
  std::optional<platform::Image> coverage;
  if (keptKey && !picture.pieces && refilled) {
    coverage.emplace(picture.unpacked.cx, picture.unpacked.cy, 32);
    if (!CountCoverage(big, by, *picture.keyLeft, c.V.lineColor, c.V.fillColor, *coverage)) coverage.reset();
  }
  int rc = 0;
  if (refilled) {
    const std::optional<std::uint32_t> keyFilled = picture.keyFilledBefore;
    if (picture.pieces) {
      // Every pixel of the work picture off the pieces holds the key.
      for (const SPiece& piece : *picture.pieces)
        if (rc = imaging::PnUtilShrinkKeyedPartAndRefill(big, small, piece.place, piece.from, by, *picture.keyLeft);
            rc < 0)
          break;
    } else {
      rc = imaging::PnUtilShrinkKeyedImageAndRefill(big, small, *picture.keyLeft,
                                                    by == 2 ? &keyed.drawnRows : nullptr);
    }
    if (rc >= 0) {
      // Past this picture the part filled before holds its key still.
      keyed.keyFilledBytes =
          keyFilled == picture.keyLeft ? std::max(keyed.keyFilledBytes, big.SizeBytes()) : big.SizeBytes();
      keyed.keyFilled = picture.keyLeft;
    }
  } else {
    rc = picture.keyLeft ? imaging::PnUtilShrinkKeyedImage(big, small, *picture.keyLeft)
                         : imaging::PnUtilShrinkImage(big, small);
  }
  if (rc < 0) return rc;
  picture.index = into;
  picture.reduceBy = 1;
  // Kept when it makes the picture the shrink made.
  if (coverage && CoveragePaints(*coverage, by, c.V.lineColor, c.V.fillColor, small))
    SKeptPictures::Shared().Keep(*keptKey, *coverage);
  return kResultOk;
}

}  // namespace

// ---- drawing -----------------------------------------------------------------

namespace {

// The shape's picture for the plan, shrunk to the plan's scale.
int DrawShapePicture(DrawContext& c, ShapePicture& picture, platform::Image* target, bool strokePieces) {
  const PicturePlan& plan = c.plan;
  SInk ink;
  std::optional<SKeptPictureKey> keptKey;
  int rc = kResultOk;
  switch (plan.kind) {
    case Kind::kVectorPart: rc = DrawVectorPart(c, picture, strokePieces ? &ink : nullptr, keptKey); break;
    case Kind::kRasterPart: rc = DrawRasterPart(c, picture); break;
    case Kind::kTurnedPart: {
      const platform::SIZE canvas{Side(plan.box.x) * plan.factor, Side(plan.box.y) * plan.factor};
      rc = DrawTurnedPart(c.fig, c.Size(), c.V, c.vectorOnly, plan.factor, plan.whole, canvas, plan.part, c.buffers,
                          c.keep);
      // A part too large to read draws nothing.
      if (rc > 0) return rc;
      picture.index = 1;
      break;
    }
    case Kind::kTurnedWhole: rc = DrawTurnedWhole(c, picture); break;
    case Kind::kRendered:
    case Kind::kRenderedPart: rc = DrawRendered(c, picture, target); break;
    case Kind::kWhole: rc = DrawWhole(c, picture, target); break;
    case Kind::kNothing: return kResultOk;
  }
  if (rc < 0 || picture.onTarget) return rc;
  if (const int shrunk = ShrinkPicture(c, picture, strokePieces, ink, keptKey); shrunk < 0) return shrunk;
  // Where it lies in the whole picture: a part where it lies, a picture
  // made whole centred (another shape's may be smaller than the plan's).
  if (plan.DrawsPart()) {
    picture.place = picture.alphasOnly ? picture.colour : plan.part;
  } else {
    const platform::SIZE made = picture.pieces ? picture.unpacked
                                               : platform::SIZE{c.Image(picture.index).Width(),
                                                                c.Image(picture.index).Height()};
    const int left = plan.whole.cx / 2 - made.cx / 2, top = plan.whole.cy / 2 - made.cy / 2;
    picture.place = {left, top, left + made.cx, top + made.cy};
  }
  return kResultOk;
}

// Whether a part's supersampled drawing takes this many bytes or more: a
// shape drawn large, as across a zoomed window.
bool DrawnLarge(const PicturePlan& plan) {
  const double f = plan.factor;
  return static_cast<double>(plan.part.Width()) * plan.part.Height() * f * f * 4 >=
         static_cast<double>(PicturePlan::kBandBytes) / 4;
}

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

// More reach on the sides an outline asked for, at least doubled.
void GrowWhereAsked(PictureReach& more, const imaging::PartSides& asked) {
  constexpr long long kStep = 16;
  if (asked.left) more.left = more.left * 2 + kStep;
  if (asked.top) more.top = more.top * 2 + kStep;
  if (asked.right) more.right = more.right * 2 + kStep;
  if (asked.bottom) more.bottom = more.bottom * 2 + kStep;
}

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
  if (clip != nullptr && !clip->mask.IsNull() && !keptPicture) {
    imaging::PnUtilApplyMask(buffers.image[picture.index], topLeft, {w, h}, clip->mask,
                             {static_cast<int>(clip->maskOriginX), static_cast<int>(clip->maskOriginY)},
                             {clip->mask.Width(), clip->mask.Height()});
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
    return kResultOk;
  }
  if (target == nullptr) return kResultOk;
  if (!pieces) {
    platform::AlphaBlendBits(*target, place, image, {0, 0, w, h}, {255, true});
    return kResultOk;
  }
  for (const SPiece& piece : *pieces) {
    const platform::RECT& at = piece.place;
    platform::AlphaBlendBits(*target, {left + at.left, top + at.top, left + at.right, top + at.bottom}, image,
                             {piece.from.x, piece.from.y, piece.from.x + at.Width(), piece.from.y + at.Height()},
                             {255, true});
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
  if (shape.pieces) return kResultOk;
  const obj_detail::EffectResult effects = obj_detail::ApplyEffects(c.buffers, picture, c.V, plan, c.vectorOnly, c.keep);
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

// What FinishPiece answers for a piece its plan does not draw as the whole
// window's does: the window is drawn whole instead.
constexpr int kPieceUnlike = -1000;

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
  if (around.IsEmpty() || CommonPart(from, around) != around ||
      !alphas->CreateReusing(around.Width(), around.Height(), 8, {.zero = false}))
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
      obj_detail::ApplyEffects(buffers, picture, c.V, onPiece, c.vectorOnly, c.keep);
  if (effects.rc < 0) return effects.rc;
  if (effects.more.Any() || CommonPart(picture.place, piece) != piece) return kPieceUnlike;
  CopyCommonPart(buffers.image[picture.index], picture.place, out, piece);
  return kResultOk;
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
  SDrawBuffers& buffers = c.buffers;
  std::shared_ptr<platform::Image> made = std::move(buffers.assembledAlphas);
  if (!made) made = std::make_shared<platform::Image>();
  if (!made->CreateReusing(around.Width(), around.Height(), 8, {.keepBytes = c.keep, .zero = false})) {
    rc = kResultNoMemory;
    return true;
  }
  platform::Image pieceWork;
  rc = DrawByWayOfKept(kept.get(), keptPlace, around, *made, pieceWork,
                       [&](const platform::RECT& piece, platform::Image& out) { return DrawAlphas(c, piece, out); });
  kept.reset();
  if (rc < 0) {
    buffers.assembledAlphas = std::move(made);
    return true;
  }
  // The buffers' alphas are this picture until it is kept; their memory
  // is the next one's.
  std::swap(buffers.alphas, *made);
  buffers.assembledAlphas = std::move(made);
  return true;
}

// The finished picture of what shows (plan.shown) by way of the picture
// kept for the key: what it holds copied, the rest worked out a piece at a
// time (FinishPiece), and the picture kept in its place. The picture is
// the one kept itself where nothing changes it afterwards (`handOver`, with
// its place), else it is put into buffer 0. 1 when nothing kept shows
// there, or a piece is not made as the window makes it (the caller draws
// the window's part whole).
struct KeptPaint {
  int rc = 1;
  std::shared_ptr<const platform::Image> handOver;
  platform::RECT place{};
};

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
  std::shared_ptr<platform::Image> made = std::move(buffers.assembled);
  if (!made) made = std::make_shared<platform::Image>();
  if (!MakeWorkToOverwrite(*made, shown.Width(), shown.Height(), c.keep)) return {kResultNoMemory};
  // A shadow reading far around works its pieces out from the shape's
  // alphas around the window, kept of the window before but where they
  // come into it.
  platform::RECT around;
  int alphasRc = kResultOk;
  const SKeptEffectKey alphasKey = AlphasKeyOf(key);
  const bool fromAlphas = KeepsAlphas(c) && AlphasByWayOfKept(c, alphasKey, around, alphasRc);
  if (alphasRc < 0) {
    buffers.assembled = std::move(made);
    return {alphasRc};
  }
  const int rc = DrawByWayOfKept(kept.get(), keptPlace, shown, *made, buffers.piece,
                                 [&](const platform::RECT& piece, platform::Image& out) {
                                   if (fromAlphas) return FinishPieceFromAlphas(c, around, piece, out);
                                   return FinishPiece(c.object, transform, plan.at, c.vectorOnly, maskAllowed,
                                                      buffers, c.keep, piece, out);
                                 });
  if (fromAlphas) {
    // Kept in place of those before, whose memory the next ones take.
    std::shared_ptr<platform::Image> replaced =
        store.Exchange(alphasKey, std::make_shared<platform::Image>(std::move(buffers.alphas)), around);
    buffers.alphas = replaced ? std::move(*replaced) : platform::Image();
  }
  if (rc < 0) {
    buffers.assembled = std::move(made);
    return {rc == kPieceUnlike ? 1 : rc};
  }
  // Let go first, so that the picture replaced lends its memory to the
  // next one put together.
  kept.reset();
  buffers.assembled = store.Exchange(key, made, shown);
  if (!changedAfter) return {kResultOk, std::move(made), shown};
  return copied(*made, shown);
}

}  // namespace

int SObj::Draw(platform::Image* target, const PageTransform& transform, const STrim* clip, bool vectorOnly,
               SDrawBuffers& buffers, SObjDrawn* drawn, const std::atomic<bool>* clipReady, bool maskAllowed,
               const platform::RECT* membersArea) {
  if (!fig) return kResultNoMemory;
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
    const platform::RECT maskKept = where.mask;
    // A stroke drawn alone, as it is, onto a caller that blends pieces:
    // shrunk and blended only where it lies (a panel frame's outline
    // crosses the window, but covers little of it).
    const bool strokePieces = plan.kind == Kind::kVectorPart && plan.factor > 1 && !plan.keepsMask &&
                              (drawn == nullptr || drawn->takesPieces) && obj_detail::NoEffects(V, vectorOnly) &&
                              (clip == nullptr || clip->mask.IsNull());
    if (attempt == 0 && (keptKey = KeptEffectKey(c, strokePieces))) {
      // A clipping frame's mask changes the picture it hands over.
      KeptPaint paint = PaintByWayOfKept(c, *keptKey, transform, maskAllowed, clip != nullptr);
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
    if (const int rc = FinishPicture(c, target, strokePieces, shape, picture, more); rc != 0 || shape.onTarget) {
      PN_FATAL_IF(shape.onTarget && drawn != nullptr, "SObj", 281);
      if (rc == kGrowPart) continue;
      return std::min(rc, 0);
    }
    // What shows is kept for the next drawing, in its place, and the
    // alphas a far shadow reads around it.
    if (keptKey && KeepsAlphas(c) && !shape.pieces) KeepAlphas(c, AlphasKeyOf(*keptKey), shape);
    if (keptKey && CommonPart(picture.place, plan.shown) == plan.shown) {
      const platform::RECT& place = picture.place;
      const platform::RECT& shown = plan.shown;
      SKeptEffectPictures::Shared().Replace(
          *keptKey, buffers.image[picture.index],
          {shown.left - place.left, shown.top - place.top, shown.right - place.left, shown.bottom - place.top}, shown);
    }
    return HandOver(plan, picture, shape.pieces, frame, target != nullptr ? &maskKept : nullptr, target, transform,
                    clip, clipReady, buffers, drawn);
  }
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
