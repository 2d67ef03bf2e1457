// The codec decodes what the gate judged. What sizes and shapes a picture is
// handed over from the gate's copy, so a file that answers a second read
// otherwise (rewritten meanwhile, or a file system that answers so) is read
// at the size the gate charged, or refused as damaged. A PNG's data is
// bounded above as below, and handed over only as far as its rows go,
// whatever it holds past them; where it cannot make its rows the picture is
// refused as the codec refuses it. A JPEG whose markers break off before
// its frame (an EXIF marker cut short) is damaged, never read as the
// thumbnail inside it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <QImage>
#include <QImageReader>
#include <cstdint>
#include <cstring>
#include <string>

#include "PictureGateProbe.h"
#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/pictures/detail/CodecStream.h"
#include "support/PictureFiles.h"
#include "support/PictureTraps.h"

namespace {

using gateprobe::Gate;
using gateprobe::Read;
using gateprobe::ReadBytes;
using platform::ImageReadFailure;

std::string Patched(std::string bytes, std::size_t at, const std::string& with) {
  return bytes.replace(at, with.size(), with);
}
std::string LittleEndian16(int v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string BigEndian16(int v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string LittleEndian32(std::uint32_t v) { return LittleEndian16(static_cast<int>(v & 0xFFFF)) + LittleEndian16(static_cast<int>(v >> 16)); }

// What the codec makes of a picture the gate judged from `judged` when every
// read of the file after the gate's finds `later`, and why the stream that
// hands it the parts refused the file.
struct SecondRead {
  QImage image;
  std::string damage;
};
SecondRead DecodeWhatASecondReadFinds(const std::string& judged, const std::string& later) {
  const platform::detail::EncodedPicture picture = Gate(judged);
  const platform::detail::EncodedReader read = [&later](std::int64_t offset, void* to, std::size_t n) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= later.size()) return std::size_t{0};
    const std::size_t got = std::min(n, later.size() - static_cast<std::size_t>(offset));
    std::memcpy(to, later.data() + offset, got);
    return got;
  };
  platform::detail::CodecStream stream(read, picture);
  stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  QImageReader reader(&stream, platform::detail::CodecFormatName(picture.format));
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  reader.setAutoTransform(false);
  SecondRead result;
  result.image = reader.read();
  result.damage = stream.Damage();
  return result;
}

// A file system that answers a second read otherwise, or a file rewritten
// between the gate's read and the codec's: a header naming a larger size
// (and a JPEG's frame, a GIF's screen and frame, a BMP's header), data that
// changed, a marker written into a JPEG's scan data. The codec reads at the
// size the gate judged, or the stream refuses what it was handed.
TEST(PictureJudgedBytes, AFileThatAnswersASecondReadOtherwiseIsReadAtTheSizeJudgedOrRefused) {
  const std::string png = testsupport::PngOfZeroRows(128, 128, 3000, 3000);
  const std::string jpeg = testsupport::LibjpegPhoto(64, 48, false, false);
  const std::size_t frame = jpeg.find("\xFF\xC0"), scanData = jpeg.find("\xFF\xDA") + 2 + 12;
  const std::string gif = testsupport::GifOnScreen(40, 30, {{0, 0, 40, 30, 2}});
  const std::string bmp = testsupport::BmpOfKind(64, 48, 24, 40, false);
  const std::size_t pngData = png.find("IDAT") + 4;
  struct Case {
    const char* name;
    std::string judged, later;
    bool refused;  // by the stream (else read at the size judged)
  };
  const Case cases[] = {
      {"a PNG's header naming 3000 x 3000", png,
       Patched(png, testsupport::kPngSizeAt, testsupport::PngSizeBytes(3000, 3000)), false},
      {"a PNG's data changed", png, Patched(png, pngData + 40, "\x55"), true},
      {"a JPEG's frame naming 4000 x 3000", jpeg, Patched(jpeg, frame + 5, BigEndian16(3000) + BigEndian16(4000)), false},
      {"an empty comment written into a JPEG's scan data", jpeg, Patched(jpeg, scanData + 100, "\xFF\xFE\x00\x02"),
       true},
      {"a GIF's screen and frame naming 4000 x 3000", gif,
       Patched(Patched(gif, 6, LittleEndian16(4000) + LittleEndian16(3000)), 13 + 12 + 5, LittleEndian16(4000) + LittleEndian16(3000)), false},
      {"a BMP's header naming 8000 x 6000", bmp, Patched(bmp, 18, LittleEndian32(8000) + LittleEndian32(6000)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::detail::EncodedPicture judged = Gate(c.judged);
    ASSERT_TRUE(judged.damage.empty()) << judged.damage;
    const SecondRead read = DecodeWhatASecondReadFinds(c.judged, c.later);
    EXPECT_EQ(!read.damage.empty(), c.refused) << read.damage;
    if (!read.image.isNull()) {
      EXPECT_EQ(read.image.width(), judged.width);
      EXPECT_EQ(read.image.height(), judged.height);
    }
    if (!c.refused) {
      EXPECT_FALSE(read.image.isNull());
    }
  }
}

// The processor time the process has spent, in seconds.
double ProcessSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A PNG of 8-bit grey rows whose one data chunk holds them deflated and
// then `padding` more bytes.
std::string PaddedGreyPng(int width, int height, std::size_t padding) {
  std::string rows;
  for (int y = 0; y < height; ++y) rows += std::string(1, '\0') + std::string(static_cast<std::size_t>(width), 'x');
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  std::string data(size, '\0');
  compress2(reinterpret_cast<Bytef*>(data.data()), &size, reinterpret_cast<const Bytef*>(rows.data()),
            static_cast<uLong>(rows.size()), 9);
  data.resize(size);
  const std::string plain = testsupport::PngOfKind(width, height, 8, 0, false);
  const std::size_t at = plain.find("IDAT") - 4;
  return plain.substr(0, at) + testsupport::PngChunk("IDAT", data + std::string(padding, '\x01')) +
         testsupport::PngChunk("IEND", "");
}

// A PNG's data may take no more than any deflate writer takes for its rows
// (each byte a literal of 9 bits at most, a block header each row, the zlib
// header and check sum: an eighth more than the rows, 16 bytes a row and
// 1,024 bytes): a run one byte longer is damaged, and so are pictures of
// 64 x 64 whose data goes on with gigabytes of zeros. Where the data is
// shorter but goes on past the rows, the codec is handed the rows alone:
// the picture reads with its pixels, and its surplus costs nothing near
// what it inflates to.
TEST(PictureJudgedBytes, APngsDataIsBoundedAboveAndHandedOverOnlyAsFarAsItsRows) {
  constexpr int kSide = 64;
  constexpr std::size_t kRowBytes = kSide * (1 + kSide), kMost = kRowBytes + kRowBytes / 8 + 16 * kSide + 1024;
  const std::size_t deflated = PaddedGreyPng(kSide, kSide, 0).find("IEND") - 49;  // past the header and framing
  const Read atTheBound = ReadBytes(PaddedGreyPng(kSide, kSide, kMost - deflated));
  EXPECT_TRUE(atTheBound.read) << atTheBound.error;
  const Read pastIt = ReadBytes(PaddedGreyPng(kSide, kSide, kMost - deflated + 1));
  EXPECT_FALSE(pastIt.read);
  EXPECT_NE(pastIt.error.find("its data is longer than its rows take"), std::string::npos) << pastIt.error;
  EXPECT_EQ(pastIt.admitted, 0);
  for (const std::int64_t gib4 : {1, 4, 16}) {
    SCOPED_TRACE(std::to_string(gib4) + " quarters of a GiB of zeros after 64 x 64 rows");
    const Read read = ReadBytes(testsupport::PngWithSurplus(kSide, kSide, gib4 << 28));
    EXPECT_FALSE(read.read);
    EXPECT_EQ(read.failure, ImageReadFailure::kUnreadable) << read.error;
    EXPECT_EQ(read.admitted, 0);
  }
  // 1 GiB of zeros (1 MB deflated) within the bound of 2048 x 2048 rows.
  const std::string plain = testsupport::PngWithSurplus(2048, 2048, 0);
  const std::string surplus = testsupport::PngWithSurplus(2048, 2048, std::int64_t{1} << 30);
  ASSERT_TRUE(Gate(surplus).damage.empty()) << Gate(surplus).damage;
  platform::Image image;
  const double start = ProcessSeconds();
  ASSERT_TRUE(platform::LoadImageBytes(plain, image));
  const double plainSeconds = ProcessSeconds() - start;
  std::string error;
  ASSERT_TRUE(platform::LoadImageBytes(surplus, image, &error)) << error;
  const double surplusSeconds = ProcessSeconds() - start - plainSeconds;
  EXPECT_LT(surplusSeconds, 4 * plainSeconds + 0.5) << "seconds, against " << plainSeconds << " without the zeros";
  int wrong = 0;
  for (int y = 0; y < image.Height(); y += 7)
    for (int x = 0; x < image.Width(); x += 5) wrong += image.GetBgra(x, y).r != testsupport::PngSurplusPixel(x, y);
  EXPECT_EQ(wrong, 0);
}

// A PNG's data is read by us and handed over as its rows: where it cannot
// make them (cut short, a chunk's check sum wrong, a zlib header the codec
// refuses, data that is no deflate, a stream ending before the rows) the
// picture is refused, as the codec refuses the whole file; rows spread over
// chunks of a byte each, or a run holding an empty chunk, read as it reads
// them. A file cut after its last row, which the codec refuses for the end
// it misses, reads: its rows are whole.
TEST(PictureJudgedBytes, APngsDataThatCannotMakeItsRowsIsRefusedAsTheCodecRefusesIt) {
  const std::string png = testsupport::PngWithSurplus(37, 23, 0);
  const std::size_t dataAt = png.find("IDAT") + 4, dataLength = png.find("IEND") - 8 - dataAt;
  const std::string data = png.substr(dataAt, dataLength), head = png.substr(0, dataAt - 8);
  const std::string end = testsupport::PngChunk("IEND", "");
  const auto withData = [&](const std::string& d) { return head + testsupport::PngChunk("IDAT", d) + end; };
  std::string bytewise = head;
  for (const char b : data) bytewise += testsupport::PngChunk("IDAT", std::string(1, b));
  std::string badSum = png;
  badSum[dataAt + dataLength + 2] ^= 1;
  struct Case {
    const char* name;
    std::string bytes;
    bool read;
  };
  const std::string shorter = testsupport::PngWithSurplus(37, 22, 0);
  const Case cases[] = {
      {"its data cut short", withData(data.substr(0, data.size() / 2)), false},
      {"a data chunk's check sum wrong", badSum, false},
      {"a preset dictionary named", withData(Patched(data, 0, "\x78\xBB")), false},
      {"a window past 32 KiB named", withData(Patched(data, 0, "\x88\x1C")), false},
      {"data that is no deflate", withData(data.substr(0, 2) + std::string(200, '\xFF')), false},
      {"a stream ending before the rows",
       withData(shorter.substr(dataAt, shorter.find("IEND") - 8 - dataAt)), false},
      {"rows in data chunks of a byte each", bytewise + end, true},
      {"an empty data chunk in the run",
       head + testsupport::PngChunk("IDAT", data.substr(0, 9)) + testsupport::PngChunk("IDAT", "") +
           testsupport::PngChunk("IDAT", data.substr(9)) + end,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(!gateprobe::WholeFileRead(c.bytes, "png").isNull(), c.read) << "the codec's reading of the whole file";
    platform::Image ours;
    std::string error;
    EXPECT_EQ(platform::LoadImageBytesTrueColour(c.bytes, ours, &error), c.read) << error;
    if (c.read) {
      EXPECT_EQ(gateprobe::Differences(ours, gateprobe::WholeFileRead(c.bytes, "png")), 0);
    } else {
      EXPECT_NE(error.find("is damaged"), std::string::npos) << error;
    }
  }
  // Cut after its last row: the stream's end and the end chunk missing.
  const std::string cut = head + testsupport::PngChunk("IDAT", data.substr(0, data.size() - 6));
  platform::Image ours;
  std::string error;
  EXPECT_TRUE(platform::LoadImageBytesTrueColour(cut, ours, &error)) << error;
  EXPECT_EQ(ours.GetBgra(36, 22).r, testsupport::PngSurplusPixel(36, 22));
}

// An EXIF marker whose length ends inside its own bytes: the walk would
// pass over the rest of them to the thumbnail's markers, and read its frame
// (160 x 120) in place of the picture's (64 x 48). Bytes where a marker
// belongs before the frame are damage unless they are zero padding, and a
// second start marker is another picture's: refused either way, before
// anything is decoded. Whole, the same marker is left out and the picture
// reads.
TEST(PictureJudgedBytes, AJpegWhoseMarkersBreakOffBeforeItsFrameIsDamaged) {
  const std::string jpeg = testsupport::LibjpegPhoto(64, 48, false, false);
  const std::string thumbnail = testsupport::LibjpegPhoto(160, 120, false, false);
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;  // null: read
  };
  const Case cases[] = {
      {"its EXIF marker cut short before its directories",
       testsupport::JpegWithExifThumbnail(jpeg, thumbnail, 8, false), "its markers break off before its frame"},
      {"its EXIF marker cut short, zeros up to the thumbnail",
       testsupport::JpegWithExifThumbnail(jpeg, thumbnail, 8, true), "it holds another picture's start"},
      {"its EXIF marker whole",
       testsupport::JpegWithExifThumbnail(jpeg, thumbnail, static_cast<int>(8 + 56 + thumbnail.size()), false),
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = ReadBytes(c.bytes);
    EXPECT_EQ(read.read, c.why == nullptr) << read.error;
    if (c.why != nullptr) {
      EXPECT_EQ(read.failure, ImageReadFailure::kUnreadable);
      EXPECT_NE(read.error.find(c.why), std::string::npos) << read.error;
      EXPECT_EQ(read.admitted, 0);
    } else {
      EXPECT_EQ(Gate(c.bytes).width, 64);
    }
  }
}

}  // namespace
