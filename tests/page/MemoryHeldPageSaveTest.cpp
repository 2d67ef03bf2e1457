// A page saved, and exported, into a folder whose file system keeps its
// files in memory (tmpfs, ramfs): the file is memory charged to the
// program, so where the room has none for it the save is refused with "not
// enough memory" (never "disk full", the disk being no disk), the page
// there before as it was, and nothing left beside it. With room it is
// written whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "PictureDoorSupport.h"
#include "page/base/ResultCodes.h"
#include "page/commands/SComInp.h"
#include "page/model/PageFile.h"
#include "page/model/SDoc.h"
#include "page/model/SFigPic.h"
#include "page/view/SView.h"
#include "platform/files/Paths.h"
#include "platform/pictures/ImageCodec.h"
#include "support/MemoryMount.h"
#include "support/PictureFiles.h"
#include "support/RoomSeen.h"
#include "support/TempDir.h"

namespace {

using testsupport::ReadText;

// A room smaller than any write of a page's members.
constexpr std::uint64_t kNoRoom = 1000;

// A page of 400 x 300 whose picture of noise (300 x 200) was inserted: read,
// its pixels held.
std::unique_ptr<page::SDoc> PageWithAPicture(const testsupport::TempDir& dir) {
  const std::string png = dir / "noise.png";
  testsupport::WriteText(png, testsupport::NoisyRgbPng(300, 200));
  auto doc = std::make_unique<page::SDoc>();
  doc->SetPageSize(400, 300);
  EXPECT_EQ(doc->Execute(std::make_unique<page::SComInpPic>(doc.get(), png, page::SPoint{200, 150}, -1)), 0);
  return doc;
}

// A page whose picture member (a PNG of 1000 x 1000 noise, stored) the room
// had no memory to decode when it was opened: kept where it lies in its
// file, and copied from there into each save.
std::unique_ptr<page::SDoc> PageWithAKeptMember(const testsupport::TempDir& dir) {
  const std::string path = pagetest::PageHolding(dir, testsupport::NoisyRgbPng(1000, 1000), true);
  auto doc = std::make_unique<page::SDoc>();
  const testsupport::RoomSeen room(std::uint64_t{1} << 20);
  EXPECT_EQ(page::LoadSDoc(*doc, path), 0);
  const auto* picture =
      doc->GetObjectCount() == 1 ? dynamic_cast<const page::SFigPic*>(doc->GetObject(0)->fig.get()) : nullptr;
  EXPECT_TRUE(picture != nullptr && picture->KeptAsStored() == page::SFigPic::Kept::kNoRoom);
  return doc;
}

// Saved to a new name (Save As) and over the page there (Ctrl+S), on a
// tmpfs and a ramfs: refused as "not enough memory" without room, nothing
// left and the page there as it was; saved with room.
TEST(MemoryHeldPageSave, APageSavedIntoMemoryWithoutRoomForItIsRefusedAsNotEnoughMemory) {
  const testsupport::TempDir dir;
  const struct {
    const char* what;
    std::unique_ptr<page::SDoc> doc;
  } pages[] = {{"a picture held", PageWithAPicture(dir)}, {"a member kept in its file", PageWithAKeptMember(dir)}};
  for (const char* type : {"tmpfs", "ramfs"}) {
    const testsupport::MemoryMount memory(type);
    if (!memory.Reason().empty()) {
      std::printf("[ skipped  ] %s: %s\n", type, memory.Reason().c_str());
      continue;
    }
    for (const auto& [what, doc] : pages) {
      SCOPED_TRACE(std::string(type) + ", " + what);
      const std::string path = memory / "page.Z4G";
      for (const bool over : {false, true}) {
        SCOPED_TRACE(over ? "over the page there" : "a new page");
        if (over) {
          ASSERT_EQ(page::SaveSDoc(*doc, path), 0);
        }
        const std::string before = ReadText(path);
        int saved = 0;
        {
          const testsupport::RoomSeen room(kNoRoom);
          saved = page::SaveSDoc(*doc, path);
        }
        EXPECT_EQ(saved, page::kResultNoMemory);
        EXPECT_EQ(platform::ListDirectory(memory.Path()),
                  over ? std::vector<std::string>{"page.Z4G"} : std::vector<std::string>{});
        EXPECT_TRUE(ReadText(path) == before) << "the page as it was";
      }
      page::SDoc back;
      EXPECT_EQ(page::LoadSDoc(back, path), 0) << "the page saved with room";
      EXPECT_EQ(back.GetObjectCount(), 1);
      std::remove(path.c_str());
    }
  }
}

// The page exported into memory in each format the program writes: without
// room, "not enough memory" and nothing left; with room, the picture.
TEST(MemoryHeldPageSave, AnExportIntoMemoryWithoutRoomForItIsRefusedAsNotEnoughMemory) {
  const testsupport::MemoryMount memory;
  if (!memory.Reason().empty()) GTEST_SKIP() << memory.Reason();
  const testsupport::TempDir dir;
  const std::unique_ptr<page::SDoc> doc = PageWithAPicture(dir);
  std::vector<std::string> formats = {"png", "jpg", "bmp", "gif"};
  if (platform::CanSaveImageFormat("tif")) formats.push_back("tif");
  for (const std::string& format : formats) {
    SCOPED_TRACE(format);
    const std::string path = memory / ("page." + format);
    page::SView view;
    int exported = 0;
    {
      const testsupport::RoomSeen room(kNoRoom);
      exported = view.ExportPageImage(*doc, 400, 300, 72, path);
    }
    EXPECT_EQ(exported, page::kResultNoMemory);
    EXPECT_EQ(platform::ListDirectory(memory.Path()), std::vector<std::string>{});
    ASSERT_EQ(view.ExportPageImage(*doc, 400, 300, 72, path), 0);
    platform::Image picture;
    EXPECT_TRUE(platform::LoadImageFile(path, picture));
    EXPECT_EQ(picture.Width(), 400);
    std::remove(path.c_str());
  }
}

}  // namespace
