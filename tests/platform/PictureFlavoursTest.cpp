// Every flavour of the four formats the program reads comes out pixel for
// pixel as an independent decoder (ImageMagick's) reads it, transparency
// as stored: PNG of every colour type and depth, with a transparent colour
// or palette alphas (tRNS) and interlaced (16-bit samples within one step
// of 8 bits); JPEG baseline, progressive and arithmetic, subsampled or not,
// grey, of quantisation tables of 16 bits (quality 5, as cjpeg writes
// it); GIF plain, interlaced, transparent and animated, its first frame
// to be restored once shown or not, indices past its colour table (its
// first entry); BMP of every depth, with colour masks,
// alpha, 9- and 10-bit channels (their top 8 bits, within one step of the
// independent decoder's rounding), run lengths (the pixels they skip as the
// palette's first entry), rows stored top-down and indices past the palette
// (its first entry too).
// Read as they are (palettes and grey without alpha keep their form) and
// as the 32-bit picture a page keeps.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <QImage>

#include "PictureGateProbe.h"
#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"
#include "support/ExternalTools.h"
#include "support/HonestPictures.h"
#include "support/PictureFiles.h"
#include "support/TempDir.h"

namespace {

using testsupport::BmpForm;
using testsupport::GifForm;
using testsupport::JpegForm;
using testsupport::PngForm;

struct Flavour {
  std::string name;
  const char* extension;
  std::function<bool(const std::string&, int, int)> write;
  int tolerance = 0;  // in 8-bit steps
};

std::vector<Flavour> Flavours() {
  using namespace testsupport;
  std::vector<Flavour> all;
  const int depths[][6] = {{1, 2, 4, 8, 16, 0}, {0}, {8, 16, 0}, {1, 2, 4, 8, 0}, {8, 16, 0}, {0}, {8, 16, 0}};
  for (const int colour : {0, 2, 3, 4, 6})
    for (const int* depth = depths[colour]; *depth != 0; ++depth)
      for (const bool trns : {false, true}) {
        if (trns && (colour == 4 || colour == 6)) continue;  // alpha of their own
        const PngForm form{colour, *depth, trns};
        all.push_back({"PNG colour " + std::to_string(colour) + " depth " + std::to_string(*depth) +
                           (trns ? " tRNS" : ""),
                       "png", [form](const std::string& p, int w, int h) { return WriteHonestPng(p, w, h, form); },
                       *depth == 16 ? 1 : 0});
      }
  for (const PngForm form : {PngForm{2, 8, false, true}, PngForm{3, 4, true, true}, PngForm{6, 16, false, true}})
    all.push_back({"PNG interlaced colour " + std::to_string(form.colour) + " depth " + std::to_string(form.depth), "png",
                   [form](const std::string& p, int w, int h) { return WriteHonestPng(p, w, h, form); },
                   form.depth == 16 ? 1 : 0});
  const std::pair<const char*, JpegForm> jpegs[] = {
      {"JPEG 4:2:0", {}},
      {"JPEG 4:4:4", {false, false, false, 1}},
      {"JPEG grey", {true}},
      {"JPEG progressive 4:2:0", {false, true}},
      {"JPEG progressive 4:4:4", {false, true, false, 1}},
      {"JPEG progressive grey", {true, true}},
      {"JPEG arithmetic", {false, false, true}},
      {"JPEG arithmetic progressive", {false, true, true}},
      // Quality 5, as cjpeg writes it by default: quantisation tables of 16 bits.
      {"JPEG of 16-bit tables", {.quality = 5}},
      {"JPEG progressive grey of 16-bit tables", {.grey = true, .progressive = true, .quality = 5}},
  };
  for (const auto& [name, form] : jpegs)
    all.push_back({name, "jpg", [form](const std::string& p, int w, int h) { return WriteHonestJpeg(p, w, h, form); }});
  const std::pair<const char*, GifForm> gifs[] = {
      {"GIF", {}},
      {"GIF interlaced", {true}},
      {"GIF transparent", {false, true}},
      {"GIF animated", {false, true, true}},
      {"GIF restoring its frame's place", {false, false, false, true}},
      {"GIF animated restoring its first frame's place", {false, true, true, true}},
      // Indices past the colour table read as its first entry, as an independent decoder reads them.
      {"GIF of indices past its colour table", {false, false, false, false, 4, 64}},
      {"GIF transparent of indices past its colour table", {false, true, false, false, 4, 16}},
  };
  for (const auto& [name, form] : gifs)
    all.push_back({name, "gif", [form](const std::string& p, int w, int h) { return WriteHonestGif(p, w, h, form); }});
  const std::pair<const char*, BmpForm> bmps[] = {
      {"BMP 1-bit", {1}},
      {"BMP 4-bit", {4}},
      {"BMP 8-bit", {8}},
      {"BMP 16-bit", {16}},
      {"BMP 16-bit with masks", {16, false, false, 108}},
      {"BMP 24-bit", {24}},
      {"BMP 32-bit", {32}},
      {"BMP 32-bit with alpha", {32, false, false, 124}},
      {"BMP 32-bit of 10-bit channels", {32, false, false, 108, false, 10}},
      {"BMP 32-bit of 9-bit channels", {32, false, false, 108, false, 9}},
      {"BMP 8-bit runs", {8, true}},
      {"BMP 4-bit runs", {4, true}},
      {"BMP 8-bit runs skipping pixels", {8, true, false, 40, true}},
      {"BMP 4-bit runs skipping pixels", {4, true, false, 40, true}},
      {"BMP 8-bit top-down", {8, false, true}},
      {"BMP 24-bit top-down", {24, false, true}},
      // Indices past the palette read as its first entry, as an independent decoder reads them.
      {"BMP 8-bit of indices past its palette", {8, false, false, 40, false, false, 40}},
      {"BMP 4-bit of indices past its palette", {4, false, false, 40, false, false, 6}},
      {"BMP 1-bit of a palette of one entry", {1, false, false, 40, false, false, 1}},
  };
  for (const auto& [name, form] : bmps)
    all.push_back({name, "bmp", [form](const std::string& p, int w, int h) { return WriteHonestBmp(p, w, h, form); },
                   form.wideBits > 8 ? 1 : 0});
  return all;
}

// Whether the JPEG's bytes hold a quantisation table of 16-bit values:
// a DQT segment whose table's precision nibble is 1, walked as a decoder
// walks them.
bool HoldsSixteenBitTable(const std::string& jpeg) {
  const auto byte = [&jpeg](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(jpeg[i])); };
  for (std::size_t at = 2; at + 4 <= jpeg.size() && byte(at) == 0xFF;) {
    const std::size_t marker = byte(at + 1), length = byte(at + 2) << 8 | byte(at + 3);
    if (marker == 0xDA) break;  // the scan: no table defined past it is looked for
    if (marker == 0xDB)
      for (std::size_t table = at + 4; table < at + 2 + length && table < jpeg.size();) {
        const std::size_t precision = byte(table) >> 4;
        if (precision == 1) return true;
        table += 1 + (precision != 0 ? 128 : 64);
      }
    at += 2 + length;
  }
  return false;
}

// The first picture of the file as ImageMagick reads it: on its whole
// screen for a GIF, as R, G, B, A bytes of 8 bits.
std::string IndependentRgba(const std::string& path, bool onItsScreen) {
  return testsupport::RunTool("convert " + testsupport::Quoted(path) + "'[0]'" +
                              (onItsScreen ? " -background none -flatten" : "") + " -depth 8 rgba:-")
      .out;
}

// The first pixel (x, y) where the two differ by more than `tolerance` in a
// channel, or "" when none does. The colour of a pixel wholly transparent
// on both sides shows nowhere (decoders leave what they like there).
std::string FirstDifference(const std::string& got, const std::string& want, int width, int tolerance) {
  if (got.size() != want.size()) return "sizes " + std::to_string(got.size()) + " and " + std::to_string(want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    if (std::abs(static_cast<std::uint8_t>(got[i]) - static_cast<std::uint8_t>(want[i])) > tolerance &&
        (got[i / 4 * 4 + 3] != 0 || want[i / 4 * 4 + 3] != 0)) {
      const std::size_t pixel = i / 4;
      return "pixel (" + std::to_string(pixel % static_cast<std::size_t>(width)) + ", " +
             std::to_string(pixel / static_cast<std::size_t>(width)) + ") channel " + std::to_string(i % 4) + ": " +
             std::to_string(static_cast<std::uint8_t>(got[i])) + " against " +
             std::to_string(static_cast<std::uint8_t>(want[i]));
    }
  return {};
}

TEST(PictureFlavours, EveryFlavourReadsAsAnIndependentDecoderReadsIt) {
  REQUIRE_TOOL("convert");
  testsupport::TempDir dir;
  constexpr int kWidth = 37, kHeight = 23;  // rows ending inside bytes, padding, partial blocks
  for (const Flavour& flavour : Flavours()) {
    SCOPED_TRACE(flavour.name);
    const std::string path = dir / (std::string("picture.") + flavour.extension);
    ASSERT_TRUE(flavour.write(path, kWidth, kHeight));
    if (flavour.name.find("16-bit tables") != std::string::npos) {
      ASSERT_TRUE(HoldsSixteenBitTable(testsupport::ReadText(path))) << "the writer made tables of 16 bits";
    }
    const std::string want = IndependentRgba(path, std::string(flavour.extension) == "gif");
    ASSERT_EQ(want.size(), std::size_t{kWidth} * kHeight * 4) << "the independent decoder read it";
    platform::Image asItIs, trueColour;
    std::string error;
    ASSERT_TRUE(platform::LoadImageFile(path, asItIs, &error)) << error;
    EXPECT_EQ(FirstDifference(gateprobe::Rgba(asItIs), want, kWidth, flavour.tolerance), "");
    ASSERT_TRUE(platform::LoadImageBytesTrueColour(testsupport::ReadText(path), trueColour, &error)) << error;
    EXPECT_EQ(trueColour.Bpp(), 32);
    EXPECT_EQ(FirstDifference(gateprobe::Rgba(trueColour), want, kWidth, flavour.tolerance), "");
  }
}

// Every flavour of PNG and JPEG, which the formats' own libraries decode,
// reads as the system's codec always read it, pixel for pixel (the colour
// under a clear pixel too) and in its form: palettes and greys without
// alpha in their own, of the depth the codec made them; the rest as 32
// bits. (The codec takes a 16-bit colour PNG's transparent colour for one
// of four samples: that flavour is held to the independent decoder alone.)
TEST(PictureFlavours, EveryPngAndJpegFlavourReadsAsTheSystemsCodecReadsIt) {
  testsupport::TempDir dir;
  constexpr int kWidth = 37, kHeight = 23;
  for (const Flavour& flavour : Flavours()) {
    const std::string extension = flavour.extension;
    if ((extension != "png" && extension != "jpg") || flavour.name == "PNG colour 2 depth 16 tRNS") continue;
    SCOPED_TRACE(flavour.name);
    const std::string path = dir / ("picture." + extension);
    ASSERT_TRUE(flavour.write(path, kWidth, kHeight));
    const std::string bytes = testsupport::ReadText(path);
    const QImage codec = gateprobe::CodecPicture(bytes, extension == "png" ? "png" : "jpeg");
    ASSERT_FALSE(codec.isNull());
    const bool kept = codec.depth() <= 8 && !codec.hasAlphaChannel();
    platform::Image asItIs, trueColour;
    ASSERT_TRUE(platform::LoadImageFile(path, asItIs));
    ASSERT_TRUE(platform::LoadImageBytesTrueColour(bytes, trueColour));
    EXPECT_EQ(asItIs.Bpp(), kept ? codec.depth() : 32);
    const QImage whole = gateprobe::WholeFileRead(bytes, extension == "png" ? "png" : "jpeg");
    EXPECT_EQ(gateprobe::Differences(asItIs, whole), 0);
    EXPECT_EQ(gateprobe::Differences(trueColour, whole), 0);
  }
  // A palette of two entries whose indices reach fifteen: past it, the
  // first entry, as the codec reads them.
  std::string rows;
  for (int y = 0; y < kHeight; ++y) {
    rows += '\0';
    for (int x = 0; x < (kWidth + 1) / 2; ++x) rows += static_cast<char>(((x + y) % 16) << 4 | (x * 3 + y) % 16);
  }
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  std::string data(size, '\0');
  compress(reinterpret_cast<Bytef*>(data.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
           static_cast<uLong>(rows.size()));
  data.resize(size);
  const std::string shortPalette = testsupport::PngOfKind(kWidth, kHeight, 4, 3, false).substr(0, 33) +
                                   testsupport::PngChunk("PLTE", std::string("\x10\x80\xF0\xF0\x80\x10", 6)) +
                                   testsupport::PngChunk("IDAT", data) + testsupport::PngChunk("IEND", "");
  platform::Image asItIs, trueColour;
  ASSERT_TRUE(platform::LoadImageBytes(shortPalette, asItIs));
  ASSERT_TRUE(platform::LoadImageBytesTrueColour(shortPalette, trueColour));
  const QImage whole = gateprobe::WholeFileRead(shortPalette, "png");
  EXPECT_EQ(gateprobe::Differences(asItIs, whole), 0);
  EXPECT_EQ(gateprobe::Differences(trueColour, whole), 0);
  int pastPalette = 0;
  for (int y = 0; y < asItIs.Height(); ++y)
    for (int x = 0; x < asItIs.Width(); ++x) pastPalette += asItIs.GetIndex(x, y) >= 2;
  EXPECT_EQ(pastPalette, 0) << "indices past the palette, kept as they stand";
}

}  // namespace
