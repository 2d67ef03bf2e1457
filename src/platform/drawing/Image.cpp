/*
 * Holds pixel rows in a PixelBlock and keeps a global count of bytes held, with a running peak.
 * Rows start at the first_ offset into the block, so MoveTopRow can drop top rows without moving
 * any bytes. ResizeKeepingBytes grows the image in place, or compacts the block, or moves to a
 * larger one. mapped_ records how far the block's pages have been prefaulted, and MapGrowth
 * prefaults only what lies past it. Blocks of kHugePixelBytes or more come from TakePixelBlock,
 * while smaller ones use operator new after TakeFromRoom. The destructor chooses the release path
 * by the same size test.
 */
#include "platform/drawing/Image.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstring>
#include <new>
#include <utility>

#include "platform/process/Memory.h"
#include "platform/process/Parallel.h"
#include "platform/process/PixelBlocks.h"

namespace platform {
namespace {

// Pictures from this size on come as fresh pages from the system.
constexpr std::size_t kPrefaultBytes = std::size_t{64} << 10;

// Expects at least 2 entries, which 1 << bpp gives for 1 and 8 bpp. With 2 entries the levels are
// 0 and 255; with 256, level i is i. Alpha is 0.
std::vector<Bgra> GreyRamp(int entries) {
  std::vector<Bgra> palette(static_cast<std::size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    auto level = static_cast<std::uint8_t>(i * 255 / (entries - 1));
    palette[static_cast<std::size_t>(i)] = Bgra{level, level, level, 0};
  }
  return palette;
}

std::atomic<std::int64_t> gImageBytesHeld{0};
std::atomic<std::int64_t> gImageBytesPeak{0};

}  // namespace

namespace image_detail {
void CountImageBytes(std::int64_t change) noexcept {
  // fetch_add returns the old total, so change is added again to get the new one. The loop only
  // ever raises the peak. compare_exchange_weak reloads peak when it fails, and the loop stops
  // once another thread has stored a peak at least as high.
  const std::int64_t held = gImageBytesHeld.fetch_add(change, std::memory_order_relaxed) + change;
  std::int64_t peak = gImageBytesPeak.load(std::memory_order_relaxed);
  while (held > peak && !gImageBytesPeak.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
  }
}

// A null block becomes bad_alloc, so callers have only one failure path to handle.
void* AllocateHugePixels(std::size_t bytes, std::size_t written) {
  void* block = TakePixelBlock(bytes, written);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void FreeHugePixels(void* block, std::size_t bytes) noexcept { GivePixelBlock(block, bytes); }

// The source is left empty, so its destructor frees nothing and changes no count.
PixelBlock::PixelBlock(PixelBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PixelBlock& PixelBlock::operator=(PixelBlock&& other) noexcept {
  // The old contents move into the temporary and are freed when it is destroyed at the end of the
  // statement.
  PixelBlock(std::move(other)).Swap(*this);
  return *this;
}

PixelBlock::~PixelBlock() {
  if (data_ == nullptr) return;
  CountImageBytes(-static_cast<std::int64_t>(capacity_));
  // This uses the same threshold as MoveTo, so each block is released the way it was obtained.
  if (capacity_ >= kHugePixelBytes)
    FreeHugePixels(data_, capacity_);
  else
    ::operator delete(data_);
}

void PixelBlock::Swap(PixelBlock& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  std::swap(capacity_, other.capacity_);
}

// If allocation throws, this block is unchanged. After the swap, grown holds the old memory and
// frees it on return.
void PixelBlock::MoveTo(std::size_t capacity, std::size_t written) {
  // A small picture asks too: near the end of the room every one does.
  if (capacity < kHugePixelBytes && !TakeFromRoom(capacity)) throw std::bad_alloc();
  PixelBlock grown;
  grown.data_ = static_cast<std::uint8_t*>(capacity >= kHugePixelBytes ? AllocateHugePixels(capacity, written)
                                                                       : ::operator new(capacity));
  grown.capacity_ = capacity;
  CountImageBytes(static_cast<std::int64_t>(capacity));
  // Only the used bytes are copied. Bytes past size_ in the new block are left unwritten.
  if (size_ > 0) std::memcpy(grown.data_, data_, size_);
  grown.size_ = size_;
  Swap(grown);
}

void PixelBlock::Reserve(std::size_t bytes, std::size_t written) {
  if (bytes > capacity_) MoveTo(bytes, written);
}

void PixelBlock::Resize(std::size_t bytes) {
  // A vector's growth: the size at least doubled.
  if (bytes > capacity_) MoveTo(std::max(bytes, size_ + size_), 0);
  size_ = bytes;
}
}  // namespace image_detail

std::int64_t ImageBytesHeld() { return gImageBytesHeld.load(std::memory_order_relaxed); }
std::int64_t ImageBytesPeak() { return gImageBytesPeak.load(std::memory_order_relaxed); }
void ResetImageBytesPeak() { gImageBytesPeak.store(gImageBytesHeld.load(std::memory_order_relaxed), std::memory_order_relaxed); }

// Create's result is dropped, so a failure leaves a null image.
Image::Image(int width, int height, int bpp, bool hasAlpha) { Create(width, height, bpp, hasAlpha); }

Image::Image(const Image& other)
    : width_(other.width_),
      height_(other.height_),
      bpp_(other.bpp_),
      pitch_(other.pitch_),
      hasAlpha_(other.hasAlpha_),
      palette_(other.palette_) {
  // Only the bytes from the other image's top row are copied. All of them are written, so all
  // count as mapped.
  bits_.Resize(other.SizeBytes());
  if (!bits_.Empty()) std::memcpy(bits_.Data(), other.Bits(), bits_.Size());
  mapped_ = bits_.Size();
}

Image& Image::operator=(const Image& other) {
  if (this == &other) return *this;
  width_ = other.width_;
  height_ = other.height_;
  bpp_ = other.bpp_;
  pitch_ = other.pitch_;
  hasAlpha_ = other.hasAlpha_;
  palette_ = other.palette_;
  const std::uint8_t* before = bits_.Data();
  first_ = 0;
  bits_.Resize(other.SizeBytes());
  if (!bits_.Empty()) std::memcpy(bits_.Data(), other.Bits(), bits_.Size());
  // If the buffer stayed the same, pages mapped earlier stay mapped. A new buffer counts as mapped
  // only as far as it was written.
  mapped_ = bits_.Data() == before ? std::max(mapped_, bits_.Size()) : bits_.Size();
  return *this;
}

Image::Image(Image&& other) noexcept
    : width_(std::exchange(other.width_, 0)),
      height_(std::exchange(other.height_, 0)),
      bpp_(std::exchange(other.bpp_, 0)),
      pitch_(std::exchange(other.pitch_, 0)),
      hasAlpha_(std::exchange(other.hasAlpha_, false)),
      bits_(std::move(other.bits_)),
      palette_(std::move(other.palette_)),
      first_(std::exchange(other.first_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

Image& Image::operator=(Image&& other) noexcept {
  if (this != &other) {
    Image moved(std::move(other));
    std::swap(width_, moved.width_);
    std::swap(height_, moved.height_);
    std::swap(bpp_, moved.bpp_);
    std::swap(pitch_, moved.pitch_);
    std::swap(hasAlpha_, moved.hasAlpha_);
    bits_.Swap(moved.bits_);
    palette_.swap(moved.palette_);
    std::swap(first_, moved.first_);
    std::swap(mapped_, moved.mapped_);
  }
  return *this;
}

// Rows are padded to whole 4-byte words. Width 10 at 24 bpp gives 30 bytes, padded to 32. At 1 bpp
// it gives 4.
std::int64_t Image::PitchFor(int width, int bpp) {
  return (static_cast<std::int64_t>(width) * bpp + 31) / 32 * 4;
}

bool Image::Create(int width, int height, int bpp, bool hasAlpha) {
  Destroy();
  return CreateReusing(width, height, bpp, {.hasAlpha = hasAlpha});
}

bool Image::CreateReusing(int width, int height, int bpp, const ImageReuse& options) {
  const std::int64_t pitch = width > 0 ? PitchFor(width, bpp) : 0;
  // The height is checked by division so that pitch × height cannot overflow before the limit
  // test.
  if (width <= 0 || height <= 0 || (bpp != 1 && bpp != 8 && bpp != 24 && bpp != 32) ||
      pitch > kMaxImageBytes / height) {
    Destroy();
    return false;
  }
  const auto bytes = static_cast<std::size_t>(pitch * height);
  const std::size_t capacity = bits_.Capacity();
  try {
    // The block is reallocated when it is too small, or when it is more than twice the need and
    // larger than keepBytes. Example: capacity 10 MB, need 4 MB, keepBytes 8 MB gives a new block,
    // while keepBytes 16 MB keeps the old one.
    if (capacity < bytes || (capacity / 2 > bytes && capacity > options.keepBytes)) {
      Destroy();
      // Their pages are mapped in one go before they are written instead of
      // faulting in one at a time: a page of many figures makes many of them.
      const std::size_t grown =
          options.roomToGrow ? std::max(bytes, std::min(bytes + bytes / 4, options.keepBytes)) : bytes;
      std::size_t room = grown;
      // A decoder's block is mapped only as its rows are written.
      const std::size_t written = options.prefault && bytes >= kPrefaultBytes ? grown : 0;
      if (options.roomBytes > grown) {
        // Room asked for beyond the need is only asked: without it the
        // picture is made as it needs.
        try {
          // If this fails, room stays at grown and the line below reserves only that.
          bits_.Reserve(options.roomBytes, written);
          room = options.roomBytes;
        } catch (const std::bad_alloc&) {
        }
      }
      if (room > bytes) bits_.Reserve(room, written);
      if (written > 0) {
        // When room equals bytes this is the allocation; otherwise capacity already suffices and
        // it does nothing. With nothing prefaulted and room equal to bytes, Resize below makes the
        // allocation instead.
        bits_.Reserve(room, written);
        PrefaultWritable(bits_.Data(), grown);
        mapped_ = grown;
      }
    }
    // Within the capacity now: no allocation. Cleared in one pass, not byte
    // by byte through the allocator.
    first_ = 0;
    bits_.Resize(bytes);
    // Only the part past mapped_ is prefaulted, and only when it is at least 64 KiB.
    if (options.prefault) MapGrowth(mapped_, bytes);
    mapped_ = std::max(mapped_, bytes);
    // Without zero, the bytes keep whatever the block held before.
    if (options.zero) std::memset(bits_.Data(), 0, bytes);
  } catch (const std::bad_alloc&) {
    Destroy();
    return false;
  }
  width_ = width;
  height_ = height;
  bpp_ = bpp;
  pitch_ = static_cast<int>(pitch);
  // Only 32-bit images can have alpha.
  hasAlpha_ = options.hasAlpha && bpp == 32;
  palette_.clear();
  if (bpp <= 8) palette_ = GreyRamp(1 << bpp);
  return true;
}

bool Image::ResizeKeepingBytes(int width, int height, std::size_t roomBytes) {
  // Only 32- and 8-bit images that already hold bytes qualify. The bytes from the top row stay in
  // place, and the new size is taken over them.
  if (bits_.Empty() || (bpp_ != 32 && bpp_ != 8) || width <= 0 || height <= 0) return false;
  const std::int64_t pitch = PitchFor(width, bpp_);
  if (pitch > kMaxImageBytes / height) return false;
  const auto bytes = static_cast<std::size_t>(pitch * height);
  const std::size_t held = SizeBytes();
  try {
    // Example: capacity 8 MB, first_ at 2 MB and a need of 7 MB. The sum exceeds 8 MB, but 7 MB
    // fits within seven eighths of it, so the bytes are moved down. A need of 7.5 MB would take a
    // new block instead.
    if (first_ + bytes > bits_.Capacity() && bytes <= bits_.Capacity() - bits_.Capacity() / 8) {
      // Rows dropped at its top leave room before it: its bytes go back to
      // the start of its memory, which then holds it with an eighth to spare.
      std::memmove(bits_.Data(), bits_.Data() + first_, held);
      first_ = 0;
    } else if (first_ + bytes > bits_.Capacity()) {
      // Into memory of its own with a quarter to spare, the bytes copied
      // from the top row on (those before it are dropped).
      image_detail::PixelBlock grown;
      // The new capacity is the need plus a quarter, or roomBytes capped at kMaxImageBytes,
      // whichever is larger.
      grown.Reserve(std::max(bytes + bytes / 4, std::min<std::size_t>(roomBytes, kMaxImageBytes)));
      grown.Resize(held);
      std::memcpy(grown.Data(), Bits(), held);
      bits_.Swap(grown);
      first_ = 0;
      mapped_ = bits_.Size();
    }
    bits_.Resize(first_ + bytes);
    // The rows it grows by are written next.
    MapGrowth(mapped_, bits_.Size());
    mapped_ = std::max(mapped_, bits_.Size());
  } catch (const std::bad_alloc&) {
    return false;
  }
  width_ = width;
  height_ = height;
  pitch_ = static_cast<int>(pitch);
  return true;
}

bool Image::MoveTopRow(int rows) {
  // Positive rows drop rows from the top. Negative rows take back up to RowsBefore() of them. rows
  // >= height_ is refused so that at least one row remains. Example: with pitch 40, rows 3 moves
  // first_ by 120.
  if (bits_.Empty() || rows >= height_ || (rows < 0 && static_cast<std::size_t>(-rows) > RowsBefore())) return false;
  const std::ptrdiff_t by = static_cast<std::ptrdiff_t>(rows) * pitch_;
  first_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(first_) + by);
  height_ -= rows;
  return true;
}

void Image::Destroy() {
  width_ = height_ = bpp_ = pitch_ = 0;
  hasAlpha_ = false;
  // Swapping with an empty block frees the old memory when the temporary is destroyed.
  image_detail::PixelBlock().Swap(bits_);
  first_ = 0;
  mapped_ = 0;
  palette_.clear();
}

void Image::MapGrowth(std::size_t from, std::size_t to) {
  // Growth smaller than 64 KiB is left to fault in as it is written.
  if (to > from && to - from >= kPrefaultBytes) PrefaultWritable(bits_.Data() + from, to - from);
}

void Image::SetPalette(const std::vector<Bgra>& palette) {
  // Only the entries both palettes have are copied. The size fixed by bpp stays, and a longer
  // palette's extra entries are ignored.
  for (std::size_t i = 0; i < palette.size() && i < palette_.size(); ++i) palette_[i] = palette[i];
}

Bgra Image::GetBgra(int x, int y) const {
  assert(Contains(x, y));
  const std::uint8_t* row = Row(y);
  switch (bpp_) {
    case 32: {
      const std::uint8_t* p = row + x * 4;
      return Bgra{p[0], p[1], p[2], p[3]};
    }
    case 24: {
      const std::uint8_t* p = row + x * 3;
      return Bgra{p[0], p[1], p[2], 255};
    }
    default:
      // For indexed images the pixel comes from the palette, whose grey ramp has alpha 0.
      return palette_[static_cast<std::size_t>(GetIndex(x, y))];
  }
}

void Image::SetBgra(int x, int y, Bgra pixel) {
  assert(Contains(x, y) && bpp_ >= 24);
  // The assert guards debug builds; this return does the same in release builds.
  if (bpp_ < 24) return;  // an indexed pixel has no room for three bytes
  std::uint8_t* p = Row(y) + x * (bpp_ / 8);
  p[0] = pixel.b;
  p[1] = pixel.g;
  p[2] = pixel.r;
  if (bpp_ == 32) p[3] = pixel.a;
}

int Image::GetIndex(int x, int y) const {
  assert(Contains(x, y) && bpp_ <= 8);
  const std::uint8_t* row = Row(y);
  if (bpp_ == 8) return row[x];
  // 1-bit rows start with the most significant bit. For x = 10 that is byte 1, shifted right by 5.
  return (row[x / 8] >> (7 - x % 8)) & 1;
}

void Image::SetIndex(int x, int y, int index) {
  assert(Contains(x, y) && bpp_ <= 8);
  std::uint8_t* row = Row(y);
  if (bpp_ == 8) {
    row[x] = static_cast<std::uint8_t>(index);
    return;
  }
  const auto mask = static_cast<std::uint8_t>(0x80 >> (x % 8));
  row[x / 8] = static_cast<std::uint8_t>((index & 1) ? (row[x / 8] | mask) : (row[x / 8] & ~mask));
}

void Image::Fill(Bgra pixel) {
  assert(bpp_ >= 24 || IsNull());
  if (bpp_ < 24) return;
  // One row made, then copied to the others; the pitch's padding stays.
  const int bytes = bpp_ / 8;
  const std::uint8_t value[4] = {pixel.b, pixel.g, pixel.r, pixel.a};
  std::uint8_t* first = Row(0);
  for (int x = 0; x < width_; ++x) std::memcpy(first + x * bytes, value, static_cast<std::size_t>(bytes));
  const std::size_t rowBytes = static_cast<std::size_t>(width_) * static_cast<std::size_t>(bytes);
  // Large images (a page exported at print size) in bands of rows.
  constexpr std::size_t kBytesPerBand = std::size_t{1} << 20;
  // Example: 4000-byte rows give 262 rows per band. A row over 1 MiB gets bands of one row.
  const int rowsPerBand = static_cast<int>(std::max<std::size_t>(1, kBytesPerBand / std::max<std::size_t>(rowBytes, 1)));
  ParallelFor(height_ - 1, rowsPerBand, [&](int begin, int end) {
    // Row 0 is the pattern, so bands cover rows 1 to height − 1. A 1-row image copies nothing.
    for (int y = begin + 1; y < end + 1; ++y) std::memcpy(Row(y), first, rowBytes);
  });
}

}  // namespace platform
