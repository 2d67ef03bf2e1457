// The gate every picture passes before it is decoded: our reading of the
// header knows the form the system's codec decodes each kind of picture
// into (so memory is counted right and 32-bit pictures are decoded straight
// into ours), takes only PNG, JPEG, GIF and BMP whatever else the codec
// reads, bounds a JPEG's scans, and judges a canvas by what the data
// covers. Pictures are made by hand or by real writers (support/PictureFiles).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Image.h"
#include "platform/ImageCodec.h"
#include "platform/detail/EncodedPicture.h"
#include "support/PictureFiles.h"

namespace {

using platform::ImageReadFailure;
using platform::detail::EncodedPicture;
using platform::detail::PictureFormat;

EncodedPicture Gate(const std::string& bytes) {
  return platform::detail::ReadEncodedPicture(
      [&bytes](std::int64_t offset, void* to, std::size_t n) {
        if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size()) return std::size_t{0};
        const std::size_t got = std::min(n, bytes.size() - static_cast<std::size_t>(offset));
        std::memcpy(to, bytes.data() + offset, got);
        return got;
      },
      static_cast<std::int64_t>(bytes.size()));
}

// The codec's own picture of the bytes, read by the decoder of the format
// named (or, without one, whichever the codec finds by content).
QImage CodecPicture(const std::string& bytes, const char* format = nullptr) {
  QByteArray data = QByteArray::fromStdString(bytes);
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format ? QByteArray(format) : QByteArray());
  reader.setAutoTransform(false);
  return reader.read();
}

// What one read through the reader answered.
struct Read {
  bool read = false;
  ImageReadFailure failure = ImageReadFailure::kNone;
  std::string error;
  std::int64_t admitted = 0;  // what the gate let through to decoding
};

Read ReadBytes(const std::string& bytes) {
  Read result;
  platform::Image image;
  const std::int64_t before = platform::ImageBytesAdmitted();
  result.read = platform::LoadImageBytes(bytes, image, &result.error, &result.failure, platform::kMaxImageBytes);
  result.admitted = platform::ImageBytesAdmitted() - before;
  return result;
}

// For every kind of picture of the four formats: the size, and the form
// the codec decodes it into, as the gate reads them from the header, are
// the codec's own: a 32-bit picture in our layout (with alpha or without)
// exactly, any other in no more bits than the gate counts.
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
    const QImage decoded = CodecPicture(c.bytes, platform::detail::CodecFormatName(picture.format));
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(picture.width, decoded.width());
    EXPECT_EQ(picture.height, decoded.height());
    const bool ours = decoded.format() == QImage::Format_RGB32 || decoded.format() == QImage::Format_ARGB32;
    EXPECT_EQ(picture.intoOurs, ours) << decoded.format();
    if (ours) {
      EXPECT_EQ(picture.alpha, decoded.format() == QImage::Format_ARGB32);
    }
    EXPECT_GE(picture.codecBits, decoded.depth()) << decoded.format();
    // Read whole through the reader too.
    EXPECT_TRUE(ReadBytes(c.bytes).read);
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
// pixel is allocated. Arithmetic codes are held to a bit a block as
// Huffman codes are; a JPEG of 5 bytes has no frame to size.
TEST(PictureGate, BoundsAJpegsScansAndHoldsArithmeticCodesToTheSameRules) {
  struct Case {
    const char* name;
    std::string bytes;
    bool read;
  };
  const Case cases[] = {
      {"256 scans on 64 x 64", testsupport::ProgressiveGreyJpeg(64, 64, platform::detail::kMostJpegScans - 1), true},
      {"257 scans on 64 x 64", testsupport::ProgressiveGreyJpeg(64, 64, platform::detail::kMostJpegScans), false},
      {"16 passes over 4000 x 4000", testsupport::ProgressiveGreyJpeg(4000, 4000, 15), true},
      {"17 passes over 4000 x 4000", testsupport::ProgressiveGreyJpeg(4000, 4000, 16), false},
      {"2000 empty scans on 4000 x 4000", testsupport::ProgressiveGreyJpeg(4000, 4000, 2000), false},
      {"progressive as libjpeg writes it", testsupport::LibjpegPhoto(1200, 1000, true, false), true},
      {"arithmetic as libjpeg writes it", testsupport::LibjpegPhoto(1200, 1000, false, true), true},
      {"arithmetic and progressive", testsupport::LibjpegPhoto(1200, 1000, true, true), true},
      {"padding between its segments", PaddedBeforeFrame(testsupport::LibjpegPhoto(1200, 1000, false, false)), true},
      {"arithmetic, 8 bytes for 16000 x 16000", testsupport::ArithmeticGreyJpeg(16000, 16000), false},
      {"arithmetic, 8 bytes for 2000 x 2000", testsupport::ArithmeticGreyJpeg(2000, 2000), false},
      {"arithmetic, 8 bytes for 1000 x 1000 (small: the decoder's)", testsupport::ArithmeticGreyJpeg(1000, 1000), true},
      {"5 bytes", std::string("\xFF\xD8\xFF\xE0\x00", 5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = ReadBytes(c.bytes);
    EXPECT_EQ(read.read, c.read) << read.error;
    if (c.read) continue;
    EXPECT_EQ(read.failure, ImageReadFailure::kUnreadable);
    EXPECT_NE(read.error.find("is damaged"), std::string::npos) << read.error;
    EXPECT_EQ(read.admitted, 0);
  }
}

// A GIF decodes onto its screen: the first frame must be spelt by its
// codes, and the screen around it is canvas, free up to 32 MiB and past
// that no larger than what the frames cover. Animations as optimisers
// leave them (a small first frame on a large screen) read; one pixel on a
// screen just past the canvas is refused.
TEST(PictureGate, JudgesAGifsScreenByWhatItsFramesCover) {
  const int most = 2896;  // 2896 x 2896 is the largest square within the free canvas
  ASSERT_LE(std::int64_t{most} * most, platform::detail::kFreeCanvasPixels);
  ASSERT_GT(std::int64_t{most + 1} * (most + 1), platform::detail::kFreeCanvasPixels);
  struct Case {
    const char* name;
    std::string bytes;
    bool read;
    int frames;
  };
  const Case cases[] = {
      {"an optimised animation", testsupport::OptimisedGifAnimation(), true, 4},
      {"a small picture on a large screen", testsupport::GifOnScreen(1600, 1200, {{700, 500, 100, 80, 2}}), true, 1},
      {"one pixel on the largest free screen", testsupport::GifOnScreen(most, most, {{0, 0, 1, 1, 1}}), true, 1},
      {"one pixel on a screen just past it", testsupport::GifOnScreen(most + 1, most + 1, {{0, 0, 1, 1, 1}}), false, 1},
      {"one pixel on 23000 x 23000", testsupport::GifOnScreen(23000, 23000, {{0, 0, 1, 1, 1}}), false, 1},
      {"frames covering a screen past the free canvas",
       testsupport::GifOnScreen(most + 1, most + 1, {{0, 0, most + 1, most / 2, 1}, {0, most / 2, most + 1, most / 2 + 1, 2}}),
       true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Gate(c.bytes).frames, c.frames);
    const Read read = ReadBytes(c.bytes);
    EXPECT_EQ(read.read, c.read) << read.error;
    if (!c.read) {
      EXPECT_EQ(read.failure, ImageReadFailure::kUnreadable);
      EXPECT_EQ(read.admitted, 0);
    }
  }
}

// A run-length BMP may end its data at once and leave the rest canvas: up
// to the free canvas it reads; past it, its runs must paint the picture.
TEST(PictureGate, ARunLengthBmpMayLeaveCanvasOnlyUpToTheFreeCanvas) {
  const Read small = ReadBytes(testsupport::RunLengthBmpEndingAtOnce(2000, 2000));
  EXPECT_TRUE(small.read) << small.error;
  const Read large = ReadBytes(testsupport::RunLengthBmpEndingAtOnce(23000, 23000));
  EXPECT_FALSE(large.read);
  EXPECT_EQ(large.failure, ImageReadFailure::kUnreadable);
  EXPECT_EQ(large.admitted, 0);
  const Read rowless = ReadBytes(testsupport::BmpWithoutRows(23000, 23000));
  EXPECT_EQ(rowless.failure, ImageReadFailure::kUnreadable);
  EXPECT_EQ(rowless.admitted, 0);
}

// A picture whose header and data pass the gate but whose rows do not
// decode costs what the decoder wrote before it stopped, not the pages of
// the whole picture mapped ahead of it. (12000 x 12000 is more than any
// test here holds, so the process's peak shows what the read touched.)
TEST(PictureGate, APictureThatStopsAtItsFirstRowsCostsWhatItWrote) {
  const std::string png = testsupport::PngOfNoise(12000, 12000, 600000);  // 576 MB as 32-bit pixels
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  const Read read = ReadBytes(png);
  getrusage(RUSAGE_SELF, &after);
  EXPECT_FALSE(read.read);
  EXPECT_EQ(read.failure, ImageReadFailure::kUnreadable) << read.error;
  EXPECT_GT(read.admitted, 0) << "let through: its data could hold it";
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 128 * 1024) << "kilobytes more at the peak";
}

// The codec's own allocation ceiling is raised for a read that needs more
// (a 16-bit picture the codec holds at 64 bits a pixel) and is back where
// it was once the read ends: it is not lifted for the process.
TEST(PictureGate, TheCodecsCeilingIsRaisedOnlyWhileAReadNeedsIt) {
  const int saved = QImageReader::allocationLimit();
  QImageReader::setAllocationLimit(8);
  const std::string wide = testsupport::PngOfKind(2000, 1500, 16, 6, false);  // 24 MB in the codec's form
  ASSERT_TRUE(CodecPicture(wide, "png").isNull()) << "the codec's ceiling of 8 MB holds it back";
  const Read read = ReadBytes(wide);
  EXPECT_TRUE(read.read) << read.error;
  EXPECT_EQ(QImageReader::allocationLimit(), 8);
  QImageReader::setAllocationLimit(saved);
}

}  // namespace
