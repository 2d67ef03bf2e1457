#pragma once
// Private to an object's drawing (SObj_Plan.cpp, SObj_Draw*.cpp,
// SObj_Effects.cpp): the bounds of what is drawn and the helpers of the
// plan that both read.
#include <cmath>

#include "imaging/SoftEdges.h"
#include "page/model/PicturePlan.h"
#include "page/model/SObj.h"
#include "page/stored/PropVal.h"
#include "platform/drawing/WinTypes.h"

namespace page::obj_detail {

// Work pictures beyond this many pixels a side are refused before their
// size overflows (they would not fit in memory anyway). A page holds every
// place, size and margin within 1e7 (kFarthestPlacement, PlacementBound.h),
// about ten times this side, and the zoom enlarges any shape further: a
// shape past this is left out and the rest drawn.
constexpr double kLargestSide = 1 << 20;
// Nor is a whole picture of more pixels than this (a gigabyte) made on the
// screen: an object that needs one is left out rather than the page.
// Exports and printing try, and fail with their message.
constexpr double kLargestScreenPicture = static_cast<double>(1 << 28);
constexpr double kFarthestCentre = 1 << 29;
// A shape's own drawing comes out a shade apart near where a part of it is
// cut (the stroker cuts its lines there): a part is exact this many pixels
// inside its cut sides.
constexpr long long kPartEdge = 32;

inline int Side(double pixels) { return static_cast<int>(std::ceil(pixels)); }

// How far the effects of the values reach at the zoom (see PictureReach),
// kPartEdge included.
PictureReach EffectReaches(const Prop2DVal& V, double zoom);

// The part of a whole picture of `part`'s size placed at `at` in the
// target that lies in `area` (target pixels) or within `reach` of it, in
// picture pixels.
platform::RECT VisiblePart(const platform::RECT& part, platform::POINT at, const platform::RECT& area,
                           const PictureReach& reach);

platform::RECT CommonPart(const platform::RECT& a, const platform::RECT& b);

// The picture the effects work on: the buffer holding it, where it lies
// in the whole picture, and which of its pixels are the whole picture's
// (whole picture pixels).
struct EffectPicture {
  int index = 0;
  platform::RECT place{};
  platform::RECT exact{};
  // Where the buffers' 8-bit picture holds the alphas of a larger part
  // around it (and which of them are the whole picture's), when the effects
  // read only those around the picture in colour: empty otherwise.
  struct {
    platform::RECT place{};
    platform::RECT exact{};
  } alphas;
};

// An effect's answer: 0 or a negative result code, and the sides of the
// part an outline needs more of to make what shows.
struct EffectResult {
  int rc = 0;
  imaging::PartSides more;
};

// True when the effects leave the picture as it is.
bool NoEffects(const Prop2DVal& V, bool vectorOnly);
// The effects of the values on the picture for the plan. Each step works
// out, on the screen, what shows (plan.shown) and what the steps after it
// read, into the other buffer when it does not work in place; `picture`
// follows. `keep`: the bytes a buffer keeps (exports keep all). A blurred
// shadow's column sums are left in `shadowSums` (when given), counted in
// the whole picture's pixels, and slid on from where they were left when
// they were and the picture it is made of holds only the whole's pixels.
EffectResult ApplyEffects(SDrawBuffers& buffers, EffectPicture& picture, const Prop2DVal& V, const PicturePlan& plan,
                          bool vectorOnly, std::size_t keep, imaging::ShadowSums* shadowSums = nullptr);

}  // namespace page::obj_detail
