// BMP: the headers the codec reads judged from one copy of them, which the
// codec is given (its masks of channels wider than 8 bits cut to their top
// 8 bits), and its rows or runs as the file holds them.
#include <bit>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/pictures/detail/EncodedBytes.h"

namespace platform::detail {
namespace {

// Where a BMP's colour masks begin: after the 40-byte header, or inside a
// newer one.
constexpr std::int64_t kBmpMasksAt = 54;
// The information headers that hold an alpha mask beside the colour ones:
// the 56-byte one (the classic header and its four masks) and the newest.
// The 52-byte one is the classic header and its three colour masks.
constexpr std::int64_t kClassicHeader = 40, kColourMasksHeader = 52, kMasksHeader = 56, kFirstColourSpaceHeader = 108;
bool HoldsAlphaMask(std::int64_t infoSize) { return infoSize == kMasksHeader || infoSize >= kFirstColourSpaceHeader; }
// The most the headers the codec reads take: the file's header, the newest
// information header, masks after the classic one, a palette of 256.
constexpr std::int64_t kMostHeaderBytes = 14 + 124 + 12 + 256 * 4;

// A mask cut to the 8 bit places from its highest bit down: the codec,
// which scales a channel by 256 over its range (nothing for one of more
// than 8 bits: black), then reads the top 8 bits of it.
std::uint32_t TopEightBits(std::uint32_t mask) {
  const int top = 31 - std::countl_zero(mask);
  return top < 8 ? mask : mask & (0xFFu << (top - 7));
}

// The channels of BMP pixels of 16 or 32 bits stored in fewer than 8 bits:
// 5 each for plain 16-bit pixels, else as their masks give (its alpha mask
// only inside a header that holds one). Masks of channels wider than 8
// bits are written into the headers given to the codec as their top 8
// bits.
void ReadChannelWidths(Copied& headers, std::int64_t bitCount, bool masks, std::int64_t infoSize,
                       EncodedPicture& picture) {
  if (!masks) {
    if (bitCount == 16) picture.narrowBits = {5, 5, 5, 0};
    return;
  }
  for (std::size_t c = 0; c < (HoldsAlphaMask(infoSize) ? 4u : 3u); ++c) {
    bool read = true;
    const std::int64_t at = kBmpMasksAt + 4 * static_cast<std::int64_t>(c);
    const auto mask = static_cast<std::uint32_t>(headers.Le32(at, read));
    const int bits = std::popcount(mask);
    picture.narrowBits[c] = read && bits < 8 ? bits : 0;
    const std::uint32_t top = TopEightBits(mask);
    for (int i = 0; read && i < 4; ++i) headers.bytes[static_cast<std::size_t>(at + i)] = static_cast<char>(top >> (8 * i));
  }
}

// Where the headers the codec reads end: the information header, masks
// after the classic one, and the palette of a picture of 8 bits or fewer
// (as many entries as it names, up to 256, else every index's; 3 bytes each
// after the oldest header).
std::int64_t HeadersEnd(const Copied& headers, std::int64_t infoSize, std::int64_t bitCount, bool masks) {
  bool ok = true;
  std::int64_t end = 14 + infoSize + (masks && infoSize == 40 ? 12 : 0);
  if (bitCount <= 8) {
    const std::int64_t named = infoSize >= 40 ? headers.Le32(46, ok) : 0;
    const std::int64_t entries = ok && named >= 1 && named <= 256 ? named : std::int64_t{1} << bitCount;
    end += entries * (infoSize == 12 ? 3 : 4);
  }
  return end;
}

// What a BMP's pixels may take of the file at most: its rows as they
// stand; run lengths two bytes a pixel (a run of one each) and a line's end
// a row.
std::int64_t MostBmpData(std::int64_t width, std::int64_t height, std::int64_t bitCount, bool runs) {
  const Wide stride = (Product(width, bitCount) + 31) / 32 * 4;
  const Wide most = runs ? Product(width, height) * 2 + Product(height, 2) + (64 << 10) : stride * Product(height, 1);
  return Bytes(most);
}

}  // namespace

// BMP: the headers the codec reads (the classic ones and OS/2's), rows of
// 1, 4, 8, 16, 24 or 32 bits as they stand, with colour masks, or run
// lengths of 4 or 8 bits. A JPEG or PNG inside one names a size other than
// its picture's: not taken.
void ReadBmpHeader(EncodedBytes& bytes, EncodedPicture& picture) {
  bool ok = true;
  Copied headers = bytes.Copy(0, kMostHeaderBytes);
  const std::int64_t dataOffset = headers.Le32(10, ok);
  const std::int64_t infoSize = headers.Le32(14, ok);
  if (!ok || (infoSize != 12 && infoSize != kClassicHeader && infoSize != kColourMasksHeader &&
              infoSize != kMasksHeader && infoSize != 64 && infoSize != 108 && infoSize != 124)) {
    picture.format = PictureFormat::kNone;
    return;
  }
  std::int64_t width, height, bitCount, compression = 0;
  if (infoSize == 12) {
    width = headers.Le16(18, ok);
    height = headers.Le16(20, ok);
    bitCount = headers.Le16(24, ok);
  } else {
    width = headers.LeSigned32(18, ok);
    height = headers.LeSigned32(22, ok);
    bitCount = headers.Le16(28, ok);
    compression = headers.Le32(30, ok);
  }
  if (!ok) {
    picture.damage = "its header is cut short";
    return;
  }
  height = std::abs(height);  // negative: rows top-down
  if (width <= 0 || height <= 0 || height > INT_MAX) {
    picture.damage = "its header gives no size";
    return;
  }
  const bool runs = (compression == 1 && bitCount == 8) || (compression == 2 && bitCount == 4);
  const bool masks = compression == 3 && (bitCount == 16 || bitCount == 32) && infoSize != 64;
  const bool rows = compression == 0 && (bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 ||
                                         bitCount == 24 || bitCount == 32);
  if (!runs && !masks && !rows) {
    picture.format = PictureFormat::kNone;
    return;
  }
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.frames = 1;
  if (bitCount >= 16) {
    picture.intoOurs = true;
    picture.codecBits = 32;
    // The newer headers name an alpha mask.
    bool maskRead = true;
    picture.alpha = HoldsAlphaMask(infoSize) && bitCount != 24 && headers.Le32(66, maskRead) != 0 && maskRead;
    ReadChannelWidths(headers, bitCount, masks, infoSize, picture);
  } else {
    picture.codecBits = bitCount == 1 ? 1 : 8;
  }
  // The headers from the gate's copy, naming their end as where the rows
  // begin (the decoder goes on to the rows from there, past any bytes
  // between); the rows as far as they may take, read once into the copy.
  std::int64_t headersEnd = std::min(HeadersEnd(headers, infoSize, bitCount, masks), headers.Size());
  const std::int64_t rowsAt = std::max(dataOffset, headersEnd);
  // The 56-byte header given as the 108-byte one, which holds its masks in
  // the same places (its colour space left unnamed): the codec reads that.
  constexpr std::int64_t kPadding = kFirstColourSpaceHeader - kMasksHeader;
  if (infoSize == kMasksHeader && headersEnd >= 14 + kMasksHeader) {
    headers.bytes.insert(static_cast<std::size_t>(14 + kMasksHeader), static_cast<std::size_t>(kPadding), '\0');
    headers.bytes[14] = static_cast<char>(kFirstColourSpaceHeader);
    headersEnd += kPadding;
  }
  // The 52-byte header given as the classic one: its masks lie where the
  // classic header's follow it, and without masks they are left out, so
  // that its palette follows the header as the codec reads it.
  if (infoSize == kColourMasksHeader && headersEnd >= 14 + kColourMasksHeader) {
    if (!masks) {
      headers.bytes.erase(static_cast<std::size_t>(14 + kClassicHeader), kColourMasksHeader - kClassicHeader);
      headersEnd -= kColourMasksHeader - kClassicHeader;
    }
    headers.bytes[14] = static_cast<char>(kClassicHeader);
  }
  for (int i = 0; i < 4 && headers.Size() >= 14; ++i)
    headers.bytes[static_cast<std::size_t>(10 + i)] = static_cast<char>(headersEnd >> (8 * i));
  bytes.HoldCopy(rowsAt, MostBmpData(width, height, bitCount, runs), picture);
  if (!picture.damage.empty()) return;
  if (!GiveOwn(picture, headers.bytes.substr(0, static_cast<std::size_t>(headersEnd))) ||
      !bytes.GiveStretch(picture, rowsAt, bytes.Size() - rowsAt))
    return;
  // Runs may skip pixels or end before the last row, and rows may be cut
  // short: the codec leaves what it does not reach as it finds it.
  picture.clearFirst = true;
  if (!JudgedByItsBytes(picture.width, picture.height)) return;
  const Wide start = static_cast<Wide>(std::max<std::int64_t>(dataOffset, 14 + infoSize));
  const Wide size = static_cast<Wide>(bytes.Size());
  if (runs) {
    // Each two bytes paint at most 255 pixels; what they skip is canvas.
    const Wide data = size > start ? size - start : 0;
    if (Product(width, height) > std::max<Wide>(kFreeCanvasPixels, data / 2 * 255))
      PastBound(picture, Bound::kCanvas, "its runs leave more of it unpainted than this program reads");
    return;
  }
  const Wide stride = (Product(width, bitCount) + 31) / 32 * 4;
  if (size < start + stride * static_cast<std::uint64_t>(height - 1))
    picture.damage = "its data is too short for its size";
}

}  // namespace platform::detail
