/*
 * Reads bitmap (BMP) data from one of two sources. One is a file: its 14-byte file header is read,
 * and the rest of the file is copied into an EngAlloc block that the object owns. The other is a
 * caller's packed block that starts at the info header. Both paths end in Attach, which checks the
 * header with CheckHeader, finds the colour table and pixel bits inside the block, and fills a
 * zero image size and colour count into the block itself. Clear frees only the owned block and
 * resets every pointer. DibToRgba builds an RGBA buffer, using ExpandRle for RLE4 and RLE8 bits.
 */
#include "engine/image/CDib.h"

#include <algorithm>
#include <cstring>

#include "engine/core/EngAlloc.h"
#include "platform/files/File.h"
#include "platform/process/Hooks.h"

namespace engine {
namespace {

// The file header's length; its bytes 10 to 13 hold the bits offset, counted from the file's
// start.
constexpr std::size_t kFileHeaderSize = 14;
// Attach needs this many bytes before it parses, because ParseHeader reads all 40 of them.
constexpr std::uint32_t kInfoHeaderSize = 40;
// Larger files, and pictures of more pixels (a gigabyte as RGBA), are not
// pictures this program makes or reads; a run-length bitmap could otherwise
// ask for any size from a few bytes.
constexpr std::int64_t kLargestFile = std::int64_t{1} << 30;
// CheckHeader compares rows with kMostPixels / width, so the product is never formed; width 16384
// allows at most 16384 rows.
constexpr std::int64_t kMostPixels = std::int64_t{1} << 28;

// The bytes are combined as unsigned values, so a top byte of 0x80 or more gives a large value
// rather than a sign extension.
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void PutLe32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Reads the fields at their fixed little-endian offsets; p must have 40 readable bytes, which
// Attach checks before calling.
DibHeader ParseHeader(const std::uint8_t* p) {
  DibHeader h;
  h.size = Le32(p);
  h.width = static_cast<std::int32_t>(Le32(p + 4));
  h.height = static_cast<std::int32_t>(Le32(p + 8));
  h.planes = Le16(p + 12);
  h.bitCount = Le16(p + 14);
  h.compression = Le32(p + 16);
  h.sizeImage = Le32(p + 20);
  h.xPelsPerMeter = static_cast<std::int32_t>(Le32(p + 24));
  h.yPelsPerMeter = static_cast<std::int32_t>(Le32(p + 28));
  h.clrUsed = Le32(p + 32);
  h.clrImportant = Le32(p + 36);
  return h;
}

// Rows are padded to whole 32-bit words: width 3 at 24 bits is 72 bits, (72 + 31) / 32 = 3 words,
// 12 bytes.
std::int64_t RowBytes(std::int64_t width, int bitCount) { return ((width * bitCount + 31) / 32) * 4; }

// Why a header cannot be used, or "" when it can.
std::string CheckHeader(const DibHeader& h) {
  // INT32_MIN is refused because its negation does not fit in 32 bits.
  if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return "its size is not valid";
  const std::int64_t rows = h.height < 0 ? -static_cast<std::int64_t>(h.height) : h.height;
  // Dividing rather than multiplying keeps the check from overflowing; width is already known to
  // be positive here.
  if (rows > kMostPixels / h.width) return "it has too many pixels";
  switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      return "it has " + std::to_string(h.bitCount) + " bits per pixel";
  }
  // A positive height means the bottom row is stored first; the RLE modes are accepted only that
  // way.
  const bool bottomUp = h.height > 0;
  switch (h.compression) {
    case CDib::kCompressionNone:
      break;
    case CDib::kCompressionRle8:
      if (h.bitCount != 8 || !bottomUp) return "its RLE8 compression does not fit its format";
      break;
    case CDib::kCompressionRle4:
      if (h.bitCount != 4 || !bottomUp) return "its RLE4 compression does not fit its format";
      break;
    case CDib::kCompressionBitFields:
      if (h.bitCount != 16 && h.bitCount != 32) return "its bit fields do not fit its format";
      break;
    default:
      return "its compression " + std::to_string(h.compression) + " is not known";
  }
  // A picture of 8 bits or fewer can index 2^bitCount entries (2, 16 or 256); deeper ones may
  // carry up to 256 optional entries.
  const std::uint32_t maxColours = h.bitCount <= 8 ? 1u << h.bitCount : 256u;
  if (h.clrUsed > maxColours) return "its colour table is too long";
  return {};
}

}  // namespace

CDib::CDib(const std::string& path) { LoadBmpFile(path); }

void CDib::LoadBmpFile(const std::string& path) {
  // Clearing first frees any block from an earlier load before this file's block is allocated.
  Clear();
  std::int64_t length = 0;
  unsigned char fileHeader[kFileHeaderSize];
  try {
    platform::File file(path, platform::File::Mode::kRead);
    length = file.GetLength();
    if (length < static_cast<std::int64_t>(kFileHeaderSize) ||
        file.Read(fileHeader, kFileHeaderSize) != kFileHeaderSize) {
      error_ = "The file is too short to be a bitmap.";
      return;
    }
    if (fileHeader[0] != 'B' || fileHeader[1] != 'M') {
      error_ = "The file is not a bitmap (BMP) file.";
      // Only a wrong signature shows a message box; the other failures only set error_.
      platform::ShowMessage(error_ + "\n" + path, "Pennet", platform::kMbOk | platform::kMbIconError);
      return;
    }
    // This is checked before the allocation, so an oversized length never becomes an allocation
    // size.
    if (length > kLargestFile) {
      error_ = "The bitmap file is too large.";
      return;
    }
    // The block is everything after the file header, from the info header onward, which is the
    // layout Attach expects.
    const std::size_t blockSize = static_cast<std::size_t>(length) - kFileHeaderSize;
    owned_ = EngAllocArray<std::uint8_t>(blockSize);
    if (owned_ == nullptr) {
      error_ = "There is not enough memory for the bitmap.";
      return;
    }
    // A short read frees the block at once, so no half-filled data stays attached.
    if (file.Read(owned_, blockSize) != blockSize) {
      Clear();
      error_ = "The bitmap file could not be read to its end.";
      return;
    }
  } catch (const platform::FileError& e) {
    Clear();
    error_ = e.what();
    return;
  }
  // For example, offBits 54 becomes bitsOffset 40, straight after a 40-byte header with no table;
  // a value below 14 becomes 0, which Attach raises to the table's end.
  const std::uint32_t offBits = Le32(fileHeader + 10);
  // The file's bits offset counts from the file's start; 0 means "right
  // after the colour table".
  const std::uint64_t bitsOffset = offBits >= kFileHeaderSize ? offBits - kFileHeaderSize : 0;
  // Attach's reason is saved before Clear and then prefixed; Clear also frees the owned block.
  if (!Attach(owned_, static_cast<std::size_t>(length) - kFileHeaderSize, bitsOffset)) {
    const std::string reason = error_;
    Clear();
    error_ = "The bitmap file cannot be read: " + reason + ".";
  }
}

// owned_ is never set to `packed`, so Clear does not free it; the object points into it and Attach
// writes sizeImage and clrUsed into it.
CDib::CDib(std::uint8_t* packed, std::size_t packedSize) {
  if (packed == nullptr || !Attach(packed, packedSize, 0)) {
    const std::string reason = packed ? error_ : "there is no bitmap";
    Clear();
    error_ = "The bitmap cannot be used: " + reason + ".";
  }
}

CDib::~CDib() { Clear(); }

// error_ is left as it is, so callers can set the reason after clearing.
void CDib::Clear() {
  EngFree(owned_);
  owned_ = nullptr;
  header_ = nullptr;
  colorTable_ = nullptr;
  bits_ = nullptr;
  bitsSize_ = 0;
  packedSize_ = 0;
  colorCount_ = 0;
  info_ = DibHeader{};
}

bool CDib::Attach(std::uint8_t* packed, std::size_t packedSize, std::uint64_t bitsOffset) {
  if (packedSize < kInfoHeaderSize) {
    error_ = "its header is cut short";
    return false;
  }
  DibHeader h = ParseHeader(packed);
  // Longer headers are accepted, and the colour table is taken to start after them.
  if (h.size < kInfoHeaderSize || h.size > packedSize) {
    error_ = "its header size " + std::to_string(h.size) + " is not supported";
    return false;
  }
  error_ = CheckHeader(h);
  if (!error_.empty()) return false;

  // For example, 4 bits with clrUsed 0 gives 16 entries, and 24 bits with clrUsed 0 gives none.
  const int colours = static_cast<int>(h.clrUsed != 0 ? h.clrUsed : h.bitCount <= 8 ? 1u << h.bitCount : 0u);
  // A short header with bit fields keeps its three masks before the table.
  const std::uint64_t masks = h.compression == kCompressionBitFields && h.size == kInfoHeaderSize ? 12 : 0;
  // For example, 8 bits with a 40-byte header and 256 colours gives 40 + 0 + 1024 = 1064.
  const std::uint64_t tableEnd = std::uint64_t{h.size} + masks + 4ull * static_cast<std::uint64_t>(colours);
  if (tableEnd > packedSize) {
    error_ = "its colour table runs past the end";
    return false;
  }
  if (bitsOffset > packedSize) {
    error_ = "its pixel bits start past the end";
    return false;
  }
  // An offset that points into the header or the table is not believed.
  if (bitsOffset < tableEnd) bitsOffset = tableEnd;
  const std::uint64_t bitsSize = packedSize - bitsOffset;
  // bitsSize_ is 32-bit, so larger spans are refused instead of being truncated.
  if (bitsSize > UINT32_MAX) {
    error_ = "it is too large";
    return false;
  }
  if (h.compression == kCompressionNone || h.compression == kCompressionBitFields) {
    const std::int64_t rows = h.height < 0 ? -static_cast<std::int64_t>(h.height) : h.height;
    // Only uncompressed rows are measured here; ExpandRle bounds-checks RLE bits as it walks them.
    // Width 3 at 24 bits with 2 rows needs 24 bytes.
    if (RowBytes(h.width, h.bitCount) * rows > static_cast<std::int64_t>(bitsSize)) {
      error_ = "its pixel bits are cut short";
      return false;
    }
  }

  // Complete the header, in the block too.
  const std::uint64_t area = static_cast<std::uint64_t>(h.width) *
                             static_cast<std::uint64_t>(h.height < 0 ? -static_cast<std::int64_t>(h.height) : h.height);
  // The filled value is width × rows in pixels, and it is written only when it fits 32 bits.
  if (h.sizeImage == 0 && area <= UINT32_MAX) {
    h.sizeImage = static_cast<std::uint32_t>(area);
    // Offsets 20 and 32 match ParseHeader, so the block and info_ agree afterwards.
    PutLe32(packed + 20, h.sizeImage);
  }
  if (h.clrUsed == 0) {
    h.clrUsed = static_cast<std::uint32_t>(colours);
    PutLe32(packed + 32, h.clrUsed);
  }
  info_ = h;
  header_ = packed;
  packedSize_ = packedSize;
  colorCount_ = colours;
  // The table sits right after the header and any masks; the bits may start further on.
  colorTable_ = packed + h.size + masks;
  bits_ = packed + bitsOffset;
  bitsSize_ = static_cast<std::uint32_t>(bitsSize);
  error_.clear();
  return true;
}

std::uint32_t CDib::ImageSize() const {
  if (info_.sizeImage != 0) return info_.sizeImage;
  return static_cast<std::uint32_t>(info_.width) * static_cast<std::uint32_t>(info_.height);
}

// Returns the row padding (stride − width). Destination is zeroed first, so pixels that are never
// written stay at index 0. Returns 0 when nothing is loaded or the bitmap is not RLE.
int CDib::ExpandRle(std::span<std::uint8_t> destination) const {
  const bool rle4 = info_.compression == kCompressionRle4;
  if (!IsLoaded() || (info_.compression != kCompressionRle8 && !rle4)) return 0;
  std::fill(destination.begin(), destination.end(), std::uint8_t{0});
  const std::int64_t width = info_.width, rows = info_.height, stride = RleStride();
  const int padding = static_cast<int>(stride - width);
  std::int64_t row = 0, column = 0;
  // Pixels outside the picture are dropped; the position still moves on.
  auto put = [&](std::uint8_t value) {
    if (column < width) {
      // Rows count from the first row of the bits, which is the picture's bottom row.
      const std::uint64_t at = static_cast<std::uint64_t>(row * stride + column);
      if (at < destination.size()) destination[at] = value;
    }
    ++column;
  };
  const std::uint8_t* src = bits_;
  const std::size_t n = bitsSize_;
  std::size_t i = 0;
  // Stops when fewer than two bytes remain or after the last row.
  while (i + 2 <= n && row < rows) {
    const std::uint8_t count = src[i], value = src[i + 1];
    i += 2;
    if (count != 0) {  // an encoded run
      // RLE4 alternates high and low nibbles: count 3 with value 0x12 gives 1, 2, 1.
      for (int k = 0; k < count; ++k) put(rle4 ? (k % 2 == 0 ? value >> 4 : value & 0x0F) : value);
      continue;
    }
    switch (value) {
      case 0:  // end of line: the next row starts at its first column
        ++row;
        column = 0;
        break;
      case 1:  // end of bitmap
        return padding;
      case 2:  // delta: right and up
        if (i + 2 > n) return padding;
        column += src[i];
        row += src[i + 1];
        i += 2;
        break;
      default: {  // an absolute run of `value` pixels, padded to a word
        const std::size_t bytes = rle4 ? (value + 1u) / 2u : value;
        if (i + bytes > n) return padding;
        for (int k = 0; k < value; ++k) {
          const std::uint8_t b = src[i + (rle4 ? k / 2 : k)];
          put(rle4 ? (k % 2 == 0 ? b >> 4 : b & 0x0F) : b);
        }
        // The run's bytes are rounded up to an even count: an RLE8 run of 3 skips 4 bytes, and an
        // RLE4 run of 5 pixels uses 3 bytes and skips 4.
        i += (bytes + 1) & ~std::size_t{1};
        break;
      }
    }
  }
  return padding;
}

bool DibToRgba(const CDib& dib, RgbaImageRecord& out) {
  const int bits = dib.BitCount();
  // 16- and 32-bit bitmaps are refused here.
  if (!dib.IsLoaded() || (bits != 1 && bits != 4 && bits != 8 && bits != 24)) return false;
  const int width = dib.Width();
  const bool topDown = dib.Height() < 0;
  const int height = topDown ? -dib.Height() : dib.Height();

  // Source rows: the bits themselves, or the expansion of compressed ones
  // (one byte per pixel).
  std::uint8_t* expanded = nullptr;
  const std::uint8_t* rows = dib.GetBits();
  std::int64_t pitch = RowBytes(width, bits);
  int sourceBits = bits;
  // The expansion holds one byte per pixel, so RLE4 data is then read as 8-bit indices.
  if (dib.IsCompressed()) {
    expanded = EngAllocArray<std::uint8_t>(static_cast<std::size_t>(dib.RleExpandedSize()));
    if (expanded == nullptr) return false;
    dib.ExpandRle(std::span<std::uint8_t>(expanded, static_cast<std::size_t>(dib.RleExpandedSize())));
    rows = expanded;
    pitch = dib.RleStride();
    sourceBits = 8;
  }
  out.width = width;
  out.height = height;
  out.pixels = EngAllocArray<std::uint8_t>(out.ByteSize());
  if (out.pixels == nullptr) {
    EngFree(expanded);
    out.width = out.height = 0;
    return false;
  }
  const std::uint8_t* table = dib.ColorTable();
  const int colours = dib.ColorCount();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = rows + static_cast<std::size_t>(pitch) * static_cast<std::size_t>(y);
    // Output row 0 is the bottom row: a bottom-up source row y goes to y, and a top-down one goes
    // to height − 1 − y.
    std::uint8_t* target = out.Pixel(0, topDown ? height - 1 - y : y);
    for (int x = 0; x < width; ++x, target += 4) {
      const std::uint8_t* bgr;
      if (sourceBits == 24) {
        bgr = row + x * 3;
      } else {
        int index;
        if (sourceBits == 8)
          index = row[x];
        else if (sourceBits == 4)
          index = (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0x0F;
        else
          index = (row[x / 8] >> (7 - x % 8)) & 1;
        // An index past the palette reads as its first entry, as the
        // picture reader reads it (black without any).
        static constexpr std::uint8_t kBlack[3] = {0, 0, 0};
        bgr = index < colours ? table + index * 4 : colours > 0 ? table : kBlack;
      }
      // Table entries and 24-bit pixels are stored blue, green, red, so the order is swapped;
      // alpha is always opaque.
      target[0] = bgr[2];
      target[1] = bgr[1];
      target[2] = bgr[0];
      target[3] = 255;
    }
  }
  EngFree(expanded);
  return true;
}

// The colour table's byte size, at 4 bytes per entry for 2, 16 or 256 entries.
int OsUtilDibPaletteSize(const DibHeader& header) {
  switch (header.bitCount) {
    case 1:
      return 8;
    case 4:
      return 64;
    case 8:
      return 1024;
    default:
      return 0;
  }
}

}  // namespace engine
