// An object's effects on its drawn picture: whole blur, feathered edges,
// grey, lighten, drop shadow or outline, opacity. On the screen each step
// works out only what the window shows and what the steps after it read,
// into a picture of just those pixels.
#include <algorithm>
#include <cstddef>
#include <limits>

#include "imaging/PixelOps.h"
#include "imaging/SoftEdges.h"
#include "page/base/ResultCodes.h"
#include "page/model/SObj_Internal.h"
#include "page/model/ShapeGeometry.h"

namespace page::obj_detail {
namespace {

// A transparent 32-bit work picture of the size, or one the next step
// writes every pixel of, in the memory the buffer already holds where it
// fits (all of it kept, `keep`, for exports).
bool MakeEffectPicture(platform::Image& image, const platform::RECT& size, std::size_t keep) {
  return image.CreateReusing(size.Width(), size.Height(), 32,
                             {.hasAlpha = true,
                              .keepBytes = keep,
                              .zero = false,
                              .roomToGrow = keep != std::numeric_limits<std::size_t>::max()});
}

platform::RECT Moved(const platform::RECT& r, platform::POINT by) {
  return {r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y};
}

// `exact` less `by` on each side that does not lie on the whole picture's
// edge: what a step reading `by` around keeps exact.
platform::RECT ExactAfter(const platform::RECT& exact, long long by, platform::SIZE whole) {
  const auto in = [by](int v, int edge, int sign) {
    return v == edge ? v : static_cast<int>(std::clamp<long long>(v + sign * by, -(1LL << 30), 1LL << 30));
  };
  const platform::RECT r{in(exact.left, 0, 1), in(exact.top, 0, 1), in(exact.right, whole.cx, -1),
                         in(exact.bottom, whole.cy, -1)};
  return r.IsEmpty() ? platform::RECT{} : r;
}

}  // namespace

bool NoEffects(const Prop2DVal& V, bool vectorOnly) {
  return V.wholeBlur <= 0 && V.edgeBlur <= 0 && !V.grayscale && V.brightness <= 0 && (vectorOnly || !V.EffectOn()) &&
         std::clamp(V.opacity, 0, 100) == 100;
}

EffectResult ApplyEffects(SDrawBuffers& buffers, EffectPicture& picture, const Prop2DVal& V, const PicturePlan& plan,
                          bool vectorOnly, std::size_t keep, imaging::ShadowSums* shadowSums) {
  const double zoom = plan.zoom;
  const auto scaled = [zoom](int v) { return TruncateToInt(v * zoom); };
  const bool halo = !vectorOnly && V.EffectOn();
  // Negative widths name the outline kinds and keep their value.
  const int blur = V.effectBlur >= 0 ? scaled(V.effectBlur) : V.effectBlur;
  const auto current = [&]() -> platform::Image& { return buffers.image[picture.index]; };
  // Makes the other buffer the size of `area` (whole picture pixels) for
  // a step to write into; false when it cannot be made.
  const auto other = [&](const platform::RECT& area) -> platform::Image* {
    platform::Image& into = buffers.image[1 - picture.index];
    return MakeEffectPicture(into, area, keep) ? &into : nullptr;
  };
  // A rectangle of the whole picture in the current picture's pixels.
  const auto inPicture = [&picture](const platform::RECT& r) {
    return Moved(r, {-picture.place.left, -picture.place.top});
  };
  // Nothing of the picture shows: its pixels are never read.
  const platform::RECT shown = CommonPart(plan.shown, picture.place);
  if (shown.IsEmpty()) return {kResultOk, {}};
  if (V.wholeBlur > 0) {
    // What the shadow reads around the pixels it gives; the outline reads
    // what the part holds.
    const PictureReach read = !halo        ? PictureReach{}
                              : blur < 0   ? plan.reach
                                           : PictureReach{blur + std::max(scaled(V.effectX), 0),
                                                          blur + std::max(scaled(V.effectY), 0),
                                                          blur + std::max(-scaled(V.effectX), 0),
                                                          blur + std::max(-scaled(V.effectY), 0)};
    const platform::RECT wanted = VisiblePart(picture.place, {}, shown, read);
    platform::Image* into = other(wanted);
    if (into == nullptr) return {kResultNoMemory, {}};
    const int radius = scaled(V.wholeBlur);
    if (const int rc = imaging::PnUtilBoxBlurPartInto(current(), *into, radius, inPicture(wanted), {0, 0}); rc < 0)
      return {rc, {}};
    picture = {1 - picture.index, wanted, CommonPart(ExactAfter(picture.exact, radius, plan.whole), wanted), {}};
  }
  // The feather, grey and lighten steps work pixel by pixel, in place;
  // feathered edges fade from the whole picture's edges.
  platform::Image& now = current();
  const imaging::PartPlace place{{picture.place.left, picture.place.top}, plan.whole};
  if (V.edgeBlur > 0) imaging::PnUtilFeatherEdges(now, now, scaled(V.edgeBlur), {}, place);
  if (V.grayscale) imaging::PnUtilToGrey(now, now);
  if (V.brightness > 0) imaging::PnUtilLighten(now, now, V.brightness);
  if (halo) {
    const platform::RECT wanted = CommonPart(shown, picture.place);
    platform::Image* into = other(wanted);
    if (into == nullptr) return {kResultNoMemory, {}};
    const int dx = scaled(V.effectX), dy = scaled(V.effectY);
    if (!picture.alphas.place.IsEmpty()) {
      // Made from the part's alphas, the picture (what shows) over it.
      const platform::RECT& around = picture.alphas.place;
      const platform::POINT at{-around.left, -around.top};
      if (blur >= 0) {
        imaging::PnUtilMakeShadowOfAlphasInto(buffers.alphas, current(), *into, dx, dy, V.effectColor, blur,
                                              Moved(wanted, at), {0, 0},
                                              {shadowSums, {around.left, around.top}, picture.alphas.exact == around});
      } else {
        const imaging::PartSides more = imaging::PnUtilMakeOutlinePartOfAlphas(
            buffers.alphas, current(), *into, dx, dy, V.effectColor, blur, Moved(wanted, at), {0, 0},
            {{around.left, around.top}, plan.whole}, Moved(picture.alphas.exact, at));
        if (more.Any()) return {kResultOk, more};
      }
    } else if (blur >= 0) {
      imaging::PnUtilMakeShadowPartInto(current(), *into, dx, dy, V.effectColor, blur, inPicture(wanted), {0, 0}, {},
                                        {shadowSums, {picture.place.left, picture.place.top},
                                         picture.exact == picture.place});
    } else {
      const imaging::PartSides more = imaging::PnUtilMakeOutlinePart(
          current(), *into, dx, dy, V.effectColor, blur, inPicture(wanted), {0, 0}, place, inPicture(picture.exact));
      if (more.Any()) return {kResultOk, more};
    }
    picture = {1 - picture.index, wanted, wanted, {}};
  }
  const int opacity = std::clamp(V.opacity, 0, 100);
  if (opacity != 100) imaging::PnUtilScaleOpacity(current(), opacity * 255 / 100);
  return {kResultOk, {}};
}

}  // namespace page::obj_detail
