// Mesh drawing through the render interface: which passes run for each view
// setting and in which order, how faces reach the renderer, the line passes,
// section lines, overlay segments and line classes.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "engine/core/MGroupObj.h"
#include "engine/mesh/MeshDrawing.h"
#include "meshkit/MeshTestSupport.h"

namespace {

using engine::PointRecord;
using meshkit::MeshFixture;
using testsupport::RecordingQImp;

// Fixture for drawing tests. Each helper works on view_, whose recorder logs every renderer call
// by name and values. DrawBody, Record and Passes together turn one body draw into a short string
// of pass markers that tests compare.
class MeshDrawTest : public meshkit::MeshTest {
 protected:
  // Puts the recorder on the OpenGL renderer kind before each test. The pass table still overrides
  // it case by case through rendererKind.
  void SetUp() override {
    MeshTest::SetUp();
    view_.recorder.rendererKind = engine::kRendererOpenGL;
  }
  // Draws the mesh's body with a view frame looking down -z from z = 5.
  void DrawBody(engine::MMeshObj& mesh) {
    // Clears the recorder first, so Passes, Count and Find see only this draw's calls and not
    // those of an earlier draw in the same test.
    view_.recorder.Clear();
    mesh.DrawBody(&view_, Record());
  }
  // Eye at z = 5 above (0.5, 0.5, 0). In the section test the last two points serve as origin and
  // step, giving planes 0.25 apart along y from y = 0.
  static engine::DrawRecord Record() { return {{0.5, 0.5, 5}, {0.5, 0.5, 0}, {0, 0, 0}, {0, 0.25, 0}}; }
  // The calls that tell the passes apart, consecutive repeats folded.
  std::string Passes() const {
    // Only these calls mark a pass. Material, colour and width calls are skipped, so they never
    // split or add to the string.
    static const std::set<std::string> kMarkers = {
        "BeginMesh",    "SetFacePass",     "SetShadeModel", "FillToneBands", "DrawTriangleNormals",
        "DrawQuadNormals", "DrawLineStrip", "DrawLine",      "DrawQuad",      "SetPolygonOffset",
        "SetToneParameters"};
    std::string out;
    std::string last;
    // Skipped calls don't reset last. So twelve DrawTriangleNormals calls with other calls between
    // them still fold into a single token.
    for (const auto& call : view_.recorder.calls) {
      if (kMarkers.count(call.name) == 0) continue;
      std::string item = call.name;
      // Keeps the first argument of the three mode-setting calls. Without it, SetShadeModel(0) and
      // SetShadeModel(1) would look the same, and the flat and smooth cases could not be told
      // apart.
      if (call.name == "SetShadeModel" || call.name == "SetFacePass" || call.name == "SetPolygonOffset")
        item += "(" + std::to_string(int(call.values[0])) + ")";
      // Folding compares the whole token, argument included. So SetPolygonOffset(0) followed by
      // SetPolygonOffset(1) stays as two tokens, while repeats of one draw call become one.
      if (item == last) continue;
      out += (out.empty() ? "" : " ") + item;
      last = item;
    }
    return out;
  }
};

// ---- the pass table --------------------------------------------------------------

TEST_F(MeshDrawTest, PassesFollowTheViewSettings) {
  // One row of the table: the view and preference settings for one draw, and the folded pass
  // string it must give. An empty string means no marker call at all.
  struct Case {
    const char* what;
    int rendererKind, drawMode, quick, faceStyle, lineStyle, lineDisplayMode;
    bool slow, sections;
    const char* passes;
  };
  // Only the last row uses renderer kind 1. There the faces are bracketed by BeginMesh and
  // SetFacePass(1)…SetFacePass(0), and that happens even though it is a slow frame with quick
  // level 3.
  const Case cases[] = {
      {"shaded: smooth triangles, then chained strips", 0, 2, 0, 1, 1, 1, false, false,
       "SetShadeModel(1) DrawTriangleNormals DrawLineStrip"},
      {"flat: one quadrilateral per quad", 0, 4, 0, 1, 1, 1, false, false, "SetShadeModel(0) DrawQuadNormals DrawLineStrip"},
      {"plain line display", 0, 2, 0, 1, 1, 0, false, false, "SetShadeModel(1) DrawTriangleNormals DrawLine"},
      {"section lines after the faces", 0, 4, 0, 1, 1, 1, false, true,
       "SetShadeModel(0) DrawQuadNormals DrawLine DrawLineStrip"},
      {"mode 0 draws no faces", 0, 0, 0, 1, 1, 1, false, false, "DrawLineStrip"},
      {"quick-draw levels 1 to 3 draw nothing", 0, 2, 2, 1, 1, 1, false, false, ""},
      {"quick-draw level 4: lines by class", 0, 2, 4, 1, 1, 1, false, false, "DrawLine"},
      {"a slow frame: strips only", 0, 2, 0, 1, 1, 1, true, false, "DrawLineStrip"},
      {"page style, plain faces and ribbons", 0, 6, 0, 1, 1, 1, false, false,
       "SetShadeModel(1) DrawTriangleNormals SetPolygonOffset(0) DrawQuad SetPolygonOffset(1)"},
      {"page style 5: flat faces", 0, 6, 0, 5, 1, 1, false, false,
       "SetShadeModel(0) DrawQuadNormals SetPolygonOffset(0) DrawQuad SetPolygonOffset(1)"},
      {"page style, toned faces", 0, 6, 0, 2, 1, 1, false, false,
       "SetToneParameters SetShadeModel(0) FillToneBands SetPolygonOffset(0) DrawQuad SetPolygonOffset(1)"},
      {"page style, plain lines", 0, 6, 0, 0, 6, 1, false, false, "DrawLine"},
      {"page style without faces or lines", 0, 6, 0, 0, 0, 1, false, false, ""},
      {"export path brackets the faces", 1, 2, 3, 1, 1, 1, true, false,
       "BeginMesh SetFacePass(1) SetShadeModel(1) DrawTriangleNormals SetFacePass(0) DrawLineStrip"},
  };
  // One cube serves every row. Each row therefore sets every field, including those it does not
  // vary, so that no setting carries over from the row before.
  MeshFixture f = meshkit::MakeCube(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view_.recorder.rendererKind = c.rendererKind;
    view_.drawMode = c.drawMode;
    view_.quickDrawLevel = c.quick;
    view_.pageFaceStyle = c.faceStyle;
    view_.pageLineStyle = c.lineStyle;
    view_.renderSlow = c.slow;
    view_.outlineShown = c.sections;
    prefs_.lineDisplayMode = c.lineDisplayMode;
    DrawBody(*f);
    EXPECT_EQ(Passes(), c.passes);
    // After every row, FailState must be back at 0, whichever passes ran.
    EXPECT_EQ(FailState(), 0);
  }
}

// Page style 2 with line style 0 runs only the toned face pass. Its trailing calls show how that
// pass puts the renderer back.
TEST_F(MeshDrawTest, FacePassRestoresTheRendererState) {
  MeshFixture f = meshkit::MakeCube(true);
  view_.drawMode = 6;
  view_.pageFaceStyle = 2;
  view_.pageLineStyle = 0;
  DrawBody(*f);
  const auto names = view_.recorder.Names();
  ASSERT_GE(names.size(), 4u);
  // Toned: lighting off before the faces, back on after; texturing and
  // culling off at the end.
  EXPECT_EQ(names[names.size() - 3], "EnableTexture");
  EXPECT_EQ(names[names.size() - 2], "LightingOn");
  EXPECT_EQ(names.back(), "SetCullMode");
  EXPECT_EQ(view_.recorder.calls.back().values[0], 0);
  // Twelve, the same number as the cube's triangles that the smooth transparent draw defers below.
  // So the count is one FillToneBands call per triangle.
  EXPECT_EQ(view_.recorder.Count("FillToneBands"), 12);
  EXPECT_EQ(view_.cullModesApplied, std::vector<bool>{false});
}

// With shadowMode 2 and shadowOnly 1, modes 3 and 6 allow at most one recorded call, so no face or
// line pass runs.
TEST_F(MeshDrawTest, ShadowOnlyMeshesAreLeftOutInModesThreeAndSix) {
  MeshFixture f = meshkit::MakeCube(true);
  f->shadowInfo.shadowMode = 2;
  f->shadowInfo.shadowOnly = 1;
  for (int mode : {3, 6}) {
    view_.drawMode = mode;
    DrawBody(*f);
    EXPECT_TRUE(view_.recorder.calls.size() <= 1u) << view_.recorder.ToString();
  }
}

// ---- faces --------------------------------------------------------------------

TEST_F(MeshDrawTest, TransparentFacesGoToTheDeferredListAQuadOnce) {
  MeshFixture f = meshkit::MakeCube(true);
  // Opacity 0.5 sends faces to view_.deferred instead of to the renderer.
  f.shader->opacity = 0.5;
  view_.drawMode = 4;  // flat
  DrawBody(*f);
  EXPECT_EQ(view_.deferred.size(), 6u);
  EXPECT_EQ(view_.recorder.Count("DrawQuadNormals"), 0);
  // DrawBody clears only the recorder, not the deferred list. Without this clear, the smooth count
  // would be 6 + 12 = 18.
  view_.deferred.clear();
  view_.drawMode = 2;  // smooth: each triangle
  DrawBody(*f);
  EXPECT_EQ(view_.deferred.size(), 12u);
  for (const auto& d : view_.deferred) {
    // Each deferred entry must point back at this mesh and name its face.
    EXPECT_EQ(d.object, f.mesh.get());
    EXPECT_NE(d.face, nullptr);
  }
}

// The quad pair lies in z = 0, so each normal is ±z. values[5] is the first corner's normal z,
// because the point (3 values) comes before the normal (3 values).
TEST_F(MeshDrawTest, ReversedFaceOrderNegatesTheNormals) {
  MeshFixture f = meshkit::MakeQuadPair(false);
  for (bool flipped : {false, true}) {
    view_.faceOrderFlipped = flipped;
    DrawBody(*f);
    const auto* triangle = view_.recorder.Find("DrawTriangleNormals");
    ASSERT_NE(triangle, nullptr);
    EXPECT_EQ(triangle->values[5], flipped ? -1.0 : 1.0);  // the first corner's normal z
  }
}

TEST_F(MeshDrawTest, TextureCoordinatesReachTheRendererWithOneAddedToV) {
  MeshFixture f = meshkit::MakeQuadPair(true);
  meshkit::GiveTexture(f);
  view_.drawMode = 4;
  DrawBody(*f);
  const auto* quad = view_.recorder.Find("DrawQuadTextured");
  ASSERT_NE(quad, nullptr);
  // Each corner: point (3), normal (3), texture (2); u = x and v = y + 1.
  for (int k = 0; k < 4; ++k) {
    // Eight values per corner, so corner k starts at 8k: a point at (1, 0) must carry texture (1,
    // 1).
    const double* corner = &quad->values[8 * k];
    EXPECT_DOUBLE_EQ(corner[6], corner[0]);
    EXPECT_DOUBLE_EQ(corner[7], corner[1] + 1.0);
  }
  // Find gives the first such call. SetMaterial's third value must be 1 for a textured mesh, and
  // EnableTexture's first value must be 1.
  EXPECT_EQ(view_.recorder.Find("SetMaterial")->values[2], 1.0);  // textured
  EXPECT_EQ(view_.recorder.Find("EnableTexture")->values[0], 1.0);
}

// ---- lines ---------------------------------------------------------------------

TEST_F(MeshDrawTest, WidthZeroLinesAreDrawnOnlyAsThinLines) {
  MeshFixture f = meshkit::MakeQuadPair(false);
  // Line display mode 0 is the plain DrawLine pass of the table. Clearing the width bits leaves
  // every line at width zero.
  prefs_.lineDisplayMode = 0;
  for (engine::MLine* line : f->lines) line->flags &= ~engine::kLineWidthMask;
  DrawBody(*f);
  EXPECT_EQ(view_.recorder.Count("DrawLine"), 0);
  view_.thinLines = true;
  DrawBody(*f);
  // With thinLines, all five lines of the quad pair are drawn, and any SetLineWidth call must ask
  // for width 1.
  EXPECT_EQ(view_.recorder.Count("DrawLine"), 5);
  for (const auto& call : view_.recorder.calls)
    if (call.name == "SetLineWidth") {
      EXPECT_EQ(call.values[0], 1.0);
    }
}

TEST_F(MeshDrawTest, ChainedLinesDrawSpecialLinesAloneAndTheRestAsStrips) {
  MeshFixture f = meshkit::MakeGrid(2, 1);
  f.Line(1, 4)->flags |= engine::kLineSharp;
  view_.drawMode = 0;
  DrawBody(*f);
  EXPECT_EQ(view_.recorder.Count("DrawLine"), 1);
  // Every other line is in some strip exactly once: 9 lines in all.
  int segments = 0;
  for (const auto& call : view_.recorder.calls)
    if (call.name == "DrawLineStrip") segments += int(call.values[0]) - 1;
  EXPECT_EQ(segments, 8);
}

TEST_F(MeshDrawTest, CurvesAreUniformCubicBSplines) {
  MeshFixture f = meshkit::MakeQuadPair(false);
  const PointRecord control[4] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}};
  view_.recorder.Clear();
  f->DrawCurveLine(&view_, f.Line(0, 1), control);
  // Eight DrawLine calls must make up one curve.
  ASSERT_EQ(view_.recorder.Count("DrawLine"), 8);
  const auto* first = view_.recorder.Find("DrawLine");
  // t = 0: (P0 + 4 P1 + P2) / 6.
  EXPECT_NEAR(first->values[0], (0 + 4 * 1 + 2) / 6.0, 1e-6);
  EXPECT_NEAR(first->values[1], (0 + 0 + 1) / 6.0, 1e-6);
  // The start is P0 itself when P0 and P1 coincide.
  const PointRecord clamped[4] = {{0, 0, 0}, {0, 0, 0}, {2, 1, 0}, {3, 1, 0}};
  view_.recorder.Clear();
  f->DrawCurveLine(&view_, f.Line(0, 1), clamped);
  // With P0 = P1 the same formula would give x = (0 + 0 + 2) / 6 = 1/3. The expected 0 shows that
  // this case starts exactly at P0.
  EXPECT_EQ(view_.recorder.Find("DrawLine")->values[0], 0.0);
}

TEST_F(MeshDrawTest, SectionLinesCutEveryFaceAtEachStep) {
  MeshFixture f = meshkit::MakeQuadPair(false);  // the unit square in z = 0
  view_.recorder.Clear();
  f->DrawSectionLines(&view_, Record());  // planes y = 0, 0.25, 0.5, 0.75
  // Each plane crosses both triangles (y = 1 ends the spans).
  EXPECT_EQ(view_.recorder.Count("DrawLine"), 8);
  // The first SetColorVec call must carry exactly these three values.
  EXPECT_EQ(view_.recorder.Find("SetColorVec")->values, (std::vector<double>{0.25, 0.5, 0.75}));
  // A step of no length draws nothing (and does not divide by it).
  engine::DrawRecord still = Record();
  // Step equal to origin makes a zero-length step. The test only checks that no line is drawn.
  still.sectionStep = still.sectionOrigin;
  view_.recorder.Clear();
  f->DrawSectionLines(&view_, still);
  EXPECT_EQ(view_.recorder.Count("DrawLine"), 0);
  // A tiny step is held to the cap per face.
  engine::DrawRecord fine = Record();
  fine.sectionStep = {0, 1e-7, 0};
  view_.recorder.Clear();
  f->DrawSectionLines(&view_, fine);
  // A step of 1e-7 over a unit square would mean about ten million planes. Instead each of the two
  // faces is held to kMaxSectionsPerFace lines.
  EXPECT_EQ(view_.recorder.Count("DrawLine"), 2 * engine::kMaxSectionsPerFace);
}

TEST_F(MeshDrawTest, VertexPointsFollowTheDisplayMode) {
  MeshFixture f = meshkit::MakeQuadPair(false);
  // Two extra vertices joined by a line with no faces. The quad pair's own four vertices are v[0]
  // to v[3].
  f.Vertex(5, 5, 0);
  f.Vertex(6, 5, 0);
  f->AddLine(f.v[4], f.v[5], nullptr, nullptr, nullptr, nullptr);  // a free line
  for (int mode : {1, 2, 3}) {
    prefs_.vertexDisplayMode = mode;
    view_.pointMarkers.clear();
    f->DrawVertexPoints(&view_, Record());
    // Mode 1 marks no vertex, mode 2 marks two, and mode 3 marks all six.
    EXPECT_EQ(view_.pointMarkers.size(), mode == 1 ? 0u : (mode == 2 ? 2u : 6u)) << mode;
  }
}

// ---- overlays ------------------------------------------------------------------

TEST_F(MeshDrawTest, LineSegmentsAreThinnedBeyondAThousandKeepingBorders) {
  // A 30 by 30 grid with diagonals has 30·31·2 + 900 = 2760 lines, which is well over a thousand.
  MeshFixture f = meshkit::MakeGrid(30, 30);
  engine::LineSegArray out;
  const engine::MatrixRecord identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 0};
  f->CollectLineSegments(out, identity, &view_);
  int border = 0, total = 0;
  for (engine::MLine* line : f->lines) {
    ++total;
    border += (line->forwardFace == nullptr || line->backwardFace == nullptr) ? 1 : 0;
  }
  EXPECT_LT(out.count, total);
  EXPECT_GT(out.count, 1000);
  int keptBorders = 0;
  for (int i = 0; i < out.count; ++i) {
    const auto& s = out[i];
    // A border segment lies on x = 0, x = 30, y = 0 or y = 30 along that same axis. Each of the
    // grid's 120 border lines must survive thinning.
    const bool onBorder = (s.from.x == s.to.x && (s.from.x == 0 || s.from.x == 30)) ||
                          (s.from.y == s.to.y && (s.from.y == 0 || s.from.y == 30));
    keptBorders += onBorder ? 1 : 0;
    // Every collected segment must carry kind 5.
    EXPECT_EQ(s.kind, 5);
  }
  EXPECT_EQ(keptBorders, border);
}

TEST_F(MeshDrawTest, SelectedLinesAreSilhouetteSegmentsByTheirFaces) {
  MeshFixture f = meshkit::MakeQuadPair(false);
  // One border line, the inner diagonal and vertex 3 are selected. Together they must yield
  // exactly three segments.
  f.Line(0, 1)->flags |= engine::kLineSelected;
  f.Line(0, 2)->flags |= engine::kLineSelected;
  f.v[3]->flags |= engine::kVertexSelected;
  engine::LineSegArray out;
  const engine::MatrixRecord identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 0};
  f->CollectSilhouetteSegments(out, identity, &view_);
  ASSERT_EQ(out.count, 3);
  std::multiset<int> kinds;
  for (int i = 0; i < out.count; ++i) kinds.insert(out[i].kind);
  // Facing faces (counter-clockwise with y up, so turned on a y-down
  // screen): the border line and the inner line both meet a turned face.
  EXPECT_EQ(kinds.count(2), 1u);
  EXPECT_EQ(kinds.count(0) + kinds.count(1), 2u);
}

// ---- the frame's face normals ------------------------------------------------------

// The face pass works out each face's normal once a frame into a block kept
// for the next: after a smaller or a larger mesh had the block, each is the
// face's own normal bit for bit, in list order.
TEST_F(MeshDrawTest, FrameNormalsAreEachFacesOwnAfterSmallerAndLargerMeshes) {
  MeshFixture tetra = meshkit::MakeTetra();
  // The sizes vary so that the shared block is reused after both a larger and a smaller mesh.
  MeshFixture sphere = meshkit::MakeSphere(48, 24);
  MeshFixture grid = meshkit::MakeGrid(40, 40);
  const struct {
    const char* what;
    engine::MMeshObj* mesh;
  } cases[] = {
      {"four faces", tetra.mesh.get()},          {"a sphere after them", sphere.mesh.get()},
      {"four faces after the sphere", tetra.mesh.get()}, {"a larger grid", grid.mesh.get()},
      {"the sphere again", sphere.mesh.get()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The scope is held around both MeshMakeFrameNormals and MeshFrameNormalsMade. The second call
    // must give back the same pointer, with a count equal to the face list length.
    const engine::MeshFrameNormalsScope scope(c.mesh);
    const PointRecord* normals = engine::MeshMakeFrameNormals(c.mesh);
    ASSERT_NE(normals, nullptr);
    std::size_t count = 0;
    EXPECT_EQ(engine::MeshFrameNormalsMade(c.mesh, &count), normals);
    ASSERT_EQ(count, static_cast<std::size_t>(c.mesh->GetFaceList().Length()));
    std::size_t place = 0;
    for (engine::MFace* face : c.mesh->GetFaceList()) {
      const PointRecord own = face->GetNormal();
      // memcmp demands bit-for-bit equality, so even a last-bit rounding difference from a stale
      // or recomputed entry would fail.
      EXPECT_EQ(std::memcmp(&normals[place], &own, sizeof own), 0) << "face " << place;
      ++place;
    }
  }
}

// ---- bounds ----------------------------------------------------------------------

TEST_F(MeshDrawTest, LocalBoundsFollowTheVertices) {
  MeshFixture f = meshkit::MakeCube(false);
  engine::BoundsRecord box;
  f->GetLocalBounds(box);
  EXPECT_EQ(box.empty, 0);
  EXPECT_EQ(box.minX, 0.0);
  EXPECT_EQ(box.maxZ, 1.0);
  // The unit cube's bounds run from 0 to 1. The test calls MarkChanged after moving vertex 6 and
  // before asking for bounds again, and then expects the maxima to be 2, 3 and 4.
  f.v[6]->SetPosition({2, 3, 4});
  f->MarkChanged();
  f->GetLocalBounds(box);
  EXPECT_EQ(box.maxX, 2.0);
  EXPECT_EQ(box.maxY, 3.0);
  EXPECT_EQ(box.maxZ, 4.0);
}

TEST_F(MeshDrawTest, TransformedVerticesKeepTheMirrorPlane) {
  MeshFixture f = meshkit::MakeMirrorHalf();
  // Scales x by 2, and the last row adds (3, 4, 5). So x' = 2x + 3, and v[1]'s x' of 5 comes from
  // x = 1.
  engine::MatrixRecord m{{{2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 4, 5, 1}}, 0};
  f->TransformVertices(m);
  // v[0] on the mirror plane must keep x = 0 despite the added 3.
  EXPECT_EQ(f.v[0]->position.x, 0.0);  // on the mirror plane
  EXPECT_EQ(f.v[1]->position.x, 5.0);
  EXPECT_EQ(f.v[1]->position.z, 5.0);
}

// ---- line classes ----------------------------------------------------------------

TEST_F(MeshDrawTest, LineClassesByColourKindGroupAndFaces) {
  MeshFixture f = meshkit::MakeQuadPair(false);
  engine::MLine* inner = f.Line(0, 2);  // two faces
  engine::MLine* border = f.Line(0, 1);
  engine::MGroup* group = f->AddGroup();
  struct Case {
    unsigned char r, g, b;
    bool grouped, inside;
    int mode4, mode5;
  };
  // The columns give the colour, whether the line has a group, inner or border, and the expected
  // class in modes 4 and 5. Red 128 gives class 2 while red 129 gives class 3, so in mode 4 the
  // red threshold lies between them.
  const Case cases[] = {
      {255, 0, 0, false, true, 3, 1},   {255, 0, 0, true, true, 0, 0},   {255, 0, 0, true, false, 1, 1},
      {0, 0, 255, false, true, 5, 1},   {255, 0, 255, true, true, 1, 1}, {255, 0, 255, false, true, 4, 1},
      {0, 255, 255, false, true, 1, 2}, {0, 255, 0, false, true, 4, 1},  {255, 255, 0, true, true, 1, 2},
      {0, 0, 0, false, true, 2, 1},     {128, 0, 0, false, true, 2, 1},  {129, 0, 0, false, true, 3, 1},
  };
  for (const Case& c : cases) {
    engine::MLine* line = c.inside ? inner : border;
    line->colourR = c.r;
    line->colourG = c.g;
    line->colourB = c.b;
    line->group = c.grouped ? group : nullptr;
    SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b) << " group " << c.grouped);
    EXPECT_EQ(engine::BoneFeatLineClass(line, 4), c.mode4);
    EXPECT_EQ(engine::BoneFeatLineClass(line, 5), c.mode5);
    // Mode 7 must give class 1 for every row.
    EXPECT_EQ(engine::BoneFeatLineClass(line, 7), 1);
    // Clears the group so that the next row starts ungrouped, whichever line it uses.
    line->group = nullptr;
  }
}

}  // namespace
