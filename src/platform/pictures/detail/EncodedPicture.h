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
// What sizes and shapes the picture (a PNG's header, palette and
// transparency; a JPEG's frame, tables and scan headers; a GIF's screen,
// tables and descriptors; a BMP's headers and palette) is given from the
// gate's own copy of what it judged, never read from the file again. Only
// the stretches of pixel data are read again, each in a form whose change
// cannot change the picture's size or what decoding holds: a PNG's data is
// inflated by us and given as its rows stored, cut where they end; a JPEG's
// scan data is checked again as it is read, for markers it must not hold.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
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

// One part of what the codec is given: a stretch of the file (`kFile`), bytes
// of the gate's own (`kOwn`: `from` is their place in ownBytes), a JPEG's
// scan data (`kJpegData`: a stretch of the file that must hold no marker,
// checked again as the codec reads it), or a PNG's data run (`pngRun`):
// inflated and given as its rows stored (`kPngRows`; `length` is what that
// makes), or as the file holds it (`kPngData`), each window once a walk of
// its deflate stream beside the codec has passed it.
struct CodecPart {
  enum class Kind { kFile, kOwn, kJpegData, kPngRows, kPngData };
  std::int64_t from = 0, length = 0;
  Kind kind = Kind::kFile;
};

// A PNG's first run of data chunks, from the first chunk's start to the last
// one's end (or the file's), the bytes of rows its data must inflate to
// (each row's filter byte and its samples, every pass of an interlaced
// picture) and the rows (those of every pass).
struct PngRun {
  std::int64_t from = 0, end = 0;
  std::int64_t rowBytes = 0, rows = 0;
};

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
  // Channels (red, green, blue, alpha) stored in fewer than 8 bits (a
  // BMP's 16-bit pixels, narrow masks), which the codec widens by a shift
  // alone (31 of 5 bits reads 248): their bits, 0 for 8 or none. The reader
  // repeats their bits, as the format means them.
  std::array<int, 4> narrowBits{};
  // The parts the codec is given, in order, the gate's own bytes among
  // them, and a PNG's data run (together at most kMostKeptBytes).
  std::vector<CodecPart> parts;
  std::string ownBytes;
  PngRun pngRun;
  // A 16-bit colour PNG's transparent colour, which the codec misreads (it
  // takes the rows for four samples a pixel): its chunk is not given to the
  // codec, and the reader applies the colour itself.
  bool transparentColourOurs = false;
  std::array<std::uint16_t, 3> transparentColour{};
  // Pixels the codec may leave as its memory held them (a BMP's runs that
  // skip pixels or end early, rows cut short): it decodes into a picture
  // cleared first, so they read as palette entry 0 (or clear).
  bool clearFirst = false;
  // Why the bytes cannot be the picture their header declares; empty when
  // they can.
  std::string damage;
};

// Reads the picture's header and walks the rest (a PNG's chunks, a JPEG's
// markers and scans, a GIF's blocks), choosing the parts the codec is
// given: its work is bounded by the bytes' size.
EncodedPicture ReadEncodedPicture(const EncodedReader& read, std::int64_t size);

// The format's name for the system's codec ("png", "jpeg", "gif", "bmp").
const char* CodecFormatName(PictureFormat format);

}  // namespace platform::detail
