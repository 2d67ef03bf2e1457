// Seeds of the picture target beyond the program's own writers: an honest
// file of every form the program reads (every PNG colour type and depth,
// 16 bits, transparent colours, interlacing; JPEG baseline, progressive,
// arithmetic, grey, RGB, CMYK and YCCK; GIF plain, interlaced, transparent,
// animated, of indices past its table; BMP of every depth, masks, runs),
// files carrying what the decoder is never given (texts, comments,
// metadata, applications' blocks), a PNG whose data goes on past its rows
// and a JPEG whose EXIF marker holds a thumbnail, PNGs whose data comes in
// many small or empty chunks or many flushes, BMPs of the 56-byte header,
// and a JPEG of a megabyte of tables, so that a fuzzing run starts from
// every road through the gate.
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "FuzzSeeds.h"
#include "support/HonestPictures.h"
#include "support/PictureFiles.h"
#include "support/PictureTraps.h"

namespace fuzzseeds {

bool WriteHonestPictureSeeds(const std::string& root) {
  using namespace testsupport;
  const std::string folder = root + "/pictures";
  std::filesystem::create_directories(folder);
  constexpr int kWidth = 37, kHeight = 23;
  std::vector<std::pair<std::string, std::function<bool(const std::string&)>>> writers;
  const int depths[][6] = {{1, 2, 4, 8, 16, 0}, {0}, {8, 16, 0}, {1, 2, 4, 8, 0}, {8, 16, 0}, {0}, {8, 16, 0}};
  for (const int colour : {0, 2, 3, 4, 6})
    for (const int* depth = depths[colour]; *depth != 0; ++depth)
      for (const bool trns : {false, true})
        for (const bool interlaced : {false, true}) {
          if (trns && (colour == 4 || colour == 6)) continue;
          const PngForm form{colour, *depth, trns, interlaced};
          writers.emplace_back("png-" + std::to_string(colour) + "-" + std::to_string(*depth) + (trns ? "-trns" : "") +
                                   (interlaced ? "-interlaced" : "") + ".png",
                               [form](const std::string& p) { return WriteHonestPng(p, kWidth, kHeight, form); });
        }
  using Stored = JpegForm::Stored;
  const std::pair<const char*, JpegForm> jpegs[] = {
      {"jpeg-420", {}},
      {"jpeg-444", {false, false, false, 1}},
      {"jpeg-grey", {true}},
      {"jpeg-progressive", {false, true}},
      {"jpeg-arithmetic", {false, false, true}},
      {"jpeg-arithmetic-progressive", {false, true, true}},
      {"jpeg-rgb", {false, false, false, 1, Stored::kRgb}},
      {"jpeg-cmyk", {false, false, false, 1, Stored::kCmyk}},
      {"jpeg-ycck", {false, true, false, 2, Stored::kYcck}},
      {"jpeg-16-bit-tables", {.quality = 5}},
  };
  for (const auto& entry : jpegs)
    writers.emplace_back(std::string(entry.first) + ".jpg", [form = entry.second](const std::string& p) {
      return WriteHonestJpeg(p, kWidth, kHeight, form);
    });
  const std::pair<const char*, GifForm> gifs[] = {
      {"gif", {}},
      {"gif-interlaced", {true}},
      {"gif-transparent", {false, true}},
      {"gif-animated-restoring", {false, true, true, true}},
      {"gif-short-control-block", {false, false, false, true, 1}},
      {"gif-past-its-table", {false, false, false, false, 4, 64}},
  };
  for (const auto& entry : gifs)
    writers.emplace_back(std::string(entry.first) + ".gif", [form = entry.second](const std::string& p) {
      return WriteHonestGif(p, kWidth, kHeight, form);
    });
  const std::pair<const char*, BmpForm> bmps[] = {
      {"bmp-1", {1}},         {"bmp-4", {4}},
      {"bmp-8", {8}},         {"bmp-16", {16}},
      {"bmp-16-masks", {16, false, false, 108}},
      {"bmp-32-alpha", {32, false, false, 124}},
      {"bmp-32-10-bits", {32, false, false, 108, false, 10}},
      {"bmp-8-runs-skipping", {8, true, false, 40, true}},
      {"bmp-4-runs", {4, true}},
      {"bmp-8-past-its-palette", {8, false, false, 40, false, 0, 40}},
  };
  for (const auto& entry : bmps)
    writers.emplace_back(std::string(entry.first) + ".bmp", [form = entry.second](const std::string& p) {
      return WriteHonestBmp(p, kWidth, kHeight, form);
    });
  for (const auto& [name, write] : writers)
    if (!write(folder + "/" + name)) return false;
  // What the decoder is never given, a few of each kind.
  const std::string png = ReadAll(folder + "/png-3-8-trns.png"), jpeg = ReadAll(folder + "/jpeg-420.jpg"),
                    gif = ReadAll(folder + "/gif-transparent.gif");
  WriteAll(folder + "/png-texts.png", PngWithChunks(PngWithChunks(png, "tEXt", 2, 40), "zTXt", 2, 4000, true));
  WriteAll(folder + "/png-profile.png", PngWithChunks(png, "iCCP", 1, 400));
  WriteAll(folder + "/jpeg-comments-exif.jpg", JpegWithMarkers(JpegWithMarkers(jpeg, 0xFE, 3, 40), 0xE1, 2, 100));
  WriteAll(folder + "/gif-comments-application.gif", GifWithBlocks(GifWithBlocks(gif, 0xFE, 2, 40), 0xFF, 2, 40));
  // Data past its rows (cut where they end), and an EXIF marker holding a
  // thumbnail of its own (whose length a mutant cuts short).
  WriteAll(folder + "/png-past-its-rows.png", PngWithSurplus(kWidth, kHeight, std::int64_t{1} << 20));
  const std::string thumbnail = ReadAll(folder + "/jpeg-grey.jpg");
  WriteAll(folder + "/jpeg-exif-thumbnail.jpg",
           JpegWithExifThumbnail(jpeg, thumbnail, 8 + 56 + static_cast<int>(thumbnail.size()), false));
  // Data in chunks of a byte, after empty ones, and flushed every byte.
  const std::string colour = ReadAll(folder + "/png-2-8.png");
  WriteAll(folder + "/png-in-data-chunks-of-1-byte.png", PngInDataChunks(colour, 1));
  WriteAll(folder + "/png-after-5560-empty-data-chunks.png", PngInDataChunks(PngOfKind(1, 1, 8, 2, false), 64, 5560));
  WriteAll(folder + "/png-flushed-every-byte.png", ZlibPng(kWidth, kHeight, 8, Z_DEFAULT_STRATEGY, 1));
  const std::uint32_t masks1555[4] = {0x7C00, 0x03E0, 0x001F, 0x8000};
  const std::uint32_t masks8888[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  WriteAll(folder + "/bmp-56-byte-header-1555.bmp", BmpWithMasks(kWidth, kHeight, 16, 56, masks1555));
  WriteAll(folder + "/bmp-56-byte-header-8888.bmp", BmpWithMasks(kWidth, kHeight, 32, 56, masks8888));
  // A megabyte of the least quantisation tables before the picture's own:
  // the gate once kept them all, past any charge, and refused the picture
  // (the fuzz target stopped on it). The scan decodes by one set.
  WriteAll(folder + "/jpeg-of-15200-quantisation-tables-before-its-own.jpg", JpegWithTables(jpeg, 0xDB, 15200));
  return true;
}

}  // namespace fuzzseeds
