#pragma once
// The drop shadow behind a picture (PnUtilMakeOutlineOrShadow): the
// picture's shape moved, in a colour at its alpha, box-blurred.
#include "imaging/PixelOps.h"
#include "imaging/SoftEdges.h"

namespace imaging::detail {

// Writes every pixel of `wanted` (inside `region`) of dst (32-bit, not
// src), each `shift` up and left of its place: the shadow of src's region
// (a 32-bit picture, or an 8-bit picture of its alphas) moved by (dx, dy), in the colour premultiplied by the alpha, blurred as
// PnUtilBoxBlur blurs it by `blur` (at least 0). False (some pixels
// unwritten) when memory runs out.
// `sums`: the column sums to continue from and to leave (SoftEdges.h).
bool MakeShadow(const Image& src, Image& dst, platform::SIZE region, int dx, int dy, platform::COLORREF color,
                int blur, const platform::RECT& wanted, platform::POINT shift = {}, ShadowSumsAt sums = {});

}  // namespace imaging::detail
