/*
 * Tests the image button: which frame of the shared skin strip each state shows and how that frame
 * is drawn over the button face, the focus dots, pictures taken from files or the string table
 * (greyed when disabled, shifted when pressed, refused without alpha), check and push behaviour,
 * the strip maker's scaling and premultiplying, and looks made ahead on kept threads. The fixture
 * copies the program's button skin into a temporary resource folder and points the app at it, so
 * the pictures a test writes sit beside the skin; TearDown sets the folder back to empty. Strips
 * are shared among buttons of one size and go with the last button, so the tests count and compare
 * strip pointers.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "QtTestApp.h"
#include "app/base/AppResources.h"
#include "app/controls/ButtonStrips.h"
#include "app/controls/CImageButton.h"
#include "app/controls/ControlLogic.h"
#include "imaging/PnUtil.h"
#include "platform/pictures/ImageCodec.h"
#include "platform/process/ResStrings.h"
#include "support/TempDir.h"
#include "support/WorkerThreads.h"

namespace {

using platform::Bgra;
using platform::Image;

// A resource folder of the test's own: the program's button skin and the
// pictures a test draws.
class ImageButtonTest : public ::testing::Test {
 protected:
  // The skin is copied before the folder is switched, while ResourceFolder() still names the
  // program's folder.
  void SetUp() override {
    std::filesystem::create_directories(dir_.File("skins"));
    std::filesystem::copy_file(app::ResourceFolder() + "/skins/button.png", dir_.File("skins/button.png"));
    app::SetResourceFolder(dir_.Path());
  }
  void TearDown() override { app::SetResourceFolder(""); }

  // Pictures are written into skins/, where the button looks up the file names it is given.
  void WritePicture(const std::string& name, const QImage& image) {
    ASSERT_TRUE(image.save(QString::fromStdString(dir_.File("skins/" + name))));
  }

  testsupport::TempDir dir_;
};

// What a frame of the strip looks like at (x, y) over the button face.
QRgb FrameOverFace(const Image& strip, int frame, int width, int x, int y, QColor face) {
  // Frames lie side by side in the strip, so frame f starts at f × width. Strip pixels are
  // premultiplied, so each channel is s + b × (255 − a) / 255; for example, s 60 at alpha 128 over
  // a face of 200 gives 60 + 200 × 127 / 255 = 159.
  const Bgra s = strip.GetBgra(frame * width + x, y);
  auto over = [&](int source, int background) { return source + background * (255 - s.a) / 255; };
  return qRgb(over(s.r, face.red()), over(s.g, face.green()), over(s.b, face.blue()));
}

TEST_F(ImageButtonTest, EachStateShowsItsFrame) {
  app::CImageButton button;
  button.resize(36, 30);
  button.SetFocusLook(true);
  ASSERT_TRUE(app::ButtonStrips::HasFramePicture());
  const QColor face = button.palette().color(QPalette::Button);

  struct Case {
    const char* name;
    std::function<void()> enter;
    int frame;
  };
  // Checked shows the pressed frame; checked with hover has a frame of its own.
  const Case cases[] = {
      {"normal", [] {}, app::kFrameNormal},
      {"hover", [&] { apptest::SendEnter(button); }, app::kFrameHover},
      {"pressed", [&] { button.setDown(true); }, app::kFramePressed},
      {"disabled", [&] { button.setEnabled(false); }, app::kFrameDisabled},
      {"checked", [&] { button.SetCheck(1); }, app::kFramePressed},
      {"checked hover", [&] {
         button.SetCheck(1);
         apptest::SendEnter(button);
       },
       app::kFrameCheckedHover},
  };
  // Each case starts from an enabled, raised, unchecked button with the pointer outside, so a
  // state left by the previous case does not carry over.
  for (const Case& c : cases) {
    button.setEnabled(true);
    button.setDown(false);
    button.SetCheck(0);
    apptest::SendLeave(button);
    c.enter();
    EXPECT_EQ(button.CurrentFrame(), c.frame) << c.name;
    const QImage shown = apptest::Render(button);
    ASSERT_NE(button.FrameStrip(), nullptr);
    // The border and the middle of the frame, where the skins differ.
    for (const QPoint p : {QPoint(1, 15), QPoint(18, 1), QPoint(18, 15)})
      EXPECT_EQ(shown.pixel(p), FrameOverFace(*button.FrameStrip(), c.frame, 36, p.x(), p.y(), face))
          << c.name << " at " << p.x() << "," << p.y();
  }
}

TEST_F(ImageButtonTest, FocusFrameNeedsTheFocusLook) {
  QWidget window;
  auto* button = new app::CImageButton(&window);
  button->resize(36, 30);
  window.show();
  window.activateWindow();
  // The focus frame needs real keyboard focus, and the window must be active for the button to get
  // it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  button->setFocus();
  ASSERT_TRUE(button->hasFocus());
  apptest::SendLeave(*button);  // wherever the pointer is
  EXPECT_EQ(button->CurrentFrame(), app::kFrameNormal);
  button->SetFocusLook(true);
  EXPECT_EQ(button->CurrentFrame(), app::kFrameFocused);
  // The dotted focus rectangle lies 2 pixels inside: some of the pixels of
  // its left side are drawn over the frame, not all.
  const QImage shown = apptest::Render(*button);
  const QColor face = button->palette().color(QPalette::Button);
  int dots = 0;
  // Column 2 holds the left side of the dotted rectangle; only the dots differ from the plain
  // focused frame, so between 6 and 20 of the 26 rows must differ.
  for (int y = 2; y < 28; ++y)
    dots += shown.pixel(2, y) != FrameOverFace(*button->FrameStrip(), app::kFrameFocused, 36, 2, y, face);
  EXPECT_GE(dots, 6);
  EXPECT_LE(dots, 20);
}

TEST_F(ImageButtonTest, ButtonsOfOneSizeShareOneStrip) {
  {
    app::CImageButton a, b, c;
    a.resize(40, 30);
    b.resize(40, 30);
    c.resize(50, 30);
    apptest::Render(a);
    apptest::Render(b);
    apptest::Render(c);
    EXPECT_EQ(a.FrameStrip(), b.FrameStrip());
    EXPECT_NE(a.FrameStrip(), c.FrameStrip());
    // Two sizes give two strips: 40 × 30 is shared by a and b, and c has its own 50 × 30 strip.
    EXPECT_EQ(app::ButtonStrips::StripCount(), 2);
    ASSERT_NE(a.FrameStrip(), nullptr);
    // Six frames, each as wide as the button, make the strip 6 × 40 = 240 wide.
    EXPECT_EQ(a.FrameStrip()->Width(), 6 * 40);
    EXPECT_EQ(a.FrameStrip()->Height(), 30);
  }
  // The last button takes every strip with it.
  EXPECT_EQ(app::ButtonStrips::StripCount(), 0);
  // Once the last strip is gone, the skin picture is no longer held either.
  EXPECT_FALSE(app::ButtonStrips::HasFramePicture());
}

TEST_F(ImageButtonTest, DisabledPictureIsGreyWithinItsAlpha) {
  // White at alpha 100: premultiplied (100, 100, 100, 100), whose plain
  // grey (r + g + b) / 2 = 150 would exceed the alpha.
  QImage white(30, 24, QImage::Format_ARGB32);
  white.fill(qRgba(255, 255, 255, 100));
  WritePicture("white.png", white);
  QImage red(30, 24, QImage::Format_ARGB32);
  red.fill(qRgba(255, 0, 0, 255));
  WritePicture("red.png", red);

  app::CImageButton plain, pictured;
  for (app::CImageButton* b : {&plain, &pictured}) {
    b->resize(32, 26);
    b->setEnabled(false);
  }
  ASSERT_TRUE(pictured.SetButtonPictureFile("white.png"));
  const QImage background = apptest::Render(plain);
  const QImage shown = apptest::Render(pictured);
  for (const QPoint p : {QPoint(5, 5), QPoint(16, 13), QPoint(26, 20)}) {
    const QRgb under = background.pixel(p), over = shown.pixel(p);
    // grey 100 over the background: 100 + b × (255 − 100) / 255
    EXPECT_EQ(qRed(over), 100 + qRed(under) * 155 / 255) << p.x() << "," << p.y();
    EXPECT_EQ(qRed(over), qGreen(over));
    EXPECT_EQ(qRed(over), qBlue(over));
  }

  // An opaque colour picture turns to its grey, and back when enabled.
  ASSERT_TRUE(pictured.SetButtonPictureFile("red.png"));
  const QRgb disabled = apptest::Render(pictured).pixel(16, 13);
  // Opaque red, disabled, shows as a mid grey of 127 on every channel, with no background showing
  // through.
  EXPECT_EQ(disabled, qRgb(127, 127, 127));
  pictured.setEnabled(true);
  EXPECT_EQ(apptest::Render(pictured).pixel(16, 13), qRgb(255, 0, 0));
}

TEST_F(ImageButtonTest, PressedPictureMovesOnePixelUnlessTurnedOff) {
  QImage dot(30, 24, QImage::Format_ARGB32);
  dot.fill(Qt::transparent);
  dot.setPixel(15, 12, qRgba(0, 0, 255, 255));
  WritePicture("dot.png", dot);
  app::CImageButton button;
  button.resize(32, 26);  // the picture fits exactly inside the 1-pixel margin
  ASSERT_TRUE(button.SetButtonPictureFile("dot.png"));
  EXPECT_EQ(apptest::Render(button).pixel(16, 13), qRgb(0, 0, 255));
  button.setDown(true);
  // Pressed, the dot moves one pixel right and one down, from (16, 13) to (17, 14).
  EXPECT_EQ(apptest::Render(button).pixel(17, 14), qRgb(0, 0, 255));
  button.SetShiftWhenPressed(false);
  EXPECT_EQ(apptest::Render(button).pixel(16, 13), qRgb(0, 0, 255));
}

TEST_F(ImageButtonTest, PictureWithoutAlphaIsRefusedAndTheCaptionShows) {
  QImage opaque(30, 24, QImage::Format_RGB888);
  opaque.fill(qRgb(0, 0, 255));
  WritePicture("opaque.png", opaque);

  app::CImageButton captioned(QStringLiteral("Wx"), nullptr), empty;
  for (app::CImageButton* b : {&captioned, &empty}) b->resize(60, 30);
  // A picture without an alpha channel is refused, and so is a missing file; neither leaves a
  // picture behind.
  EXPECT_FALSE(captioned.SetButtonPictureFile("opaque.png"));
  EXPECT_FALSE(captioned.HasPicture());
  EXPECT_FALSE(captioned.SetButtonPictureFile("missing.png"));
  const QImage withText = apptest::Render(captioned), without = apptest::Render(empty);
  int differing = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) differing += withText.pixel(x, y) != without.pixel(x, y);
  EXPECT_GT(differing, 10);  // the caption is drawn
  int blue = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 60; ++x) blue += qBlue(withText.pixel(x, y)) > 200 && qRed(withText.pixel(x, y)) < 50;
  EXPECT_EQ(blue, 0);  // and no trace of the refused picture
}

TEST_F(ImageButtonTest, PictureFollowsTheStringTable) {
  QImage dot(8, 8, QImage::Format_ARGB32);
  dot.fill(qRgba(0, 200, 0, 255));
  WritePicture("green.png", dot);
  // The hook names a file only for id 313; any other id gets an empty name, so
  // SetButtonPicture(999) fails. The earlier hook is put back at the end.
  const auto previous = platform::SetStringTableHook([](int id) { return id == 313 ? std::string("green.png") : std::string(); });
  app::CImageButton button;
  button.resize(32, 32);
  EXPECT_TRUE(button.SetButtonPicture(313));
  EXPECT_EQ(apptest::Render(button).pixel(16, 16), qRgb(0, 200, 0));
  EXPECT_FALSE(button.SetButtonPicture(999));
  platform::SetStringTableHook(previous);
}

TEST_F(ImageButtonTest, PressTogglesTheCheckAndSpaceIsSwallowed) {
  app::CImageButton box;
  box.resize(30, 30);
  box.SetCheckBoxStyle(true);
  QSignalSpy clicks(&box, &QAbstractButton::clicked);
  // In the check-box style each click toggles the check and emits clicked.
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(15, 15));
  EXPECT_EQ(box.GetCheck(), 1);
  EXPECT_EQ(box.GetState() & 3, 3);
  QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(15, 15));
  EXPECT_EQ(box.GetCheck(), 0);
  EXPECT_EQ(clicks.count(), 2);
  // Space neither emits clicked nor toggles the check.
  QTest::keyClick(&box, Qt::Key_Space);
  EXPECT_EQ(clicks.count(), 2);
  EXPECT_EQ(box.GetCheck(), 0);

  // A push button never reports a check, but shows it as pressed.
  app::CImageButton push;
  push.resize(30, 30);
  // On a push button SetState(true) sets the pushed bit and shows the pressed frame while GetCheck
  // stays 0; with the toggle look off and the button raised, the normal frame comes back.
  push.SetState(true);
  EXPECT_EQ(push.GetCheck(), 0);
  EXPECT_EQ(push.GetState() & app::CImageButton::kStatePushed, app::CImageButton::kStatePushed);
  EXPECT_EQ(push.CurrentFrame(), app::kFramePressed);
  push.SetToggleLook(false);
  push.setDown(false);
  EXPECT_EQ(push.CurrentFrame(), app::kFrameNormal);
}

TEST(ButtonStrips, FramesAreScaledIntoTheirPlacesAndPremultiplied) {
  // Six 12 × 12 frames: each a flat colour; frame 3 half transparent.
  Image picture(72, 12, 32, true);
  for (int frame = 0; frame < 6; ++frame)
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x)
        picture.SetBgra(frame * 12 + x, y,
                        Bgra{static_cast<std::uint8_t>(frame * 40), 100, 200, static_cast<std::uint8_t>(frame == 3 ? 128 : 255)});
  // Each 12 × 12 frame is scaled into a 20 × 16 place with a clear margin of 1, so six frames make
  // a 120 × 16 strip.
  const Image strip = app::ButtonStrips::MakeStrip(picture, 20, 16, 1);
  ASSERT_EQ(strip.Width(), 120);
  ASSERT_EQ(strip.Height(), 16);
  for (int frame = 0; frame < 6; ++frame) {
    const int left = frame * 20;
    // Column left is the left margin and row 0 the top margin of each frame's place.
    EXPECT_EQ(strip.GetBgra(left, 5).a, 0) << frame;  // the margin stays clear
    EXPECT_EQ(strip.GetBgra(left + 10, 0).a, 0) << frame;
    const Bgra inside = strip.GetBgra(left + 10, 8);
    if (frame == 3)
      EXPECT_EQ(inside, (Bgra{60, 50, 100, 128}));  // 120, 100, 200 times 128/255
    else
      EXPECT_EQ(inside, (Bgra{static_cast<std::uint8_t>(frame * 40), 100, 200, 255})) << frame;
  }
  // A picture without alpha counts as opaque.
  Image opaque(72, 12, 24);
  // A 24-bit picture has no alpha, so the alpha of 0 given here is ignored and the pixel comes out
  // opaque; x = 50 lies in frame 2 (columns 40 to 59).
  opaque.Fill(Bgra{10, 20, 30, 0});
  const Image fromOpaque = app::ButtonStrips::MakeStrip(opaque, 20, 16, 1);
  EXPECT_EQ(fromOpaque.GetBgra(50, 8), (Bgra{10, 20, 30, 255}));
  // A button smaller than its margins gets an empty strip.
  const Image tiny = app::ButtonStrips::MakeStrip(picture, 2, 2, 1);
  EXPECT_EQ(tiny.GetBgra(0, 0).a, 0);
}

// Looks made ahead on a kept thread are the looks a button makes at its
// own paint, whatever changed between the two.
TEST_F(ImageButtonTest, LooksMadeAheadAreTheLooksMadeAtPaint) {
  QImage shaded(32, 32, QImage::Format_ARGB32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) shaded.setPixel(x, y, qRgba(8 * x, 255 - 8 * y, 4 * (x + y), 40 + 6 * y));
  WritePicture("shaded.png", shaded);
  QImage flat(32, 32, QImage::Format_ARGB32);
  flat.fill(qRgba(200, 30, 90, 255));
  WritePicture("flat.png", flat);

  struct Case {
    const char* name;
    std::function<void(app::CImageButton&)> meanwhile;  // after the looks are asked for
    int stripMargin;  // strips are shared by size: the first button to take one makes it
  };
  const Case cases[] = {
      {"unchanged", [](app::CImageButton&) {}, 1},
      {"resized", [](app::CImageButton& b) { b.resize(44, 36); }, 1},
      {"margin", [](app::CImageButton& b) { b.SetMargin(3); }, 3},
      {"other picture", [](app::CImageButton& b) { ASSERT_TRUE(b.SetButtonPictureFile("flat.png")); }, 1},
      {"picture dropped", [](app::CImageButton& b) { EXPECT_FALSE(b.SetButtonPictureFile("missing.png")); }, 1},
  };
  // Both worker settings are run; the trace marks a count of 1 as having no kept thread, so the
  // looks are compared on both paths.
  for (const int threads : {0, 1}) {
    const testsupport::ScopedWorkerThreads kept(threads);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (threads == 1 ? ", no kept thread" : ""));
      // ahead takes the looks made ahead, own makes the same looks at its paint, plain has no
      // picture and serves as the bare reference, and gone is asked for looks ahead but never
      // painted.
      app::CImageButton ahead, own, plain, gone;
      for (app::CImageButton* b : {&ahead, &own, &plain, &gone}) b->resize(30, 26);
      for (app::CImageButton* b : {&ahead, &own, &gone}) ASSERT_TRUE(b->SetButtonPictureFile("shaded.png"));
      {
        // A button that goes before its first paint leaves the others theirs.
        auto going = std::make_unique<app::CImageButton>();
        going->resize(52, 20);
        ASSERT_TRUE(going->SetButtonPictureFile("shaded.png"));
        app::CImageButton* const asked[] = {&ahead, going.get(), &gone};
        app::CImageButton::MakeLooksAhead(asked);
      }
      // The same change reaches both buttons after the looks were asked for, so ahead must not
      // paint looks made before the change.
      c.meanwhile(ahead);
      c.meanwhile(own);
      const QImage made = apptest::Render(ahead), expected = apptest::Render(own);
      ASSERT_EQ(made.size(), expected.size());
      int differing = 0, pictured = 0;
      const QImage bare = apptest::Render(plain);
      for (int y = 0; y < made.height(); ++y)
        for (int x = 0; x < made.width(); ++x) {
          differing += made.pixel(x, y) != expected.pixel(x, y);
          // Pixels are compared with the bare button only when the sizes match, since a resized
          // button no longer matches plain.
          if (made.size() == bare.size()) pictured += made.pixel(x, y) != bare.pixel(x, y);
        }
      EXPECT_EQ(differing, 0);
      // Resized and picture dropped are left out of the check that the picture shows on more than
      // 300 pixels.
      if (std::string(c.name) != "picture dropped" && std::string(c.name) != "resized") {
        EXPECT_GT(pictured, 300);
      }
      // The strip made ahead is the one made at paint.
      ASSERT_NE(ahead.FrameStrip(), nullptr);
      // The strip is built again here with the margin of the case, which is the margin the first
      // button of that size made it with.
      const Image strip = app::ButtonStrips::MakeStrip(*app::ButtonStrips::FramePicture(), ahead.width(),
                                                       ahead.height(), c.stripMargin);
      ASSERT_EQ(ahead.FrameStrip()->SizeBytes(), strip.SizeBytes());
      // Equal sizes and equal bytes show that the strip made ahead is byte for byte the one made
      // at paint.
      EXPECT_EQ(std::memcmp(ahead.FrameStrip()->Bits(), strip.Bits(), strip.SizeBytes()), 0);
    }
  }
}

}  // namespace
