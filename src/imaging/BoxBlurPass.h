#pragma once
// The box blur's column-sum pass in 32 or 64 bits: the sums of the
// window's rows, column by column, and the output rows written from them.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "imaging/BoxBlurRow.h"
#include "imaging/PixelOpsInternal.h"

namespace imaging::detail {

// Sums over the window, wide enough for it: 32 bits when the largest total
// fits, else 64.
template <class Sum>
class BoxBlurPass {
 public:
  // Room for the sums of `columns` columns, the first of them column
  // `origin` of the image; false when there is none.
  bool Allocate(int columns, int origin = 0) {
    origin_ = origin;
    return ClearedColumnSums(columns_, columns);
  }

  // The same sums counted from another image's columns: their first is
  // column `origin` of it.
  void MoveOrigin(int origin) { origin_ = origin; }
  // The memory the sums take.
  std::size_t Bytes() const { return columns_.capacity() * sizeof(Sum); }

  // Adds (sign +1) or takes away (−1) the bytes of `columns` pixels of one
  // image row (from the first column summed) from the column sums.
  void Accumulate(const std::uint8_t* __restrict__ row, int sign, int columns) {
    Sum* __restrict__ sums = columns_.data();
    const int count = columns * 4;
    if (sign > 0)
      for (int i = 0; i < count; ++i) sums[i] += row[i];
    else
      for (int i = 0; i < count; ++i) sums[i] -= row[i];
  }
  // Adds the row entering the window and takes away the one leaving it
  // (either may be missing).
  void Slide(const std::uint8_t* entering, const std::uint8_t* leaving, int columns) {
    if (entering != nullptr) Accumulate(entering, +1, columns);
    if (leaving != nullptr) Accumulate(leaving, -1, columns);
  }
  // Slide over columns [first, end) of the sums only (the rows' pixels
  // elsewhere are 0); `entering` and `leaving` point at their rows' first
  // summed pixels.
  void SlideColumns(const std::uint8_t* entering, const std::uint8_t* leaving, int first, int end) {
    if (first >= end) return;
    const std::size_t skip = static_cast<std::size_t>(first) * 4;
    Sum* const sums = columns_.data() + skip;
    const int count = (end - first) * 4;
    if (entering != nullptr)
      for (int i = 0; i < count; ++i) sums[i] += entering[skip + static_cast<std::size_t>(i)];
    if (leaving != nullptr)
      for (int i = 0; i < count; ++i) sums[i] -= leaving[skip + static_cast<std::size_t>(i)];
  }

  // Writes the span's output pixels of one row (see WriteBoxRowScalar);
  // `out` points at pixel span.x0.
  void WriteRow(unsigned rowsInside, const BoxRowSpan& span, std::uint8_t* out) const {
    const Sum* columns = columns_.data() + static_cast<std::size_t>(span.FirstColumn() - origin_) * 4;
#if defined(PENNET_PIXEL_SSE2)
    if constexpr (std::is_same_v<Sum, std::uint32_t>) {
      BoxRowWriter<Sum>(columns, span, rowsInside, out).Write();
      return;
    }
#endif
    const WindowDivider inside(static_cast<std::uint32_t>(2 * span.r + 1) * rowsInside);
    if (inside.Fast())
      WriteBoxRowScalar(columns, span, rowsInside, out, [&inside](Sum total) { return inside.Multiply(total); });
    else
      WriteBoxRowScalar(columns, span, rowsInside, out, [&inside](Sum total) { return inside.Divide(total); });
  }

 private:
  std::vector<Sum> columns_;
  int origin_ = 0;
};

}  // namespace imaging::detail
