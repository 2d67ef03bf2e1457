/*
 * Tests the colour button, its palette popup, the drop-down choice button and the line-width
 * button. Some tests call the command handlers (OnColorCommand, SelectCommand) directly and check
 * Color, Mode and Value after each call. Others show the widgets in a window, drive them with the
 * mouse and keys, and check where popups open and what they emit. The painting tests read pixels
 * from apptest::Render images. The colour and line-width dialogs are replaced through static
 * hooks, and each test puts the previous hook back afterwards.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include "app/bars/CLWButton.h"
#include "app/controls/CColButton.h"
#include "app/controls/CColMenu.h"
#include "app/controls/CFCButton.h"
#include "QtTestApp.h"

namespace {

using platform::MakeRgb;

// Puts a colour-dialog answer in place for one test.
class ScopedColorAnswer {
 public:
  // The hook records the initial colour it is asked with and returns the fixed answer, where
  // nullopt acts as a cancel. It captures this, so the object must stay alive for as long as the
  // hook is installed.
  explicit ScopedColorAnswer(std::optional<platform::COLORREF> answer)
      : previous_(app::CColButton::SetColorDialogHook([this, answer](platform::COLORREF initial, QWidget*) {
          asked_.push_back(initial);
          return answer;
        })) {}
  // Putting the previous hook back keeps this answer from reaching later tests.
  ~ScopedColorAnswer() { app::CColButton::SetColorDialogHook(previous_); }
  const std::vector<platform::COLORREF>& Asked() const { return asked_; }

 private:
  app::ColorDialogHook previous_;
  std::vector<platform::COLORREF> asked_;
};

// The steps run in order on one button, so each expects the state the previous step left. 11134
// sets 008C00 in mode 0, 11204 then switches only the mode to 2, and 11202 opens the dialog, whose
// answer 1,2,3 also resets the mode to 0. 11099 and 57643 are refused and change nothing.
TEST(CColButton, PaletteCommandsSetColourAndMode) {
  ScopedColorAnswer answer(MakeRgb(1, 2, 3));
  app::CColButton button;
  button.SetColor(MakeRgb(10, 20, 30));
  struct Case {
    int id;
    bool taken;
    platform::COLORREF color;
    int mode;
  };
  const Case steps[] = {
      {11203, true, MakeRgb(10, 20, 30), 1},     // mode 1 keeps the colour
      {11134, true, MakeRgb(0x00, 0x8C, 0x00), 0},
      {11204, true, MakeRgb(0x00, 0x8C, 0x00), 2},
      {11202, true, MakeRgb(1, 2, 3), 0},        // the dialog's answer
      {11200, true, MakeRgb(1, 2, 3), 0},        // a spacer: taken, no change
      {11099, false, MakeRgb(1, 2, 3), 0},
      {57643, false, MakeRgb(1, 2, 3), 0},
  };
  for (const Case& c : steps) {
    EXPECT_EQ(button.OnColorCommand(c.id), c.taken) << c.id;
    EXPECT_EQ(button.Color(), c.color) << c.id;
    EXPECT_EQ(button.Mode(), c.mode) << c.id;
  }
  // The dialog was asked exactly once, by 11202, and it started from the colour current at that
  // moment.
  EXPECT_EQ(answer.Asked(), std::vector<platform::COLORREF>{MakeRgb(0x00, 0x8C, 0x00)});
}

// With a nullopt answer the command still counts as handled, but the colour stays as it was.
TEST(CColButton, CancellingTheColourDialogKeepsTheColour) {
  ScopedColorAnswer cancel(std::nullopt);
  app::CColButton button(true);
  button.SetColor(MakeRgb(150, 150, 250));
  EXPECT_TRUE(button.OnColorCommand(app::kPaletteOther));
  EXPECT_EQ(button.Color(), MakeRgb(150, 150, 250));
  EXPECT_EQ(button.Mode(), 0);
}

TEST(CColButton, PressOpensThePaletteBelowAndAChoiceComesBack) {
  QWidget window;
  auto* button = new app::CColButton(false, &window);
  button->setGeometry(20, 30, 24, 18);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  button->SetColor(MakeRgb(10, 20, 30));
  // Each signal carries three arguments: the command id, the colour before the change, and the
  // mode.
  QSignalSpy chosen(button, &app::CColButton::sigColorCommand);
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
  app::CColMenu* palette = button->Palette();
  ASSERT_TRUE(palette->isVisible());
  // The palette opens at the button's bottom-left corner; the button is 18 pixels high, hence (0,
  // 18).
  EXPECT_EQ(palette->pos(), button->mapToGlobal(QPoint(0, 18)));
  EXPECT_FALSE(palette->IsShortPalette());

  // Column 5, row 2 ("0031FF") lies at 5 × 14, 2 × 17 inside the border.
  const QPoint cell(2 + 5 * 14 + 7, 2 + 2 * 17 + 7);
  // The selection follows the pointer while the button is held, before any release.
  QTest::mouseMove(palette, cell);  // a move with the button still down
  EXPECT_EQ(palette->SelectedCommand(), 11152);
  QTest::mouseRelease(palette, Qt::LeftButton, {}, cell);
  EXPECT_FALSE(palette->isVisible());
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen[0][0].toInt(), 11152);
  EXPECT_EQ(chosen[0][1].toUInt(), MakeRgb(10, 20, 30));  // the colour before
  EXPECT_EQ(chosen[0][2].toInt(), 0);
  EXPECT_EQ(button->Color(), MakeRgb(0x00, 0x31, 0xFF));

  // Spacers and the empty item are not choices: the palette stays.
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
  // The point (9, 17) lies in column 0 of the first row. Releasing there emits nothing and leaves
  // the palette open.
  QTest::mouseRelease(palette, Qt::LeftButton, {}, QPoint(2 + 7, 2 + 15));
  EXPECT_TRUE(palette->isVisible());
  EXPECT_EQ(chosen.count(), 1);
  // Escape closes the palette without a choice, so the spy count stays at 1.
  QTest::keyClick(palette, Qt::Key_Escape);
  EXPECT_FALSE(palette->isVisible());
}

// Near the screen's bottom right corner the palette opens above its button
// and stays on the screen.
TEST(CColButton, ThePaletteStaysOnTheScreen) {
  // availableGeometry leaves out the screen areas kept for task bars and docks.
  const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
  QWidget window(nullptr, Qt::FramelessWindowHint);
  auto* button = new app::CColButton(false, &window);
  button->setGeometry(0, 0, 24, 18);
  // The frameless window sits 30 pixels in from the bottom-right corner, so the palette cannot fit
  // below or to the right of the button.
  window.setGeometry(room.right() - 30, room.bottom() - 30, 24, 18);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
  app::CColMenu* palette = button->Palette();
  ASSERT_TRUE(palette->isVisible());
  const QRect shown = palette->geometry();
  EXPECT_TRUE(room.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
  // The palette's bottom row is one pixel above the button's top edge in global coordinates.
  EXPECT_EQ(shown.bottom(), button->mapToGlobal(QPoint(0, 0)).y() - 1) << "just above the button";
  QTest::keyClick(palette, Qt::Key_Escape);
}

// The mark takes a colour that contrasts with the fill: red gets a black mark and dark blue a
// white one. In mode 1 the fill is drawn white, so the mark turns black.
TEST(CColButton, PaintsColourModeLinesAndAContrastingMark) {
  app::CColButton button;
  button.resize(24, 18);
  struct Case {
    platform::COLORREF color;
    int mode;
    QRgb centre;
    QRgb mark;
  };
  const Case cases[] = {
      {MakeRgb(200, 40, 40), 0, qRgb(200, 40, 40), qRgb(0, 0, 0)},
      {MakeRgb(20, 20, 120), 0, qRgb(20, 20, 120), qRgb(255, 255, 255)},
      {MakeRgb(20, 20, 120), 1, qRgb(255, 255, 255), qRgb(0, 0, 0)},  // drawn white: a dark mark
  };
  for (const Case& c : cases) {
    button.SetColor(c.color);
    if (c.mode == 1) button.OnColorCommand(app::kPaletteMode1);
    const QImage shown = apptest::Render(button);
    // Pixel (6, 4) lies inside the fill and (19, 13) on the mark.
    EXPECT_EQ(shown.pixel(6, 4), c.centre) << c.mode;
    EXPECT_EQ(shown.pixel(24 - 5, 18 - 5), c.mark) << c.mode;
    EXPECT_EQ(shown.pixel(0, 9), qRgb(0, 0, 0));        // black frame
    EXPECT_EQ(shown.pixel(1, 9), qRgb(255, 255, 255));  // white frame
  }
  // Mode 1: a red line from the top right to the bottom left; mode 2 a
  // green one from the bottom right to the top left.
  auto countLine = [&](bool red, int fromTop, int toTop) {
    const QImage shown = apptest::Render(button);
    int count = 0;
    for (int x = 2; x < 22; ++x)
      for (int y = fromTop; y < toTop; ++y) {
        const QRgb p = shown.pixel(x, y);
        count += red ? qRed(p) > 200 && qGreen(p) < 60 : qGreen(p) > 120 && qRed(p) < 60;
      }
    return count;
  };
  // The last case left the button in mode 1, so only the red line is present, and it lies in the
  // upper half.
  EXPECT_GE(countLine(true, 2, 9), 7);  // upper half: the line starts at the right
  EXPECT_EQ(countLine(false, 2, 16), 0);
  // Mode 2 replaces the red line with a green one across the full height.
  button.OnColorCommand(app::kPaletteMode2);
  EXPECT_GE(countLine(false, 2, 16), 14);
  EXPECT_EQ(countLine(true, 2, 16), 0);
}

// Cell centres are at 2 + column × 14 + 7 and 2 + row × 17 + 7 in both the full and the short
// palette.
TEST(CColMenu, DrawsCellsAndOnlyTheFullPaletteHasTheSpecialItems) {
  app::CColMenu full(false), shortOne(true);
  const QImage fullShown = apptest::Render(full), shortShown = apptest::Render(shortOne);
  // A colour cell is filled with its colour: column 0, row 5 is FF0000.
  EXPECT_EQ(fullShown.pixel(2 + 7, 2 + 5 * 17 + 7), qRgb(255, 0, 0));
  EXPECT_EQ(shortShown.pixel(2 + 7, 2 + 5 * 17 + 7), qRgb(255, 0, 0));
  // Where the full palette frames its mode-1 item, the short one is empty.
  const QPoint frame(2 + 9 * 14 + 1, 2 + 34 + 10);
  const QRgb background = shortShown.pixel(2 + 9 * 14 + 8, 140);
  EXPECT_NE(fullShown.pixel(frame), background);
  EXPECT_EQ(shortShown.pixel(frame), background);
}

TEST(CFCButton, ValueIsThePositionOfTheChosenItemSeparatorsCounted) {
  app::CFCButton button;
  button.resize(60, 20);
  // An item with id 0 and empty text becomes a separator. Value counts positions from 1 with
  // separators included, so it starts at 1 and becomes 4 when 503 is chosen.
  button.SetMenu({{501, "なし"}, {0, ""}, {502, "終点"}, {503, "始点"}});
  EXPECT_EQ(button.Value(), 1);
  QSignalSpy selected(&button, &app::CFCButton::sigSelected);
  const QList<QAction*> actions = button.PopupMenu()->actions();
  ASSERT_EQ(actions.size(), 4);
  EXPECT_TRUE(actions[1]->isSeparator());
  actions[3]->trigger();
  EXPECT_EQ(button.Value(), 4);
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected[0][0].toInt(), 503);
  // An unknown command returns false and keeps the current position.
  EXPECT_FALSE(button.SelectCommand(999));
  EXPECT_EQ(button.Value(), 4);

  // Pressing opens the popup below the button.
  QWidget window;
  auto* shown = new app::CFCButton(&window);
  shown->setGeometry(10, 10, 60, 20);
  shown->SetMenu({{501, "なし"}});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::mousePress(shown, Qt::LeftButton, {}, QPoint(4, 4));
  EXPECT_TRUE(shown->PopupMenu()->isVisible());
  // The popup opens at the button's bottom-left corner; the button is 20 pixels high.
  EXPECT_EQ(shown->PopupMenu()->pos(), shown->mapToGlobal(QPoint(0, 20)));
  QTest::mouseRelease(shown, Qt::LeftButton, {}, QPoint(4, 4));
  shown->PopupMenu()->hide();
}

// The hook captures asked and answer by reference, so changing answer later changes what the
// dialog returns.
TEST(CLWButton, CommandsSetTheWidthAndTheDialogAsksForOthers) {
  int asked = -1;
  std::optional<int> answer = 37;
  const auto previous = app::CLWButton::SetLineWidthDialogHook([&](int current, QWidget*) {
    asked = current;
    return answer;
  });
  app::CLWButton button;
  struct Case {
    int id;
    bool taken;
    int value;
  };
  // 33022 sets width 0. 32809 asks the dialog, which starts from that 0 and receives 37.
  const Case steps[] = {
      {32796, true, 1}, {32802, true, 8}, {32803, true, 10}, {32808, true, 24}, {33022, true, 0},
      {32809, true, 37},  // the dialog, started from 0
      {12345, false, 37},
  };
  for (const Case& c : steps) {
    EXPECT_EQ(button.SelectCommand(c.id), c.taken) << c.id;
    EXPECT_EQ(button.Value(), c.value) << c.id;
  }
  EXPECT_EQ(asked, 0);
  answer = std::nullopt;  // Cancel: not taken, nothing changes
  QSignalSpy selected(&button, &app::CFCButton::sigSelected);
  button.PopupMenu()->actions()[13]->trigger();  // "その他..."
  EXPECT_EQ(button.Value(), 37);
  EXPECT_EQ(selected.count(), 0);
  // Index 14 is a separator, so index 15 is the item after it. It sets 0 and emits one signal.
  button.PopupMenu()->actions()[15]->trigger();  // "自動", after the separator
  EXPECT_EQ(button.Value(), 0);
  EXPECT_EQ(selected.count(), 1);
  // The previous hook is put back so later tests get the normal dialog.
  app::CLWButton::SetLineWidthDialogHook(previous);
}

// Value 0 is drawn as a green line across the face. Any other value is drawn as dark text.
TEST(CLWButton, PaintsPointsOrTheAutomaticLine) {
  app::CLWButton button;
  button.resize(60, 20);
  button.SetValue(0);
  const QImage automatic = apptest::Render(button);
  int green = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) green += qGreen(automatic.pixel(x, y)) > 100 && qRed(automatic.pixel(x, y)) < 60;
  EXPECT_GE(green, 50);  // the line across, instead of a width
  button.SetValue(12);
  const QImage points = apptest::Render(button);
  int dark = 0;
  for (int y = 2; y < 18; ++y)
    for (int x = 2; x < 50; ++x) dark += qGray(points.pixel(x, y)) < 100;
  EXPECT_GT(dark, 8);  // "12 pt"
  EXPECT_EQ(points.pixel(0, 0), qRgb(64, 64, 64));           // dark frame
  EXPECT_EQ(points.pixel(60 - 5, 20 - 4), qRgb(0, 0, 0));    // the drop-down mark
  EXPECT_EQ(points.pixel(5, 3), qRgb(255, 255, 255));        // white face
}

}  // namespace
