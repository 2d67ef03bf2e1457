// What a picture file carries beside its pixels never reaches the decoder:
// a PNG's texts (plain, compressed, international) and colour profile, a
// JPEG's comments, EXIF, colour profiles and other application markers, a
// GIF's comments, plain text and applications' blocks. Whatever their
// number and size (at the bounds a decoder holds them to and past them: a
// PNG decoder's 1,000 chunks and 8,000,000 bytes a text, the 1,024 markers
// and 16 MiB a JPEG was once held to), the file reads through every way in
// as the same picture without them, and within what that picture is
// charged: what the kernel counts of the read is within what the gate let
// through to decoding (the encoded bytes a way holds in memory among it,
// held once), never what the parts would make once inflated or kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PictureDoorSupport.h"
#include "platform/process/Memory.h"
#include "support/HonestPictures.h"
#include "support/PictureFiles.h"
#include "support/ResidentPeak.h"
#include "support/TempDir.h"

namespace {

using pagetest::Door;

struct PlainPicture {
  std::string bytes;
  const char* extension;
  const char* mime;
};

// Honest pictures of each format, of colours that differ pixel by pixel.
PlainPicture HonestPicture(const char* extension, const testsupport::TempDir& dir) {
  constexpr int kWidth = 64, kHeight = 48;
  const std::string path = dir / (std::string("honest.") + extension);
  const std::string kind = extension;
  const bool written = kind == "png"   ? testsupport::WriteHonestPng(path, kWidth, kHeight, {3, 8, true})
                       : kind == "jpg" ? testsupport::WriteHonestJpeg(path, kWidth, kHeight, {})
                                       : testsupport::WriteHonestGif(path, kWidth, kHeight, {false, true});
  EXPECT_TRUE(written);
  const char* mime = kind == "png" ? "image/png" : kind == "jpg" ? "image/jpeg" : "image/gif";
  return {testsupport::ReadText(path), extension, mime};
}

struct PartsCase {
  std::string name;
  const char* extension;
  // The honest picture with the parts put in.
  std::function<std::string(const std::string&)> carry;
};

std::vector<PartsCase> PartsCases() {
  using testsupport::GifWithBlocks;
  using testsupport::JpegWithMarkers;
  using testsupport::PngWithChunks;
  constexpr std::int64_t kTextBound = 8'000'000;  // what a PNG decoder inflates a text to, at most
  constexpr int kLongest = 65533;                 // a JPEG marker's bytes
  constexpr std::int64_t kSixteenMiB = std::int64_t{16} << 20;
  const auto png = [](const char* type, int count, std::int64_t each, bool after = false) {
    return [=](const std::string& p) { return PngWithChunks(p, type, count, each, after); };
  };
  const auto jpeg = [](int marker, int count, int each) {
    return [=](const std::string& j) { return JpegWithMarkers(j, marker, count, each); };
  };
  const auto gif = [](int label, int count, std::int64_t each) {
    return [=](const std::string& g) { return GifWithBlocks(g, label, count, each); };
  };
  return {
      {"PNG of 1,000 texts", "png", png("tEXt", 1000, 1000)},
      {"PNG of 1,001 texts after its data", "png", png("tEXt", 1001, 1000, true)},
      {"PNG of a text of 8 MB", "png", png("tEXt", 1, kTextBound)},
      {"PNG of a compressed text of 8,000,000 bytes", "png", png("zTXt", 1, kTextBound)},
      {"PNG of a compressed text of 8,000,001 bytes", "png", png("zTXt", 1, kTextBound + 1)},
      {"PNG of 10 compressed texts of 8 MB", "png", png("zTXt", 10, kTextBound)},
      {"PNG of 100 compressed texts of 8 MB (780 KB)", "png", png("zTXt", 100, kTextBound)},
      {"PNG of 100 compressed texts of 8 MB after its data", "png", png("zTXt", 100, kTextBound, true)},
      {"PNG of 1,001 compressed texts", "png", png("zTXt", 1001, 1000)},
      {"PNG of 100 international texts of 8 MB", "png", png("iTXt", 100, kTextBound)},
      {"PNG of a colour profile of 8 MB", "png", png("iCCP", 1, kTextBound)},
      {"PNG of 1,001 colour profiles", "png", png("iCCP", 1001, 1000)},
      {"JPEG of 1,024 comments", "jpg", jpeg(0xFE, 1024, 16)},
      {"JPEG of 1,025 comments", "jpg", jpeg(0xFE, 1025, 16)},
      {"JPEG of 1,024 comments of 16 KiB", "jpg", jpeg(0xFE, 1024, 16 << 10)},
      {"JPEG of 16 MiB of comments and one more", "jpg", jpeg(0xFE, kSixteenMiB / kLongest + 1, kLongest)},
      {"JPEG of 100,000 empty comments", "jpg", jpeg(0xFE, 100000, 0)},
      {"JPEG of 1,025 EXIF markers", "jpg", jpeg(0xE1, 1025, 16)},
      {"JPEG of 16 MiB of EXIF and one more", "jpg", jpeg(0xE1, kSixteenMiB / kLongest + 1, kLongest)},
      {"JPEG of 16 MiB of colour profiles and one more", "jpg", jpeg(0xE2, kSixteenMiB / kLongest + 1, kLongest)},
      {"JPEG of 16 MiB of another application's markers", "jpg", jpeg(0xED, kSixteenMiB / kLongest + 1, kLongest)},
      {"GIF of 1,000 comments", "gif", gif(0xFE, 1000, 16)},
      {"GIF of 100,000 comments", "gif", gif(0xFE, 100000, 16)},
      {"GIF of a comment of 16 MiB", "gif", gif(0xFE, 1, kSixteenMiB)},
      {"GIF of 100,000 blocks of plain text", "gif", gif(0x01, 100000, 16)},
      {"GIF of plain text of 16 MiB", "gif", gif(0x01, 1, kSixteenMiB)},
      {"GIF of 100,000 applications' blocks", "gif", gif(0xFF, 100000, 16)},
      {"GIF of an application's block of 16 MiB", "gif", gif(0xFF, 1, kSixteenMiB)},
  };
}

// What the kernel counts of a read beyond its charge: the counting's
// rounding, and a way's own small tables.
constexpr std::int64_t kSlack = std::int64_t{4} << 20;

TEST(PictureDroppedParts, EveryWayInReadsThePictureAloneWithinItsCharge) {
  testsupport::TempDir dir;
  for (const char* extension : {"png", "jpg", "gif"}) {
    const PlainPicture plain = HonestPicture(extension, dir);
    // Each way's reading of the picture without the parts, its plugins
    // loaded and its own first costs paid.
    std::vector<pagetest::Outcome> expected;
    for (const Door door : pagetest::kDoors) {
      expected.push_back(pagetest::TakeThrough(pagetest::PrepareDoor(door, plain.bytes, extension, plain.mime, dir)));
      ASSERT_TRUE(expected.back().read) << pagetest::DoorName(door);
    }
    for (const PartsCase& c : PartsCases()) {
      if (std::string(c.extension) != extension) continue;
      const std::string bytes = c.carry(plain.bytes);
      for (std::size_t k = 0; k < std::size(pagetest::kDoors); ++k) {
        const Door door = pagetest::kDoors[k];
        SCOPED_TRACE(c.name + " through the " + pagetest::DoorName(door));
        const pagetest::DoorInput input = pagetest::PrepareDoor(door, bytes, extension, plain.mime, dir);
        const testsupport::ResidentRise rise;
        const bool measured = testsupport::kResidentPeakIsTheProgramsOwn && rise.Started();
        const pagetest::Outcome got = pagetest::TakeThrough(input);
        ASSERT_TRUE(got.read) << "code " << got.code;
        EXPECT_TRUE(got.pixels == expected[k].pixels) << "another picture than without the parts";
        EXPECT_LE(got.admitted, expected[k].admitted + static_cast<std::int64_t>(bytes.size()))
            << "charged for what the parts hold";
        if (measured) {
          EXPECT_LE(rise.Bytes(), got.admitted + kSlack) << "bytes at the peak, for a file of " << bytes.size();
        }
      }
    }
  }
}

}  // namespace
