// A mesh's page-style drawing kept for a view that asks for it: the kept
// passes issue what drawing afresh issues (the same renderer calls, the
// same pixels) after every kind of change, what moved is drawn again and
// the rest played; the key's words compare bit for bit; running out of
// memory keeps nothing stale; a deform and the shading count only what
// changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "GlTestView.h"
#include "StandardFigure.h"
#include "engine/core/EngAlloc.h"
#include "engine/core/EngMath.h"
#include "engine/figure/MBoneObj.h"
#include "engine/mesh/MFace.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MShader.h"
#include "engine/mesh/MeshDrawing.h"
#include "engine/mesh/MeshKeptDrawing.h"
#include "meshkit/MeshFixtures.h"
#include "meshkit/MeshTestSupport.h"

namespace {

using engine::MeshDrawKey;
using engine::PointRecord;
using meshkit::MeshFixture;

constexpr int kKeptFrameSide = 160;

// Pixels that differ in any channel; -1 for pictures of other sizes.
int PixelsNotAlike(const platform::Image& a, const platform::Image& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  int n = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) n += a.GetBgra(x, y) == b.GetBgra(x, y) ? 0 : 1;
  return n;
}

class MeshKeptDrawingTest : public meshkit::MeshTest {
 protected:
  // A sphere with wide lines, toned and outlined in the page style.
  static MeshFixture Sphere() {
    MeshFixture f = meshkit::MakeSphere(24, 12, 0.8);
    for (engine::MVertex* v : f->vertices) v->position = engine::VAdd(v->position, {0.5, 0.5, 0.5});
    for (engine::MLine* line : f->lines)
      line->flags = (line->flags & ~engine::kLineWidthMask) | (3u << engine::kLineWidthShift);
    f->MarkChanged();
    f->UpdateVertexNormals();
    return f;
  }
  static void PageStyle(enginetest::GlTestView& view) {
    view.drawMode = 6;
    view.pageFaceStyle = 2;
    view.pageLineStyle = 1;
    view.pageToneSwitch = 1;
  }
  // The frame drawn with the view keeping or not (the faces it handed to
  // the deferred list in `view.deferred`).
  static platform::Image Frame(enginetest::GlTestView& view, engine::MMeshObj& mesh, bool keep) {
    view.keepsMeshDrawings = keep;
    view.deferred.clear();
    view.Render(mesh);
    EXPECT_EQ(engine::EngContext().failState, 0);
    return view.Pixels();
  }
  static engine::MeshKeptPassCounts Counted(const std::function<void()>& draw) {
    const engine::MeshKeptPassCounts before = engine::MeshKeptPassCountsOfThread();
    draw();
    const engine::MeshKeptPassCounts after = engine::MeshKeptPassCountsOfThread();
    return {after.played - before.played, after.recorded - before.recorded};
  }
};

// After each change the frame from what was kept equals the frame drawn
// afresh, and the passes were drawn again (a change) or played (none).
TEST_F(MeshKeptDrawingTest, EveryChangeDrawsAsAFreshFrame) {
  enginetest::GlTestView view(kKeptFrameSide, kKeptFrameSide, {0.5, 0.9, 3.4}, {0.5, 0.5, 0.5});
  ASSERT_TRUE(view.IsReady());
  PageStyle(view);
  MeshFixture f = Sphere();
  // Vertices in sight: those nearest the eye; and the rightmost, on the
  // outline.
  std::vector<int> front(f.v.size());
  for (std::size_t i = 0; i < front.size(); ++i) front[i] = static_cast<int>(i);
  std::vector<int> side = front;
  std::sort(front.begin(), front.end(), [&](int a, int b) { return f.v[a]->position.z > f.v[b]->position.z; });
  std::sort(side.begin(), side.end(), [&](int a, int b) { return f.v[a]->position.x > f.v[b]->position.x; });
  engine::MShader second;
  second.diffuseColor = {0.2, 0.5, 0.9};
  struct Change {
    const char* what;
    bool redraws;
    std::function<void()> apply;
  };
  const Change changes[] = {
      {"nothing", false, [] {}},
      {"a vertex moved as an edit moves it", true,
       [&] {
         f->SaveEditState();
         engine::MVertex* v = f.v[side[0]];
         v->SaveUndo();
         v->SetPosition(engine::VAdd(v->position, {0.3, 0.1, 0.0}));
       }},
      {"a vertex moved and counted", true,
       [&] {
         engine::MVertex* v = f.v[front[3]];
         v->position = engine::VAdd(v->position, {-0.15, 0.1, 0.2});
         v->CountMove();
       }},
      {"the shading worked out again after a line turned sharp", true,
       [&] {
         engine::MLine* line = f.v[front[5]]->firstLine;
         line->SaveUndo();
         line->flags |= engine::kLineSharp;
         f->UpdateVertexNormals();
       }},
      {"the step undone", true, [&] { f->ExchangeUndoStep(0); }},
      {"and redone", true, [&] { f->ExchangeUndoStep(1); }},
      {"the step closed (nothing drawn changes)", false, [&] { f->Checkpoint(true); }},
      {"the lines' width", true,
       [&] {
         for (engine::MLine* line : f->lines) {
           line->SaveUndo();
           line->flags = (line->flags & ~engine::kLineWidthMask) | (1u << engine::kLineWidthShift);
         }
       }},
      {"the material's colour set in place", true, [&] { f.shader->diffuseColor = {0.9, 0.3, 0.2}; }},
      {"the material seen through", true, [&] { f.shader->opacity = 0.5; }},
      {"opaque again", true, [&] { f.shader->opacity = 1.0; }},
      {"the view's face colour", true,
       [&] {
         view.overrideMaterial = &second;
         view.faceColorOverride = true;
       }},
      {"its colour", true, [&] { second.diffuseColor = {0.9, 0.9, 0.2}; }},
      {"own colours again", true,
       [&] {
         view.overrideMaterial = nullptr;
         view.faceColorOverride = false;
       }},
      {"the tone's contrast", true, [&] { view.toneContrast = 80.0; }},
      {"the tone's light", true, [&] { view.toneLights[0] = 20.0; }},
      {"the line width override", true,
       [&] {
         view.lineWidthOverride = true;
         view.lineWidth = 4;
       }},
      {"the line colour override", true,
       [&] {
         view.lineColorOverride = true;
         view.lineColor = 0x0000C0;
       }},
      {"the mesh's own line style", true, [&] { f->SetPageLineStyle(2); }},
      {"the mesh moved in the world", true,
       [&] {
         engine::MatrixRecord m;
         f->GetMatrix(m);
         m.m[3][0] += 0.1;
         f->SetMatrix(m);
       }},
      {"the renderer's line scale", true, [&] { engine::EngContext().renderScale = 2.0; }},
      {"back to one", true, [&] { engine::EngContext().renderScale = 1.0; }},
      {"an export's scale", true, [&] { engine::EngContext().outputScale = 2.0; }},
      {"the page's own again", true, [&] { engine::EngContext().outputScale = 1.0; }},
      // More lines than the last pass counted.
      {"a free line beside the surface", true,
       [&] {
         f->SaveEditState();
         engine::MVertex* a = f->AddVertex({1.0, 1.2, 1.5});
         engine::MVertex* b = f->AddVertex({1.3, 0.7, 1.6});
         ASSERT_NE(a, nullptr);
         ASSERT_NE(b, nullptr);
         ASSERT_NE(f->AddLineBetween(a, b), nullptr);
       }},
  };
  Frame(view, *f, true);
  platform::Image before = Frame(view, *f, false);
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    change.apply();
    platform::Image kept;
    const engine::MeshKeptPassCounts counts = Counted([&] { kept = Frame(view, *f, true); });
    std::vector<engine::MFace*> keptDeferred;
    for (const auto& d : view.deferred) keptDeferred.push_back(d.face);
    const platform::Image fresh = Frame(view, *f, false);
    std::vector<engine::MFace*> freshDeferred;
    for (const auto& d : view.deferred) freshDeferred.push_back(d.face);
    EXPECT_EQ(PixelsNotAlike(kept, fresh), 0);
    EXPECT_EQ(keptDeferred, freshDeferred);
    EXPECT_EQ(counts.played + counts.recorded, 2) << "a toned face pass and an outline pass";
    if (change.redraws) {
      EXPECT_GT(counts.recorded, 0);
      EXPECT_GT(PixelsNotAlike(before, fresh), 0) << "the change shows";
    } else {
      EXPECT_EQ(counts.played, 2);
    }
    // Played: once more without a change draws the same again.
    platform::Image again;
    EXPECT_EQ(Counted([&] { again = Frame(view, *f, true); }).played, 2);
    EXPECT_EQ(PixelsNotAlike(again, fresh), 0);
    before = fresh;
  }
  view.WritePng("kept_drawing_sphere");
  engine::EngContext().renderScale = 1.0;
  engine::EngContext().outputScale = 1.0;
}

// The outline pass played hands the renderer the calls, with the values,
// that it hands when drawn afresh: joins, ribbons, thin lines, colours.
TEST_F(MeshKeptDrawingTest, PlayedOutlinesMakeTheSameCalls) {
  testsupport::FakeQView view;
  view.recorder.rendererKind = engine::kRendererOpenGL;
  view.drawMode = 6;
  view.pageFaceStyle = 0;
  view.pageLineStyle = 1;
  view.projectionMatrix = engine::MatrixRecord{{{60, 0, 0, 0}, {0, -60, 0, 0}, {0, 0, 1, 0}, {80, 80, 0, 1}}, 1};
  view.projectionKind = 1603;
  MeshFixture f = Sphere();
  const engine::DrawRecord record{{0.5, 0.5, 5}, {0.5, 0.5, 0.5}, {0, 0, 0}, {0, 1, 0}};
  // The calls that draw, not the questions the numbering asks.
  const auto drawing = [&] {
    std::vector<testsupport::RecordingQImp::Call> out;
    for (const auto& call : view.recorder.calls)
      if (call.name != "ProjectWidthScale" && call.name != "GetRendererKind") out.push_back(call);
    view.recorder.Clear();
    return out;
  };
  const auto same = [](const std::vector<testsupport::RecordingQImp::Call>& a,
                       const std::vector<testsupport::RecordingQImp::Call>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].name != b[i].name || a[i].values != b[i].values) return false;
    return true;
  };
  f->DrawPageOutlines(&view, record);
  const auto fresh = drawing();
  ASSERT_GT(fresh.size(), 50u);
  view.keepsMeshDrawings = true;
  f->DrawPageOutlines(&view, record);
  const auto recorded = drawing();
  f->DrawPageOutlines(&view, record);
  const auto played = drawing();
  EXPECT_TRUE(same(fresh, recorded));
  EXPECT_TRUE(same(fresh, played));
  EXPECT_EQ(engine::EngContext().failState, 0);
}

// Words compare bit for bit: a value worked out again the same way keeps
// the key, -0 is not 0, and a key whose words could not all be held
// matches nothing.
TEST_F(MeshKeptDrawingTest, KeysCompareBitForBit) {
  const auto key = [](double value) {
    MeshDrawKey k;
    k.Add(std::uint64_t{7});
    k.Add(value);
    return k;
  };
  EXPECT_TRUE(key(0.5).Matches(key(0.5)));
  EXPECT_FALSE(key(0.5).Matches(key(std::nextafter(0.5, 1.0))));
  EXPECT_FALSE(key(0.0).Matches(key(-0.0)));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(key(nan).Matches(key(nan)));
  MeshDrawKey longer = key(0.5);
  longer.Add(std::uint64_t{0});
  EXPECT_FALSE(longer.Matches(key(0.5)));
  EXPECT_FALSE(key(0.5).Matches(longer));
  engine::MShader red, blue;
  red.diffuseColor = {1, 0, 0};
  blue.diffuseColor = {1, 0, 0};
  MeshDrawKey a, b;
  a.AddMaterial(&red);
  b.AddMaterial(&red);
  EXPECT_TRUE(a.Matches(b));
  red.opacity = 0.5;
  b.Clear();
  b.AddMaterial(&red);
  EXPECT_FALSE(a.Matches(b)) << "a material's values count";
  b.Clear();
  b.AddMaterial(&blue);
  EXPECT_FALSE(a.Matches(b)) << "so does which material";
  MeshDrawKey unheld;
  {
    engine::EngAllocFailureScope fail(1);
    unheld.Add(std::uint64_t{7});
  }
  EXPECT_FALSE(unheld.Complete());
  EXPECT_FALSE(unheld.Matches(unheld));
}

// Out of memory anywhere in a kept frame: nothing half made is kept; the
// frames after it draw as fresh ones. (The kept drawing's own record
// failing to be made is no failure: the mesh then draws afresh.)
TEST_F(MeshKeptDrawingTest, RunningOutOfMemoryKeepsNothingStale) {
  enginetest::GlTestView view(kKeptFrameSide, kKeptFrameSide, {0.5, 0.9, 3.4}, {0.5, 0.5, 0.5});
  ASSERT_TRUE(view.IsReady());
  PageStyle(view);
  MeshFixture f = Sphere();
  const platform::Image fresh = Frame(view, *f, false);
  int failed = 0, reached = 0;
  for (int nth = 1; nth < 400; ++nth) {
    SCOPED_TRACE(nth);
    f->ReleaseKeptDrawing();
    engine::MeshReleaseDrawingWork();
    const long start = engine::EngAllocationStats().allocations;
    {
      engine::EngAllocFailureScope fail(nth);
      view.keepsMeshDrawings = true;
      view.Render(*f);
    }
    if (engine::EngAllocationStats().allocations - start < nth) break;  // the frame took fewer
    ++reached;
    failed += engine::EngContext().failState != 0 ? 1 : 0;
    engine::EngContext().ClearFailure();
    EXPECT_EQ(PixelsNotAlike(Frame(view, *f, true), fresh), 0);
    EXPECT_EQ(PixelsNotAlike(Frame(view, *f, true), fresh), 0);
  }
  EXPECT_GT(reached, 3);
  EXPECT_GT(failed, 2);
}

// A deform leaves the vertices whose bones did not move as they stood:
// their meshes count no change (and keep their drawing); carried again
// with nothing moved, no mesh counts one.
TEST_F(MeshKeptDrawingTest, ADeformCountsOnlyTheMeshesItMoves) {
  std::unique_ptr<engine::MGroupObj> group = standardfigure::BuildStandardFigure();
  ASSERT_NE(group, nullptr);
  engine::MBoneObj* bones = standardfigure::FigureOf(*group);
  std::vector<engine::MMeshObj*> meshes;
  for (int i = 0; i < group->GetChildCount(); ++i)
    if (auto* mesh = dynamic_cast<engine::MMeshObj*>(group->ChildAt(i)); mesh != nullptr && !mesh->IsBoneObject())
      meshes.push_back(mesh);
  ASSERT_GT(meshes.size(), 6u);
  const auto serials = [&] {
    std::vector<std::uint64_t> out;
    for (engine::MMeshObj* mesh : meshes) out.push_back(mesh->DrawingSerial());
    return out;
  };
  const auto positions = [&] {
    std::vector<PointRecord> out;
    for (engine::MMeshObj* mesh : meshes)
      for (engine::MVertex* v : mesh->GetVertexList()) out.push_back(v->position);
    return out;
  };
  // Carried once whole: the body stands where the bones put it.
  bones->MarkEveryBoneChanged();
  bones->DeformBoundObjects();
  const std::vector<std::uint64_t> rest = serials();
  standardfigure::TurnBone(*bones, standardfigure::kElbowR, standardfigure::kWristR, {0, 0, 1}, 30);
  ASSERT_TRUE(bones->UpdateBoneMatrices(1));
  bones->DeformBoundObjects();
  ASSERT_EQ(engine::EngContext().failState, 0);
  const std::vector<std::uint64_t> turned = serials();
  int moved = 0;
  for (std::size_t i = 0; i < meshes.size(); ++i) moved += turned[i] != rest[i] ? 1 : 0;
  EXPECT_GE(moved, 1);
  EXPECT_LE(moved, 3) << "the forearm's hand and arm, not the body";
  const std::vector<PointRecord> where = positions();
  bones->MarkEveryBoneChanged();
  bones->DeformBoundObjects();
  EXPECT_EQ(serials(), turned) << "every vertex already stood where it was carried";
  const std::vector<PointRecord> again = positions();
  ASSERT_EQ(again.size(), where.size());
  EXPECT_EQ(std::memcmp(again.data(), where.data(), sizeof(PointRecord) * where.size()), 0);
}

// Working out the shading again counts a change only where it changed.
TEST_F(MeshKeptDrawingTest, ShadingCountsOnlyWhatChanged) {
  MeshFixture f = Sphere();
  const std::uint64_t shaded = f->DrawingSerial();
  f->UpdateVertexNormals();
  EXPECT_EQ(f->DrawingSerial(), shaded) << "the same shading again";
  // A line made sharp behind the counts' back (no edit saved it): only
  // the shading that follows from it counts.
  f.Line(20, 21)->flags |= engine::kLineSharp;
  EXPECT_EQ(f->DrawingSerial(), shaded);
  f->UpdateVertexNormals();
  EXPECT_NE(f->DrawingSerial(), shaded);
}

}  // namespace
