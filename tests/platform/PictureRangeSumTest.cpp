// The sum of a picture's bytes read where they lie in a file (a page's
// member): made of the bytes the gate's own reads found, whatever their
// order, and the whole stretch's however much of it the picture used.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/pictures/ImageCodec.h"
#include "platform/pictures/detail/RangeSum.h"
#include "support/HonestPictures.h"
#include "support/PictureFiles.h"
#include "support/TempDir.h"

namespace {

std::uint32_t Crc(std::string_view bytes) {
  return static_cast<std::uint32_t>(
      crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

std::string Noise(std::size_t n) {
  std::string out(n, '\0');
  std::uint32_t x = 99;
  for (char& c : out) c = static_cast<char>((x = x * 1664525u + 1013904223u) >> 24);
  return out;
}

// Opened for reading; closed when it goes.
struct OpenFile {
  explicit OpenFile(const std::string& path) : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd;
};

// Whatever reads find, in whatever order, overlapping or stepping over
// bytes, the sum is the stretch's: each byte summed once, those no read
// found read at the end. A read's bytes count as it found them, not as the
// file holds them later; a file shorter than the stretch gives none.
TEST(PictureRangeSum, IsTheStretchsWhateverTheReadsFound) {
  constexpr std::int64_t kStart = 1000, kLength = 300000;
  const std::string file = Noise(kStart + kLength + 500);
  const std::string_view stretch = std::string_view(file).substr(kStart, kLength);
  using Reads = std::vector<std::pair<std::int64_t, std::int64_t>>;  // offset, count
  struct Case {
    const char* what;
    Reads reads;
  } const cases[] = {
      {"none", {}},
      {"in order", {{0, 65536}, {65536, 65536}, {131072, 168928}}},
      {"backwards", {{200000, 100000}, {100000, 100000}, {0, 100000}}},
      {"overlapping, again from the start", {{0, 65536}, {0, 150000}, {149000, 2000}, {40000, 10}}},
      {"stepping over bytes", {{0, 16}, {5000, 16}, {290000, 10000}, {120000, 70000}}},
      {"one inside another's gap", {{100, 50}, {0, 300}, {50, 500}}},
      {"past the end", {{299990, 5000}}},
  };
  testsupport::TempDir dir;
  const std::string path = dir / "file.bin";
  testsupport::WriteText(path, file);
  const OpenFile open(path);
  ASSERT_GE(open.fd, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::detail::RangeSum sum(open.fd, kStart, kLength);
    for (const auto& [offset, count] : c.reads) {
      const auto n = static_cast<std::size_t>(std::min<std::int64_t>(count, kLength - offset));
      sum.Saw(offset, stretch.data() + offset, n);
    }
    EXPECT_EQ(sum.Whole(), Crc(stretch));
  }
  std::string found(stretch.substr(0, 1000));
  found[500] ^= 1;
  platform::detail::RangeSum asFound(open.fd, kStart, kLength);
  asFound.Saw(0, found.data(), found.size());
  EXPECT_EQ(asFound.Whole(), Crc(found + std::string(stretch.substr(1000))));
  platform::detail::RangeSum pastTheFile(open.fd, kStart, static_cast<std::int64_t>(file.size()));
  EXPECT_EQ(pastTheFile.Whole(), std::nullopt);
}

// A picture of each format read where it lies inside a larger file, with
// bytes the gate steps over (texts, comments) and bytes past its end
// within the stretch: its sum is the stretch's.
TEST(PictureRangeSum, APictureReadWhereItLiesGivesItsStretchsSum) {
  testsupport::TempDir dir;
  const std::string png = dir / "p.png", jpeg = dir / "p.jpg", gif = dir / "p.gif", bmp = dir / "p.bmp";
  ASSERT_TRUE(testsupport::WriteHonestPng(png, 300, 200, {}));
  ASSERT_TRUE(testsupport::WriteHonestJpeg(jpeg, 300, 200, {}));
  ASSERT_TRUE(testsupport::WriteHonestGif(gif, 300, 200, {}));
  ASSERT_TRUE(testsupport::WriteHonestBmp(bmp, 300, 200, {}));
  const std::string pngBytes = testsupport::ReadText(png);
  struct Case {
    const char* what;
    std::string picture;
  } const cases[] = {
      {"PNG", pngBytes},
      {"PNG with large texts", testsupport::PngWithChunks(pngBytes, "tEXt", 3, 200000)},
      {"JPEG", testsupport::ReadText(jpeg)},
      {"JPEG with comments", testsupport::JpegWithMarkers(testsupport::ReadText(jpeg), 0xFE, 4, 65533)},
      {"GIF", testsupport::ReadText(gif)},
      {"BMP", testsupport::ReadText(bmp)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = Noise(777), after = Noise(3000);
    const std::string path = dir / "holder.bin";
    testsupport::WriteText(path, before + c.picture + after + "outside");
    const OpenFile open(path);
    ASSERT_GE(open.fd, 0);
    const auto length = static_cast<std::int64_t>(c.picture.size() + after.size());
    platform::Image image;
    std::optional<std::uint32_t> sum;
    ASSERT_TRUE(platform::LoadImageRangeTrueColour(open.fd, static_cast<std::int64_t>(before.size()), length, c.what,
                                                   image, nullptr, nullptr, platform::kOrdinaryImageBytes, &sum));
    EXPECT_EQ(image.Width(), 300);
    EXPECT_EQ(sum, Crc(c.picture + after));
  }
}

}  // namespace
