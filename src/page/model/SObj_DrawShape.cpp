// The shape's picture for an object's drawing plan (SObj_Draw.cpp runs the
// steps): turned shapes and their parts, vector parts (large ones a band of
// rows at a time), raster parts, rendered and whole pictures, and the
// shrink from the supersampled drawing to the plan's scale.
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

bool MakeWorkToOverwrite(platform::Image& image, int width, int height, std::size_t keepBytes, bool onScreen,
                         bool prefault, std::size_t roomBytes) {
  const bool screen = onScreen || keepBytes != std::numeric_limits<std::size_t>::max();
  return image.CreateReusing(width, height, 32,
                             {.hasAlpha = true,
                              .keepBytes = keepBytes,
                              .zero = false,
                              .prefault = prefault,
                              .roomToGrow = screen,
                              .roomBytes = roomBytes});
}

namespace {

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


// Fills rows [from, to) of the picture with the key, opaque.
void FillRowsWithKey(platform::Image& image, int from, int to, std::uint32_t key) {
  if (from >= to) return;
  const std::uint32_t word = key | 0xFF000000u;
  std::uint8_t* first = image.Row(from);
  for (int x = 0; x < image.Width(); ++x) std::memcpy(first + static_cast<std::ptrdiff_t>(x) * 4, &word, 4);
  for (int y = from + 1; y < to; ++y) std::memcpy(image.Row(y), first, static_cast<std::size_t>(image.Width()) * 4);
}

}  // namespace

// Whether the part drawn holds four times the pixels that show or more:
// the effects read far around what shows.
bool ReadsFarAround(const platform::RECT& part, const platform::RECT& shows) {
  return static_cast<double>(part.Width()) * part.Height() >= 4.0 * static_cast<double>(shows.Width()) * shows.Height();
}

namespace {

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
    keyed.writtenInPieces = false;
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

// Where a stroke drawn alone lies in the plan's part, found before it is
// drawn: its pieces packed into `out` and, in `keyOnly`, the rectangles of
// the work picture they take. Nothing when the stroke is not drawn alone or
// its pieces are not worth it.
void FindStrokePieces(const DrawContext& c, const SDrawSize& size, ShapePicture& out,
                      std::vector<platform::RECT>& keyOnly) {
  const auto* vector = dynamic_cast<const SFig2D*>(&c.fig);
  if (vector == nullptr) return;
  const platform::RECT& part = c.plan.part;
  const int f = c.plan.factor;
  const std::optional<std::vector<platform::RECT>> found =
      StrokePieces(vector->DrawnInk(size, c.V, c.vectorOnly), f, {part.Width(), part.Height()});
  if (!found) return;
  int packedHeight = 0;
  std::vector<SPiece> packed = PackPieces(*found, part.Width(), packedHeight);
  // Pieces that pack no smaller than the picture are not worth it.
  if (packedHeight >= part.Height()) return;
  out.pieces = std::move(packed);
  out.packedHeight = packedHeight;
  keyOnly.clear();
  for (const platform::RECT& piece : *found)
    keyOnly.push_back({piece.left * f, piece.top * f, piece.right * f, piece.bottom * f});
}

// A vector shape's part: a small plain shape's kept coverage, the bands of
// a large supersampled part, or the part drawn at once (supersampled onto
// the keyed work picture, which the shrink fills with the key again; a
// stroke drawn alone only where its pieces lie).
int DrawVectorPart(DrawContext& c, ShapePicture& out, bool strokePieces, std::optional<SKeptPictureKey>& keptKey) {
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
  if (f > 1 && !strokePieces && !keptKey && DrawnInBands(plan)) return DrawVectorBands(c, out, AlphasOnlyAround(c));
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
  // A stroke drawn alone is keyed, drawn, shrunk and keyed again only where
  // it lies: a panel frame's outline across a zoomed window takes little of
  // its picture, whose other pages are never touched.
  std::vector<platform::RECT> keyOnly;
  if (onFilledKey && strokePieces) FindStrokePieces(c, size, out, keyOnly);
  // On the screen the keyed work picture takes room for a part as large as
  // the window at once: a shape scrolled into the window grows its part at
  // each redraw, and a stroke in pieces down its height touches every page.
  const int edge = static_cast<int>(kPartEdge);
  const std::size_t room =
      onFilledKey ? LargestPartBytes({plan.whole.cx * f, plan.whole.cy * f},
                                     {(c.window.cx + 2 * edge) * f, (c.window.cy + 2 * edge) * f}, 32)
                  : 0;
  if (!MakeWorkToOverwrite(into, part.Width() * f, part.Height() * f,
                           onFilledKey ? std::numeric_limits<std::size_t>::max() : c.keep, plan.onScreen,
                           !out.pieces, room))
    return kResultNoMemory;
  if (onFilledKey) {
    keyed.writtenInPieces = out.pieces.has_value();
    size.keyLeft = &out.keyLeft;
    if (into.SizeBytes() <= keyed.keyFilledBytes) size.keyFilled = keyFilled;
    if (out.pieces && size.keyFilled != ChooseKeyColor(c.V.lineColor, c.V.fillColor)) {
      size.keyOnly = &keyOnly;
      out.keyedInPieces = true;
    }
  }
  // Where a halved shape says it drew: the shrink reads only there.
  if (onFilledKey && f == 2) {
    keyed.drawnRows.Start({into.Width(), into.Height()});
    size.drawnRows = &keyed.drawnRows;
  }
  const bool drew = c.fig.DrawVector(into, size, c.V, c.vectorOnly);
  if (size.drawnRows != nullptr) keyed.drawnRows.Finish();
  if (!drew) return kResultNoMemory;  // such shapes always draw
  out.index = index;
  out.reduceBy = f;
  return kResultOk;
}

// The supersampled rows of a picture's piece drawn and shrunk into
// `shrunk` a band at a time: the work pictures hold a band of them, never
// the whole piece at f x f its size (a window's picture four times over,
// whose block would stay kept after the drawing): below the size of the
// blocks kept for large pictures. Each pixel comes out as
// the whole piece drawn at once makes it: the mapping is the whole box's.
constexpr std::size_t kRasterBandBytes = std::size_t{768} << 10;

int DrawRasterPieceInBands(DrawContext& c, int f, const platform::RECT& piece, platform::Image& shrunk) {
  const auto rowBytes = static_cast<std::size_t>(piece.Width()) * static_cast<std::size_t>(f * f) * 4;
  const int rows = std::max(1, static_cast<int>(kRasterBandBytes / std::max<std::size_t>(rowBytes, 1)));
  platform::Image& work = c.buffers.image[0];
  platform::Image band;
  for (int top = piece.top; top < piece.bottom; top += rows) {
    const platform::RECT stripe{piece.left, top, piece.right, std::min(top + rows, piece.bottom)};
    SDrawSize size = c.Size();
    size.cutX = stripe.left * f, size.cutY = stripe.top * f;
    size.isPart = true;
    const bool whole = stripe == piece;
    platform::Image& into = whole ? shrunk : band;
    if (!MakeWorkToOverwrite(work, stripe.Width() * f, stripe.Height() * f, c.keep) ||
        (!whole && !MakeWorkToOverwrite(band, stripe.Width(), stripe.Height(), c.keep)))
      return kResultNoMemory;
    if (!c.fig.DrawRaster(work, size, c.V, c.vectorOnly)) return kResultNoMemory;
    if (const int rc = imaging::PnUtilShrinkImage(work, into); rc < 0) return rc;
    if (!whole) CopyCommonPart(band, stripe, shrunk, piece);
  }
  return kResultOk;
}

// The picture a shape shows at its own size: its box at the zoom has its
// pixel size, and its place lies on whole pixels at the supersampled scale
// too, so that its supersampled drawing shrunk is the picture as it is.
// Null for any other shape or drawing; `place` where it lies.
const platform::Image* ShownAsItIs(const DrawContext& c, platform::RECT& place) {
  const PicturePlan& plan = c.plan;
  const int f = plan.factor;
  const PropSCVal& p = c.object.placement;
  const SDrawSize one{plan.zoom * p.width, plan.zoom * p.height, p.angle, p.margin, plan.zoom, plan.zoom, c.mode};
  platform::RECT placed;
  const platform::Image* picture = c.fig.StretchedRaster(one, c.V, place);
  if (picture == nullptr || c.fig.StretchedRaster(c.Size(), c.V, placed) != picture ||
      place.Width() != picture->Width() || place.Height() != picture->Height())
    return nullptr;
  const platform::RECT scaled{place.left * f, place.top * f, place.right * f, place.bottom * f};
  return placed == scaled ? picture : nullptr;
}

// The part of the whole picture (`into` of its size) that the picture lying
// at `place` covers, copied from it; the rest clear.
void CopyShownPart(const platform::Image& picture, const platform::RECT& place, const platform::RECT& part,
                   platform::Image& into) {
  imaging::PnUtilFillImage(into, 0, 0);
  CopyCommonPart(picture, place, into, part);
}

// A picture not turned: its part of the box, supersampled. On the screen
// the part (the whole box, or of a picture larger than the window what it
// shows) is made shrunk, by way of the part the shape kept of the drawing
// before: a redraw copies it, a scroll stretches only the strip it shows
// anew, and what the shape keeps is what shows, not its stretch at the
// supersampled scale.
int DrawRasterPart(DrawContext& c, ShapePicture& out) {
  const PicturePlan& plan = c.plan;
  if (plan.onScreen && plan.factor > 1) {
    const int f = plan.factor;
    const platform::SIZE canvas{plan.whole.cx * f, plan.whole.cy * f};
    out.index = 1;
    out.reduceBy = 1;
    // The part kept of the drawing before, as it is, where nothing changes
    // it on its way: a redraw copies nothing.
    if (c.handsOverKept) {
      out.kept = c.fig.KeptTurnedPartAsIs(c.Size(), c.V, f, canvas, plan.whole, plan.part);
      if (out.kept) return kResultOk;
    }
    platform::Image& into = c.buffers.image[1];
    if (!MakeWorkToOverwrite(into, plan.part.Width(), plan.part.Height(), c.keep)) return kResultNoMemory;
    // Shown at its own size, the picture is its drawing: copied, and no
    // copy of it kept.
    platform::RECT place;
    if (const platform::Image* picture = ShownAsItIs(c, place)) {
      CopyShownPart(*picture, place, plan.part, into);
      return kResultOk;
    }
    const int rc = DrawWithKeptPart(c.fig, c.Size(), c.V, f, plan.whole, canvas, plan.part, into,
                                    [&c, f](const platform::RECT& piece, platform::Image& shrunk) {
                                      return DrawRasterPieceInBands(c, f, piece, shrunk);
                                    });
    return rc < 0 ? rc : kResultOk;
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
  SDrawSize plain = c.Size();
  plain.width = plan.box.x, plain.height = plan.box.y, plain.scale = plan.zoom;
  plain.cutX = drawn.left, plain.cutY = drawn.top;
  plain.isPart = drawn.Width() != plan.whole.cx || drawn.Height() != plan.whole.cy;
  int result = 0;
  // A ready picture's part the shape keeps is handed over as it is.
  if (plan.kind == Kind::kRenderedPart && c.handsOverKept) {
    out.kept = c.fig.ReadyPart(plain, drawn, result);
    if (result < 0) return result;
    if (out.kept) return kResultOk;
  }
  platform::Image& work = c.buffers.image[0];
  // A figure scrolled into the window grows its part up to the window's.
  if (!MakeWorkToOverwrite(work, drawn.Width(), drawn.Height(), c.keep, false, true,
                           LargestPartBytes(plan.whole, c.window, 32)))
    return kResultNoMemory;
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
int ShrinkPicture(DrawContext& c, ShapePicture& picture, const std::optional<SKeptPictureKey>& keptKey) {
  const int by = picture.reduceBy;
  if (by <= 1) return kResultOk;
  platform::Image& big = c.Image(picture.index);
  const int into = picture.index == 0 ? 1 : 0;
  platform::Image& small = c.buffers.image[into];
  picture.unpacked = {big.Width() / by, big.Height() / by};
  const bool refilled = picture.keyLeft && picture.index == kKeyedIndex;
  SKeyedWork& keyed = c.buffers.Keyed();
  if (!MakeWorkToOverwrite(small, picture.unpacked.cx,
                           picture.pieces ? std::max(picture.packedHeight, 1) : picture.unpacked.cy, c.keep))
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
    if (rc >= 0 && picture.keyedInPieces) {
      // Off the pieces it holds what it held before the key went down.
      keyed.keyFilled.reset();
      keyed.keyFilledBytes = 0;
    } else if (rc >= 0) {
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

// The shape's picture for the plan, shrunk to the plan's scale.
int DrawShapePicture(DrawContext& c, ShapePicture& picture, platform::Image* target, bool strokePieces) {
  const PicturePlan& plan = c.plan;
  std::optional<SKeptPictureKey> keptKey;
  int rc = kResultOk;
  switch (plan.kind) {
    case Kind::kVectorPart: rc = DrawVectorPart(c, picture, strokePieces, keptKey); break;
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
  if (const int shrunk = ShrinkPicture(c, picture, keptKey); shrunk < 0) return shrunk;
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

}  // namespace page::obj_detail
