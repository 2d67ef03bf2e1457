#pragma once
// The gate every picture passes before it is decoded: the picture's own
// header, read by us, says which of the formats the program reads it is
// (PNG, JPEG, GIF, BMP: the decoder is then told that format and no
// other), the size decoding makes, how many pictures the file holds and the
// form the codec decodes it into, before any pixel is allocated. Whatever
// else the system's codec could read (icons and cursors naming another size
// than their picture's, XBM, SVG, PPM, TIFF...) is no picture here.
//
// A file cut short (or made to look large) declares a size its data cannot
// fill: such a picture is damaged, not too large for memory. Each format's
// data has a least size for a picture of a given size (PNG: what deflate's
// best ratio leaves of its rows; JPEG: a bit per 8 x 8 block, whether its
// codes are Huffman's or arithmetic; GIF: what its codes can spell at best;
// BMP: its rows as they stand, or for run lengths what each pair of bytes
// can paint). A PNG's data has a most too: what any deflate writer takes
// for its rows. A picture drawn on a canvas larger than its data has the
// canvas up to kFreeCanvasPixels: a BMP whose runs skip no larger than its
// runs paint past it, a GIF's screen no more than that beyond what its
// first frame, the one decoded, covers of it (clipped to the screen; the
// later frames are never decoded and buy nothing). A JPEG's scans are
// bounded (each costs a pass over the blocks it covers, however few bytes
// it has).
//
// The codec is given only the parts of the file that make the pixels the
// program shows, never the file whole: a PNG's header, palette,
// transparency, data and end; a JPEG's frame, tables, scans and end (with
// the two markers that change how its colours read); a GIF's screen, colour
// tables, its first frame and that frame's control block; a BMP's headers,
// palette and rows. Texts, comments, metadata, colour profiles, later frames
// and whatever else a file carries are left out before decoding, so nothing
// they hold costs memory or time, whatever they say of themselves.
//
// The gate reads the file from where its pixel data begins once, as far as
// the picture's pixels may need and no further, into a copy of its own
// (when the memory free has room for it): what it judges of that data, and
// all the decoder is given of it, come from that copy, so a file rewritten
// while it is read gives the picture as it was when it was read. What sizes
// and shapes the picture (a PNG's header, palette and transparency; a
// JPEG's frame, tables and scan headers; a GIF's screen, tables and
// descriptor; a BMP's headers and palette) is always the gate's own copy.
// Where the copy has no room, or the bytes lie in memory already, the
// decoder reads the pixel data where it lies, its size and form fixed by
// the gate's copies.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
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
// progressive JPEG's tables and scan headers).
inline constexpr std::int64_t kMostKeptBytes = std::int64_t{1} << 20;

// One part of what the decoder is given, in order: bytes of the gate's own
// (`kOwn`: `at` is their place in ownBytes), of its copy of the pixel data
// (`kCopy`: in `copy`), or a stretch of the source read where it lies
// (`kSource`). `given` is its place in what the decoder reads.
struct CodecPart {
  enum class Kind { kOwn, kCopy, kSource };
  std::int64_t at = 0, length = 0, given = 0;
  Kind kind = Kind::kOwn;
};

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
  std::string copy;
  // The bytes the decoder reads in all.
  std::int64_t GivenSize() const { return parts.empty() ? 0 : parts.back().given + parts.back().length; }
  // Pixels the codec may leave as its memory held them (a BMP's runs that
  // skip pixels or end early, rows cut short): it decodes into a picture
  // cleared first, so they read as palette entry 0 (or clear).
  bool clearFirst = false;
  // Why the bytes cannot be the picture their header declares; empty when
  // they can.
  std::string damage;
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
// gate's own bytes or copy where they lie, else read from the source into
// `buffer` (of n bytes). Empty at the end, or where the source ends short.
std::string_view GivenAt(const EncodedReader& read, const EncodedPicture& picture, std::int64_t at, char* buffer,
                         std::size_t n);

// The format's name for the system's codec ("png", "jpeg", "gif", "bmp").
const char* CodecFormatName(PictureFormat format);

}  // namespace platform::detail
