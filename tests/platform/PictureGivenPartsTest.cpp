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

using gateprobe::Differences;
using gateprobe::Gate;
using gateprobe::Given;
using gateprobe::WholeFileRead;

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
  }
  // A PNG of nothing but what draws is given as it reads whole.
  EXPECT_EQ(gateprobe::CodecPicture(Given(palettePng), "png"), gateprobe::CodecPicture(palettePng, "png"));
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

namespace {

// Whether no pixel of the picture read is clear, and each shows `colour`
// (where given) from column `fromX` on.
void ExpectOpaque(const std::string& bytes, int fromX, const platform::Bgra* colour) {
  platform::Image image;
  std::string error;
  ASSERT_TRUE(platform::LoadImageBytesTrueColour(bytes, image, &error)) << error;
  int clear = 0, other = 0;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = fromX; x < image.Width(); ++x) {
      const platform::Bgra got = image.GetBgra(x, y);
      clear += image.HasAlpha() && got.a == 0;
      other += colour != nullptr && (got.r != colour->r || got.g != colour->g || got.b != colour->b);
    }
  EXPECT_EQ(clear, 0) << "pixels read clear";
  EXPECT_EQ(other, 0) << "pixels of another colour";
}

void ExpectAsTheWholeFileReads(const std::string& bytes) {
  platform::Image ours;
  std::string error;
  ASSERT_TRUE(platform::LoadImageBytesTrueColour(bytes, ours, &error)) << error;
  EXPECT_EQ(Differences(ours, WholeFileRead(bytes, "jpeg")), 0);
}

void ExpectRefused(const std::string& bytes, const char* why) {
  const gateprobe::Read read = gateprobe::ReadBytes(bytes);
  EXPECT_FALSE(read.read);
  EXPECT_EQ(read.failure, platform::ImageReadFailure::kUnreadable);
  EXPECT_NE(read.error.find(why), std::string::npos) << read.error;
  EXPECT_EQ(read.admitted, 0);
}

}  // namespace

// Each rule of the walk on a file that shows it: a fill byte before a table
// is no byte of the table; the last Adobe marker's transform is the one the
// codec reads; a GIF table is filled out unless its first entry is the
// transparent colour (decided by that colour, not the delay beside it); a
// short control block's missing bytes are zero, never the bytes after it; a
// 16-bit colour PNG's transparency is the first that fits before its data;
// the marker kept for extensions (0xC8) is no frame taken; and a JPEG's
// tables, however many, cost the gate what the set its scan decodes by
// costs.
TEST(PictureGivenParts, EachRuleOfTheWalkHoldsOnAFileThatShowsIt) {
  testsupport::TempDir dir;
  testsupport::JpegForm form{false, true, false, 2, testsupport::JpegForm::Stored::kYcck};
  const std::string ycck = HonestFile(dir, "ycck.jpg", [&](const std::string& path) {
    return testsupport::WriteHonestJpeg(path, 37, 23, form);
  });
  const std::string photo = testsupport::LibjpegPhoto(64, 48, false, false);
  // Four colours: black, white, and two others; a frame of one index.
  const auto gif = [](int left, int index, const std::string& before) {
    std::string bytes = testsupport::GifOnScreen(40, 30, {{left, 0, 40 - left, 30, index}});
    return bytes.insert(13 + 12, before);
  };
  const std::string wide = testsupport::PngOfKind(37, 23, 16, 2, false);  // every pixel black
  const std::string black(6, '\0'), grey(6, '\x01');
  const std::size_t wideData = wide.find("IDAT") - 4, wideEnd = wide.size() - 12;
  using testsupport::PngChunk;
  // A segment as long as one may be of quantisation tables 0.
  const std::string dqt = [] {
    std::string tables;
    while (tables.size() + 65 <= 65533) tables += std::string(1, '\0') + std::string(64, '\x01');
    const std::size_t length = 2 + tables.size();
    return std::string{'\xFF', '\xDB', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF)} + tables;
  }();
  std::string manyTables = photo;
  for (int i = 0; i < 32; ++i) manyTables.insert(2, dqt);  // 2 MiB of them, before the picture's own
  const platform::Bgra firstEntry{0, 0, 0, 255}, white{255, 255, 255, 255};
  struct Case {
    const char* name;
    std::string bytes;
    std::function<void(const std::string&)> expect;
  };
  const Case cases[] = {
      {"a fill byte before a YCCK JPEG's Huffman table", std::string(ycck).insert(ycck.find("\xFF\xC4"), "\xFF"),
       ExpectAsTheWholeFileReads},
      {"two Adobe markers, the last naming YCCK",
       std::string(ycck).insert(2, std::string("\xFF\xEE\x00\x0E" "Adobe\x00\x64\x00\x00\x00\x00\x00", 16)),
       ExpectAsTheWholeFileReads},
      {"a GIF of transparent colour 1, no delay, indices past its table",
       gif(0, 5, std::string("\x21\xF9\x04\x01\x00\x00\x01\x00", 8)),
       [&](const std::string& b) { ExpectOpaque(b, 0, &firstEntry); }},
      {"a 1-byte control block marking a transparent colour before a frame at x = 1",
       gif(1, 1, testsupport::GifControlBlock(1, 1)), [&](const std::string& b) { ExpectOpaque(b, 1, &white); }},
      {"a 16-bit colour PNG's transparency after its data",
       std::string(wide).insert(wideEnd, PngChunk("tRNS", black)),
       [](const std::string& b) { ExpectOpaque(b, 0, nullptr); }},
      {"a 16-bit colour PNG's two transparencies, the first naming no pixel",
       std::string(wide).insert(wideData, PngChunk("tRNS", grey) + PngChunk("tRNS", black)),
       [](const std::string& b) { ExpectOpaque(b, 0, nullptr); }},
      {"a JPEG holding a segment of the marker kept for extensions",
       std::string(photo).insert(2, std::string("\xFF\xC8\x00\x04xx", 6)),
       [](const std::string& b) { ExpectRefused(b, "no picture this program reads"); }},
      {"a JPEG of 2 MiB of tables", manyTables,
       [](const std::string& b) {
         ExpectAsTheWholeFileReads(b);
         EXPECT_LT(Gate(b).ownBytes.size(), std::size_t{2048}) << "the tables kept for the codec";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.expect(c.bytes);
  }
  // The transparency these files would take wrongly does clear every pixel.
  const gateprobe::Read cleared = gateprobe::ReadBytes(std::string(wide).insert(wideData, PngChunk("tRNS", black)));
  EXPECT_TRUE(cleared.read && cleared.alpha);
}

namespace {

// A JPEG of any number of tables before its scans (48,000 of the least of
// each kind, which the picture's own then replace) reads as the picture
// without them, and the gate keeps for it the tables its scans decode by
// and no more (a restart interval of 0 named once), all of it charged to
// the read.
TEST(PictureGivenParts, AJpegOfAnyNumberOfTablesKeepsTheSetItsScansDecodeBy) {
  constexpr int kCount = 48000;
  const auto kept = [](const platform::detail::EncodedPicture& picture) {
    return static_cast<std::int64_t>(picture.ownBytes.size() + picture.parts.size() * sizeof(platform::detail::CodecPart));
  };
  for (const bool progressive : {false, true}) {
    const std::string plain = testsupport::LibjpegPhoto(64, 48, progressive, false);
    platform::Image plainImage;
    ASSERT_TRUE(platform::LoadImageBytesTrueColour(plain, plainImage));
    const std::int64_t plainKept = kept(Gate(plain));
    for (const int marker : {0xDB, 0xC4, 0xCC, 0xDD}) {
      SCOPED_TRACE(std::string(progressive ? "progressive" : "baseline") + ", tables of marker " +
                   std::to_string(marker));
      const std::string bytes = testsupport::JpegWithTables(plain, marker, kCount);
      const gateprobe::Read read = gateprobe::ReadBytes(bytes);
      ASSERT_TRUE(read.read) << read.error;
      platform::Image image;
      ASSERT_TRUE(platform::LoadImageBytesTrueColour(bytes, image));
      EXPECT_TRUE(gateprobe::Rgba(image) == gateprobe::Rgba(plainImage));
      const std::int64_t held = kept(Gate(bytes));
      EXPECT_LE(held, plainKept + 6) << "bytes the gate keeps";
      EXPECT_GE(read.admitted, held + static_cast<std::int64_t>(bytes.size()));
    }
  }
}

}  // namespace
