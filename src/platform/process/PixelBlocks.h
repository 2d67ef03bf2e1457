#pragma once
// The memory of large pictures' pixels: blocks of whole 2 MiB granules,
// aligned to them with huge pages asked for, mapped straight from the
// system. Freed blocks are kept for the next large pictures, up to what the
// windows that draw allow (the sum of the shares alive): a window's work
// pictures given back after a drawing are the memory its next pictures are
// made in (a zoomed window's kept pictures growing as it scrolls) without a
// fault or the kernel zeroing a page, where the heap's arenas would give
// freed memory back to the system and map and zero it again.
#include <cstddef>

#include "platform/process/Memory.h"

namespace platform {

// The granule: a huge page.
inline constexpr std::size_t kPixelGranule = kLargeBlockAlignment;

// A block of `bytes` rounded up to whole granules: the first granules of
// the smallest run of kept ones that holds it (the rest stays kept), or
// fresh from the system. Its contents are unspecified (a kept block's
// pages hold what they held). Null when the system refuses. A fresh
// block's first `written` bytes are written at once, so that the room
// shows them before anyone looks again; the rest is mapped only as it is
// written (a decoder's rows).
void* TakePixelBlock(std::size_t bytes, std::size_t written = 0) noexcept;
// Gives back a block TakePixelBlock answered for the same bytes: kept while
// the kept blocks stay within the bound, else given back to the system.
void GivePixelBlock(void* block, std::size_t bytes) noexcept;

// Gives every kept block back to the system (ReturnFreeMemory does, after
// work that used much memory once).
void GiveKeptPixelBlocksBack() noexcept;

// The bytes of blocks kept now, and the bound.
struct KeptPixelBlocks {
  std::size_t bytes = 0, bound = 0;
};
KeptPixelBlocks PixelBlocksKept() noexcept;

// What a holder (a window) lets the kept blocks take: the bound is the sum
// of the shares alive. A share lowered or gone gives back to the system
// what no longer fits.
class PixelBlockShare {
 public:
  PixelBlockShare() = default;
  PixelBlockShare(const PixelBlockShare&) = delete;
  PixelBlockShare& operator=(const PixelBlockShare&) = delete;
  ~PixelBlockShare() { Set(0); }
  void Set(std::size_t bytes) noexcept;
  std::size_t Bytes() const { return bytes_; }

 private:
  std::size_t bytes_ = 0;
};

}  // namespace platform
