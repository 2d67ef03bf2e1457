// A page is saved only as its disk holds it: a disk that stores another
// start than the save wrote there (played by the save road's read-back,
// detail::SetHeadReadBack) makes the save say it failed, and the page saved
// before opens as it was.
#include <gtest/gtest.h>

#include <string>

#include "PageFixtures.h"
#include "RenderFixtures.h"
#include "page/base/ResultCodes.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "platform/files/Paths.h"
#include "platform/files/detail/HeadReadBack.h"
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

}  // namespace
