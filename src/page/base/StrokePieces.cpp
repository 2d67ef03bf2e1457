#include "page/base/StrokePieces.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "imaging/Geometry2D.h"

namespace page {
namespace {

// Picture pixels a tile side: small enough to follow a thin line closely,
// large enough that a line across the window marks a few hundred.
constexpr int kInkTile = 8;

}  // namespace

std::optional<std::vector<platform::RECT>> StrokePieces(const SInk& ink, int factor, platform::SIZE picture) {
  if (!ink.known || factor < 1 || picture.cx <= 0 || picture.cy <= 0 || ink.reach < 0) return std::nullopt;
  const int columns = (picture.cx + kInkTile - 1) / kInkTile, rows = (picture.cy + kInkTile - 1) / kInkTile;
  const double tile = static_cast<double>(kInkTile) * factor;  // work pixels
  const double reach = ink.reach;
  // A stroke as wide as a good part of the picture covers most of it; one
  // of more points than the picture has tiles costs more to follow.
  if (4.0 * reach >= std::min(picture.cx, picture.cy) * static_cast<double>(factor)) return std::nullopt;
  const auto tiles = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  if (ink.points.size() > tiles) return std::nullopt;

  // Each segment marks, row of tiles by row, the tiles within its reach: a
  // pixel in a row lies within reach of the segment only through the
  // segment's part in the row widened by the reach up and down.
  std::vector<std::uint8_t> marked(tiles, 0);
  const auto tileOf = [tile](double v, int count) {
    return static_cast<int>(std::clamp(std::floor(v / tile), -1.0, static_cast<double>(count)));
  };
  const std::size_t count = ink.points.size();
  // A single point is a segment of no length.
  const std::size_t segments = count > 1 ? count - 1 : count;
  for (std::size_t k = 0; k < segments; ++k) {
    const platform::POINT a = ink.points[k], b = ink.points[std::min(k + 1, count - 1)];
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
    const int firstRow = std::max(tileOf(std::min(ay, by) - reach, rows), 0);
    const int lastRow = std::min(tileOf(std::max(ay, by) + reach, rows), rows - 1);
    for (int row = firstRow; row <= lastRow; ++row) {
      const auto span = imaging::PnUtilSegmentInRows({ax, ay}, {bx, by}, row * tile - reach, (row + 1) * tile + reach);
      if (!span) continue;
      const int from = std::max(tileOf(span->from - reach, columns), 0);
      const int to = std::min(tileOf(span->to + reach, columns), columns - 1);
      std::uint8_t* line = marked.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
      for (int column = from; column <= to; ++column) line[column] = 1;
    }
  }
  // A corner reaching farther marks the tiles around it within that reach.
  for (std::size_t k = 0; k < std::min(count, ink.corners.size()); ++k) {
    const double corner = ink.corners[k];
    if (corner <= reach) continue;
    const platform::POINT at = ink.points[k];
    const int firstRow = std::max(tileOf(at.y - corner, rows), 0);
    const int lastRow = std::min(tileOf(at.y + corner, rows), rows - 1);
    const int from = std::max(tileOf(at.x - corner, columns), 0);
    const int to = std::min(tileOf(at.x + corner, columns), columns - 1);
    for (int row = firstRow; row <= lastRow; ++row) {
      std::uint8_t* line = marked.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
      for (int column = from; column <= to; ++column) line[column] = 1;
    }
  }

  // Runs of marked tiles, a run below one of the same columns joined to it.
  std::vector<platform::RECT> pieces;
  std::vector<std::size_t> open, next;
  double area = 0;
  for (int row = 0; row < rows; ++row) {
    const std::uint8_t* line = marked.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(columns);
    const int top = row * kInkTile, bottom = std::min(top + kInkTile, picture.cy);
    next.clear();
    for (int column = 0; column < columns;) {
      if (!line[column]) {
        ++column;
        continue;
      }
      const int first = column;
      while (column < columns && line[column]) ++column;
      const int left = first * kInkTile, right = std::min(column * kInkTile, picture.cx);
      area += static_cast<double>(right - left) * (bottom - top);
      const auto above = std::find_if(open.begin(), open.end(), [&](std::size_t i) {
        return pieces[i].left == left && pieces[i].right == right;
      });
      if (above != open.end()) {
        pieces[*above].bottom = bottom;
        next.push_back(*above);
      } else {
        pieces.push_back({left, top, right, bottom});
        next.push_back(pieces.size() - 1);
      }
    }
    std::swap(open, next);
  }
  // Most of the picture: the whole is shrunk and blended as quickly.
  if (4 * area > 3 * static_cast<double>(picture.cx) * picture.cy) return std::nullopt;
  return pieces;
}

std::vector<SPiece> PackPieces(const std::vector<platform::RECT>& pieces, int width, int& height) {
  // Tall pieces (a vertical line's) go in bands of a shelf's height beside
  // each other, not one below the other as tall as they are.
  constexpr int kShelfRows = 4 * kInkTile;
  std::vector<platform::RECT> bands;
  for (const platform::RECT& piece : pieces)
    for (int top = piece.top; top < piece.bottom; top += kShelfRows)
      bands.push_back({piece.left, top, piece.right, std::min(top + kShelfRows, piece.bottom)});
  // The tallest first: a shelf holds bands of about its height.
  std::stable_sort(bands.begin(), bands.end(),
                   [](const platform::RECT& a, const platform::RECT& b) { return a.Height() > b.Height(); });
  std::vector<SPiece> packed;
  packed.reserve(bands.size());
  int x = 0, y = 0, shelf = 0;
  for (const platform::RECT& band : bands) {
    if (x > 0 && x + band.Width() > width) y += shelf, x = 0, shelf = 0;
    packed.push_back({band, {x, y}});
    x += band.Width(), shelf = std::max(shelf, band.Height());
  }
  height = y + shelf;
  return packed;
}

}  // namespace page
