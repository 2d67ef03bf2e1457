/*
 * Drives the angle pad and the lens slider with synthetic mouse and key events from QTest, and
 * writes each notification signal to a string log. Each fixture sizes its widget in SetUp so that
 * pixel positions map to known angles or values. It then connects every signal to a lambda that
 * appends the signal's name and what the widget reports at the moment the lambda runs. Comparing
 * whole logs checks which notices arrive and in what order, including notices the widgets post to
 * the event loop, which show up only after processEvents or a later event. The painting tests
 * render the widget to an image and probe pixel colours.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <string>
#include <vector>

#include "app/controls/CLAngButton.h"
#include "app/controls/CMySliderCtrl.h"
#include "QtTestApp.h"

namespace {

using Log = std::vector<std::string>;

// ---- angle pad ----------------------------------------------------------

// A 180 × 90 pad (two pixels per degree across, one down) whose
// notifications are written to a log with the angles they see.
class AnglePadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pad_.resize(180, 90);
    // The inner lambda reads GetAngles when it runs, not when the signal was raised, so a posted
    // notice logs the angles current at delivery.
    auto note = [this](const char* name) {
      return [this, name] {
        const app::PadAngles a = pad_.GetAngles();
        log_.push_back(std::string(name) + " " + std::to_string(a.horizontal) + "," + std::to_string(a.vertical));
      };
    };
    QObject::connect(&pad_, &app::CLAngButton::sigPressed, note("pressed"));
    QObject::connect(&pad_, &app::CLAngButton::sigDragged, note("dragged"));
    QObject::connect(&pad_, &app::CLAngButton::sigSnapped, note("snapped"));
    QObject::connect(&pad_, &app::CLAngButton::sigReleased, note("released"));
  }

  app::CLAngButton pad_;
  Log log_;
};

// With the pad's centre at (90, 45), each pixel from it counts two degrees: (175 - 90) × 2 = 170
// across and (46 - 45) × 2 = 2 down. On release near a view with snapping on, the pad sends
// sigSnapped with the view's angles (180, 0) and no sigReleased.
TEST_F(AnglePadTest, PressNotifiesFromTheEventLoopAndAClickNearAViewSnaps) {
  pad_.SetSnap(true);
  QTest::mousePress(&pad_, Qt::LeftButton, {}, QPoint(175, 46));  // 170, 2
  EXPECT_TRUE(log_.empty());  // not yet: the press is posted
  EXPECT_EQ(pad_.GetAngles(), (app::PadAngles{170, 2}));
  QApplication::processEvents();
  EXPECT_EQ(log_, (Log{"pressed 170,2"}));
  QTest::mouseRelease(&pad_, Qt::LeftButton, {}, QPoint(175, 46));
  EXPECT_EQ(log_, (Log{"pressed 170,2", "snapped 180,0"}));
}

// Each case is a press and a release at one point, so the log holds exactly the press notice and
// then the release notice; only the second entry is compared.
TEST_F(AnglePadTest, NoSnapAwayFromAViewOrWithSnappingOff) {
  struct Case {
    bool snap;
    QPoint at;
    const char* release;
  };
  const Case cases[] = {
      {true, QPoint(112, 45), "released 44,0"},   // 44 degrees across
      {true, QPoint(90, 20), "released 0,-50"},   // 50 degrees up
      {false, QPoint(175, 46), "released 170,2"},  // near a view, snapping off
  };
  for (const Case& c : cases) {
    log_.clear();
    pad_.SetSnap(c.snap);
    QTest::mousePress(&pad_, Qt::LeftButton, {}, c.at);
    QTest::mouseRelease(&pad_, Qt::LeftButton, {}, c.at);
    ASSERT_EQ(log_.size(), 2u) << c.release;
    EXPECT_EQ(log_[1], c.release);
  }
}

// The move to (100, 50) would be 20, 10, yet the log shows 178, -90 twice. Two drag notices were
// posted, one for the first move and one for the third, and the repeated second move posted none.
// Both are delivered only when the release comes, after the angles have already reached their
// clamped values. (400, -20) lies outside the pad, and the angles stop at its edges: 178 across
// and -90 up.
TEST_F(AnglePadTest, DragNotifiesEachChangeAndAMovedPressDoesNotSnap) {
  pad_.SetSnap(true);
  QTest::mousePress(&pad_, Qt::LeftButton, {}, QPoint(90, 45));  // 0, 0
  QApplication::processEvents();
  QTest::mouseMove(&pad_, QPoint(100, 50));   // 20, 10
  QTest::mouseMove(&pad_, QPoint(100, 50));   // no change: no notice
  QTest::mouseMove(&pad_, QPoint(400, -20));  // held inside the pad: 178, -90
  // Posted drag notices still waiting come out before the release's own.
  QTest::mouseRelease(&pad_, Qt::LeftButton, {}, QPoint(400, -20));
  // The release delivers the waiting posted notices before its own, so processEvents afterwards
  // must not deliver them a second time.
  EXPECT_EQ(log_, (Log{"pressed 0,0", "dragged 178,-90", "dragged 178,-90", "released 178,-90"}));
  QApplication::processEvents();
  EXPECT_EQ(log_.size(), 4u);  // nothing twice
}

// While moving, the pointer's travel from the press, (50, 50) → (55, 47) → (58, 40), adds up to an
// offset of (8, -10), and the angles stay at 30, -20 throughout. The drag notices still fire, each
// with the unchanged angles. TakeMoveOffset returns the gathered offset and resets it to zero.
TEST_F(AnglePadTest, CtrlDragGathersAMoveOffsetAndKeepsTheAngles) {
  pad_.SetMoveAllowed(true);
  pad_.SetAngles(30, -20);
  QTest::mousePress(&pad_, Qt::LeftButton, Qt::ControlModifier, QPoint(50, 50));
  EXPECT_TRUE(pad_.IsMoving());
  EXPECT_EQ(pad_.cursor().shape(), Qt::SizeAllCursor);
  QTest::mouseMove(&pad_, QPoint(55, 47));
  QTest::mouseMove(&pad_, QPoint(58, 40));
  QApplication::processEvents();
  EXPECT_EQ(log_, (Log{"pressed 30,-20", "dragged 30,-20", "dragged 30,-20"}));
  const platform::POINT offset = pad_.TakeMoveOffset();
  EXPECT_EQ(offset, (platform::POINT{8, -10}));
  EXPECT_EQ(pad_.TakeMoveOffset(), (platform::POINT{0, 0}));
  QTest::mouseRelease(&pad_, Qt::LeftButton, {}, QPoint(58, 40));
  EXPECT_FALSE(pad_.IsMoving());
  EXPECT_EQ(pad_.cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(pad_.GetAngles(), (app::PadAngles{30, -20}));

  // Without moving allowed, Ctrl makes an ordinary press.
  pad_.SetMoveAllowed(false);
  QTest::mousePress(&pad_, Qt::LeftButton, Qt::ControlModifier, QPoint(50, 50));
  EXPECT_FALSE(pad_.IsMoving());
  // As an ordinary press, (50, 50) gives (50 - 90) × 2 = -80 across and (50 - 45) × 2 = 10 down.
  EXPECT_EQ(pad_.GetAngles(), (app::PadAngles{-80, 10}));
  QTest::mouseRelease(&pad_, Qt::LeftButton, {}, QPoint(50, 50));
}

// SetReleaseHintHook returns the hook it replaces, and the test puts that back at the end so later
// tests keep it.
TEST_F(AnglePadTest, TheHintHookFollowsEachRelease) {
  int hints = 0;
  std::size_t logAtHint = 0;
  const auto previous = app::CLAngButton::SetReleaseHintHook([&] {
    ++hints;
    logAtHint = log_.size();
  });
  QTest::mouseClick(&pad_, Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseClick(&pad_, Qt::LeftButton, {}, QPoint(30, 20));
  EXPECT_EQ(hints, 2);
  // Two clicks log pressed, released, pressed, released, so a log size of 4 at the last hint shows
  // the hook runs after that release's notice.
  EXPECT_EQ(logAtHint, 4u);  // after the release's notice
  app::CLAngButton::SetReleaseHintHook(previous);
}

TEST_F(AnglePadTest, PaintsSnapMarksOnlyWhenSnappingAndTheIconAtTheAngles) {
  // Angles map back to pixels at half a degree per pixel from the centre: x = 90 + (-90) / 2 = 45,
  // y = 45 + 45 / 2 = 67. Likewise (90, -45) lands at (135, 22).
  pad_.SetAngles(-90, 45);  // drawn at 45, 67
  const QImage plain = apptest::Render(pad_);
  pad_.SetSnap(true);
  const QImage marked = apptest::Render(pad_);
  EXPECT_EQ(plain.pixel(10, 20), qRgb(220, 220, 220));
  EXPECT_EQ(plain.pixel(139, 50), qRgb(220, 220, 220));
  // The snap mark around the centre point (90, 45): its left side at 84.
  EXPECT_EQ(marked.pixel(84, 40), qRgb(200, 200, 200));
  EXPECT_EQ(plain.pixel(84, 40), qRgb(220, 220, 220));
  // The sketch: the frame and the middle line.
  EXPECT_EQ(plain.pixel(0, 10), qRgb(150, 150, 150));
  EXPECT_EQ(plain.pixel(10, 45), qRgb(150, 150, 150));
  // The icon sits at the angles' point and moves with them.
  auto iconAt = [](const QImage& image, int x, int y) {
    int drawn = 0;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        const QRgb p = image.pixel(x + dx, y + dy);
        drawn += qRed(p) != qGreen(p) || qGreen(p) != qBlue(p);  // the icon's colours, not the sketch's greys
      }
    return drawn;
  };
  EXPECT_GT(iconAt(plain, 45, 67), 20);
  EXPECT_EQ(iconAt(plain, 135, 22), 0);
  pad_.SetAngles(90, -45);
  EXPECT_GT(iconAt(apptest::Render(pad_), 135, 22), 20);
  // A pad that is off (a bar waiting for a 3D figure) shows its icon grey,
  // never brighter than its alpha allows.
  pad_.setEnabled(false);
  const QImage off = apptest::Render(pad_);
  EXPECT_EQ(iconAt(off, 135, 22), 0) << "grey";
  pad_.SetAngles(-90, 45);
  // Moving the icon still changes the pixels at (135, 22), so the disabled pad draws its icon,
  // only without colour.
  EXPECT_NE(off.copy(132, 19, 7, 7), apptest::Render(pad_).copy(132, 19, 7, 7)) << "still drawn";
}

// ---- slider -------------------------------------------------------------

// The lens slider: 0 to 170 with ticks at 40, 89, 125 and 170, 200 pixels
// wide. Its notifications go to a log with the value each one sees.
class SliderTest : public ::testing::Test {
 protected:
  // The slider's height comes from its own sizeHint, so thumb and tick rows are found through
  // ThumbRect instead of fixed numbers.
  void SetUp() override {
    slider_.setRange(0, 170);
    slider_.resize(200, slider_.sizeHint().height());
    slider_.SetTicks({40, 89, 125, 170});
    auto note = [this](const char* name) {
      return [this, name] { log_.push_back(std::string(name) + " " + std::to_string(slider_.value())); };
    };
    QObject::connect(&slider_, &app::CMySliderCtrl::sigPressed, note("pressed"));
    QObject::connect(&slider_, &app::CMySliderCtrl::sigScroll, note("scroll"));
    QObject::connect(&slider_, &app::CMySliderCtrl::sigBeforeRelease, note("before"));
    QObject::connect(&slider_, &app::CMySliderCtrl::sigAfterRelease, note("after"));
  }
  int ThumbY() const {
    const platform::RECT thumb = slider_.ThumbRect();
    return (thumb.top + thumb.bottom) / 2;
  }
  int ThumbCentreX() const {
    const platform::RECT thumb = slider_.ThumbRect();
    return (thumb.left + thumb.right) / 2;
  }

  app::CMySliderCtrl slider_;
  Log log_;
};

// The press notice carries the value from before the jump, 0. After the jump the thumb is centred
// under the pointer at the 125 tick, within one unit. A release logs before, scroll and after, all
// with the final value, following the drag's scroll notice.
TEST_F(SliderTest, AClickJumpsToItsTickAndTheDragGoesOnFromThere) {
  const int x = slider_.TickPixel(125);
  QTest::mousePress(&slider_, Qt::LeftButton, {}, QPoint(x, ThumbY()));
  EXPECT_EQ(log_, (Log{"pressed 0"}));  // told before the jump
  EXPECT_NEAR(slider_.value(), 125, 1);
  EXPECT_LE(std::abs(ThumbCentreX() - x), 2);  // the thumb is under the pointer
  const int to = slider_.TickPixel(40);
  QTest::mouseMove(&slider_, QPoint(to, ThumbY()));
  EXPECT_NEAR(slider_.value(), 40, 2);
  const std::string dragged = "scroll " + std::to_string(slider_.value());
  QTest::mouseRelease(&slider_, Qt::LeftButton, {}, QPoint(to, ThumbY()));
  const std::string end = std::to_string(slider_.value());
  EXPECT_EQ(log_, (Log{"pressed 0", dragged, "before " + end, "scroll " + end, "after " + end}));
}

TEST_F(SliderTest, AClickOnTheThumbOnlyStartsTheDrag) {
  // setValue notifies nothing, so the log starts empty; only user input raises these signals.
  slider_.setValue(85);
  EXPECT_TRUE(log_.empty());  // the program's own changes notify nothing
  // Pressing two pixels right of value 85's position lands on the thumb, so the value stays 85 and
  // no jump happens.
  const int x = slider_.TickPixel(85) + 2;
  QTest::mousePress(&slider_, Qt::LeftButton, {}, QPoint(x, ThumbY()));
  EXPECT_EQ(slider_.value(), 85);
  QTest::mouseRelease(&slider_, Qt::LeftButton, {}, QPoint(x, ThumbY()));
  EXPECT_EQ(log_, (Log{"pressed 85", "before 85", "scroll 85", "after 85"}));
}

// A press at thumb.bottom counts as outside the thumb's rows: it neither jumps nor logs. Its
// release still sends before and after, with no scroll in between because no drag started.
TEST_F(SliderTest, PressesBelowTheThumbAreIgnored) {
  const platform::RECT thumb = slider_.ThumbRect();
  ASSERT_LT(thumb.bottom, slider_.height());
  QTest::mousePress(&slider_, Qt::LeftButton, {}, QPoint(150, thumb.bottom));
  EXPECT_EQ(slider_.value(), 0);
  EXPECT_TRUE(log_.empty());
  QTest::mouseRelease(&slider_, Qt::LeftButton, {}, QPoint(150, thumb.bottom));
  EXPECT_EQ(log_, (Log{"before 0", "after 0"}));  // no drag to end
}

// A slider narrower than its thumb has a usable channel of zero or negative width, so the press
// cannot map to a value to jump to. The test only requires the first and last notices to match the
// values before and after.
TEST_F(SliderTest, ASliderNarrowerThanItsThumbDoesNotJump) {
  slider_.resize(slider_.ThumbRect().Width() - 2, slider_.height());
  ASSERT_LE(app::SliderUsableChannel(slider_.ChannelRect(), slider_.ThumbRect().Width()).Width(), 0);
  const int before = slider_.value();
  QTest::mousePress(&slider_, Qt::LeftButton, {}, QPoint(slider_.width() - 1, ThumbY()));
  QTest::mouseRelease(&slider_, Qt::LeftButton, {}, QPoint(slider_.width() - 1, ThumbY()));
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.front(), "pressed " + std::to_string(before));
  EXPECT_EQ(log_.back(), "after " + std::to_string(slider_.value()));
}

TEST_F(SliderTest, KeysScroll) {
  QTest::keyClick(&slider_, Qt::Key_Right);
  EXPECT_EQ(log_, (Log{"scroll 1"}));
  QTest::keyClick(&slider_, Qt::Key_Left);
  // The second Left, already at the minimum 0, logs no scroll.
  QTest::keyClick(&slider_, Qt::Key_Left);  // already at the minimum
  EXPECT_EQ(log_, (Log{"scroll 1", "scroll 0"}));
}

TEST_F(SliderTest, TicksArePaintedAtTheirValuesOnly) {
  const QImage shown = apptest::Render(slider_);
  const int top = slider_.ThumbRect().bottom + 1;
  // Counts the dark pixels, with gray below 128, in up to four rows just under the thumb at column
  // x. Three or more mean a tick is painted there.
  auto tickAt = [&](int x) {
    int dark = 0;
    for (int y = top; y < std::min(top + 4, shown.height()); ++y) dark += qGray(shown.pixel(x, y)) < 128;
    return dark;
  };
  // The minimum 0 gets a tick mark even though SetTicks does not list it, while the midway values
  // between ticks get none.
  for (int value : {0, 40, 89, 125, 170}) EXPECT_GE(tickAt(slider_.TickPixel(value)), 3) << value;
  for (int value : {20, 60, 107, 150}) EXPECT_EQ(tickAt(slider_.TickPixel(value)), 0) << value;
  // Irregular: the gaps differ.
  EXPECT_NE(slider_.TickPixel(89) - slider_.TickPixel(40), slider_.TickPixel(125) - slider_.TickPixel(89));
}

}  // namespace
