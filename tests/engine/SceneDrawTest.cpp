// The scene's drawing passes through a recording renderer: which objects
// each pass draws and with what colours, frame and matrices; the mirror
// pass putting everything back even when it fails; deferred faces drawn
// farthest first; overlay segments by overlay mode; the shadow ray cast.
#include <algorithm>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "engine/core/CrPrefs.h"
#include "engine/core/EngMath.h"
#include "engine/mesh/MShader.h"
#include "platform/gl/GlContext.h"

namespace {

using engine::MatrixRecord;
using engine::PointRecord;
using engine::PrefColour;
using testsupport::RecordingQImp;

// Layer 0 is the scene's first layer; Reset builds three layers and makes only layer 2 a mirror
// layer.
constexpr int kPlainLayer = 1;
constexpr int kMirrorLayer = 2;

// What a probe saw when it was drawn.
struct Visit {
  // The probe's id, so the visits of several probes can be told apart.
  int id;
  // The prefs' mirror pass at draw time: 0 for the normal image, 1 for the mirror image.
  int mirrorPass;
  PrefColour lineColour;
  int vertexDisplayMode;
  PointRecord eyeDirection;
  PointRecord frameEye;
  // Lets a test place the visit among the recorder's calls, for example before or after a pushed
  // reflection.
  std::size_t callsBefore;  // renderer calls logged before the visit
};

// An object that logs its drawing, can fail it in one pass, and gives one
// overlay segment (kind 99) at its origin and a box for box segments.
class Probe : public engine::MObject {
 public:
  Probe(std::vector<Visit>* log, int id) : log_(log), id_(id) {}
  // Every probe reports the same fixed bounds, which box segments are built from.
  void GetLocalBounds(engine::BoundsRecord& out) override { out = {1, 0, 0, 2, 1, 1, 0}; }
  void DrawBody(engine::QView* view, const engine::DrawRecord& frame) override {
    const engine::CrPrefs& prefs = *engine::EngContext().prefs;
    auto* fake = static_cast<testsupport::FakeQView*>(view);
    // The state is read from the shared prefs and the view while drawing, so the log shows what
    // each pass had set at that moment.
    log_->push_back({id_, prefs.mirrorPass, prefs.colours[engine::kColourLine], prefs.vertexDisplayMode,
                     view->GetEyeDirection(), frame.eye, fake->recorder.calls.size()});
    // failInPass of -1 matches neither pass 0 nor pass 1, so a probe fails only when a test sets
    // it.
    if (failInPass == prefs.mirrorPass) engine::EngRecordFailure(engine::kEngReasonOutOfMemory);
  }
  void CollectOverlaySegments(engine::LineSegArray& out, const MatrixRecord& parent, engine::QView*) override {
    MatrixRecord m;
    // The point (1.5, 0, 0) goes through the parent matrix times the probe's own, so under a
    // reflection it lands at negative x, which the overlay test counts as a mirrored outline.
    engine::MUtilMultiply(parent, matrix, m);
    PointRecord p;
    engine::MUtilTransformPoint(m, {1.5, 0, 0}, p);
    out.Add(engine::LineSegRecord{p, p, 99, 0});
  }
  int failInPass = -1;

 private:
  std::vector<Visit>* log_;
  int id_;
};

class SceneDrawTest : public scenetest::SceneTest {
 protected:
  // Reset runs before every test and again at the start of each table case, so cases never share a
  // scene, a log or recorded calls.
  void SetUp() override {
    SceneTest::SetUp();
    Reset();
  }
  // A new scene of three layers (the third a mirror layer) and a view with
  // nothing recorded; the floor grid is not shown (it draws with OpenGL).
  void Reset() {
    scene_ = std::make_unique<engine::MDocObj>();
    scene_->SetLayerCount(3);
    scene_->layers[kMirrorLayer].mirror = 1;
    visits_.clear();
    view_.recorder.Clear();
    view_.altFlags2.clear();
    view_.clearDeferredCalls = 0;
    view_.deferredList.clear();
    view_.faceOrderFlipped = false;
    view_.gridShown = false;
    view_.overlayMode = 0;
    view_.axisViewCode = -1;
    // A fixed eye direction that tests compare against after drawing to check the view is put
    // back.
    view_.eyeDirection = {0.6, 0.0, 0.8};
    // Clears any failure left by a previous case so FailState starts at 0.
    engine::EngContext().ClearFailure();
  }
  Probe* AddProbe(int id, int layer) {
    auto* probe = new Probe(&visits_, id);
    Add(*scene_, probe, layer);
    return probe;
  }
  // The scene's frame: eye at (3, 4, 10) looking at the origin.
  static engine::DrawRecord Frame() { return {{3, 4, 10}, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}}; }
  // Every draw in these tests uses Frame's eye at (3, 4, 10), so the mirrored frame eye should be
  // (-3, 4, 10).
  void Draw() { scene_->Draw(&view_, Frame()); }
  // The passes one probe was drawn in, in drawing order.
  std::vector<int> PassesOf(int id) const {
    std::vector<int> passes;
    for (const Visit& v : visits_)
      if (v.id == id) passes.push_back(v.mirrorPass);
    return passes;
  }
  RecordingQImp& Recorder() { return view_.recorder; }

  std::unique_ptr<engine::MDocObj> scene_;
  std::vector<Visit> visits_;
};

// A plain layer is drawn once, in pass 0 or, with face order flipped, in pass 1; a mirror layer is
// drawn in both passes either way, but only in pass 0 when not all is shown.
TEST_F(SceneDrawTest, EachObjectIsDrawnInThePassesItsLayerAndTheFaceOrderGive) {
  struct Case {
    const char* name;
    int layer;
    bool faceOrderFlipped;
    bool allShown;
    std::vector<int> passes;
  };
  const Case cases[] = {{"plain layer", kPlainLayer, false, true, {0}},
                        {"plain layer, face order flipped", kPlainLayer, true, true, {1}},
                        {"mirror layer", kMirrorLayer, false, true, {0, 1}},
                        {"mirror layer, face order flipped", kMirrorLayer, true, true, {0, 1}},
                        {"mirror layer, not all shown", kMirrorLayer, false, false, {0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    AddProbe(1, c.layer);
    view_.faceOrderFlipped = c.faceOrderFlipped;
    scene_->SetAllShown(c.allShown);
    Draw();
    EXPECT_EQ(FailState(), 0);
    EXPECT_EQ(PassesOf(1), c.passes);
  }
}

TEST_F(SceneDrawTest, TheMirrorImageIsReflectedAndDrawnInTheMirrorColour) {
  AddProbe(1, kMirrorLayer);
  // Set to 2 so the mirror pass's switch to 0 is visible and its restoration can be checked.
  prefs_.vertexDisplayMode = 2;
  const PrefColour lineColour = prefs_.colours[engine::kColourLine];
  const PrefColour mirrorColour = prefs_.colours[engine::kColourDimmed];
  Draw();
  ASSERT_EQ(visits_.size(), 2u);
  const Visit& normal = visits_[0];
  const Visit& mirrored = visits_[1];
  EXPECT_EQ(normal.lineColour, lineColour);
  EXPECT_EQ(normal.vertexDisplayMode, 2);
  EXPECT_EQ(mirrored.lineColour, mirrorColour);
  EXPECT_EQ(mirrored.vertexDisplayMode, 0) << "no vertex points on the mirror image";
  // The reflection negates x only: both the frame eye and the view's eye direction come back with
  // x negated and y and z kept.
  ExpectNear(mirrored.frameEye, -normal.frameEye.x, normal.frameEye.y, normal.frameEye.z);
  ExpectNear(mirrored.eyeDirection, -normal.eyeDirection.x, normal.eyeDirection.y, normal.eyeDirection.z);

  // The reflection is pushed onto the renderer's matrix before the mirror
  // image and popped after it.
  const RecordingQImp& r = Recorder();
  int push = -1, pop = -1;
  for (std::size_t i = 0; i < r.calls.size(); ++i) {
    // A MultMatrix whose first value is -1 is taken as the reflection; the last such call before
    // the mirrored visit is the push, and the first PopMatrix after it is the pop.
    if (r.calls[i].name == "MultMatrix" && r.calls[i].values[0] == -1 && i < mirrored.callsBefore) push = int(i);
    if (r.calls[i].name == "PopMatrix" && i >= mirrored.callsBefore && pop < 0) pop = int(i);
  }
  // The push must come after the normal image was drawn, so the normal image is not reflected.
  EXPECT_GE(push, int(normal.callsBefore));
  EXPECT_GE(pop, int(mirrored.callsBefore));
  EXPECT_EQ(r.Count("PushMatrix"), r.Count("PopMatrix"));

  // Everything is put back.
  EXPECT_EQ(prefs_.colours[engine::kColourLine], lineColour);
  EXPECT_EQ(prefs_.vertexDisplayMode, 2);
  EXPECT_EQ(prefs_.mirrorPass, 0);
  ExpectNear(view_.eyeDirection, 0.6, 0.0, 0.8);
}

TEST_F(SceneDrawTest, TheGridIsDrawnInTheNormalPassOnlyWhateverItsLayer) {
  // A current 8-by-8 context is needed before the grid can draw.
  platform::GlContext context;  // the grid draws its lines with OpenGL
  ASSERT_TRUE(context.Create(8, 8, nullptr) && context.MakeCurrent());
  view_.gridShown = true;
  scene_->layers[0].visible = 0;
  // Probe 1 never draws, so visits_[0] and visits_[1] below are probe 2's two passes, and their
  // call counts split the log into the normal and mirror images.
  AddProbe(1, 0);            // on the hidden layer: not drawn
  AddProbe(2, kMirrorLayer);  // marks the mirror pass
  Draw();
  EXPECT_TRUE(PassesOf(1).empty());
  ASSERT_EQ(PassesOf(2), (std::vector<int>{0, 1}));
  const std::size_t firstProbe = visits_[0].callsBefore, mirrorProbe = visits_[1].callsBefore;
  // The grid begins its drawing by asking for drawing mode 5.
  const RecordingQImp& r = Recorder();
  int grids = 0, mirroredGrids = 0;
  for (std::size_t i = 0; i < r.calls.size(); ++i) {
    // Only SetDrawingMode(5) calls are counted; one before the first probe means the grid drew
    // once in the normal pass, and none between the two probe visits means it was not drawn again
    // in the mirror pass.
    if (r.calls[i].name != "SetDrawingMode" || r.calls[i].values[0] != 5) continue;
    if (i < firstProbe) ++grids;
    if (i >= firstProbe && i < mirrorProbe) ++mirroredGrids;
  }
  EXPECT_EQ(grids, 1);
  EXPECT_EQ(mirroredGrids, 0);
  platform::GlContext::ReleaseCurrent();
}

TEST_F(SceneDrawTest, LockedLayersAreDimmedAndSingleMeshModeDrawsInTheHighlightColour) {
  // A colour no other slot uses, so its appearance proves single-mesh mode chose this slot.
  prefs_.colours[engine::kColourMirrorCopy] = {1, 2, 3};
  scene_->layers[kPlainLayer].editable = 0;
  AddProbe(1, kPlainLayer);
  AddProbe(2, 0);
  Draw();
  ASSERT_EQ(visits_.size(), 2u);
  // Probes draw in child order, so visits_[0] is the probe on the locked layer, which gets the
  // dimmed colour and no vertex points.
  EXPECT_EQ(visits_[0].lineColour, prefs_.colours[engine::kColourDimmed]) << "locked: dimmed";
  EXPECT_EQ(visits_[0].vertexDisplayMode, 0);
  EXPECT_EQ(visits_[1].lineColour, prefs_.colours[engine::kColourLine]);
  // altFlags2 gains one entry per Draw: 0 here, then 1 once single-mesh mode is on.
  EXPECT_EQ(view_.altFlags2, (std::vector<int>{0}));

  visits_.clear();
  scene_->SetSingleMeshMode(true);
  const PrefColour lineColour = prefs_.colours[engine::kColourLine];
  Draw();
  ASSERT_EQ(visits_.size(), 2u);
  // Probe 2 on the editable layer 0 is drawn in the highlight colour, while the line colour in
  // prefs is put back afterwards.
  EXPECT_EQ(visits_[1].lineColour, (PrefColour{1, 2, 3}));
  EXPECT_EQ(view_.altFlags2, (std::vector<int>{0, 1}));
  EXPECT_EQ(prefs_.colours[engine::kColourLine], lineColour);
}

TEST_F(SceneDrawTest, AFailedPassLeavesNoMatrixPushedAndPutsEverythingBack) {
  // Failing in either pass must still balance pushes and pops, restore the line colour, mirror
  // pass and eye direction, and clear the deferred list exactly once.
  for (int failing : {0, 1}) {
    SCOPED_TRACE(failing == 0 ? "normal pass" : "mirror pass");
    Reset();
    const PrefColour lineColour = prefs_.colours[engine::kColourLine];
    AddProbe(1, kMirrorLayer)->failInPass = failing;
    Draw();
    EXPECT_EQ(FailState(), engine::kEngFailFailed);
    EXPECT_EQ(Recorder().Count("PushMatrix"), Recorder().Count("PopMatrix"));
    EXPECT_EQ(prefs_.colours[engine::kColourLine], lineColour);
    EXPECT_EQ(prefs_.mirrorPass, 0);
    ExpectNear(view_.eyeDirection, 0.6, 0.0, 0.8);
    EXPECT_EQ(view_.clearDeferredCalls, 1) << "no deferred pass after a failure";
  }
}

// ---- deferred faces --------------------------------------------------------------

class DeferredFaceTest : public SceneDrawTest {
 protected:
  // A half-transparent triangle placed at (x, y, z).
  engine::MMeshObj* AddGlass(double x, double y, double z, int layer = kPlainLayer) {
    // The fixture's shader opacity is halved, so its faces go to the deferred list instead of
    // being drawn at once.
    meshkit::MeshFixture f = meshkit::MakeQuadPair(false);
    f.shader->opacity = 0.5;
    engine::MMeshObj* mesh = Place(std::move(f), x, y, z);
    Add(*scene_, mesh, layer);
    return mesh;
  }
  // The translation of the matrix each deferred face was drawn with, in
  // drawing order (one per triangle). The deferred pass begins with the
  // frame's last shade model.
  std::vector<PointRecord> DrawnAt() const {
    const auto& calls = view_.recorder.calls;
    // Scans back to the last SetShadeModel call, so only the deferred pass's calls are read.
    std::size_t start = calls.size();
    while (start > 0 && calls[start - 1].name != "SetShadeModel") --start;
    std::vector<PointRecord> at;
    PointRecord current{0, 0, 0};
    for (std::size_t i = start; i < calls.size(); ++i) {
      // Values 12 to 14 are read as the translation of the matrix; each DrawTriangleNormals after
      // it is recorded at that spot.
      if (calls[i].name == "MultMatrix") current = {calls[i].values[12], calls[i].values[13], calls[i].values[14]};
      if (calls[i].name == "DrawTriangleNormals") at.push_back(current);
    }
    return at;
  }
};

TEST_F(DeferredFaceTest, TransparentFacesAreDrawnFarthestFirst) {
  // The eye looks down -z from the origin: depth grows with -z.
  AddGlass(0, 0, -3);
  AddGlass(0, 0, -7);
  AddGlass(5, 0, -3);  // the same depth as the first: stays after it
  scene_->Draw(&view_, {{0, 0, 0}, {0, 0, -1}, {0, 0, 0}, {0, 1, 0}});
  ASSERT_EQ(FailState(), 0);
  const std::vector<PointRecord> at = DrawnAt();
  // Three meshes of two triangles each give 6 draws: both at z -7, then the two z -3 meshes in the
  // order they were added, so equal depths keep their insertion order.
  ASSERT_EQ(at.size(), 6u);
  const double expectedZ[6] = {-7, -7, -3, -3, -3, -3};
  const double expectedX[6] = {0, 0, 0, 0, 5, 5};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(at[i].z, expectedZ[i]) << i;
    EXPECT_EQ(at[i].x, expectedX[i]) << i;
  }
  EXPECT_TRUE(view_.deferredList.empty()) << "the list is emptied after drawing";
  EXPECT_EQ(Recorder().Count("PushMatrix"), Recorder().Count("PopMatrix"));
}

TEST_F(DeferredFaceTest, AMirrorLayersFacesAreDrawnForBothImages) {
  // On a mirror layer the glass's two triangles are deferred for both images, 4 in all, and the
  // mirrored two are drawn at x -2.
  AddGlass(2, 0, -3, kMirrorLayer);
  scene_->Draw(&view_, {{0, 0, 0}, {0, 0, -1}, {0, 0, 0}, {0, 1, 0}});
  ASSERT_EQ(FailState(), 0);
  const std::vector<PointRecord> at = DrawnAt();
  ASSERT_EQ(at.size(), 4u);
  int mirrored = 0;
  for (const PointRecord& p : at) mirrored += p.x == -2 ? 1 : 0;
  EXPECT_EQ(mirrored, 2) << "two triangles through the reflected matrix";
}

// For each failing allocation in a draw with deferred faces: the reason must be out of memory,
// pushes and pops must balance, and the mirror pass and eye direction must be back as Reset left
// them.
TEST_F(DeferredFaceTest, RunningOutOfMemoryLeavesTheRendererAndViewAsTheyWere) {
  AddGlass(0, 0, -3);
  AddGlass(0, 0, -7);
  const int needed = meshkit::ForEachAllocationFailure(
      [&] {
        // The recorder is cleared at the start of each run, so the push and pop counts belong to
        // that run alone.
        Recorder().Clear();
        scene_->Draw(&view_, {{0, 0, 0}, {0, 0, -1}, {0, 0, 0}, {0, 1, 0}});
      },
      [&](int nth) {
        EXPECT_EQ(FailReason(), engine::kEngReasonOutOfMemory) << nth;
        EXPECT_EQ(Recorder().Count("PushMatrix"), Recorder().Count("PopMatrix")) << nth;
        EXPECT_EQ(prefs_.mirrorPass, 0) << nth;
        ExpectNear(view_.eyeDirection, 0.6, 0.0, 0.8);
      });
  EXPECT_GT(needed, 0);
}

// ---- overlay segments -------------------------------------------------------------

TEST_F(SceneDrawTest, OverlaySegmentsFollowTheOverlayModeAndMirrorLayers) {
  struct Case {
    const char* name;
    int mode;
    int axisCode;
    int boxEdges, outlines, mirroredOutlines;
  };
  // Child 1 on the mirror layer and selected, child 2 plain and not.
  const Case cases[] = {{"mode 0: every outline, no boxes", 0, -1, 0, 2, 0},
                        {"mode 3: the same", 3, -1, 0, 2, 0},
                        {"mode 2: the selected one and its mirror image", 2, -1, 24, 2, 1},
                        {"mode 2 along the x axis: no mirror image", 2, 1, 12, 1, 0},
                        {"mode 5: nothing collected", 5, -1, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    AddProbe(1, kMirrorLayer)->Select(true);
    AddProbe(2, kPlainLayer);
    view_.overlayMode = c.mode;
    view_.axisViewCode = c.axisCode;
    engine::LineSegArray segments;
    MatrixRecord identity;
    engine::MUtilIdentity(identity);
    // Collection starts from the identity, so any negative-x outline comes from the mirror layer's
    // reflection alone.
    scene_->CollectOverlaySegments(segments, identity, &view_);
    int boxEdges = 0, outlines = 0, mirrored = 0;
    for (int i = 0; i < segments.count; ++i) {
      boxEdges += segments[i].kind == 6;
      outlines += segments[i].kind == 99;
      mirrored += segments[i].kind == 99 && segments[i].from.x < 0;
    }
    EXPECT_EQ(boxEdges, c.boxEdges);
    EXPECT_EQ(outlines, c.outlines);
    EXPECT_EQ(mirrored, c.mirroredOutlines);
  }
}

TEST_F(SceneDrawTest, TheAxisMarkIsSixSegmentsEightyPixelsLong) {
  prefs_.worldAxisMark = 1;
  view_.overlayMode = 5;
  view_.worldPerPixel = 0.25;
  // 80 pixels of 0.25 units is 20, doubled by the sampling factor to 40.
  view_.samplingFactor = 2;  // 80 pixels of 0.25, twice: 40 units
  engine::LineSegArray segments;
  MatrixRecord m = objecttest::Translation(1, 0, 0);
  scene_->CollectOverlaySegments(segments, m, &view_);
  ASSERT_EQ(segments.count, 6);
  // Two segments per axis, x first: the even one runs from 0 to 40 and the odd one continues from
  // 40 to 48 along the same axis.
  const int kinds[6] = {24, 27, 25, 28, 26, 29};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(segments[i].kind, kinds[i]);
    const int axis = i / 2;
    const double from = i % 2 == 0 ? 0 : 40, to = i % 2 == 0 ? 40 : 48;
    // 1 is taken off x to undo the (1, 0, 0) translation passed as the parent matrix.
    const double f[3] = {segments[i].from.x - 1, segments[i].from.y, segments[i].from.z};
    const double t[3] = {segments[i].to.x - 1, segments[i].to.y, segments[i].to.z};
    EXPECT_NEAR(f[axis], from, 1e-12);
    EXPECT_NEAR(t[axis], to, 1e-12);
  }
  // At the selection without any selected vertex: nothing.
  prefs_.worldAxisMark = 0;
  // With the mark set to follow the selection and no vertex selected, nothing is collected; the
  // global is reset right after so later tests are unaffected.
  engine::EngGlobalM().axisMarkAtSelection = 1;
  segments.RemoveAll();
  scene_->CollectOverlaySegments(segments, m, &view_);
  engine::EngGlobalM().axisMarkAtSelection = 0;
  EXPECT_EQ(segments.count, 0);
}

// ---- shadows on other objects -------------------------------------------------------

TEST_F(SceneDrawTest, TheShadowRayFindsTheNearestReceiverOnAnEditableLayer) {
  // Each receiver is a quad pair at height z that takes shadows.
  auto receiver = [&](double z, int layer) {
    engine::MMeshObj* mesh = Place(meshkit::MakeQuadPair(), 0, 0, z);
    mesh->shadowInfo.shadowMode = engine::kShadowReceives;
    Add(*scene_, mesh, layer);
  };
  receiver(0, kPlainLayer);
  receiver(2, kPlainLayer);
  PointRecord normal, point;
  // From z 5 straight down, the quad at z 2 is met before the one at z 0; the hit is lifted 0.25
  // back towards the start, to z 2.25, with normal +z.
  ASSERT_TRUE(scene_->RayCastObjects({0.6, 0.3, 5}, {0, 0, -1}, normal, point, 0.25));
  ExpectNear(point, 0.6, 0.3, 2.25);  // lifted towards the ray's start
  ExpectNear(normal, 0, 0, 1);
  // Starting at z 1 passes the z 2 quad, so the z 0 quad is hit and lifted to 0.25.
  ASSERT_TRUE(scene_->RayCastObjects({0.6, 0.3, 1}, {0, 0, -1}, normal, point, 0.25));
  ExpectNear(point, 0.6, 0.3, 0.25);

  scene_->layers[kPlainLayer].editable = 0;  // a locked layer receives nothing
  // Both receivers are on the now locked layer, so the ray finds nothing and records no failure.
  EXPECT_FALSE(scene_->RayCastObjects({0.6, 0.3, 5}, {0, 0, -1}, normal, point, 0.25));
  EXPECT_EQ(FailState(), 0);
}

}  // namespace
