#pragma once
// The gate every picture passes before it is decoded: the picture's own
// header, read by us, says which of PNG, JPEG, GIF and BMP it is (icons,
// cursors, XBM, SVG, PPM, TIFF... are no picture here), the size decoding
// makes and the form it decodes into, before any pixel is allocated.
//
// A file cut short (or made to look large) declares a size its data cannot
// fill: damaged, not too large for memory. Each format's data has a least
// size for its picture (PNG: deflate's best ratio; JPEG: a bit a block;
// GIF: what its codes can spell at best; BMP: its rows, or what its runs
// can paint), and a canvas beyond what the data covers is free up to
// kFreeCanvasPixels. A JPEG's scans are bounded. A picture past one of
// these bounds may be whole: it is refused naming the bound, never as
// damaged.
//
// The decoder is given only the parts that make the pixels: a PNG's
// header, palette, transparency, data and end; a JPEG's frame, tables,
// scans and end (with the two markers that change how its colours read); a
// GIF's screen, tables, first frame and its control block; a BMP's
// headers, palette and rows. Whatever else a file carries costs nothing.
// What sizes and shapes the picture is the gate's own copy; the pixel data
// is read once into a copy, as far as the pixels may take (see
// EncodedBytes::HoldCopy), or where the copy has no room (and for bytes in
// memory, and what a file holds past the copy's bounds) read where it lies.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::detail {

// Reads up to n bytes at an offset of the encoded picture; answers the count
// read (short only at its end).
using EncodedReader = std::function<std::size_t(std::int64_t offset, void* out, std::size_t n)>;

enum class PictureFormat { kNone, kPng, kJpeg, kGif, kBmp };

// Pictures over this many bytes as 32-bit pixels are held to what their
// data can hold; smaller ones cost little whatever they hold.
inline constexpr std::int64_t kJudgedFromBytes = std::int64_t{4} << 20;
// The canvas a picture may have beyond what its data covers, in pixels
// (32 MiB as 32-bit pixels; a 3840 x 2160 screen).
inline constexpr std::int64_t kFreeCanvasPixels = std::int64_t{1} << 23;
// A JPEG's scans: real progressive files have about ten.
inline constexpr int kMostJpegScans = 256;
// The passes a JPEG's scans make over each of its blocks, on average, past
// kFreeJpegBlockPasses in all (a real progressive file makes about five).
inline constexpr int kMostJpegPassesPerBlock = 16;
inline constexpr std::int64_t kFreeJpegBlockPasses = std::int64_t{1} << 22;
// What the gate keeps of a picture for its codec, at most: its own bytes
// and the map of the parts (a real file's are a few kilobytes: a
// progressive JPEG's tables and scan headers; the most any JPEG's scans
// keep, each with a new set of every table, is some 700 KB).
inline constexpr std::int64_t kMostKeptBytes = std::int64_t{1} << 20;
// The copy starts at the file's start where the headers and what else the
// file holds before the pixel data take no more than this.
inline constexpr std::int64_t kCopiedFromTheStart = std::int64_t{1} << 20;

// One part of what the decoder is given, in order: bytes of the gate's own
// (`kOwn`: `at` is their place in ownBytes), of its copy of the pixel data
// (`kCopy`: in `copy`), or a stretch of the source read where it lies
// (`kSource`). `given` is its place in what the decoder reads.
struct CodecPart {
  enum class Kind { kOwn, kCopy, kSource };
  std::int64_t at = 0, length = 0, given = 0;
  Kind kind = Kind::kOwn;
};

// The gate's copy of a file's pixel data, its bytes left as they come:
// from the heap, or a large block past what the heap keeps (kept, once the
// 3D side has started, for the next large picture: written memory, not
// pages the system maps and zeroes again).
class HeldBytes {
 public:
  HeldBytes() = default;
  ~HeldBytes();
  HeldBytes(HeldBytes&& other) noexcept { *this = std::move(other); }
  HeldBytes& operator=(HeldBytes&& other) noexcept;
  // Holds `size` bytes, those it held kept; false, unchanged, without memory.
  bool Resize(std::size_t size);
  // Gives back the memory it holds past its size (a read that found less
  // than room was made for), where the heap can take it back.
  void Trim();
  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

// The bounds of this program's own a picture may pass, whole: a JPEG's
// scans (kMostJpegScans), its passes over its blocks
// (kMostJpegPassesPerBlock), a canvas its data leaves unpainted
// (kFreeCanvasPixels), the parts kept (kMostKeptBytes) or a GIF's blocks
// walked. The page's messages name each by its number.
enum class Bound { kNone, kScans, kPasses, kCanvas, kParts };

struct EncodedPicture {
  PictureFormat format = PictureFormat::kNone;
  // The picture decoding makes: for a GIF its screen.
  int width = 0, height = 0;
  // The pictures the file holds (a GIF's frames; 1 for the others).
  int frames = 0;
  // The picture as the decoder makes it: bits a pixel, and whether it is
  // decoded straight into ours (PNG and JPEG always: 1 or 8 bits, kept so
  // where the picture has no alpha, else 32; GIF and BMP where the system's
  // codec decodes them into our 32-bit layout); and whether the picture has
  // alpha (its own channel, a transparent colour or palette entries).
  int codecBits = 0;
  bool intoOurs = false;
  bool alpha = false;
  // What the decoder holds beside its picture for the whole decode: a JPEG
  // of several scans keeps every block's coefficients.
  std::int64_t codecWorkBytes = 0;
  // A JPEG's scans: the decoder reads no more.
  int scans = 0;
  // Channels (red, green, blue, alpha) stored in fewer than 8 bits (a
  // BMP's 16-bit pixels, narrow masks), which the codec widens by a shift
  // alone (31 of 5 bits reads 248): their bits, 0 for 8 or none. The reader
  // repeats their bits, as the format means them.
  std::array<int, 4> narrowBits{};
  // The parts the decoder is given, in order, and the bytes they come from:
  // the gate's own (with the map of the parts, at most kMostKeptBytes), and
  // its copy of the pixel data.
  std::vector<CodecPart> parts;
  std::string ownBytes;
  HeldBytes copy;
  // The source's bytes where they lie in memory (the caller's), which the
  // decoder reads where they lie; empty for a file.
  std::string_view sourceBytes;
  // The bytes the decoder reads in all, and whether it reads some from the
  // source through its reader.
  std::int64_t GivenSize() const { return parts.empty() ? 0 : parts.back().given + parts.back().length; }
  bool ReadsSource() const {
    return sourceBytes.empty() &&
           std::any_of(parts.begin(), parts.end(), [](const CodecPart& p) { return p.kind == CodecPart::Kind::kSource; });
  }
  // Pixels the codec may leave as its memory held them (a BMP's runs that
  // skip pixels or end early, rows cut short): it decodes into a picture
  // cleared first, so they read as palette entry 0 (or clear).
  bool clearFirst = false;
  // Why the bytes cannot be the picture their header declares, or why it
  // passes one of this program's bounds (`pastBound` names which: it may
  // be whole); empty when neither.
  std::string damage;
  Bound pastBound = Bound::kNone;
};

// Whether the gate copies a picture's pixel data, asked once the headers
// before it have sized and shaped the picture, with the most the copy
// would take.
using CopyRoom = std::function<bool(const EncodedPicture& sized, std::int64_t copyBytes)>;

// Reads the picture's header and walks the rest (a PNG's chunks, a JPEG's
// markers and scans, a GIF's blocks), choosing the parts the decoder is
// given: its work is bounded by the bytes' size. Without `copyRoom` (bytes
// in memory already) nothing is copied.
EncodedPicture ReadEncodedPicture(const EncodedReader& read, std::int64_t size, const CopyRoom& copyRoom = {});

// What the decoder is given from `at` on, at most n bytes: a view of the
// gate's own bytes, its copy or the source's bytes in memory, else read from
// the source into `buffer` (of n bytes). Empty at the end, or where the
// source ends short.
std::string_view GivenAt(const EncodedReader& read, const EncodedPicture& picture, std::int64_t at, char* buffer,
                         std::size_t n);

// The format's name for the system's codec ("png", "jpeg", "gif", "bmp").
const char* CodecFormatName(PictureFormat format);

}  // namespace platform::detail
