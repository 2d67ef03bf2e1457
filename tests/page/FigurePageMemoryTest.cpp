// Figures where memory is short. The room is asked before a figure is read
// or drawn: a figure it cannot hold is "not enough memory" at every door
// and the page stays as it was; a render it refuses shows the figure's box
// on the screen and fails an export with those words; a figure's own copy
// read back (an undo) takes again what it held and is not refused; with
// room again each reads and draws as before. Inside a real memory cgroup
// the figure page is refused with words or opened, never ended by the
// kernel's killer.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "FigurePageProbe.h"
#include "FigureTestSupport.h"
#include "page/base/ResultCodes.h"
#include "page/model/PageFile.h"
#include "page/model/SObj.h"
#include "page/view/SView.h"
#include "platform/process/Memory.h"
#include "support/FigureFiles.h"
#include "support/MemoryCgroup.h"
#include "support/ResidentPeak.h"
#include "support/RoomSeen.h"

namespace figurepagememorytest {

using page::SDoc;
using pagetest::AddStandardFigure;
using pagetest::DrawPage;
using pagetest::FigurePageTest;
using pagetest::PixelsDiffering;
using testsupport::RoomSeen;

constexpr std::uint64_t MiB(std::uint64_t n) { return n << 20; }

// Less than reading a standard figure (13 MiB) or rendering it at its own
// size (2 MiB) asks, and more than anything else these pages ask for: what
// such a page meets when memory is short.
constexpr std::uint64_t kShortRoom = MiB(1);

// A page of `figures` standard figures on an A4 page, five a row, rows
// overlapping: the page the figure benchmarks open.
void WriteFigurePage(const std::string& path, int figures) {
  SDoc doc;
  doc.SetPageSize(595, 842);
  for (int i = 0; i < figures; ++i) AddStandardFigure(doc, 60 + (i % 5) * 118, 160 + (i / 5) * 170);
  ASSERT_EQ(page::SaveSDoc(doc, path), 0);
}

std::unique_ptr<SDoc> OneFigure() {
  auto doc = std::make_unique<SDoc>();
  doc->SetPageSize(300, 400);
  AddStandardFigure(*doc, 150, 200);
  return doc;
}

// The page as the window draws it: (rc, picture).
std::pair<int, platform::Image> DrawScreen(SDoc& doc) {
  page::SView view;
  const int rc = view.Draw(nullptr, doc, {0, 0, doc.GetPageWidth(), doc.GetPageHeight()}, page::kDrawScreen);
  return {rc, view.image};
}

// The pixels of a figure's box (grey, as where figures cannot be drawn), or
// of anything else drawn on the white page.
struct Census {
  int box = 0, ink = 0;
};
Census CensusOf(const platform::Image& picture) {
  Census census;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const platform::Bgra& p = reinterpret_cast<const platform::Bgra*>(picture.Row(y))[x];
      if (p.b == 0x80 && p.g == 0x80 && p.r == 0x80)
        ++census.box;
      else if (p.b != 0xFF || p.g != 0xFF || p.r != 0xFF)
        ++census.ink;
    }
  return census;
}

TEST_F(FigurePageTest, AFigureTheRoomCannotHoldIsNotEnoughMemoryAtEveryDoorAndThePageStaysAsItWas) {
  const std::unique_ptr<SDoc> original = OneFigure();
  const std::string path = dir_.File("one figure.Z4G");
  ASSERT_EQ(page::SaveSDoc(*original, path), 0);
  const platform::Image drawn = DrawPage(*original);
  const struct {
    const char* door;
    std::function<int(SDoc&)> go;
  } doors[] = {
      {"a page holding it opened", [&](SDoc& doc) { return page::LoadSDoc(doc, path); }},
      {"its figure file inserted",
       [](SDoc& doc) {
         int result = 0;
         std::unique_ptr<page::SObj> object =
             SDoc::MakeFigureObjectFromFile(testsupport::StandardFigureFile(), {150, 200}, result, false);
         if (object) doc.AddObject(std::move(object), -1, -1);
         return result;
       }},
      {"the figure copied",
       [&](SDoc& doc) {
         std::unique_ptr<page::SObj> copy = original->Objects().front()->Clone();
         if (!copy) return static_cast<int>(page::kResultNoMemory);
         doc.AddObject(std::move(copy), -1, -1);
         return 0;
       }},
  };
  for (const auto& door : doors) {
    SCOPED_TRACE(door.door);
    SDoc doc;
    doc.SetPageSize(300, 400);
    {
      const RoomSeen shortRoom(kShortRoom);
      EXPECT_EQ(door.go(doc), page::kResultNoMemory);
      EXPECT_EQ(doc.GetObjectCount(), 0);
      EXPECT_EQ(DrawScreen(doc).first, 0);
    }
    ASSERT_EQ(door.go(doc), 0);
    ASSERT_EQ(doc.GetObjectCount(), 1);
    EXPECT_EQ(PixelsDiffering(DrawPage(doc), drawn), 0);
  }
}

TEST_F(FigurePageTest, ARenderTheRoomRefusesShowsTheFiguresBoxOnTheScreenAndAnExportSaysNotEnoughMemory) {
  const std::unique_ptr<SDoc> reference = OneFigure(), shortOfRoom = OneFigure();
  const auto [drewReference, screen] = DrawScreen(*reference);
  ASSERT_EQ(drewReference, 0);
  ASSERT_LT(CensusOf(screen).box, 20) << "a figure drawn shows no box";
  ASSERT_GT(CensusOf(screen).ink, 5000) << "but itself";
  {
    const RoomSeen shortRoom(kShortRoom);
    const auto [drew, boxed] = DrawScreen(*shortOfRoom);
    EXPECT_EQ(drew, 0) << "the rest of the page draws";
    EXPECT_GT(CensusOf(boxed).box, 2 * (240 + 320) - 20) << "its box, all round";
    EXPECT_EQ(CensusOf(boxed).ink, 0) << "and nothing of the figure";
    page::SView view;
    EXPECT_EQ(view.Draw(nullptr, *shortOfRoom, {0, 0, 300, 400}, page::kDrawExport), page::kResultNoMemory);
  }
  // Exports at other sizes render into work pictures, on a context of
  // their own made for the export.
  const struct {
    const char* what;
    int width, height;
    std::uint64_t room;
  } exports[] = {{"twice its size, no room for the export's context", 600, 800, kShortRoom},
                 // The figure 720 x 960, below a tile: its render's pictures
                 // each below the room, together past it.
                 {"three times its size, room for each of its render's pictures, not for all", 900, 1200, MiB(17)}};
  for (const auto& e : exports) {
    SCOPED_TRACE(e.what);
    const std::string path = dir_.File("exported.png");
    {
      const RoomSeen room(e.room);
      page::SView view;
      EXPECT_EQ(view.ExportPageImage(*shortOfRoom, e.width, e.height, 144, path), page::kResultNoMemory);
      EXPECT_FALSE(std::filesystem::exists(path));
    }
    page::SView view;
    EXPECT_EQ(view.ExportPageImage(*shortOfRoom, e.width, e.height, 144, path), 0);
    std::filesystem::remove(path);
  }
  EXPECT_EQ(PixelsDiffering(DrawScreen(*shortOfRoom).second, screen), 0);
  EXPECT_EQ(PixelsDiffering(DrawPage(*shortOfRoom), DrawPage(*reference)), 0);
}

TEST_F(FigurePageTest, AFiguresOwnCopyReadBackTakesAgainWhatItHeldAndIsNotRefused) {
  const std::unique_ptr<SDoc> doc = OneFigure(), reference = OneFigure();
  page::SObj& figure = *doc->Objects().front();
  std::string copy;
  ASSERT_EQ(doc->SaveSceneCopyOf(figure.id, copy), 0);
  ASSERT_TRUE(pagetest::PoseABone(figure, {78, 140}, 30, -40));
  ASSERT_GT(PixelsDiffering(DrawPage(*doc), DrawPage(*reference)), 0) << "posed";
  {
    const RoomSeen shortRoom(kShortRoom);
    EXPECT_GE(doc->PutBackSceneCopyOf(figure.id, copy), 0);
  }
  std::remove(copy.c_str());
  EXPECT_EQ(PixelsDiffering(DrawPage(*doc), DrawPage(*reference)), 0);
}

// The figure page opened by a program started inside a memory cgroup, as a
// user starts Pennet with her page (tests/page/FigurePageProbe.cpp): its 3D
// side started and readied as the program's, then the page read and drawn
// as the window draws it. The empty window held 38 MiB, inside 80 MB the
// page was killed; the probe holds what it lacks of those 38 MiB, so each
// limit leaves the page what it left the window. Twenty figures take about
// 250 MiB, four about 50: each is refused with words or opened, and the
// kernel's killer ends nothing; where the page fits it opens.
TEST_F(FigurePageTest, InsideAMemoryLimitTheFigurePageIsRefusedWithWordsOrOpenedAndTheProgramLives) {
  using figurepageprobe::Outcome;
  // Under AddressSanitizer every block has shadow memory beside it and freed
  // ones wait in its quarantine, none of it asked for: the program's room
  // is not the sanitizer's.
  if (!testsupport::kResidentPeakIsTheProgramsOwn) GTEST_SKIP() << "the sanitizer's memory is not the program's";
  constexpr std::uint64_t kWindow = MiB(38);
  const std::string twenty = dir_.File("twenty figures.Z4G"), four = dir_.File("four figures.Z4G");
  WriteFigurePage(twenty, 20);
  WriteFigurePage(four, 4);
  ASSERT_FALSE(HasFatalFailure());
  enum Expected { kRefused, kOpened, kEither };
  const struct {
    const char* what;
    const std::string& page;
    std::uint64_t limit;
    Expected expected;
  } cases[] = {{"twenty figures inside 80 MB, where the window was killed", twenty, MiB(80), kRefused},
               {"twenty figures inside 160 MB", twenty, MiB(160), kRefused},
               {"twenty figures inside 800 MB", twenty, MiB(800), kOpened},
               {"four figures inside 80 MB", four, MiB(80), kEither},
               {"four figures inside 100 MB", four, MiB(100), kEither},
               {"four figures inside 200 MB", four, MiB(200), kOpened}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::MemoryCgroup cgroup(c.limit);
    if (!cgroup.Why().empty()) GTEST_SKIP() << cgroup.Why();
    const std::string usage = cgroup.UsageFile(), window = std::to_string(kWindow);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!cgroup.Join()) ::_exit(Outcome::kNotStarted);
      ::execl(PENNET_FIGURE_PAGE_PROBE, PENNET_FIGURE_PAGE_PROBE, c.page.c_str(), usage.c_str(), window.c_str(),
              static_cast<char*>(nullptr));
      ::_exit(Outcome::kNotStarted);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    const int outcome = WEXITSTATUS(status);
    if (c.expected == kEither)
      EXPECT_TRUE(outcome == Outcome::kRefused || outcome == Outcome::kOpened) << "exit " << outcome;
    else
      EXPECT_EQ(outcome, c.expected == kRefused ? Outcome::kRefused : Outcome::kOpened);
    EXPECT_EQ(cgroup.OomKills(), 0);
  }
}

}  // namespace figurepagememorytest
