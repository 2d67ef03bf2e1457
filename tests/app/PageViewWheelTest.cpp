// The wheel on the page view: each part of a turn scrolls its own axis (a
// tilt wheel or a sideways swipe across, the wheel up and down), Shift
// sends an up-and-down wheel across, a touchpad's pixels are the distance,
// small turns add up, and a page shown whole does not move. What the view
// then shows is what a fresh redraw at that position shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QWheelEvent>
#include <ostream>

#include "app/view/CPennetView.h"
#include "app/view/WheelScroll.h"
#include "app/window/CPennetDoc.h"
#include "page/model/SDoc.h"
#include "page/model/SFigRect.h"

namespace platform {
static void PrintTo(const POINT& point, std::ostream* out) { *out << "(" << point.x << ", " << point.y << ")"; }
}  // namespace platform

namespace {

using platform::POINT;

// ---- The arithmetic ---------------------------------------------------------------

struct TurnCase {
  const char* name;
  app::WheelTurn turn;
  app::WheelBars bars;
  POINT by;
};

TEST(WheelScroll, EachPartOfATurnScrollsItsOwnAxis) {
  const app::WheelBars both{true, true, {40, 30}};
  const app::WheelBars acrossOnly{true, false, {40, 30}};
  const app::WheelBars downOnly{false, true, {40, 30}};
  const app::WheelBars none{false, false, {40, 30}};
  const TurnCase cases[] = {
      {"wheel down two clicks (button 5)", {{0, -240}, {}, false}, both, {0, 60}},
      {"wheel up a click (button 4)", {{0, 120}, {}, false}, both, {0, -30}},
      {"tilt right two clicks (button 7)", {{-240, 0}, {}, false}, both, {80, 0}},
      {"tilt left a click (button 6)", {{120, 0}, {}, false}, both, {-40, 0}},
      {"a diagonal turn goes both ways", {{-120, -120}, {}, false}, both, {40, 30}},
      {"Shift sends the wheel across", {{0, -120}, {}, true}, both, {40, 0}},
      {"Shift keeps a tilt across", {{-120, 0}, {}, true}, both, {40, 0}},
      {"a touchpad's pixels are the distance", {{-16, -8}, {-13, -7}, false}, both, {13, 7}},
      {"Shift sends a touchpad's up-and-down across", {{0, -8}, {0, -7}, true}, both, {7, 0}},
      {"no vertical bar: the wheel scrolls across", {{0, -120}, {}, false}, acrossOnly, {40, 0}},
      {"no vertical bar: a tilt still goes across", {{-120, 0}, {}, false}, acrossOnly, {40, 0}},
      {"no horizontal bar: a tilt does nothing", {{-240, 0}, {}, false}, downOnly, {0, 0}},
      {"no horizontal bar: a sideways swipe does nothing", {{-16, 0}, {-13, 0}, false}, downOnly, {0, 0}},
      {"no horizontal bar: Shift+wheel does nothing", {{0, -120}, {}, true}, downOnly, {0, 0}},
      {"page shown whole: a tilt does nothing", {{-240, 0}, {}, false}, none, {0, 0}},
      {"page shown whole: the wheel does nothing", {{0, -240}, {}, false}, none, {0, 0}},
      {"page shown whole: a swipe does nothing", {{-16, -16}, {-13, -13}, false}, none, {0, 0}},
      {"a huge turn stays in range", {{0, -2147483647 - 1}, {}, false}, {true, true, {40, 1000}}, {0, 1 << 30}},
      {"a huge swipe stays in range", {{}, {-2147483647 - 1, 0}, false}, both, {1 << 30, 0}},
  };
  for (const TurnCase& c : cases) {
    app::WheelScroller scroller;
    EXPECT_EQ(scroller.Scroll(c.turn, c.bars), c.by) << c.name;
  }
}

TEST(WheelScroll, SmallTurnsAddUpAndATurnBackStartsAfresh) {
  const app::WheelBars bars{true, true, {40, 30}};
  app::WheelScroller scroller;
  // A high-resolution wheel: a click in eighths. 15 × 30 / 120 = 3.75 pixels
  // each; eight of them make the click's 30 with nothing lost.
  int down = 0;
  for (int k = 0; k < 8; ++k) down += scroller.Scroll({{0, -15}, {}, false}, bars).y;
  EXPECT_EQ(down, 30);
  int across = 0;
  for (int k = 0; k < 8; ++k) across += scroller.Scroll({{-15, 0}, {}, false}, bars).x;
  EXPECT_EQ(across, 40);
  // What is left of one direction does not pull the other way.
  EXPECT_EQ(scroller.Scroll({{0, -20}, {}, false}, bars).y, 5);  // 5 pixels, 0 left
  EXPECT_EQ(scroller.Scroll({{0, -1}, {}, false}, bars).y, 0);   // a quarter pixel left down
  EXPECT_EQ(scroller.Scroll({{0, 3}, {}, false}, bars).y, 0);    // up: 3/4 of a pixel, not 1/2
  EXPECT_EQ(scroller.Scroll({{0, 1}, {}, false}, bars).y, -1);
}

// ---- On the view ------------------------------------------------------------------

class PageViewWheel : public ::testing::Test {
 protected:
  PageViewWheel() {
    auto rect = std::make_unique<page::SObj>();
    rect->SetFig(std::make_unique<page::SFigRect>(), false);
    page::PropSCVal place;
    place.x = 100, place.y = 80, place.width = 300, place.height = 200;
    rect->ApplyPropSC(place, false);
    doc.GetSDoc().AddObject(std::move(rect), -1, -1);
    view.resize(400, 300);
    view.show();  // a hidden widget is laid out only when it shows
    view.OnInitialUpdate();
  }

  QScrollBar* Bar(Qt::Orientation orientation) {
    for (QScrollBar* each : view.findChildren<QScrollBar*>())
      if (each->orientation() == orientation) return each;
    return nullptr;
  }
  // A turn as Qt hands it on: buttons 4 to 7 as angles, a touchpad's
  // swipe as pixels with its angles.
  void Turn(QPoint angle, QPoint pixels = {}, Qt::KeyboardModifiers modifiers = {}) {
    const QPointF at = view.rect().center();
    QWheelEvent wheel(at, view.mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
  }
  // The picture a view freshly made and scrolled to `position` shows.
  QImage FreshAt(POINT position) {
    app::CPennetView fresh{doc};
    fresh.resize(view.size());
    fresh.OnInitialUpdate();
    fresh.SetZoom(view.GetZoom());
    fresh.ScrollTo(position);
    return fresh.grab().toImage();
  }

  app::CPennetDoc doc;
  app::CPennetView view{doc};
};

TEST_F(PageViewWheel, EachAxisScrollsItsOwnWayAtEveryZoomAndShowsWhatAFreshRedrawShows) {
  for (const int zoom : {100, 400}) {
    SCOPED_TRACE(zoom);
    view.SetZoom(zoom);
    view.ScrollTo({0, 0});
    QScrollBar* across = Bar(Qt::Horizontal);
    QScrollBar* down = Bar(Qt::Vertical);
    ASSERT_FALSE(across->isHidden());
    ASSERT_FALSE(down->isHidden());
    const struct {
      const char* name;
      QPoint angle, pixels;
      Qt::KeyboardModifiers modifiers;
      POINT by;  // in single steps of each bar, or pixels for a swipe
      bool steps;
    } turns[] = {
        {"button 7 twice", {-240, 0}, {}, {}, {2, 0}, true},
        {"button 5 twice", {0, -240}, {}, {}, {0, 2}, true},
        {"button 6", {120, 0}, {}, {}, {-1, 0}, true},
        {"button 4", {0, 120}, {}, {}, {0, -1}, true},
        {"Shift+button 5", {0, -120}, {}, Qt::ShiftModifier, {1, 0}, true},
        {"a sideways swipe", {-24, 0}, {-21, 0}, {}, {21, 0}, false},
        {"a swipe down", {0, -24}, {0, -17}, {}, {0, 17}, false},
    };
    for (const auto& t : turns) {
      const POINT before = view.GetScrollPosition();
      Turn(t.angle, t.pixels, t.modifiers);
      const POINT after = view.GetScrollPosition();
      const POINT expected = t.steps ? POINT{before.x + t.by.x * across->singleStep(), before.y + t.by.y * down->singleStep()}
                                     : POINT{before.x + t.by.x, before.y + t.by.y};
      EXPECT_EQ(after, expected) << t.name;
      EXPECT_EQ(view.grab().toImage(), FreshAt(after)) << t.name;
    }
  }
}

TEST_F(PageViewWheel, APageShownWholeDoesNotMoveAndAWidePageScrollsAcrossWithTheWheel) {
  view.SetZoom(100);
  const platform::SIZE total = view.GetScrollTotal();
  // Shown whole: no bar, and no turn moves it.
  view.resize(total.cx + 20, total.cy + 20);
  ASSERT_TRUE(Bar(Qt::Horizontal)->isHidden());
  ASSERT_TRUE(Bar(Qt::Vertical)->isHidden());
  for (const QPoint angle : {QPoint(-240, 0), QPoint(240, 0), QPoint(0, -240)}) {
    Turn(angle);
    EXPECT_EQ(view.GetScrollPosition(), (POINT{0, 0})) << angle.x() << "," << angle.y();
  }
  // Tall enough, too narrow: a sideways swipe and the plain wheel both
  // scroll across, as the only way there is to go.
  view.resize(total.cx / 2, total.cy + 100);
  ASSERT_FALSE(Bar(Qt::Horizontal)->isHidden());
  ASSERT_TRUE(Bar(Qt::Vertical)->isHidden());
  const int step = Bar(Qt::Horizontal)->singleStep();
  Turn({0, -120});
  EXPECT_EQ(view.GetScrollPosition(), (POINT{step, 0}));
  Turn({-120, 0});
  EXPECT_EQ(view.GetScrollPosition(), (POINT{2 * step, 0}));
  // Wide enough, too short: a sideways swipe does nothing.
  view.ScrollTo({0, 0});
  view.resize(total.cx + 100, total.cy / 2);
  ASSERT_TRUE(Bar(Qt::Horizontal)->isHidden());
  Turn({-240, 0});
  Turn({-24, 0}, {-21, 0});
  EXPECT_EQ(view.GetScrollPosition(), (POINT{0, 0}));
}

}  // namespace
