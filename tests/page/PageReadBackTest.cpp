// A page is saved only as its disk holds it: a disk that stores other
// bytes than the save wrote there (played by the save road's read-back,
// detail::SetHeadReadBack and SetReadBackDisk) makes the save say it
// failed, and the page saved before opens as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "PageFixtures.h"
#include "RenderFixtures.h"
#include "page/base/ResultCodes.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SFigPic.h"
#include "platform/drawing/Image.h"
#include "platform/files/Paths.h"
#include "platform/files/detail/HeadReadBack.h"
#include "support/LoopMounts.h"
#include "support/PlayedDisk.h"
#include "support/TempDir.h"

namespace {

TEST(PageReadBack, APageWhoseDiskHoldsAnotherStartIsNotSavedAndTheOldPageOpens) {
  const testsupport::TempDir dir;
  const std::string path = dir.File("page.Z4G");
  const auto before = pagetest::MakeEveryShapePage();
  ASSERT_EQ(page::SaveSDoc(*before, path), 0);
  const std::string bytes = testsupport::ReadText(path);
  const auto after = pagetest::MakeJapanesePage();
  const platform::detail::HeadChange was =
      platform::detail::SetHeadReadBack([](unsigned char* head, std::size_t size) {
        if (size > 4) head[4] ^= 0x01;
      });
  const int saved = page::SaveSDoc(*after, path);
  platform::detail::SetHeadReadBack(was);
  EXPECT_LT(saved, 0) << "a page its disk holds otherwise is not saved";
  EXPECT_NE(saved, page::kResultDiskFull);
  EXPECT_EQ(testsupport::ReadText(path), bytes);
  EXPECT_EQ(platform::ListDirectory(dir.Path()), std::vector<std::string>{"page.Z4G"});
  page::SDoc opened;
  ASSERT_EQ(page::LoadSDoc(opened, path), 0);
  EXPECT_EQ(opened.GetObjectCount(), before->GetObjectCount());
  ASSERT_EQ(page::SaveSDoc(*after, path), 0) << "the same save on a disk that holds what it is given";
}

// A page of every shape and a picture of grain, whose file runs well past
// 64 KiB.
std::unique_ptr<page::SDoc> PageWithGrain() {
  auto doc = pagetest::MakeEveryShapePage();
  auto grain = std::make_unique<platform::Image>(200, 200, 32, true);
  std::mt19937 noise(7);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x)
      grain->SetBgra(x, y, {static_cast<std::uint8_t>(noise()), static_cast<std::uint8_t>(noise()),
                            static_cast<std::uint8_t>(noise()), 255});
  auto picture = std::make_unique<page::SFigPic>();
  picture->SetPicture(std::move(grain), false, false);
  pagetest::AddShape(*doc, std::move(picture), 40, 110, 45, 50);
  return doc;
}

// Anywhere in the file, not only its start: a byte flipped past the head
// and past the first page, writes dropped past 64 KiB.
TEST(PageReadBack, APageWhoseDiskHoldsOtherBytesAnywhereIsNotSavedAndTheOldPageStays) {
  const testsupport::TempDir dir;
  const std::string path = dir.File("page.Z4G");
  const auto before = pagetest::MakeEveryShapePage();
  ASSERT_EQ(page::SaveSDoc(*before, path), 0);
  const std::string bytes = testsupport::ReadText(path);
  const auto after = PageWithGrain();
  for (const testsupport::DiskFault& fault : testsupport::DiskFaults()) {
    SCOPED_TRACE(fault.name);
    int saved = 0;
    {
      const testsupport::PlayedDisk played(fault.read);
      saved = page::SaveSDoc(*after, path);
    }
    EXPECT_LT(saved, 0) << "a page its disk holds otherwise is not saved";
    EXPECT_NE(saved, page::kResultDiskFull);
    EXPECT_EQ(testsupport::ReadText(path), bytes);
    EXPECT_EQ(platform::ListDirectory(dir.Path()), std::vector<std::string>{"page.Z4G"});
  }
  ASSERT_EQ(page::SaveSDoc(*after, path), 0);
  EXPECT_GT(testsupport::ReadText(path).size(), std::size_t{80} << 10) << "every fault lies inside the page";
}

// On FAT through fusefat (a FUSE mount of the test's own), which garbles
// a small file's head written again after the rest: a page of a few
// hundred bytes saves and opens as a large one does.
TEST(PageReadBack, ASmallPageSavesOnFatThroughFusefatAndOpens) {
  const testsupport::TempDir dir;
  const testsupport::LoopMount fat(testsupport::FileSystemKind::kFuseFat, dir.Path());
  if (!testsupport::MountedOrSaid(fat, testsupport::FileSystemKind::kFuseFat)) GTEST_SKIP() << fat.Reason();
  const std::unique_ptr<page::SDoc> pages[] = {std::make_unique<page::SDoc>(), pagetest::MakeEveryShapePage(),
                                               PageWithGrain()};
  for (std::size_t i = 0; i < std::size(pages); ++i) {
    SCOPED_TRACE(i);
    const std::string path = fat.Path() + "/page" + std::to_string(i) + ".Z4G";
    ASSERT_EQ(page::SaveSDoc(*pages[i], path), 0);
    ASSERT_EQ(page::SaveSDoc(*pages[i], path), 0) << "and again over itself";
    if (i == 0) {
      EXPECT_LT(testsupport::ReadText(path).size(), std::size_t{1024}) << "a small page";
    }
    page::SDoc opened;
    ASSERT_EQ(page::LoadSDoc(opened, path), 0);
    EXPECT_EQ(opened.GetObjectCount(), pages[i]->GetObjectCount());
  }
  EXPECT_EQ(platform::ListDirectory(fat.Path()).size(), std::size(pages)) << "nothing beside the pages";
}

}  // namespace
