// The gate every picture passes before it is decoded: our reading of the
// header knows the form the system's codec decodes each kind of picture
// into (so memory is counted right and 32-bit pictures are decoded straight
// into ours), takes only PNG, JPEG, GIF and BMP whatever else the codec
// reads, bounds a JPEG's scans, and judges a canvas by what the data
// covers. Pictures are made by hand or by real writers (support/PictureFiles).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "PictureGateProbe.h"
#include "PictureRefusal.h"
#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/pictures/detail/EncodedPicture.h"
#include "support/PictureFiles.h"
#include "support/ResidentPeak.h"

namespace {

using platform::ImageReadFailure;
using platform::detail::EncodedPicture;
using platform::detail::PictureFormat;

using gateprobe::CodecPicture;
using gateprobe::Gate;
using gateprobe::Read;
using gateprobe::ReadBytes;

// Whether the codec decodes the bytes straight into a 32-bit picture it is
// given in its own layout, as the reader gives it ours.
bool DecodesIntoAGivenPicture(const std::string& bytes, const char* format, QImage::Format form) {
  QByteArray data = QByteArray::fromStdString(bytes);
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAutoTransform(false);
  const QSize size = reader.size();
  std::vector<uchar> pixels(static_cast<std::size_t>(size.width()) * static_cast<std::size_t>(size.height()) * 4);
  QImage view(pixels.data(), size.width(), size.height(), size.width() * 4, form);
  return reader.read(&view) && view.constBits() == pixels.data() && view.format() == form;
}

// For every kind of picture of the four formats: the size, the form the
// codec decodes it into and whether it has alpha (its own channel, a
// transparent colour, transparent palette entries), as the gate reads them
// from the header, are the codec's own: whether the codec decodes it
// straight into a 32-bit picture of ours exactly, any other form in no
// more bits than the gate counts; and the picture read has alpha when the
// gate says so.
TEST(PictureGate, KnowsTheSizeAndTheCodecsFormOfEveryKindOfPicture) {
  struct Case {
    std::string name;
    std::string bytes;
  };
  std::vector<Case> cases;
  const int pngDepths[][6] = {{1, 2, 4, 8, 16, 0}, {0}, {8, 16, 0}, {1, 2, 4, 8, 0}, {8, 16, 0}, {0}, {8, 16, 0}};
  for (const int colour : {0, 2, 3, 4, 6})
    for (const int* depth = pngDepths[colour]; *depth != 0; ++depth)
      for (const bool transparency : {false, true}) {
        if (transparency && (colour == 4 || colour == 6)) continue;  // alpha of their own
        cases.push_back({"png colour " + std::to_string(colour) + " depth " + std::to_string(*depth) +
                             (transparency ? " tRNS" : ""),
                         testsupport::PngOfKind(37, 23, *depth, colour, transparency)});
      }
  cases.push_back({"jpeg grey progressive", testsupport::ProgressiveGreyJpeg(70, 50, 1)});
  cases.push_back({"jpeg colour", testsupport::LibjpegPhoto(70, 50, false, false)});
  cases.push_back({"jpeg colour progressive", testsupport::LibjpegPhoto(70, 50, true, false)});
  cases.push_back({"jpeg colour arithmetic", testsupport::LibjpegPhoto(70, 50, false, true)});
  cases.push_back({"gif", testsupport::GifOnScreen(40, 30, {{0, 0, 40, 30, 2}})});
  cases.push_back({"gif transparent", testsupport::GifOnScreen(40, 30, {{0, 0, 40, 30, 2}}, true)});
  cases.push_back({"gif small on its screen", testsupport::GifOnScreen(300, 200, {{100, 50, 20, 10, 3}})});
  cases.push_back({"gif of no screen", testsupport::GifOnScreen(0, 0, {{5, 6, 20, 10, 3}})});
  // The transparent colour's flag in a control block too short for the colour.
  cases.push_back({"gif transparent by a 1-byte control block",
                   testsupport::GifOfRawFrames(40, 30, {{0, 0, 40, 30, 2, testsupport::GifZeroCodes(40 * 30), false,
                                                         testsupport::GifControlBlock(1, 1)}})});
  for (const int bits : {1, 4, 8, 16, 24, 32}) cases.push_back({"bmp " + std::to_string(bits), testsupport::BmpOfKind(37, 23, bits, 40, false)});
  for (const int bits : {16, 32})
    for (const int info : {108, 124})
      for (const bool alpha : {false, true})
        cases.push_back({"bmp " + std::to_string(bits) + " header " + std::to_string(info) + (alpha ? " alpha" : ""),
                         testsupport::BmpOfKind(37, 23, bits, info, alpha)});
  cases.push_back({"bmp runs", testsupport::RunLengthBmpEndingAtOnce(37, 23)});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EncodedPicture picture = Gate(c.bytes);
    ASSERT_NE(picture.format, PictureFormat::kNone);
    EXPECT_TRUE(picture.damage.empty()) << picture.damage;
    EXPECT_EQ(picture.frames, 1);
    const char* format = platform::detail::CodecFormatName(picture.format);
    const QImage decoded = CodecPicture(c.bytes, format);
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(picture.width, decoded.width());
    EXPECT_EQ(picture.height, decoded.height());
    EXPECT_EQ(picture.alpha, decoded.hasAlphaChannel()) << decoded.format();
    if (picture.format == PictureFormat::kPng || picture.format == PictureFormat::kJpeg) {
      // Decoded by the format's own library straight into ours, kept in the
      // form the codec's picture is kept in (1 or 8 bits without alpha).
      const bool kept = decoded.depth() <= 8 && !decoded.hasAlphaChannel();
      EXPECT_TRUE(picture.intoOurs);
      EXPECT_EQ(picture.codecBits <= 8 && !picture.alpha ? picture.codecBits : 32, kept ? decoded.depth() : 32)
          << decoded.format();
      // Read as it is, in that form, with the codec's pixels.
      platform::Image image;
      ASSERT_TRUE(platform::LoadImageBytes(c.bytes, image));
      EXPECT_EQ(image.Bpp(), kept ? decoded.depth() : 32);
      // (The codec takes a 16-bit colour PNG's transparent colour for one
      // of four samples: the flavours' test holds that one to an
      // independent decoder.)
      if (c.name != "png colour 2 depth 16 tRNS") {
        EXPECT_EQ(gateprobe::Differences(image, gateprobe::WholeFileRead(c.bytes, format)), 0);
      }
    } else {
      const bool ours = decoded.format() == QImage::Format_RGB32 || decoded.format() == QImage::Format_ARGB32;
      EXPECT_EQ(picture.intoOurs, ours && DecodesIntoAGivenPicture(c.bytes, format, decoded.format()))
          << decoded.format();
      EXPECT_GE(picture.codecBits, decoded.depth()) << decoded.format();
    }
    // Read whole through the reader too, with alpha as the gate says.
    const Read read = ReadBytes(c.bytes);
    EXPECT_TRUE(read.read) << read.error;
    EXPECT_EQ(read.alpha, picture.alpha);
  }
}

// Formats the system's codec reads (its own or its plugins') that the
// program does not: each is refused, honest or lying, before the codec
// sees a byte, and nothing is let through to decoding. An icon or a cursor
// whose directory names 16 x 16 holds a 5000 x 5000 PNG the codec would
// decode whole.
TEST(PictureGate, TakesOnlyTheFourFormatsWhateverElseTheCodecReads) {
  const std::string inner = testsupport::OneBitPng(5000, 5000);
  const std::string smallInner = testsupport::OneBitPng(16, 16);
  struct Case {
    const char* name;
    std::string bytes;
    bool codecReads;  // the codec found here reads it by content
  };
  const Case cases[] = {
      {"icon naming 16 x 16, a 5000 x 5000 PNG inside", testsupport::IconHolding(inner, 16, false), true},
      {"icon of 16 x 16", testsupport::IconHolding(smallInner, 16, false), true},
      {"cursor naming 16 x 16, a 5000 x 5000 PNG inside", testsupport::IconHolding(inner, 16, true), true},
      {"Mac icons holding the PNG", testsupport::IcnsHolding(inner), false},
      {"XBM declaring 5000 x 5000, one byte of bits", testsupport::Xbm(5000, 5000, false), true},
      {"XBM of 8 x 8", testsupport::Xbm(8, 8, true), true},
      {"PPM of 4 x 4", testsupport::Ppm(4, 4, false, true), true},
      {"plain PPM of 4 x 4", testsupport::Ppm(4, 4, true, true), true},
      {"PPM declaring 5000 x 5000, no pixels", testsupport::Ppm(5000, 5000, false, false), false},
      {"SVG of 23000 x 23000", testsupport::Svg(23000, 23000, false), false},
      {"TIFF declaring 5000 x 5000, no pixels", testsupport::Tiff(5000, 5000, false), false},
      {"TIFF of 4 x 4", testsupport::Tiff(4, 4, true), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.codecReads) {
      EXPECT_FALSE(CodecPicture(c.bytes).isNull()) << "the codec would read it";
    }
    EXPECT_EQ(Gate(c.bytes).format, PictureFormat::kNone);
    const Read read = ReadBytes(c.bytes);
    EXPECT_FALSE(read.read);
    EXPECT_EQ(read.failure, ImageReadFailure::kUnreadable);
    EXPECT_NE(read.error.find("no picture this program reads"), std::string::npos) << read.error;
    EXPECT_EQ(read.admitted, 0);
  }
}

// The JPEG with four bytes of padding before its frame header, as some
// writers leave between segments.
std::string PaddedBeforeFrame(std::string jpeg) {
  return jpeg.insert(jpeg.find("\xFF\xC0"), std::string(4, '\0'));
}

// A JPEG's scans are counted, and so are the passes they make over its
// blocks: a real progressive file reads, while thousands of empty scans
// (each a few bytes, each a pass over every block) are refused before any
// pixel is allocated, naming the bound they pass (they are no damage: the
// decoder would read them, slowly). Arithmetic codes are held to a bit a
// block as Huffman codes are; a JPEG of 5 bytes has no frame to size.
TEST(PictureGate, BoundsAJpegsScansAndHoldsArithmeticCodesToTheSameRules) {
  constexpr auto kRead = ImageReadFailure::kNone, kPastScans = ImageReadFailure::kPastScans,
                 kPastPasses = ImageReadFailure::kPastPasses, kDamaged = ImageReadFailure::kUnreadable;
  struct Case {
    const char* name;
    std::string bytes;
    ImageReadFailure refused;
  };
  const Case cases[] = {
      {"256 scans on 64 x 64", testsupport::ProgressiveGreyJpeg(64, 64, platform::detail::kMostJpegScans - 1), kRead},
      {"257 scans on 64 x 64", testsupport::ProgressiveGreyJpeg(64, 64, platform::detail::kMostJpegScans), kPastScans},
      {"16 passes over 4000 x 4000", testsupport::ProgressiveGreyJpeg(4000, 4000, 15), kRead},
      {"17 passes over 4000 x 4000", testsupport::ProgressiveGreyJpeg(4000, 4000, 16), kPastPasses},
      {"2000 empty scans on 4000 x 4000", testsupport::ProgressiveGreyJpeg(4000, 4000, 2000), kPastScans},
      {"progressive as libjpeg writes it", testsupport::LibjpegPhoto(1200, 1000, true, false), kRead},
      {"arithmetic as libjpeg writes it", testsupport::LibjpegPhoto(1200, 1000, false, true), kRead},
      {"arithmetic and progressive", testsupport::LibjpegPhoto(1200, 1000, true, true), kRead},
      {"padding between its segments", PaddedBeforeFrame(testsupport::LibjpegPhoto(1200, 1000, false, false)), kRead},
      {"arithmetic, 8 bytes for 16000 x 16000", testsupport::ArithmeticGreyJpeg(16000, 16000), kDamaged},
      {"arithmetic, 8 bytes for 2000 x 2000", testsupport::ArithmeticGreyJpeg(2000, 2000), kDamaged},
      {"arithmetic, 8 bytes for 1000 x 1000 (small: the decoder's)", testsupport::ArithmeticGreyJpeg(1000, 1000),
       kRead},
      {"5 bytes", std::string("\xFF\xD8\xFF\xE0\x00", 5), kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = ReadBytes(c.bytes);
    if (c.refused == kRead) {
      EXPECT_TRUE(read.read) << read.error;
    } else {
      gateprobe::ExpectRefused(read, c.refused);
    }
  }
}

// A run-length BMP may end its data at once and leave the rest canvas: up
// to the free canvas it reads; past it, its runs must paint the picture,
// each pair of bytes at most 255 pixels: a picture exactly that many pairs
// paint passes, one pair fewer is refused past the free canvas (runs may
// leave pixels unpainted: it is no damage). A BMP whose rows are missing
// is damaged.
TEST(PictureGate, ARunLengthBmpMayLeaveCanvasOnlyUpToTheFreeCanvas) {
  const Read small = ReadBytes(testsupport::RunLengthBmpEndingAtOnce(2000, 2000));
  EXPECT_TRUE(small.read) << small.error;
  gateprobe::ExpectRefused(ReadBytes(testsupport::RunLengthBmpEndingAtOnce(23000, 23000)),
                           ImageReadFailure::kPastCanvas);
  gateprobe::ExpectRefused(ReadBytes(testsupport::BmpWithoutRows(23000, 23000)), ImageReadFailure::kUnreadable);
  // 4080 x 2100 is past the free canvas, and 33600 runs of 255 pixels.
  constexpr int kWidth = 4080, kHeight = 2100, kPairs = kWidth / 255 * kHeight;
  ASSERT_GT(std::int64_t{kWidth} * kHeight, platform::detail::kFreeCanvasPixels);
  EXPECT_TRUE(Gate(testsupport::RunLengthBmpOfRuns(kWidth, kHeight, 2 * kPairs)).damage.empty());
  gateprobe::ExpectRefused(ReadBytes(testsupport::RunLengthBmpOfRuns(kWidth, kHeight, 2 * kPairs - 2)),
                           ImageReadFailure::kPastCanvas);
}

// Memory freed after being filled with a byte no picture here holds, in
// blocks about as large as a picture of `bytes` takes: the allocator hands
// them out again, so a decoder that leaves pixels as it finds them shows
// that byte.
void LeaveFreedMemoryFilled(std::size_t bytes) {
  for (std::size_t extra = 0; extra < 8 * 64; extra += 64) {
    std::vector<char> filled(bytes + extra, '\xA5');
    asm volatile("" : : "r"(filled.data()) : "memory");  // filled and freed, not left out
  }
}

// A BMP whose rows stop short (or whose runs skip pixels: the flavours'
// comparison) leaves the rows its data does not reach to the decoder:
// they read as the palette's first entry (black here) both ways, never as
// what memory held, and the rows it has read as the whole file reads them.
TEST(PictureGate, PixelsABmpsDataDoesNotReachReadAsItsFirstPaletteEntry) {
  constexpr int kWidth = 64, kHeight = 48, kRowsGiven = 10;
  for (const int bits : {1, 8, 24, 32}) {
    const std::string whole = testsupport::BmpOfKind(kWidth, kHeight, bits, 40, false);
    const std::uint32_t offset = static_cast<std::uint8_t>(whole[10]) | static_cast<std::uint8_t>(whole[11]) << 8;
    const std::size_t stride = (static_cast<std::size_t>(kWidth) * bits + 31) / 32 * 4;
    const std::string cut = whole.substr(0, offset + stride * kRowsGiven);  // its bottom rows
    for (const bool trueColour : {false, true}) {
      SCOPED_TRACE(std::to_string(bits) + "-bit rows" + (trueColour ? ", read as 32 bits" : ", read as it is"));
      platform::Image expected, image;
      ASSERT_TRUE(platform::LoadImageBytes(whole, expected));
      LeaveFreedMemoryFilled(static_cast<std::size_t>(kWidth) * kHeight * 4);
      std::string error;
      ASSERT_TRUE(trueColour ? platform::LoadImageBytesTrueColour(cut, image, &error)
                             : platform::LoadImageBytes(cut, image, &error))
          << error;
      int wrong = 0;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const bool given = y >= kHeight - kRowsGiven;
          const platform::Bgra want = given ? expected.GetBgra(x, y) : platform::Bgra{0, 0, 0, 0};
          const platform::Bgra got = image.GetBgra(x, y);
          wrong += got.r != want.r || got.g != want.g || got.b != want.b;
        }
      EXPECT_EQ(wrong, 0) << "pixels of " << kWidth * kHeight;
    }
  }
}

// The system's GIF and BMP decoders read no picture of 16384 x 16384 pixels
// or more: one whose data could be what it declares is refused as too large
// before anything is decoded or allocated; one whose data cannot is damaged
// whatever its size.
TEST(PictureGate, GifsAndBmpsOfTheCodecsLargestSizeAreTooLarge) {
  struct Case {
    const char* name;
    std::string bytes;
    ImageReadFailure failure;
  };
  using testsupport::GifOfRawFrames;
  using testsupport::GifZeroCodes;
  const Case cases[] = {
      {"GIF of 16384 x 16384", GifOfRawFrames(16384, 16384, {{0, 0, 16384, 16384, 2, GifZeroCodes(16384 * 16384)}}),
       ImageReadFailure::kTooLarge},
      {"GIF of 32768 x 8192", GifOfRawFrames(32768, 8192, {{0, 0, 32768, 8192, 2, GifZeroCodes(32768 * 8192)}}),
       ImageReadFailure::kTooLarge},
      {"GIF of 16384 x 16384 spelt short", GifOfRawFrames(16384, 16384, {{0, 0, 16384, 16384, 2, GifZeroCodes(1000)}}),
       ImageReadFailure::kUnreadable},
      {"BMP of 16384 x 16384", testsupport::BmpOfKind(16384, 16384, 1, 40, false), ImageReadFailure::kTooLarge},
      {"BMP of 16384 x 16384 without rows", testsupport::BmpWithoutRows(16384, 16384), ImageReadFailure::kUnreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = ReadBytes(c.bytes);
    EXPECT_FALSE(read.read);
    EXPECT_EQ(read.failure, c.failure) << read.error;
    EXPECT_EQ(read.admitted, 0);
  }
}

// Sides as large as a header can give (2^31 - 1 each: no 64-bit number
// holds their bytes) are too large, told from the header before anything
// is decoded, and the cost a page's room is asked for them is past any
// room.
TEST(PictureGate, SidesPastWhatAnImageHoldsAreTooLargeAndCostPastAnyRoom) {
  constexpr int kSide = 0x7FFFFFFF;
  const std::string cases[] = {testsupport::PngWithoutData(kSide, kSide), testsupport::BmpWithoutRows(kSide, kSide),
                               testsupport::PngWithoutData(kSide, 2)};
  for (const std::string& bytes : cases) {
    const Read read = ReadBytes(bytes);
    EXPECT_FALSE(read.read);
    EXPECT_EQ(read.failure, ImageReadFailure::kTooLarge) << read.error;
    EXPECT_EQ(read.admitted, 0);
    int width = 0, height = 0;
    std::int64_t cost = 0;
    ASSERT_TRUE(platform::ReadImageDecodeCost(bytes, width, height, cost));
    EXPECT_EQ(width, kSide);
    EXPECT_EQ(cost, std::numeric_limits<std::int64_t>::max());
  }
}

// A picture whose header and data pass the gate but whose rows do not
// decode costs what the decoder wrote before it stopped, not the pages of
// the whole picture mapped ahead of it: the kernel's count of the peak,
// reset just before the read, grows by far less than the picture.
TEST(PictureGate, APictureThatStopsAtItsFirstRowsCostsWhatItWrote) {
  const std::string png = testsupport::PngOfNoise(12000, 12000, 600000);  // 576 MB as 32-bit pixels
  const testsupport::ResidentRise rise;
  ASSERT_TRUE(rise.Started()) << "the kernel's peak starts again from here";
  const Read read = ReadBytes(png);
  EXPECT_FALSE(read.read);
  EXPECT_EQ(read.failure, ImageReadFailure::kUnreadable) << read.error;
  EXPECT_GE(read.admitted, platform::TrueColourBytes(12000, 12000)) << "let through: its data could hold it";
  EXPECT_LT(rise.Bytes(), 128 << 20) << "bytes more at the peak";
}

// The codec's own allocation ceiling is set once, before the first read,
// for the largest picture any caller takes in the codec's widest form (a
// 16-bit picture with alpha, held at 64 bits a pixel), and reads on
// several threads never move it: it is one value for the process.
TEST(PictureGate, TheCodecsCeilingIsSetOnceForTheLargestPicture) {
  ASSERT_TRUE(ReadBytes(testsupport::PngOfKind(4, 4, 8, 2, false)).read);
  const int ceiling = QImageReader::allocationLimit();
  const QImage widest = CodecPicture(testsupport::PngOfKind(4, 4, 16, 6, false), "png");
  ASSERT_EQ(widest.depth(), 64);
  EXPECT_GE(std::int64_t{ceiling} << 20, platform::kMaxImageBytes / 4 * (widest.depth() / 8));
  std::atomic<bool> done{false};
  std::atomic<int> moved{0};
  std::thread watcher([&] {
    while (!done.load())
      if (QImageReader::allocationLimit() != ceiling) moved.fetch_add(1);
  });
  const std::string pictures[] = {testsupport::PngOfKind(2000, 1500, 16, 6, false), testsupport::OneBitPng(300, 200),
                                   testsupport::OptimisedGifAnimation()};
  const auto reads = [&pictures] {
    for (int round = 0; round < 4; ++round)
      for (const std::string& picture : pictures) EXPECT_TRUE(ReadBytes(picture).read);
  };
  std::thread other(reads);
  reads();
  other.join();
  done.store(true);
  watcher.join();
  EXPECT_EQ(moved.load(), 0) << "times the ceiling was seen moved during the reads";
  EXPECT_EQ(QImageReader::allocationLimit(), ceiling);
}

// The codec's ceiling as a test found it, put back however the test ends.
class CodecCeilingKept {
 public:
  CodecCeilingKept() : saved_(QImageReader::allocationLimit()) {}
  ~CodecCeilingKept() { QImageReader::setAllocationLimit(saved_); }
  CodecCeilingKept(const CodecCeilingKept&) = delete;
  CodecCeilingKept& operator=(const CodecCeilingKept&) = delete;

 private:
  int saved_;
};

// The gate decides what is too large, not the codec's ceiling: with the
// codec's ceiling lifted altogether, a picture past the caller's bound is
// refused from its header, nothing let through to decoding.
TEST(PictureGate, TheGateNotTheCodecsCeilingRefusesWhatIsTooLarge) {
  const CodecCeilingKept kept;
  QImageReader::setAllocationLimit(0);
  const std::string large = testsupport::OneBitPng(9000, 8000);  // 288 MB as 32-bit pixels
  platform::Image image;
  ImageReadFailure failure = ImageReadFailure::kNone;
  const std::int64_t before = platform::ImageBytesAdmitted();
  EXPECT_FALSE(platform::LoadImageBytes(large, image, nullptr, &failure));
  EXPECT_EQ(failure, ImageReadFailure::kTooLarge);
  EXPECT_EQ(platform::ImageBytesAdmitted(), before);
  EXPECT_TRUE(ReadBytes(large).read) << "a caller that takes whole pictures reads it";
}

}  // namespace
