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
// can paint). A picture drawn on a canvas larger than its data has the
// canvas up to kFreeCanvasPixels: a BMP whose runs skip no larger than its
// runs paint past it, a GIF's screen no more than that beyond what its
// first frame, the one decoded, covers of it (clipped to the screen; the
// later frames are never decoded and buy nothing). A JPEG's scans are
// bounded (each costs a pass over the blocks it covers, however few bytes
// it has), and so are the markers the codec keeps.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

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
// The markers a JPEG may hold that the codec keeps (comments, EXIF, ICC
// profiles), and their bytes: a photo's are a few, of at most a few
// megabytes. The codec keeps each in a list it walks to the end for every
// one it adds.
inline constexpr int kMostJpegKeptMarkers = 1024;
inline constexpr std::int64_t kMostJpegKeptBytes = std::int64_t{16} << 20;

struct EncodedPicture {
  PictureFormat format = PictureFormat::kNone;
  // The picture decoding makes: for a GIF its screen.
  int width = 0, height = 0;
  // The pictures the file holds (a GIF's frames; 1 for the others).
  int frames = 0;
  // The codec's own picture: bits a pixel, and whether it is a 32-bit one
  // in our layout (B, G, R and alpha or padding) that the codec decodes
  // straight into ours; and whether the picture has alpha (its own channel,
  // a transparent colour or palette entries).
  int codecBits = 0;
  bool intoOurs = false;
  bool alpha = false;
  // What the codec holds beside its picture for the whole decode: a JPEG of
  // several scans keeps every block's coefficients.
  std::int64_t codecWorkBytes = 0;
  // What the codec keeps beside its picture until the read ends: a JPEG's
  // comment, EXIF and ICC markers (the comments as texts too).
  std::int64_t codecKeptBytes = 0;
  // Channels (red, green, blue, alpha) stored in fewer than 8 bits (a
  // BMP's 16-bit pixels, narrow masks), which the codec widens by a shift
  // alone (31 of 5 bits reads 248): their bits, 0 for 8 or none. The reader
  // repeats their bits, as the format means them.
  std::array<int, 4> narrowBits{};
  // A stretch of the bytes the codec is not given (its length 0 for none):
  // a 16-bit colour PNG's transparent colour, which the codec misreads
  // (it takes the rows for four samples a pixel); the reader applies the
  // colour itself.
  std::int64_t hiddenFrom = 0, hiddenBytes = 0;
  std::array<std::uint16_t, 3> transparentColour{};
  // Bytes the codec is given otherwise (where they start, -1 for none, and
  // what it reads there): a GIF's first frame marked to be restored to what
  // lay under it once shown, for which the codec keeps a copy of that part
  // of its screen beside the picture (only that frame is decoded, and what
  // it is marked to become afterwards never shows: it is given marked to
  // stay); a BMP's colour masks of channels wider than 8 bits, which the
  // codec reads as black, given as their top 8 bits.
  std::int64_t replacedAt = -1;
  std::string replacement;
  // Pixels the codec may leave as its memory held them (a BMP's runs that
  // skip pixels or end early, rows cut short): it decodes into a picture
  // cleared first, so they read as palette entry 0 (or clear).
  bool clearFirst = false;
  // Why the bytes cannot be the picture their header declares; empty when
  // they can.
  std::string damage;
};

// Reads the picture's header and walks what it needs of the rest (a PNG's
// chunks up to enough data, a JPEG's markers and scans, a GIF's blocks):
// its work is bounded by the bytes' size.
EncodedPicture ReadEncodedPicture(const EncodedReader& read, std::int64_t size);

// The format's name for the system's codec ("png", "jpeg", "gif", "bmp").
const char* CodecFormatName(PictureFormat format);

}  // namespace platform::detail
