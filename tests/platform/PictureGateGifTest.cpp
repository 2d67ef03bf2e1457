// A GIF decodes onto its screen: the gate counts the pixels the first
// frame's codes spell as a decoder spells them (each table entry one pixel
// longer than the string before it, codes widening with the table), and
// judges the screen by what that frame, the one decoded, covers of it:
// clipped to the screen on every side. The later frames are never decoded
// and buy no screen. The first frame must be spelt whole; the screen may
// hold kFreeCanvasPixels of canvas beyond what it covers. Honest pictures
// read; the lying files found in the wild (a few kilobytes declaring
// screens of 5600 x 5600 and 16000 x 16000, or a tiny first frame and a
// later one spelling the whole screen cheaply) are refused before any
// pixel is allocated: as damaged where the first frame's codes spell less
// than it, past the free canvas (naming it) where it covers too little of
// the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "PictureGateProbe.h"
#include "PictureRefusal.h"
#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/pictures/detail/EncodedPicture.h"
#include "support/PictureFiles.h"
#include "support/ResidentPeak.h"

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
    ImageReadFailure refused;
    int frames;
  };
  constexpr auto kRead = ImageReadFailure::kNone, kPastCanvas = ImageReadFailure::kPastCanvas,
                 kDamaged = ImageReadFailure::kUnreadable;
  using testsupport::GifOfRawFrames;
  const Case cases[] = {
      {"an optimised animation", testsupport::OptimisedGifAnimation(), kRead, 4},
      {"a small picture on a large screen", testsupport::GifOnScreen(1600, 1200, {{700, 500, 100, 80, 2}}), kRead, 1},
      {"one pixel on the largest free screen", testsupport::GifOnScreen(most, most, {{0, 0, 1, 1, 1}}), kRead, 1},
      {"one pixel on a screen just past it", testsupport::GifOnScreen(most + 1, most + 1, {{0, 0, 1, 1, 1}}),
       kPastCanvas, 1},
      {"one pixel on 23000 x 23000", testsupport::GifOnScreen(23000, 23000, {{0, 0, 1, 1, 1}}), kPastCanvas, 1},
      {"a first frame covering half a screen past the free canvas",
       testsupport::GifOnScreen(most + 1, most + 1, {{0, 0, most + 1, most / 2, 1}, {0, most / 2, most + 1, most / 2 + 1, 2}}),
       kRead, 2},
      {"a first frame covering the screen, later ones parts of it",
       GifOfRawFrames(4000, 4000, {Zeros(0, 0, 4000, 4000), Zeros(0, 0, 2000, 2000), Zeros(2000, 2000, 2000, 2000)}),
       kRead, 3},
      // 12 million pixels of canvas beside the first tile's 4 million: the
      // tiles after it are never shown.
      {"four tiles covering 4000 x 4000, the first a quarter",
       GifOfRawFrames(4000, 4000, {Zeros(0, 0, 2000, 2000), Zeros(2000, 0, 2000, 2000), Zeros(0, 2000, 2000, 2000),
                                   Zeros(2000, 2000, 2000, 2000)}),
       kPastCanvas, 4},
      // 4000 x 4000 spelt from (3000, 0): 1000 x 4000 of it on the screen,
      // 12 million pixels of canvas; unclipped it would cover the screen.
      {"a first frame reaching past the screen's right edge only",
       GifOfRawFrames(4000, 4000, {Zeros(3000, 0, 4000, 4000)}), kPastCanvas, 1},
      {"a first frame reaching past the screen's bottom edge only",
       GifOfRawFrames(4000, 4000, {Zeros(0, 3000, 4000, 4000)}), kPastCanvas, 1},
      {"a first frame reaching past both", GifOfRawFrames(4000, 4000, {Zeros(3000, 3000, 3000, 3000)}), kPastCanvas, 1},
      {"a first frame just within the free canvas past the right edge",
       GifOfRawFrames(4000, 4000, {Zeros(2000, 0, 4000, 4000)}), kRead, 1},
      // The lying files of the wild: one pixel shown, then a frame spelling
      // the whole screen cheaply, or frames elsewhere.
      {"one pixel, then a frame spelling the whole 5600 x 5600 screen", testsupport::PixelThenScreenGif(5600),
       kPastCanvas, 2},
      {"one pixel, then three frames over the same place",
       GifOfRawFrames(4000, 4000, {OnePixel(), Zeros(0, 0, 2500, 2500), Zeros(0, 0, 2500, 2500), Zeros(0, 0, 2500, 2500)}),
       kPastCanvas, 4},
      {"a first frame spelt short",
       GifOfRawFrames(4000, 4000, {Zeros(0, 0, 4000, 4000, 4000 * 3999), Zeros(0, 0, 4000, 4000)}), kDamaged, 2},
      {"four overlapping frames of zero bytes on 5600 x 5600", testsupport::OverlappingZeroFramesGif(5600, 4),
       kPastCanvas, 5},
      {"31 overlapping frames of zero bytes on 16000 x 16000", testsupport::OverlappingZeroFramesGif(16000, 31),
       kPastCanvas, 32},
      {"frames at (60000, 60000), far off a 5600 x 5600 screen", testsupport::FarFramesGif(5600, 4), kPastCanvas, 5},
      {"one 16000 x 16000 frame of 34 KB of zero bytes", testsupport::FullScreenZeroGif(16000, 34 << 10), kDamaged, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Gate(c.bytes).frames, c.frames);
    const Read read = ReadBytes(c.bytes);
    if (c.refused == kRead) {
      EXPECT_TRUE(read.read) << read.error;
    } else {
      gateprobe::ExpectRefused(read, c.refused);
    }
  }
}

// The first frame's disposal is taken from the last control block before
// it, whatever its size byte says, as the codec takes it (its flags are the
// block's first byte; its delay and transparent colour, which nothing here
// is charged for, come after): a frame marked to be restored once shown
// reaches the codec marked to stay however short its block, so decoding
// holds no copy of it, and the picture reads as it shows. An empty block
// has no flags of its own (the codec would read whatever it read last in
// their place): damaged. An application block whose first sub-block is
// empty is walked as the codec walks it, its next byte the size of the
// sub-block after.
TEST(PictureGateGif, TakesTheFirstFramesDisposalFromItsLastControlBlockWhateverItsSize) {
  if (!testsupport::kResidentPeakIsTheProgramsOwn) GTEST_SKIP() << "the sanitizer's memory counts too";
  using testsupport::GifControlBlock;
  constexpr int kSide = 2500;  // a copy of the frame would be 25 MB, past the slack below
  constexpr int kRestore = 3 << 2, kKeep = 0;
  // Beyond the admitted bytes: the pages of the codec's code first touched,
  // and the kernel's rounding.
  constexpr std::int64_t kSlack = std::int64_t{8} << 20;
  struct Case {
    const char* name;
    std::string before;  // the blocks before the first frame
    bool read;
  };
  const Case cases[] = {
      {"a 4-byte block, as writers write it", GifControlBlock(4, kRestore), true},
      {"a 1-byte block", GifControlBlock(1, kRestore), true},
      {"a 2-byte block", GifControlBlock(2, kRestore), true},
      {"a 3-byte block", GifControlBlock(3, kRestore), true},
      {"a 4-byte block keeping it, then a 1-byte block", GifControlBlock(4, kKeep) + GifControlBlock(1, kRestore),
       true},
      {"a 1-byte block, then a 4-byte block keeping it", GifControlBlock(1, kRestore) + GifControlBlock(4, kKeep),
       true},
      {"an application block whose first sub-block is empty, then a 1-byte block",
       std::string("\x21\xFF\x00\x03" "abc\x00", 8) + GifControlBlock(1, kRestore), true},
      {"an empty block after a 4-byte one", GifControlBlock(4, kRestore) + GifControlBlock(0, 0), false},
  };
  const auto gif = [](const std::string& before, int side) {
    return testsupport::GifOfRawFrames(side, side, {{0, 0, side, side, 2, testsupport::GifZeroCodes(std::int64_t{side} * side),
                                                     false, before}});
  };
  // The codec's plugin loaded and its first-use state made first.
  ASSERT_TRUE(ReadBytes(gif(GifControlBlock(1, kRestore), 16)).read);
  platform::Image shown;
  ASSERT_TRUE(platform::LoadImageBytes(gif("", kSide), shown, nullptr, nullptr, platform::kMaxImageBytes));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = gif(c.before, kSide);
    platform::Image image;
    std::string error;
    const testsupport::ResidentRise rise;
    ASSERT_TRUE(rise.Started()) << "the kernel's peak starts again from here";
    const std::int64_t before = platform::ImageBytesAdmitted();
    EXPECT_EQ(platform::LoadImageBytes(bytes, image, &error, nullptr, platform::kMaxImageBytes), c.read) << error;
    const std::int64_t admitted = platform::ImageBytesAdmitted() - before;
    if (!c.read) {
      EXPECT_NE(error.find("is damaged"), std::string::npos) << error;
      EXPECT_EQ(admitted, 0);
      continue;
    }
    EXPECT_LE(rise.Bytes(), admitted + kSlack) << "admitted " << (admitted >> 20) << " MiB";
    ASSERT_EQ(image.Height(), shown.Height());
    ASSERT_EQ(image.Pitch(), shown.Pitch());
    EXPECT_EQ(std::memcmp(image.Bits(), shown.Bits(), static_cast<std::size_t>(image.Pitch()) * image.Height()), 0)
        << "the frame reads as it shows";
  }
}

// A control block shorter than four bytes reaches the codec in a defined
// form, the bytes it lacks zero: never with bytes another block left in the
// codec's hands. A frame of colour 1 after an application block whose
// fourth byte is 1 and a 1-byte control block marking a transparent colour:
// colour 0 is transparent, the frame shows whole (the codec once took
// colour 1 from the application block, and the frame read clear). Codes
// wider than a pixel's 8 bits spell indices the codec would cut: damaged.
TEST(PictureGateGif, AShortControlBlockIsGivenWithTheBytesItLacksZero) {
  const std::string application("\x21\xFF\x0B" "ABC\x01" "DEFGHIJ\x03\x01\x00\x00\x00", 19);
  std::string gif = testsupport::GifOnScreen(40, 30, {{0, 0, 40, 30, 1}});
  gif.insert(13 + 12, application + testsupport::GifControlBlock(1, 1));
  platform::Image image;
  std::string error;
  ASSERT_TRUE(platform::LoadImageBytesTrueColour(gif, image, &error)) << error;
  int clear = 0;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) clear += image.GetBgra(x, y).a == 0;
  EXPECT_EQ(clear, 0) << "pixels of colour 1 read clear";
  EXPECT_EQ(image.GetBgra(0, 0).r, 0xFF);

  const std::string wide = testsupport::GifOfRawFrames(40, 30, {{0, 0, 40, 30, 9, std::string(40, '\0')}});
  const Read read = ReadBytes(wide);
  EXPECT_FALSE(read.read);
  EXPECT_NE(read.error.find("codes are wider than its pixels"), std::string::npos) << read.error;
  EXPECT_EQ(read.admitted, 0);
}

// A comment of a million sub-blocks of one byte before the first frame is
// more than the walk takes: the file may be whole, and is refused naming
// the bound, never as a file that holds no picture.
TEST(PictureGateGif, MoreBlocksThanTheWalkTakesAreRefusedNamingTheBound) {
  const std::string gif = testsupport::GifOnScreen(40, 30, {{0, 0, 40, 30, 2}});
  ASSERT_TRUE(ReadBytes(gif).read);
  gateprobe::ExpectRefused(ReadBytes(testsupport::GifWithCommentOfSubBlocks(gif, (1 << 20) + 1)),
                           ImageReadFailure::kPastParts);
}

}  // namespace
