// Every way a picture comes into the program passes the one gate: a file
// inserted (or dropped, from outside or from the library: the same
// command), another program's picture pasted, a page's picture member, a
// package's thumbnail, the library's file tab and a figure's texture. For
// every format, a lying file (a header declaring what its data cannot be,
// a container naming another size than its picture's, a format the program
// does not read) is refused through every door before anything is
// decoded (as damaged, or past a bound the reader reads to where the
// picture may be whole, naming that bound), and an honest one of the formats the program
// reads is read through every door, whatever the framing of its data (in
// many small or empty chunks, flushed every byte) or the header of its
// kind (a BMP's 52- or 56-byte one): alike at every door, and at insert as
// ImageMagick reads it. The gate's count of what it let through to
// decoding holds each door's cost. A picture file another program pastes
// keeps what the same file inserted keeps.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PictureDoorSupport.h"
#include "page/base/ResultCodes.h"
#include "page/commands/SComInp.h"
#include "page/model/SDoc.h"
#include "platform/pictures/Clipboard.h"
#include "platform/pictures/ImageCodec.h"
#include "support/ExternalTools.h"
#include "support/HonestPictures.h"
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
  // The page's code for a picture refused at insert: damaged, or past a
  // bound the reader reads to (which a whole picture may pass), each bound
  // its own code, said alike at every door that speaks.
  int refusal = page::kResultDamagedImage;
};

// The masks of BMPs of the 52- and 56-byte headers: red, green, blue, alpha.
constexpr std::uint32_t kMasks565[4] = {0xF800, 0x07E0, 0x001F, 0};
constexpr std::uint32_t kMasks1555[4] = {0x7C00, 0x03E0, 0x001F, 0x8000};
constexpr std::uint32_t kMasks8888[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};

// Honest PNGs whose data is framed as few writers frame it.
std::string PixelAfterEmptyChunks(int empty) {
  return testsupport::PngInDataChunks(testsupport::ZlibPng(1, 1, 8, Z_DEFAULT_STRATEGY, 0), 64, empty);
}
std::string BusyPng() { return testsupport::ZlibPng(200, 150, 8, Z_HUFFMAN_ONLY, 0); }

std::vector<PictureCase> Cases() {
  using namespace testsupport;
  const std::string bigInner = OneBitPng(5000, 5000), smallInner = OneBitPng(16, 16);
  // Each bound its own code, and its own words.
  constexpr int kScans = page::kResultPicturePastScans, kPasses = page::kResultPicturePastPasses,
                kCanvas = page::kResultPicturePastCanvas, kParts = page::kResultPicturePastParts;
  return {
      {"PNG declaring 23170 x 23170 in 57 bytes", PngWithoutData(23170, 23170), "png", "image/png", false},
      {"PNG of 3000 x 3000, one bit a pixel", OneBitPng(3000, 3000), "png", "image/png", true},
      {"JPEG of 4000 x 4000 with 2000 empty scans", ProgressiveGreyJpeg(4000, 4000, 2000), "jpg", "image/jpeg", false,
       kScans},
      {"progressive JPEG of 4000 x 3000 in 100 scans", ProgressiveGreyJpeg(4000, 3000, 99), "jpg", "image/jpeg", false,
       kPasses},
      {"JPEG cut to 5 bytes", std::string("\xFF\xD8\xFF\xE0\x00", 5), "jpg", "image/jpeg", false},
      {"progressive JPEG", LibjpegPhoto(800, 600, true, false), "jpg", "image/jpeg", true},
      {"arithmetic JPEG declaring 16000 x 16000 in 104 bytes", ArithmeticGreyJpeg(16000, 16000), "jpg", "image/jpeg",
       false},
      {"arithmetic JPEG", LibjpegPhoto(1200, 1000, false, true), "jpg", "image/jpeg", true},
      {"GIF of one pixel on 23000 x 23000", GifOnScreen(23000, 23000, {{0, 0, 1, 1, 1}}), "gif", "image/gif", false,
       kCanvas},
      {"GIF of a comment in more sub-blocks than its walk takes",
       GifWithCommentOfSubBlocks(GifOnScreen(40, 30, {{0, 0, 40, 30, 2}}), (1 << 20) + 1), "gif", "image/gif", false,
       kParts},
      {"optimised GIF animation", OptimisedGifAnimation(), "gif", "image/gif", true},
      {"GIF of a small picture on a large screen", GifOnScreen(1600, 1200, {{700, 500, 100, 80, 2}}), "gif",
       "image/gif", true},
      {"GIF of four overlapping frames of zero bytes on 5600 x 5600", OverlappingZeroFramesGif(5600, 4), "gif",
       "image/gif", false, kCanvas},
      {"GIF of 31 overlapping frames of zero bytes on 16000 x 16000", OverlappingZeroFramesGif(16000, 31), "gif",
       "image/gif", false, kCanvas},
      {"GIF of frames at (60000, 60000), off its 5600 x 5600 screen", FarFramesGif(5600, 4), "gif", "image/gif", false,
       kCanvas},
      {"GIF of one 16000 x 16000 frame of 34 KB of zero bytes", FullScreenZeroGif(16000, 34 << 10), "gif", "image/gif",
       false},
      {"GIF of one pixel, then a frame spelling its 5600 x 5600 screen", PixelThenScreenGif(5600), "gif", "image/gif",
       false, kCanvas},
      {"BMP declaring 23000 x 23000 without rows", BmpWithoutRows(23000, 23000), "bmp", "image/bmp", false},
      {"run-length BMP of 23000 x 23000 ending at once", RunLengthBmpEndingAtOnce(23000, 23000), "bmp", "image/bmp",
       false, kCanvas},
      {"run-length BMP of 20000 x 20000 in 5 KB of runs", RunLengthBmpOfRuns(20000, 20000, 5000), "bmp", "image/bmp",
       false, kCanvas},
      {"BMP", BmpOfKind(640, 480, 24, 40, false), "bmp", "image/bmp", true},
      {"BMP of the 56-byte header, 16-bit 1-5-5-5", BmpWithMasks(640, 480, 16, 56, kMasks1555), "bmp", "image/bmp",
       true},
      {"BMP of the 56-byte header, 32-bit 8-8-8-8", BmpWithMasks(640, 480, 32, 56, kMasks8888), "bmp", "image/bmp",
       true},
      {"BMP of the 52-byte header, 16-bit 5-6-5", BmpWithMasks(640, 480, 16, 52, kMasks565), "bmp", "image/bmp", true},
      {"PNG of 1 x 1 after 5,560 empty data chunks", PixelAfterEmptyChunks(5560), "png", "image/png", true},
      {"PNG in data chunks of 1 byte", PngInDataChunks(BusyPng(), 1), "png", "image/png", true},
      {"PNG in data chunks of 7 bytes", PngInDataChunks(BusyPng(), 7), "png", "image/png", true},
      {"PNG flushed every byte", ZlibPng(200, 150, 8, Z_DEFAULT_STRATEGY, 1), "png", "image/png", true},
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
        // Said once opened as every door says it: damaged data, or the
        // bound passed, judged before the page's room for pictures (which
        // the header's size may pass) is asked.
        const int said = c.refusal == page::kResultDamagedImage ? page::kResultDamagedData : c.refusal;
        EXPECT_EQ(got.notice, got.read ? "" : page::ErrorMessageOfCode(said));
      }
      if (door == Door::kThumbnail) {
        EXPECT_EQ(got.text, "title") << "the texts are read whatever the picture";
      }
      if (c.honest) {
        EXPECT_GT(got.admitted, 0);
        continue;
      }
      EXPECT_EQ(got.admitted, 0) << "bytes let through to decoding";
      // The page's message: a damaged picture (or one past a bound), never
      // "no memory"; another program's picture of a type not read here is
      // not offered to paste at all (nothing pasted, nothing said).
      const std::string mime = c.mime;
      const bool pasteOffered = mime == "image/png" || mime == "image/bmp" || mime == "image/jpeg" || mime == "image/gif";
      if (door == Door::kInsert || door == Door::kDrop || (door == Door::kPaste && pasteOffered)) {
        EXPECT_EQ(got.code, c.refusal);
      } else if (door == Door::kPaste) {
        EXPECT_EQ(got.code, 0);
      }
    }
  }
}

// The pixels of a picture through insert, as R, G, B, A bytes (the page
// keeps them premultiplied: an opaque picture's are its own).
std::string InsertedRgba(const Outcome& inserted) {
  std::string rgba = inserted.pixels;
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
  return rgba;
}

// A picture whose data is framed as few writers frame it (in chunks of a
// byte or of seven, after thousands of empty ones, flushed every byte), or
// a BMP of the 56-byte header, reads at every door as the same picture
// framed plainly (a BMP of the 108-byte header) reads there; at insert, as
// ImageMagick reads it.
TEST(PictureDoors, AFileReadsAlikeAtEveryDoorWhateverItsFramingOrHeader) {
  REQUIRE_TOOL("convert");
  testsupport::TempDir dir;
  using testsupport::BmpWithMasks;
  using testsupport::PngInDataChunks;
  struct Framed {
    std::string name;
    std::string plain, framed;
    const char* extension;
    const char* mime;
  };
  const std::string busy = BusyPng(), pixel = testsupport::ZlibPng(1, 1, 8, Z_DEFAULT_STRATEGY, 0);
  const Framed cases[] = {
      {"PNG of 1 x 1 after 5,560 empty data chunks", pixel, PixelAfterEmptyChunks(5560), "png", "image/png"},
      {"PNG of 1 x 1 after 100,000 empty data chunks", pixel, PixelAfterEmptyChunks(100000), "png", "image/png"},
      {"PNG in data chunks of 1 byte", busy, PngInDataChunks(busy, 1), "png", "image/png"},
      {"PNG in data chunks of 7 bytes", busy, PngInDataChunks(busy, 7), "png", "image/png"},
      {"PNG flushed every byte", testsupport::ZlibPng(200, 150, 8, Z_DEFAULT_STRATEGY, 0),
       testsupport::ZlibPng(200, 150, 8, Z_DEFAULT_STRATEGY, 1), "png", "image/png"},
      {"BMP of the 56-byte header, 16-bit 5-6-5", BmpWithMasks(64, 48, 16, 108, kMasks565),
       BmpWithMasks(64, 48, 16, 56, kMasks565), "bmp", "image/bmp"},
      {"BMP of the 56-byte header, 16-bit 1-5-5-5", BmpWithMasks(64, 48, 16, 108, kMasks1555),
       BmpWithMasks(64, 48, 16, 56, kMasks1555), "bmp", "image/bmp"},
      {"BMP of the 56-byte header, 32-bit 8-8-8-8", BmpWithMasks(64, 48, 32, 108, kMasks8888),
       BmpWithMasks(64, 48, 32, 56, kMasks8888), "bmp", "image/bmp"},
  };
  for (const Framed& c : cases) {
    for (const Door door : kDoors) {
      SCOPED_TRACE(c.name + " through the " + DoorName(door));
      const Outcome plain = pagetest::TakeThrough(pagetest::PrepareDoor(door, c.plain, c.extension, c.mime, dir));
      const Outcome framed = pagetest::TakeThrough(pagetest::PrepareDoor(door, c.framed, c.extension, c.mime, dir));
      ASSERT_TRUE(plain.read);
      EXPECT_TRUE(framed.read) << "code " << framed.code;
      EXPECT_TRUE(framed.pixels == plain.pixels);
      if (door != Door::kInsert || !framed.read) continue;
      // The insert keeps a BMP's pixels opaque: its fourth byte is no
      // transparency; ImageMagick's 1-bit alpha of one is half clear.
      testsupport::WriteText(dir / "independent", c.framed);
      std::string want = testsupport::ImageMagickRgba(dir / "independent");
      ASSERT_EQ(want.size(), framed.pixels.size()) << "ImageMagick reads it";
      if (std::string(c.extension) == "bmp")
        for (std::size_t i = 3; i < want.size(); i += 4) want[i] = '\xFF';
      EXPECT_TRUE(InsertedRgba(framed) == want);
    }
  }
}

// A picture file another program pastes (its clipboard type the file's)
// comes onto the page as the same file inserted does: a GIF keeps its
// transparent colour, a BMP's fourth byte is no transparency, a JPEG and a
// PNG read as they are.
TEST(PictureDoors, APastedPictureFileKeepsWhatTheSameFileInsertedKeeps) {
  testsupport::TempDir dir;
  constexpr int kWidth = 37, kHeight = 23;
  struct Kind {
    const char* name;
    const char* extension;
    const char* mime;
    std::function<bool(const std::string&)> write;
    bool clear;  // some pixels come out clear
  };
  const Kind kinds[] = {
      {"transparent GIF", "gif", "image/gif",
       [](const std::string& p) { return testsupport::WriteHonestGif(p, kWidth, kHeight, {false, true}); }, true},
      {"GIF", "gif", "image/gif", [](const std::string& p) { return testsupport::WriteHonestGif(p, kWidth, kHeight, {}); },
       false},
      {"BMP of an alpha mask", "bmp", "image/bmp",
       [](const std::string& p) {
         testsupport::WriteText(p, testsupport::BmpWithMasks(kWidth, kHeight, 32, 56, kMasks8888));
         return true;
       },
       false},
      {"JPEG", "jpg", "image/jpeg", [](const std::string& p) { return testsupport::WriteHonestJpeg(p, kWidth, kHeight, {}); },
       false},
      {"PNG of a transparent palette", "png", "image/png",
       [](const std::string& p) { return testsupport::WriteHonestPng(p, kWidth, kHeight, {3, 8, true}); }, true},
  };
  const auto pictureOf = [](const page::SDoc& doc) -> const platform::Image* {
    return doc.GetObjectCount() == 1 ? doc.GetObject(0)->fig->GetPicture() : nullptr;
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string path = dir / (std::string("picture.") + kind.extension);
    ASSERT_TRUE(kind.write(path));
    page::SDoc inserted, pasted;
    ASSERT_EQ(inserted.Execute(std::make_unique<page::SComInpPic>(&inserted, path, page::SPoint{100, 100}, -1)), 0);
    const std::string bytes = testsupport::ReadText(path);
    if (std::string(kind.mime) == "image/png")
      platform::SetClipboardPictures(&bytes, nullptr);
    else
      platform::PlaceClipboardPictureFile(kind.mime, bytes);
    ASSERT_EQ(pasted.Execute(std::make_unique<page::SComInpPaste>(&pasted, page::SPoint{100, 100}, -1)), 0);
    platform::ClearClipboard();
    const platform::Image* want = pictureOf(inserted);
    const platform::Image* got = pictureOf(pasted);
    ASSERT_TRUE(want != nullptr && got != nullptr);
    ASSERT_EQ(got->Width(), want->Width());
    ASSERT_EQ(got->Height(), want->Height());
    int differ = 0, clear = 0;
    for (int y = 0; y < want->Height(); ++y)
      for (int x = 0; x < want->Width(); ++x) {
        differ += !(got->GetBgra(x, y) == want->GetBgra(x, y));
        clear += want->GetBgra(x, y).a == 0;
      }
    EXPECT_EQ(differ, 0) << "pixels pasted otherwise than inserted";
    EXPECT_EQ(clear > 0, kind.clear) << "clear pixels inserted";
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
