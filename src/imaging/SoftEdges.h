#pragma once
// Effects applied to a page object's premultiplied 32-bit picture before it
// is composited: box blur, feathered edges, and an outline or drop shadow
// in a colour drawn behind the object. Conventions as in PixelOps.h; all
// work over the common region of the two images (cut to the size pair).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "imaging/PixelOps.h"

namespace imaging {

// Box blur of radius r (0 copies): each output pixel is the mean of the
// (2r + 1)² window around it, counting only window pixels inside the
// region, per byte. Source and destination may be the same image. Linear
// in the pixel count whatever the radius. kResultOk; kResultBadImage
// unless both are 32-bit; kResultNoMemory when a work buffer cannot be had.
int PnUtilBoxBlur(const Image& src, Image& dst, int radius, OptionalSize size = {});
// The same blur written only inside `wanted` (cut to the region), each
// pixel there as PnUtilBoxBlur gives it; the destination's other pixels
// are left as they are. It reads the source within the radius of `wanted`.
int PnUtilBoxBlurPart(const Image& src, Image& dst, int radius, const platform::RECT& wanted, OptionalSize size = {});
// The blur of `wanted` (cut to the source's region) written into another
// picture that holds just those pixels (on the screen: the window's
// pixels and what later effects read), only they worked out: each goes
// where it lies from the wanted rectangle's top-left, counted from `to`
// of the destination.
// kResultBadValue when the destination does not hold them (or is the
// source, moved).
int PnUtilBoxBlurPartInto(const Image& src, Image& dst, int radius, const platform::RECT& wanted, platform::POINT to,
                          OptionalSize size = {});

// Where a picture lies when it is a part of a larger one: its top-left in
// the whole, and the whole's size (0 × 0: the picture is the whole).
struct PartPlace {
  platform::POINT at{};
  platform::SIZE whole{};
};

// Fades the alpha within a border of width r of the whole picture, round at
// the corners; the interior is copied. Colour keeps its ratio to alpha. A
// part comes out as that part of the whole faded.
void PnUtilFeatherEdges(const Image& src, Image& dst, int border, OptionalSize size = {}, PartPlace place = {});

// With modeOrBlur ≥ 0, a drop shadow: the source's shape moved by
// (pairX, pairY), in the colour at the source's alpha, blurred by
// modeOrBlur. With modeOrBlur < 0, an outline: the pixels within the radii
// (pairX, pairY) of the source's shape (alpha above 0 for −1, alpha 255
// for other negative values), with smoothed stair steps, in the colour.
// Then the source is drawn over it (per-pixel alpha when it has the alpha
// flag).
void PnUtilMakeOutlineOrShadow(const Image& src, Image& dst, int pairX, int pairY, platform::COLORREF color,
                               int modeOrBlur, OptionalSize size = {});
// The same written only inside `wanted` (cut to the region), each pixel
// there as PnUtilMakeOutlineOrShadow gives it, for a shadow; the
// destination's other pixels may be left as they were, or hold the
// unblurred shadow near `wanted`. An outline is made whole.
void PnUtilMakeOutlineOrShadowPart(const Image& src, Image& dst, int pairX, int pairY, platform::COLORREF color,
                                   int modeOrBlur, const platform::RECT& wanted, OptionalSize size = {});

// The column sums a drop shadow's blur holds at the last row it wrote, with
// what they were made of: the next strip of the same shadow (a window
// scrolled on) slides them on from there, adding and taking away the rows
// between, instead of summing the 2r + 1 rows around its first row again.
// Empty until a shadow leaves its sums; they take a few bytes a column the
// blur reads and a few a row of its window.
class ShadowSums {
 public:
  ShadowSums();
  ~ShadowSums();
  ShadowSums(ShadowSums&&) noexcept;
  ShadowSums& operator=(ShadowSums&&) noexcept;
  ShadowSums(const ShadowSums&) = delete;
  ShadowSums& operator=(const ShadowSums&) = delete;

  bool Empty() const;
  // The memory they hold.
  std::size_t Bytes() const;
  void Clear();
  // The rows the last shadow made with them summed before its first row:
  // all of the blur's window there when it summed it anew, the rows one of
  // the two windows holds when it slid on.
  int RowsSummed() const;

  struct State;  // SoftEdgesShadow.cpp
  State* Held() { return state_.get(); }
  // The state, made when there is none; null without memory.
  State* Make();

 private:
  std::unique_ptr<State> state_;
};

// The sums a shadow is made with (`sums`, none when null) and where its
// source lies in the frame they are counted in (`origin`: the source's
// pixel (0, 0) there, as a shape's whole picture frames each part of it).
// The shadow leaves its sums there. It continues from those it finds only
// when they were left by a shadow of the same move, colour and blur over
// the same columns of the frame whose rows at their window the source
// holds alike, and only when every pixel of the source is the frame's
// (`sourceExact`: each call finds at a place of the frame what the others
// found there); the pixels a call reads for its wanted ones must be the
// frame's in any case.
struct ShadowSumsAt {
  ShadowSums* sums = nullptr;
  platform::POINT origin{};
  bool sourceExact = false;
};

// The shadow of PnUtilMakeOutlineOrShadow (modeOrBlur ≥ 0: the blur) for
// the pixels of `wanted` (cut to the region) only, written into another
// picture that holds just them, placed as PnUtilBoxBlurPartInto places
// them. Nothing is written when the destination does not hold them.
void PnUtilMakeShadowPartInto(const Image& src, Image& dst, int dx, int dy, platform::COLORREF color, int blur,
                              const platform::RECT& wanted, platform::POINT to, OptionalSize size = {},
                              ShadowSumsAt sums = {});

// The same shadow made from an 8-bit picture of the source's alphas, with
// `over` (a 32-bit picture lying on the destination's pixels: its pixel
// (0, 0) on the destination's) drawn over it where the wanted pixels go.
// The shadow takes nothing but the alphas, so a picture of them alone
// serves where the shadow reads far around what is drawn over it.
void PnUtilMakeShadowOfAlphasInto(const Image& alphas, const Image& over, Image& dst, int dx, int dy,
                                  platform::COLORREF color, int blur, const platform::RECT& wanted, platform::POINT to,
                                  ShadowSumsAt sums = {});

// Sides of a part of a picture an effect needs more of.
struct PartSides {
  bool left = false, top = false, right = false, bottom = false;
  bool Any() const { return left || top || right || bottom; }
};

// The outline of PnUtilMakeOutlineOrShadow (mode −1 or below, radii rx,
// ry) of a part of a picture, each pixel of `wanted` as the outline of the
// whole picture gives it, written into another picture that holds just
// them (placed as PnUtilBoxBlurPartInto places them), the source drawn
// over it. `place` says where the source lies in the whole picture (0 × 0:
// the source is the whole), `exact` which of its pixels are the whole
// picture's (beyond them, on the sides that do not lie on the whole's
// edge, the source may differ). The outline's smoothing follows each stair
// step of its edge to its end: where one that reaches the wanted pixels
// runs on past what the part holds exactly, the part cannot tell how it
// grades them. Then nothing useful is written and the sides answered are
// those it ran out of (a part larger there may tell).
PartSides PnUtilMakeOutlinePart(const Image& src, Image& dst, int rx, int ry, platform::COLORREF color, int mode,
                                const platform::RECT& wanted, platform::POINT to, PartPlace place,
                                const platform::RECT& exact);
// The same outline made from an 8-bit picture of the source's alphas, with
// `over` drawn over it as PnUtilMakeShadowOfAlphasInto draws it.
PartSides PnUtilMakeOutlinePartOfAlphas(const Image& alphas, const Image& over, Image& dst, int rx, int ry,
                                        platform::COLORREF color, int mode, const platform::RECT& wanted,
                                        platform::POINT to, PartPlace place, const platform::RECT& exact);

// One run of the outline's edge smoothing: from the coverage byte of pixel
// P walks along one axis (`stepAlong` bytes per pixel, `direction` ±1)
// while the lines beside it across the axis (`stepAcross` bytes away) stay
// covered, and grades the coverage along the run. Positions and limits
// along and across keep the walk inside the region.
void PnUtilSmoothEdgeRun(std::uint8_t* coverage, std::ptrdiff_t stepAlong, std::ptrdiff_t stepAcross,
                         int posAlong, int limitAlong, int posAcross, int limitAcross, int direction);

}  // namespace imaging
