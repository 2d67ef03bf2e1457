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
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include <thread>

#include "PictureGateProbe.h"
#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/pictures/detail/CodecStream.h"
#include "platform/pictures/detail/DeflateWalk.h"
#include "platform/process/Parallel.h"
#include "support/HangBound.h"
#include "support/HonestPictures.h"
#include "support/PictureFiles.h"
#include "support/PictureTraps.h"
#include "support/TempDir.h"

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
  const platform::detail::EncodedReader read = gateprobe::MemoryReader(later);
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
// size the gate judged, or the stream refuses what it finds.
TEST(PictureJudgedBytes, AFileThatAnswersASecondReadOtherwiseIsReadAtTheSizeJudgedOrRefused) {
  const std::string png = testsupport::PngOfZeroRows(128, 128, 3000, 3000);
  const std::string jpeg = testsupport::LibjpegPhoto(64, 48, false, false);
  const std::size_t frame = jpeg.find("\xFF\xC0"), scanData = jpeg.find("\xFF\xDA") + 2 + 12;
  const std::string gif = testsupport::GifOnScreen(40, 30, {{0, 0, 40, 30, 2}});
  const std::string bmp = testsupport::BmpOfKind(64, 48, 24, 40, false);
  const std::size_t pngData = png.find("IDAT") + 4;
  // Well compressed: given as the file holds it, behind a walk of it.
  const std::string walked = testsupport::PngOfZeroRows(2000, 2000, 2000, 2000);
  struct Case {
    const char* name;
    std::string judged, later;
    bool refused;  // by the stream (else read at the size judged)
  };
  const Case cases[] = {
      {"a PNG's header naming 3000 x 3000", png,
       Patched(png, testsupport::kPngSizeAt, testsupport::PngSizeBytes(3000, 3000)), false},
      {"a PNG's data changed", png, Patched(png, pngData + 40, "\x55"), true},
      {"a well-compressed PNG's header naming 3000 x 3000", walked,
       Patched(walked, testsupport::kPngSizeAt, testsupport::PngSizeBytes(3000, 3000)), false},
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
    EXPECT_EQ(read.image.isNull(), c.refused);
    if (!read.image.isNull()) {
      EXPECT_EQ(read.image.width(), judged.width);
      EXPECT_EQ(read.image.height(), judged.height);
    }
  }
}

// A well-compressed PNG's data is handed to the codec as the walk beside it
// read it: a file system that answers the codec's read of a window
// otherwise than the walk's (here each offset's second read) is refused as
// changed, never inflated unwalked.
TEST(PictureJudgedBytes, AWellCompressedPngIsHandedItsDataAsItsWalkReadIt) {
  const std::string png = testsupport::PngOfZeroRows(2000, 2000, 2000, 2000);
  std::string later = png;
  later[png.find("IDAT") + 4 + 9000] ^= '\xFF';
  const platform::detail::EncodedPicture picture = Gate(png);
  ASSERT_EQ(picture.parts.at(1).kind, platform::detail::CodecPart::Kind::kPngData);
  std::mutex mutex;
  std::set<std::int64_t> asked;
  const platform::detail::EncodedReader first = gateprobe::MemoryReader(png), again = gateprobe::MemoryReader(later);
  const platform::detail::EncodedReader read = [&](std::int64_t offset, void* to, std::size_t n) {
    bool seen = false;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      seen = !asked.insert(offset).second;
    }
    return (seen ? again : first)(offset, to, n);
  };
  platform::detail::CodecStream stream(read, picture);
  stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  QImageReader reader(&stream, "png");
  reader.setAutoDetectImageFormat(false);
  EXPECT_TRUE(reader.read().isNull());
  EXPECT_EQ(stream.Damage(), "it changed while it was read");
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
// shorter but goes on past the rows, the codec is handed the rows alone
// (data no more than four times smaller than its rows, which we inflate:
// the picture reads with its pixels), or is stopped once the walk of its
// data beside it finds it past them (well-compressed data, which the codec
// inflates: refused); either way its surplus costs nothing near what it
// inflates to.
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
  // 1 GiB of zeros (1 MB deflated) within the bound of 2048 x 2048 rows:
  // data no more than four times smaller than its rows, inflated by us and
  // cut where they end.
  const std::string plain = testsupport::PngWithSurplus(2048, 2048, 0);
  const std::string surplus = testsupport::PngWithSurplus(2048, 2048, std::int64_t{1} << 30);
  ASSERT_TRUE(Gate(surplus).damage.empty()) << Gate(surplus).damage;
  ASSERT_EQ(Gate(surplus).parts.at(1).kind, platform::detail::CodecPart::Kind::kPngRows);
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
  // 256 MiB of zeros (a quarter of a megabyte deflated) after the same rows:
  // data well compressed, given as the file holds it, whose walk finds it
  // going on past its rows: refused once the codec reaches that far, at the
  // cost of the picture.
  const std::string walked = testsupport::PngWithSurplus(2048, 2048, std::int64_t{1} << 28);
  ASSERT_EQ(Gate(walked).parts.at(1).kind, platform::detail::CodecPart::Kind::kPngData);
  const double walkStart = ProcessSeconds();
  EXPECT_FALSE(platform::LoadImageBytes(walked, image, &error));
  EXPECT_NE(error.find("its data inflates past its rows"), std::string::npos) << error;
  EXPECT_LT(ProcessSeconds() - walkStart, 4 * plainSeconds + 0.5) << "seconds, against " << plainSeconds;
}

// A PNG's data is read by us and handed over as its rows: where it cannot
// make them (cut short, a chunk's check sum wrong, a zlib header the codec
// refuses, data that is no deflate, a stream ending before the rows) the
// picture is refused, as the codec refuses the whole file; rows spread over
// chunks of a byte each, or a run holding an empty chunk, read as it reads
// them.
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
}

// What zlib inflates the stream to, raw after its header (its check sum not
// asked for): the bytes made, or -1 where it finds the stream broken or cut.
std::int64_t ZlibInflates(const std::string& stream) {
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data())) + 2;
  z.avail_in = static_cast<uInt>(stream.size() - 2);
  std::string out(1 << 16, '\0');
  std::int64_t made = 0;
  int ret = Z_OK;
  while (ret == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    ret = inflate(&z, Z_NO_FLUSH);
    made += static_cast<std::int64_t>(out.size() - z.avail_out);
    if (ret == Z_BUF_ERROR || (ret == Z_OK && z.avail_in == 0 && z.avail_out > 0)) ret = Z_BUF_ERROR;
  }
  inflateEnd(&z);
  return ret == Z_STREAM_END ? made : -1;
}

platform::detail::DeflateWalkEnd Walked(const std::string& stream, std::int64_t most) {
  std::size_t at = 0;
  const platform::detail::DeflateSource source = [&](std::uint8_t* out, std::size_t n) {
    n = std::min(n, stream.size() - at);
    std::memcpy(out, stream.data() + at, n);
    at += n;
    return n;
  };
  return platform::detail::WalkDeflate(source, most, std::int64_t{1} << 40, std::int64_t{1} << 30);
}

// The walk of a zlib stream (what lets a well-compressed PNG's data reach
// the codec) counts what zlib inflates it to, to the byte: for the streams
// writers make (every level and strategy, small windows and memory, flushes
// between rows, bytes of every kind), and for those same streams with a bit
// flipped anywhere after their header, where it finds broken exactly the
// streams zlib finds broken. Asked for fewer bytes than a stream makes, it
// finds it going past them.
TEST(PictureJudgedBytes, TheWalkOfAZlibStreamCountsWhatZlibInflatesItTo) {
  std::vector<std::string> kinds;
  std::string zeros(60000, '\0'), text, noise, rows;
  for (int i = 0; i < 60000; ++i) text += "the quick brown fox "[i % 20];
  std::uint32_t state = 12345;
  for (int i = 0; i < 60000; ++i) noise += static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  for (int y = 0; y < 200; ++y) {
    rows += static_cast<char>(y % 5);
    for (int x = 0; x < 300; ++x) rows += static_cast<char>((x * 3 + y * 5) & 0xFF);
  }
  int checked = 0;
  for (const std::string* data : {&zeros, &text, &noise, &rows})
    for (const int level : {0, 1, 6, 9})
      for (const int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED})
        for (const int window : {9, 15})
          for (const int flushEvery : {0, 301}) {
            z_stream z{};
            deflateInit2(&z, level, Z_DEFLATED, window, window == 9 ? 1 : 8, strategy);
            std::string stream(compressBound(static_cast<uLong>(data->size())) + 4096, '\0');
            z.next_out = reinterpret_cast<Bytef*>(stream.data());
            z.avail_out = static_cast<uInt>(stream.size());
            for (std::size_t at = 0; at < data->size();) {
              const std::size_t n = flushEvery > 0 ? std::min<std::size_t>(flushEvery, data->size() - at) : data->size();
              z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data->data() + at));
              z.avail_in = static_cast<uInt>(n);
              at += n;
              deflate(&z, at == data->size() ? Z_FINISH : Z_SYNC_FLUSH);
            }
            stream.resize(z.total_out);
            deflateEnd(&z);
            const auto size = static_cast<std::int64_t>(data->size());
            SCOPED_TRACE("level " + std::to_string(level) + ", strategy " + std::to_string(strategy) + ", window " +
                         std::to_string(window) + ", flushed every " + std::to_string(flushEvery));
            const auto whole = Walked(stream, size);
            EXPECT_EQ(whole.kind, platform::detail::DeflateWalkEnd::Kind::kEnded);
            EXPECT_EQ(whole.output, size);
            EXPECT_EQ(Walked(stream, size - 1).kind, platform::detail::DeflateWalkEnd::Kind::kPast);
            EXPECT_EQ(Walked(stream.substr(0, stream.size() / 2), size).kind,
                      platform::detail::DeflateWalkEnd::Kind::kBroken);
            // A bit flipped after the header, at places spread over the stream.
            for (std::size_t k = 0; k < 24; ++k) {
              std::string flipped = stream;
              const std::size_t at = 2 + (k * 7919 + static_cast<std::size_t>(level) * 31) % (stream.size() - 2);
              flipped[at] = static_cast<char>(flipped[at] ^ (1 << (k % 8)));
              const std::int64_t zlib = ZlibInflates(flipped);
              const auto walked = Walked(flipped, std::int64_t{1} << 40);
              EXPECT_EQ(walked.kind == platform::detail::DeflateWalkEnd::Kind::kEnded ? walked.output : -1, zlib)
                  << "a bit flipped at byte " << at;
              ++checked;
            }
          }
  EXPECT_GT(checked, 0);
}

// A well-compressed PNG's data is walked on a kept thread beside the
// reading one, which hands the codec each window once the walk has passed
// it: read again and again, every read ends whether the walk begins at
// once, a moment later, or not at all (taken back and walked by the
// reader), however soon it ends. With one thread, the reader walks it
// itself.
TEST(PictureJudgedBytes, ReadsBesideTheWalksOfTheirDataAllEnd) {
  // A run long enough to be walked beside the reader.
  testsupport::TempDir dir;
  ASSERT_TRUE(testsupport::WriteHonestPng(dir / "walked.png", 2400, 1800, {6, 8}));
  const std::string png = testsupport::ReadText(dir / "walked.png");
  const platform::detail::EncodedPicture picture = Gate(png);
  ASSERT_EQ(picture.parts.at(1).kind, platform::detail::CodecPart::Kind::kPngData);
  ASSERT_GE(picture.pngRun.end - picture.pngRun.from, 256 << 10);
  const int threads = platform::WorkerThreads();
  for (const int workers : {2, 1}) {
    SCOPED_TRACE(std::to_string(workers) + " worker threads");
    platform::SetWorkerThreads(workers);
    // What the reader uses is its own: it may outlive the test.
    auto read = std::make_shared<std::promise<int>>();
    std::future<int> done = read->get_future();
    std::thread reader([png, read] {
      int count = 0;
      for (int i = 0; i < 60; ++i) {
        platform::Image image;
        count += platform::LoadImageBytes(png, image) && image.Width() == 2400;
      }
      read->set_value(count);
    });
    if (done.wait_for(testsupport::kHangBound) != std::future_status::ready) {
      reader.detach();  // blocked for good: the test has failed
      FAIL() << "a read never ended";
    }
    reader.join();
    EXPECT_EQ(done.get(), 60);
  }
  platform::SetWorkerThreads(threads);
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
