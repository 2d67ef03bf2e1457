// A page shown as it grows (read from its file) is drawn adding only the
// objects that came since the last drawing: each such drawing must give
// the window a whole drawing of the page gives, and anything else than
// objects added at the end draws the window whole.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "EditTestSupport.h"
#include "RenderFixtures.h"
#include "page/model/SDoc.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigPic.h"
#include "page/model/SFigPoly.h"
#include "page/model/SFigRect.h"
#include "page/view/SView.h"
#include "support/WorkerThreads.h"

namespace drawaddedtest {

using page::SDoc;
using page::SObj;
using page::SView;
using platform::Image;

SObj& Styled(SObj& object, platform::COLORREF line, platform::COLORREF fill, int width) {
  pagetest::StyleShape(object, line, fill, width);
  return object;
}

// A page of 300 x 200 with a grid, a border and the outside washed out,
// and the pieces it grows by, as a page file's objects come in.
std::unique_ptr<SDoc> EmptyPage() {
  auto doc = std::make_unique<SDoc>();
  doc->SetPageSize(300, 200);
  doc->grid.showGrid = true;
  doc->grid.spacing = 20;
  doc->grid.extra1 = 0x800000, doc->grid.extra2 = 2;
  doc->grid.extra3 = 1;
  return doc;
}

// The panel frame the third piece puts members in.
int OpenFrameId(const SDoc& doc) {
  for (const auto& object : doc.Objects())
    if (object->IsFrame() && object->placement.x == 230) return object->id;
  return -1;
}

const std::vector<std::function<void(SDoc&)>>& Pieces() {
  static const std::vector<std::function<void(SDoc&)>> pieces = {
      [](SDoc& doc) {
        SObj& rect = Styled(pagetest::AddShape(doc, std::make_unique<page::SFigRect>(), 50, 40, 60, 36), 0x000000,
                            0x00FFFF, 2);
        page::Prop2DVal shadow = rect.props2D;
        shadow.effectColorMode = 0, shadow.effectColor = 0x808080, shadow.effectX = 4, shadow.effectY = 3;
        rect.ApplyProp2D(shadow, false);
        auto picture = std::make_unique<page::SFigPic>();
        picture->SetPicture(pagetest::CheckedPicture(30, 24), false, false);
        pagetest::AddShape(doc, std::move(picture), 120, 50, 40, 32);
        SObj& oval = Styled(pagetest::AddShape(doc, std::make_unique<page::SFigOval>(), 90, 70, 70, 40), 0x0000FF,
                            0x40C0FF, 1);
        oval.placement.angle = std::numbers::pi / 6;
        oval.SetSelected(true);
      },
      [](SDoc& doc) {
        pagetest::AddText(doc, "横書きの文章です。", false, 150, 150, 160, 30);
        pagetest::AddText(doc, "縦書き、ABC。", true, 280, 100, 30, 140);
        // A panel frame last: its members come with the next piece.
        SObj& frame = Styled(pagetest::AddFrame(doc, std::make_unique<page::SFigRect>(), 230, 60, 80, 60), 0xFF0000,
                             0xFFFFFF, 2);
        frame.props2D.fillColorMode = page::Prop2DVal::kColorNone;
      },
      [](SDoc& doc) {
        const int frame = OpenFrameId(doc);
        Styled(pagetest::AddShape(doc, std::make_unique<page::SFigOval>(), 250, 75, 70, 50, frame), 0xFF00FF, 0xFF80FF,
               1);
        Styled(pagetest::AddShape(doc, std::make_unique<page::SFigRect>(), 205, 45, 40, 40, frame), 0x004000, 0x80FF80,
               3);
      },
      [](SDoc& doc) {
        auto triangle = pagetest::MakePoly({{0, 40}, {20, 0}, {40, 40}});
        Styled(pagetest::AddShape(doc, std::move(triangle), 40, 150, 50, 50), 0x006000, 0x00C000, 1);
        SObj& frame = Styled(pagetest::AddFrame(doc, std::make_unique<page::SFigOval>(), 110, 150, 70, 50), 0x202020,
                             0xE0E0E0, 1);
        SObj& blurred = Styled(pagetest::AddShape(doc, std::make_unique<page::SFigRect>(), 125, 160, 60, 30, frame.id),
                               0x000080, 0x8080FF, 1);
        page::Prop2DVal blur = blurred.props2D;
        blur.wholeBlur = 2;
        blurred.ApplyProp2D(blur, false);
        blurred.placement.angle = 0.4;
      },
      [](SDoc&) {},  // nothing came
  };
  return pieces;
}

struct Window {
  const char* name;
  int zoom;
  platform::RECT target;
};

const Window kWindows[] = {
    {"the whole page in a larger window", 100, {0, 0, 420, 300}},
    {"a scrolled part at 200 %", 200, {60, 40, 460, 340}},
};

Image DrawnWhole(SDoc& doc, const Window& window) {
  SView view;
  view.zoom = window.zoom;
  EXPECT_EQ(view.Draw(nullptr, doc, window.target, page::kDrawScreen), 0);
  return view.image;
}

TEST(DrawAdded, EachDrawingOfAGrowingPageIsTheWindowDrawnWhole) {
  for (const int threads : {1, 3}) {
    testsupport::ScopedWorkerThreads scoped(threads);
    for (const Window& window : kWindows) {
      SCOPED_TRACE(testing::Message() << window.name << ", " << threads << " threads");
      auto doc = EmptyPage();
      SView view;
      view.zoom = window.zoom;
      ASSERT_EQ(view.DrawAdded(nullptr, *doc, window.target), 0);
      EXPECT_TRUE(pagetest::SameImageBytes(view.image, DrawnWhole(*doc, window)));
      for (std::size_t piece = 0; piece < Pieces().size(); ++piece) {
        SCOPED_TRACE(testing::Message() << "after piece " << piece + 1);
        Pieces()[piece](*doc);
        ASSERT_EQ(view.DrawAdded(nullptr, *doc, window.target), 0);
        EXPECT_TRUE(pagetest::SameImageBytes(view.image, DrawnWhole(*doc, window)));
      }
    }
  }
}

// The objects drawn before are not drawn again: one of them changed in
// place (which a page being read never does) keeps its old look in the
// window, while what came since shows. Anything but objects added at the
// end draws the window whole, the change then showing too.
TEST(DrawAdded, OnlyObjectsAddedAtTheEndAreDrawnAloneAnythingElseDrawsTheWholeWindow) {
  struct Case {
    const char* name;
    std::function<void(SDoc&, SView&)> between;
    bool whole;
  };
  const Window& window = kWindows[0];
  const platform::RECT elsewhere{0, 0, 200, 100};
  const Case cases[] = {
      {"objects added", [](SDoc&, SView&) {}, false},
      {"a drawing of another window", [&](SDoc& doc, SView& view) { view.Draw(nullptr, doc, elsewhere, page::kDrawScreen); },
       true},
      {"an export", [](SDoc& doc, SView& view) { view.Draw(nullptr, doc, {0, 0, 90, 60}, page::kDrawExport); }, true},
      {"another zoom", [](SDoc&, SView& view) { view.zoom = 150; }, true},
      {"another grid", [](SDoc& doc, SView&) { doc.grid.extra3 = 2; }, true},
      {"another page size", [](SDoc& doc, SView&) { doc.SetPageSize(310, 200); }, true},
      {"an earlier object gone", [](SDoc& doc, SView&) { SDoc::DeleteObject(doc.RemoveObjectById(doc.GetObject(1)->id)); }, true},
      {"an object added inside an earlier container",
       [](SDoc& doc, SView&) {
         pagetest::AddShape(doc, std::make_unique<page::SFigOval>(), 240, 70, 30, 30, OpenFrameId(doc));
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = EmptyPage();
    SView view;
    view.zoom = window.zoom;
    for (int piece = 0; piece < 2; ++piece) Pieces()[static_cast<std::size_t>(piece)](*doc);
    ASSERT_EQ(view.DrawAdded(nullptr, *doc, window.target), 0);
    // The first object's fill changes behind the drawing's back.
    SObj& first = *doc->GetObject(0);
    const page::Prop2DVal kept = first.props2D;
    page::Prop2DVal changed = kept;
    changed.fillColor = 0x2020A0;
    first.ApplyProp2D(changed, false);
    c.between(*doc, view);
    Pieces()[3](*doc);
    ASSERT_EQ(view.DrawAdded(nullptr, *doc, window.target), 0);
    const Image now = view.image;
    const Window drawn{c.name, view.zoom, window.target};
    EXPECT_EQ(pagetest::SameImageBytes(now, DrawnWhole(*doc, drawn)), c.whole);
    if (!c.whole) {
      // The window is the page with the first object as it was drawn.
      first.ApplyProp2D(kept, false);
      EXPECT_TRUE(pagetest::SameImageBytes(now, DrawnWhole(*doc, drawn)));
    }
  }
}

}  // namespace drawaddedtest
