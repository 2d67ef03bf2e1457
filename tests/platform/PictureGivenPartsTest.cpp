// The codec is given only the parts of a picture file that make its pixels:
// the bytes it reads of a file carrying texts, comments, metadata, colour
// profiles, applications' blocks or later frames are the bytes it reads of
// the same file without them. What it is given reads as the codec reads
// the whole file where that file's meaning is plain: a JPEG's JFIF and
// Adobe markers, which change how its colours read, reach it; a PNG's
// chunks are taken as the codec takes them (the first transparency that
// fits, the first run of data), and one it cannot read damages the picture
// as it would the codec's reading.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PictureGateProbe.h"
#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"
#include "support/HonestPictures.h"
#include "support/PictureFiles.h"
#include "support/TempDir.h"

namespace {

using gateprobe::Gate;
using gateprobe::Given;

// The whole file as the codec reads it, as 32-bit pixels (null when it
// reads none).
QImage WholeFileRead(const std::string& bytes, const char* format) {
  const QImage image = gateprobe::CodecPicture(bytes, format);
  if (image.isNull()) return image;
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// Whether our reading has the codec's pixels and alpha: the count of
// pixels that differ, -1 for another size or alpha.
int Differences(const platform::Image& ours, const QImage& codec) {
  if (ours.Width() != codec.width() || ours.Height() != codec.height() || ours.HasAlpha() != codec.hasAlphaChannel())
    return -1;
  int differ = 0;
  for (int y = 0; y < codec.height(); ++y)
    for (int x = 0; x < codec.width(); ++x) {
      const QRgb want = codec.pixel(x, y);
      const platform::Bgra got = ours.GetBgra(x, y);
      differ += got.r != qRed(want) || got.g != qGreen(want) || got.b != qBlue(want) ||
                (codec.hasAlphaChannel() && got.a != qAlpha(want));
    }
  return differ;
}

std::string HonestFile(const testsupport::TempDir& dir, const std::string& name,
                       const std::function<bool(const std::string&)>& write) {
  const std::string path = dir / name;
  EXPECT_TRUE(write(path)) << name;
  return testsupport::ReadText(path);
}

TEST(PictureGivenParts, WhatMakesNoPixelsNeverReachesTheCodec) {
  testsupport::TempDir dir;
  using testsupport::GifWithBlocks;
  using testsupport::JpegWithMarkers;
  using testsupport::PngWithChunks;
  const std::string palettePng = testsupport::PngOfKind(37, 23, 8, 3, true);
  const std::string widePng = testsupport::PngOfKind(37, 23, 16, 2, true);  // its transparent colour ours
  const std::string jpeg = testsupport::LibjpegPhoto(64, 48, false, false);
  const std::string progressive = testsupport::LibjpegPhoto(64, 48, true, false);
  const std::string gif = testsupport::GifOnScreen(40, 30, {{0, 0, 40, 30, 2}}, true);
  struct Case {
    const char* name;
    std::string plain, carrying;
  };
  const Case cases[] = {
      {"PNG texts before its data", palettePng, PngWithChunks(palettePng, "tEXt", 3, 100)},
      {"PNG texts after its data", palettePng, PngWithChunks(palettePng, "tEXt", 3, 100, true)},
      {"PNG compressed texts", palettePng, PngWithChunks(palettePng, "zTXt", 2, 5000)},
      {"PNG international texts", palettePng, PngWithChunks(palettePng, "iTXt", 2, 5000, true)},
      {"PNG colour profile", palettePng, PngWithChunks(palettePng, "iCCP", 1, 5000)},
      {"PNG gamma, chromaticities, sRGB, time, resolution", palettePng,
       PngWithChunks(PngWithChunks(PngWithChunks(PngWithChunks(PngWithChunks(palettePng, "gAMA", 1, 4), "cHRM", 1, 32),
                                                 "sRGB", 1, 1),
                                   "tIME", 1, 7),
                     "pHYs", 1, 9)},
      {"PNG of 16-bit colour, texts around", widePng,
       PngWithChunks(PngWithChunks(widePng, "tEXt", 2, 10), "zTXt", 2, 100, true)},
      {"JPEG comments", jpeg, JpegWithMarkers(jpeg, 0xFE, 5, 1000)},
      {"JPEG EXIF", jpeg, JpegWithMarkers(jpeg, 0xE1, 2, 65533)},
      {"JPEG colour profile", jpeg, JpegWithMarkers(jpeg, 0xE2, 2, 1000)},
      {"JPEG another application's markers", jpeg, JpegWithMarkers(jpeg, 0xED, 3, 1000)},
      {"JPEG markers no decoder reads", jpeg,
       JpegWithMarkers(JpegWithMarkers(jpeg, 0xF1, 2, 100), 0x42, 2, 100)},
      {"progressive JPEG comments", progressive, JpegWithMarkers(progressive, 0xFE, 5, 1000)},
      {"GIF comments", gif, GifWithBlocks(gif, 0xFE, 5, 1000)},
      {"GIF plain text", gif, GifWithBlocks(gif, 0x01, 2, 1000)},
      {"GIF applications' blocks", gif, GifWithBlocks(gif, 0xFF, 2, 1000)},
      {"GIF later frames", gif,
       testsupport::GifOnScreen(40, 30, {{0, 0, 40, 30, 2}, {5, 5, 10, 10, 3}, {0, 0, 40, 30, 1}}, true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(Gate(c.carrying).damage.empty()) << Gate(c.carrying).damage;
    EXPECT_TRUE(Given(c.carrying) == Given(c.plain));
    EXPECT_LT(Given(c.carrying).size(), c.carrying.size());
  }
  // A PNG of nothing but what draws is given whole.
  EXPECT_TRUE(Given(palettePng) == palettePng);
}

// Both colour markers reach the codec: the Adobe marker's transform (RGB
// stored as it stands, CMYK as it stands or as YCCK) and the JFIF marker,
// which makes three components YCbCr whatever their ids. Each file reads
// as the codec reads it whole, with comments around the markers or not.
TEST(PictureGivenParts, AJpegsColourMarkersReachTheCodec) {
  using Stored = testsupport::JpegForm::Stored;
  testsupport::TempDir dir;
  const auto jpeg = [&dir](Stored stored) {
    testsupport::JpegForm form;
    form.stored = stored;
    return HonestFile(dir, "colours.jpg",
                      [&](const std::string& path) { return testsupport::WriteHonestJpeg(path, 37, 23, form); });
  };
  // The JFIF marker put in front of one of RGB ids: three components the
  // codec then reads as YCbCr.
  const std::string rgb = jpeg(Stored::kRgb);
  const std::string jfif("\xFF\xE0\x00\x10JFIF\x00\x01\x02\x00\x00\x01\x00\x01\x00\x00", 18);
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"YCbCr with a JFIF marker", jpeg(Stored::kYCbCr)},
      {"RGB with an Adobe marker", rgb},
      {"CMYK with an Adobe marker", jpeg(Stored::kCmyk)},
      {"YCCK with an Adobe marker", jpeg(Stored::kYcck)},
      {"YCCK, comments around its marker", testsupport::JpegWithMarkers(jpeg(Stored::kYcck), 0xFE, 3, 500)},
      {"RGB ids under a JFIF marker", std::string(rgb).insert(2, jfif)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage whole = WholeFileRead(c.bytes, "jpeg");
    ASSERT_FALSE(whole.isNull());
    platform::Image ours;
    std::string error;
    ASSERT_TRUE(platform::LoadImageBytesTrueColour(c.bytes, ours, &error)) << error;
    EXPECT_EQ(Differences(ours, whole), 0);
  }
  // The two ways of reading RGB ids differ: the JFIF marker is what decides.
  platform::Image plain, underJfif;
  ASSERT_TRUE(platform::LoadImageBytesTrueColour(rgb, plain));
  ASSERT_TRUE(platform::LoadImageBytesTrueColour(std::string(rgb).insert(2, jfif), underJfif));
  EXPECT_GT(Differences(underJfif, WholeFileRead(rgb, "jpeg")), 0);
}

// The PNG's own chunks as the codec takes them: a critical chunk it does
// not know, a second header or palette (wherever it lies), a palette
// picture without one, or a chunk whose name is no name damages the
// picture; the first transparency that fits its colour type before the
// data counts, others not; a colour picture's palette after the data, data
// after another chunk broke the first run, and anything after the end, are
// not the picture's.
TEST(PictureGivenParts, APngsChunksAreTakenAsTheCodecTakesThem) {
  const std::string grey = testsupport::PngOfKind(37, 23, 8, 0, false);
  const std::string palette = testsupport::PngOfKind(37, 23, 8, 3, false);
  const std::string colour = testsupport::PngOfKind(37, 23, 8, 2, false);
  const auto before = [](std::string png, const std::string& chunk) { return png.insert(33, chunk); };
  const auto at = [](std::string png, std::size_t from, const std::string& chunk) { return png.insert(from, chunk); };
  using testsupport::PngChunk;
  const auto& chunk = PngChunk;
  const std::size_t greyEnd = grey.size() - 12, paletteData = palette.find("IDAT") - 4;
  struct Case {
    const char* name;
    std::string bytes;
    bool damaged;
  };
  const Case cases[] = {
      {"a critical chunk it does not know", before(grey, chunk("ABCD", "x")), true},
      {"a critical chunk it does not know after the data", at(grey, greyEnd, chunk("ABCD", "x")), true},
      {"a chunk of no name", before(grey, chunk("a1b2", "x")), true},
      {"a second header", before(grey, chunk("IHDR", grey.substr(16, 13))), true},
      {"a second palette", at(palette, paletteData, chunk("PLTE", std::string(6, '\x7F'))), true},
      {"a second palette after the data", at(palette, palette.size() - 12, chunk("PLTE", std::string(6, '\x7F'))),
       true},
      {"a palette picture without its palette", std::string(palette).erase(palette.find("PLTE") - 4, 12 + 6), true},
      {"a transparent grey of a colour's length", before(grey, chunk("tRNS", std::string(6, '\0'))), false},
      {"a transparent grey after the data", at(grey, greyEnd, chunk("tRNS", std::string(2, '\0'))), false},
      {"two transparent greys, the first of the wrong length",
       before(before(grey, chunk("tRNS", std::string(2, '\0'))), chunk("tRNS", std::string(5, '\0'))), false},
      {"a palette after the data of a colour picture",
       at(colour, colour.size() - 12, chunk("PLTE", std::string(6, '\x7F'))), false},
      {"data after a text that broke the first run",
       at(grey, greyEnd, chunk("tEXt", "k") + chunk("IDAT", std::string(10, '\x01'))), false},
      {"a chunk after the end", grey + chunk("ABCD", "x"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::detail::EncodedPicture picture = Gate(c.bytes);
    EXPECT_EQ(!picture.damage.empty(), c.damaged) << picture.damage;
    if (c.damaged) {
      EXPECT_TRUE(WholeFileRead(c.bytes, "png").isNull()) << "the codec reads it whole";
      continue;
    }
    platform::Image ours;
    std::string error;
    ASSERT_TRUE(platform::LoadImageBytesTrueColour(c.bytes, ours, &error)) << error;
    EXPECT_EQ(Differences(ours, WholeFileRead(c.bytes, "png")), 0);
  }
}

}  // namespace
