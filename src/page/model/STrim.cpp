#include "page/model/STrim.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "imaging/PixelOps.h"
#include "page/stored/PnFile.h"

namespace page {
namespace {

// A mask this large or larger takes room for the window's (a fifth of a
// 1280 x 1024 window's and more).
constexpr std::size_t kLargeMaskBytes = platform::image_detail::kHugePixelBytes / 4;

}  // namespace

void STrim::Write(PnFile& file) const { file.WriteInt(isFrame ? 1 : 0); }

void STrim::Read(PnFile& file) { isFrame = file.ReadInt() != 0; }

int STrim::CopyTo(STrim& other) const {
  other.isFrame = isFrame;
  other.maskOriginX = maskOriginX;
  other.maskOriginY = maskOriginY;
  try {
    other.mask = mask;
    other.runRows_ = runRows_;
    other.runs_ = runs_;
    other.runsWidth_ = runsWidth_;
  } catch (const std::bad_alloc&) {
    other.mask.Destroy();
    other.runRows_.clear();
    other.runs_.clear();
    return -1;
  }
  return 0;
}

int STrim::MakeMask(const platform::Image& drawn, platform::POINT topLeft, const platform::RECT* keep,
                    const STrim* outer) {
  runRows_.clear();
  runs_.clear();
  runsWidth_ = 0;
  // The part of the picture kept, in render pixels.
  platform::RECT part{topLeft.x, topLeft.y, topLeft.x + drawn.Width(), topLeft.y + drawn.Height()};
  if (keep != nullptr) {
    part = {std::max(part.left, keep->left), std::max(part.top, keep->top), std::min(part.right, keep->right),
            std::min(part.bottom, keep->bottom)};
    // Nothing of the frame where it is kept: a mask of one pixel of 0
    // still clips every member away there.
    if (part.left >= part.right || part.top >= part.bottom) part = {topLeft.x, topLeft.y, topLeft.x, topLeft.y};
  }
  const int width = std::max(part.Width(), 1), height = std::max(part.Height(), 1);
  // Every byte is written below: no clearing first. A large mask on the
  // screen takes room for the largest the window makes, so that its memory
  // comes from the blocks kept for large pictures and goes back to them
  // once its members are drawn: the next drawing's masks (a scroll grows
  // some) are made in memory written already, where the heap would map
  // fresh pages for each new size.
  std::size_t room = 0;
  if (keep != nullptr && !part.IsEmpty()) {
    const std::size_t most = static_cast<std::size_t>(platform::Image::PitchFor(std::max(keep->Width(), 1), 8)) *
                             static_cast<std::size_t>(std::max(keep->Height(), 1));
    const std::size_t bytes =
        static_cast<std::size_t>(platform::Image::PitchFor(width, 8)) * static_cast<std::size_t>(height);
    if (bytes >= kLargeMaskBytes) room = std::max(most, platform::image_detail::kHugePixelBytes);
  }
  if ((mask.Width() != width || mask.Height() != height || mask.Bpp() != 8) &&
      !mask.CreateReusing(width, height, 8, {.keepBytes = room, .zero = false, .roomBytes = room}))
    return -1;
  if (part.IsEmpty()) {
    mask.Row(0)[0] = 0;
  } else {
    // The alpha bytes of the kept part.
    const int dx = part.left - topLeft.x, dy = part.top - topLeft.y;
    for (int y = 0; y < height; ++y)
      imaging::PnUtilAlphasOfPixels(drawn.Row(dy + y) + static_cast<std::ptrdiff_t>(dx) * 4, width, mask.Row(y));
  }
  maskOriginX = part.left;
  maskOriginY = part.top;
  if (outer != nullptr && !outer->mask.IsNull()) {
    const platform::SIZE size{mask.Width(), mask.Height()};
    const platform::SIZE outerSize{outer->mask.Width(), outer->mask.Height()};
    imaging::PnUtilApplyMask(mask, {static_cast<int>(maskOriginX), static_cast<int>(maskOriginY)}, size, outer->mask,
                             {static_cast<int>(outer->maskOriginX), static_cast<int>(outer->maskOriginY)}, outerSize);
  }
  return 0;
}

int STrim::MakeEmptyMask() {
  runRows_.clear();
  runs_.clear();
  runsWidth_ = 0;
  if ((mask.Width() != 1 || mask.Height() != 1 || mask.Bpp() != 8) && !mask.Create(1, 1, 8)) return -1;
  mask.Row(0)[0] = 0;
  maskOriginX = maskOriginY = 0;
  return 0;
}

namespace {

// The first byte from `from` on that is not 0, or `end`: eight bytes a
// step over the empty stretches around a frame's outline.
int FirstNonZero(const std::uint8_t* row, int from, int end) {
  int x = from;
  for (; x + 8 <= end; x += 8) {
    std::uint64_t word;
    std::memcpy(&word, row + x, 8);
    if (word != 0) break;
  }
  while (x < end && row[x] == 0) ++x;
  return x;
}

}  // namespace

void STrim::KeepForHits() {
  if (mask.IsNull()) return;
  std::vector<int> rows, runs;
  try {
    rows.reserve(static_cast<std::size_t>(mask.Height()) + 1);
    for (int y = 0; y < mask.Height(); ++y) {
      rows.push_back(static_cast<int>(runs.size()));
      const std::uint8_t* row = mask.Row(y);
      const int width = mask.Width();
      for (int x = 0; x < width;) {
        x = FirstNonZero(row, x, width);
        if (x == width) break;
        // A run ends at the next 0 byte (a library search, word-wide).
        const void* zero = std::memchr(row + x, 0, static_cast<std::size_t>(width - x));
        const int end = zero == nullptr ? width : static_cast<int>(static_cast<const std::uint8_t*>(zero) - row);
        runs.push_back(x);
        runs.push_back(end);
        x = end;
      }
    }
    rows.push_back(static_cast<int>(runs.size()));
  } catch (const std::bad_alloc&) {
    return;  // the mask stays as it is
  }
  runsWidth_ = mask.Width();
  runRows_ = std::move(rows);
  runs_ = std::move(runs);
  mask.Destroy();
}

bool STrim::MaskAllowsPoint(SPoint point, double zoom) const {
  if (mask.IsNull() && runRows_.empty()) return true;
  const double px = std::floor(point.x * zoom - maskOriginX);
  const double py = std::floor(point.y * zoom - maskOriginY);
  if (!mask.IsNull()) {
    if (!(px >= 0.0 && py >= 0.0 && px < mask.Width() && py < mask.Height())) return false;
    return mask.GetIndex(static_cast<int>(px), static_cast<int>(py)) != 0;
  }
  const double rows = static_cast<double>(runRows_.size()) - 1;
  if (!(px >= 0.0 && py >= 0.0 && px < runsWidth_ && py < rows)) return false;
  const int x = static_cast<int>(px);
  const auto first = runs_.begin() + runRows_[static_cast<std::size_t>(py)];
  const auto last = runs_.begin() + runRows_[static_cast<std::size_t>(py) + 1];
  for (auto run = first; run != last; run += 2)
    if (x >= run[0] && x < run[1]) return true;
  return false;
}

}  // namespace page
