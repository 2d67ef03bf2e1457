// What reading a picture holds at its peak, as the kernel counts the
// process's memory (the codec's pictures, tables and copies, not only
// ours), is within what the gate admitted for it: the figure the page's
// room and the free-memory check are charged. Honest pictures of the forms
// whose decoding holds more than the picture: a GIF whose first frame is
// marked to be restored once shown (for which the codec would keep a copy
// of the screen beside it), a progressive JPEG (every block's coefficients
// until its last scan; for a grey one, given back before ours is made but
// kept by the heap), a JPEG of many comments or much EXIF (which the codec
// keeps, the comments as texts too), a run-length BMP (decoded into the
// codec's own form, cleared first), and the plain forms beside them. The
// heap keeps freed memory for the next page, as it does once the program
// has started its 3D side.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/process/Memory.h"
#include "support/HonestPictures.h"
#include "support/PictureFiles.h"
#include "support/ResidentPeak.h"
#include "support/TempDir.h"

namespace {

using testsupport::BmpForm;
using testsupport::GifForm;
using testsupport::JpegForm;
using testsupport::PngForm;

struct PeakCase {
  const char* name;
  std::function<bool(const std::string&, int, int)> write;
  int width, height;
};

// A JPEG of that size with `count` markers of 64 KB of that kind.
bool WriteJpegWithMarkers(const std::string& path, int width, int height, int marker, int count) {
  if (!testsupport::WriteHonestJpeg(path, width, height, {})) return false;
  testsupport::WriteText(path, testsupport::JpegWithMarkers(testsupport::ReadText(path), marker, count, 65533));
  return true;
}

// The bytes of the picture the case writes at that size.
std::string Written(const PeakCase& c, const testsupport::TempDir& dir, int width, int height) {
  const std::string path = dir / "picture";
  return c.write(path, width, height) ? testsupport::ReadText(path) : std::string();
}

TEST(PictureDecodePeak, WhatAReadHoldsAtItsPeakIsWithinWhatTheGateAdmitted) {
  if (!testsupport::kResidentPeakIsTheProgramsOwn) GTEST_SKIP() << "the sanitizer's memory counts too";
  platform::KeepFreedHeapMemory(std::size_t{64} << 20);
  // Beyond the admitted bytes: the pages of the codec's code and stacks
  // first touched, and the kernel's rounding.
  constexpr std::int64_t kSlack = std::int64_t{8} << 20;
  using namespace testsupport;
  const PeakCase cases[] = {
      {"GIF whose first frame is to be restored once shown",
       [](const std::string& p, int w, int h) { return WriteHonestGif(p, w, h, GifForm{false, false, false, true}); },
       3000, 3000},
      {"GIF", [](const std::string& p, int w, int h) { return WriteHonestGif(p, w, h, GifForm{}); }, 3000, 3000},
      {"progressive JPEG 4:4:4",
       [](const std::string& p, int w, int h) { return WriteHonestJpeg(p, w, h, JpegForm{false, true, false, 1}); },
       4000, 3000},
      {"progressive JPEG 4:2:0",
       [](const std::string& p, int w, int h) { return WriteHonestJpeg(p, w, h, JpegForm{false, true}); }, 4000, 3000},
      {"progressive grey JPEG",
       [](const std::string& p, int w, int h) { return WriteHonestJpeg(p, w, h, JpegForm{true, true}); }, 4000, 3000},
      {"JPEG of 4 MB of comments",
       [](const std::string& p, int w, int h) { return WriteJpegWithMarkers(p, w, h, 0xFE, 64); }, 640, 480},
      {"JPEG of 8 MB of EXIF",
       [](const std::string& p, int w, int h) { return WriteJpegWithMarkers(p, w, h, 0xE1, 128); }, 640, 480},
      {"BMP 8-bit runs skipping pixels",
       [](const std::string& p, int w, int h) { return WriteHonestBmp(p, w, h, BmpForm{8, true, false, 40, true}); },
       4000, 3000},
      {"PNG RGB", [](const std::string& p, int w, int h) { return WriteHonestPng(p, w, h, PngForm{}); }, 4000, 3000},
  };
  const TempDir dir;
  for (const PeakCase& c : cases) {
    const std::string bytes = Written(c, dir, c.width, c.height);
    ASSERT_FALSE(bytes.empty()) << c.name;
    for (const bool trueColour : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (trueColour ? " read as 32 bits" : " read as it is"));
      const auto read = [trueColour](const std::string& picture, platform::Image& out) {
        return trueColour ? platform::LoadImageBytesTrueColour(picture, out, nullptr, nullptr, platform::kMaxImageBytes)
                          : platform::LoadImageBytes(picture, out, nullptr, nullptr, platform::kMaxImageBytes);
      };
      {
        // The codec's plugin loaded and its first-use state made first.
        platform::Image small;
        ASSERT_TRUE(read(Written(c, dir, 16, 16), small));
      }
      platform::Image image;
      const ResidentRise rise;
      ASSERT_TRUE(rise.Started()) << "the kernel's peak starts again from here";
      const std::int64_t before = platform::ImageBytesAdmitted();
      ASSERT_TRUE(read(bytes, image));
      const std::int64_t admitted = platform::ImageBytesAdmitted() - before;
      EXPECT_LE(rise.Bytes(), admitted + kSlack) << "admitted " << (admitted >> 20) << " MiB";
    }
  }
}

}  // namespace
