#pragma once
// Pixel operations on images, working directly on their bytes: alpha
// handling, fills, copies, integer down-sampling, rotation, masks, grey and
// lighten filters, a compositor that keeps the lighter pixel and scaling to
// fit. The blur, soft-edge, outline and shadow effects are in SoftEdges.h.
//
// Conventions:
// - Pixel bytes in memory order: 24-bit B, G, R; 32-bit B, G, R, A. 8-bit
//   images are single-channel masks or coverage maps (0 clear, 255 full).
// - Page pictures hold premultiplied colour (each colour byte at most the
//   alpha); the operations say where they assume it. Image files and
//   Image's alpha flag speak of straight alpha: PnUtilPremultiplyAlpha and
//   PnUtilUnpremultiplyAlpha convert between the two.
// - Colours come as COLORREF (0x00BBGGRR). PnUtilKeyColorToAlpha and
//   PnUtilGetPixel instead use a memory-order colour (0x00RRGGBB: the first
//   pixel byte in the low byte).
// - An optional size pair limits an operation that works on two images to
//   the top-left part of their common area (when both members are
//   non-zero); one that works on one image to its top-left part. Sizes and
//   rectangles are always cut to the images: nothing is read or written
//   outside an image.
// - Integer arithmetic; divisions truncate (so b·a/255 on bytes is an
//   integer product divided by 255).
// - An image of the wrong depth makes an operation do nothing; those that
//   answer a result code then answer kResultBadImage.
#include <cstdint>
#include <optional>

#include "platform/drawing/Image.h"
#include "platform/drawing/WinTypes.h"

namespace imaging {

using platform::Image;
using OptionalSize = std::optional<platform::SIZE>;
class DrawnRows;  // DrawnRows.h

// ---- alpha and fills: PixelOpsAlpha.cpp --------------------------------
// Straight to premultiplied: colour bytes become c·a/255 (0 where a is 0).
void PnUtilPremultiplyAlpha(Image& image);
// Premultiplied to straight: c becomes min(255, c·255/a) where a is
// neither 0 nor 255.
void PnUtilUnpremultiplyAlpha(Image& image);
// Sets the alpha byte of every pixel of a 32-bit image.
void PnUtilSetAlpha(Image& image, std::uint8_t alpha);
// The same for a bitmap handed over by the windows (32-bit only).
void PnUtilSetBitmapAlpha(Image& bitmap, std::uint8_t alpha);
// Scales all four bytes of a premultiplied picture by opacity/255 (0..255;
// the image stays premultiplied). Nothing at 255.
void PnUtilScaleOpacity(Image& image, int opacity);
// Fills the image (or its top-left size part) with the colour; 32-bit
// images get the alpha byte too. A 1-bit image has every byte of every row
// set to the colour's low byte; a size pair with a 1-bit image ends the
// program (the caller broke the rule). 8-bit images are left alone.
void PnUtilFillImage(Image& image, platform::COLORREF color, std::uint8_t alpha, OptionalSize size = {});
// Pales a rectangle of a 24- or 32-bit image: each colour byte c becomes
// c/8 + 223; alpha stays.
void PnUtilWashOutRect(Image& image, const platform::RECT& rect);
// Fills a rectangle of a 32-bit image with the colour, opaque.
void PnUtilFillRect32(Image& image, const platform::RECT& rect, platform::COLORREF color);
// Copies the common area between images of 8, 24 or 32 bits (a 24-bit
// source into an 8-bit destination is refused): into 8 bits goes the alpha
// of a 32-bit source or the byte of an 8-bit one; into 24 or 32 bits go the
// three colour bytes (an 8-bit source's byte as grey), plus alpha when
// both are 32-bit.
void PnUtilCopyImageBits(const Image& src, Image& dst);

// ---- masks and keys: PixelOpsAlpha.cpp ---------------------------------
// Multiplies the size part of an 8- or 32-bit image whose top-left is at
// `at` (the image's top-left unless given) by an 8-bit mask: the part's
// pixel (x, y) meets mask pixel (x + origin.x − maskOrigin.x, y + origin.y
// − maskOrigin.y); inside the mask size every byte b becomes b·m/255,
// outside (or where m is 0) the pixel becomes 0. A part reaching past the
// image, or a mask size larger than the mask, ends the program.
void PnUtilApplyMask(Image& image, platform::POINT origin, platform::SIZE size, const Image& mask,
                     platform::POINT maskOrigin, platform::SIZE maskSize, platform::POINT at = {0, 0});
// Alpha 0 where the three colour bytes equal the memory-order key, 255
// elsewhere; colours stay.
void PnUtilKeyColorToAlpha(Image& image, std::uint32_t key, OptionalSize size = {});
// The alphas of the rows [top, bottom) of a 32-bit picture into the rows
// from `toRow` on of an 8-bit picture as wide (false, nothing copied, when
// the pictures are not so).
bool PnUtilCopyAlphaRows(const Image& src, int top, int bottom, Image& alphas, int toRow);
// The alpha bytes (the fourth of each pixel) of `count` 32-bit pixels, in
// their order, into `alphas`: a panel frame's mask, a shape's alphas.
void PnUtilAlphasOfPixels(const std::uint8_t* pixels, int count, std::uint8_t* alphas);
// PnUtilKeyColorToAlpha then PnUtilPremultiplyAlpha in one pass: pixels of
// the key become 0, all others opaque with their colour.
void PnUtilKeyColorToPremultiplied(Image& image, std::uint32_t key);
// Reads one pixel, the point clamped into the image: 32-bit images give the
// memory-order colour and the alpha, 24-bit ones the colour only, 8-bit
// ones the byte (in `alphaOrByte`).
void PnUtilGetPixel(const Image& image, platform::POINT point, std::uint32_t& color, int& alphaOrByte);

// ---- resampling: PixelOpsResample.cpp ----------------------------------
// Box down-sampling of a 24- or 32-bit image into one of the same depth by
// a factor of 2, 3 or 4: each destination byte is the mean (truncated) of
// its f × f source block. Sizes come from the pairs when the first is
// given, else from the images; the factor is srcW/dstW, which must equal
// srcH/dstH. kResultBadValue for another factor or sizes beyond the images.
int PnUtilShrinkImage(const Image& src, Image& dst, OptionalSize srcSize = {}, OptionalSize dstSize = {});
// PnUtilKeyColorToPremultiplied then PnUtilShrinkImage of whole 32-bit
// images in one pass; the source is left as it is.
int PnUtilShrinkKeyedImage(const Image& src, Image& dst, std::uint32_t key);
// PnUtilShrinkKeyedImage, after which every pixel of the source is the key,
// opaque, as PnUtilFillImage(src, key, 255) leaves it (for the keys, greys,
// whose memory order is their COLORREF): a picture drawn on the key again
// needs no fill. Only groups of pixels that differ from it are written.
// `drawn`, when given and bounded for a halving of the source's size, says
// where the source may hold anything but the key: only there is it read.
// kResultBadImage also when the two are one image.
int PnUtilShrinkKeyedImageAndRefill(Image& src, Image& dst, std::uint32_t key, const DrawnRows* drawn = nullptr);
// PnUtilShrinkKeyedImageAndRefill of the pixels in `part` of the shrunk
// picture only (the source `factor` times its size, 2 to 4), written into
// the destination with their top-left at `at`; of the source only the
// pixels under the part are refilled (and those past its last whole block
// where the part reaches its edge). Everything else is left as it is.
// kResultBadValue for a part reaching past either picture.
int PnUtilShrinkKeyedPartAndRefill(Image& src, Image& dst, const platform::RECT& part, platform::POINT at, int factor,
                                   std::uint32_t key);
// Turns a 24- or 32-bit image by `angle` (radians) about the centres into
// one of the same depth, taking the nearest source pixel; destination
// pixels outside the source become 0. Sizes as for the shrink.
int PnUtilRotateImage(const Image& src, Image& dst, double angle, OptionalSize srcSize = {},
                      OptionalSize dstSize = {});
// PnUtilRotateImage of the whole source into an image `factor` (2..4) times
// the destination's size, then PnUtilShrinkImage into the destination, in
// one pass without the turned image. kResultBadValue for another factor.
int PnUtilRotateShrinkImage(const Image& src, Image& dst, double angle, int factor);
// PnUtilRotateShrinkImage of a canvas of `canvas` size, transparent but for
// the source placed with its top-left at `at` (cut to the canvas), without
// the canvas being made.
int PnUtilRotateShrinkPlacedImage(const Image& src, platform::POINT at, platform::SIZE canvas, Image& dst,
                                  double angle, int factor);
// The part of PnUtilRotateShrinkPlacedImage's destination, were it of
// `whole` size, with its top-left at `from`, written to `dst` (of the part's
// size): the pixels the whole turn gives there, whatever the part.
// kResultBadValue for a part reaching outside the whole.
int PnUtilRotateShrinkPlacedPart(const Image& src, platform::POINT at, platform::SIZE canvas, Image& dst,
                                 platform::SIZE whole, platform::POINT from, double angle, int factor);
// PnUtilRotateShrinkPlacedPart (or, of factor 1, PnUtilRotatePlacedPart)
// of a canvas transparent but for the 32-bit source stretched into `place`
// as AlphaBlendBits stretches it onto a transparent picture, its pixels
// outside `reads` left transparent too: the pixels of that canvas turned,
// without the canvas (its pixels worked out where the turn reads them).
// Only for enlargement: kResultBadValue for a place narrower or lower
// than the source, a factor outside 1..4, or a part outside the whole;
// kResultNoMemory when the pixels it works out beforehand (at most one for
// each canvas pixel read) cannot be held.
int PnUtilRotateShrinkStretchedPart(const Image& src, const platform::RECT& place, const platform::RECT& reads,
                                    platform::SIZE canvas, Image& dst, platform::SIZE whole, platform::POINT from,
                                    double angle, int factor);
// The part of PnUtilRotateImage's destination, were it of `whole` size,
// with its top-left at `from`, of a canvas of `canvas` size transparent
// but for the source placed at `at`: the pixels the whole turn gives there.
// kResultBadValue for a part reaching outside the whole.
int PnUtilRotatePlacedPart(const Image& src, platform::POINT at, platform::SIZE canvas, Image& dst,
                           platform::SIZE whole, platform::POINT from, double angle);
// Scales a 24- or 32-bit (premultiplied) picture into a 32-bit destination
// keeping its aspect, at the top-left or centred: drawn at `factor` (1..3)
// times the size and then reduced. kResultNoMemory when the work image
// cannot be made.
int PnUtilScaleImageToFit(const Image& src, Image& dst, int factor, bool centre);

// ---- filters and compositing: PixelOpsFilter.cpp -----------------------
// Grey copy of a 32-bit image: B = G = R = (B + 4G + 2R)/7, alpha kept;
// pixels with alpha 0 become 0.
void PnUtilToGrey(const Image& src, Image& dst, OptionalSize size = {});
// Brightened copy of a premultiplied 32-bit image: each colour byte c
// becomes max(0, c + k)·255/(k + 255), at most the alpha, alpha kept;
// pixels with alpha 0 become 0. Amounts of −255 or less do nothing.
void PnUtilLighten(const Image& src, Image& dst, int amount, OptionalSize size = {});
// Mirrors a 32-bit image left to right in place.
void PnUtilMirrorHorizontal(Image& image);
// Puts a premultiplied 32-bit picture onto another at an offset, keeping
// per pixel the lighter colour and the larger alpha. The region is cut to
// both images.
void PnUtilCompositeLighter(const Image& src, platform::SIZE region, platform::POINT offset, Image& dst);

}  // namespace imaging
