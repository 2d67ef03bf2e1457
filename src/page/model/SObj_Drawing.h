#pragma once
// Private to an object's drawing (SObj_Draw.cpp, SObj_DrawShape.cpp,
// SObj_DrawKept.cpp): one drawing's state, the shape's picture it makes,
// and the steps the files share.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "page/base/KeptPicture.h"
#include "page/model/PicturePlan.h"
#include "page/model/SObj.h"
#include "page/model/SObj_Internal.h"
#include "platform/drawing/Image.h"
#include "platform/drawing/WinTypes.h"

namespace page::obj_detail {

using Kind = PicturePlan::Kind;

// The index the shape's picture has while it lies in the keyed work
// picture, beside the buffers' two images.
constexpr int kKeyedIndex = 2;

// What drawing the shape for a plan leaves: the picture in a buffer (or in
// the keyed work picture), still `reduceBy` times the plan's scale, the
// key colour it left for the shrink to take out, and where it lies in the
// whole picture (in the plan's pixels). A stroke shrunk into pieces keeps
// them, their packed picture's height and the size of the picture they come
// from.
struct ShapePicture {
  int index = 0;
  int reduceBy = 1;
  std::optional<std::uint32_t> keyLeft;
  // The key the keyed work picture was filled with before it was drawn on.
  std::optional<std::uint32_t> keyFilledBefore;
  platform::RECT place{};
  bool onTarget = false;  // drawn straight onto the target: no picture
  std::optional<std::vector<SPiece>> pieces;
  int packedHeight = 0;
  platform::SIZE unpacked{};
  // The keyed work picture was filled with the key in the pieces only.
  bool keyedInPieces = false;
  // The picture as the shape keeps it (not in the buffers), read only.
  std::shared_ptr<const platform::Image> kept;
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
    SDrawSize size{scale * p.width, scale * p.height, p.angle, p.margin, scale, plan.zoom, mode};
    size.window = window;
    return size;
  }
  int mode;
  // On the screen, the window's size (empty elsewhere).
  platform::SIZE window{};
  // The shape's picture may be handed over as the shape keeps it: no
  // effects change it, and a clipping frame's mask cuts it as it is
  // blended.
  bool handsOverKept = false;
  // Where a far shadow's blur leaves its column sums (and finds those a
  // window before left), or none.
  imaging::ShadowSums* shadowSums = nullptr;
  platform::Image& Image(int index) { return index == kKeyedIndex ? buffers.Keyed().image : buffers.image[index]; }
};

// A 32-bit work picture of the size the next step writes every pixel of
// (left uncleared), in the memory the buffer already holds where it fits.
// Exports keep all of it (`keepBytes`): their objects' pictures vary in
// size, and memory given back and taken again costs far more than clearing
// it. On the screen (any other bound, or `onScreen`) memory taken anew has
// room to grow: a shape scrolled into the window grows its pictures a
// strip at each redraw. Memory taken anew is mapped in one go unless the
// step writes only a little of it (not `prefault`), and holds `roomBytes`
// at least when it can.
bool MakeWorkToOverwrite(platform::Image& image, int width, int height, std::size_t keepBytes, bool onScreen = false,
                         bool prefault = true, std::size_t roomBytes = 0);

// Whether the part drawn holds four times the pixels that show or more:
// the effects read far around what shows.
bool ReadsFarAround(const platform::RECT& part, const platform::RECT& shows);

// ---- the shape's picture (SObj_DrawShape.cpp) --------------------------------------

// The shape's picture for the plan, shrunk to the plan's scale.
int DrawShapePicture(DrawContext& c, ShapePicture& picture, platform::Image* target, bool strokePieces);

// ---- the finished picture (SObj_Draw.cpp) ------------------------------------------

// The part's pixels that are the whole picture's: all but kPartEdge along
// each side cut inside the whole picture.
platform::RECT ExactPart(const PicturePlan& plan);

// What FinishPiece answers for a piece its plan does not draw as the whole
// window's does: the window is drawn whole instead.
constexpr int kPieceUnlike = -1000;

// The pixels `piece` (whole picture pixels) of the finished picture
// of the object as the screen shows it, into `out` (of the piece's size):
// worked out as a window showing only the piece does, with what its
// effects read around it, in the buffers. 0, kPieceUnlike or a negative
// result code.
int FinishPiece(SObj& object, const PageTransform& transform, platform::POINT at, bool vectorOnly, bool maskAllowed,
                SDrawBuffers& buffers, std::size_t keep, const platform::RECT& piece, platform::Image& out);

// ---- kept finished pictures (SObj_DrawKept.cpp) ------------------------------------

// The key a vector shape's or a text's finished picture is kept by, when
// its effects read far around what shows or it is drawn large (but for a
// stroke drawn in pieces, which take little whatever its size): none for
// other shapes and drawings.
std::optional<SKeptEffectKey> KeptEffectKey(const DrawContext& c, bool strokePieces);

// The alphas of a shadow alone that reads far around what shows are kept
// too, for the part of the window's drawing that is exact (its shape
// drawn), by the finished picture's key with its last value set: a scroll
// draws the shape only where the part it reads comes into it.
SKeptEffectKey AlphasKeyOf(SKeptEffectKey key);

// Whether the window's drawing keeps the alphas of its part: a shadow alone
// (not an outline, which asks for more of the part as it needs it).
bool KeepsAlphas(const DrawContext& c);

// Keeps the alphas of the exact part of the shape's picture the window
// drew (the buffers' 8-bit picture where only they were drawn around what
// shows, else the picture's own).
void KeepAlphas(const DrawContext& c, const SKeptEffectKey& alphasKey, const ShapePicture& shape);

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

KeptPaint PaintByWayOfKept(DrawContext& c, const SKeptEffectKey& key, const PageTransform& transform, bool maskAllowed,
                           bool changedAfter);

}  // namespace page::obj_detail
