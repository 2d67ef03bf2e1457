// Every picture the program exports is done only as its disk holds it: its
// writer tells the save every byte it writes (the codec's BMP, PPM and ICO
// too), and the file, read back whole, must hold them. A disk played to
// hold other bytes (support/PlayedDisk.h) leaves the file there before as
// it was and nothing beside it; on FAT through fusefat a small picture
// saves as a large one does.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/ImageFiles.h"
#include "imaging/ImagingResult.h"
#include "imaging/gif/GifWriter.h"
#include "platform/drawing/Image.h"
#include "platform/files/Paths.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/pictures/JpegWriter.h"
#include "support/LoopMounts.h"
#include "support/PlayedDisk.h"
#include "support/TempDir.h"

namespace {

using platform::Image;
using testsupport::ReadText;
using testsupport::TempDir;
using testsupport::WriteText;

// A photograph's grain: no run of nought bytes in any of its files.
Image Grain(int width, int height) {
  Image image(width, height, 32, false);
  std::mt19937 noise(11);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.SetBgra(x, y, {static_cast<std::uint8_t>(noise() | 1), static_cast<std::uint8_t>(noise() | 1),
                           static_cast<std::uint8_t>(noise() | 1), 255});
  return image;
}

struct Writer {
  const char* name;
  std::function<bool(const Image& image, const std::string& path)> save;
};

std::vector<Writer> Writers() {
  std::vector<Writer> writers = {
      {"PNG", [](const Image& i, const std::string& p) { return imaging::SavePngWithResolution(i, 96, p) == 0; }},
      {"PNG in bands",
       [](const Image& i, const std::string& p) {
         return imaging::SavePngInBands(i.Height(), i.Height(), 96, p, [&i](int, int, const Image*& band) {
                  band = &i;
                  return imaging::kResultOk;
                }) == 0;
       }},
      {"BMP", [](const Image& i, const std::string& p) { return imaging::SaveBmpWithResolution(i, 96, p) == 0; }},
      {"JPEG", [](const Image& i, const std::string& p) { return imaging::SaveJpegWithResolution(i, 96, p) == 0; }},
      {"GIF", [](const Image& i, const std::string& p) { return imaging::SaveImageAsGif(i, p) == 0; }},
      {"JPEG of the program's own",
       [](const Image& i, const std::string& p) {
         std::vector<std::uint8_t> row(static_cast<std::size_t>(i.Width()) * 3);
         return platform::WriteJpegFile(p, i.Width(), i.Height(),
                                        [&](int y) {
                                          for (int x = 0; x < i.Width(); ++x) {
                                            const platform::Bgra c = i.GetBgra(x, y);
                                            const auto at = static_cast<std::size_t>(x) * 3;
                                            row[at] = c.r;
                                            row[at + 1] = c.g;
                                            row[at + 2] = c.b;
                                          }
                                          return row.data();
                                        },
                                        platform::JpegSettings{95, 96});
       }}};
  for (const char* codec : {"ppm", "ico"})
    if (platform::CanSaveImageFormat(codec))
      writers.push_back({codec, [codec](const Image& i, const std::string& p) {
                           return imaging::SaveImageWithCodec(i, codec, p) == 0;
                         }});
  return writers;
}

TEST(ExportReadBack, EveryExportWhoseDiskHoldsOtherBytesIsRefusedAndThePictureBeforeStays) {
  const Image image = Grain(200, 200);
  for (const Writer& writer : Writers()) {
    SCOPED_TRACE(writer.name);
    const TempDir dir;
    const std::string path = dir / "picture";
    ASSERT_TRUE(writer.save(image, path));
    const auto size = static_cast<std::int64_t>(ReadText(path).size());
    WriteText(path, "the picture before");
    std::vector<testsupport::DiskFault> faults = testsupport::DiskFaults();
    faults.push_back({"its last byte flipped", size - 1, testsupport::FlippedAt(size - 1)});
    faults.push_back({"cut short by a byte", size - 1, testsupport::EndingAt(size - 1)});
    int met = 0;
    for (const testsupport::DiskFault& fault : faults) {
      if (fault.from >= size) continue;  // a smaller file than that (a GIF of grain may be)
      SCOPED_TRACE(fault.name);
      ++met;
      {
        const testsupport::PlayedDisk played(fault.read);
        EXPECT_FALSE(writer.save(image, path)) << "answered done for a file its disk does not hold";
      }
      EXPECT_EQ(ReadText(path), "the picture before");
      EXPECT_EQ(platform::ListDirectory(dir.Path()), std::vector<std::string>{"picture"}) << "nothing left";
    }
    EXPECT_GE(met, 4);
  }
}

// A picture of a few bytes exports on FAT through fusefat (a FUSE mount of
// the test's own), as a large one does: its head is written once.
TEST(ExportReadBack, ASmallPictureExportsOnFatThroughFusefat) {
  const TempDir dir;
  const testsupport::LoopMount fat(testsupport::FileSystemKind::kFuseFat, dir.Path());
  if (!testsupport::MountedOrSaid(fat, testsupport::FileSystemKind::kFuseFat)) GTEST_SKIP() << fat.Reason();
  for (const int side : {1, 5, 12, 40}) {
    SCOPED_TRACE(side);
    const Image image = Grain(side, side);
    for (const Writer& writer : Writers()) {
      SCOPED_TRACE(writer.name);
      const std::string path = fat.Path() + "/small";
      const TempDir local;
      ASSERT_TRUE(writer.save(image, local / "small"));
      EXPECT_TRUE(writer.save(image, path));
      // Byte for byte where its writer writes the same bytes each time
      // (Qt's ICO writer leaves its mask's padding as memory held it, which
      // two runs may or may not share).
      if (std::string_view(writer.name) != "ico") {
        EXPECT_EQ(ReadText(path), ReadText(local / "small"));
      } else {
        EXPECT_EQ(ReadText(path).size(), ReadText(local / "small").size());
      }
      EXPECT_EQ(platform::ListDirectory(fat.Path()), std::vector<std::string>{"small"});
    }
  }
}

}  // namespace
