#pragma once
// The parts of a shape's picture its stroke lies in: a thin outline across
// a large picture is shrunk and blended where it lies, not over the whole
// picture.
#include <optional>
#include <vector>

#include "page/base/PageTransform.h"
#include "platform/drawing/WinTypes.h"

namespace page {

// Rectangles of a picture `picture` pixels in size, apart from one another,
// that hold every pixel within the ink's reach of its polyline (and within
// a corner's reach of it), the ink in work pixels `factor` to a picture
// pixel a side: rows of small tiles the stroke passes, those of equal
// columns in rows one below the other joined.
// None when the ink is not known, or its pieces would cover most of the
// picture (or cost more to find than they save).
std::optional<std::vector<platform::RECT>> StrokePieces(const SInk& ink, int factor, platform::SIZE picture);

// A piece of a picture (`place`, its pixels) kept at `from` in a smaller
// picture that holds the pieces side by side.
struct SPiece {
  platform::RECT place;
  platform::POINT from;
};

// The pieces (as StrokePieces gives them) put into a picture no wider than
// `width`: cut into bands of a few rows, laid left to right in shelves one
// below the other. The picture's height goes into `height`.
std::vector<SPiece> PackPieces(const std::vector<platform::RECT>& pieces, int width, int& height);

}  // namespace page
