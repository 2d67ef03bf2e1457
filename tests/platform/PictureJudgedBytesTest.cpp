// The decoder decodes what the gate judged. A file's pixel data is read
// once into the gate's copy, as far as the picture's pixels may take, and
// the picture is decoded from that copy alone: a file rewritten at any
// moment of its read gives one version of the picture, never a mixture.
// Bytes in memory (or a file whose copy has no room) are read where they
// lie, at the size and in the form the gate judged from its own copies. A
// PNG's data is read no further than its rows: whatever goes on past them
// costs nothing. Pictures every other reader opens are read as an
// independent decoder (ImageMagick's) reads them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "PictureGateProbe.h"
#include "platform/drawing/Image.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/pictures/detail/CodecStream.h"
#include "platform/pictures/detail/Decoders.h"
#include "support/ExternalTools.h"
#include "support/HonestPictures.h"
#include "support/PictureFiles.h"
#include "support/PictureTraps.h"
#include "support/TempDir.h"

namespace {

using gateprobe::Gate;
using gateprobe::Read;
using gateprobe::ReadBytes;
using platform::ImageReadFailure;
using platform::detail::EncodedPicture;
using platform::detail::EncodedReader;
using platform::detail::PictureFormat;

// A picture read through the gate and the decoders from a reader, as the
// program reads a file (`copy`: its pixel data copied once) or bytes in
// memory (read where they lie), as 32 bits.
struct Through {
  bool read = false;
  std::string why;
  int judgedWidth = 0, judgedHeight = 0;
  std::int64_t copied = 0;  // the bytes of the gate's copy
  platform::Image image;
};
Through ReadThrough(const EncodedReader& read, std::int64_t size, bool copy) {
  Through result;
  const EncodedPicture picture = platform::detail::ReadEncodedPicture(
      read, size, [copy](const EncodedPicture&, std::int64_t) { return copy; });
  result.judgedWidth = picture.width;
  result.judgedHeight = picture.height;
  result.copied = static_cast<std::int64_t>(picture.copy.size());
  result.why = picture.damage;
  if (picture.format == PictureFormat::kNone || !picture.damage.empty()) return result;
  if (picture.format == PictureFormat::kPng || picture.format == PictureFormat::kJpeg) {
    const platform::detail::Decoded decoded =
        picture.format == PictureFormat::kPng ? platform::detail::DecodePng(read, picture, true, result.image)
                                              : platform::detail::DecodeJpeg(read, picture, true, result.image);
    result.read = decoded.read;
    result.why = decoded.damage;
    return result;
  }
  platform::detail::CodecStream stream(read, picture);
  stream.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  QImageReader reader(&stream, platform::detail::CodecFormatName(picture.format));
  reader.setAutoDetectImageFormat(false);
  const QImage decoded = reader.read().convertToFormat(QImage::Format_ARGB32);
  result.read = !decoded.isNull();
  if (!result.read) return result;
  result.image.Create(decoded.width(), decoded.height(), 32, true);
  for (int y = 0; y < decoded.height(); ++y)
    std::memcpy(result.image.Row(y), decoded.constScanLine(y), static_cast<std::size_t>(decoded.width()) * 4);
  return result;
}

// Whether two pictures have the same size and pixels (alpha included).
bool Same(const platform::Image& a, const platform::Image& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const platform::Bgra p = a.GetBgra(x, y), q = b.GetBgra(x, y);
      if (p.r != q.r || p.g != q.g || p.b != q.b || (a.HasAlpha() ? p.a : 255) != (b.HasAlpha() ? q.a : 255))
        return false;
    }
  return true;
}

// Bytes that a reader serves as `before` for its first `reads` calls and
// as `after` from then on: a file rewritten between two reads.
EncodedReader RewrittenAfter(const std::string& before, const std::string& after, int reads, int* calls) {
  return [&before, &after, reads, calls](std::int64_t offset, void* to, std::size_t n) {
    const std::string& bytes = (*calls)++ < reads ? before : after;
    if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size()) return std::size_t{0};
    const std::size_t got = std::min(n, bytes.size() - static_cast<std::size_t>(offset));
    std::memcpy(to, bytes.data() + offset, got);
    return got;
  };
}

// Another version of a picture: the same size, its colours inverted, as
// ImageMagick writes it (in the file's own format and kind).
std::string Inverted(const testsupport::TempDir& dir, const std::string& bytes, const std::string& extension,
                     const std::string& options = "") {
  const std::string from = dir / ("a." + extension), to = dir / ("b." + extension);
  testsupport::WriteText(from, bytes);
  testsupport::RunTool("convert " + testsupport::Quoted(from) + " -negate " + options + " " + testsupport::Quoted(to));
  return testsupport::ReadText(to);
}

std::string Honest(const testsupport::TempDir& dir, const std::string& name,
                   const std::function<bool(const std::string&)>& write) {
  EXPECT_TRUE(write(dir / name)) << name;
  return testsupport::ReadText(dir / name);
}

// A file rewritten with another version of its picture between any two of
// its reads: read as a file reads (its pixel data copied), the picture is
// one version or the other, pixel for pixel, never a mixture (or, where its
// headers lie further from its data than the copy reaches, is refused when
// the two do not fit together); read where it lies, it is never of another size than the gate judged. The versions
// differ in their tables too (a palette, a progressive JPEG's Huffman
// tables), and in how their data is laid out.
TEST(PictureJudgedBytes, AFileRewrittenAtAnyMomentOfItsReadGivesOneVersion) {
  REQUIRE_TOOL("convert");
  testsupport::TempDir dir;
  using testsupport::JpegForm;
  using testsupport::PngForm;
  struct Case {
    const char* name;
    std::string a, b;
    std::int64_t leftOut = 0;  // the bytes before the data the copy leaves out
  };
  const std::string png = Honest(dir, "p.png", [](const std::string& p) {
    return testsupport::WriteHonestPng(p, 64, 48, PngForm{2, 8, false, false});
  });
  const std::string palette = Honest(dir, "q.png", [](const std::string& p) {
    return testsupport::WriteHonestPng(p, 64, 48, PngForm{3, 8, true, false});
  });
  const std::string jpeg = testsupport::LibjpegPhoto(96, 64, false, false);
  const std::string progressive = testsupport::LibjpegPhoto(96, 64, true, false);
  const std::string gif = testsupport::GifOnScreen(40, 30, {{0, 0, 40, 30, 2}, {5, 5, 10, 10, 3}});
  const std::string bmp = testsupport::BmpOfKind(37, 23, 8, 40, false);
  // Larger than a window of the gate's walk (a BMP's copy holds its rows to
  // the last); and with two megabytes of text before the data, which the
  // copy leaves out.
  const std::string photo = testsupport::LibjpegPhoto(640, 480, true, false);
  const std::string large = Honest(dir, "l.png", [](const std::string& p) {
    return testsupport::WriteHonestPng(p, 300, 200, PngForm{6, 16, false, false});
  });
  const std::string largeBmp = testsupport::BmpOfKind(300, 100, 24, 40, false);
  constexpr std::int64_t kText = 2'000'000;
  const auto texted = [](const std::string& bytes) { return testsupport::PngWithChunks(bytes, "tEXt", 1, kText); };
  const Case cases[] = {
      {"progressive JPEG larger than a window", photo, Inverted(dir, photo, "jpg", "-interlace Plane")},
      {"PNG larger than a window", large, Inverted(dir, large, "png")},
      {"BMP larger than a window", largeBmp, Inverted(dir, largeBmp, "bmp")},
      {"PNG with two megabytes of text before its data", texted(png), texted(Inverted(dir, png, "png")), kText},
      {"PNG", png, Inverted(dir, png, "png")},
      {"PNG of a palette", palette, Inverted(dir, palette, "png", "-define png:color-type=3")},
      {"JPEG", jpeg, Inverted(dir, jpeg, "jpg")},
      {"progressive JPEG", progressive, Inverted(dir, progressive, "jpg", "-interlace Plane")},
      {"GIF", gif, Inverted(dir, gif, "gif")},
      {"BMP", bmp, Inverted(dir, bmp, "bmp", "-type Palette")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.a, c.b);
    const Through a = ReadThrough(gateprobe::MemoryReader(c.a), static_cast<std::int64_t>(c.a.size()), true);
    const Through b = ReadThrough(gateprobe::MemoryReader(c.b), static_cast<std::int64_t>(c.b.size()), true);
    ASSERT_TRUE(a.read && b.read) << a.why << b.why;
    ASSERT_FALSE(Same(a.image, b.image));
    // Headers further than a megabyte from the data: the copy begins there.
    if (c.leftOut > 0) {
      EXPECT_LE(a.copied, static_cast<std::int64_t>(c.a.size()) - c.leftOut);
    }
    for (const bool copy : {true, false}) {
      int readsWhole = 0;
      ReadThrough(RewrittenAfter(c.a, c.a, 0, &readsWhole), static_cast<std::int64_t>(c.a.size()), copy);
      for (int reads = 0; reads <= readsWhole; ++reads) {
        SCOPED_TRACE((copy ? "copied, rewritten after read " : "where it lies, rewritten after read ") +
                     std::to_string(reads));
        int calls = 0;
        const Through read = ReadThrough(RewrittenAfter(c.a, c.b, reads, &calls),
                                         static_cast<std::int64_t>(c.a.size()), copy);
        if (copy) {
          // Headers further from the data than the copy reaches were read
          // apart from it: one version, or refused where the two do not fit
          // together, never a mixture.
          if (c.leftOut == 0) {
            EXPECT_TRUE(read.read) << read.why;
          }
          EXPECT_TRUE(!read.read || Same(read.image, a.image) || Same(read.image, b.image)) << "a mixture of the two";
        } else if (read.read) {
          EXPECT_EQ(read.image.Width(), read.judgedWidth);
          EXPECT_EQ(read.image.Height(), read.judgedHeight);
        }
      }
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

// Reads of a picture from its file (its data copied) and from its bytes in
// memory (read where they lie), as 32 bits.
struct BothReads {
  bool read = false;
  std::string error;
  platform::Image fromFile, fromBytes;
  std::int64_t fileCharge = 0;  // what the file's read was charged
};
BothReads ReadBoth(const testsupport::TempDir& dir, const std::string& bytes) {
  BothReads both;
  const std::string path = dir / "picture";
  testsupport::WriteText(path, bytes);
  std::string other;
  const std::int64_t before = platform::ImageBytesAdmitted();
  const bool file = platform::LoadImageFileTrueColour(path, both.fromFile, &both.error, nullptr, platform::kMaxImageBytes);
  both.fileCharge = platform::ImageBytesAdmitted() - before;
  const bool memory = platform::LoadImageBytesTrueColour(bytes, both.fromBytes, &other, nullptr, platform::kMaxImageBytes);
  both.read = file && memory;
  both.error += other;
  return both;
}

// The rows of a PNG of 8-bit grey rows of the surplus pattern, checked.
int WrongSurplusPixels(const platform::Image& image) {
  int wrong = 0;
  for (int y = 0; y < image.Height(); y += 7)
    for (int x = 0; x < image.Width(); x += 5) wrong += image.GetBgra(x, y).r != testsupport::PngSurplusPixel(x, y);
  return wrong;
}

// A PNG whose one zlib stream goes on past its rows with gigabytes of
// zeros reads with its pixels, from a file and from memory, at the cost of
// the picture alone: nothing past its rows is inflated, and no more of its
// data is copied than its rows may take.
TEST(PictureJudgedBytes, APngsDataIsReadNoFurtherThanItsRows) {
  testsupport::TempDir dir;
  for (const int side : {64, 2048}) {
    const BothReads plain = ReadBoth(dir, testsupport::PngWithSurplus(side, side, 0));
    ASSERT_TRUE(plain.read) << plain.error;
    for (const std::int64_t quarters : {1, 4, 16}) {
      SCOPED_TRACE(std::to_string(side) + " x " + std::to_string(side) + " and " + std::to_string(quarters) +
                   " quarters of a GiB of zeros");
      const std::string bytes = testsupport::PngWithSurplus(side, side, quarters << 28);
      const double start = ProcessSeconds();
      const BothReads surplus = ReadBoth(dir, bytes);
      const double seconds = ProcessSeconds() - start;
      ASSERT_TRUE(surplus.read) << surplus.error;
      EXPECT_EQ(WrongSurplusPixels(surplus.fromFile), 0);
      EXPECT_EQ(WrongSurplusPixels(surplus.fromBytes), 0);
      // Inflating a quarter of a GiB alone takes longer than this.
      EXPECT_LT(seconds, 1.0) << "seconds";
      // The file's copy is its rows' worth, never its megabytes of zeros.
      EXPECT_LT(surplus.fileCharge, 3 * platform::TrueColourBytes(side, side) + (std::int64_t{4} << 20));
    }
  }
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

// The pixels of a file as ImageMagick reads it, as R, G, B, A bytes.
std::string ImageMagickRgba(const testsupport::TempDir& dir, const std::string& bytes) {
  testsupport::WriteText(dir / "independent", bytes);
  return testsupport::ImageMagickRgba(dir / "independent");
}

// Pictures every other reader opens, which a reader that predicts what the
// decoder reads once refused: PNGs whose data comes in many deflate blocks
// (zlib's Huffman-only strategy at small memory levels, a writer flushing
// every 256 bytes of a wide row, or every 1 to 16 bytes), a PNG whose data
// chunk holds 5,000 bytes past its zlib stream (past what any writer takes
// for its rows), PNGs whose data comes in chunks of 1 or 7 bytes, or after
// thousands of empty chunks (past what the copy holds at first, and past
// what it holds at most: read on where the file holds them), JPEGs with a
// stray byte before their frame or a table. Each reads from a file and
// from memory as ImageMagick reads it.
TEST(PictureJudgedBytes, PicturesOtherReadersOpenReadAsImageMagickReadsThem) {
  REQUIRE_TOOL("convert");
  testsupport::TempDir dir;
  const std::string jpeg = testsupport::LibjpegPhoto(64, 48, false, false);
  struct Case {
    std::string name;
    std::string bytes;
  };
  std::vector<Case> cases;
  for (const int memLevel : {1, 2, 3, 4})
    cases.push_back({"Huffman only, memory level " + std::to_string(memLevel),
                     testsupport::ZlibPng(640, 360, memLevel, Z_HUFFMAN_ONLY, 0)});
  cases.push_back({"4000 x 1 flushed every 256 bytes", testsupport::ZlibPng(4000, 1, 8, Z_DEFAULT_STRATEGY, 256)});
  cases.push_back({"4000 x 3 fixed codes flushed every 1 KiB", testsupport::ZlibPng(4000, 3, 8, Z_FIXED, 1024)});
  cases.push_back({"5,000 bytes past its zlib stream", PaddedGreyPng(16, 16, 5000)});
  for (const int flushEvery : {1, 4, 16})
    cases.push_back({"200 x 150 flushed every " + std::to_string(flushEvery) + " bytes",
                     testsupport::ZlibPng(200, 150, 8, Z_DEFAULT_STRATEGY, flushEvery)});
  const std::string busy = testsupport::ZlibPng(200, 150, 8, Z_HUFFMAN_ONLY, 0);
  for (const std::size_t chunkBytes : {1, 7})
    cases.push_back({"200 x 150 in data chunks of " + std::to_string(chunkBytes) + " bytes",
                     testsupport::PngInDataChunks(busy, chunkBytes)});
  const std::string pixel = testsupport::ZlibPng(1, 1, 8, Z_DEFAULT_STRATEGY, 0);
  for (const int empty : {5560, 100000})
    cases.push_back({"1 x 1 after " + std::to_string(empty) + " empty data chunks",
                     testsupport::PngInDataChunks(pixel, 64, empty)});
  cases.push_back({"a JPEG with a stray byte before its frame",
                   std::string(jpeg).insert(jpeg.find("\xFF\xC0"), "\x01")});
  cases.push_back({"a JPEG with stray bytes before a table",
                   std::string(jpeg).insert(jpeg.find("\xFF\xC4"), "xyz")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string want = ImageMagickRgba(dir, c.bytes);
    ASSERT_FALSE(want.empty()) << "ImageMagick reads it";
    const BothReads read = ReadBoth(dir, c.bytes);
    ASSERT_TRUE(read.read) << read.error;
    EXPECT_TRUE(gateprobe::Rgba(read.fromFile) == want);
    EXPECT_TRUE(gateprobe::Rgba(read.fromBytes) == want);
  }
}

// A PNG's data chunks are copied as the walk finds them, whatever their
// framing: thousands of empty chunks before the data, or data in chunks
// of a byte, are held in the copy with the data (the decoder reads the
// file no further), up to twice the copy's first read; what goes on past
// that (a hundred thousand empty chunks, or data past what most writers
// take for the rows: flushed every byte) is read where it lies. Either
// way the copy holds no more than the file, and the picture reads whole.
TEST(PictureJudgedBytes, APngsCopyHoldsItsDataChunksAsTheWalkFindsThem) {
  struct Case {
    const char* name;
    std::string plain, framed;
    bool copiedWhole;
  };
  const std::string pixel = testsupport::ZlibPng(1, 1, 8, Z_DEFAULT_STRATEGY, 0);
  const std::string busy = testsupport::ZlibPng(64, 48, 8, Z_HUFFMAN_ONLY, 0);
  const Case cases[] = {
      {"1 x 1 after 5,560 empty data chunks", pixel, testsupport::PngInDataChunks(pixel, 64, 5560), true},
      {"1 x 1 after 100,000 empty data chunks", pixel, testsupport::PngInDataChunks(pixel, 64, 100000), false},
      {"64 x 48 in data chunks of a byte", busy, testsupport::PngInDataChunks(busy, 1), true},
      {"200 x 150 flushed every byte", testsupport::ZlibPng(200, 150, 8, Z_DEFAULT_STRATEGY, 0),
       testsupport::ZlibPng(200, 150, 8, Z_DEFAULT_STRATEGY, 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const EncodedReader read = gateprobe::MemoryReader(c.framed);
    const EncodedPicture picture = platform::detail::ReadEncodedPicture(
        read, static_cast<std::int64_t>(c.framed.size()), [](const EncodedPicture&, std::int64_t) { return true; });
    ASSERT_TRUE(picture.damage.empty()) << picture.damage;
    EXPECT_EQ(picture.ReadsSource(), !c.copiedWhole) << "the decoder reads the file past the copy";
    EXPECT_LE(picture.copy.size(), c.framed.size());
    const Through framed = ReadThrough(read, static_cast<std::int64_t>(c.framed.size()), true);
    const Through plain = ReadThrough(gateprobe::MemoryReader(c.plain), static_cast<std::int64_t>(c.plain.size()), true);
    ASSERT_TRUE(framed.read && plain.read) << framed.why << plain.why;
    EXPECT_TRUE(Same(framed.image, plain.image));
  }
}

// A BMP of the 52- or 56-byte information header (the classic header and
// its three colour masks, or those and an alpha mask) reads as the same
// picture of the header that holds those masks too reads (the classic one
// with its masks after it, the 108-byte one), pixel for pixel, from a file
// and from memory, with alpha where its alpha mask names one; and as
// ImageMagick reads it, each channel to the bits its mask holds
// (ImageMagick widens channels of 4 bits and fewer by a shift, which the
// reader widens by repeating their bits). ImageMagick gives the 52-byte
// header's pictures an alpha of nought throughout, which no writer means:
// their colours are compared, read opaque as the classic header's are.
TEST(PictureJudgedBytes, ABmpOfTheFiftyTwoOrFiftySixByteHeaderReadsAsItsLikeAndImageMagickRead) {
  REQUIRE_TOOL("convert");
  testsupport::TempDir dir;
  struct Case {
    const char* name;
    int bits;
    std::uint32_t masks[4];  // red, green, blue, alpha
  };
  const Case cases[] = {
      {"16-bit 5-6-5", 16, {0xF800, 0x07E0, 0x001F, 0}},
      {"16-bit 5-5-5", 16, {0x7C00, 0x03E0, 0x001F, 0}},
      {"16-bit 4-4-4-4", 16, {0x0F00, 0x00F0, 0x000F, 0xF000}},
      {"16-bit 1-5-5-5", 16, {0x7C00, 0x03E0, 0x001F, 0x8000}},
      {"32-bit 8-8-8-8", 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
      {"32-bit 8-8-8", 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}},
      {"32-bit 8-8-8-8 in another order", 32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}},
  };
  // Each header, and the header whose like it is.
  const struct {
    int infoSize, like;
  } headers[] = {{52, 40}, {56, 108}};
  constexpr int kWidth = 37, kHeight = 23;
  for (const auto& header : headers)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(header.infoSize) + "-byte header, " + c.name);
      // Three masks hold no alpha.
      const bool alpha = header.infoSize == 56 && c.masks[3] != 0;
      const std::string bytes = testsupport::BmpWithMasks(kWidth, kHeight, c.bits, header.infoSize, c.masks);
      const BothReads read = ReadBoth(dir, bytes);
      ASSERT_TRUE(read.read) << read.error;
      const BothReads like = ReadBoth(dir, testsupport::BmpWithMasks(kWidth, kHeight, c.bits, header.like, c.masks));
      ASSERT_TRUE(like.read) << like.error;
      EXPECT_TRUE(Same(read.fromFile, like.fromFile));
      EXPECT_TRUE(Same(read.fromBytes, like.fromFile));
      EXPECT_EQ(read.fromFile.HasAlpha(), alpha);
      const std::string want = ImageMagickRgba(dir, bytes), got = gateprobe::Rgba(read.fromFile);
      ASSERT_EQ(want.size(), got.size()) << "ImageMagick reads it";
      int differ = 0;
      for (std::size_t i = 0; i < got.size(); ++i) {
        if (i % 4 == 3 && header.infoSize == 52) continue;
        const std::uint32_t mask = i % 4 == 3 && !alpha ? 0 : c.masks[i % 4];
        const int bits = std::min(std::popcount(mask), 8);
        const int top = (0xFF << (8 - bits)) & 0xFF;  // no mask: no bits, opaque on both sides
        differ += bits == 0 ? got[i] != want[i] : (static_cast<std::uint8_t>(got[i]) & top) !=
                                                      (static_cast<std::uint8_t>(want[i]) & top);
      }
      EXPECT_EQ(differ, 0);
    }
}

// A palette BMP of the 52-byte header, which holds masks it does not use:
// its palette follows the whole header, and it reads as the classic
// header's picture reads and as ImageMagick reads it.
TEST(PictureJudgedBytes, APaletteBmpOfTheFiftyTwoByteHeaderReadsItsPaletteAfterTheWholeHeader) {
  REQUIRE_TOOL("convert");
  testsupport::TempDir dir;
  constexpr int kWidth = 37, kHeight = 23;
  for (const int bits : {4, 8}) {
    SCOPED_TRACE(std::to_string(bits) + " bits");
    const std::string classic = testsupport::BmpOfKind(kWidth, kHeight, bits, 40, false);
    // The same file with twelve bytes of masks inside a longer header: the
    // header's size, the file's and where the rows begin grow by as much.
    std::string longer = classic;
    longer.insert(14 + 40, std::string(12, '\x5A'));
    const auto grow = [&longer](std::size_t at, std::uint32_t by) {
      std::uint32_t value = 0;
      for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(longer[at + static_cast<std::size_t>(i)]);
      value += by;
      for (int i = 0; i < 4; ++i) longer[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    };
    grow(2, 12);
    grow(10, 12);
    grow(14, 12);
    const BothReads read = ReadBoth(dir, longer), like = ReadBoth(dir, classic);
    ASSERT_TRUE(read.read) << read.error;
    ASSERT_TRUE(like.read) << like.error;
    EXPECT_TRUE(Same(read.fromFile, like.fromFile));
    EXPECT_TRUE(Same(read.fromBytes, like.fromFile));
    const std::string want = ImageMagickRgba(dir, longer), got = gateprobe::Rgba(read.fromFile);
    ASSERT_EQ(want.size(), got.size()) << "ImageMagick reads it";
    int differ = 0;
    for (std::size_t i = 0; i < got.size(); ++i) differ += i % 4 != 3 && got[i] != want[i];
    EXPECT_EQ(differ, 0);
  }
}

// A PNG's data that cannot make its rows (cut short, a chunk's check sum
// wrong, a zlib header the decoder refuses, data that is no deflate, a
// stream ending before the rows) is refused, from a file and from memory,
// as the codec refuses the whole file; rows spread over chunks of a byte
// each, or a run holding an empty chunk, read as it reads them.
TEST(PictureJudgedBytes, APngsDataThatCannotMakeItsRowsIsRefusedAsTheCodecRefusesIt) {
  testsupport::TempDir dir;
  const std::string png = testsupport::PngWithSurplus(37, 23, 0);
  const std::size_t dataAt = png.find("IDAT") + 4, dataLength = png.find("IEND") - 8 - dataAt;
  const std::string data = png.substr(dataAt, dataLength), head = png.substr(0, dataAt - 8);
  const std::string end = testsupport::PngChunk("IEND", "");
  const auto withData = [&](const std::string& d) { return head + testsupport::PngChunk("IDAT", d) + end; };
  const auto patched = [](std::string bytes, std::size_t at, const char* with) { return bytes.replace(at, 2, with); };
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
      {"a preset dictionary named", withData(patched(data, 0, "\x78\xBB")), false},
      {"a window past 32 KiB named", withData(patched(data, 0, "\x88\x1C")), false},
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
    const QImage whole = gateprobe::WholeFileRead(c.bytes, "png");
    EXPECT_EQ(!whole.isNull(), c.read) << "the codec's reading of the whole file";
    const BothReads read = ReadBoth(dir, c.bytes);
    EXPECT_EQ(read.read, c.read) << read.error;
    if (c.read) {
      EXPECT_EQ(gateprobe::Differences(read.fromFile, whole), 0);
      EXPECT_EQ(gateprobe::Differences(read.fromBytes, whole), 0);
    } else {
      EXPECT_NE(read.error.find("is damaged"), std::string::npos) << read.error;
    }
  }
}

// An EXIF marker whose length ends inside its own bytes: the walk passes
// over the bytes after it to the next marker, as the decoder passes them,
// and comes to the thumbnail's start, another picture's: refused, before
// anything is decoded, never read as the thumbnail (160 x 120) in place of
// the picture (64 x 48). Whole, the same marker is left out and the
// picture reads.
TEST(PictureJudgedBytes, AJpegWhoseMarkersBreakOffBeforeItsFrameIsNeverReadAsItsThumbnail) {
  const std::string jpeg = testsupport::LibjpegPhoto(64, 48, false, false);
  const std::string thumbnail = testsupport::LibjpegPhoto(160, 120, false, false);
  struct Case {
    const char* name;
    std::string bytes;
    bool read;
  };
  const Case cases[] = {
      {"its EXIF marker cut short before its directories",
       testsupport::JpegWithExifThumbnail(jpeg, thumbnail, 8, false), false},
      {"its EXIF marker cut short, zeros up to the thumbnail",
       testsupport::JpegWithExifThumbnail(jpeg, thumbnail, 8, true), false},
      {"its EXIF marker whole",
       testsupport::JpegWithExifThumbnail(jpeg, thumbnail, static_cast<int>(8 + 56 + thumbnail.size()), false),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read read = ReadBytes(c.bytes);
    EXPECT_EQ(read.read, c.read) << read.error;
    if (!c.read) {
      EXPECT_EQ(read.failure, ImageReadFailure::kUnreadable);
      EXPECT_NE(read.error.find("another picture's start"), std::string::npos) << read.error;
      EXPECT_EQ(read.admitted, 0);
    } else {
      EXPECT_EQ(Gate(c.bytes).width, 64);
    }
  }
}

}  // namespace
