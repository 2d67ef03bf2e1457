#include "platform/pictures/detail/EncodedPicture.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <utility>

#include "platform/pictures/detail/EncodedBytes.h"
#include "platform/pictures/detail/PngRows.h"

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

// The passes of an interlaced picture: where each starts and its steps.
struct Pass {
  int x, y, dx, dy;
};
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// The bytes a PNG's data inflates to (each row's filter byte, then its
// samples; a pass of an interlaced picture that holds no pixel has no
// rows), and the rows.
Wide PngRowBytes(std::int64_t width, std::int64_t height, int bitsPerPixel, bool interlaced, Wide& rows) {
  const auto rowsOf = [&](std::int64_t w, std::int64_t h) {
    rows += static_cast<Wide>(h);
    return static_cast<Wide>(h) * (1 + (Product(w, bitsPerPixel) + 7) / 8);
  };
  rows = 0;
  if (!interlaced) return rowsOf(width, height);
  Wide bytes = 0;
  for (const Pass& pass : kAdam7) {
    const std::int64_t w = width > pass.x ? (width - pass.x + pass.dx - 1) / pass.dx : 0;
    const std::int64_t h = height > pass.y ? (height - pass.y + pass.dy - 1) / pass.dy : 0;
    if (w > 0 && h > 0) bytes += rowsOf(w, h);
  }
  return bytes;
}

// The most data a PNG's rows take as any deflate writer leaves them: every
// byte a literal of the fixed codes (9 bits at most; a writer that never
// stores loses that much on noise), a block's header for each row (writers
// that flush row by row), the zlib header and check sum, and a little more.
Wide MostPngData(Wide rowBytes, Wide rows) { return rowBytes + rowBytes / 8 + 16 * rows + 1024; }

// A data run given as its rows stored, inflated by us (detail/PngRows), is
// cut where they end; at most this many bytes of rows (a picture of more is
// too large to read anyway).
constexpr std::int64_t kMostGivenRows = std::int64_t{1} << 56;
// Data that inflates to this many times its bytes or more is given as the
// file holds it, the codec inflating it, a walk of it beside the codec
// (detail/PngRunWalk) keeping the codec to its rows: inflating it costs
// little beside its rows, so handing them over stored would cost more.
// Less compressed data is inflated by us and given as its rows.
constexpr Wide kAsItStandsRatio = 4;

struct PngWalk {
  int colour = 0, depth = 0;
  Wide rowBytes = 0, rows = 0;
  std::int64_t paletteEntries = -1;
  bool transparency = false;
  enum class Run { kBefore, kIn, kAfter } run = Run::kBefore;
  std::int64_t runFrom = 0, runEnd = 0;
  Wide data = 0;  // the data bytes of the first run
};

// The first run of data chunks, once it ends: given as the file holds it
// where it is well compressed, else as its rows.
bool GivePngRun(PngWalk& walk, EncodedPicture& picture) {
  const auto rowBytes = static_cast<std::int64_t>(std::min<Wide>(walk.rowBytes, kMostGivenRows));
  picture.pngRun = {walk.runFrom, walk.runEnd, rowBytes, static_cast<std::int64_t>(std::min<Wide>(walk.rows, kMostGivenRows))};
  const bool asItStands = walk.data * kAsItStandsRatio <= walk.rowBytes;
  if (!KeepsRoomFor(picture, 0, 1)) return false;
  picture.parts.push_back(asItStands ? CodecPart{0, walk.runEnd - walk.runFrom, CodecPart::Kind::kPngData}
                                     : CodecPart{0, GivenPngRowsLength(rowBytes), CodecPart::Kind::kPngRows});
  return true;
}

// A chunk before the data (a palette, a transparency), copied whole once
// its length is judged: the copy must be the chunk judged (its length and
// name), else the file changed under the walk.
Copied CopyPngChunk(EncodedBytes& bytes, std::int64_t at, std::int64_t length, EncodedPicture& picture) {
  Copied chunk = bytes.Copy(at, 12 + length);
  bool ok = true;
  if (chunk.Be32(0, ok) != length || !ok || chunk.bytes.compare(4, 4, bytes.Copy(at + 4, 4).bytes) != 0) {
    picture.damage = "it changed while it was read";
    chunk.bytes.clear();
  }
  return chunk;
}

// A chunk other than the data, at `at`, of `length` (its name `type`).
void TakePngChunk(EncodedBytes& bytes, std::int64_t at, std::int64_t length, const std::uint8_t* type, PngWalk& walk,
                  EncodedPicture& picture) {
  bool ok = true;
  if (IsChunk(type, "IHDR")) {
    picture.damage = "it has two headers";
  } else if (IsChunk(type, "PLTE")) {
    // A second one damages the picture wherever it lies; one after the
    // data alone is passed over, as the codec passes it. A palette
    // picture's is given, as the codec takes it: whole entries, 256 at
    // most.
    if (walk.paletteEntries >= 0) picture.damage = "it has two palettes";
    if (walk.run != PngWalk::Run::kBefore) return;
    walk.paletteEntries = length / 3;
    if (walk.colour != 3) return;
    if (length % 3 != 0 || length > 3 * 256) picture.damage = "its palette is not valid";
    if (picture.damage.empty()) GiveOwn(picture, CopyPngChunk(bytes, at, length, picture).bytes);
  } else if (IsChunk(type, "tRNS")) {
    // The first that fits before the data, as the codec takes it.
    if (walk.run != PngWalk::Run::kBefore || walk.transparency ||
        !TransparencyFits(walk.colour, length, walk.paletteEntries))
      return;
    walk.transparency = true;
    picture.transparentColourOurs = walk.colour == 2 && walk.depth == 16;
    const Copied chunk = CopyPngChunk(bytes, at, length, picture);
    if (!picture.transparentColourOurs) {
      GiveOwn(picture, chunk.bytes);
      return;
    }
    for (std::size_t c = 0; c < 3; ++c)
      picture.transparentColour[c] = static_cast<std::uint16_t>(chunk.Be16(8 + 2 * static_cast<std::int64_t>(c), ok));
  } else if (Critical(type)) {
    picture.damage = "it holds a chunk this program cannot read";
  }
}

// The PNG's chunks after its header walked to its end, the codec given
// what makes its pixels (see ReadPngHeader).
void GivePngChunks(EncodedBytes& bytes, PngWalk& walk, EncodedPicture& picture) {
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
    const bool isData = IsChunk(type, "IDAT");
    if (walk.run == PngWalk::Run::kIn && !isData) {
      walk.run = PngWalk::Run::kAfter;
      if (!GivePngRun(walk, picture)) break;
    }
    if (IsChunk(type, "IEND")) break;
    if (isData) {
      // The codec reads the first run of data chunks: one after another
      // chunk broke the run is not the picture's.
      if (walk.run != PngWalk::Run::kAfter) {
        if (walk.run == PngWalk::Run::kBefore) walk.runFrom = at;
        walk.run = PngWalk::Run::kIn;
        walk.data += static_cast<Wide>(std::clamp<std::int64_t>(bytes.Size() - (at + 8), 0, length));
        walk.runEnd = std::min(at + 12 + length, bytes.Size());
      }
    } else {
      TakePngChunk(bytes, at, length, type, walk, picture);
    }
    at += length;
  }
  if (picture.damage.empty() && walk.run == PngWalk::Run::kIn) GivePngRun(walk, picture);
  // The end as the codec reads an end (nothing in it, its check sum), where
  // the file has one or not: the rows end where they end.
  GiveOwn(picture, std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12));
  if (picture.damage.empty() && walk.colour == 3 && walk.paletteEntries < 0) picture.damage = "it has no palette";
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
// reading. The header, palette and transparency are given from the gate's
// copy; the data as its rows (detail/PngRows), never what it holds past
// them. The first run of data must hold the rows (filter bytes left out, so
// that an interlaced picture's rows count too) at deflate's best ratio, and
// no more than any writer takes for them.
void ReadPngHeader(EncodedBytes& bytes, EncodedPicture& picture) {
  bool ok = true;
  const Copied header = bytes.Copy(0, 33);
  const std::int64_t headerLength = header.Be32(8, ok);
  if (!ok || headerLength != 13 || header.bytes.compare(12, 4, "IHDR") != 0) {
    picture.damage = "it has no header";
    return;
  }
  const std::int64_t width = header.Be32(16, ok), height = header.Be32(20, ok);
  const int depth = header.Byte(24), colour = header.Byte(25), interlace = header.Byte(28);
  if (!ok || width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX) {
    picture.damage = "its header gives no size";
    return;
  }
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  picture.frames = 1;
  if (PngChannels(colour) == 0 || !PngDepthFits(colour, depth) || header.Byte(26) != 0 || header.Byte(27) != 0 ||
      (interlace != 0 && interlace != 1)) {
    picture.damage = "its header is not valid";
    return;
  }
  GiveOwn(picture, header.bytes);
  PngWalk walk;
  walk.colour = colour;
  walk.depth = depth;
  walk.rowBytes = PngRowBytes(width, height, depth * PngChannels(colour), interlace == 1, walk.rows);
  GivePngChunks(bytes, walk, picture);
  if (!picture.damage.empty()) return;
  PngForm(colour, depth, walk.transparency, picture);
  const Wide rowBits = Product(width, height) * static_cast<std::uint64_t>(depth * PngChannels(colour));
  if (JudgedByItsBytes(picture.width, picture.height) && (walk.data + 64) * kDeflateBestRatio * 8 < rowBits)
    picture.damage = "its data is too short for its size";
  else if (walk.data > MostPngData(walk.rowBytes, walk.rows))
    picture.damage = "its data is longer than its rows take";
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
