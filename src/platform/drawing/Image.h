#pragma once
// A bitmap in memory in the layout the drawing and imaging code expects of
// the desktop platform's device-independent bitmaps: rows stored top row
// first, each row padded to a multiple of 4 bytes (the pitch), pixels of
// 32 bits (B,G,R,A bytes), 24 bits (B,G,R), 8 bits or 1 bit (indices into
// a palette; 1-bit rows start at the most significant bit).
//
// On a 32-bit image the fourth byte is alpha only when HasAlpha() is set;
// without the flag it is unused padding. Whether colour is premultiplied
// by that alpha is the owner's convention: image files (and ImageCodec)
// hold straight alpha, page pictures and the imaging effects premultiplied
// colour (the rule: src/imaging/README.md).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/drawing/WinTypes.h"
#include "platform/process/Memory.h"

namespace platform {

// The largest pixel block an image holds; keeps every offset inside int
// arithmetic for the row code and inside what Qt accepts.
inline constexpr std::int64_t kMaxImageBytes = 0x7FFFFFFF;

// One pixel's bytes in memory order.
struct Bgra {
  std::uint8_t b = 0;
  std::uint8_t g = 0;
  std::uint8_t r = 0;
  std::uint8_t a = 0;

  static constexpr Bgra FromColorRef(COLORREF c, std::uint8_t alpha = 255) {
    return Bgra{static_cast<std::uint8_t>(GetBValue(c)), static_cast<std::uint8_t>(GetGValue(c)),
                static_cast<std::uint8_t>(GetRValue(c)), alpha};
  }
  constexpr COLORREF ToColorRef() const { return MakeRgb(r, g, b); }
  friend bool operator==(const Bgra&, const Bgra&) = default;
};

// An allocator whose vectors leave the bytes they grow by as they come:
// the pixels of a reused image are written by whoever asks for them. The
// large buffers it holds (a page's stream, a package's members) ask the
// room before they take memory: refused, std::bad_alloc.
template <typename T>
struct UninitializedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <typename U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (n <= SIZE_MAX / sizeof(T) && !TakeFromRoom(static_cast<std::uint64_t>(n) * sizeof(T))) throw std::bad_alloc();
    return std::allocator<T>::allocate(n);
  }
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// The pixel memory all images hold, counted as they take and give back
// their blocks: what a drawing path asks for in pictures, whatever else the
// process holds (the process's own peak also counts what the allocator or
// a sanitizer keeps of freed blocks). ImageBytesPeak is the most held since
// the last ResetImageBytesPeak (or the start).
std::int64_t ImageBytesHeld();
std::int64_t ImageBytesPeak();
void ResetImageBytesPeak();

namespace image_detail {
void CountImageBytes(std::int64_t change) noexcept;
// Pixel memory of this many bytes or more comes from the blocks kept for
// large pictures (PixelBlocks.h: whole huge pages, so such a picture faults
// its pages in 2 MiB at a time) and goes back to them: a window's pictures
// (a zoomed window's parts of shapes, a megabyte or more) are made in the
// memory others gave back, written already.
inline constexpr std::size_t kHugePixelBytes = std::size_t{1} << 20;
// The first `written` bytes of a fresh block are written at once (TakePixelBlock).
void* AllocateHugePixels(std::size_t bytes, std::size_t written);  // throws std::bad_alloc
void FreeHugePixels(void* block, std::size_t bytes) noexcept;

// The memory of an image's pixels: uninitialised and counted. It grows as a
// vector does (at least doubling) but copies its bytes in one pass and never
// touches them a byte at a time, whatever optimisation the code that holds
// an image was built with.
class PixelBlock {
 public:
  PixelBlock() = default;
  PixelBlock(PixelBlock&& other) noexcept;
  PixelBlock& operator=(PixelBlock&& other) noexcept;
  PixelBlock(const PixelBlock&) = delete;
  PixelBlock& operator=(const PixelBlock&) = delete;
  ~PixelBlock();

  std::uint8_t* Data() { return data_; }
  const std::uint8_t* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  std::size_t Capacity() const { return capacity_; }
  bool Empty() const { return size_ == 0; }
  // Memory for at least `bytes`, the bytes held kept; fresh memory's first
  // `written` bytes mapped and written at once. Throws std::bad_alloc.
  void Reserve(std::size_t bytes, std::size_t written = 0);
  // Holds `bytes`; those it grows by are left as they come. Throws
  // std::bad_alloc, unchanged.
  void Resize(std::size_t bytes);
  void Swap(PixelBlock& other) noexcept;

 private:
  void MoveTo(std::size_t capacity, std::size_t written);
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};
}  // namespace image_detail

// How Image::CreateReusing makes the image.
struct ImageReuse {
  bool hasAlpha = false;
  // Memory up to this size is kept however little of it is needed.
  std::size_t keepBytes = 0;
  // Without it the pixels are left as they come, from before or from a new
  // block (for a caller that writes every one of them).
  bool zero = true;
  // A new block's pages are mapped in one go before they are written; off
  // for a block a decoder fills, which may stop at its first rows.
  bool prefault = true;
  // Memory taken anew holds a quarter more than is needed (within
  // keepBytes): a picture that grows a little at each redraw, as a shape
  // scrolled into the window does, is not mapped afresh each time.
  bool roomToGrow = false;
  // Memory taken anew holds at least this many bytes (the most the caller
  // will ask of it), its pages mapped only as they are written.
  std::size_t roomBytes = 0;
};

class Image {
 public:
  Image() = default;
  // A zero-filled image; a null image when the arguments are not valid
  // (see Create).
  Image(int width, int height, int bpp, bool hasAlpha = false);
  // Copies take the pixel bytes in one block copy (the vector's own copy
  // goes byte by byte through the allocator's construct); an assignment
  // keeps the memory this image holds when it is large enough.
  Image(const Image& other);
  Image& operator=(const Image& other);
  // A moved-from image is null.
  Image(Image&& other) noexcept;
  Image& operator=(Image&& other) noexcept;
  ~Image() = default;

  // Replaces the content with a zero-filled image. Width and height must be
  // positive, bpp one of 1, 8, 24, 32, and the bytes must fit in memory;
  // otherwise the image becomes null and false is returned. 1- and 8-bit
  // images get a grey ramp palette (black to white).
  bool Create(int width, int height, int bpp, bool hasAlpha = false);
  // Create, but keeping the memory the image holds when it is large enough
  // and at most twice what is needed, or at most `options.keepBytes`: work
  // pictures made again on every redraw are cleared instead of being mapped
  // afresh.
  bool CreateReusing(int width, int height, int bpp, const ImageReuse& options = {});
  void Destroy();
  // Gives a 32- or 8-bit image a new size while its bytes stay where they
  // lie from its first on (those past the new size dropped, new ones left
  // unset): the caller lays the pixels out anew. Where it must grow, the
  // memory before its top row (MoveTopRow) is taken back, or its memory
  // grows with room for more, for `roomBytes` at least (the most the caller
  // will ask of it), its bytes copied over once. False, unchanged, without
  // memory.
  bool ResizeKeepingBytes(int width, int height, std::size_t roomBytes = 0);
  // Makes row `rows` the top row without moving a byte: the rows above it
  // are dropped (their memory stays before the top row), or with `rows`
  // below 0 as many of the rows before the top row are the image's again,
  // holding what they held. False, unchanged, when no row would be left or
  // not so many lie before it. ResizeKeepingBytes then grows or shrinks it
  // at its foot.
  bool MoveTopRow(int rows);
  // The whole rows of memory before the top row.
  std::size_t RowsBefore() const { return pitch_ > 0 ? first_ / static_cast<std::size_t>(pitch_) : 0; }

  bool IsNull() const { return bits_.Empty(); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int Bpp() const { return bpp_; }
  // Bytes from one row to the next.
  int Pitch() const { return pitch_; }
  std::size_t SizeBytes() const { return bits_.Size() - first_; }
  // The memory the pixels hold, kept for a later CreateReusing.
  std::size_t CapacityBytes() const { return bits_.Capacity(); }
  bool HasAlpha() const { return hasAlpha_; }
  // The flag only has a meaning for 32-bit images; others ignore it.
  void SetHasAlpha(bool hasAlpha) { hasAlpha_ = hasAlpha && bpp_ == 32; }

  // The top row's first byte; nullptr for a null image.
  std::uint8_t* Bits() { return bits_.Empty() ? nullptr : bits_.Data() + first_; }
  const std::uint8_t* Bits() const { return bits_.Empty() ? nullptr : bits_.Data() + first_; }
  // Row y (0 = top); y must be inside the image.
  std::uint8_t* Row(int y) { return bits_.Data() + first_ + static_cast<std::size_t>(y) * pitch_; }
  const std::uint8_t* Row(int y) const { return bits_.Data() + first_ + static_cast<std::size_t>(y) * pitch_; }

  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }

  // The palette of 1- and 8-bit images (2 and 256 entries); empty otherwise.
  const std::vector<Bgra>& Palette() const { return palette_; }
  // Entries past the image's palette size are ignored; missing ones stay.
  void SetPalette(const std::vector<Bgra>& palette);

  // Pixel access; (x, y) must be inside the image. For 1- and 8-bit images
  // GetBgra answers the palette colour. SetBgra works on 24- and 32-bit
  // images (24 bits drop the alpha byte); SetIndex and GetIndex on 1- and
  // 8-bit images.
  Bgra GetBgra(int x, int y) const;
  void SetBgra(int x, int y, Bgra pixel);
  int GetIndex(int x, int y) const;
  void SetIndex(int x, int y, int index);

  // Sets every pixel of a 24- or 32-bit image.
  void Fill(Bgra pixel);

  // The row size of a bitmap: width × bpp bits rounded up to 4 bytes.
  static std::int64_t PitchFor(int width, int bpp);

 private:
  int width_ = 0;
  int height_ = 0;
  int bpp_ = 0;
  int pitch_ = 0;
  bool hasAlpha_ = false;
  image_detail::PixelBlock bits_;
  std::vector<Bgra> palette_;
  // Where the top row starts in the memory: past rows MoveTopRow dropped.
  std::size_t first_ = 0;
  // The bytes from the first on whose pages were mapped before (the image
  // was that large, or they were mapped ahead): an image growing past them
  // maps the rest in one go rather than faulting it in a page at a time.
  std::size_t mapped_ = 0;
  void MapGrowth(std::size_t from, std::size_t to);
};

}  // namespace platform
