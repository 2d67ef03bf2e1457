#pragma once
// Honest picture files of every flavour of the four formats the program
// reads, written row by row as encoders write them (so that a picture of
// half a gigapixel costs the writer a few rows of memory, not the picture):
// PNG of every colour type and depth, with a transparent colour (tRNS) and
// interlaced; JPEG grey or colour, subsampled or not, baseline,
// progressive or coded arithmetically, of any quality (low ones with
// quantisation tables of 16 bits); GIF with real LZW codes, one frame
// or an animation whose first frame is small, its first frame marked to be
// restored once shown, or indices past a short palette; BMP of every depth,
// with colour masks (of 9 or 10 bits a colour too), run lengths (skipping pixels or not), rows stored top-down or
// indices past a short palette. Their pixels follow
// patterns that hit every value a transparent colour names. The tests
// compare them with an independent decoder; the benchmarks read them at
// large sizes.
#include <string>

namespace testsupport {

struct PngForm {
  int colour = 2;  // PNG's colour type: 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  int depth = 8;
  bool transparency = false;  // a tRNS chunk: a transparent grey or colour, or palette alphas
  bool interlaced = false;
};
struct JpegForm {
  bool grey = false;
  bool progressive = false;
  bool arithmetic = false;
  int lumaSampling = 2;  // 2: chroma at half width and height (4:2:0); 1: full (4:4:4)
  // How colour is stored: YCbCr with a JFIF marker (as most writers), or
  // with an Adobe marker naming the transform: RGB as it stands (0), or
  // four components of CMYK, as they stand (0) or as YCCK (2).
  enum class Stored { kYCbCr, kRgb, kCmyk, kYcck } stored = Stored::kYCbCr;
  // libjpeg's quality, its tables not held to baseline, as cjpeg writes
  // them: at 23 and below some of their values pass 255, and the tables are
  // written of 16 bits a value (a frame of extended sequential coding).
  int quality = 85;
};
struct GifForm {
  bool interlaced = false;
  bool transparent = false;  // colour 0 transparent
  bool animation = false;    // a small first frame, then frames of parts of the screen
  bool restoresFirst = false;  // the first frame marked to be restored to what lay under it once shown
  int controlSize = 4;         // the control blocks' size byte: 1 to 3 hold the flags alone (opaque frames only)
  int tableEntries = 256;      // the colour table's entries (2 to 256, a power of 2); the indices reach 199
};
struct BmpForm {
  int bits = 24;         // 1, 4, 8, 16, 24 or 32
  bool runs = false;     // run lengths (8 or 4 bits)
  bool topDown = false;  // a negative height: rows stored top first
  int infoSize = 40;     // 40, or 108/124 with colour masks (an alpha mask for 32 bits)
  bool skips = false;    // runs that leave pixels: rows ended early, jumps along and across rows, no top row
  int wideBits = 0;  // 32 bits with masks (a newer header) of 9 or 10 bits a colour and none for alpha (2-10-10-10)
  int paletteEntries = 0;  // a palette of fewer entries than the indices reach (0: the depth's every one)
};

// Each writes the picture to `path`; false when it cannot be written.
bool WriteHonestPng(const std::string& path, int width, int height, const PngForm& form);
bool WriteHonestJpeg(const std::string& path, int width, int height, const JpegForm& form);
bool WriteHonestGif(const std::string& path, int width, int height, const GifForm& form);
bool WriteHonestBmp(const std::string& path, int width, int height, const BmpForm& form);

}  // namespace testsupport
