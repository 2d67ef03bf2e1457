// A part of the window drawn again (SView::DrawPart) comes out pixel for
// pixel as the whole window draws it: inside the page, across its edges, in
// the area around a page smaller than the window, at the window's edges, at
// zooms from 25 to 800 %, scrolled or not. A pose drag shows only the part
// it draws again, so any difference stays on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "FigureTestSupport.h"
#include "page/model/SFigOval.h"
#include "page/model/SFigPic.h"
#include "page/model/SFigRect.h"
#include "page/model/SObj.h"
#include "page/view/SView.h"
#include "platform/drawing/Image.h"

namespace figurepartdrawtest {

using page::SDoc;
using pagetest::AddStandardFigure;
using pagetest::FigurePageTest;
using platform::RECT;

constexpr int kWindow = 502;

// A rectangle and four 3D figures in a row, each overlapping the one
// before, as a page opened from a file holds them.
void FillPage(SDoc& doc) {
  doc.SetPageSize(595, 842);
  page::PropSCVal place;
  place.x = 300, place.y = 260, place.width = 420, place.height = 200;
  pagetest::AddShape(doc, std::make_unique<page::SFigRect>(), -1, place);
  for (int i = 1; i <= 4; ++i) AddStandardFigure(doc, 120.0 + 90 * i, 300.0);
  // Across the page's top edge, a turned oval with a thin dotted line; across its
  // left edge, a picture scaled up.
  place.x = 330, place.y = 10, place.width = 260, place.height = 70, place.angle = 0.25;
  page::SObj& oval = pagetest::AddShape(doc, std::make_unique<page::SFigOval>(), -1, place);
  page::Prop2DVal dotted = oval.props2D;
  dotted.lineStyle = 2, dotted.lineWidth = 1, dotted.fillColor = platform::MakeRgb(240, 200, 60);
  oval.ApplyProp2D(dotted, false);
  auto checks = std::make_unique<platform::Image>(24, 20, 32, true);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 24; ++x)
      checks->SetBgra(x, y, {static_cast<std::uint8_t>((x + y) % 2 ? 230 : 20), static_cast<std::uint8_t>(x * 10), 90, 255});
  auto picture = std::make_unique<page::SFigPic>();
  picture->SetPicture(std::move(checks), false, false);
  place.x = 5, place.y = 600, place.width = 130, place.height = 110, place.angle = 0;
  pagetest::AddShape(doc, std::move(picture), -1, place);
}

// Where a part lies, from the page's rectangle in the window (`p`) and the
// window's size.
enum class Spot {
  kInsidePage,
  kAcrossTopEdge,
  kAcrossLeftEdge,
  kAcrossRightEdge,
  kAcrossBottomEdge,
  kAbovePage,
  kLeftOfPage,
  kRightOfPage,
  kBelowPage,
  kWindowTopLeft,
  kWindowBottomRight,
  kWholeWindow,
  kOddPixels,
};
constexpr Spot kSpots[] = {Spot::kInsidePage,       Spot::kAcrossTopEdge,  Spot::kAcrossLeftEdge,
                           Spot::kAcrossRightEdge,  Spot::kAcrossBottomEdge, Spot::kAbovePage,
                           Spot::kLeftOfPage,       Spot::kRightOfPage,    Spot::kBelowPage,
                           Spot::kWindowTopLeft,    Spot::kWindowBottomRight, Spot::kWholeWindow,
                           Spot::kOddPixels};

RECT PartAt(Spot spot, const RECT& p, int w, int h) {
  switch (spot) {
    case Spot::kInsidePage: return {p.left + 23, p.top + 31, p.left + 97, p.top + 140};
    case Spot::kAcrossTopEdge: return {p.left + 11, p.top - 17, p.left + 203, p.top + 13};
    case Spot::kAcrossLeftEdge: return {p.left - 9, p.top + 40, p.left + 9, p.top + 300};
    case Spot::kAcrossRightEdge: return {p.right - 9, p.top + 40, p.right + 9, p.top + 300};
    case Spot::kAcrossBottomEdge: return {p.left + 11, p.bottom - 9, p.left + 203, p.bottom + 9};
    case Spot::kAbovePage: return {0, 0, w, std::max(p.top - 2, 3)};
    case Spot::kLeftOfPage: return {0, 5, std::max(p.left - 2, 3), h - 5};
    case Spot::kRightOfPage: return {std::min(p.right + 2, w - 3), 5, w, h - 5};
    case Spot::kBelowPage: return {0, std::min(p.bottom + 2, h - 3), w, h};
    case Spot::kWindowTopLeft: return {-20, -30, 41, 26};
    case Spot::kWindowBottomRight: return {w - 37, h - 26, w + 15, h + 9};
    case Spot::kWholeWindow: return {0, 0, w, h};
    case Spot::kOddPixels: return {p.left + 1, p.top + 1, p.left + 2, p.top + 2};
  }
  return {};
}

// The window pixels of `part` that differ between two back buffers.
int DifferingIn(const platform::Image& a, const platform::Image& b, const RECT& part) {
  int count = 0;
  for (int y = part.top; y < part.bottom; ++y)
    for (int x = part.left; x < part.right; ++x) {
      const platform::Bgra u = a.GetBgra(x, y), v = b.GetBgra(x, y);
      if (u.b != v.b || u.g != v.g || u.r != v.r || u.a != v.a) ++count;
    }
  return count;
}

RECT Clipped(const RECT& r, int w, int h) {
  return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, w), std::min(r.bottom, h)};
}

// A picture no draw makes: every pixel of a part drawn again is the
// draw's, none left from before.
void Scribble(platform::Image& image) {
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x)
      image.SetBgra(x, y, {static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 5), 201, 255});
}

struct Window {
  int zoom;
  int scrollX, scrollY;  // the window's top-left; only a page larger than the window scrolls
  const char* what;
};

// The page's look around it and on it: plain, the grid with a border and
// the area outside hidden, and the area outside shown.
struct Look {
  bool grid;
  int border, outside;
  const char* what;
};

TEST_F(FigurePageTest, APartDrawnAgainIsThatPartOfTheWholeWindow) {
  SDoc doc;
  FillPage(doc);
  doc.GetObject(2)->SetSelected(true);
  const Window windows[] = {{25, 0, 0, "25 %, the page small and centred"},
                            {33, 0, 0, "33 %"},
                            {50, 0, 0, "50 %"},
                            {57, 0, 0, "57 %, the page as high as the window"},
                            {75, 0, 0, "75 %, the page across the window"},
                            {100, -8, -8, "100 %, the top-left corner"},
                            {100, 61, 173, "100 %, scrolled"},
                            {200, 211, 417, "200 %, scrolled"},
                            {400, 913, 1107, "400 %, scrolled"},
                            {800, 1999, 2203, "800 %, scrolled"},
                            {800, 4760 - kWindow + 8, 6736 - kWindow + 8, "800 %, the bottom-right corner"}};
  const Look looks[] = {{false, 0, 1, "plain"}, {true, 4, 2, "grid and border"}, {false, 0, 0, "outside shown"}};
  for (const Look& look : looks) {
    doc.grid.showGrid = look.grid;
    doc.grid.spacing = 13;
    doc.grid.extra1 = platform::MakeRgb(30, 90, 200);
    doc.grid.extra2 = look.border;
    doc.grid.extra3 = look.outside;
    for (const Window& window : windows) {
      page::SView view;
      view.zoom = window.zoom;
      const RECT target{window.scrollX, window.scrollY, window.scrollX + kWindow, window.scrollY + kWindow};
      ASSERT_EQ(view.Draw(nullptr, doc, target, page::kDrawScreen), 0);
      const platform::Image whole = view.image;
      if (window.zoom == 50 && look.grid) pagetest::Keep(whole, "part_draw_whole_window_at_50");
      const platform::SIZE size = view.PagePixelSize(&doc);
      const int ox = static_cast<int>(view.transform.originX), oy = static_cast<int>(view.transform.originY);
      const RECT pageRect{ox, oy, ox + size.cx, oy + size.cy};
      std::vector<std::pair<RECT, std::string>> parts;
      for (const Spot spot : kSpots)
        parts.emplace_back(PartAt(spot, pageRect, kWindow, kWindow), "spot " + std::to_string(static_cast<int>(spot)));
      for (int i = 0; i < doc.GetObjectCount(); ++i)
        parts.emplace_back(view.WindowRectOf(*doc.GetObject(i)), "object " + std::to_string(i));
      for (const auto& [part, what] : parts) {
        SCOPED_TRACE(testing::Message() << look.what << ", " << window.what << ", " << what << " {" << part.left
                                        << "," << part.top << "," << part.right << "," << part.bottom << "}");
        Scribble(view.image);
        const platform::Image before = view.image;
        ASSERT_EQ(view.DrawPart(nullptr, doc, target, part), 0);
        const RECT drawn = Clipped(part, kWindow, kWindow);
        const bool empty = drawn.left >= drawn.right || drawn.top >= drawn.bottom;
        EXPECT_EQ(view.LastDrawnPart(), empty ? RECT{} : drawn);
        if (empty) continue;
        EXPECT_EQ(DifferingIn(view.image, whole, drawn), 0);
        // Nothing outside the part is touched.
        EXPECT_EQ(DifferingIn(view.image, before, {0, 0, kWindow, drawn.top}), 0);
        EXPECT_EQ(DifferingIn(view.image, before, {0, drawn.bottom, kWindow, kWindow}), 0);
        EXPECT_EQ(DifferingIn(view.image, before, {0, drawn.top, drawn.left, drawn.bottom}), 0);
        EXPECT_EQ(DifferingIn(view.image, before, {drawn.right, drawn.top, kWindow, drawn.bottom}), 0);
      }
    }
  }
}

// A page read into its window changes its size (and may change its look)
// after the window was drawn: a part drawn then would put the page where
// the window no longer has it. The window is drawn whole instead.
TEST_F(FigurePageTest, APartAfterThePageSizeOrLookChangedDrawsTheWholeWindow) {
  const auto changes = std::to_array<std::pair<const char*, void (*)(SDoc&)>>({
      {"page size", [](SDoc& doc) { doc.SetPageSize(595, 842); }},
      {"outside area", [](SDoc& doc) { doc.grid.extra3 = 2; }},
      {"border", [](SDoc& doc) { doc.grid.extra2 = 6; }},
      {"grid", [](SDoc& doc) { doc.grid.showGrid = true; }},
      {"background", [](SDoc& doc) { doc.grid.secondColor = platform::MakeRgb(250, 240, 200); }},
  });
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    SDoc doc;  // the page as its reader starts it
    doc.SetPageSize(500, 500);
    AddStandardFigure(doc, 250, 250);
    page::SView view;
    view.zoom = 57;
    const RECT target{0, 0, kWindow, kWindow};
    ASSERT_EQ(view.Draw(nullptr, doc, target, page::kDrawScreen), 0);
    change(doc);
    const RECT figure = view.WindowRectOf(*doc.GetObject(0));
    ASSERT_EQ(view.DrawPart(nullptr, doc, target, figure), 0);
    EXPECT_EQ(view.LastDrawnPart(), (RECT{0, 0, kWindow, kWindow}));
    page::SView fresh;
    fresh.zoom = 57;
    ASSERT_EQ(fresh.Draw(nullptr, doc, target, page::kDrawScreen), 0);
    EXPECT_EQ(DifferingIn(view.image, fresh.image, {0, 0, kWindow, kWindow}), 0);
    // Unchanged since, a part is a part again.
    ASSERT_EQ(view.DrawPart(nullptr, doc, target, figure), 0);
    EXPECT_EQ(view.LastDrawnPart(), Clipped(figure, kWindow, kWindow));
  }
}

}  // namespace figurepartdrawtest
