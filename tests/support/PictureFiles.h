#pragma once
// Picture files made byte by byte for the tests and benchmarks of the
// picture gate: honest ones of every format the program reads (as real
// writers make them) and lying ones, whose header declares what their data
// cannot be or whose format names another size than its picture's; and
// files of formats the program does not read, which the system's codec
// would. Each is small; none is stored.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// ---- JPEG ---------------------------------------------------------------

// A grey progressive JPEG of that size made by hand: its DC scan, then
// `acScans` scans of the AC coefficients, each one end-of-block run over
// every block (a few bytes a scan). One AC scan is an honest picture of
// mid grey; thousands cost the decoder a pass over every block each.
std::string ProgressiveGreyJpeg(int width, int height, int acScans);
// A grey JPEG of that size coded arithmetically whose scan holds `dataBytes`
// bytes of zeros: far too few for its blocks when the size is large.
std::string ArithmeticGreyJpeg(int width, int height, int dataBytes = 8);
// A photo-like picture written by libjpeg as a real encoder writes it:
// progressive (its standard script of scans) or coded arithmetically.
std::string LibjpegPhoto(int width, int height, bool progressive, bool arithmetic);
// The JPEG with `count` markers of that kind put after its start, each of
// `bytesEach` bytes (at most 65533): EXIF (0xE1) and ICC (0xE2) ones begin
// as their writers begin them; the rest of them, a comment (0xFE) or
// another marker is letters of no pattern, as a text's.
std::string JpegWithMarkers(std::string jpeg, int marker, int count, int bytesEach);
// The JPEG with `count` table segments of that kind put after its start,
// each the least of its kind, which the picture's own tables (or none, for
// a restart interval of 0) then replace: quantisation table 0 of ones
// (0xDB), an empty Huffman table 0 (0xC4), arithmetic conditioning of no
// table (0xCC), a restart interval of 0 (0xDD).
std::string JpegWithTables(std::string jpeg, int marker, int count);

// ---- parts that make no pixels ---------------------------------------------

// A PNG chunk of that type and data, its check sum right.
std::string PngChunk(const char* type, const std::string& data);

// The PNG with `count` ancillary chunks of one kind put after its header,
// or before its end (`afterData`), each the same: texts ("tEXt", of
// `bytesEach` bytes), compressed texts ("zTXt", "iTXt") or colour profiles
// ("iCCP") that inflate to `bytesEach` bytes.
std::string PngWithChunks(const std::string& png, const char* type, int count, std::int64_t bytesEach,
                          bool afterData = false);
// The GIF with `count` extension blocks of one kind put before its first
// frame: comments (0xFE), plain text (0x01: its 12 bytes of placement,
// then the text) or an application's (0xFF: its 11-byte name, then its
// data), each of `bytesEach` bytes in sub-blocks after what begins it.
std::string GifWithBlocks(const std::string& gif, int label, int count, std::int64_t bytesEach);
// The GIF with one comment before its first frame, of `subBlocks`
// sub-blocks of one byte each.
std::string GifWithCommentOfSubBlocks(const std::string& gif, int subBlocks);

// ---- GIF ----------------------------------------------------------------

// A frame of one colour (index 0 to 3 of the four-colour table) placed on
// the screen.
struct GifFrame {
  int left = 0, top = 0, width = 1, height = 1;
  int index = 1;
};
// A GIF of the screen and frames, every pixel a code of its own (as an
// encoder that does not compress writes them), the first frame with a
// transparent colour when asked.
std::string GifOnScreen(int screenWidth, int screenHeight, const std::vector<GifFrame>& frames,
                        bool transparentFirst = false);
// An animation as an optimiser leaves it: a 1200 x 1000 screen whose first
// frame is the 81 x 81 that differs from the background, then frames of
// what changes.
std::string OptimisedGifAnimation();
// A frame whose code stream is given as it stands: the code size, then
// `data` cut into sub-blocks.
// `before`: blocks put before the frame as they stand (its control block).
struct GifRawFrame {
  int left = 0, top = 0, width = 1, height = 1;
  int codeSize = 2;
  std::string data;
  bool interlaced = false;
  std::string before;
};
std::string GifOfRawFrames(int screenWidth, int screenHeight, const std::vector<GifRawFrame>& frames);
// A frame's control block whose size byte says `size` (4 as writers write
// it), that many bytes after it, the first of them `flags` (disposal in
// bits 2 to 4, a transparent colour in bit 0), the rest zero.
std::string GifControlBlock(int size, int flags);
// An honest code stream (code size 2) spelling `pixels` pixels of colour 0,
// as LZW spells a flat run at its shortest: each code the entry made just
// before it, one pixel longer each time, a clear code when the table is
// full (or, without `clears`, its longest entry again and again: 12 bits
// for 4,091 pixels); a few kilobytes for millions of pixels.
std::string GifZeroCodes(std::int64_t pixels, bool clears = true);
// The lying GIFs found in the wild, a few kilobytes each whose codes are
// zero bytes (each code one pixel, the table growing to 12-bit codes),
// each on a screen its frames cannot cover: a 1 x 1 frame, then `frames`
// 2896 x 2896 frames of 1.5 KB overlapping on the screen
// (OverlappingZeroFramesGif), or placed at (60000, 60000), far off it
// (FarFramesGif); and one frame the screen's size spelt from
// `dataBytes` zero bytes (FullScreenZeroGif).
std::string OverlappingZeroFramesGif(int screenSide, int frames);
std::string FarFramesGif(int screenSide, int frames);
std::string FullScreenZeroGif(int screenSide, int dataBytes);
// A lying GIF of another kind: a 1 x 1 first frame, the one shown, then a
// frame spelling the whole screen as cheaply as LZW spells (the table kept
// full: about 2,700 pixels a byte; 94 KB for 16000 x 16000).
std::string PixelThenScreenGif(int screenSide);

// ---- BMP ----------------------------------------------------------------

// A 24-bit BMP declaring width x height whose rows are missing.
std::string BmpWithoutRows(int width, int height);
// An 8-bit run-length BMP declaring width x height whose data is only its
// end-of-bitmap mark: every pixel canvas.
std::string RunLengthBmpEndingAtOnce(int width, int height);
// An 8-bit run-length BMP declaring width x height whose data is
// `dataBytes` bytes (even): runs of 255 pixels, then its end-of-bitmap mark.
std::string RunLengthBmpOfRuns(int width, int height, int dataBytes);

// ---- PNG ----------------------------------------------------------------

// A PNG header declaring width x height (8-bit colour with alpha) and the
// start of its data: `dataBytes` bytes of a declared 1000.
std::string PngWithoutData(int width, int height, int dataBytes = 16);
// A PNG of that size (8-bit colour with alpha) whose data is `noiseBytes`
// bytes that are no deflate stream: enough for its size, decoding none of
// its rows.
std::string PngOfNoise(int width, int height, int noiseBytes);
// A photograph's grain as an honest PNG of 8-bit RGB: 7 bits of noise a
// channel, deflated fast, in data chunks of 1 MiB.
std::string NoisyRgbPng(int width, int height);
// An honest PNG of that size, one bit a pixel, almost all of one colour:
// a few kilobytes that decode to width x height.
std::string OneBitPng(int width, int height);
// An honest PNG of every pixel 0 of that bit depth and colour type (a
// two-colour palette for type 3), with a transparent colour (tRNS) when
// asked.
std::string PngOfKind(int width, int height, int depth, int colour, bool transparency);
// The PNG with its data (every data chunk's, joined) cut into data chunks
// of `chunkBytes` bytes each (the last shorter), after `emptyBefore` empty
// data chunks: framings every other reader reads.
std::string PngInDataChunks(const std::string& png, std::size_t chunkBytes, int emptyBefore = 0);
// A PNG of `width` x `height` RGB rows of a busy pattern, deflated by zlib
// at the settings given (its memory level, strategy, and a flush every
// `flushEvery` bytes of rows, none for 0), in one data chunk.
std::string ZlibPng(int width, int height, int memLevel, int strategy, int flushEvery);

// ---- BMP of a kind --------------------------------------------------------

// An honest BMP of rows of that many bits (1, 4, 8 with a grey palette; 16,
// 24, 32), its information header of `infoSize` bytes (40, 108 or 124; the
// newer ones with colour masks, and an alpha mask when `alpha`).
std::string BmpOfKind(int width, int height, int bits, int infoSize, bool alpha);
// An honest BMP of 16 or 32 bits a pixel read through colour masks (red,
// green, blue, alpha; 0 for none): its information header of `infoSize`
// bytes (40 with the three colour masks after it; 52 and 56: the 40-byte
// header and the three colour masks, or all four; 108 or 124), its rows of
// a pattern that takes every value each mask holds.
std::string BmpWithMasks(int width, int height, int bits, int infoSize, const std::uint32_t (&masks)[4]);

// ---- formats the program does not read -----------------------------------

// Icons and cursors: a directory naming `directorySide` (0 for 256) and a
// PNG of its own size inside.
std::string IconHolding(const std::string& png, int directorySide, bool cursor);
// A Mac icon family holding the PNG.
std::string IcnsHolding(const std::string& png);
// XBM declaring the size; its bits given only when `withBits` (else one
// byte of them).
std::string Xbm(int width, int height, bool withBits);
// SVG of that size (a rectangle drawn in it when `drawn`).
std::string Svg(int width, int height, bool drawn);
// Raw (P6) or plain (P3) PPM; its pixels given only when `withPixels`.
std::string Ppm(int width, int height, bool ascii, bool withPixels);
// An uncompressed grey TIFF; its pixels given only when `withPixels`.
std::string Tiff(int width, int height, bool withPixels);

}  // namespace testsupport
