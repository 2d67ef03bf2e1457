#pragma once
// Private to src/platform: an Image seen as a QImage and back, for the
// platform's files that draw, read or write pictures through Qt. Nothing
// outside src/platform includes this header.
#include <QImage>

#include "platform/drawing/Image.h"

namespace platform::detail {

// The QImage format with the same bytes as the image: RGB32 or ARGB32
// (straight alpha) for 32 bits, BGR888 for 24, Indexed8 for 8, Mono for 1;
// Format_Invalid for a null image.
QImage::Format QtFormatOf(const Image& image);

// A QImage that views the image's own memory (no copy), palette included.
// Stays valid while the image is neither recreated nor destroyed.
// `opaque`: a 32-bit image all of whose pixels are opaque is seen as one
// without alpha (Qt writes alpha 255 there, as the pixels hold).
QImage WrapImage(Image& image, bool opaque = false);

// Copies into a QImage that owns its memory. The unused fourth byte of a
// 32-bit image without alpha comes out as 0xFF, as Qt expects.
QImage ToQImage(const Image& image);
// The image as a writer reads it: a view of its own memory (a writer only
// reads), or, for a 32-bit image without alpha, whose unused fourth byte
// Qt expects to be 0xFF, a copy (ToQImage). Stays valid while the image is
// neither changed nor destroyed.
QImage ViewForWriting(const Image& image);

// Copies a QImage of any format into an image: 1-bit and 8-bit indexed
// images keep their depth and palette, 24-bit RGB stays 24-bit, anything
// with an alpha channel becomes 32-bit with alpha, the rest 32-bit. False
// (and `out` null) for a null QImage or when memory runs out.
bool FromQImage(const QImage& source, Image& out);

}  // namespace platform::detail
