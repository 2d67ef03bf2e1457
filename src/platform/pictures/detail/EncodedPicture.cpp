#include "platform/pictures/detail/EncodedPicture.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/pictures/detail/EncodedBytes.h"

namespace platform::detail {
namespace {

bool StartsWith(EncodedBytes& bytes, const char* magic, std::size_t n) {
  std::uint8_t head[8];
  return n <= sizeof head && bytes.Get(0, n, head) && std::memcmp(head, magic, n) == 0;
}

// Deflate's best: a 258-byte match in two bits of code, about 1032 to 1.
constexpr Wide kDeflateBestRatio = 1032;
// The chunks of a PNG walked at most.
constexpr int kMostPngChunks = 1 << 20;

// The channels of a PNG colour type, 0 for none, and whether a bit depth
// goes with it.
int PngChannels(int colour) {
  switch (colour) {
    case 0: case 3: return 1;
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
  }
}

bool PngDepthFits(int colour, int depth) {
  switch (colour) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    default: return depth == 8 || depth == 16;
  }
}

// The form the codec decodes a PNG into: 8-bit colour straight into a
// 32-bit picture, 16 bits to 64-bit pixels (grey alone to 16), grey and
// palettes to at most 8 bits; with alpha where it has an alpha channel or a
// transparent colour (tRNS: for palettes, the alpha of their entries).
void PngForm(int colour, int depth, bool transparency, EncodedPicture& picture) {
  picture.alpha = colour == 4 || colour == 6 || transparency;
  if (depth == 16) {
    picture.codecBits = colour == 0 && !transparency ? 16 : 64;
  } else if (colour == 2 || colour == 4 || colour == 6) {
    picture.intoOurs = true;
    picture.codecBits = 32;
  } else {
    picture.codecBits = 8;
  }
}

// Where a BMP's colour masks begin: after the 40-byte header, or inside a
// newer one.
constexpr std::int64_t kBmpMasksAt = 54;

// A mask cut to the 8 bit places from its highest bit down: the codec,
// which scales a channel by 256 over its range (nothing for one of more
// than 8 bits: black), then reads the top 8 bits of it.
std::uint32_t TopEightBits(std::uint32_t mask) {
  const int top = 31 - std::countl_zero(mask);
  return top < 8 ? mask : mask & (0xFFu << (top - 7));
}

// The channels of BMP pixels of 16 or 32 bits stored in fewer than 8 bits:
// 5 each for plain 16-bit pixels, else as their masks give (its alpha mask
// only inside a newer header). Masks of channels wider than 8 bits are
// given to the codec as their top 8 bits.
// Answers the masks as the codec is given them, empty where they stand.
std::string ReadChannelWidths(EncodedBytes& bytes, std::int64_t bitCount, bool masks, std::int64_t infoSize,
                              EncodedPicture& picture) {
  if (!masks) {
    if (bitCount == 16) picture.narrowBits = {5, 5, 5, 0};
    return {};
  }
  std::string given;
  bool narrowed = false;
  for (std::size_t c = 0; c < (infoSize >= 108 ? 4u : 3u); ++c) {
    bool read = true;
    const auto mask = static_cast<std::uint32_t>(bytes.Le32(kBmpMasksAt + 4 * static_cast<std::int64_t>(c), read));
    const int bits = std::popcount(mask);
    picture.narrowBits[c] = read && bits < 8 ? bits : 0;
    const std::uint32_t top = TopEightBits(mask);
    narrowed = narrowed || (read && top != mask);
    for (int shift = 0; shift < 32; shift += 8) given += static_cast<char>(top >> shift);
  }
  return narrowed ? given : std::string();
}

}  // namespace

namespace {

bool IsChunk(const std::uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

// A chunk's name is four letters; a capital first one makes it critical:
// a decoder that does not know it cannot show the picture.
bool NamedChunk(const std::uint8_t* type) {
  return std::all_of(type, type + 4, [](std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}
bool Critical(const std::uint8_t* type) { return (type[0] & 0x20) == 0; }

// Whether a transparency chunk of that length is one the codec takes: a
// grey or a colour, or the alphas of at most the palette's entries.
bool TransparencyFits(int colour, std::int64_t length, std::int64_t paletteEntries) {
  switch (colour) {
    case 0: return length == 2;
    case 2: return length == 6;
    case 3: return length >= 1 && length <= paletteEntries;
    default: return false;
  }
}

// The PNG's chunks after its header walked to its end, the codec given
// what makes its pixels (see ReadPngHeader); answers the data bytes of the
// first run of data chunks (the picture damaged where the chunks are not
// what the codec reads).
Wide GivePngChunks(EncodedBytes& bytes, int colour, int depth, EncodedPicture& picture, bool& transparency) {
  enum class Run { kBefore, kIn, kAfter } run = Run::kBefore;
  std::int64_t paletteEntries = -1;
  Wide data = 0;
  bool ok = true;
  std::uint8_t type[4];
  for (std::int64_t at = 33, step = 0; picture.damage.empty(); ++step, at += 12) {
    const std::int64_t length = bytes.Be32(at, ok);
    if (!ok || !bytes.Get(at + 4, 4, type)) break;  // the file ends
    if (step == kMostPngChunks) {
      picture.damage = "it has more chunks than a picture needs";
      break;
    }
    if (length > 0x7FFFFFFF || !NamedChunk(type)) {
      picture.damage = "a chunk is not valid";
      break;
    }
    const std::int64_t present = std::min<std::int64_t>(12 + length, bytes.Size() - at);
    const bool isData = IsChunk(type, "IDAT");
    if (run == Run::kIn && !isData) run = Run::kAfter;
    if (IsChunk(type, "IEND")) {
      GiveStretch(picture, at, present);
      break;
    }
    if (isData) {
      // The codec reads the first run of data chunks: one after another
      // chunk broke the run is not the picture's.
      if (run != Run::kAfter) {
        run = Run::kIn;
        data += static_cast<Wide>(std::clamp<std::int64_t>(bytes.Size() - (at + 8), 0, length));
        GiveStretch(picture, at, present);
      }
    } else if (IsChunk(type, "IHDR")) {
      picture.damage = "it has two headers";
    } else if (IsChunk(type, "PLTE")) {
      // A second one damages the picture wherever it lies; one after the
      // data alone is passed over, as the codec passes it.
      if (paletteEntries >= 0) picture.damage = "it has two palettes";
      if (run == Run::kBefore) paletteEntries = length / 3;
      if (run == Run::kBefore && colour == 3) GiveStretch(picture, at, present);
    } else if (IsChunk(type, "tRNS")) {
      // The first that fits before the data, as the codec takes it.
      if (run == Run::kBefore && !transparency && TransparencyFits(colour, length, paletteEntries)) {
        transparency = true;
        picture.transparentColourOurs = colour == 2 && depth == 16;
        for (std::size_t c = 0; c < 3 && picture.transparentColourOurs; ++c)
          picture.transparentColour[c] =
              static_cast<std::uint16_t>(bytes.Be16(at + 8 + 2 * static_cast<std::int64_t>(c), ok));
        if (!picture.transparentColourOurs) GiveStretch(picture, at, present);
      }
    } else if (Critical(type)) {
      picture.damage = "it holds a chunk this program cannot read";
    }
    at += length;
  }
  if (picture.damage.empty() && colour == 3 && paletteEntries < 0) picture.damage = "it has no palette";
  return data;
}

}  // namespace

// PNG: the header chunk first, then every chunk walked to the end. The
// codec is given the header, a palette picture's palette, the first
// transparency that fits, the first run of data chunks and the end; the
// ancillary chunks (texts, compressed or not, colour profiles, gamma,
// chromaticities, times, frames of an animation...) are left out, since
// the codec's pixels do not change by them, and so is a 16-bit colour
// picture's transparent colour, which the reader applies. A critical chunk
// the codec does not know damages the picture, as it would the codec's
// reading. The first run of data must hold the rows (filter bytes left
// out, so that an interlaced picture's rows count too) at deflate's best
// ratio.
void ReadPngHeader(EncodedBytes& bytes, EncodedPicture& picture) {
  bool ok = true;
  const std::int64_t headerLength = bytes.Be32(8, ok);
  std::uint8_t type[4];
  if (!ok || headerLength != 13 || !bytes.Get(12, 4, type) || std::memcmp(type, "IHDR", 4) != 0) {
    picture.damage = "it has no header";
    return;
  }
  const std::int64_t width = bytes.Be32(16, ok), height = bytes.Be32(20, ok);
  const int depth = bytes.Byte(24), colour = bytes.Byte(25), interlace = bytes.Byte(28);
  if (!ok || width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX) {
    picture.damage = "its header gives no size";
    return;
  }
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.frames = 1;
  if (PngChannels(colour) == 0 || !PngDepthFits(colour, depth) || bytes.Byte(26) != 0 || bytes.Byte(27) != 0 ||
      (interlace != 0 && interlace != 1)) {
    picture.damage = "its header is not valid";
    return;
  }
  GiveStretch(picture, 0, std::min<std::int64_t>(33, bytes.Size()));
  bool transparency = false;
  const Wide data = GivePngChunks(bytes, colour, depth, picture, transparency);
  if (!picture.damage.empty()) return;
  PngForm(colour, depth, transparency, picture);
  const Wide rowBits = Product(width, height) * static_cast<std::uint64_t>(depth * PngChannels(colour));
  if (JudgedByItsBytes(picture.width, picture.height) && (data + 64) * kDeflateBestRatio * 8 < rowBits)
    picture.damage = "its data is too short for its size";
}

// BMP: the headers the codec reads (the classic ones and OS/2's), rows of
// 1, 4, 8, 16, 24 or 32 bits as they stand, with colour masks, or run
// lengths of 4 or 8 bits. A JPEG or PNG inside one names a size other than
// its picture's: not taken.
void ReadBmpHeader(EncodedBytes& bytes, EncodedPicture& picture) {
  bool ok = true;
  const std::int64_t dataOffset = bytes.Le32(10, ok);
  const std::int64_t infoSize = bytes.Le32(14, ok);
  if (!ok || (infoSize != 12 && infoSize != 40 && infoSize != 64 && infoSize != 108 && infoSize != 124)) {
    picture.format = PictureFormat::kNone;
    return;
  }
  std::int64_t width, height, bitCount, compression = 0;
  if (infoSize == 12) {
    width = bytes.Le16(18, ok);
    height = bytes.Le16(20, ok);
    bitCount = bytes.Le16(24, ok);
  } else {
    width = bytes.LeSigned32(18, ok);
    height = bytes.LeSigned32(22, ok);
    bitCount = bytes.Le16(28, ok);
    compression = bytes.Le32(30, ok);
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
  std::string masksGiven;
  if (bitCount >= 16) {
    picture.intoOurs = true;
    picture.codecBits = 32;
    // The newer headers name an alpha mask.
    bool maskRead = true;
    picture.alpha = infoSize >= 108 && bitCount != 24 && bytes.Le32(66, maskRead) != 0 && maskRead;
    masksGiven = ReadChannelWidths(bytes, bitCount, masks, infoSize, picture);
  } else {
    picture.codecBits = bitCount == 1 ? 1 : 8;
  }
  // The file as it stands, but for masks the codec would misread.
  const auto masksLength = static_cast<std::int64_t>(masksGiven.size());
  if (masksGiven.empty()) {
    GiveStretch(picture, 0, bytes.Size());
  } else {
    GiveStretch(picture, 0, kBmpMasksAt);
    GiveOwn(picture, masksGiven);
    GiveStretch(picture, kBmpMasksAt + masksLength, bytes.Size() - kBmpMasksAt - masksLength);
  }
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
      picture.damage = "its runs cover too little of its size";
    return;
  }
  const Wide stride = (Product(width, bitCount) + 31) / 32 * 4;
  if (size < start + stride * static_cast<std::uint64_t>(height - 1))
    picture.damage = "its data is too short for its size";
}

EncodedPicture ReadEncodedPicture(const EncodedReader& read, std::int64_t size) {
  EncodedPicture picture;
  EncodedBytes bytes(read, size);
  if (StartsWith(bytes, "\x89PNG\r\n\x1a\n", 8)) {
    picture.format = PictureFormat::kPng;
    ReadPngHeader(bytes, picture);
  } else if (StartsWith(bytes, "\xFF\xD8", 2)) {
    picture.format = PictureFormat::kJpeg;
    ReadJpegHeader(bytes, picture);
  } else if (StartsWith(bytes, "GIF87a", 6) || StartsWith(bytes, "GIF89a", 6)) {
    picture.format = PictureFormat::kGif;
    ReadGifHeader(bytes, picture);
  } else if (StartsWith(bytes, "BM", 2)) {
    picture.format = PictureFormat::kBmp;
    ReadBmpHeader(bytes, picture);
  }
  if (picture.format == PictureFormat::kNone) return EncodedPicture{};
  return picture;
}

const char* CodecFormatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::kPng: return "png";
    case PictureFormat::kJpeg: return "jpeg";
    case PictureFormat::kGif: return "gif";
    case PictureFormat::kBmp: return "bmp";
    case PictureFormat::kNone: break;
  }
  return "";
}

}  // namespace platform::detail
