// A GIF decodes onto its screen: the gate counts the pixels the first
// frame's codes spell as a decoder spells them (each table entry one pixel
// longer than the string before it, codes widening with the table), and
// judges the screen by what that frame, the one decoded, covers of it:
// clipped to the screen on every side. The later frames are never decoded
// and buy no screen. The first frame must be spelt whole; the screen may
// hold kFreeCanvasPixels of canvas beyond what it covers. Honest pictures
// read; the lying files found in the wild (a few kilobytes declaring
// screens of 5600 x 5600 and 16000 x 16000, or a tiny first frame and a
// later one spelling the whole screen cheaply) are refused as damaged
// before any pixel is allocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "PictureGateProbe.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/pictures/detail/EncodedPicture.h"
#include "support/PictureFiles.h"

namespace {

using gateprobe::Gate;
using gateprobe::Read;
using gateprobe::ReadBytes;
using platform::ImageReadFailure;
using testsupport::GifRawFrame;

// A frame of colour 0 of that place and size, its codes honest (GifZeroCodes)
// and spelling `spelled` pixels of it (all of them unless told).
GifRawFrame Zeros(int left, int top, int width, int height, std::int64_t spelled = -1) {
  return {left, top, width, height, 2,
          testsupport::GifZeroCodes(spelled < 0 ? std::int64_t{width} * height : spelled)};
}
GifRawFrame OnePixel() { return Zeros(0, 0, 1, 1); }

// The code streams of honest frames spell exactly their pixels, however
// long (clear codes and all), and the gate counts them so: one pixel short
// of a judged picture is damaged.
TEST(PictureGateGif, CountsThePixelsAFramesCodesSpell) {
  struct Case {
    const char* name;
    std::int64_t spelled;
    bool read;
  };
  constexpr int kSide = 3000;  // judged: past 4 MiB as 32-bit pixels
  const Case cases[] = {
      {"every pixel", std::int64_t{kSide} * kSide, true},
      {"one pixel short", std::int64_t{kSide} * kSide - 1, false},
      {"half", std::int64_t{kSide} * kSide / 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string gif = testsupport::GifOfRawFrames(kSide, kSide, {Zeros(0, 0, kSide, kSide, c.spelled)});
    const Read read = ReadBytes(gif);
    EXPECT_EQ(read.read, c.read) << read.error;
    if (c.read) continue;
    EXPECT_EQ(read.failure, ImageReadFailure::kUnreadable);
    EXPECT_NE(read.error.find("is damaged"), std::string::npos) << read.error;
    EXPECT_EQ(read.admitted, 0);
  }
}

TEST(PictureGateGif, JudgesTheScreenByWhatItsFirstFrameCovers) {
  const int most = 2896;  // 2896 x 2896 is the largest square within the free canvas
  ASSERT_LE(std::int64_t{most} * most, platform::detail::kFreeCanvasPixels);
  ASSERT_GT(std::int64_t{most + 1} * (most + 1), platform::detail::kFreeCanvasPixels);
  struct Case {
    const char* name;
    std::string bytes;
    bool read;
    int frames;
  };
  using testsupport::GifOfRawFrames;
  const Case cases[] = {
      {"an optimised animation", testsupport::OptimisedGifAnimation(), true, 4},
      {"a small picture on a large screen", testsupport::GifOnScreen(1600, 1200, {{700, 500, 100, 80, 2}}), true, 1},
      {"one pixel on the largest free screen", testsupport::GifOnScreen(most, most, {{0, 0, 1, 1, 1}}), true, 1},
      {"one pixel on a screen just past it", testsupport::GifOnScreen(most + 1, most + 1, {{0, 0, 1, 1, 1}}), false, 1},
      {"one pixel on 23000 x 23000", testsupport::GifOnScreen(23000, 23000, {{0, 0, 1, 1, 1}}), false, 1},
      {"a first frame covering half a screen past the free canvas",
       testsupport::GifOnScreen(most + 1, most + 1, {{0, 0, most + 1, most / 2, 1}, {0, most / 2, most + 1, most / 2 + 1, 2}}),
       true, 2},
      {"a first frame covering the screen, later ones parts of it",
       GifOfRawFrames(4000, 4000, {Zeros(0, 0, 4000, 4000), Zeros(0, 0, 2000, 2000), Zeros(2000, 2000, 2000, 2000)}),
       true, 3},
      // 12 million pixels of canvas beside the first tile's 4 million: the
      // tiles after it are never shown.
      {"four tiles covering 4000 x 4000, the first a quarter",
       GifOfRawFrames(4000, 4000, {Zeros(0, 0, 2000, 2000), Zeros(2000, 0, 2000, 2000), Zeros(0, 2000, 2000, 2000),
                                   Zeros(2000, 2000, 2000, 2000)}),
       false, 4},
      // 4000 x 4000 spelt from (3000, 0): 1000 x 4000 of it on the screen,
      // 12 million pixels of canvas; unclipped it would cover the screen.
      {"a first frame reaching past the screen's right edge only",
       GifOfRawFrames(4000, 4000, {Zeros(3000, 0, 4000, 4000)}), false, 1},
      {"a first frame reaching past the screen's bottom edge only",
       GifOfRawFrames(4000, 4000, {Zeros(0, 3000, 4000, 4000)}), false, 1},
      {"a first frame reaching past both", GifOfRawFrames(4000, 4000, {Zeros(3000, 3000, 3000, 3000)}), false, 1},
      {"a first frame just within the free canvas past the right edge",
       GifOfRawFrames(4000, 4000, {Zeros(2000, 0, 4000, 4000)}), true, 1},
      // The lying files of the wild: one pixel shown, then a frame spelling
      // the whole screen cheaply, or frames elsewhere.
      {"one pixel, then a frame spelling the whole 5600 x 5600 screen", testsupport::PixelThenScreenGif(5600), false,
       2},
      {"one pixel, then three frames over the same place",
       GifOfRawFrames(4000, 4000, {OnePixel(), Zeros(0, 0, 2500, 2500), Zeros(0, 0, 2500, 2500), Zeros(0, 0, 2500, 2500)}),
       false, 4},
      {"a first frame spelt short",
       GifOfRawFrames(4000, 4000, {Zeros(0, 0, 4000, 4000, 4000 * 3999), Zeros(0, 0, 4000, 4000)}), false, 2},
      {"four overlapping frames of zero bytes on 5600 x 5600", testsupport::OverlappingZeroFramesGif(5600, 4), false, 5},
      {"31 overlapping frames of zero bytes on 16000 x 16000", testsupport::OverlappingZeroFramesGif(16000, 31), false,
       32},
      {"frames at (60000, 60000), far off a 5600 x 5600 screen", testsupport::FarFramesGif(5600, 4), false, 5},
      {"one 16000 x 16000 frame of 34 KB of zero bytes", testsupport::FullScreenZeroGif(16000, 34 << 10), false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Gate(c.bytes).frames, c.frames);
    const Read read = ReadBytes(c.bytes);
    EXPECT_EQ(read.read, c.read) << read.error;
    if (!c.read) {
      EXPECT_EQ(read.failure, ImageReadFailure::kUnreadable);
      EXPECT_NE(read.error.find("is damaged"), std::string::npos) << read.error;
      EXPECT_EQ(read.admitted, 0);
    }
  }
}

}  // namespace
