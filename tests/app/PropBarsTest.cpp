// The property bars, the atmosphere bar and the tool palette, driven through
// their controls: what each change applies to the active page (values,
// masks, new-command flags, redraw modes), and values shown without
// anything applied.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDockWidget>
#include <QLabel>
#include <QSlider>
#include <QTest>

#include "app/bars/CHideDlgBar.h"
#include "app/bars/CLWButton.h"
#include "app/bars/CProp2DBar.h"
#include "app/bars/CProp3DBar.h"
#include "app/bars/CPropAtmBar.h"
#include "app/bars/CPropBars.h"
#include "app/bars/CPropLtBar.h"
#include "app/bars/CPropToolBar.h"
#include "app/bars/PropBarMenus.h"
#include "app/controls/CColButton.h"
#include "app/controls/CColMenu.h"
#include "app/controls/CFCButton.h"
#include "app/controls/CImageButton.h"
#include "app/controls/CLAngButton.h"
#include "app/controls/CMySliderCtrl.h"
#include "app/window/CSMainFrame.h"
#include "BarTestSupport.h"
#include "QtTestApp.h"
#include "ShellTestSupport.h"

namespace {

using bartest::RecordingView;
using page::Prop2DVal;
using page::Prop3DVal;
using page::PropLTVal;
using platform::MakeRgb;
using Flags = std::vector<std::pair<int, int>>;

// The middle of the thumb in integer pixels, e.g. top 4 and bottom 15 give 9, so every press lands
// on the thumb's row.
int SliderY(const app::CMySliderCtrl& slider) {
  const platform::RECT thumb = slider.ThumbRect();
  return (thumb.top + thumb.bottom) / 2;
}

// Presses the slider at `from`, drags it through `to` and releases.
void DragSlider(app::CMySliderCtrl& slider, int from, std::initializer_list<int> to) {
  // One row for every event keeps the drag along the ticks, so only the x position, from
  // TickPixel, picks each value.
  const int y = SliderY(slider);
  QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(slider.TickPixel(from), y));
  // With an empty `to` the release comes where the press was, at `from`.
  int last = from;
  for (int value : to) {
    QTest::mouseMove(&slider, QPoint(slider.TickPixel(value), y));
    last = value;
  }
  QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(slider.TickPixel(last), y));
}

void ShowBar(QWidget& bar) {
  // Each side takes the larger of the hint and 260x120, e.g. a hint of 300x80 becomes 300x120, so
  // the controls have room for pointer events.
  bar.resize(bar.sizeHint().expandedTo(QSize(260, 120)));
  bar.show();
  // A failed ASSERT here ends only ShowBar; the calling test goes on.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
}

// ---- 2D shape bar -------------------------------------------------------------

TEST(CProp2DBar, EachMenuAndColourChangeAppliesOnlyItsFieldsAsANewCommand) {
  // The view records every apply a bar makes; each test reads its calls, their masks and their
  // newCommand and mode flags.
  RecordingView view;
  app::CProp2DBar bar;
  Prop2DVal shown;
  shown.opacity = 40;  // shown values must not travel with other changes
  bar.ShowValues(shown);
  struct Case {
    const char* what;
    std::function<void()> change;
    int mask;
    std::function<bool(const Prop2DVal&)> check;
  };
  // Each case is one menu item or palette command, the single mask bit set it must apply and the
  // value it must give, e.g. the second line-width item gives 2 pt.
  const Case cases[] = {
      {"line width 2 pt", [&] { bartest::ChooseMenuCommand(*bar.LineWidthButton(), app::kLineWidthFirst + 1); },
       Prop2DVal::kLineWidth, [](const Prop2DVal& v) { return v.lineWidth == 2; }},
      {"line width auto", [&] { bartest::ChooseMenuCommand(*bar.LineWidthButton(), app::kLineWidthAuto); },
       Prop2DVal::kLineWidth, [](const Prop2DVal& v) { return v.lineWidth == 0; }},
      {"thick vertical", [&] { bartest::ChooseMenuCommand(*bar.LineStyleButton(), app::kLineStyleFirst + 1); },
       Prop2DVal::kLineStyle, [](const Prop2DVal& v) { return v.lineStyle == 3; }},
      {"dash-dot", [&] { bartest::ChooseMenuCommand(*bar.LineStyleButton(), app::kLineStyleFirst + 8); },
       Prop2DVal::kLineStyle, [](const Prop2DVal& v) { return v.lineStyle == 11; }},
      {"arrows at both ends", [&] { bartest::ChooseMenuCommand(*bar.ArrowButton(), app::kArrowFirst + 3); },
       Prop2DVal::kArrow, [](const Prop2DVal& v) { return v.arrow == 4; }},
      {"finest edges", [&] { bartest::ChooseMenuCommand(*bar.EdgeQualityButton(), app::kEdgeQualityFirst + 2); },
       Prop2DVal::kEdgeQuality, [](const Prop2DVal& v) { return v.edgeQuality == 3; }},
      {"line colour", [&] { emit bar.LineColorButton()->Palette()->sigCommand(app::PaletteCommand(3, 4)); },
       Prop2DVal::kLineColorMode | Prop2DVal::kLineColor,
       [](const Prop2DVal& v) { return v.lineColorMode == 0 && v.lineColor == app::PaletteColor(3, 4); }},
      {"no fill", [&] { emit bar.FillColorButton()->Palette()->sigCommand(app::kPaletteMode1); },
       Prop2DVal::kFillColorMode | Prop2DVal::kFillColor, [](const Prop2DVal& v) { return v.fillColorMode == 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared before each case, so a case sees only the call its own change made.
    view.calls.clear();
    c.change();
    ASSERT_EQ(view.calls.size(), 1u);
    // Each pair is a call's newCommand and redraw mode; {1, 0} is one new command drawn with mode
    // 0.
    EXPECT_EQ(view.FlagsAndModes(), (Flags{{1, 0}}));
    EXPECT_EQ(view.calls[0].Mask(), c.mask);
    EXPECT_TRUE(c.check(view.calls[0].As<Prop2DVal>()));
    // The mask is empty again after the apply, so the next change does not send this case's fields
    // with its own.
    EXPECT_EQ(bar.Value().mask, 0);  // nothing carried into the next change
  }
}

TEST(CProp2DBar, CancellingTheOtherWidthChangesNothing) {
  RecordingView view;
  app::CProp2DBar bar;
  std::optional<int> answer;
  // While set, the hook is what the Other item asks for a width: an empty answer counts as
  // cancelled and applies nothing, and 37 is applied as the width.
  const app::LineWidthDialogHook previous =
      app::CLWButton::SetLineWidthDialogHook([&](int, QWidget*) { return answer; });
  bartest::ChooseMenuCommand(*bar.LineWidthButton(), app::kLineWidthOther);
  EXPECT_TRUE(view.calls.empty());
  answer = 37;
  bartest::ChooseMenuCommand(*bar.LineWidthButton(), app::kLineWidthOther);
  ASSERT_EQ(view.calls.size(), 1u);
  EXPECT_EQ(view.calls[0].As<Prop2DVal>().lineWidth, 37);
  EXPECT_EQ(view.calls[0].Mask(), Prop2DVal::kLineWidth);
  // The earlier hook comes back, so later tests meet the bar as it was.
  app::CLWButton::SetLineWidthDialogHook(previous);
}

TEST(CProp2DBar, AnOpacityDragIsOneCommandEndingAtTheReleasedValue) {
  RecordingView view;
  app::CProp2DBar bar;
  // The bar is shown and exposed first, so the pixels from TickPixel fall on a real slider.
  ShowBar(bar);
  Prop2DVal shown;
  shown.opacity = 0;
  bar.ShowValues(shown);
  // A press and two moves, so at least three calls are expected.
  DragSlider(*bar.OpacitySlider(), 0, {50, 80});
  ASSERT_GE(view.calls.size(), 3u);
  // Only the press opens a command; every later call carries newCommand 0, so the whole drag stays
  // one command.
  EXPECT_EQ(view.calls.front().newCommand, 1);
  for (std::size_t i = 1; i < view.calls.size(); ++i) EXPECT_EQ(view.calls[i].newCommand, 0) << i;
  for (const auto& call : view.calls) {
    EXPECT_EQ(call.Mask(), Prop2DVal::kOpacity);
    EXPECT_EQ(call.mode, 0);
  }
  const int end = bar.OpacitySlider()->value();
  // The released pixel maps to a tick only within rounding, so 80 is allowed 2 either way; the
  // last call must still hold exactly the slider's value.
  EXPECT_NEAR(end, 80, 2);
  EXPECT_EQ(view.calls.back().As<Prop2DVal>().opacity, end);
  EXPECT_EQ(bar.OpacityText()->text(), QString::number(end));
}

TEST(CProp2DBar, TheEffectDialogAppliesItsEffectsOnOkOnly) {
  RecordingView view;
  app::CProp2DBar bar;
  std::optional<Prop2DVal> answer;
  std::vector<int> askedBlur;
  // The hook records the blur it was given each time and answers with `answer`; an empty answer is
  // a cancel.
  const app::EffectDialogHook previous = app::CProp2DBar::SetEffectDialogHook([&](const Prop2DVal& v, QWidget*) {
    askedBlur.push_back(v.effectBlur);
    return answer;
  });
  Prop2DVal shown;
  // Both asks must see -2: the dialog starts from the shown values, and the cancelled first ask
  // changed nothing.
  shown.effectBlur = -2;
  bar.ShowValues(shown);
  bar.EffectButton()->click();
  EXPECT_TRUE(view.calls.empty());
  Prop2DVal edited = shown;
  edited.effectColorMode = 0;
  edited.effectX = -12;
  answer = edited;
  bar.EffectButton()->click();
  // The first, cancelled, ask made no call, so the single call comes from the second ask.
  EXPECT_EQ(askedBlur, (std::vector<int>{-2, -2}));
  ASSERT_EQ(view.calls.size(), 1u);
  EXPECT_EQ(view.FlagsAndModes(), (Flags{{1, 0}}));
  // Only the effect fields travel, whatever else was shown.
  EXPECT_EQ(view.calls[0].Mask(), Prop2DVal::kEffects);
  EXPECT_EQ(view.calls[0].As<Prop2DVal>().effectX, -12);
  EXPECT_EQ(view.calls[0].As<Prop2DVal>().effectColorMode, 0);
  app::CProp2DBar::SetEffectDialogHook(previous);
}

// A bar whose control tells of every change, the program's too (as a
// QSlider's valueChanged does), applies from its own loading.
class EchoingBar : public app::CHideDlgBar {
 public:
  EchoingBar() {
    // valueChanged fires for setValue from code as well as for the user, so each setValue below
    // tries to apply.
    connect(&slider, &QSlider::valueChanged, this, [this](int opacity) {
      value.opacity = opacity;
      value.mask = Prop2DVal::kOpacity;
      // Applies as a new command with a normal redraw, as a user's change would.
      ApplyValue(value, 1, kRedrawNormal);
    });
  }
  QSlider slider;
  Prop2DVal value;
};

// While the bars show a selection, what such a bar applies reaches no page,
// however deep the showing goes; a change after it still does.
TEST(CHideDlgBar, WhatABarAppliesWhileShowingValuesReachesNoPage) {
  RecordingView view;
  EchoingBar bar;
  {
    // Guards nest: when the inner one ends, the outer still holds, so the setValue(50) after it
    // must also reach no page.
    const app::CHideDlgBar::ShowingValues showing;
    bar.slider.setValue(40);
    {
      const app::CHideDlgBar::ShowingValues inner;
      bar.slider.setValue(45);
    }
    bar.slider.setValue(50);
  }
  EXPECT_TRUE(view.calls.empty());
  // With both guards gone, the same path reaches the view again.
  bar.slider.setValue(60);
  ASSERT_EQ(view.calls.size(), 1u);
  EXPECT_EQ(view.calls[0].As<Prop2DVal>().opacity, 60);
}

// ---- values shown through the page's link -----------------------------------------------

TEST(CPropBars, ShownValuesReachTheirBarsWithoutAnythingApplied) {
  RecordingView view;
  QWidget frame;
  // Building the bars sets the global bars link to them; TheLinkIsRemovedWithTheBars checks it is
  // cleared when they go.
  app::CPropBars bars(nullptr, &frame);
  ASSERT_EQ(page::PnGlobal::Get().bars, &bars);
  Prop2DVal look;
  look.lineWidth = 6;
  look.lineStyle = 9;
  look.arrow = 3;
  look.edgeQuality = 1;
  look.lineColor = MakeRgb(1, 2, 3);
  look.fillColorMode = 2;
  look.opacity = 65;
  Prop3DVal camera;
  camera.horizontalAngle = 30;
  camera.verticalAngle = 20;
  camera.lens = 45;
  camera.distance = 70;
  PropLTVal light;
  light.lightHorizontal = -40;
  light.lightVertical = 10;
  light.brightness = 60;
  light.contrast = 15;
  light.shading = 4;
  // The casts give the initializer list one element type, the common base pointer, so one loop
  // shows all three kinds.
  for (const page::PropVal* value : {static_cast<const page::PropVal*>(&look),
                                     static_cast<const page::PropVal*>(&camera),
                                     static_cast<const page::PropVal*>(&light)})
    page::PnGlobal::Get().ShowValuesInBars(*value);
  // Showing values through the link must apply nothing to the page.
  EXPECT_TRUE(view.calls.empty());

  const app::CProp2DBar& bar2D = *bars.Bar2D();
  EXPECT_EQ(bar2D.LineWidthButton()->Value(), 6);
  EXPECT_EQ(bar2D.LineStyleButton()->Value(), 9);
  EXPECT_EQ(bar2D.ArrowButton()->Value(), 3);
  EXPECT_EQ(bar2D.EdgeQualityButton()->Value(), 1);
  EXPECT_EQ(bar2D.LineColorButton()->Color(), MakeRgb(1, 2, 3));
  EXPECT_EQ(bar2D.FillColorButton()->Mode(), 2);
  EXPECT_EQ(bar2D.OpacitySlider()->value(), 65);
  EXPECT_EQ(bar2D.OpacityText()->text(), QStringLiteral("65"));
  EXPECT_EQ(bar2D.Value().mask, 0);

  const app::CProp3DBar& bar3D = *bars.Bar3D();
  // The pad holds the vertical angle with its sign turned: a shown 20 is -20 on the pad.
  EXPECT_EQ(bar3D.Pad()->GetAngles(), (app::PadAngles{30, -20}));
  // The lens slider runs backwards from 170: lens 45 sits at 170 - 45 = 125.
  EXPECT_EQ(bar3D.LensSlider()->value(), 125);
  EXPECT_EQ(bar3D.LensText()->text(), QStringLiteral("45"));
  EXPECT_EQ(bar3D.DistanceSlider()->value(), 70);
  EXPECT_EQ(bar3D.HorizontalText()->text(), QStringLiteral("30"));
  EXPECT_EQ(bar3D.VerticalText()->text(), QStringLiteral("20"));

  const app::CPropLtBar& barLT = *bars.BarLT();
  EXPECT_EQ(barLT.Pad()->GetAngles(), (app::PadAngles{-40, 10}));
  EXPECT_EQ(barLT.BrightnessSlider()->value(), 60);
  EXPECT_EQ(barLT.ContrastSlider()->value(), 15);
  EXPECT_EQ(barLT.BrightnessText()->text(), QStringLiteral("60"));
  EXPECT_EQ(barLT.ShadingButton()->Value(), 4);

  // The 3D bars wait for a 3D figure.
  EXPECT_FALSE(bar3D.isEnabled());
  EXPECT_FALSE(barLT.isEnabled());
  // Enabling the figure bars turns the 3D bar on; until then it stays disabled.
  bars.EnableFigureBars(true);
  EXPECT_TRUE(bar3D.isEnabled());

  // The atmosphere colour is read back both from the bars and from the atmosphere bar's own colour
  // button.
  bars.SetAtmColor(MakeRgb(9, 8, 7));
  EXPECT_EQ(bars.GetAtmColor(), MakeRgb(9, 8, 7));
  EXPECT_EQ(bars.AtmosphereBar()->ColorButton()->Color(), MakeRgb(9, 8, 7));
}

TEST(CPropBars, TheLinkIsRemovedWithTheBars) {
  QWidget frame;
  { app::CPropBars bars(nullptr, &frame); }
  EXPECT_EQ(page::PnGlobal::Get().bars, nullptr);
}

// ---- 3D figure bar ---------------------------------------------------------------------

class Prop3DBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Shown first so drags hit real geometry; lens 81 puts the slider at 170 - 81 = 89.
    ShowBar(bar_);
    Prop3DVal camera;
    camera.lens = 81;
    bar_.ShowValues(camera);
  }
  // Declared first, globals_ is built before and destroyed after the view and the bar.
  bartest::ScopedGlobals globals_;
  RecordingView view_;
  app::CProp3DBar bar_;
};

TEST_F(Prop3DBarTest, ALensDragIsOneCommandDrawnFastUntilTheRelease) {
  // The drag starts where the shown lens put the thumb, at 89.
  DragSlider(*bar_.LensSlider(), 170 - 81, {100, 130});
  const Flags flags = view_.FlagsAndModes();
  ASSERT_GE(flags.size(), 3u);
  // While dragging the calls use redraw mode 2; the first opens the command, the rest continue it.
  EXPECT_EQ(flags.front(), (std::pair{1, 2}));
  for (std::size_t i = 1; i + 1 < flags.size(); ++i) EXPECT_EQ(flags[i], (std::pair{0, 2})) << i;
  // The release sends one more call with mode 0, and it is the last.
  EXPECT_EQ(flags.back(), (std::pair{0, 0}));  // nothing after the release's full redraw
  for (const auto& call : view_.calls) EXPECT_EQ(call.Mask(), Prop3DVal::kLens);
  // The slider runs backwards, so the lens is 170 minus its value.
  const int lens = 170 - bar_.LensSlider()->value();
  EXPECT_EQ(view_.calls.back().As<Prop3DVal>().lens, lens);
  EXPECT_EQ(bar_.LensText()->text(), QString::number(lens));
}

TEST_F(Prop3DBarTest, ADistanceDragCarriesTheDistanceOnly) {
  DragSlider(*bar_.DistanceSlider(), 50, {75});
  ASSERT_FALSE(view_.calls.empty());
  for (const auto& call : view_.calls) EXPECT_EQ(call.Mask(), Prop3DVal::kDistance);
  EXPECT_EQ(view_.calls.back().As<Prop3DVal>().distance, bar_.DistanceSlider()->value());
  EXPECT_EQ(view_.calls.back().mode, 0);
}

TEST_F(Prop3DBarTest, LensButtonsSetTheirLensAsANewCommand) {
  const int lenses[] = {130, 81, 45, 0};  // 170 minus 40, 89, 125, 170
  for (int i = 0; i < 4; ++i) {
    view_.calls.clear();
    // Each click is a whole change, so each button makes exactly one call, a new command with mode
    // 0.
    bar_.LensButton(i)->click();
    ASSERT_EQ(view_.calls.size(), 1u) << i;
    EXPECT_EQ(view_.FlagsAndModes(), (Flags{{1, 0}}));
    EXPECT_EQ(view_.calls[0].Mask(), Prop3DVal::kLens);
    EXPECT_EQ(view_.calls[0].As<Prop3DVal>().lens, lenses[i]);
  }
}

TEST_F(Prop3DBarTest, ASnappedClickGoesParallelAndTheNextPressBringsTheLensBack) {
  app::CLAngButton& pad = *bar_.Pad();
  QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(90, 45));  // front view: 0, 0
  QApplication::processEvents();
  QTest::mouseRelease(&pad, Qt::LeftButton, {}, QPoint(90, 45));
  // The press applies with mode 2 and the release with mode 0, both inside one command.
  ASSERT_EQ(view_.FlagsAndModes(), (Flags{{1, 2}, {0, 0}}));
  constexpr int kPad = Prop3DVal::kVerticalAngle | Prop3DVal::kHorizontalAngle | Prop3DVal::kLens |
                       Prop3DVal::kReserved;
  // The pad applies both angles, the lens and the reserved field together.
  EXPECT_EQ(view_.calls[0].Mask(), kPad);
  EXPECT_EQ(view_.calls[0].As<Prop3DVal>().lens, 81);
  const Prop3DVal& snapped = view_.calls[1].As<Prop3DVal>();
  EXPECT_EQ(snapped.mask, kPad);
  EXPECT_EQ(snapped.lens, 0);
  // The snapped click sends lens 0, for a parallel view, and keeps the lens it had, 81, in
  // reserved.
  EXPECT_EQ(snapped.reserved, 81);

  // The page shows the figure's new values, then the user presses again.
  bar_.ShowValues(snapped);
  view_.calls.clear();
  QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(120, 30));
  QApplication::processEvents();
  QTest::mouseRelease(&pad, Qt::LeftButton, {}, QPoint(120, 30));
  ASSERT_EQ(view_.FlagsAndModes(), (Flags{{1, 2}, {0, 0}}));
  const Prop3DVal& restored = view_.calls[0].As<Prop3DVal>();
  EXPECT_EQ(restored.lens, 81);
  // Once the lens is back, reserved is -1, so no earlier lens is kept any longer.
  EXPECT_EQ(restored.reserved, -1);
  EXPECT_EQ(restored.horizontalAngle, 60);
  EXPECT_EQ(restored.verticalAngle, 30);  // up on the pad is a positive angle
  EXPECT_EQ(bar_.HorizontalText()->text(), QStringLiteral("60"));
}

TEST_F(Prop3DBarTest, ACtrlDragPansAFigureAndAppliesNothingWithoutOne) {
  app::CLAngButton& pad = *bar_.Pad();
  auto ctrlDrag = [&] {
    QTest::mousePress(&pad, Qt::LeftButton, Qt::ControlModifier, QPoint(50, 50));
    QApplication::processEvents();
    QTest::mouseMove(&pad, QPoint(60, 44));
    QApplication::processEvents();
    QTest::mouseRelease(&pad, Qt::LeftButton, Qt::ControlModifier, QPoint(60, 44));
  };
  // With no figure selected the view is still run for the drag, but no value is applied.
  ctrlDrag();
  EXPECT_GT(view_.calcRuns, 0);
  EXPECT_TRUE(view_.calls.empty());

  // With a figure selected the same drag applies target offsets.
  view_.figureSelected = true;
  ctrlDrag();
  ASSERT_FALSE(view_.calls.empty());
  EXPECT_EQ(view_.calls.front().newCommand, 1);
  EXPECT_EQ(view_.calls.back().mode, 0);
  double panned = 0;
  for (const auto& call : view_.calls) {
    EXPECT_EQ(call.Mask(), Prop3DVal::kTarget);
    EXPECT_EQ(call.As<Prop3DVal>().targetZ, 7);
    panned += call.As<Prop3DVal>().targetX;
  }
  // The x offsets of all calls add up to the 10 pixels the pointer moved, from 50 to 60.
  EXPECT_EQ(panned, 10);  // the offsets add up to the drag
  EXPECT_EQ(pad.GetAngles(), (app::PadAngles{}));  // the angles stay
}

TEST_F(Prop3DBarTest, TheShowButtonHidesTheLensGroupAndIsRemembered) {
  // The check alone is not acted on; the test runs OnTimer itself so the bar updates before it is
  // looked at.
  bar_.ShowButton()->SetCheck(0);
  bar_.OnTimer();
  for (QWidget* control : bar_.LensGroup()) EXPECT_FALSE(control->isVisible());
  EXPECT_TRUE(bar_.Pad()->isVisible());
  EXPECT_TRUE(bar_.ShowButton()->isVisible());
  // The choice is kept in the preferences, so it lasts beyond this bar.
  EXPECT_EQ(page::PnGlobal::Get().prefs->mShow3DTool, 0);
  bar_.ShowButton()->SetCheck(1);
  bar_.OnTimer();
  for (QWidget* control : bar_.LensGroup()) EXPECT_TRUE(control->isVisible());
  EXPECT_EQ(page::PnGlobal::Get().prefs->mShow3DTool, 1);
  // The lens buttons follow the slider.
  bar_.LensSlider()->setValue(125);
  bar_.OnTimer();
  for (int i = 0; i < 4; ++i) EXPECT_EQ((bar_.LensButton(i)->GetState() & app::CImageButton::kStatePushed) != 0, i == 2);
}

TEST_F(Prop3DBarTest, TheSnapBoxSwitchesThePadsSnapping) {
  // Snapping is on at start, and the box drives the pad's setting directly.
  EXPECT_TRUE(bar_.SnapBox()->isChecked());
  EXPECT_TRUE(bar_.Pad()->IsSnap());
  bar_.SnapBox()->setChecked(false);
  EXPECT_FALSE(bar_.Pad()->IsSnap());
}

// ---- light bar -------------------------------------------------------------------------

TEST(CPropLtBar, ChangesKeepTheirMaskUntilValuesAreShownAgain) {
  RecordingView view;
  app::CPropLtBar bar;
  ShowBar(bar);
  // Showing values clears the mask, so the first change starts from nothing.
  bar.ShowValues(PropLTVal{});
  app::CLAngButton& pad = *bar.Pad();
  QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(45, 30));
  QApplication::processEvents();
  QTest::mouseMove(&pad, QPoint(60, 30));
  QApplication::processEvents();
  QTest::mouseRelease(&pad, Qt::LeftButton, {}, QPoint(60, 30));
  // Press and move apply; the release sends nothing more.
  ASSERT_EQ(view.FlagsAndModes(), (Flags{{1, 0}, {0, 0}}));  // the release applies nothing
  EXPECT_EQ(view.calls[1].Mask(), PropLTVal::kDirection);
  EXPECT_EQ(view.calls[1].As<PropLTVal>().lightHorizontal, pad.GetAngles().horizontal);
  EXPECT_EQ(view.calls[1].As<PropLTVal>().lightVertical, pad.GetAngles().vertical);

  view.calls.clear();
  bartest::ChooseMenuCommand(*bar.ShadingButton(), app::kShadingFirst + 3);
  ASSERT_EQ(view.FlagsAndModes(), (Flags{{1, 0}}));
  // The direction set by the earlier drag is still in the mask: fields build up from change to
  // change.
  EXPECT_EQ(view.calls[0].Mask(), PropLTVal::kDirection | PropLTVal::kShading);
  EXPECT_EQ(view.calls[0].As<PropLTVal>().shading, 4);

  view.calls.clear();
  // The contrast drag adds a third field to the same mask.
  DragSlider(*bar.ContrastSlider(), 35, {70});
  ASSERT_GE(view.calls.size(), 2u);
  EXPECT_EQ(view.calls.front().newCommand, 1);
  EXPECT_EQ(view.calls.back().newCommand, 0);
  EXPECT_EQ(view.calls.back().Mask(), PropLTVal::kDirection | PropLTVal::kShading | PropLTVal::kContrast);
  EXPECT_EQ(view.calls.back().As<PropLTVal>().contrast, bar.ContrastSlider()->value());
  EXPECT_EQ(bar.ContrastText()->text(), QString::number(bar.ContrastSlider()->value()));

  // Showing values again clears the mask, so the brightness drag carries its own field only.
  bar.ShowValues(PropLTVal{});
  view.calls.clear();
  DragSlider(*bar.BrightnessSlider(), 35, {20});
  ASSERT_FALSE(view.calls.empty());
  EXPECT_EQ(view.calls.back().Mask(), PropLTVal::kBrightness);
}

// ---- atmosphere bar ----------------------------------------------------------------------

TEST(CPropAtmBar, AStyleSetsBothValuesInOneCommandUnlessAlreadyInForce) {
  RecordingView view;
  app::CPropAtmBar bar;
  bar.Show2DValues(Prop2DVal{});
  bar.ShowLTValues(PropLTVal{});
  // A style writes both the look and the light, so one call carries two values.
  bar.ButtonOfStyle(4)->click();  // silhouette in the bar's colour
  ASSERT_EQ(view.FlagsAndModes(), (Flags{{1, 0}}));
  ASSERT_EQ(view.calls[0].values.size(), 2u);
  const Prop2DVal& look = view.calls[0].As<Prop2DVal>(0);
  const PropLTVal& light = view.calls[0].As<PropLTVal>(1);
  EXPECT_EQ(look.mask, 0x1FF);
  EXPECT_EQ(look.lineColorMode, 1);
  EXPECT_EQ(look.fillColorMode, 0);
  EXPECT_EQ(look.fillColor, MakeRgb(150, 150, 250));
  EXPECT_EQ(light.mask, 0xE);
  EXPECT_EQ(light.shading, 4);

  // The page shows the selection's new values: the style is in force.
  Prop2DVal shownLook = look;
  PropLTVal shownLight = light;
  // The masks are cleared so the values look like a selection the page shows, not a change.
  shownLook.ClearMask();
  shownLight.ClearMask();
  bar.Show2DValues(shownLook);
  bar.ShowLTValues(shownLight);
  // Only the style whose values are shown is pushed.
  for (int code : app::CPropAtmBar::kStyleCodes)
    EXPECT_EQ((bar.ButtonOfStyle(code)->GetState() & app::CImageButton::kStatePushed) != 0, code == 4) << code;
  view.calls.clear();
  // Clicking the style already in force applies nothing.
  bar.ButtonOfStyle(4)->click();
  EXPECT_TRUE(view.calls.empty());
  EXPECT_NE(bar.ButtonOfStyle(4)->GetState() & app::CImageButton::kStatePushed, 0);  // still shown pressed
}

TEST(CPropAtmBar, ANewColourReappliesOnlyAStyleThatUsesIt) {
  RecordingView view;
  app::CPropAtmBar bar;
  // Builds what the page shows after a style preset with the bar's colour, with no mask set.
  auto showStyle = [&](int code) {
    Prop2DVal look;
    PropLTVal light;
    look.ApplyStylePreset(code, bar.GetColor());
    light.ApplyStylePreset(code, 0);
    look.ClearMask();
    light.ClearMask();
    bar.Show2DValues(look);
    bar.ShowLTValues(light);
  };
  // The palette command (0, 1), a colour the bar does not have yet.
  const int red = app::PaletteCommand(0, 1);
  showStyle(4);
  // Style 4 uses the bar's colour, so the new colour reapplies it as one new command.
  emit bar.ColorButton()->Palette()->sigCommand(red);
  ASSERT_EQ(view.FlagsAndModes(), (Flags{{1, 0}}));
  EXPECT_EQ(view.calls[0].As<Prop2DVal>(0).fillColor, app::PaletteColor(0, 1));

  view.calls.clear();
  // Style 2 does not take the colour: the bar keeps it, and nothing is applied.
  showStyle(2);
  emit bar.ColorButton()->Palette()->sigCommand(app::PaletteCommand(5, 5));
  EXPECT_TRUE(view.calls.empty());
  EXPECT_EQ(bar.GetColor(), app::PaletteColor(5, 5));

  view.calls.clear();
  // Style 13 puts the colour in the effect fields rather than in the fill.
  showStyle(13);  // the shadow takes the colour
  emit bar.ColorButton()->Palette()->sigCommand(red);
  ASSERT_EQ(view.calls.size(), 1u);
  EXPECT_EQ(view.calls[0].As<Prop2DVal>(0).effectColor, app::PaletteColor(0, 1));
  EXPECT_EQ(view.calls[0].As<Prop2DVal>(0).effectColorMode, 0);
}

// ---- tool palette ---------------------------------------------------------------------------

TEST(CPropToolBar, ToolButtonsSetTheirToolAndShowItPressed) {
  bartest::ScopedGlobals globals;
  std::vector<int> commands;
  // The palette forwards command ids to this callback; the test gathers them.
  app::CPropToolBar bar([&](int id) { commands.push_back(id); });
  auto pressed = [&](int position) {
    return (bar.Button(position)->GetState() & app::CImageButton::kStatePushed) != 0;
  };
  // Each drawing tool sets the tool number to its position minus kFirstTool, and only its button
  // shows pushed.
  for (int position = app::CPropToolBar::kFirstTool; position < app::CPropToolBar::kButtonCount; ++position) {
    bar.Button(position)->click();
    EXPECT_EQ(page::PnGlobal::Get().toolNumber, position - app::CPropToolBar::kFirstTool);
    for (int other = app::CPropToolBar::kFirstTool; other < app::CPropToolBar::kButtonCount; ++other)
      EXPECT_EQ(pressed(other), other == position) << position << " " << other;
  }
  // A second click on the current tool leaves it pressed.
  bar.Button(7)->click();
  // A second click must not release the button of the current tool.
  bar.Button(7)->click();
  EXPECT_TRUE(pressed(7));
  // Library drags and the hand show the select tool.
  page::PnGlobal::Get().toolNumber = 100;
  bar.OnTimer();
  EXPECT_TRUE(pressed(app::CPropToolBar::kFirstTool));
  EXPECT_FALSE(pressed(7));
  EXPECT_TRUE(commands.empty());
  // Positions 0 to 3 are command buttons: they send ids and leave the tool number alone.
  for (int position = 0; position < 4; ++position) bar.Button(position)->click();
  EXPECT_EQ(commands, (std::vector<int>{33010, 1050, 57643, 57644}));
  EXPECT_EQ(page::PnGlobal::Get().toolNumber, 100);
}

TEST(CPropToolBar, TheShowToolsButtonHidesTheDrawingToolsOnly) {
  bartest::ScopedGlobals globals;
  // Set before the bar is built, so the show-tools button starts pushed.
  page::PnGlobal::Get().prefs->mShowTool = 1;
  app::CPropToolBar bar(nullptr);
  ShowBar(bar);
  app::CImageButton* show = bar.Button(app::CPropToolBar::kShowToolsPosition);
  EXPECT_NE(show->GetState() & app::CImageButton::kStatePushed, 0);
  QTest::mouseClick(show, Qt::LeftButton);
  EXPECT_EQ(page::PnGlobal::Get().prefs->mShowTool, 0);
  // Hiding the tools hides the composer and the drawing tools from position 7, but not select or
  // output frame.
  EXPECT_FALSE(bar.Button(app::CPropToolBar::kComposerPosition)->isVisible());
  EXPECT_TRUE(bar.Button(5)->isVisible());  // select
  EXPECT_TRUE(bar.Button(6)->isVisible());  // output frame
  for (int position = 7; position < app::CPropToolBar::kButtonCount; ++position)
    EXPECT_FALSE(bar.Button(position)->isVisible()) << position;
  QTest::mouseClick(show, Qt::LeftButton);
  EXPECT_EQ(page::PnGlobal::Get().prefs->mShowTool, 1);
  EXPECT_TRUE(bar.Button(7)->isVisible());
  EXPECT_TRUE(bar.Button(app::CPropToolBar::kComposerPosition)->isVisible());
  // The panel and cut-out frame tools stay out of sight.
  EXPECT_LT(bar.Button(16)->geometry().right(), 0);
  EXPECT_LT(bar.Button(17)->geometry().bottom(), 0);
}

// ---- painting --------------------------------------------------------------------------------

TEST(PropertyBars, PaintEnabledAndDisabled) {
  QWidget frame;
  app::CPropBars bars(nullptr, &frame);
  // All five bars, each painted enabled and then disabled.
  QWidget* all[] = {bars.Bar2D(), bars.Bar3D(), bars.BarLT(), bars.AtmosphereBar(), bars.ToolPalette()};
  for (QWidget* bar : all) {
    SCOPED_TRACE(bar->objectName().toStdString());
    bar->resize(bar->sizeHint());
    bar->setEnabled(true);
    const QImage enabled = apptest::Render(*bar);
    bar->setEnabled(false);
    const QImage disabled = apptest::Render(*bar);
    ASSERT_FALSE(enabled.isNull());
    EXPECT_GT(enabled.width(), 20);
    EXPECT_GT(enabled.height(), 20);
    // The disabled image must differ, so the controls show their state.
    EXPECT_NE(enabled, disabled);  // the controls show that they are off
  }
}

}  // namespace

namespace {

// The full main frame, with each bar docked in its own place.
TEST(CPropBars, TheMainFrameDocksTheBarsAndRunsThePalettesCommands) {
  shelltest::ShellFixture shell;
  app::CSMainFrame& frame = shell.Frame();
  EXPECT_NE(qobject_cast<app::CPropToolBar*>(frame.GetBar(app::CSMainFrame::kToolPalette)->widget()), nullptr);
  EXPECT_NE(qobject_cast<app::CPropAtmBar*>(frame.GetBar(app::CSMainFrame::kAtmosphereBar)->widget()), nullptr);
  EXPECT_NE(qobject_cast<app::CProp3DBar*>(frame.GetBar(app::CSMainFrame::k3DFigureBar)->widget()), nullptr);
  EXPECT_NE(qobject_cast<app::CProp2DBar*>(frame.GetBar(app::CSMainFrame::k2DShapeBar)->widget()), nullptr);
  auto* light = qobject_cast<app::CPropLtBar*>(frame.GetBar(app::CSMainFrame::kLightBar)->widget());
  ASSERT_NE(light, nullptr);
  EXPECT_FALSE(light->isEnabled());
  EXPECT_NE(page::PnGlobal::Get().bars, nullptr);

  // The palette's command buttons run the frame's commands by number.
  int undone = 0;
  // 57643 is the id palette position 2 sends, as the tool palette test records.
  QAction* undo = frame.AddCommand(57643, QStringLiteral("undo"), nullptr);
  QObject::connect(undo, &QAction::triggered, [&] { ++undone; });
  auto* palette = qobject_cast<app::CPropToolBar*>(frame.GetBar(app::CSMainFrame::kToolPalette)->widget());
  palette->Button(2)->click();
  EXPECT_EQ(undone, 1);
  // Once the action is disabled, a click leaves the count at 1.
  undo->setEnabled(false);
  palette->Button(2)->click();
  EXPECT_EQ(undone, 1);
  // 57644, the id of position 3, has no action here; the click must simply do no harm.
  palette->Button(3)->click();  // no redo command in this frame: nothing happens
}

}  // namespace
