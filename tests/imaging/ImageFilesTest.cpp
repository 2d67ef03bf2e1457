#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "imaging/ImageFiles.h"
#include "imaging/ImagingResult.h"
#include "platform/files/Paths.h"
#include "platform/pictures/ImageCodec.h"
#include "support/ExternalTools.h"
#include "support/FileSizeLimit.h"
#include "support/TempDir.h"

namespace {

using namespace imaging;
using platform::Image;
using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteText;

// ---- an independent reading of the files --------------------------------

std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
         static_cast<unsigned char>(bytes[at + 3]);
}

std::uint32_t LittleEndian(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}

struct Chunk {
  std::string type, data;
  bool crcOk;
};

// The chunks of a PNG file, each CRC checked with zlib's CRC-32.
std::vector<Chunk> ChunksOf(const std::string& png) {
  std::vector<Chunk> chunks;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = BigEndian(png, at);
    Chunk chunk{png.substr(at + 4, 4), png.substr(at + 8, length), false};
    const std::string typed = png.substr(at + 4, 4 + length);
    chunk.crcOk = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size())) ==
                  BigEndian(png, at + 8 + length);
    chunks.push_back(chunk);
    at += 12 + length;
  }
  return chunks;
}

std::string ChunkOrder(const std::vector<Chunk>& chunks) {
  std::string order;
  for (const Chunk& c : chunks) order += (order.empty() ? "" : " ") + c.type;
  return order;
}

std::string PhysData(std::uint32_t ppm) {
  std::string data(9, '\0');
  for (int i = 0; i < 4; ++i) data[static_cast<std::size_t>(i)] = data[static_cast<std::size_t>(i + 4)] = static_cast<char>(ppm >> (24 - 8 * i));
  data[8] = 1;
  return data;
}

// A PNG made by hand: RGB pixels split over two IDAT chunks, and any
// chunks to put before the first IDAT.
std::string HandMadePng(const std::vector<std::pair<std::string, std::string>>& before) {
  auto chunk = [](const std::string& type, const std::string& data) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>(data.size() >> (24 - 8 * i));
    out += type + data;
    const std::string typed = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    for (int i = 0; i < 4; ++i) out += static_cast<char>(crc >> (24 - 8 * i));
    return out;
  };
  std::string raw;
  for (int y = 0; y < 2; ++y) {
    raw += '\0';
    for (int x = 0; x < 3; ++x) raw += std::string{static_cast<char>(10 * x), static_cast<char>(50 * y), 'x'};
  }
  std::string compressed(compressBound(static_cast<uLong>(raw.size())), '\0');
  uLongf size = static_cast<uLongf>(compressed.size());
  compress(reinterpret_cast<Bytef*>(compressed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  compressed.resize(size);
  std::string png = "\x89PNG\r\n\x1a\n";
  png += chunk("IHDR", std::string("\0\0\0\x03\0\0\0\x02\x08\x02\0\0\0", 13));
  for (const auto& [type, data] : before) png += chunk(type, data);
  png += chunk("IDAT", compressed.substr(0, 5)) + chunk("IDAT", compressed.substr(5)) + chunk("IEND", "");
  return png;
}

// ---- the independent tools ----------------------------------------------

// Runs a command and answers its exit status and its output (both streams).
testsupport::ToolResult RunTool(const std::string& command) {
  return testsupport::RunTool(command, testsupport::ToolStderr::kMerge);
}

Image Sample(int width, int height) {
  Image image = testsupport::RandomImage(width, height, 32, 77);
  return image;
}

// Pixels as the independent decoder reads them: RGBA bytes, top row first.
std::string DecodedRgba(const std::string& path) { return RunTool("stream -map rgba -storage-type char '" + path + "' -").out; }

std::string RgbaOf(const Image& image) {
  std::string bytes;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const platform::Bgra p = image.GetBgra(x, y);
      bytes += {static_cast<char>(p.r), static_cast<char>(p.g), static_cast<char>(p.b), static_cast<char>(p.a)};
    }
  return bytes;
}

// ---- tests ----------------------------------------------------------------

TEST(Resolution, DotsPerInchBecomePixelsPerMetre) {
  struct Case {
    int dpi;
    std::int64_t ppm;
  } const cases[] = {{0, 1}, {72, 2835}, {96, 3780}, {350, 13780}, {600, 23623}, {-1, -1}, {2000000000, -1}};
  for (const Case& c : cases) EXPECT_EQ(DpiToPixelsPerMetre(c.dpi), c.ppm) << c.dpi;
}

TEST(PngCrc, IsTheStandardCrc32) {
  EXPECT_EQ(PngCrc32(reinterpret_cast<const std::uint8_t*>("123456789"), 9), 0xCBF43926u);
  std::vector<std::uint8_t> bytes(1000);
  std::mt19937 random(5);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  EXPECT_EQ(PngCrc32(bytes.data(), bytes.size()), crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}

TEST(SavePngWithResolution, WritesOnePhysChunkBeforeTheData) {
  REQUIRE_TOOL("pngcheck");
  REQUIRE_TOOL("stream");
  TempDir dir;
  const Image image = Sample(7, 5);
  for (int dpi : {0, 72, 350}) {
    SCOPED_TRACE(dpi);
    const std::string path = dir / ("page" + std::to_string(dpi) + ".png");
    ASSERT_EQ(SavePngWithResolution(image, dpi, path), kResultOk);
    const std::string png = ReadText(path);
    const std::vector<Chunk> chunks = ChunksOf(png);
    int phys = 0;
    bool dataSeen = false;
    for (const Chunk& c : chunks) {
      EXPECT_TRUE(c.crcOk) << c.type;
      if (c.type == "IDAT") dataSeen = true;
      if (c.type != "pHYs") continue;
      ++phys;
      EXPECT_FALSE(dataSeen) << "pHYs after IDAT in " << ChunkOrder(chunks);
      EXPECT_EQ(c.data, PhysData(static_cast<std::uint32_t>(DpiToPixelsPerMetre(dpi))));
    }
    EXPECT_EQ(phys, 1) << ChunkOrder(chunks);
    const auto [status, report] = RunTool("pngcheck -v '" + path + "'");
    EXPECT_EQ(status, 0) << report;
    const std::string ppm = std::to_string(DpiToPixelsPerMetre(dpi));
    EXPECT_NE(report.find("pHYs"), std::string::npos) << report;
    EXPECT_NE(report.find(ppm + "x" + ppm + " pixels/meter"), std::string::npos) << report;
    EXPECT_EQ(DecodedRgba(path), RgbaOf(image));
  }
  EXPECT_NE(ReadText(dir / "page72.png").find(std::string("pHYs\0\0\x0B\x13", 8)), std::string::npos);
}

// Every form of image the program holds comes back pixel for pixel through
// the independent decoder, its resolution given once before the pixels,
// also when the pixels take many IDAT chunks (a picture of noise does not
// pack), and widths whose rows end inside a byte (1 bit) or between filter
// steps.
TEST(SavePngWithResolution, EveryFormReadsBackAsItWasWithItsResolution) {
  REQUIRE_TOOL("pngcheck");
  REQUIRE_TOOL("stream");
  TempDir dir;
  struct Form {
    const char* name;
    int width, height, bpp;
    bool alpha;
  };
  const Form forms[] = {{"rgba", 9, 4, 32, true},   {"opaque 32", 11, 3, 32, false}, {"rgb", 5, 6, 24, false},
                        {"palette", 13, 2, 8, false}, {"one bit", 19, 3, 1, false},   {"many chunks", 700, 200, 32, true}};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    Image image = testsupport::RandomImage(form.width, form.height, form.bpp == 1 ? 8 : form.bpp, 91);
    if (form.bpp == 1) {
      image.Create(form.width, form.height, 1);
      for (int y = 0; y < form.height; ++y)
        for (int x = 0; x < form.width; ++x) image.SetIndex(x, y, (x * 7 + y * 3) % 5 < 2 ? 1 : 0);
    }
    if (form.bpp == 8) {
      std::vector<platform::Bgra> palette(256);
      for (int i = 0; i < 256; ++i)
        palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                                static_cast<std::uint8_t>(i * 7), 255};
      image.SetPalette(palette);
    }
    image.SetHasAlpha(form.alpha);
    const std::string path = dir / (std::string(form.name) + ".png");
    ASSERT_EQ(SavePngWithResolution(image, 300, path), kResultOk);
    const std::vector<Chunk> chunks = ChunksOf(ReadText(path));
    ASSERT_GE(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "pHYs");
    EXPECT_EQ(chunks[1].data, PhysData(static_cast<std::uint32_t>(DpiToPixelsPerMetre(300))));
    EXPECT_EQ(chunks.back().type, "IEND");
    int data = 0;
    for (const Chunk& c : chunks) {
      EXPECT_TRUE(c.crcOk) << c.type;
      data += c.type == "IDAT";
    }
    if (form.width == 700) {
      EXPECT_GT(data, 2) << ChunkOrder(chunks);
    }
    const auto [status, report] = RunTool("pngcheck -v '" + path + "'");
    EXPECT_EQ(status, 0) << report;
    std::string expected = RgbaOf(image);
    if (!form.alpha)
      for (std::size_t at = 3; at < expected.size(); at += 4) expected[at] = '\xff';
    EXPECT_EQ(DecodedRgba(path), expected);
  }
}

// One-bit rows of every width from 1 to 33: each way a row can end inside
// its last byte, and rows of whole bytes (8, 16, 24, 32). The independent
// tools refuse or misread a row one byte too long or too short.
TEST(SavePngWithResolution, OneBitRowsOfEveryWidthReadBack) {
  REQUIRE_TOOL("pngcheck");
  REQUIRE_TOOL("stream");
  TempDir dir;
  for (int width = 1; width <= 33; ++width) {
    SCOPED_TRACE(width);
    Image image(width, 3, 1);
    image.SetPalette({{20, 40, 60, 255}, {200, 220, 240, 255}});
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < width; ++x) image.SetIndex(x, y, (x * 5 + y * 3) % 7 < 3 || x == width - 1 ? 1 : 0);
    const std::string path = dir / ("w" + std::to_string(width) + ".png");
    ASSERT_EQ(SavePngWithResolution(image, 72, path), kResultOk);
    const auto [status, report] = RunTool("pngcheck '" + path + "'");
    EXPECT_EQ(status, 0) << report;
    EXPECT_EQ(DecodedRgba(path), RgbaOf(image));
  }
}

// The pixel bytes of a PNG written by SavePngWithResolution, inflated:
// each row's filter byte and the filtered row.
std::string InflatedPixels(const std::string& png, std::size_t expected) {
  std::string packed;
  for (const Chunk& c : ChunksOf(png))
    if (c.type == "IDAT") packed += c.data;
  std::string raw(expected, '\0');
  uLongf size = static_cast<uLongf>(raw.size());
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size())) != Z_OK)
    return {};
  raw.resize(size);
  return raw;
}

// Colour rows are filtered each by the filter that suits it: a flat row by
// its left neighbour (Sub), small values as they are (None), a row like
// the one above by it (Up), a row made to be predicted exactly by the mean
// of left and above (Average), and a row flat on its left and like the one
// above on its right, which only Paeth's predictor follows throughout. The
// independent decoder reads every row back as it was.
TEST(SavePngWithResolution, EachColourRowTakesTheFilterThatPacksIt) {
  REQUIRE_TOOL("stream");
  TempDir dir;
  constexpr int kWidth = 48, kRows = 7;
  std::vector<std::vector<int>> v(kRows, std::vector<int>(kWidth));
  std::mt19937 random(3);
  for (int x = 0; x < kWidth; ++x) {
    v[0][x] = 100;
    v[1][x] = x % 2 == 0 ? 0 : 2;
    v[2][x] = v[1][x];
    v[3][x] = 30 + static_cast<int>(random() % 200);
    v[5][x] = x < kWidth / 2 ? 90 : 30 + static_cast<int>(random() % 200);
    v[6][x] = x < kWidth / 2 ? 150 : v[5][x];
  }
  for (int x = 0; x < kWidth; ++x) v[4][x] = ((x > 0 ? v[4][x - 1] : 0) + v[3][x]) / 2;
  Image image(kWidth, kRows, 32, true);
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const auto level = static_cast<std::uint8_t>(v[y][x]);
      image.SetBgra(x, y, {level, level, level, level});
    }
  const std::string path = dir / "filters.png";
  ASSERT_EQ(SavePngWithResolution(image, 72, path), kResultOk);
  const std::size_t rowBytes = 1 + 4 * kWidth;
  const std::string raw = InflatedPixels(ReadText(path), rowBytes * kRows);
  ASSERT_EQ(raw.size(), rowBytes * kRows);
  const struct {
    int row, filter;
  } expected[] = {{0, 1}, {1, 0}, {2, 2}, {4, 3}, {6, 4}};
  for (const auto& e : expected) EXPECT_EQ(raw[static_cast<std::size_t>(e.row) * rowBytes], e.filter) << "row " << e.row;
  EXPECT_EQ(DecodedRgba(path), RgbaOf(image));
  // Bytes near 255 alternating by 10 are small read as signed (-1, -11) and
  // pack as they are (None); read unsigned they would seem larger than what
  // another filter leaves of them (Sub's 246 and 10), which packs worse.
  Image nearWhite(kWidth, 1, 32, true);
  for (int x = 0; x < kWidth; ++x) {
    const std::uint8_t level = x % 2 == 0 ? 255 : 245;
    nearWhite.SetBgra(x, 0, {level, level, level, level});
  }
  const std::string nearWhitePath = dir / "near-white.png";
  ASSERT_EQ(SavePngWithResolution(nearWhite, 72, nearWhitePath), kResultOk);
  const std::string nearWhiteRaw = InflatedPixels(ReadText(nearWhitePath), rowBytes);
  ASSERT_EQ(nearWhiteRaw.size(), rowBytes);
  EXPECT_EQ(nearWhiteRaw[0], 0) << "the row packed as it is";
}

// The rows [top, top + rows) of the image as a band of their own.
Image BandOf(const Image& image, int top, int rows) {
  Image band(image.Width(), rows, image.Bpp(), image.HasAlpha());
  band.SetPalette(image.Palette());
  for (int y = 0; y < rows; ++y)
    std::memcpy(band.Row(y), image.Row(top + y), static_cast<std::size_t>(std::min(band.Pitch(), image.Pitch())));
  return band;
}

// A picture written a band of rows at a time, whatever the bands, is the
// file the whole picture makes, byte for byte; a band of another form, or
// a source failing, leaves the previous file and answers why.
TEST(SavePngInBands, AnyBandsMakeTheWholePicturesFile) {
  TempDir dir;
  struct Form {
    const char* name;
    int width, height, bpp;
    bool alpha;
  };
  const Form forms[] = {{"rgba", 9, 14, 32, true}, {"opaque 32", 11, 7, 32, false}, {"rgb", 5, 6, 24, false},
                        {"palette", 13, 5, 8, false}, {"many chunks", 700, 200, 32, true}};
  for (const Form& form : forms) {
    Image image = testsupport::RandomImage(form.width, form.height, form.bpp, 91);
    image.SetHasAlpha(form.alpha);
    const std::string whole = dir / (std::string(form.name) + ".png");
    ASSERT_EQ(SavePngWithResolution(image, 300, whole), kResultOk);
    for (const int bandRows : {1, 3, form.height - 1, form.height, form.height + 5}) {
      SCOPED_TRACE(std::string(form.name) + ", bands of " + std::to_string(bandRows));
      const std::string path = dir / "banded.png";
      std::vector<int> tops;
      Image band;
      ASSERT_EQ(SavePngInBands(form.height, bandRows, 300, path,
                               [&](int top, int rows, const Image*& out) {
                                 tops.push_back(top);
                                 EXPECT_EQ(rows, std::min(bandRows, form.height - top));
                                 band = BandOf(image, top, rows);
                                 out = &band;
                                 return kResultOk;
                               }),
                kResultOk);
      EXPECT_EQ(static_cast<int>(tops.size()), (form.height + bandRows - 1) / bandRows);
      EXPECT_EQ(ReadText(path), ReadText(whole));
    }
  }

  const Image image = Sample(6, 10);
  const std::string path = dir / "old.png";
  WriteText(path, "previous");
  Image band;
  const auto bands = [&](int failAt, int width) {
    return [&band, &image, failAt, width](int top, int rows, const Image*& out) {
      if (top >= failAt) return kResultNoMemory;
      band = BandOf(image, top, rows);
      if (width != image.Width()) band.Create(width, rows, 32);
      out = &band;
      return kResultOk;
    };
  };
  EXPECT_EQ(SavePngInBands(10, 4, 72, path, bands(8, 6)), kResultNoMemory);
  EXPECT_EQ(SavePngInBands(10, 4, 72, path, bands(0, 6)), kResultNoMemory);
  EXPECT_EQ(SavePngInBands(10, 4, 72, path, [&](int top, int rows, const Image*& out) {
              band = BandOf(image, top, rows);
              if (top > 0) band.Create(7, rows, 32);  // a later band of another width
              out = &band;
              return kResultOk;
            }), kResultBadImage);
  EXPECT_EQ(SavePngInBands(10, 4, -1, path, bands(99, 6)), kResultBadValue);
  EXPECT_EQ(SavePngInBands(0, 4, 72, path, bands(99, 6)), kResultBadImage);
  EXPECT_EQ(ReadText(path), "previous");
  EXPECT_EQ(SavePngInBands(10, 4, 72, path, bands(99, 6)), kResultOk);
  EXPECT_EQ(ReadText(path), ReadText([&] {
              const std::string whole = dir / "whole.png";
              EXPECT_EQ(SavePngWithResolution(image, 72, whole), kResultOk);
              return whole;
            }()));
}

TEST(PngChunks, InsertAMissingPhysOnceBeforeTheFirstIdat) {
  REQUIRE_TOOL("pngcheck");
  TempDir dir;
  const std::string path = dir / "plain.png";
  WriteText(path, HandMadePng({}));
  const std::string before = DecodedRgba(path);
  PngChunkList chunks;
  ASSERT_EQ(PngReadChunks(path, chunks), kResultOk);
  EXPECT_EQ(chunks.size(), 4u);
  ASSERT_EQ(PngSetPhys(chunks, 72), kResultOk);
  ASSERT_EQ(PngWriteChunks(chunks, path), kResultOk);
  EXPECT_TRUE(chunks.empty());  // freed in every case
  const std::vector<Chunk> written = ChunksOf(ReadText(path));
  EXPECT_EQ(ChunkOrder(written), "IHDR pHYs IDAT IDAT IEND");
  for (const Chunk& c : written) EXPECT_TRUE(c.crcOk) << c.type;
  EXPECT_EQ(written[1].data, PhysData(2835));
  const auto [status, report] = RunTool("pngcheck -v '" + path + "'");
  EXPECT_EQ(status, 0) << report;
  EXPECT_EQ(DecodedRgba(path), before);
}

TEST(PngChunks, ReplaceAPhysOfAnyLengthWithNineBytes) {
  TempDir dir;
  const std::string path = dir / "odd.png";
  WriteText(path, HandMadePng({{"pHYs", "\x01\x02\x03"}, {"tEXt", std::string("k\0v", 3)}}));
  PngChunkList chunks;
  ASSERT_EQ(PngReadChunks(path, chunks), kResultOk);
  ASSERT_EQ(PngSetPhys(chunks, 0), kResultOk);
  ASSERT_EQ(PngWriteChunks(chunks, path), kResultOk);
  const std::vector<Chunk> written = ChunksOf(ReadText(path));
  EXPECT_EQ(ChunkOrder(written), "IHDR pHYs tEXt IDAT IDAT IEND");
  EXPECT_EQ(written[1].data, PhysData(1));
  EXPECT_TRUE(written[1].crcOk);
}

TEST(PngChunks, RefuseFilesThatAreNotWholePngs) {
  TempDir dir;
  const std::string good = HandMadePng({});
  std::string hugeLength = good;
  hugeLength.replace(33, 4, "\xFF\xFF\xFF\xF0");  // the first IDAT's length
  struct Case {
    const char* what;
    std::string bytes;
  } const cases[] = {
      {"not a PNG", "GIF89a and more bytes"},
      {"signature cut short", good.substr(0, 5)},
      {"ends inside a chunk", good.substr(0, good.size() - 20)},
      {"no IEND", good.substr(0, good.size() - 12)},
      {"a length past the file", hugeLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "bad.png";
    WriteText(path, c.bytes);
    PngChunkList chunks;
    EXPECT_EQ(PngReadChunks(path, chunks), kResultBadFile);
    EXPECT_TRUE(chunks.empty());
    EXPECT_EQ(ReadText(path), c.bytes);  // left as it is
  }
  PngChunkList chunks;
  EXPECT_EQ(PngReadChunks(dir / "missing.png", chunks), kResultCannotOpen);
  EXPECT_EQ(PngWriteChunks(chunks, dir / "no-folder/out.png"), kResultCannotOpen);
}

TEST(SaveBmpWithResolution, ChangesOnlyTheResolutionFields) {
  REQUIRE_TOOL("identify");
  TempDir dir;
  const Image image = Sample(9, 4);
  ASSERT_TRUE(platform::SaveImageFile(image, dir / "plain.bmp"));
  const std::string plain = ReadText(dir / "plain.bmp");
  for (int dpi : {0, 72, 350}) {
    SCOPED_TRACE(dpi);
    const std::string path = dir / "page.bmp";
    ASSERT_EQ(SaveBmpWithResolution(image, dpi, path), kResultOk);
    const std::string bmp = ReadText(path);
    ASSERT_EQ(bmp.size(), plain.size());
    for (std::size_t i = 0; i < bmp.size(); ++i)
      if (i < 38 || i > 45) {
        ASSERT_EQ(bmp[i], plain[i]) << "byte " << i;
      }
    const auto ppm = static_cast<std::uint32_t>(DpiToPixelsPerMetre(dpi));
    EXPECT_EQ(LittleEndian(bmp, 38), ppm);
    EXPECT_EQ(LittleEndian(bmp, 42), ppm);
    const auto [status, resolution] = RunTool("identify -units PixelsPerCentimeter -format '%x %y' '" + path + "'");
    ASSERT_EQ(status, 0) << resolution;
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(resolution.c_str(), "%lf %lf", &x, &y), 2) << resolution;
    EXPECT_NEAR(x, ppm / 100.0, 0.006);
    EXPECT_NEAR(y, ppm / 100.0, 0.006);
  }
}

TEST(ImageWriters, ReportTheirFailuresAndKeepThePreviousFile) {
  TempDir dir;
  const Image image = Sample(4, 4);
  WriteText(dir / "old.png", "previous");
  EXPECT_EQ(SavePngWithResolution(Image(), 72, dir / "old.png"), kResultBadImage);
  EXPECT_EQ(SavePngWithResolution(image, -1, dir / "old.png"), kResultBadValue);
  EXPECT_EQ(SaveBmpWithResolution(Image(), 72, dir / "old.png"), kResultBadImage);
  EXPECT_EQ(SaveBmpWithResolution(image, -5, dir / "old.png"), kResultBadValue);
  EXPECT_EQ(SaveJpegWithResolution(image, -5, dir / "old.png"), kResultBadValue);
  EXPECT_EQ(ReadText(dir / "old.png"), "previous");
  EXPECT_EQ(SavePngWithResolution(image, 72, dir / "no-folder/a.png"), kResultCannotWrite);
  EXPECT_EQ(SaveBmpWithResolution(image, 72, dir / "no-folder/a.bmp"), kResultCannotWrite);
  EXPECT_EQ(SaveJpegWithResolution(image, 72, dir / "no-folder/a.jpg"), kResultCannotWrite);
  Image mask(4, 4, 8);
  EXPECT_EQ(SaveJpegWithResolution(mask, 72, dir / "mask.jpg"), kResultBadImage);
}

// A picture so small that all its bytes wait in the stream's buffer (under
// the C library's least, 4 KiB) until the file is closed, where the disk
// refuses them (a limit on the file's size, as a full disk or a used-up
// quota met at that last flush): every writer through a stream says a full
// disk, as when the disk refused a write part way, and leaves the file it
// was to replace as it was, and nothing beside it.
TEST(ImageWriters, ASmallPictureRefusedAtTheStreamsLastFlushSaysTheDiskIsFull) {
  const Image image = Sample(16, 16);
  const PngBandSource bands = [&image](int, int, const Image*& band) {
    band = &image;
    return kResultOk;
  };
  const struct {
    const char* name;
    std::function<int(const std::string&)> save;
  } writers[] = {
      {"PNG", [&](const std::string& path) { return SavePngWithResolution(image, 72, path); }},
      {"PNG in bands", [&](const std::string& path) { return SavePngInBands(16, 16, 72, path, bands); }},
      {"JPEG", [&](const std::string& path) { return SaveJpegWithResolution(image, 72, path); }},
  };
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.name);
    TempDir dir;
    ASSERT_EQ(writer.save(dir / "probe"), kResultOk);
    const auto bytes = static_cast<rlim_t>(std::filesystem::file_size(dir / "probe"));
    std::filesystem::remove(dir / "probe");
    ASSERT_LT(bytes, 4096u) << "all of it stays in the stream's buffer until the close";
    WriteText(dir / "picture", "previous");
    {
      const testsupport::ScopedFileSizeLimit full(bytes / 2);
      EXPECT_EQ(writer.save(dir / "picture"), kResultDiskFull);
    }
    EXPECT_EQ(ReadText(dir / "picture"), "previous");
    EXPECT_EQ(platform::ListDirectory(dir.Path()), std::vector<std::string>{"picture"}) << "nothing left beside it";
  }
}

TEST(SaveJpegWithResolution, StoresTheDensityAndThePicture) {
  REQUIRE_TOOL("identify");
  REQUIRE_TOOL("djpeg");
  TempDir dir;
  Image image(16, 8, 24);
  image.Fill(platform::Bgra{30, 160, 220, 0});
  const std::string path = dir / "page.jpg";
  ASSERT_EQ(SaveJpegWithResolution(image, 300, path), kResultOk);
  const auto [status, resolution] = RunTool("identify -format '%x %y %U' '" + path + "'");
  EXPECT_EQ(status, 0);
  double x = 0, y = 0;
  ASSERT_EQ(std::sscanf(resolution.c_str(), "%lf %lf", &x, &y), 2) << resolution;
  EXPECT_DOUBLE_EQ(x, 300);
  EXPECT_DOUBLE_EQ(y, 300);
  EXPECT_NE(resolution.find("PixelsPerInch"), std::string::npos);
  // djpeg writes a binary PPM: header, then R, G, B per pixel.
  const auto [djpegStatus, ppm] = RunTool("djpeg -pnm '" + path + "'");
  ASSERT_EQ(djpegStatus, 0);
  ASSERT_EQ(ppm.substr(0, 2), "P6");
  const std::string pixels = ppm.substr(ppm.size() - 16 * 8 * 3);
  EXPECT_NEAR(static_cast<unsigned char>(pixels[0]), 220, 3);
  EXPECT_NEAR(static_cast<unsigned char>(pixels[1]), 160, 3);
  EXPECT_NEAR(static_cast<unsigned char>(pixels[2]), 30, 3);
}

}  // namespace
