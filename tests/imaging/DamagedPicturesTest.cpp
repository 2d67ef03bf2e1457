// Pictures cut short of the size their header declares are damaged, in
// every format and through every way in (a file, bytes in memory, another
// program's picture on the clipboard): never "too large", never read as a
// grey or partial picture, and known before their pixels are allocated. A
// whole one whose data leaves more of it blank than the reader reads (a
// pixel on a large screen) is refused past that bound, never as damaged.
// Whole pictures of the same size, however well they compress, still read.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/ImagingResult.h"
#include "imaging/clipboard/ClipboardPictures.h"
#include "imaging/gif/GifWriter.h"
#include "platform/pictures/Clipboard.h"
#include "platform/pictures/ImageCodec.h"
#include "support/TempDir.h"

namespace {

using platform::Bgra;
using platform::Image;
using platform::ImageReadFailure;

// Large enough that its size is checked against its data (over 4 MiB as
// 32-bit pixels): a pattern that compresses as photographs do, or one
// plain colour, which compresses as far as each format goes.
Image Picture(int width, int height, bool plain) {
  Image image(width, height, 24);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.SetBgra(x, y,
                    plain ? Bgra{90, 160, 30, 255}
                          : Bgra{static_cast<std::uint8_t>(x * 7 ^ y * 3), static_cast<std::uint8_t>(x + y),
                                 static_cast<std::uint8_t>((x * y) >> 4), 255});
  return image;
}

struct Format {
  const char* name;
  const char* mime;
  std::function<bool(const Image&, const std::string&)> save;
};

const std::vector<Format>& Formats() {
  static const std::vector<Format> formats = {
      {"png", "image/png", [](const Image& i, const std::string& p) { return platform::SaveImageFile(i, p, "png"); }},
      {"bmp", "image/bmp", [](const Image& i, const std::string& p) { return platform::SaveImageFile(i, p, "bmp"); }},
      {"jpg", "image/jpeg", [](const Image& i, const std::string& p) { return platform::SaveImageFile(i, p, "jpg"); }},
      // The system codec writes no GIF: the program's own writer does.
      {"gif", "image/gif", [](const Image& i, const std::string& p) { return imaging::SaveImageAsGif(i, p) == 0; }},
  };
  return formats;
}

// A PNG of 85 bytes whose header declares 23170 x 23170 (just under what an
// image holds): its signature, header chunk and the start of its data.
std::string CutHugePng() {
  const auto be32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  std::uint32_t crc = 0xFFFFFFFFu;
  const std::string header = "IHDR" + be32(23170) + be32(23170) + std::string("\x08\x06\x00\x00\x00", 5);
  for (const char c : header) {
    crc ^= static_cast<std::uint8_t>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  std::string png = "\x89PNG\r\n\x1a\n" + be32(13) + header + be32(crc ^ 0xFFFFFFFFu) + be32(65536) + "IDAT";
  png += std::string(85 - png.size(), 'x');
  return png;
}

// A GIF of 36 bytes whose screen is 3000 x 3000 and whose one picture is a
// single pixel in its corner: the screen would cost 36 MB its bytes do not
// paint, past the free canvas.
std::string TinyGifOnAHugeScreen() {
  const std::string screen("\xB8\x0B\xB8\x0B\x00\x00\x00", 7);  // 3000 x 3000, no colour table
  const std::string picture("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x80", 10);  // 1 x 1, two colours
  const std::string colours("\x00\x00\x00\xFF\xFF\xFF", 6);
  const std::string codes("\x02\x02\x44\x01\x00", 5);  // clear, pixel 0, end
  return "GIF89a" + screen + picture + colours + codes + "\x3B";
}

// The offset where a picture's pixel data begins, past every header that
// declares its size.
std::size_t DataStart(const std::string& format, const std::string& bytes) {
  if (format == "png") return bytes.find("IDAT") + 4;
  if (format == "bmp") return static_cast<std::uint8_t>(bytes[10]) | static_cast<std::uint8_t>(bytes[11]) << 8;
  if (format == "jpg") return bytes.find("\xFF\xDA") + 2;
  const int flags = static_cast<std::uint8_t>(bytes[10]);  // GIF: the colour table, then the first picture
  const std::size_t picture = bytes.find('\x2C', 13 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0u));
  return picture + 11;
}

// Every way a picture comes in, on the same bytes: its code (0 read, else
// the reader's failure as the page sees it) and the reader's words.
struct Outcome {
  ImageReadFailure fromFile = ImageReadFailure::kNone, fromBytes = ImageReadFailure::kNone;
  std::string error;
  int pasted = 0;
  int width = 0;
};

Outcome ReadEveryWay(const std::string& bytes, const char* mime, const std::string& path) {
  Outcome outcome;
  testsupport::WriteText(path, bytes);
  Image image;
  if (platform::LoadImageFile(path, image, &outcome.error, &outcome.fromFile, platform::kMaxImageBytes))
    outcome.width = image.Width();
  std::string bytesError;
  platform::LoadImageBytes(bytes, image, &bytesError, &outcome.fromBytes, platform::kMaxImageBytes);
  if (std::string(mime) == "image/png")
    platform::SetClipboardPictures(&bytes, nullptr);
  else
    platform::PlaceClipboardPictureFile(mime, bytes);
  Image pasted;
  outcome.pasted = imaging::PasteImageFromClipboard(pasted);
  if (outcome.pasted == 0 && pasted.Width() != outcome.width) outcome.pasted = 1;  // pasted as something else
  return outcome;
}

TEST(DamagedPictures, PicturesCutShortOfTheirSizeAreDamagedEveryWayIn) {
  testsupport::TempDir dir;
  const Image photo = Picture(1200, 1000, false);
  int cases = 0;
  for (const Format& format : Formats()) {
    SCOPED_TRACE(format.name);
    const std::string whole = dir / (std::string("whole.") + format.name);
    ASSERT_TRUE(format.save(photo, whole));
    const std::string bytes = testsupport::ReadText(whole);
    struct Cut {
      std::string what, part;
      bool pastBound = false;
    };
    std::vector<Cut> cut = {{"its first 300 bytes", bytes.substr(0, 300)},
                            {"its headers and 100 bytes of data", bytes.substr(0, DataStart(format.name, bytes) + 100)}};
    if (std::string(format.name) == "png") cut.push_back({"85 bytes declaring 23170 x 23170", CutHugePng()});
    if (std::string(format.name) == "gif")
      cut.push_back({"one pixel on a 3000 x 3000 screen", TinyGifOnAHugeScreen(), true});
    for (const Cut& c : cut) {
      SCOPED_TRACE(c.what);
      const Outcome got = ReadEveryWay(c.part, format.mime, dir / (std::string("cut.") + format.name));
      // The canvas its data leaves unpainted is the bound it passes.
      const ImageReadFailure failure = c.pastBound ? ImageReadFailure::kPastCanvas : ImageReadFailure::kUnreadable;
      EXPECT_EQ(got.fromFile, failure) << got.error;
      EXPECT_EQ(got.fromBytes, failure);
      EXPECT_NE(got.error.find(c.pastBound ? "than this program reads" : "is damaged"), std::string::npos) << got.error;
      EXPECT_EQ(got.pasted, c.pastBound ? imaging::kResultPicturePastCanvas : -15)
          << "the damaged-picture (or that bound's) code, not -1 (no memory)";
      ++cases;
    }
  }
  EXPECT_EQ(cases, 10);
}

TEST(DamagedPictures, WholePicturesOfTheSameSizesStillRead) {
  testsupport::TempDir dir;
  for (const bool plain : {false, true}) {
    const Image picture = Picture(plain ? 2400 : 1200, plain ? 2000 : 1000, plain);
    for (const Format& format : Formats()) {
      SCOPED_TRACE(std::string(format.name) + (plain ? " of one colour" : ""));
      const std::string path = dir / (std::string("whole.") + format.name);
      ASSERT_TRUE(format.save(picture, path));
      const Outcome got = ReadEveryWay(testsupport::ReadText(path), format.mime, path);
      EXPECT_EQ(got.fromFile, ImageReadFailure::kNone) << got.error;
      EXPECT_EQ(got.fromBytes, ImageReadFailure::kNone);
      EXPECT_EQ(got.width, picture.Width());
      EXPECT_EQ(got.pasted, 0);
    }
  }
}

}  // namespace
