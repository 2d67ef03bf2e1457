#include "platform/pictures/detail/EncodedPicture.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <libdeflate.h>

#include "platform/pictures/detail/EncodedBytes.h"
#include "platform/process/Memory.h"

namespace platform::detail {
namespace {

bool StartsWith(EncodedBytes& bytes, const char* magic, std::size_t n) {
  std::uint8_t head[8];
  return n <= sizeof head && bytes.Get(0, n, head) && std::memcmp(head, magic, n) == 0;
}

// Deflate's best: a 258-byte match in two bits of code, about 1032 to 1.
constexpr Wide kDeflateBestRatio = 1032;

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

// The form a PNG is decoded into: palettes and grey of up to 8 bits in
// their own form (1 bit, else 8), every other form as 32 bits; with alpha
// where it has an alpha channel or a transparency that makes a pixel clear.
void PngForm(int colour, int depth, bool clear, EncodedPicture& picture) {
  picture.alpha = colour == 4 || colour == 6 || clear;
  picture.intoOurs = true;
  picture.codecBits = (colour == 0 || colour == 3) && depth < 16 ? (depth == 1 ? 1 : 8) : 32;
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

// The most data a PNG's rows take as most deflate writers leave them:
// every byte a literal of the fixed codes (9 bits at most; a writer that
// never stores loses that much on noise), a block's header for each row
// (writers that flush row by row), the zlib header and check sum, and a
// little more. The copy holds the data chunks as the walk finds them while
// their data stays within this (more is what writers that flush every few
// bytes leave, or data past the rows), and the copy within twice its first
// read: the chunks' framing, their data as they hold it, wherever they
// begin and end. What the run holds past that is given where it lies.
Wide MostPngData(Wide rowBytes, Wide rows) { return rowBytes + rowBytes / 8 + 16 * rows + 1024; }
// The copy's first read, in one: that data, the framing of data chunks of
// 3 KiB and more or one a row, and a little more.
std::int64_t FirstPngRead(Wide rowBytes, Wide rows) {
  const Wide data = MostPngData(rowBytes, rows);
  return Bytes(data + data / 256 + 12 * rows + (64 << 10));
}
struct PngWalk {
  int colour = 0, depth = 0;
  Wide rowBytes = 0, rows = 0;
  std::int64_t paletteEntries = -1;
  bool transparency = false, clear = false;
  enum class Run { kBefore, kIn, kAfter } run = Run::kBefore;
  std::int64_t runFrom = 0, runEnd = 0;
  Wide data = 0;  // the data bytes of the first run
  // Where the copy may reach at most (twice its first read), and whether
  // the data walked still lies within what the copy holds of it.
  std::int64_t copyMostEnd = 0;
  bool Copying() const { return data < MostPngData(rowBytes, rows); }
};

// Whether a chunk copied whole (from its length on) holds the check sum of
// its name and data (a transparency whose sum is wrong, the decoder passes
// over).
bool SumHolds(const Copied& chunk) {
  bool ok = chunk.Size() >= 12;
  const std::int64_t n = chunk.Size() - 12;
  const auto stored = static_cast<std::uint32_t>(chunk.Be32(8 + n, ok));
  return ok && libdeflate_crc32(0, chunk.bytes.data() + 4, static_cast<std::size_t>(4 + n)) == stored;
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

// Whether a transparency makes a pixel clear, as the decoder reads it: a
// grey of up to 8 bits only where it is one of the picture's greys, a
// palette's where one of its alphas is below full.
bool MakesClear(const Copied& chunk, const PngWalk& walk) {
  bool ok = true;
  if (walk.colour == 0 && walk.depth < 16) return chunk.Be16(8, ok) < (1 << std::min(walk.depth, 8)) && ok;
  if (walk.colour != 3) return true;
  for (std::int64_t i = 8; i < chunk.Size() - 4; ++i)
    if (chunk.Byte(i) < 255) return true;
  return false;
}

// A chunk other than the data, at `at`, of `length` (its name `type`).
void TakePngChunk(EncodedBytes& bytes, std::int64_t at, std::int64_t length, const std::uint8_t* type, PngWalk& walk,
                  EncodedPicture& picture) {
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
    // The first that fits before the data, as the decoder takes it (one
    // whose check sum is wrong it passes over).
    if (walk.run != PngWalk::Run::kBefore || walk.transparency ||
        !TransparencyFits(walk.colour, length, walk.paletteEntries))
      return;
    const Copied chunk = CopyPngChunk(bytes, at, length, picture);
    if (!SumHolds(chunk)) return;
    walk.transparency = true;
    walk.clear = MakesClear(chunk, walk);
    GiveOwn(picture, chunk.bytes);
  } else if (Critical(type)) {
    picture.damage = "it holds a chunk this program cannot read";
  }
}

// The PNG's chunks after its header walked to its end, the codec given
// what makes its pixels (see ReadPngHeader). Every step passes a chunk's
// 12 bytes at least: the walk is bounded by the file's size, however many
// chunks it holds.
void GivePngChunks(EncodedBytes& bytes, PngWalk& walk, EncodedPicture& picture) {
  bool ok = true;
  std::uint8_t type[4];
  for (std::int64_t at = 33; picture.damage.empty(); at += 12) {
    // In the run, the next chunk's head is read from the copy.
    if (walk.run == PngWalk::Run::kIn && walk.Copying()) bytes.ReadOn(at + 12, walk.copyMostEnd, picture);
    const std::int64_t length = bytes.Be32(at, ok);
    if (!ok || !bytes.Get(at + 4, 4, type)) break;  // the file ends
    if (length > 0x7FFFFFFF || !NamedChunk(type)) {
      picture.damage = "a chunk is not valid";
      break;
    }
    const bool isData = IsChunk(type, "IDAT");
    if (walk.run == PngWalk::Run::kIn && !isData) {
      walk.run = PngWalk::Run::kAfter;
      if (!bytes.GiveStretch(picture, walk.runFrom, walk.runEnd - walk.runFrom)) break;
    }
    if (IsChunk(type, "IEND")) break;
    if (isData) {
      // The codec reads the first run of data chunks: one after another
      // chunk broke the run is not the picture's.
      if (walk.run == PngWalk::Run::kBefore) {
        // Sized and shaped by the chunks before: the run is read into the
        // copy, at once as far as its rows take with most writers' framing.
        walk.runFrom = at;
        PngForm(walk.colour, walk.depth, walk.clear, picture);
        const std::int64_t first = FirstPngRead(walk.rowBytes, walk.rows);
        walk.copyMostEnd = Bytes(static_cast<Wide>(at) + 2 * static_cast<Wide>(first));
        bytes.HoldCopy(at, first, picture);
        if (!picture.damage.empty()) break;
      }
      if (walk.run != PngWalk::Run::kAfter) {
        walk.run = PngWalk::Run::kIn;
        // This chunk's data, as far as the copy holds the data.
        if (walk.Copying()) {
          const Wide within = MostPngData(walk.rowBytes, walk.rows) - walk.data;
          bytes.ReadOn(Bytes(static_cast<Wide>(at) + 12 + std::min<Wide>(within, static_cast<Wide>(length))),
                       walk.copyMostEnd, picture);
        }
        walk.data += static_cast<Wide>(std::clamp<std::int64_t>(bytes.Size() - (at + 8), 0, length));
        walk.runEnd = std::min(at + 12 + length, bytes.Size());
      }
    } else {
      TakePngChunk(bytes, at, length, type, walk, picture);
    }
    at += length;
  }
  if (picture.damage.empty() && walk.run == PngWalk::Run::kIn)
    bytes.GiveStretch(picture, walk.runFrom, walk.runEnd - walk.runFrom);
  // The end as the decoder reads an end (nothing in it, its check sum), where
  // the file has one or not: the rows end where they end.
  GiveOwn(picture, std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12));
  if (picture.damage.empty() && walk.colour == 3 && walk.paletteEntries < 0) picture.damage = "it has no palette";
}

}  // namespace

// PNG: the header chunk first, then every chunk walked to the end. The
// decoder is given the header, a palette picture's palette, the first
// transparency that fits, the first run of data chunks and the end; the
// ancillary chunks (texts, compressed or not, colour profiles, gamma,
// chromaticities, times, frames of an animation...) are left out, since
// the pixels do not change by them. A critical chunk the decoder does not
// know damages the picture, as it would the decoder's reading. The header,
// palette and transparency are given from the gate's copy (their check
// sums as the decoder checks them), the data from the copy of the run as
// far as the copy holds it (MostPngData), the rest where it lies. The
// first run of data must hold the rows (filter bytes left out, so that an
// interlaced picture's rows count too) at deflate's best ratio.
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
  PngForm(colour, depth, walk.clear, picture);
  const Wide rowBits = Product(width, height) * static_cast<std::uint64_t>(depth * PngChannels(colour));
  if (JudgedByItsBytes(picture.width, picture.height) && (walk.data + 64) * kDeflateBestRatio * 8 < rowBits)
    picture.damage = "its data is too short for its size";
}

namespace {

// The format the bytes begin as, and its walk.
void Walk(EncodedBytes& bytes, EncodedPicture& picture) {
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
}

}  // namespace

EncodedPicture ReadEncodedPicture(const EncodedReader& read, std::int64_t size, const CopyRoom& copyRoom) {
  EncodedBytes bytes(read, size, copyRoom);
  EncodedPicture picture;
  Walk(bytes, picture);
  if (picture.damage == kWalkAgain) {
    picture = EncodedPicture{};
    Walk(bytes, picture);
  }
  if (picture.format == PictureFormat::kNone) return EncodedPicture{};
  picture.copy = std::move(bytes.CopyBytes());
  return picture;
}

std::string_view GivenAt(const EncodedReader& read, const EncodedPicture& picture, std::int64_t at, char* buffer,
                         std::size_t n) {
  // The part holding `at`: the last that begins at or before it.
  const auto after = std::upper_bound(picture.parts.begin(), picture.parts.end(), at,
                                      [](std::int64_t place, const CodecPart& part) { return place < part.given; });
  if (after == picture.parts.begin()) return {};
  const CodecPart& part = *(after - 1);
  const std::int64_t into = at - part.given;
  if (into >= part.length) return {};
  const auto run = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), part.length - into));
  switch (part.kind) {
    case CodecPart::Kind::kOwn: return {picture.ownBytes.data() + part.at + into, run};
    case CodecPart::Kind::kCopy: return {picture.copy.data() + part.at + into, run};
    case CodecPart::Kind::kSource: break;
  }
  const auto from = static_cast<std::size_t>(part.at + into);
  if (!picture.sourceBytes.empty())
    return from < picture.sourceBytes.size() ? picture.sourceBytes.substr(from, run) : std::string_view{};
  return {buffer, read(part.at + into, buffer, run)};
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

namespace {

// Copies past this come from large blocks (the heap keeps those below).
constexpr std::size_t kLargeCopy = std::size_t{32} << 20;

std::size_t LargeBlockBytes(std::size_t size) { return std::bit_ceil(std::max(size, kLargeBlockAlignment)); }

void Release(char* data, std::size_t capacity) {
  if (capacity >= kLargeCopy)
    FreeLargeBlock(data, LargeBlockBytes(capacity));
  else
    std::free(data);
}

}  // namespace

HeldBytes::~HeldBytes() { Release(data_, capacity_); }

HeldBytes& HeldBytes::operator=(HeldBytes&& other) noexcept {
  if (this == &other) return *this;
  Release(data_, capacity_);
  data_ = std::exchange(other.data_, nullptr);
  size_ = std::exchange(other.size_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  return *this;
}

void HeldBytes::Trim() {
  if (size_ == 0 || size_ == capacity_ || capacity_ >= kLargeCopy) return;
  if (void* bytes = std::realloc(data_, size_)) {
    data_ = static_cast<char*>(bytes);
    capacity_ = size_;
  }
}

bool HeldBytes::Resize(std::size_t size) {
  if (size <= capacity_) {
    size_ = size;
    return true;
  }
  // What it grows by is taken out of the read's claim (a large block asks
  // the room itself).
  if (size < kLargeCopy && !TakeFromRoom(size - capacity_)) return false;
  auto* bytes = static_cast<char*>(size >= kLargeCopy ? AllocateLargeBlock(LargeBlockBytes(size), size) : std::malloc(size));
  if (bytes == nullptr) return false;
  if (size_ > 0) std::memcpy(bytes, data_, size_);
  Release(data_, capacity_);
  data_ = bytes;
  size_ = capacity_ = size;
  return true;
}

}  // namespace platform::detail
