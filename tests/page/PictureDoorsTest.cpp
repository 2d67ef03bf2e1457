// Every way a picture comes into the program passes the one gate: a file
// inserted (or dropped, from outside or from the library: the same
// command), another program's picture pasted, a page's picture member, a
// package's thumbnail, the library's file tab and a figure's texture. For
// every format, a lying file (a header declaring what its data cannot be,
// a container naming another size than its picture's, a format the program
// does not read) is refused through every door before anything is
// decoded, and an honest one of the formats the program reads is read
// through every door. The gate's count of what it let through to decoding
// holds each door's cost.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PictureDoorSupport.h"
#include "page/base/ResultCodes.h"
#include "page/commands/SComInp.h"
#include "page/model/SDoc.h"
#include "platform/pictures/Clipboard.h"
#include "platform/pictures/ImageCodec.h"
#include "support/PictureFiles.h"
#include "support/ResidentPeak.h"
#include "support/TempDir.h"

namespace {

struct PictureCase {
  std::string name;
  std::string bytes;
  const char* extension;  // the file's name ends so (a format the program does not read under ".png")
  const char* mime;       // another program's clipboard type for it
  bool honest;            // a picture of the four formats, as its header says
};

std::vector<PictureCase> Cases() {
  using namespace testsupport;
  const std::string bigInner = OneBitPng(5000, 5000), smallInner = OneBitPng(16, 16);
  return {
      {"PNG declaring 23170 x 23170 in 57 bytes", PngWithoutData(23170, 23170), "png", "image/png", false},
      {"PNG of 3000 x 3000, one bit a pixel", OneBitPng(3000, 3000), "png", "image/png", true},
      {"JPEG of 4000 x 4000 with 2000 empty scans", ProgressiveGreyJpeg(4000, 4000, 2000), "jpg", "image/jpeg", false},
      {"JPEG cut to 5 bytes", std::string("\xFF\xD8\xFF\xE0\x00", 5), "jpg", "image/jpeg", false},
      {"progressive JPEG", LibjpegPhoto(800, 600, true, false), "jpg", "image/jpeg", true},
      {"arithmetic JPEG declaring 16000 x 16000 in 104 bytes", ArithmeticGreyJpeg(16000, 16000), "jpg", "image/jpeg",
       false},
      {"arithmetic JPEG", LibjpegPhoto(1200, 1000, false, true), "jpg", "image/jpeg", true},
      {"GIF of one pixel on 23000 x 23000", GifOnScreen(23000, 23000, {{0, 0, 1, 1, 1}}), "gif", "image/gif", false},
      {"optimised GIF animation", OptimisedGifAnimation(), "gif", "image/gif", true},
      {"GIF of a small picture on a large screen", GifOnScreen(1600, 1200, {{700, 500, 100, 80, 2}}), "gif",
       "image/gif", true},
      {"GIF of four overlapping frames of zero bytes on 5600 x 5600", OverlappingZeroFramesGif(5600, 4), "gif",
       "image/gif", false},
      {"GIF of 31 overlapping frames of zero bytes on 16000 x 16000", OverlappingZeroFramesGif(16000, 31), "gif",
       "image/gif", false},
      {"GIF of frames at (60000, 60000), off its 5600 x 5600 screen", FarFramesGif(5600, 4), "gif", "image/gif", false},
      {"GIF of one 16000 x 16000 frame of 34 KB of zero bytes", FullScreenZeroGif(16000, 34 << 10), "gif", "image/gif",
       false},
      {"GIF of one pixel, then a frame spelling its 5600 x 5600 screen", PixelThenScreenGif(5600), "gif", "image/gif",
       false},
      {"BMP declaring 23000 x 23000 without rows", BmpWithoutRows(23000, 23000), "bmp", "image/bmp", false},
      {"run-length BMP of 23000 x 23000 ending at once", RunLengthBmpEndingAtOnce(23000, 23000), "bmp", "image/bmp",
       false},
      {"BMP", BmpOfKind(640, 480, 24, 40, false), "bmp", "image/bmp", true},
      {"icon naming 16 x 16 holding 5000 x 5000", IconHolding(bigInner, 16, false), "png", "image/x-icon", false},
      {"icon", IconHolding(smallInner, 16, false), "png", "image/x-icon", false},
      {"cursor naming 16 x 16 holding 5000 x 5000", IconHolding(bigInner, 16, true), "png", "image/x-win-bitmap",
       false},
      {"Mac icons", IcnsHolding(bigInner), "png", "image/x-icns", false},
      {"XBM declaring 5000 x 5000", Xbm(5000, 5000, false), "png", "image/x-xbitmap", false},
      {"XBM", Xbm(8, 8, true), "png", "image/x-xbitmap", false},
      {"SVG of 23000 x 23000", Svg(23000, 23000, false), "png", "image/svg+xml", false},
      {"PPM declaring 5000 x 5000", Ppm(5000, 5000, false, false), "png", "image/x-portable-pixmap", false},
      {"plain PPM declaring 5000 x 5000", Ppm(5000, 5000, true, false), "png", "image/x-portable-pixmap", false},
      {"PPM", Ppm(4, 4, false, true), "png", "image/x-portable-pixmap", false},
      {"TIFF declaring 5000 x 5000", Tiff(5000, 5000, false), "png", "image/tiff", false},
  };
}

using pagetest::Door;
using pagetest::DoorName;
using pagetest::kDoors;
using pagetest::Outcome;

Outcome ThroughDoor(Door door, const PictureCase& c, const testsupport::TempDir& dir) {
  return pagetest::TakeThrough(pagetest::PrepareDoor(door, c.bytes, c.extension, c.mime, dir));
}

TEST(PictureDoors, EveryDoorRefusesLyingPicturesUndecodedAndReadsHonestOnes) {
  testsupport::TempDir dir;
  for (const PictureCase& c : Cases()) {
    for (const Door door : kDoors) {
      SCOPED_TRACE(c.name + " through the " + DoorName(door));
      const Outcome got = ThroughDoor(door, c, dir);
      EXPECT_EQ(got.read, c.honest) << "code " << got.code;
      if (door == Door::kPageMember) {
        EXPECT_EQ(got.code, 0) << "the page opens, its picture read or kept as stored";
        EXPECT_EQ(got.keptAsStored, !got.read);
      }
      if (door == Door::kThumbnail) {
        EXPECT_EQ(got.text, "title") << "the texts are read whatever the picture";
      }
      if (c.honest) {
        EXPECT_GT(got.admitted, 0);
        continue;
      }
      EXPECT_EQ(got.admitted, 0) << "bytes let through to decoding";
      // The page's message: a damaged picture, never "no memory"; another
      // program's picture of a type not read here is not offered to paste
      // at all (nothing pasted, nothing said).
      const std::string mime = c.mime;
      const bool pasteOffered = mime == "image/png" || mime == "image/bmp" || mime == "image/jpeg" || mime == "image/gif";
      if (door == Door::kInsert || door == Door::kDrop || (door == Door::kPaste && pasteOffered)) {
        EXPECT_EQ(got.code, page::kResultDamagedImage);
      } else if (door == Door::kPaste) {
        EXPECT_EQ(got.code, 0);
      }
    }
  }
}

// Each way in that keeps a picture for the page (insert and drop, paste, a
// page's member) reads it as the 32-bit picture the page keeps, with no
// copy of ours in another form beside it: the pictures of ours held at
// once (counted by their allocator; the codec's own picture is the gate's
// to count) are that one picture.
TEST(PictureDoors, WaysThatKeepAPictureHoldOnePictureOfOursAtATime) {
  testsupport::TempDir dir;
  constexpr int kWidth = 1000, kHeight = 800;
  const PictureCase cases[] = {
      {"palette PNG with transparency", testsupport::PngOfKind(kWidth, kHeight, 8, 3, true), "png", "image/png", true},
      {"colour PNG", testsupport::PngOfKind(kWidth, kHeight, 8, 2, false), "png", "image/png", true},
      {"grey JPEG", testsupport::ProgressiveGreyJpeg(kWidth, kHeight, 1), "jpg", "image/jpeg", true},
      {"GIF", testsupport::GifOnScreen(kWidth, kHeight, {{0, 0, kWidth, kHeight, 2}}), "gif", "image/gif", true},
      {"BMP of a palette", testsupport::BmpOfKind(kWidth, kHeight, 8, 40, false), "bmp", "image/bmp", true},
  };
  for (const PictureCase& c : cases)
    for (const Door door : {Door::kInsert, Door::kPaste, Door::kPageMember}) {
      SCOPED_TRACE(c.name + " through the " + DoorName(door));
      const std::int64_t held = platform::ImageBytesHeld();
      platform::ResetImageBytesPeak();
      ASSERT_TRUE(ThroughDoor(door, c, dir).read);
      EXPECT_LE(platform::ImageBytesPeak() - held, platform::TrueColourBytes(kWidth, kHeight) + (64 << 10));
    }
}

// The library's file tab and a figure's texture make a picture of their
// own from the one read (a thumbnail drawn on white, a texture's RGBA
// rows). What they hold beside it is counted where the gate admits the
// read: the file tab reads the 32-bit picture it draws from, an 8-bit one
// with no copy beside it (the pictures of ours held at once are that one
// and the thumbnail); a texture's RGBA copy is charged with its read.
TEST(PictureDoors, TheFileTabAndATextureAreChargedWhatTheyHoldBesideThePicture) {
  testsupport::TempDir dir;
  constexpr int kWidth = 2000, kHeight = 1500;
  const PictureCase cases[] = {
      {"BMP of a palette", testsupport::BmpOfKind(kWidth, kHeight, 8, 40, false), "bmp", "image/bmp", true},
      {"grey PNG", testsupport::PngOfKind(kWidth, kHeight, 8, 0, false), "png", "image/png", true},
      {"colour PNG", testsupport::PngOfKind(kWidth, kHeight, 8, 2, false), "png", "image/png", true},
  };
  const std::int64_t rgba = platform::TrueColourBytes(kWidth, kHeight);
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const std::int64_t held = platform::ImageBytesHeld();
      platform::ResetImageBytesPeak();
      ASSERT_TRUE(ThroughDoor(Door::kFileTab, c, dir).read);
      EXPECT_LE(platform::ImageBytesPeak() - held, rgba + (64 << 10)) << "the file tab";
    }
    const std::int64_t held = platform::ImageBytesHeld();
    platform::ResetImageBytesPeak();
    const Outcome texture = ThroughDoor(Door::kTexture, c, dir);
    ASSERT_TRUE(texture.read);
    EXPECT_GE(texture.admitted, platform::ImageBytesPeak() - held + rgba) << "the picture read and its RGBA copy";
  }
}

// A picture pasted from another program is read, written to a file of the
// program's own and read back from it as a file inserted is: one picture
// at a time, none copied for the writing. Counted as the kernel counts the
// process's memory: the writer's picture is the codec's, not ours.
TEST(PictureDoors, APasteHoldsOnePictureAtATime) {
  if (!testsupport::kResidentPeakIsTheProgramsOwn) GTEST_SKIP() << "the sanitizer's memory counts too";
  constexpr int kSide = 3000;
  const auto paste = [](const std::string& png) {
    platform::SetClipboardPictures(&png, nullptr);
    page::SDoc doc;
    const int code = doc.Execute(std::make_unique<page::SComInpPaste>(&doc, page::SPoint{100, 100}, -1));
    platform::ClearClipboard();
    return code == 0 && doc.GetObjectCount() == 1;
  };
  // The codec's plugins and the program's own folder made first.
  ASSERT_TRUE(paste(testsupport::PngOfKind(16, 16, 8, 6, false)));
  const std::string png = testsupport::PngOfKind(kSide, kSide, 8, 6, false);
  const testsupport::ResidentRise rise;
  ASSERT_TRUE(rise.Started()) << "the kernel's peak starts again from here";
  ASSERT_TRUE(paste(png));
  EXPECT_LE(rise.Bytes(), platform::TrueColourBytes(kSide, kSide) + (12 << 20));
}

}  // namespace
