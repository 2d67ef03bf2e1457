// A window scrolled step by step over a zoomed page copies what it showed
// before from the pictures kept of it and works out only what it shows
// anew: every window must still show exactly that part of the whole page
// drawn at the zoom. Shapes drawn large, far-reaching shadows (whose
// shapes' alphas are kept around the window), blurs, outlines, panel
// frames and their members; scrolled down, up, across, on a slant, by a
// pixel, and far enough that nothing kept shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EditTestSupport.h"
#include "RenderFixtures.h"
#include "page/base/KeptPicture.h"
#include "page/commands/SComPlace.h"
#include "page/commands/SComSetProp.h"
#include "page/model/SComs.h"
#include "page/model/SDoc.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigRect.h"
#include "page/view/SView.h"
#include "platform/process/Memory.h"
#include "platform/process/PixelBlocks.h"
#include "support/ResidentPeak.h"
#include "support/WorkerThreads.h"

namespace scrolledwindowtest {

using page::Prop2DVal;
using page::SDoc;
using page::SObj;
using page::SView;
using platform::Image;

constexpr int kWindowWidth = 400, kWindowHeight = 300;

void Style(SObj& object, platform::COLORREF line, platform::COLORREF fill, int width,
           const std::function<void(Prop2DVal&)>& more = {}) {
  pagetest::StyleShape(object, line, fill, width, more);
}

void Shadow(Prop2DVal& v, int dx, int dy, int blur) {
  v.effectColorMode = 0, v.effectColor = 0x503020, v.effectX = dx, v.effectY = dy, v.effectBlur = blur;
}

// A 300 × 220 page of the shapes a scroll meets: a large oval with a shadow
// blurred far around it, a rectangle blurred whole and another with a
// sharp shadow moved up and left, a turned polygon outlined, a plain
// rectangle as large as the window, and a panel frame holding a shadowed
// oval and a rectangle reaching past it.
std::unique_ptr<SDoc> EffectsPage() {
  auto doc = std::make_unique<SDoc>();
  doc->SetPageSize(300, 220);
  doc->grid.flag1 = false;
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigRect>(), 150, 110, 260, 190), 0x808080, 0xF0F0E0, 1);
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigOval>(), 120, 90, 150, 110), 0x202060, 0x40A0F0, 3,
        [](Prop2DVal& v) { Shadow(v, 9, 7, 25); });
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigRect>(), 230, 60, 70, 50), 0x204020, 0xA0E0A0, 2,
        [](Prop2DVal& v) { v.wholeBlur = 6; });
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigRect>(), 60, 170, 60, 40), 0x400000, 0xFFC080, 2,
        [](Prop2DVal& v) { Shadow(v, -6, -5, 0); });
  SObj& turned = pagetest::AddShape(*doc, pagetest::MakePoly({{0, 0}, {50, 8}, {44, 40}, {4, 34}}), 240, 170, 80, 50);
  turned.placement.angle = 0.4;
  Style(turned, 0x000000, 0xFF8040, 2, [](Prop2DVal& v) { Shadow(v, 3, 3, -1); });
  SObj& frame = pagetest::AddFrame(*doc, std::make_unique<page::SFigRect>(), 200, 125, 110, 80);
  Style(frame, 0x000000, 0xFFFFFF, 3);
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigOval>(), 185, 120, 90, 70, frame.id), 0x301010, 0xC08060,
        2, [](Prop2DVal& v) { Shadow(v, 6, 6, 12); });
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigRect>(), 240, 140, 80, 60, frame.id), 0x000080, 0x80C0FF, 1);
  return doc;
}

// How many pixels of the window differ from that part of the whole page.
int Differing(const Image& window, const Image& whole, platform::POINT at) {
  int off = 0;
  for (int y = 0; y < window.Height(); ++y)
    for (int x = 0; x < window.Width(); ++x) {
      const platform::Bgra a = window.GetBgra(x, y), b = whole.GetBgra(at.x + x, at.y + y);
      off += a.b == b.b && a.g == b.g && a.r == b.r ? 0 : 1;
    }
  return off;
}

// A scroll from a place (in hundredths of the way across and down the
// page's room for the window) by a step again and again.
struct Scroll {
  const char* name;
  platform::POINT start;
  platform::POINT step;
  int steps;
};

// Scrolls one view's window as the scroll says (the kept pictures of each
// window serving the next), each window against that part of the whole
// page; the scroll ends at the page's edge.
// `mostKept` gets the most pictures the store held after a window.
void ExpectEveryScrolledWindowIsThePage(SDoc& doc, int zoom, const Image& whole, const Scroll& scroll,
                                        std::size_t& mostKept) {
  SView view;
  view.zoom = zoom;
  page::ForgetKeptPictures();
  const int roomX = whole.Width() - kWindowWidth, roomY = whole.Height() - kWindowHeight;
  platform::POINT at{roomX * scroll.start.x / 100, roomY * scroll.start.y / 100};
  for (int k = 0; k <= scroll.steps; ++k) {
    if (at.x < 0 || at.y < 0 || at.x > roomX || at.y > roomY) break;
    ASSERT_EQ(view.Draw(nullptr, doc, {at.x, at.y, at.x + kWindowWidth, at.y + kWindowHeight}, page::kDrawScreen), 0);
    EXPECT_EQ(Differing(view.image, whole, at), 0)
        << scroll.name << ", zoom " << zoom << ", step " << k << ", window at " << at.x << "," << at.y;
    mostKept = std::max(mostKept, page::SKeptEffectPictures::Shared().Count());
    at = {at.x + scroll.step.x, at.y + scroll.step.y};
  }
}

TEST(ScrolledWindow, EachStepShowsThatPartOfTheWholePage) {
  testsupport::ScopedWorkerThreads threads(2);
  auto doc = EffectsPage();
  const Scroll scrolls[] = {
      {"down a wheel notch at a time", {40, 0}, {0, 48}, 8},
      {"up", {55, 100}, {0, -48}, 8},
      {"across", {0, 45}, {57, 0}, 9},
      {"back across, on a slant", {100, 90}, {-41, -29}, 9},
      // The picture kept moves within its own memory: rows up or down,
      // each row left or right.
      {"up and right", {0, 100}, {37, -23}, 8},
      {"down and left", {100, 0}, {-33, 45}, 8},
      {"by one pixel", {45, 40}, {1, 1}, 3},
      {"a window's width at a time: nothing kept shows", {0, 30}, {kWindowWidth + 13, 0}, 2},
  };
  for (const int zoom : {300, 400}) {
    SView wholeView;
    wholeView.zoom = zoom;
    const platform::SIZE size = wholeView.PagePixelSize(doc.get());
    page::ForgetKeptPictures();
    ASSERT_EQ(wholeView.Draw(nullptr, *doc, {0, 0, size.cx, size.cy}, page::kDrawScreen), 0);
    const Image whole = wholeView.image;
    std::size_t mostKept = 0;
    for (const Scroll& scroll : scrolls) ExpectEveryScrolledWindowIsThePage(*doc, zoom, whole, scroll, mostKept);
    // The windows kept pictures (and a far shadow's alphas) for the next.
    EXPECT_GE(mostKept, 3u) << "zoom " << zoom;
  }
}

// A part of a scrolled window drawn again (as a pose drag redraws the
// figure's part) shows what the whole window shows there.
TEST(ScrolledWindow, APartOfAScrolledWindowIsThatPartOfTheWindow) {
  testsupport::ScopedWorkerThreads threads(2);
  auto doc = EffectsPage();
  SView view;
  view.zoom = 400;
  page::ForgetKeptPictures();
  const platform::RECT first{300, 200, 300 + kWindowWidth, 200 + kWindowHeight};
  const platform::RECT second{300, 248, 300 + kWindowWidth, 248 + kWindowHeight};
  ASSERT_EQ(view.Draw(nullptr, *doc, first, page::kDrawScreen), 0);
  ASSERT_EQ(view.Draw(nullptr, *doc, second, page::kDrawScreen), 0);
  const Image window = view.image;
  ASSERT_EQ(view.DrawPart(nullptr, *doc, second, {40, 200, 260, 290}), 0);
  EXPECT_EQ(Differing(view.image, window, {0, 0}), 0);
  SView fresh;
  fresh.zoom = 400;
  page::ForgetKeptPictures();
  ASSERT_EQ(fresh.Draw(nullptr, *doc, second, page::kDrawScreen), 0);
  EXPECT_EQ(Differing(window, fresh.image, {0, 0}), 0);
}

// A far shadow's blur keeps its column sums at the last row a window drew:
// the strip a scroll shows next slides them on. Down and up, at another
// zoom and back, after the shape's values change or it moves and after
// those are undone, every window is that part of the whole page drawn as
// it then is, and a window scrolled down a step sums a few rows, not the
// blur's window.
std::unique_ptr<SDoc> FarShadowPage() {
  auto doc = std::make_unique<SDoc>();
  doc->SetPageSize(300, 220);
  doc->grid.flag1 = false;
  Style(pagetest::AddShape(*doc, std::make_unique<page::SFigOval>(), 140, 100, 170, 130), 0x202060, 0x40A0F0, 3,
        [](Prop2DVal& v) { Shadow(v, 9, 7, 45); });
  return doc;
}

// What is done to the page between windows, as the view does it.
enum class Edit { kNone, kBlur, kMove, kUndo };

void DoEdit(SDoc& doc, Edit edit) {
  SObj& oval = *doc.GetObject(0);
  switch (edit) {
    case Edit::kNone:
      return;
    case Edit::kBlur: {
      pagetest::SelectExactly(doc, {oval.id});
      Prop2DVal v = oval.props2D;
      v.effectBlur = 38;
      v.mask = Prop2DVal::kEffects;
      ASSERT_EQ(doc.Execute(std::make_unique<page::SComSetProp>(&doc, v)), 0);
      break;
    }
    case Edit::kMove:
      pagetest::SelectExactly(doc, {oval.id});
      ASSERT_EQ(doc.Execute(std::make_unique<page::SComMoveObj>(&doc, 3.5, 2.25, false)), 0);
      break;
    case Edit::kUndo:
      // With the shape selected, as the edit left it (the windows are
      // drawn without the selection's marks).
      pagetest::SelectExactly(doc, {oval.id});
      ASSERT_EQ(doc.Commands().UndoGroup(), 0);
      return;
  }
  doc.CloseCommandGroup();
}

// The whole page at the zoom, drawn by a view of its own from nothing kept
// (another page alike, so that the one scrolled keeps its pictures).
Image WholePage(const std::vector<Edit>& edits, int zoom) {
  auto doc = FarShadowPage();
  for (const Edit edit : edits) DoEdit(*doc, edit);
  pagetest::SelectExactly(*doc, {});
  SView view;
  view.zoom = zoom;
  const platform::SIZE size = view.PagePixelSize(doc.get());
  EXPECT_EQ(view.Draw(nullptr, *doc, {0, 0, size.cx, size.cy}, page::kDrawScreen), 0);
  return view.image;
}

TEST(ScrolledWindow, AFarShadowSlidesItsSumsOnAndEveryWindowIsThePage) {
  testsupport::ScopedWorkerThreads threads(2);
  struct Step {
    const char* what;
    Edit edit;
    int zoom;
    platform::POINT move;  // the window's, from the one before
    bool slides;           // a step down or up near the one before
  };
  const Step steps[] = {
      {"the first window", Edit::kNone, 400, {0, 0}, false},
      {"down", Edit::kNone, 400, {0, 48}, true},
      {"down", Edit::kNone, 400, {0, 48}, true},
      {"up: the other end of the window", Edit::kNone, 400, {0, -48}, false},
      {"up", Edit::kNone, 400, {0, -48}, true},
      {"up", Edit::kNone, 400, {0, -48}, true},
      {"down again", Edit::kNone, 400, {0, 48}, false},
      {"down", Edit::kNone, 400, {0, 48}, true},
      {"at another zoom", Edit::kNone, 300, {0, 0}, false},
      {"down there", Edit::kNone, 300, {0, 48}, true},
      {"back at the zoom, a step below its last window there", Edit::kNone, 400, {0, 0}, true},
      {"down", Edit::kNone, 400, {0, 48}, true},
      {"the shadow blurred less", Edit::kBlur, 400, {0, 0}, false},
      {"down", Edit::kNone, 400, {0, 48}, true},
      // The sums kept before the edit serve again: this window lies a step
      // below the last one drawn of the shape as it is again.
      {"undone", Edit::kUndo, 400, {0, 0}, true},
      {"down", Edit::kNone, 400, {0, 48}, true},
      // The shape's picture is the same wherever it lies: the window shows
      // another part of it, the strips above and beside it drawn, those
      // beside last, whose columns the next strip does not sum.
      {"the shape moved", Edit::kMove, 400, {0, 0}, false},
      {"down", Edit::kNone, 400, {0, 48}, false},
      {"down", Edit::kNone, 400, {0, 48}, true},
      {"undone", Edit::kUndo, 400, {0, 0}, false},
      {"up", Edit::kNone, 400, {0, -48}, false},
      {"up", Edit::kNone, 400, {0, -48}, true},
  };
  // The page as each step leaves it, drawn whole from nothing kept.
  std::vector<Edit> done;
  std::vector<Image> wholes;
  for (const Step& step : steps) {
    if (step.edit == Edit::kUndo)
      done.pop_back();
    else if (step.edit != Edit::kNone)
      done.push_back(step.edit);
    page::ForgetKeptPictures();
    wholes.push_back(WholePage(done, step.zoom));
  }
  page::ForgetKeptPictures();
  auto doc = FarShadowPage();
  SView view;
  platform::POINT at{260, 130};
  for (std::size_t k = 0; k < std::size(steps); ++k) {
    const Step& step = steps[k];
    SCOPED_TRACE(testing::Message() << "step " << k << ", " << step.what);
    DoEdit(*doc, step.edit);
    pagetest::SelectExactly(*doc, {});
    view.zoom = step.zoom;
    at = {at.x + step.move.x, at.y + step.move.y};
    ASSERT_EQ(view.Draw(nullptr, *doc, {at.x, at.y, at.x + kWindowWidth, at.y + kWindowHeight}, page::kDrawScreen),
              0);
    EXPECT_EQ(Differing(view.image, wholes[k], at), 0);
    // The blur's radius is 180 pixels at 400 %: a strip of 48 rows slid on
    // from the one before sums at most twice the rows between, a step down
    // two, a step up on from a step up 190.
    const int summed = page::SKeptShadowSums::Shared().LastRowsSummed();
    if (step.slides) {
      EXPECT_LE(summed, 4 * 48);
    } else {
      EXPECT_GT(summed, 4 * 48);
    }
  }
  EXPECT_GE(page::SKeptShadowSums::Shared().Count(), 1u);
}

// A zoomed window gives its large work pictures back to the blocks kept
// for large pictures after each drawing, within its work budget (sixteen
// of its own pictures): the bound follows the window's size as it shrinks,
// and goes with the view, whose kept blocks go back to the system.
TEST(ScrolledWindow, TheBlocksKeptForAWindowFollowItsSizeAndGoWithIt) {
  testsupport::ScopedWorkerThreads threads(2);
  platform::ReturnFreeMemory();
  const platform::KeptPixelBlocks before = platform::PixelBlocksKept();
  auto doc = EffectsPage();
  const auto budget = [](int w, int h) { return std::size_t{16} * 4 * static_cast<std::size_t>(w) * h; };
  {
    SView view;
    view.zoom = 400;
    ASSERT_EQ(view.Draw(nullptr, *doc, {300, 200, 300 + kWindowWidth, 200 + kWindowHeight}, page::kDrawScreen), 0);
    platform::KeptPixelBlocks kept = platform::PixelBlocksKept();
    EXPECT_EQ(kept.bound, before.bound + budget(kWindowWidth, kWindowHeight));
    if (testsupport::kPixelBlocksKept) {
      EXPECT_GT(kept.bytes, before.bytes) << "its work pictures given back";
    }
    EXPECT_LE(kept.bytes, kept.bound);
    // Smaller: the bound follows, and what it no longer holds goes.
    ASSERT_EQ(view.Draw(nullptr, *doc, {300, 200, 300 + kWindowWidth / 4, 200 + kWindowHeight / 4}, page::kDrawScreen),
              0);
    kept = platform::PixelBlocksKept();
    EXPECT_EQ(kept.bound, before.bound + budget(kWindowWidth / 4, kWindowHeight / 4));
    EXPECT_LE(kept.bytes, kept.bound);
  }
  EXPECT_EQ(platform::PixelBlocksKept().bound, before.bound);
  EXPECT_LE(platform::PixelBlocksKept().bytes, before.bound);
  page::ForgetKeptPictures();
}

}  // namespace scrolledwindowtest
