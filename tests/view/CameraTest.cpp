// The camera: defaults and presets, projection kinds and the lens, the view
// matrix, projection of points checked against GLU both ways, camera
// positions, the camera record and the lights.
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <memory>

#include "engine/ObjectTestSupport.h"
#include "engine/core/QFile.h"
#include "support/TempDir.h"
#include "view/QImpGL.h"
#include "view/ViewTestSupport.h"

namespace {

using engine::MatrixRecord;
using engine::PointRecord;
using objecttest::Bytes;
using platform::RECT;
using view::QView;
using Mode = platform::File::Mode;

// The fixture adds a per-test temporary directory for camera record files and a helper that maps a
// world point into camera space.
class CameraTest : public viewtest::ViewTest {
 protected:
  // Reads the view matrix afresh on each call, so the tests that change the camera call
  // InvalidateMatrices before using this helper.
  PointRecord ToCamera(QView& v, const PointRecord& p) {
    PointRecord out;
    engine::MUtilTransformPoint(v.GetViewMatrix(), p, out);
    return out;
  }
  testsupport::TempDir dir_;
};

// Each coordinate is compared on its own, so the tolerance bounds every axis separately rather
// than the straight-line distance.
void ExpectNear(const PointRecord& a, const PointRecord& b, double tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Pins the defaults of a newly constructed view; the preset test expects preset 0 to restore the
// same angles, kind, distance and zoom.
TEST_F(CameraTest, ANewViewLooksFromTheDefaultPlace) {
  QView v(RECT{0, 0, 64, 48});
  // The view must own a context here, yet the last check expects the constructor to release it
  // again.
  ASSERT_TRUE(v.HasContext());
  double yaw, pitch, roll;
  v.GetAngles(yaw, pitch, roll);
  EXPECT_EQ(yaw, 0.7);
  EXPECT_EQ(pitch, -0.4);
  EXPECT_EQ(roll, 0.0);
  EXPECT_EQ(v.GetProjectionKind(), 1601);
  EXPECT_EQ(v.GetDistance(), 7.0);
  EXPECT_EQ(v.GetZoomFactor(), 0.5);
  EXPECT_EQ(v.GetDepthUnit(), 100.0);
  EXPECT_EQ(v.GetFieldOfView(), 81);
  EXPECT_EQ(view::DefaultFieldOfView(), 81);
  // The factor comes from the default angle of 81; the lens test traces how a factor is derived
  // from the tangent of half the angle.
  EXPECT_NEAR(v.GetFieldOfViewFactor(), 0.993, 0.001);
  EXPECT_EQ(v.GetViewAxis(), 2);
  EXPECT_EQ(v.GetViewPresetKind(), 10);
  EXPECT_EQ(v.GetDrawMode(), 2);
  EXPECT_EQ(v.GetStateFlag(), 1);
  int r, g, b;
  v.GetBackgroundColor(r, g, b);
  // The background check uses only the sum of the three channels, which must equal 3 * 255.
  EXPECT_EQ(r + g + b, 3 * 255);
  EXPECT_FALSE(platform::GlContext::AnyCurrent()) << "the constructor leaves the context released";
}

// Each preset must reset target, distance and zoom, however far they were moved, and drop any
// saved projection kind.
TEST_F(CameraTest, PresetsSetAnglesAndKind) {
  struct Case {
    int preset;
    double yaw, pitch;
    int kind;
  };
  QView v(RECT{0, 0, 40, 40});
  // Preset 0 gives the default angles with kind 1601. Presets 1, 2, 3 and 7 give kind 1603, and
  // presets 3 and 7 share yaw pi / 2 and pitch 0.
  for (const Case& c : {Case{0, 0.7, -0.4, 1601}, Case{1, 0.0, -view::kHalfPi, 1603}, Case{2, 0.0, 0.0, 1603},
                        Case{3, view::kHalfPi, 0.0, 1603}, Case{7, view::kHalfPi, 0.0, 1603}}) {
    SCOPED_TRACE(c.preset);
    // Moving target, distance and zoom away from their defaults before every preset is what makes
    // the reset checks mean something.
    v.SetTarget({5, 5, 5});
    v.SetDistance(40.0);
    v.SetZoomFactor(2.0);
    // Saving a kind first lets the final check show that the preset discards it, since
    // RestoreProjectionKind returns false when nothing is saved.
    v.SaveProjectionKind();
    v.SetViewPreset(c.preset);
    double yaw, pitch, roll;
    v.GetAngles(yaw, pitch, roll);
    EXPECT_EQ(yaw, c.yaw);
    EXPECT_EQ(pitch, c.pitch);
    EXPECT_EQ(v.GetProjectionKind(), c.kind);
    EXPECT_EQ(v.GetDistance(), 7.0);
    EXPECT_EQ(v.GetZoomFactor(), 0.5);
    EXPECT_EQ(v.GetTarget().x, 0.0);
    EXPECT_FALSE(v.RestoreProjectionKind(false)) << "the saved kind is cleared";
  }
}

// Each switch rescales the distance by the ratio of per-kind factors: 1.0 for 1603, 1.4 for 1600,
// 0.6 for 1602 and the field-of-view factor for 1601. With a factor near 0.993, 50 becomes about
// 49.65 under 1603 and about 35.5 under 1600.
TEST_F(CameraTest, ProjectionKindsKeepThePictureSizeThroughTheDistance) {
  QView v(RECT{0, 0, 40, 40});
  v.SetDistance(50.0);
  // Choosing the kind already in use leaves the distance alone.
  v.SetProjectionKind(1601, false);
  EXPECT_EQ(v.GetDistance(), 50.0) << "the current kind changes nothing";
  v.SetProjectionKind(1603, false);
  EXPECT_DOUBLE_EQ(v.GetDistance(), 50.0 * v.GetFieldOfViewFactor() / 1.0);
  v.SetProjectionKind(1601, false);
  EXPECT_DOUBLE_EQ(v.GetDistance(), 50.0);
  v.SetProjectionKind(1600, false);
  EXPECT_DOUBLE_EQ(v.GetDistance(), 50.0 * v.GetFieldOfViewFactor() / 1.4);
  // Going from 1600 to 1602 multiplies by 1.4 / 0.6, so the result matches a direct switch from
  // 1601.
  v.SetProjectionKind(1602, false);
  EXPECT_DOUBLE_EQ(v.GetDistance(), 50.0 * v.GetFieldOfViewFactor() / 0.6);
  const double before = v.GetDistance();
  // An unknown kind is stored as given, but it has no factor, so the distance stays unchanged.
  v.SetProjectionKind(1777, false);
  EXPECT_EQ(v.GetDistance(), before) << "an unknown kind keeps the factor";
  EXPECT_EQ(v.GetProjectionKind(), 1777);

  // Save and restore round-trip even an unknown kind, and RestoreProjectionKind returns true when
  // a saved kind exists.
  v.SaveProjectionKind();
  v.SetProjectionKind(1601, false);
  EXPECT_TRUE(v.RestoreProjectionKind(false));
  EXPECT_EQ(v.GetProjectionKind(), 1777);
}

// Under kind 1603 a lens change leaves the distance at 30. Switching to 1601 divides it by the new
// factor, and a later lens change under 1601 scales the distance by the old factor over the new
// one.
TEST_F(CameraTest, TheLensMovesTheCameraOnlyForTheFieldOfViewKind) {
  QView v(RECT{0, 0, 40, 40});
  v.SetProjectionKind(1603, false);
  v.SetDistance(30.0);
  v.GetViewMatrix();
  v.SetFieldOfView(40, false);
  EXPECT_EQ(v.GetFieldOfView(), 40);
  EXPECT_EQ(v.GetDistance(), 30.0);
  // The expected factor is the tangent of half the angle in radians, times a fixed scale. At 40
  // degrees the half angle is 20 degrees, whose tangent is about 0.364.
  const double factor40 = std::tan(40 * 0.5 * view::kPi / 180) * 1.1627906976744187;
  EXPECT_DOUBLE_EQ(v.GetFieldOfViewFactor(), factor40);
  v.SetProjectionKind(1601, false);
  EXPECT_DOUBLE_EQ(v.GetDistance(), 30.0 / factor40);
  v.SetFieldOfView(81, false);
  EXPECT_NEAR(v.GetDistance(), 30.0 / factor40 * factor40 / v.GetFieldOfViewFactor(), 1e-9);
}

// The angle is clamped into 1..255: 400 gives 255, while zero and negative angles give 1.
TEST_F(CameraTest, TheLensIsHeldToWhatAViewRecordCanStore) {
  QView v(RECT{0, 0, 40, 40});
  v.SetFieldOfView(400, false);
  EXPECT_EQ(v.GetFieldOfView(), 255);
  v.SetFieldOfView(0, false);
  EXPECT_EQ(v.GetFieldOfView(), 1);
  v.SetFieldOfView(-20, false);
  EXPECT_EQ(v.GetFieldOfView(), 1);
}

// The target must land on the camera's axis at the camera distance, and the eye plus distance
// times the view direction must give the target.
TEST_F(CameraTest, TheViewMatrixPutsTheTargetAheadOfTheCamera) {
  QView v(RECT{0, 0, 40, 40});
  v.SetTarget({3, -2, 7});
  v.SetAngles(0.3, -0.8, 0.2);
  v.SetDistance(12.0);
  // Without invalidating, ToCamera could read a matrix built before the new target, angles and
  // distance were set.
  v.InvalidateMatrices();
  ExpectNear(ToCamera(v, {3, -2, 7}), {0, 0, 12}, 1e-12);
  PointRecord eye, target, direction;
  v.GetEyeAndTarget(eye, target);
  ExpectNear(target, {3, -2, 7}, 1e-12);
  v.GetViewDirection(direction);
  ExpectNear(PointRecord{eye.x + 12 * direction.x, eye.y + 12 * direction.y, eye.z + 12 * direction.z}, target,
             1e-9);
  PointRecord axis;
  // With axis marker 0, the axis vector returned is the viewing direction itself.
  v.SetAxisViewMarker(0);
  v.GetViewAxis(axis);
  ExpectNear(axis, direction, 1e-12);

  // Parallel: the picture is scaled by min(1 / distance, 1.2) and pushed
  // beyond five depth units.
  v.SetProjectionKind(1603, false);
  // A distance of 0.5 gives a scale of min(1 / 0.5, 1.2) = 1.2. With the default depth unit of
  // 100, the target's depth is 1.2 * (0.5 + 500) = 600.6.
  v.SetDistance(0.5);
  v.InvalidateMatrices();
  const PointRecord onTarget = ToCamera(v, {3, -2, 7});
  EXPECT_NEAR(onTarget.z, 1.2 * (0.5 + 5 * 100.0), 1e-9);
  // A point one world unit beside the target lands 1.2 camera units away, which shows the scale
  // applies to all axes.
  const PointRecord aside = ToCamera(v, {4, -2, 7});
  EXPECT_NEAR(std::hypot(aside.x - onTarget.x, aside.y - onTarget.y, aside.z - onTarget.z), 1.2, 1e-12);
}

TEST_F(CameraTest, AFlippedFaceOrderMirrorsThePictureOnly) {
  QView plain(RECT{0, 0, 40, 40}), flipped(RECT{0, 0, 40, 40});
  for (QView* v : {&plain, &flipped}) {
    v->SetTarget({1, 2, 3});
    v->SetAngles(0.4, -0.3, 0.0);
    v->SetDistance(9.0);
  }
  flipped.SetFaceOrderFlipped(true);
  // The flip takes effect in ToCamera only after the matrices are rebuilt.
  flipped.InvalidateMatrices();
  // The flipped view shows each point where the plain view shows its
  // mirror image.
  for (const PointRecord& p : {PointRecord{0, 0, 0}, PointRecord{5, -1, 2}, PointRecord{-3, 4, 1}})
    ExpectNear(ToCamera(flipped, p), ToCamera(plain, {-p.x, p.y, p.z}), 1e-12);
  // Flipping the face order changes only the matrix: the stored angles and target stay as set.
  double yaw, pitch, roll;
  flipped.GetAngles(yaw, pitch, roll);
  EXPECT_EQ(yaw, 0.4);
  EXPECT_EQ(flipped.GetTarget().x, 1.0);
}

// Points projected by the view land where GLU projects them with the
// renderer's matrices, and GLU takes them back to the world point.
TEST_F(CameraTest, PointsProjectAsGlDrawsThemAndBack) {
  // Every kind goes through the same round trip: ProjectPoint against gluProject, then back
  // through gluUnProject, using the matrices SetViewport loaded into GL.
  for (int kind : {1600, 1601, 1602, 1603}) {
    SCOPED_TRACE(kind);
    QView v(RECT{0, 0, 160, 100});
    // The glGet queries below need this view's context to be current.
    v.MakeCurrent(true);
    v.SetProjectionKind(kind, false);
    v.SetTarget({1, 2, 3});
    v.SetAngles(0.5, -0.35, 0.1);
    v.SetDistance(kind == 1603 ? 20.0 : 60.0);
    v.SetViewport(RECT{0, 0, 160, 100}, true);
    MatrixRecord worldToScreen;
    v.GetProjectionMatrix(worldToScreen);
    // The projection record's flag is set only for kind 1603.
    EXPECT_EQ(worldToScreen.flag, kind == 1603 ? 1 : 0);
    double modelview[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 160);
    PointRecord centre;
    // The target projects to the centre of the 160 x 100 viewport, (80, 50).
    v.ProjectPoint({1, 2, 3}, centre);
    EXPECT_NEAR(centre.x, 80.0, 1e-6);
    EXPECT_NEAR(centre.y, 50.0, 1e-6);
    for (const PointRecord& p : {PointRecord{0, 0, 0}, PointRecord{4, 1, -2}, PointRecord{-3, 5, 6}}) {
      PointRecord s;
      v.ProjectPoint(p, s);
      double wx, wy, wz;
      ASSERT_EQ(gluProject(p.x, p.y, p.z, modelview, projection, viewport, &wx, &wy, &wz), GL_TRUE);
      EXPECT_NEAR(s.x, wx, 1e-6);
      // The view's screen y runs down from the top while GL window y runs up, hence 100 - wy here
      // and 100 - s.y when unprojecting.
      EXPECT_NEAR(s.y, 100.0 - wy, 1e-6);
      EXPECT_GT(s.z, 0.0);
      double bx, by, bz;
      // Unprojecting with GLU's own depth wz must give back the original world point.
      ASSERT_EQ(gluUnProject(s.x, 100.0 - s.y, wz, modelview, projection, viewport, &bx, &by, &bz), GL_TRUE);
      ExpectNear({bx, by, bz}, p, 1e-6);
    }
    // The packed form carries x in the upper 16 bits and y in the lower 16, rounded, so it may be
    // off by one pixel.
    const std::uint32_t packed = v.ProjectPointShort({1, 2, 3});
    EXPECT_NEAR(static_cast<int>(packed >> 16), 80, 1);
    EXPECT_NEAR(static_cast<int>(packed & 0xFFFFu), 50, 1);
    v.MakeCurrent(false);
  }
}

// A 200 x 100 render target with a 100 x 100 maximum viewport yields 3 tiles. Tile (2, 0) gets a
// 67 x 34 viewport.
TEST_F(CameraTest, ATiledProjectionCutsTheFrustumIntoEqualWindows) {
  QView v(RECT{0, 0, 40, 40});
  v.MakeCurrent(true);
  v.SetMaxViewport(100, 100);
  v.CreateRenderTarget(RECT{0, 0, 200, 100}, false);
  ASSERT_EQ(v.GetTileCount(), 3);
  double whole[16], tile[16];
  // The untiled projection is loaded first as the reference that the tile's frustum is measured
  // against.
  v.SetupProjection(v.GetViewRect(), true, 0, 0, false);
  glGetDoublev(GL_PROJECTION_MATRIX, whole);
  // Tile (2, 0): the right-most column, the bottom row.
  v.SetupProjection(v.GetViewRect(), true, 2, 0, true);
  glGetDoublev(GL_PROJECTION_MATRIX, tile);
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 67);
  EXPECT_EQ(viewport[3], 34);
  // A frustum's left and right: -(1 + m[8]) / m[0] ... expressed as the
  // window's horizontal centre and width in the near plane.
  const double wholeWidth = 2.0 / whole[0], tileWidth = 2.0 / tile[0];
  EXPECT_NEAR(tileWidth / wholeWidth, 67.0 / 200.0, 1e-6);
  const double tileCentre = tile[8] / tile[0], wholeLeft = -wholeWidth / 2;
  // Tile 2 starts at 2 * 67 = 134 pixels, and its centre lies 33.5 further at 167.5 of 200. The
  // tile's centre must sit that fraction across the whole frustum.
  EXPECT_NEAR(tileCentre, wholeLeft + wholeWidth * (2 * 67.0 + 33.5) / 200.0, 1e-6);
  v.MakeCurrent(false);
}

// Written with unit 10 and read with unit 5, the target scales by 10 / 5 = 2, so (1, 2, 3) becomes
// (2, 4, 6). Distance, zoom and angles are kept as stored.
TEST_F(CameraTest, TheCameraRecordRoundTripsAndRescalesTheTarget) {
  QView source(RECT{0, 0, 40, 40}), copy(RECT{0, 0, 40, 40});
  source.SetProjectionKind(1603, false);
  source.SetFieldOfView(50, false);
  source.SetTarget({1, 2, 3});
  source.SetDistance(33.0);
  source.SetZoomFactor(1.5);
  source.SetAngles(0.1, 0.2, 0.3);
  const std::string path = dir_.File("camera.bin");
  {
    engine::QFile out(path, Mode::kCreateWrite);
    source.WriteCameraRecord(out, 10.0);
    out.FlushAndClose();
  }
  // The record size is 84 bytes; the next test lays the fields out one by one.
  EXPECT_EQ(testsupport::TempDir::ReadAll(path).size(), 84u);
  engine::QFile in(path, Mode::kRead);
  ASSERT_EQ(copy.ReadCameraRecord(in, 5.0), 0);
  view::CameraState state;
  copy.GetCameraState(state);
  EXPECT_EQ(state.projectionKind, 1603);
  EXPECT_EQ(state.fieldOfView, 50);
  EXPECT_EQ(state.target.x, 2.0) << "stored unit / current unit";
  EXPECT_EQ(state.target.z, 6.0);
  EXPECT_EQ(state.distance, 33.0) << "the distance is not rescaled";
  EXPECT_EQ(state.zoomFactor, 1.5);
  EXPECT_EQ(state.roll, 0.3);

  // A record whose leading word is 1 is refused with -1, and reading stops right after that 4-byte
  // word.
  engine::QFile refused(dir_.Write("refused.bin", Bytes().Int(1).Double(1.0).Int(1603).data), Mode::kRead);
  EXPECT_EQ(copy.ReadCameraRecord(refused, 1.0), -1);
  EXPECT_EQ(refused.ReadPosition(), 4) << "nothing past the leading word is read";
}

// The camera record built by hand from its layout, every field its own
// value: read, each lands in its place; written, the same bytes.
TEST_F(CameraTest, TheCameraRecordHasItsFixedLayout) {
  // The sizes add up to 84: a 4-byte int, the 8-byte unit, two 4-byte ints, then eight 8-byte
  // doubles.
  const Bytes stored = Bytes()
                           .Int(0)
                           .Double(10.0)  // the unit
                           .Int(1603)
                           .Int(50)
                           .Double(1.0).Double(2.0).Double(3.0)  // target
                           .Double(33.0)                         // distance
                           .Double(1.5)                          // zoom
                           .Double(0.1).Double(0.2).Double(0.3);  // yaw, pitch, roll
  ASSERT_EQ(stored.data.size(), 84u);
  QView v(RECT{0, 0, 40, 40});
  {
    engine::QFile in(dir_.Write("hand.bin", stored.data), Mode::kRead);
    // Reading with the stored unit of 10 leaves the target unscaled, and no bytes left over shows
    // the reader takes exactly one record.
    ASSERT_EQ(v.ReadCameraRecord(in, 10.0), 0);
    EXPECT_EQ(in.BytesLeft(), 0);
  }
  view::CameraState state;
  v.GetCameraState(state);
  EXPECT_EQ(state.projectionKind, 1603);
  EXPECT_EQ(state.fieldOfView, 50);
  EXPECT_EQ(state.target.x, 1.0);
  EXPECT_EQ(state.target.y, 2.0);
  EXPECT_EQ(state.target.z, 3.0);
  EXPECT_EQ(state.distance, 33.0);
  EXPECT_EQ(state.zoomFactor, 1.5);
  EXPECT_EQ(state.yaw, 0.1);
  EXPECT_EQ(state.pitch, 0.2);
  EXPECT_EQ(state.roll, 0.3);
  const std::string path = dir_.File("back.bin");
  {
    engine::QFile out(path, Mode::kCreateWrite);
    v.WriteCameraRecord(out, 10.0);
    out.FlushAndClose();
  }
  // Writing the record back must give the stored bytes unchanged, so reader and writer agree on
  // every field.
  EXPECT_EQ(testsupport::TempDir::ReadAll(path), stored.data);
}

// The copy's view matrix must already reflect the copied camera, because ToCamera is used on it
// without an explicit invalidation.
TEST_F(CameraTest, CopyCameraToTakesTheCameraAndTheLights) {
  QView source(RECT{0, 0, 40, 40}), other(RECT{0, 0, 40, 40});
  source.SetDrawMode(6);
  source.SetTarget({1, 1, 1});
  source.SetAngles(0.2, 0.3, 0.4);
  source.SetDistance(17.0);
  view::LightSettings lights;
  source.GetLights(lights);
  lights.intensities[1] = 80.0;
  lights.ambient = 10.0;
  source.SetLights(&lights, false);
  source.CopyCameraTo(other);
  EXPECT_EQ(other.GetDrawMode(), 6);
  EXPECT_EQ(other.GetDistance(), 17.0);
  view::LightSettings copied;
  other.GetLights(copied);
  EXPECT_EQ(copied.intensities[1], 80.0);
  EXPECT_EQ(copied.ambient, 10.0);
  ExpectNear(ToCamera(other, {1, 1, 1}), {0, 0, 17}, 1e-12);
}

// Diffuse is 1.4 times and specular 2 times the intensity over 100. Light 0 at 35 gives 0.49 and
// 0.7, and light 1 at 50 gives 0.7 and 1.0. An ambient of 50 gives 50 / 130 + 0.26, about 0.645.
TEST_F(CameraTest, LightsReachTheRendererWithTheirIntensities) {
  QView v(RECT{0, 0, 40, 40});
  v.MakeCurrent(true);
  view::LightSettings lights;
  QView::GetDefaultLights(lights);
  EXPECT_EQ(lights.intensities[0], 35.0);
  EXPECT_EQ(lights.ambient, 50.0);
  lights.intensities[1] = 50.0;
  // The GL light state is read back right after this call, which is made with true while the
  // context is current.
  v.SetLights(&lights, true);
  float diffuse[4], specular[4], ambient[4];
  glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glGetLightfv(GL_LIGHT0, GL_SPECULAR, specular);
  EXPECT_NEAR(diffuse[0], 0.49, 1e-6);
  EXPECT_NEAR(specular[0], 0.7, 1e-6);
  glGetLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
  glGetLightfv(GL_LIGHT1, GL_SPECULAR, specular);
  EXPECT_NEAR(diffuse[1], 0.7, 1e-6);
  EXPECT_NEAR(specular[1], 1.0, 1e-6);
  glGetFloatv(GL_LIGHT_MODEL_AMBIENT, ambient);
  EXPECT_NEAR(ambient[2], 50.0 / 130.0 + 0.26, 1e-6);
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_EQ(v.GetAppliedAmbient(), 50.0);

  // Light 1's default shines along the x axis; camera-fixed lights ignore
  // the camera, scene-fixed ones turn with it.
  const PointRecord d = v.LightDirection(-view::kHalfPi, 0.0, 0.0);
  ExpectNear(d, {-1, 0, 0}, 1e-12);
  v.SetAngles(view::kHalfPi, 0.0, 0.0);
  lights.sceneFixed = 1;
  v.SetLights(&lights, false);
  ExpectNear(v.LightDirection(-view::kHalfPi, 0.0, 0.0), {0, 0, -1}, 1e-9);
  v.MakeCurrent(false);
}

// Starting from a zero zoom, ChangeZoom sets the zoom to 2 and keeps the distance. A zero depth
// unit must still produce a finite frustum.
TEST_F(CameraTest, DamagedCameraValuesStillGiveAProjection) {
  QView v(RECT{0, 0, 40, 40});
  v.SetZoomFactor(0.0);
  v.SetDistance(30.0);
  v.ChangeZoom(2.0);
  EXPECT_EQ(v.GetDistance(), 30.0);
  EXPECT_EQ(v.GetZoomFactor(), 2.0);
  v.MakeCurrent(true);
  v.SetDepthUnit(0.0);
  v.SetViewport(RECT{0, 0, 40, 40}, true);
  double projection[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  EXPECT_TRUE(std::isfinite(projection[10]));
  EXPECT_NE(projection[0], 1.0) << "a frustum was loaded";
  v.MakeCurrent(false);
}

// Preset 1 gives axis code 2, preset 2 gives 3 and preset 3 gives 1. A yaw of 0.001 exceeds pi /
// 10000, about 0.000314, and so gives -1, as does the perspective preset 0.
TEST_F(CameraTest, AxisViewsAreRecognisedFromTheAngles) {
  QView v(RECT{0, 0, 40, 40});
  v.SetViewPreset(1);
  EXPECT_EQ(v.GetAxisViewCode(), 2);
  v.SetViewPreset(2);
  EXPECT_EQ(v.GetAxisViewCode(), 3);
  v.SetViewPreset(3);
  EXPECT_EQ(v.GetAxisViewCode(), 1);
  v.SetAngles(0.001, 0.0, 0.0);
  EXPECT_EQ(v.GetAxisViewCode(), -1) << "beyond pi / 10000";
  v.SetViewPreset(0);
  EXPECT_EQ(v.GetAxisViewCode(), -1) << "perspective";
  EXPECT_FALSE(v.UpdateAxisViewFlag());
}

}  // namespace
