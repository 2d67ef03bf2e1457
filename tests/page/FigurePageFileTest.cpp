// Pages holding 3D shapes on disk: posed figures saved and opened again
// draw the same, a damaged scene member opens with the damaged-data message
// and is saved back unchanged, a scene exported in the 3D program's format
// opens as a figure file, and a copied figure draws like its original.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "EditTestSupport.h"
#include "FigureTestSupport.h"
#include "engine/core/EngAlloc.h"
#include "engine/core/EngRuntime.h"
#include "engine/figure/MBoneObj.h"
#include "engine/scene/MDocObj.h"
#include "facade/KxLibAnim.h"
#include "facade/KxLibR.h"
#include "facade/KxLibV.h"
#include "imaging/archive/SArchiver.h"
#include "page/base/ResultCodes.h"
#include "page/commands/SCommands.h"
#include "page/model/FigureService.h"
#include "page/model/PageFile.h"
#include "page/model/SFigPic.h"
#include "page/model/SObj.h"
#include "page/stored/PageMembers.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/process/Memory.h"
#include "platform/process/Parallel.h"
#include "support/FigureFiles.h"
#include "support/FileSizeLimit.h"
#include "support/KilledChild.h"
#include "support/MemoryMount.h"
#include "support/MessageCapture.h"
#include "support/RoomSeen.h"
#include "support/StoppedSaves.h"

namespace figurepagefiletest {

using page::SDoc;
using page::SObj;
using pagetest::AddStandardFigure;
using pagetest::DrawPage;
using pagetest::FigurePageTest;
using pagetest::Keep;
using pagetest::LeftBehind;

// Two figures side by side, the right one turned on the page and drawn
// with a shadow; posed, each has a bone turned.
std::unique_ptr<SDoc> TwoFigures(bool posed) {
  auto doc = std::make_unique<SDoc>();
  doc->SetPageSize(560, 400);
  SObj& left = AddStandardFigure(*doc, 140, 200);
  SObj& right = AddStandardFigure(*doc, 410, 200);
  if (posed) {
    EXPECT_TRUE(pagetest::PoseABone(left, {78, 140}, 30, -40)) << "the left figure's right forearm";
    EXPECT_TRUE(pagetest::PoseABone(right, {108, 218}, 40, 0)) << "the right figure's right shin";
  }
  page::PropSCVal turned = right.placement;
  turned.angle = 0.2;
  right.ApplyPropSC(turned, false);
  page::Prop2DVal shadow = right.props2D;
  shadow.effectColorMode = 0, shadow.effectX = 5, shadow.effectY = 5;
  right.ApplyProp2D(shadow, false);
  return doc;
}

// Pixels that differ between the pictures inside the rectangle.
int DifferingIn(const platform::Image& a, const platform::Image& b, const platform::RECT& r) {
  int differing = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) differing += a.GetBgra(x, y) == b.GetBgra(x, y) ? 0 : 1;
  return differing;
}

TEST_F(FigurePageTest, TwoPosedFiguresSavedAndOpenedAgainDrawTheSame) {
  std::unique_ptr<SDoc> doc = TwoFigures(true);
  const platform::Image drawn = DrawPage(*doc);
  Keep(drawn, "figures-posed");
  const platform::Image unposed = DrawPage(*TwoFigures(false));
  Keep(unposed, "figures-unposed");
  EXPECT_GT(DifferingIn(drawn, unposed, {0, 0, 280, 400}), 200) << "the left figure's pose";
  EXPECT_GT(DifferingIn(drawn, unposed, {280, 0, 560, 400}), 200) << "the right figure's pose";

  const std::string path = dir_.File("posed.Z4G");
  ASSERT_EQ(page::SaveSDoc(*doc, path), 0);
  SDoc back;
  std::string notice = "unset";
  ASSERT_EQ(page::LoadSDoc(back, path, &notice), 0);
  EXPECT_EQ(notice, "");
  ASSERT_EQ(back.GetObjectCount(), 2);
  EXPECT_EQ(back.GetObject(1)->placement.angle, 0.2);
  const platform::Image reopened = DrawPage(back);
  Keep(reopened, "figures-posed-reopened");
  EXPECT_EQ(pagetest::PixelsDiffering(drawn, reopened), 0);
  // Saved again, the page holds the same stream.
  const std::string again = dir_.File("again.Z4G");
  ASSERT_EQ(page::SaveSDoc(back, again), 0);
  SDoc third;
  ASSERT_EQ(page::LoadSDoc(third, again), 0);
  EXPECT_EQ(pagetest::PixelsDiffering(drawn, DrawPage(third)), 0);
}

// Materials of the library carry a thumbnail (two texts and a picture):
// a page holding them saves to the same bytes however often it is opened
// and saved again, the picture kept as stored rather than encoded anew.
TEST_F(FigurePageTest, APageOfLibraryMaterialsSavesToTheSameBytesAfterEachReopening) {
  const std::string library = PENNET_SAMPLE_LIBRARY;
  for (const char* material : {"Object/小物/箱.z4t", "Human/基本人物/標準人物s.z4h", "Object/シーン/部屋.z4t"}) {
    SCOPED_TRACE(material);
    SDoc doc;
    doc.SetPageSize(400, 400);
    int result = 0;
    std::unique_ptr<SObj> object = SDoc::MakeFigureObjectFromFile(library + "/" + material, {200, 200}, result, false);
    ASSERT_NE(object, nullptr) << result;
    doc.AddObject(std::move(object), -1, -1);
    const std::string first = dir_.File("first.Z4G");
    ASSERT_EQ(page::SaveSDoc(doc, first), 0);
    std::string saved = testsupport::ReadText(first);
    for (int generation = 1; generation <= 3; ++generation) {
      SDoc back;
      ASSERT_EQ(page::LoadSDoc(back, first), 0);
      ASSERT_EQ(page::SaveSDoc(back, first), 0);
      const std::string again = testsupport::ReadText(first);
      EXPECT_TRUE(pagetest::SameBytes(again, saved)) << "generation " << generation;
      saved = again;
    }
  }
}

TEST_F(FigurePageTest, ADamagedSceneMemberOpensWithTheDamagedDataMessageAndIsSavedBackUnchanged) {
  SDoc doc;
  doc.SetPageSize(400, 400);
  AddStandardFigure(doc, 200, 200);
  pagetest::AddRect(doc, -1, 40, 40);
  const std::string folder = dir_.File("page");
  std::filesystem::create_directories(folder);
  page::WritePageFolder(doc, folder);
  const std::string member = folder + "/" + page::SceneMemberName(doc.GetObject(0)->id);
  std::string damaged = testsupport::ReadText(member);
  damaged.resize(damaged.size() / 2);  // cut off half way
  testsupport::WriteText(member, damaged);
  const std::string stream = testsupport::ReadText(folder + "/" + page::kPageStreamName);
  const std::string path = dir_.File("damaged.Z4G");
  ASSERT_EQ(imaging::ArcPackFolderToFile(folder, path, page::kPageCallerBytes, false), 0);

  SDoc back;
  std::string notice;
  ASSERT_EQ(page::LoadSDoc(back, path, &notice), 0);
  EXPECT_EQ(notice, page::ErrorMessageOfCode(page::kResultDamagedData));
  ASSERT_EQ(back.GetObjectCount(), 2);
  const auto& kept = pagetest::Figure3DOf(*back.GetObject(0));
  EXPECT_TRUE(kept.IsKeptAsStored());
  EXPECT_FALSE(back.GetObject(0)->HasPosableFigure());
  Keep(DrawPage(back), "figure-damaged-stand-in");

  const std::string again = dir_.File("again.Z4G");
  ASSERT_EQ(page::SaveSDoc(back, again), 0);
  std::string unpacked;
  ASSERT_EQ(imaging::ArcUnpackFile(again, unpacked), 0);
  EXPECT_EQ(testsupport::ReadText(unpacked + "/" + page::kPageStreamName), stream);
  EXPECT_EQ(testsupport::ReadText(unpacked + "/" + page::SceneMemberName(back.GetObject(0)->id)), damaged);
  imaging::ArcDeleteFolder(unpacked);
}

// One figure's packed scene member with damaged compressed bytes, in a
// page packed as other copies pack one (every member deflated, the scenes'
// packages too), costs that figure only (it once cost the whole page): the
// page opens with the damaged-data notice, the figure kept as stored and
// written back with the next save as it was read, the other figure and the
// rectangle as they were, and nothing left in the temporary folder.
TEST_F(FigurePageTest, ADamagedPackedSceneMemberCostsOnlyItsOwnFigure) {
  testsupport::TempDir temp;
  testsupport::ScopedEnv tmpdir("TMPDIR", temp.Path());
  const auto leftBehind = [&] { return LeftBehind(temp.Path()); };
  std::unique_ptr<SDoc> doc = TwoFigures(true);
  pagetest::AddRect(*doc, -1, 40, 40);
  const platform::Image drawn = DrawPage(*doc);
  const std::string path = dir_.File("damaged.Z4G");
  {
    testsupport::TempDir folder;
    page::WritePageFolder(*doc, folder.Path());
    ASSERT_EQ(imaging::ArcPackFolderToFile(folder.Path(), path, page::kPageCallerBytes, false), 0);
  }

  std::string bytes = testsupport::ReadText(path);
  std::string stored;
  {
    platform::File package(path, platform::File::Mode::kRead);
    imaging::PackageHeader header;
    std::vector<imaging::PackageEntry> entries;
    ASSERT_EQ(imaging::ArcReadDirectory(package, header, entries), 0);
    const std::string name = page::SceneMemberName(doc->GetObject(0)->id);
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
    ASSERT_NE(entry, entries.end());
    ASSERT_EQ(entry->compressed, 1);
    ASSERT_GT(entry->size, 400);
    const std::size_t start = static_cast<std::size_t>(header.dataOffset + entry->offset);
    for (std::size_t i = start + entry->size / 2; i < start + entry->size / 2 + 40; ++i)
      bytes[i] = static_cast<char>(~bytes[i]);
    stored = bytes.substr(start, static_cast<std::size_t>(entry->size));
  }
  testsupport::WriteText(path, bytes);

  const auto expectKeptAndIntact = [&](SDoc& back, const std::string& notice) {
    EXPECT_EQ(notice, page::ErrorMessageOfCode(page::kResultDamagedData));
    if (back.GetObjectCount() != 3) {
      ADD_FAILURE() << "objects: " << back.GetObjectCount();
      return platform::Image();
    }
    EXPECT_TRUE(pagetest::Figure3DOf(*back.GetObject(0)).IsKeptAsStored());
    EXPECT_FALSE(pagetest::Figure3DOf(*back.GetObject(1)).IsKeptAsStored());
    EXPECT_TRUE(back.GetObject(1)->HasPosableFigure());
    const platform::Image reopened = DrawPage(back);
    EXPECT_EQ(DifferingIn(drawn, reopened, {280, 0, 560, 400}), 0) << "the intact figure and the rectangle";
    EXPECT_GT(DifferingIn(drawn, reopened, {0, 0, 280, 400}), 200) << "the stand-in";
    return reopened;
  };
  SDoc back;
  std::string notice;
  ASSERT_EQ(page::LoadSDoc(back, path, &notice), 0);
  Keep(expectKeptAndIntact(back, notice), "figure-damaged-packed-member");
  EXPECT_EQ(leftBehind(), "");

  const std::string again = dir_.File("again.Z4G");
  ASSERT_EQ(page::SaveSDoc(back, again), 0);
  std::string unpacked;
  ASSERT_EQ(imaging::ArcUnpackFile(again, unpacked), 0);
  EXPECT_EQ(testsupport::ReadText(unpacked + "/" + page::SceneMemberName(back.GetObject(0)->id)), stored)
      << "the damaged member's bytes, as they were stored";
  imaging::ArcDeleteFolder(unpacked);
  SDoc third;
  ASSERT_EQ(page::LoadSDoc(third, again, &notice), 0);
  expectKeptAndIntact(third, notice);
  EXPECT_EQ(leftBehind(), "");
}

// Saves of a page with figures killed (SIGKILL) at different moments: the
// page itself stays whole, what the kills leave beside the page is never
// more than a save's temporary (none where it has no name until whole), and
// it goes with the next save of that page; nothing is left in the
// temporary folder once the start-up's clean-up has run.
TEST_F(FigurePageTest, WhatKilledSavesLeaveGoesWithTheNextSave) {
  const testsupport::OwnSaveRecords records;
  testsupport::TempDir temp;
  testsupport::ScopedEnv tmpdir("TMPDIR", temp.Path());
  std::unique_ptr<SDoc> doc = TwoFigures(true);
  const platform::Image drawn = DrawPage(*doc);
  const std::string path = dir_.File("killed.Z4G");
  ASSERT_EQ(page::SaveSDoc(*doc, path), 0);
  const auto names = [](const std::string& folder) { return platform::ListDirectory(folder); };
  int leftTemporaries = 0;
  for (int kill = 0; kill < 8; ++kill) {
    testsupport::KillWhenReady(
        [&](int ready) {
          testsupport::SayReady(ready);
          for (;;) page::SaveSDoc(*doc, path);
        },
        static_cast<useconds_t>(20000 + 11000 * kill));
    for (const std::string& name : names(dir_.Path())) {
      if (name == "killed.Z4G") continue;
      EXPECT_TRUE(platform::IsSaveTemporaryName(name) && platform::IsRegularFile(dir_.File(name))) << name;
    }
    leftTemporaries = std::max(leftTemporaries, static_cast<int>(names(dir_.Path()).size()) - 1);
    EXPECT_LE(leftTemporaries, 1) << "kill " << kill;
    SDoc opened;
    ASSERT_EQ(page::LoadSDoc(opened, path), 0) << "kill " << kill;
    EXPECT_EQ(pagetest::PixelsDiffering(drawn, DrawPage(opened)), 0) << "kill " << kill;
  }
  std::cout << "left by the kills: " << leftTemporaries << " temporaries at most\n";
  // The next save of that page.
  ASSERT_EQ(page::SaveSDoc(*doc, path), 0);
  EXPECT_EQ(names(dir_.Path()), std::vector<std::string>{"killed.Z4G"});
  imaging::ArcRemoveStaleTempFolders({temp.Path()});
  EXPECT_EQ(LeftBehind(temp.Path()), "") << "the killed saves' own folders went with the clean-up";
}

// A page whose left figure's rig numbers fewer rest positions and skin
// records than its bound vertices: the page opens with the damaged-data
// message and draws as before; the damaged figure, unbound, refuses the
// pose tool, and the other figure poses as ever.
TEST_F(FigurePageTest, AFigureWhoseRigMissesABoundVertexOpensUnboundOnThePage) {
  std::unique_ptr<SDoc> doc = TwoFigures(false);
  engine::MDocObj& scene = *pagetest::Figure3DOf(*doc->GetObject(0)).GetScene()->GetScene();
  engine::MBoneObj* bones = engine::FindBoneObj(scene.ChildAt(1));
  ASSERT_NE(bones, nullptr);
  --bones->restPositions->count;
  --bones->undoRestPositions->count;
  --bones->skinRecords->count;
  const platform::Image drawn = DrawPage(*doc);
  const std::string path = dir_.File("unfitting.Z4G");
  ASSERT_EQ(page::SaveSDoc(*doc, path), 0);

  SDoc back;
  std::string notice;
  ASSERT_EQ(page::LoadSDoc(back, path, &notice), 0);
  EXPECT_EQ(notice, page::ErrorMessageOfCode(page::kResultDamagedData));
  ASSERT_EQ(back.GetObjectCount(), 2);
  EXPECT_FALSE(pagetest::Figure3DOf(*back.GetObject(0)).IsKeptAsStored());
  EXPECT_TRUE(pagetest::Figure3DOf(*back.GetObject(0)).WasMendedOnRead());
  const platform::Image reopened = DrawPage(back);
  Keep(reopened, "figure-unfitting-rig-reopened");
  EXPECT_EQ(pagetest::PixelsDiffering(drawn, reopened), 0);
  EXPECT_FALSE(pagetest::PoseABone(*back.GetObject(0), {78, 140}, 30, -40));
  EXPECT_TRUE(pagetest::PoseABone(*back.GetObject(1), {108, 218}, 40, 0));
  EXPECT_EQ(engine::EngContext().failState, 0);
  EXPECT_GT(pagetest::PixelsDiffering(reopened, DrawPage(back)), 200) << "the right figure posed";
}

// A picture as noisy as a photograph: its member is far larger than the
// rooms tried below.
std::unique_ptr<page::SFigPic> NoisyPicture() {
  auto image = std::make_unique<platform::Image>(160, 160, 32, true);
  std::uint32_t state = 12345;
  for (int y = 0; y < image->Height(); ++y)
    for (int i = 0; i < image->Width() * 4; ++i) {
      state = state * 1664525u + 1013904223u;
      image->Row(y)[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 255 : state >> 24);
    }
  auto picture = std::make_unique<page::SFigPic>();
  EXPECT_EQ(picture->SetPicture(std::move(image), false, true), 0);
  return picture;
}

// With no room left in the temporary folder (a file size limit fails the
// writes as a full disk does) a page with figures and a picture opens, as
// opening writes nothing (the scenes and the picture are read in memory),
// and is not saved: the answer is the full disk (-8), never a damaged
// figure; no message is shown on the way (the JPEG library's box once came
// first), and nothing is left in the temporary folder or beside the page.
TEST_F(FigurePageTest, WithNoRoomForTemporariesAPageWithFiguresAndAPictureOpensButIsNotSaved) {
  testsupport::TempDir temp;
  testsupport::ScopedEnv tmpdir("TMPDIR", temp.Path());
  std::unique_ptr<SDoc> doc = TwoFigures(false);
  page::PropSCVal box;
  box.x = box.y = 60, box.width = box.height = 80;
  pagetest::AddShape(*doc, NoisyPicture(), -1, box);
  doc->thumbImage = DrawPage(*doc);  // the thumbnail is written as a JPEG
  const std::string path = dir_.File("full.Z4G");
  ASSERT_EQ(page::SaveSDoc(*doc, path), 0);
  const std::string saved = testsupport::ReadText(path);
  testsupport::MessageCapture messages;
  const auto leftBehind = [&] { return LeftBehind(temp.Path()); };
  for (const rlim_t room : {rlim_t{0}, rlim_t{2000}, rlim_t{30000}}) {
    SCOPED_TRACE(room);
    SDoc back;
    int opened = 0, written = 0;
    {
      testsupport::ScopedFileSizeLimit full(room);
      opened = page::LoadSDoc(back, path);
      written = page::SaveSDoc(*doc, path);
    }
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(back.GetObjectCount(), 3);
    EXPECT_EQ(written, page::kResultDiskFull);
    EXPECT_EQ(leftBehind(), "");
    EXPECT_EQ(platform::ListDirectory(dir_.Path()), std::vector<std::string>{"full.Z4G"});
    EXPECT_TRUE(testsupport::ReadText(path) == saved) << "the page as it was";
  }
  EXPECT_EQ(messages.texts, std::vector<std::string>{});
  SDoc back;
  EXPECT_EQ(page::LoadSDoc(back, path), 0) << "with room again";
  EXPECT_EQ(back.GetObjectCount(), 3);
}

// A page of figures saved into a folder kept in memory (a tmpfs: memory
// charged to the program) where the room has none for it: the scene's
// writer refused for memory answers "not enough memory", never the full
// disk (-8); over a page there, the page as it was, and nothing left
// beside it. So does a save onto a disk whose scene writer met no memory.
TEST_F(FigurePageTest, APageOfFiguresKeptInMemoryWithoutRoomForItSaysNotEnoughMemory) {
  const testsupport::MemoryMount memory;
  if (!memory.Reason().empty()) GTEST_SKIP() << memory.Reason();
  std::unique_ptr<SDoc> doc = TwoFigures(true);
  const std::string path = memory / "figures.Z4G";
  for (const bool over : {false, true}) {
    SCOPED_TRACE(over ? "over the page there" : "a new page");
    if (over) {
      ASSERT_EQ(page::SaveSDoc(*doc, path), 0);
    }
    const std::string before = testsupport::ReadText(path);
    int written = 0;
    {
      const testsupport::RoomSeen room(1000);
      written = page::SaveSDoc(*doc, path);
    }
    EXPECT_EQ(written, page::kResultNoMemory);
    EXPECT_EQ(platform::ListDirectory(memory.Path()),
              over ? std::vector<std::string>{"figures.Z4G"} : std::vector<std::string>{});
    EXPECT_TRUE(testsupport::ReadText(path) == before) << "the page as it was";
  }
  // On a disk, the scene's writer refused memory of its own (the engine's
  // allocations refused from the first on) says so too.
  const std::string onDisk = dir_.File("figures.Z4G");
  ASSERT_EQ(page::SaveSDoc(*doc, onDisk), 0);
  const std::string before = testsupport::ReadText(onDisk);
  engine::EngFailAllocation(1, true);
  const int written = page::SaveSDoc(*doc, onDisk);
  engine::EngClearAllocationFailure();
  EXPECT_EQ(written, page::kResultNoMemory);
  EXPECT_TRUE(testsupport::ReadText(onDisk) == before) << "the page as it was";
}

// A page of figures alone writes nothing when it opens: with no room for
// files at all it opens as it does with room, and leaves nothing behind.
TEST_F(FigurePageTest, APageOfFiguresOpensWithNoRoomForTemporaries) {
  testsupport::TempDir temp;
  testsupport::ScopedEnv tmpdir("TMPDIR", temp.Path());
  std::unique_ptr<SDoc> doc = TwoFigures(true);
  const std::string path = dir_.File("figures.Z4G");
  ASSERT_EQ(page::SaveSDoc(*doc, path), 0);
  testsupport::MessageCapture messages;
  SDoc back;
  int opened = 0;
  {
    testsupport::ScopedFileSizeLimit full(0);
    opened = page::LoadSDoc(back, path);
  }
  ASSERT_EQ(opened, 0);
  EXPECT_EQ(LeftBehind(temp.Path()), "");
  EXPECT_EQ(messages.texts, std::vector<std::string>{});
  EXPECT_EQ(pagetest::PixelsDiffering(DrawPage(*doc), DrawPage(back)), 0);
}

// However many worker threads unpack a page's scenes, a page of twenty
// posed figures opens the same: saved again, it gives the same file byte
// for byte, and it draws the pixels of the page it was saved from.
TEST_F(FigurePageTest, APageOfManyFiguresOpensTheSameOnOneWorkerThreadAndOnSeveral) {
  SDoc doc;
  doc.SetPageSize(700, 900);
  for (int i = 0; i < 20; ++i) {
    SObj& figure = AddStandardFigure(doc, 120 + (i % 5) * 115, 160 + (i / 5) * 170);
    const page::SPoint bone = i % 2 == 0 ? page::SPoint(78, 140) : page::SPoint(108, 218);
    EXPECT_TRUE(pagetest::PoseABone(figure, bone, 10 + 4 * i, 30 - 3 * i)) << i;
  }
  const std::string path = dir_.File("twenty.Z4G");
  ASSERT_EQ(page::SaveSDoc(doc, path), 0);
  const std::string saved = testsupport::ReadText(path);
  const int kept = platform::WorkerThreads();
  const auto openOn = [&](int threads, SDoc& back) {
    platform::SetWorkerThreads(threads);
    const int opened = page::LoadSDoc(back, path);
    platform::SetWorkerThreads(kept);
    return opened;
  };
  SDoc one, several;
  ASSERT_EQ(openOn(1, one), 0);
  ASSERT_EQ(openOn(4, several), 0);
  ASSERT_EQ(several.GetObjectCount(), 20);
  // (Saved again, a scene's thumbnail is its picture read from JPEG and
  // written as JPEG once more, so the file is not the first one.)
  const std::string fromOne = dir_.File("one.Z4G"), fromSeveral = dir_.File("several.Z4G");
  ASSERT_EQ(page::SaveSDoc(one, fromOne), 0);
  ASSERT_EQ(page::SaveSDoc(several, fromSeveral), 0);
  const std::string savedFromOne = testsupport::ReadText(fromOne);
  EXPECT_GT(savedFromOne.size(), saved.size() / 2);
  EXPECT_TRUE(testsupport::ReadText(fromSeveral) == savedFromOne);
  const platform::Image drawn = DrawPage(doc);
  Keep(drawn, "twenty-figures");
  EXPECT_EQ(pagetest::PixelsDiffering(drawn, DrawPage(one)), 0);
  EXPECT_EQ(pagetest::PixelsDiffering(drawn, DrawPage(several)), 0);
}

// Readying for the first page of figures holds memory for later (the pools'
// chunks, the streams' blocks, the heap's top): nothing where the system
// has little free or cannot tell, within the kept blocks' bound otherwise;
// and a page opened after it, in readied memory, draws as it was saved.
TEST_F(FigurePageTest, ReadyingForTheFirstPageHoldsNothingWhereMemoryIsShortAndPagesOpenTheSameAfterIt) {
  const std::size_t bound = platform::FreedLargeBlocksBound();
  ASSERT_GT(bound, 0u) << "the engine keeps freed blocks";
  const struct {
    const char* name;
    std::uint64_t available;
    std::uint64_t room;  // what every allocation's ask sees; 0 as the system says
    bool readies;
  } cases[] = {
      {"the system cannot tell", 0, 0, false},
      {"half a gigabyte free", std::uint64_t{512} << 20, 0, false},
      {"a gigabyte free", std::uint64_t{1} << 30, 0, false},
      {"plenty free", std::uint64_t{64} << 30, 0, true},
      {"plenty said free, but the room asked holds less than what is readied", std::uint64_t{64} << 30,
       std::uint64_t{128} << 20, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::KeepFreedLargeBlocks(0);
    platform::KeepFreedLargeBlocks(bound);
    const std::unique_ptr<testsupport::RoomSeen> seen =
        c.room != 0 ? std::make_unique<testsupport::RoomSeen>(c.room) : nullptr;
    const std::size_t readied = page::ReadyForFirstFigurePageIfRoom(c.available);
    if (c.readies) {
      EXPECT_GT(readied, std::size_t{128} << 20);
      EXPECT_GT(platform::KeptLargeBlockBytes(), std::size_t{128} << 20);
      EXPECT_LE(platform::KeptLargeBlockBytes(), bound);
    } else {
      EXPECT_EQ(readied, 0u);
      EXPECT_EQ(platform::KeptLargeBlockBytes(), 0u);
    }
  }
  SDoc doc;
  doc.SetPageSize(500, 400);
  for (int i = 0; i < 2; ++i) {
    SObj& figure = AddStandardFigure(doc, 120 + i * 230, 200);
    EXPECT_TRUE(pagetest::PoseABone(figure, page::SPoint(78, 140), 10 + 20 * i, 30 - 15 * i)) << i;
  }
  const std::string path = dir_.File("readied.Z4G");
  ASSERT_EQ(page::SaveSDoc(doc, path), 0);
  SDoc back;
  ASSERT_EQ(page::LoadSDoc(back, path), 0);
  EXPECT_EQ(pagetest::PixelsDiffering(DrawPage(doc), DrawPage(back)), 0);
  platform::KeepFreedLargeBlocks(0);
  platform::KeepFreedLargeBlocks(bound);
}

// A page of different figures, the standard one and the library's persons,
// each posed and the persons with a face shape, opens the same on one
// worker thread (the reader alone), on two (one worker unpacking and
// writing the element pools ahead of the reader) and on four: saved again
// each gives the same file byte for byte, and each draws the pixels of the
// page it was saved from.
TEST_F(FigurePageTest, APageOfDifferentFiguresWithShapesOpensTheSameOnOneTwoAndFourWorkerThreads) {
  const std::string library = PENNET_SAMPLE_LIBRARY;
  const std::string persons = library + "/Human/基本人物/";
  const std::vector<std::string> files = {testsupport::StandardFigureFile(), persons + "標準人物s.z4h",
                                          persons + "標準人物r.z4h", persons + "標準人物t.z4h"};
  const std::vector<std::string> faces = {"笑顔", "怒り", "驚き", "目を閉じる", "大笑い"};
  SDoc doc;
  doc.SetPageSize(700, 900);
  for (int i = 0; i < 12; ++i) {
    int result = 0;
    std::unique_ptr<SObj> made = SDoc::MakeFigureObjectFromFile(files[i % files.size()],
                                                                {120.0 + (i % 4) * 150, 160.0 + (i / 4) * 250}, result, false);
    ASSERT_NE(made, nullptr) << i;
    SObj& figure = *made;
    doc.AddObject(std::move(made), -1, -1);
    const page::SPoint bone = i % 2 == 0 ? page::SPoint(78, 140) : page::SPoint(108, 218);
    EXPECT_TRUE(pagetest::PoseABone(figure, bone, 10 + 4 * i, 30 - 3 * i)) << i;
    if (i % files.size() != 0) {
      facade::KxLibAnimArray kept;
      const std::string face = library + "/Pose/表情/" + faces[i % faces.size()] + ".z4e";
      ASSERT_EQ(pagetest::Figure3DOf(figure).GetScene()->ApplyAnimFile(face, -1, kept, false), 0) << face;
    }
  }
  const std::string path = dir_.File("different.Z4G");
  ASSERT_EQ(page::SaveSDoc(doc, path), 0);
  const int kept = platform::WorkerThreads();
  const platform::Image drawn = DrawPage(doc);
  Keep(drawn, "different-figures");
  std::string first;
  for (const int threads : {1, 2, 4}) {
    SCOPED_TRACE(threads);
    SDoc back;
    platform::SetWorkerThreads(threads);
    const int opened = page::LoadSDoc(back, path);
    platform::SetWorkerThreads(kept);
    ASSERT_EQ(opened, 0);
    ASSERT_EQ(back.GetObjectCount(), 12);
    EXPECT_EQ(pagetest::PixelsDiffering(drawn, DrawPage(back)), 0);
    const std::string again = dir_.File("again" + std::to_string(threads) + ".Z4G");
    ASSERT_EQ(page::SaveSDoc(back, again), 0);
    const std::string bytes = testsupport::ReadText(again);
    if (first.empty()) first = bytes;
    EXPECT_TRUE(bytes == first) << "saved again as from one thread";
  }
}

// A figure file that cannot be read is inserted as nothing, with the code
// of what is wrong: damaged when it is there, cannot be opened when not.
TEST_F(FigurePageTest, AFigureFileThatCannotBeReadAnswersDamagedOrCannotOpen) {
  const std::string whole = testsupport::ReadText(testsupport::StandardFigureFile());
  const std::string cut = dir_.File("cut.Z4H");
  testsupport::WriteText(cut, whole.substr(0, whole.size() / 2));
  const std::string notAScene = dir_.File("text.Z4H");
  testsupport::WriteText(notAScene, "a text, not a scene");
  struct Case {
    std::string path;
    int result;
  };
  for (const Case& c : {Case{cut, page::kResultDamaged}, Case{notAScene, page::kResultDamaged},
                        Case{dir_.File("missing.Z4H"), page::kResultCannotOpen}}) {
    SCOPED_TRACE(c.path);
    int result = 0;
    EXPECT_EQ(SDoc::MakeFigureObjectFromFile(c.path, {100, 100}, result, true), nullptr);
    EXPECT_EQ(result, c.result);
  }
}

TEST_F(FigurePageTest, AnExportedSceneOpensAsAFigureFileOnWhite) {
  SDoc doc;
  doc.SetPageSize(400, 400);
  SObj& object = AddStandardFigure(doc, 200, 200);
  EXPECT_TRUE(doc.CanExportSceneOf(object.id));
  const std::string path = dir_.File("exported.Z4T");
  ASSERT_EQ(doc.ExportSceneOf(object.id, path), 0);
  facade::KxLibR opened;
  ASSERT_EQ(opened.Open(path), 0);
  EXPECT_EQ(opened.GetView().GetBackgroundColor(), 0xFFFFFFu);
  // Without a path the program asks for one; no answer writes nothing.
  EXPECT_EQ(doc.ExportSceneOf(object.id, std::string()), 0);
}

TEST_F(FigurePageTest, ADuplicatedFigureIsACopyOfItsScene) {
  SDoc doc;
  doc.SetPageSize(560, 400);
  SObj& original = AddStandardFigure(doc, 140, 200);
  ASSERT_TRUE(pagetest::PoseABone(original, {78, 140}, 30, -40));
  doc.SetSelectedById(original.id, true);
  ASSERT_EQ(doc.Execute(std::make_unique<page::SComDuplicate>(&doc)), 0);
  ASSERT_EQ(doc.GetObjectCount(), 2);
  SObj& copy = *doc.GetObject(1);
  EXPECT_NE(pagetest::Figure3DOf(copy).GetScene(), pagetest::Figure3DOf(original).GetScene());
  EXPECT_EQ(copy.placement.width, original.placement.width);
  // Moved beside it, the copy draws what the original draws.
  ASSERT_EQ(doc.Execute(std::make_unique<page::SComMoveObj>(&doc, 270.0, 0.0, false)), 0);
  const platform::Image page = DrawPage(doc);
  Keep(page, "figure-duplicated");
  const int w = static_cast<int>(original.placement.width), h = static_cast<int>(original.placement.height);
  const platform::RECT a{140 - w / 2, 200 - h / 2, 140 + w / 2, 200 + h / 2};
  int differing = 0;
  for (int y = a.top; y < a.bottom; ++y)
    for (int x = a.left; x < a.right; ++x) differing += page.GetBgra(x, y) == page.GetBgra(x + 270, y) ? 0 : 1;
  EXPECT_EQ(differing, 0);
}

}  // namespace figurepagefiletest
