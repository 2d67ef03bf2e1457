// Near the end of the room, inside a real memory limit with a ballast the
// program never asked for: small pictures inserted and pasted, and a zoomed
// window's drawing, are done or refused as "not enough memory", and the
// kernel kills nothing. As root with a memory controller; elsewhere, and
// under a sanitizer (whose shadow and quarantine take more than the room
// left), each test skips with its reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "InsideMemoryLimit.h"
#include "page/base/ResultCodes.h"
#include "page/commands/SComInp.h"
#include "page/model/SDoc.h"
#include "page/view/SView.h"
#include "platform/pictures/Clipboard.h"
#include "platform/process/Memory.h"
#include "support/PictureFiles.h"
#include "support/ResidentPeak.h"
#include "support/TempDir.h"
#include "support/WorkerThreads.h"

namespace near_end_of_room {

constexpr std::uint64_t MiB(std::uint64_t n) { return n << 20; }

// What the child's exit code says.
enum Outcome { kDone = 10, kRefused, kRefusedWithRoom, kOther, kNotJoined, kNoBallast };
static_assert(kNotJoined == pagetest::kChildNotJoined);

const char* OutcomeName(int code) {
  switch (code) {
    case kDone: return "done";
    case kRefused: return "refused as not enough memory";
    case kRefusedWithRoom: return "refused where the room held it";
    case kOther: return "another result";
    case kNotJoined: return "not moved into the cgroup";
    case kNoBallast: return "no ballast could be taken";
    default: return "?";
  }
}

// A page shown in a window of 1280 x 1024 holding a picture already.
struct ShownPage {
  page::SDoc doc;
  page::SView view;
  int Draw() { return view.Draw(nullptr, doc, {0, 0, 1280, 1024}, page::kDrawScreen); }
};

enum class Way { kInsert, kPaste };

struct SmallPicture {
  const char* what;
  std::string bytes;
  const char* mime;
  Way way;
};

// Inserts or pastes the picture: kDone (the page drawn after, or its
// drawing refused as "not enough memory"), kRefused with the page as it
// was, or another outcome.
int TakeIn(ShownPage& shown, const SmallPicture& picture, const std::string& file) {
  std::unique_ptr<page::SCom> command;
  if (picture.way == Way::kInsert) {
    command = std::make_unique<page::SComInpPic>(&shown.doc, file, page::SPoint{400, 300}, -1);
  } else {
    if (std::string(picture.mime) == "image/png")
      platform::SetClipboardPictures(&picture.bytes, nullptr);
    else
      platform::PlaceClipboardPictureFile(picture.mime, picture.bytes);
    command = std::make_unique<page::SComInpPaste>(&shown.doc, page::SPoint{400, 300}, -1);
  }
  const int objects = shown.doc.GetObjectCount();
  const int rc = shown.doc.Execute(std::move(command));
  if (rc == page::kResultNoMemory) return shown.doc.GetObjectCount() == objects ? int{kRefused} : int{kOther};
  if (rc != 0 || shown.doc.GetObjectCount() != objects + 1) return kOther;
  const int drawn = shown.Draw();
  return drawn == 0 || drawn == page::kResultNoMemory ? int{kDone} : int{kOther};
}

// With the room brought to a few megabytes by memory the program never
// asked for, a 600 x 500 JPEG and PNG inserted and pasted into a page that
// is shown are read or refused as "not enough memory", and the program
// lives on (below 4 MiB a picture was taken without asking, whatever the
// room held, and the kernel ended the program). With room for its read
// and the end's margin, it is read.
TEST(NearEndOfRoom, SmallPicturesInsertedOrPastedAreReadOrRefusedAndNeverKilled) {
  if (!testsupport::kResidentPeakIsTheProgramsOwn) GTEST_SKIP() << "a sanitizer's shadow memory is no program's own";
  testsupport::TempDir dir;
  const std::string jpeg = testsupport::LibjpegPhoto(600, 500, false, false);
  const std::string png = testsupport::NoisyRgbPng(600, 500);
  const SmallPicture pictures[] = {{"JPEG inserted", jpeg, "image/jpeg", Way::kInsert},
                                   {"PNG inserted", png, "image/png", Way::kInsert},
                                   {"JPEG pasted", jpeg, "image/jpeg", Way::kPaste},
                                   {"PNG pasted", png, "image/png", Way::kPaste}};
  const std::string first = dir / "first.png";
  testsupport::WriteText(first, testsupport::NoisyRgbPng(600, 500));
  for (const SmallPicture& picture : pictures) {
    const std::string file = dir / (std::string("small.") + (picture.mime == std::string("image/png") ? "png" : "jpg"));
    testsupport::WriteText(file, picture.bytes);
    for (const std::uint64_t left : {MiB(1), MiB(4), MiB(12), MiB(40)}) {
      SCOPED_TRACE(testing::Message() << picture.what << " with " << (left >> 20) << " MiB left");
      bool skipped = false;
      const int outcome = pagetest::InsideMemoryLimit(MiB(120), [&] {
        ShownPage shown;
        shown.doc.SetPageSize(1600, 1200);
        if (shown.doc.Execute(std::make_unique<page::SComInpPic>(&shown.doc, first, page::SPoint{800, 600}, -1)) != 0 ||
            shown.Draw() != 0)
          return int{kOther};
        if (!pagetest::TakeBallastLeaving(left)) return int{kNoBallast};
        const int taken = TakeIn(shown, picture, file);
        // Room for the whole read several times over: a refusal there is
        // no judgement of the room.
        return taken == kRefused && left >= MiB(40) ? int{kRefusedWithRoom} : taken;
      }, skipped);
      if (skipped) GTEST_SKIP() << "no memory cgroup can be made here";
      EXPECT_TRUE(outcome == kDone || outcome == kRefused) << OutcomeName(outcome);
    }
  }
}

// A page of a 4000 x 3000 PNG, a 2000 x 2000 BMP and small pictures shown
// in a window of 1600 x 1060, zoomed to 400 % and scrolled, inside a
// limit that holds the page but not that drawing as it would take all it
// likes (on several threads): each drawing is drawn, or answered "not
// enough memory", and the program lives on; the window at 100 % is drawn
// again after.
TEST(NearEndOfRoom, AZoomedWindowOfLargePicturesIsDrawnOrSaidAndNeverKilled) {
  if (!testsupport::kResidentPeakIsTheProgramsOwn) GTEST_SKIP() << "a sanitizer's shadow memory is no program's own";
  testsupport::TempDir dir;
  struct File {
    std::string name, bytes;
    page::SPoint at;
  } const files[] = {{"large.png", testsupport::NoisyRgbPng(4000, 3000), {1500, 1200}},
                     {"square.png", testsupport::NoisyRgbPng(2000, 2000), {2500, 1800}},
                     {"small1.png", testsupport::NoisyRgbPng(600, 500), {400, 300}},
                     {"small2.jpg", testsupport::LibjpegPhoto(600, 500, false, false), {3000, 400}}};
  for (const File& file : files) testsupport::WriteText(dir / file.name, file.bytes);
  struct Limit {
    std::uint64_t limit, left;  // left 0: no ballast
  } const limits[] = {{MiB(160), 0}, {MiB(300), MiB(24)}, {MiB(300), MiB(6)}, {MiB(300), MiB(2)}};
  for (const Limit& limit : limits) {
    SCOPED_TRACE(testing::Message() << (limit.limit >> 20) << " MB, " << (limit.left >> 20) << " MiB left");
    bool skipped = false;
    const int outcome = pagetest::InsideMemoryLimit(limit.limit, [&] {
      const testsupport::ScopedWorkerThreads threads(4);
      page::SDoc doc;
      doc.SetPageSize(4000, 3000);
      for (const File& file : files)
        if (doc.Execute(std::make_unique<page::SComInpPic>(&doc, dir / file.name, file.at, -1)) != 0)
          return int{kOther};
      page::SView view;
      constexpr int kWidth = 1600, kHeight = 1060;
      if (view.Draw(nullptr, doc, {0, 0, kWidth, kHeight}, page::kDrawScreen) != 0) return int{kOther};
      if (limit.left != 0 && !pagetest::TakeBallastLeaving(limit.left)) return int{kNoBallast};
      view.zoom = 400;
      bool refused = false;
      for (int step = 0; step < 6; ++step) {
        const int x = 2000 + step * 900, y = 1500 + step * 700;
        const int rc = view.Draw(nullptr, doc, {x, y, x + kWidth, y + kHeight}, page::kDrawScreen);
        if (rc != 0 && rc != page::kResultNoMemory) return int{kOther};
        refused = refused || rc != 0;
      }
      view.zoom = 100;
      const int again = view.Draw(nullptr, doc, {0, 0, kWidth, kHeight}, page::kDrawScreen);
      if (again != 0 && again != page::kResultNoMemory) return int{kOther};
      return refused ? int{kRefused} : int{kDone};
    }, skipped);
    if (skipped) GTEST_SKIP() << "no memory cgroup can be made here";
    EXPECT_TRUE(outcome == kDone || outcome == kRefused) << OutcomeName(outcome);
  }
}

}  // namespace near_end_of_room
