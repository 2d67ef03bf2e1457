// The figure view's settings as the property bars set them: line and face
// style, camera, zoom values, lights, and the picture going stale.
#include <cmath>
#include <functional>

#include "FacadeTestSupport.h"
#include "view/QView.h"
#include "view/ViewTypes.h"

namespace {

using facadetest::FacadeTest;
using platform::COLORREF;
using platform::MakeRgb;

// Each test starts from a fresh cube figure made in SetUp; V() reaches the figure's facade view
// and Q() the QView under it, so a test can set through one and check through the other.
class ViewSettingsTest : public FacadeTest {
 protected:
  void SetUp() override {
    FacadeTest::SetUp();
    figure_ = facadetest::CubeShape({0.8, 0.3, 0.2}, 1.0, 60, 60);
    // Stopping here on a null figure keeps every test from using figure_ when the cube was not
    // made.
    ASSERT_NE(figure_, nullptr);
  }
  facade::KxLibV& V() { return figure_->GetView(); }
  view::QView& Q() { return figure_->GetView().View(); }
  // The fields follow GetDrawStyle's out parameters in order, so DrawStyle can fill them in one
  // call.
  struct Style {
    int width, kind;
    COLORREF line, face;
    int lineMode, faceMode, factor;
  };
  Style DrawStyle() {
    // Zero-filled so any out parameter GetDrawStyle leaves alone reads back as 0.
    Style s{};
    V().GetDrawStyle(s.width, s.kind, s.line, s.face, s.lineMode, s.faceMode, s.factor);
    return s;
  }
  std::unique_ptr<facade::KxLibR> figure_;
};

// Page line kinds skip the view's missing kind 2; modes 0 one colour, 1 no
// lines (the kind is kept), 2 each line its own colour.
TEST_F(ViewSettingsTest, LineColourModesAndKinds) {
  // The mode and pageKind fields go to SetLineColor; viewKind is the QView's lineKind that
  // results, and shownKind and shownMode are what GetDrawStyle reports. For example, mode 1 with
  // page kind 4 sets the view kind to 0 but still shows kind 4, and page kind 5 becomes view kind
  // 4.
  struct Case {
    int mode, pageKind, viewKind;
    bool overrideOn;
    int shownKind, shownMode;
  } cases[] = {
      {0, 4, 3, true, 4, 0}, {2, 1, 1, false, 1, 2}, {1, 4, 0, false, 4, 1},
      {2, 5, 4, false, 5, 2}, {0, 1, 1, true, 1, 0}, {2, 2, 2, false, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " kind " << c.pageKind);
    V().SetLineColor(MakeRgb(200, 10, 20), c.mode, c.pageKind);
    EXPECT_EQ(Q().lineKind, c.viewKind);
    EXPECT_EQ(Q().IsLineColorOverride(), c.overrideOn);
    const Style s = DrawStyle();
    EXPECT_EQ(s.kind, c.shownKind);
    EXPECT_EQ(s.lineMode, c.shownMode);
    // Only mode 0 is checked for the colour, since it alone draws every line in the colour passed.
    if (c.mode == 0) {
      EXPECT_EQ(s.line, MakeRgb(200, 10, 20));
    }
  }
}

TEST_F(ViewSettingsTest, FaceColourModesKeepTheShading) {
  Q().shadingKind = 3;
  // Mode 1 hides the faces: the view's shading kind drops to 0 while kind 3 is kept to come back
  // later.
  V().SetFaceColor(MakeRgb(0, 0, 255), 1);
  EXPECT_EQ(Q().shadingKind, 0);
  EXPECT_EQ(DrawStyle().faceMode, 1);
  // A second hide must not replace the kept 3 with the 0 now in the view.
  V().SetFaceColor(MakeRgb(0, 0, 255), 1);  // twice: the kept kind is not lost
  EXPECT_EQ(V().GetShadingKind(), 3);
  V().SetFaceColor(MakeRgb(0, 0, 255), 0);
  EXPECT_EQ(Q().shadingKind, 3);
  EXPECT_TRUE(Q().IsFaceColorOverride());
  EXPECT_EQ(DrawStyle().faceMode, 0);
  EXPECT_EQ(DrawStyle().face, MakeRgb(0, 0, 255));
  V().SetFaceColor(0, 2);
  EXPECT_FALSE(Q().IsFaceColorOverride());
  EXPECT_EQ(DrawStyle().faceMode, 2);

  // The shading kind set while faces are hidden waits for them.
  V().SetFaceColor(0, 1);
  // With the faces hidden, the new kind is only kept: the view stays at 0 while GetShadingKind
  // reports 1.
  V().SetShadingKind(1);
  EXPECT_EQ(Q().shadingKind, 0);
  EXPECT_EQ(V().GetShadingKind(), 1);
  // Showing the faces again applies the kind that was waiting.
  V().SetFaceColor(0, 2);
  EXPECT_EQ(Q().shadingKind, 1);
  V().SetShadingKind(2);
  EXPECT_EQ(Q().shadingKind, 2);
}

// A figure opened again (a page read, a figure duplicated) keeps the
// shading kind its file holds when its faces take their own colours or one
// colour again: the kind kept for them is the file's, not a new view's.
TEST_F(ViewSettingsTest, AFigureOpenedAgainKeepsItsShadingWhenItsFacesAreColouredAgain) {
  for (const int kind : {1, 3, 4}) {
    for (const int mode : {0, 2}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " mode " << mode);
      // Each pass starts in mode 2 so the kind set next reaches the view itself and is saved with
      // the file.
      V().SetFaceColor(0, 2);
      V().SetShadingKind(kind);
      ASSERT_EQ(figure_->SaveWithOptions(Path("shaded.Z4T"), 0, nullptr, {}), facade::kFacadeOk);
      facade::KxLibR reopened;
      ASSERT_EQ(reopened.Open(Path("shaded.Z4T")), facade::kFacadeOk);
      ASSERT_EQ(reopened.GetView().View().shadingKind, kind);
      // Recolouring must bring back the kind read from the file, for both mode 0 and mode 2.
      reopened.GetView().SetFaceColor(MakeRgb(0, 0, 255), mode);
      EXPECT_EQ(reopened.GetView().View().shadingKind, kind);
      EXPECT_EQ(reopened.GetView().GetShadingKind(), kind);
    }
  }
}

TEST_F(ViewSettingsTest, LineWidthAndFactor) {
  V().SetLineWidth(3);
  EXPECT_EQ(DrawStyle().width, 3);
  V().SetLineWidth(0);
  EXPECT_EQ(DrawStyle().width, 0);
  EXPECT_FALSE(Q().IsLineWidthOverride());
  EXPECT_EQ(DrawStyle().factor, 1);
  V().SetSupersampling(3);
  EXPECT_EQ(DrawStyle().factor, 3);
  int width = 0, height = 0, factor = 0;
  double lineScale = 0;
  V().GetOutputSize(width, height, factor, lineScale);
  // The width stays the cube's 60 even with a factor of 3, so supersampling is reported only
  // through the factor.
  EXPECT_EQ(width, 60);
  EXPECT_EQ(factor, 3);
}

// The zoom value is the zoom factor on a scale the property bar shows; a
// value set comes back unchanged (rounded, not truncated).
TEST_F(ViewSettingsTest, ZoomValuesMapToZoomFactors) {
  struct Case {
    double zoom;
    int value;
  } cases[] = {{1.0, 75}, {0.5, 50}, {0.25, 25}, {2.0, 125}, {0.982, 74}, {0.01, 1}};
  for (const Case& c : cases) {
    Q().SetZoomFactor(c.zoom);
    EXPECT_EQ(V().GetZoomValue(), c.value) << c.zoom;
  }
  // Every seventh value from 1 to 400 goes through SetZoomValue and must come back unchanged.
  for (int value = 1; value <= 400; value += 7) {
    V().SetZoomValue(value);
    EXPECT_EQ(V().GetZoomValue(), value);
  }
  // A larger zoom factor keeps the camera further off in proportion.
  V().SetZoomValue(50);
  const double distance = Q().GetDistance();
  V().SetZoomValue(75);
  EXPECT_NEAR(Q().GetDistance(), 2 * distance, 1e-9);
}

TEST_F(ViewSettingsTest, CameraSettingsInDegreesAndLensValues) {
  V().SetCameraAngles(0.1, 0.2, 0.5);
  // The arguments read back from GetCameraSettings as two angles in degrees, lens, zoom and x, y,
  // z, in that order.
  V().SetCameraSettings(30, 20, 60, 100, 1.5, 2.5, -3.0);
  double yaw = 0, pitch = 0, roll = 0;
  V().GetCameraAngles(yaw, pitch, roll);
  EXPECT_NEAR(yaw, 30 * view::kPi / 180, 1e-12);
  // The second angle, set as 20 degrees, comes back from GetCameraAngles negated, as -20 degrees
  // in radians.
  EXPECT_NEAR(pitch, -20 * view::kPi / 180, 1e-12);
  EXPECT_EQ(roll, 0.5) << "the page's rotation stays";
  int ax = 0, ay = 0, lens = 0, zoom = 0;
  double x = 0, y = 0, z = 0;
  V().GetCameraSettings(ax, ay, lens, zoom, x, y, z);
  EXPECT_EQ(ax, 30);
  EXPECT_EQ(ay, 20);
  EXPECT_EQ(lens, 60);
  EXPECT_EQ(zoom, 100);
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(y, 2.5);
  EXPECT_EQ(z, -3.0);
  // Lens 60 leaves the camera with the field-of-view projection.
  EXPECT_EQ(Q().GetProjectionKind(), view::kProjectionFieldOfView);

  // Each projection kind shows its lens value.
  struct KindCase {
    // Each kind is paired with the lens value GetCameraSettings then reports; the parallel kind
    // reports 0.
    int kind, lens;
  } kinds[] = {{view::kProjectionWide, 113}, {view::kProjectionNarrow, 48}, {view::kProjectionParallel, 0},
               {view::kProjectionFieldOfView, 60}};
  for (const KindCase& c : kinds) {
    EXPECT_EQ(V().SetProjectionKind(c.kind), 0);
    EXPECT_EQ(Q().GetProjectionKind(), c.kind);
    V().GetCameraSettings(ax, ay, lens, zoom, x, y, z);
    EXPECT_EQ(lens, c.lens) << c.kind;
  }
  // Lens 0 is the parallel camera; a lens beyond a byte is held to 255, so
  // the figure can still be saved.
  V().SetCameraSettings(30, 20, 0, 100, 0, 0, 0);
  EXPECT_EQ(Q().GetProjectionKind(), view::kProjectionParallel);
  V().SetCameraSettings(30, 20, 300, 100, 0, 0, 0);
  EXPECT_EQ(Q().GetProjectionKind(), view::kProjectionFieldOfView);
  EXPECT_EQ(Q().GetFieldOfView(), 255);
  EXPECT_EQ(figure_->SaveWithOptions(Path("wide.Z4T"), 0, nullptr, {}), facade::kFacadeOk);
}

TEST_F(ViewSettingsTest, TheFirstLightInDegrees) {
  int a = 0, b = 0, v1 = 0, v3 = 0;
  V().GetLight(a, b, v1, v3);
  EXPECT_EQ(a, 50);  // 0.28 pi
  EXPECT_EQ(b, -50);
  EXPECT_EQ(v1, 35);
  EXPECT_EQ(v3, 50);
  // Only the first light changes; the values read back are the degrees passed, and Q() holds the
  // first angle in radians.
  V().SetLight(10, -20, 60, 40);
  V().GetLight(a, b, v1, v3);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, -20);
  EXPECT_EQ(v1, 60);
  EXPECT_EQ(v3, 40);
  view::LightSettings lights;
  Q().GetLights(lights);
  EXPECT_NEAR(lights.firstAngles[0], 10 * view::kPi / 180, 1e-12);
  EXPECT_EQ(lights.intensities[1], 0.0) << "the second light is left alone";
  EXPECT_EQ(lights.firstAngles[1], -view::kHalfPi);
}

// Every setting marks the picture stale; the next request renders.
TEST_F(ViewSettingsTest, EverySettingMarksThePictureStale) {
  // Each entry changes one setting; the loop renders before each one, so a stale picture
  // afterwards can come only from that setting.
  const std::function<void(facade::KxLibV&)> settings[] = {
      [](facade::KxLibV& v) { v.SetLineWidth(2); },
      [](facade::KxLibV& v) { v.SetLineColor(0, 0, 1); },
      [](facade::KxLibV& v) { v.SetFaceColor(0, 0); },
      [](facade::KxLibV& v) { v.SetShadingKind(1); },
      [](facade::KxLibV& v) { v.SetCameraAngles(0.2, 0.1, 0.0); },
      [](facade::KxLibV& v) { v.SetCameraSettings(10, 10, 40, 80, 0, 0, 0); },
      [](facade::KxLibV& v) { v.SetZoomValue(90); },
      [](facade::KxLibV& v) { v.SetLight(20, 20, 30, 30); },
      [](facade::KxLibV& v) { v.SetSupersampling(2); },
      [](facade::KxLibV& v) { v.SetOutputSize(70, 60, 0, 1.0); },
      [](facade::KxLibV& v) { v.SetProjectionKind(view::kProjectionParallel); },
      [](facade::KxLibV& v) {
        double x, y, z;
        v.Pan(5, 5, x, y, z);
      },
  };
  int i = 0;
  for (const auto& set : settings) {
    SCOPED_TRACE(i++);
    // Rendering first makes the picture valid, so the check after the setting tests that the
    // setting alone marked it stale.
    ASSERT_NE(V().GetImage(false), nullptr);
    ASSERT_TRUE(V().IsImageValid());
    set(V());
    EXPECT_FALSE(V().IsImageValid());
  }
}

TEST_F(ViewSettingsTest, LockingAndSilhouetteAndThePageMode) {
  ASSERT_NE(V().GetImage(false), nullptr);
  // Rotating makes the picture stale; while it is locked the view still reports it as valid.
  V().SetCameraAngles(0.9, 0, 0);
  V().LockImage();
  EXPECT_TRUE(V().IsImageValid()) << "nothing renders while locked";
  V().UnlockImage();
  EXPECT_FALSE(V().IsImageValid());

  Q().SetDrawMode(2);
  // Silhouette rendering switches draw mode 2 to 3 and turns smooth display off until
  // EndSilhouetteRender puts both back.
  V().BeginSilhouetteRender();
  EXPECT_EQ(Q().GetDrawMode(), 3);
  EXPECT_FALSE(Q().IsSmoothShown());
  ASSERT_NE(V().GetImage(false), nullptr);
  facadetest::SavePicture(*V().GetImage(false), "cube_silhouette");
  V().EndSilhouetteRender();
  EXPECT_EQ(Q().GetDrawMode(), 2);
  EXPECT_TRUE(Q().IsSmoothShown());

  Q().SetOptionFlag(1);
  ASSERT_NE(V().GetImage(false), nullptr);
  // The page's mode sets draw mode 6 and tone 1, clears the option flag set above and marks the
  // picture stale.
  V().UsePageDrawMode();
  EXPECT_EQ(Q().GetDrawMode(), 6);
  EXPECT_EQ(Q().toneFlag, 1);
  EXPECT_EQ(Q().GetOptionFlag(), 0);
  EXPECT_FALSE(V().IsImageValid());
  ASSERT_NE(V().GetImage(false), nullptr);
  // A second call changes nothing, so the picture rendered just before stays valid.
  V().UsePageDrawMode();
  EXPECT_TRUE(V().IsImageValid()) << "already in the page's mode";
}

TEST_F(ViewSettingsTest, PanningMovesTheTargetAcrossTheView) {
  ASSERT_NE(V().GetImage(false), nullptr);
  const engine::PointRecord before = Q().GetTarget();
  double x = 0, y = 0, z = 0;
  // A pan of zero returns the current target unchanged.
  V().Pan(0, 0, x, y, z);
  EXPECT_EQ(x, before.x);
  EXPECT_EQ(y, before.y);
  // A 20-unit pan must move the target by more than 0.05, and the view's target takes the returned
  // point.
  V().Pan(20, 0, x, y, z);
  const double moved = std::hypot(x - before.x, y - before.y, z - before.z);
  EXPECT_GT(moved, 0.05);
  EXPECT_EQ(Q().GetTarget().x, x);
}

}  // namespace
