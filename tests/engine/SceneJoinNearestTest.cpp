// Joining the nearest selected border vertices: inside one mesh every join
// is a step of that mesh, which must undo and redo exactly and undo after
// running out of memory anywhere, whatever border the shape has; a join
// across two meshes merges them and the scene's undo brings back copies of
// both, which must be the meshes as the command found them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>
#include <utility>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/SceneTestSupport.h"
#include "meshkit/MeshUndoCheck.h"

// A name of its own: test files are compiled together in batches.
namespace scene_join_nearest_test {

using namespace engine;
using meshkit::MeshFixture;

// The shape with every thirteenth face taken away (up to `holes`), so that
// closed shapes have borders too.
MeshFixture WithHoles(MeshFixture f, int holes) {
  PtrArray gone;
  int k = 0;
  for (MFace* face : f->faces)
    if (k++ % 13 == 3 && gone.count < holes) gone.Add(face);
  f->DeleteFaces(gone);
  EngContext().ClearFailure();
  f->Checkpoint(true);
  return f;
}

struct Shape {
  const char* name;
  std::function<MeshFixture()> make;
  bool mirrorLayer = false;
};

// A scene holding the shape, the border vertices the seed picks selected
// (two to five of them, with the lines between them), its step closed.
std::unique_ptr<MDocObj> SceneWithBorderPicks(const Shape& shape, unsigned seed) {
  auto scene = scenetest::SceneTest::MakeScene([&](MDocObj& s) {
    s.AddLayer(0);
    if (shape.mirrorLayer) s.SetLayerFlag(0, kLayerMirror, 1, false);
    scenetest::SceneTest::Add(s, scenetest::SceneTest::Place(shape.make(), 0, 0, 0), 0);
  });
  scene->SetAllSelected(false);
  MMeshObj& m = *AsMesh(scene->ChildAt(1));
  std::vector<MVertex*> border;
  for (MVertex* v : m.vertices) {
    bool isBorder = false, sharp = false;
    v->GetLineKinds(isBorder, sharp);
    if (isBorder) border.push_back(v);
  }
  std::mt19937 random(seed);
  for (int n = std::uniform_int_distribution<int>(2, 5)(random); n > 0 && !border.empty(); --n)
    border[std::uniform_int_distribution<std::size_t>(0, border.size() - 1)(random)]->flags |= kVertexSelected;
  for (MLine* line : m.lines)
    if ((line->end0->flags & kVertexSelected) && (line->end1->flags & kVertexSelected)) line->flags |= kLineSelected;
  m.InvalidateSelectionCache();
  m.Checkpoint(true);
  return scene;
}

class SceneJoinNearest : public scenetest::SceneTest {};

// Each mesh's elements ordered by where they lie: vertices by position,
// lines by their ends, faces by their corners. The scene's undo of a join
// brings back copies of the meshes, whose lists need not keep the order of
// the originals; for meshes without two vertices at one place the order
// names the same elements alike in both.
scenetest::SceneOrder OrderByPlace(MDocObj& scene) {
  scenetest::SceneOrder orders;
  PtrArray meshes;
  scene.CollectMeshes(&scene, meshes);
  for (int i = 0; i < meshes.count; ++i) {
    const MMeshObj& m = *static_cast<MMeshObj*>(meshes[i]);
    meshkit::ElementOrder order = meshkit::ListOrder(m);
    std::vector<const MVertex*> vertices;
    for (const MVertex* v : m.vertices) vertices.push_back(v);
    std::sort(vertices.begin(), vertices.end(), [](const MVertex* a, const MVertex* b) {
      return std::tie(a->position.x, a->position.y, a->position.z) <
             std::tie(b->position.x, b->position.y, b->position.z);
    });
    std::map<const MVertex*, int> rank;
    for (const MVertex* v : vertices) order[v] = rank[v] = static_cast<int>(rank.size());
    auto key = [&](std::vector<int> ranks) {
      std::sort(ranks.begin(), ranks.end());
      return ranks;
    };
    std::vector<std::pair<std::vector<int>, const MLine*>> lines;
    for (const MLine* line : m.lines) lines.push_back({key({rank[line->end0], rank[line->end1]}), line});
    std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = 0; k < lines.size(); ++k) order[lines[k].second] = static_cast<int>(k);
    std::vector<std::pair<std::vector<int>, const MFace*>> faces;
    for (const MFace* face : m.faces) {
      MVertex* c[3];
      face->GetVertices(c);
      faces.push_back({key({rank[c[0]], rank[c[1]], rank[c[2]]}), face});
    }
    std::stable_sort(faces.begin(), faces.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = 0; k < faces.size(); ++k) order[faces[k].second] = static_cast<int>(k);
    orders[&m] = order;
  }
  return orders;
}

// The scene's dump with each mesh in the order of OrderByPlace, and the
// comparison of a scene with such a dump (the first line that differs).
std::string DumpByPlace(MDocObj& scene) {
  const scenetest::SceneOrder order = OrderByPlace(scene);
  return scenetest::DumpScene(scene, false, &order);
}
::testing::AssertionResult IsByPlace(MDocObj& scene, const std::string& expected) {
  const scenetest::SceneOrder order = OrderByPlace(scene);
  return scenetest::DumpIs(scene, expected, &order);
}

// The shapes of the command sequences, each with the borders it has (the
// sphere opened; on the cube of quads every pair is a quad's diagonal, a
// neighbour or a collapse refused), twenty picks each. A pick whose joins change
// nothing (interior pairs, pairs a collapse refuses) leaves the mesh as it
// was; the others go through the undo round trip and the out-of-memory
// property. Every shape must see joins that change it.
TEST_F(SceneJoinNearest, JoinsInsideOneMeshUndoExactly) {
  const std::vector<Shape> shapes = {
      {"grid 5 x 5", [] { return meshkit::MakeGrid(5, 5); }},
      {"mirror half", [] { return meshkit::MakeMirrorHalf(); }, true},
      {"seam tube 8 x 4", [] { return meshkit::MakeSeamTube(8, 4); }},
      {"open fan of 8, a face gone", [] { return WithHoles(meshkit::MakeFan(8, 0), 1); }},
      {"6 x 6 grid with holes", [] { return WithHoles(meshkit::MakeGrid(6, 6), 5); }},
      {"sphere 12 x 6 with holes", [] { return WithHoles(meshkit::MakeSphere(12, 6), 3); }},
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    int changed = 0;
    for (unsigned seed = 1; seed <= 20; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      std::unique_ptr<MDocObj> scene = SceneWithBorderPicks(shape, seed);
      MMeshObj& m = *AsMesh(scene->ChildAt(1));
      m.UpdateSelectionCache();
      const std::string before = meshkit::DumpMesh(m);
      scene->JoinNearestBorderVertices();
      ASSERT_EQ(FailState(), kEngFailNone) << EngContext().failReason;
      m.UpdateSelectionCache();
      if (meshkit::DumpMesh(m) == before) continue;
      ++changed;
      auto join = [&](MMeshObj&) { scene->JoinNearestBorderVertices(); };
      scene = SceneWithBorderPicks(shape, seed);
      EXPECT_TRUE(meshkit::UndoRoundTrip(*AsMesh(scene->ChildAt(1)), join, 0));
      EXPECT_TRUE(meshkit::UndoRestoresAfterAllocationFailures(
          [&]() -> MMeshObj& {
            scene = SceneWithBorderPicks(shape, seed);
            return *AsMesh(scene->ChildAt(1));
          },
          join, 0));
    }
    EXPECT_GT(changed, 0);
  }
}

// Joins across meshes merge them, and the scene's undo brings back copies
// of the meshes the command found. The 2 x 2 grid of the mesh kit and
// quads of two triangles, one corner selected in each, two in the grid:
// - the grid's corners (0, 0) and (2, 0) are nearest each other and join
//   first, a step of the grid; then (2, 0) joins the quad's corner at
//   (6, 0). The grid's copy was taken after its own join: the undo kept it.
// - corner (2, 0) of the grid joins the first quad's corner at (3, 0),
//   which then joins the second quad's at (4.5, 0). The copy of the merged
//   pair, made in the same command, came back with the undo beside the
//   grid and the first quad.
TEST_F(SceneJoinNearest, JoinsAcrossMeshesUndoToTheMeshesTheyFound) {
  struct Case {
    const char* name;
    std::initializer_list<int> gridPicks;
    std::vector<double> quadsAt;
  };
  const Case cases[] = {
      {"a join inside the grid first", {0, 2}, {6}},
      {"a chain over three meshes", {2}, {3, 4.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto make = [&c] {
      auto scene = MakeScene([&](MDocObj& s) {
        s.AddLayer(0);
        MeshFixture grid = meshkit::MakeGrid(2, 2);
        meshkit::SelectVertices(grid, c.gridPicks);
        Add(s, Place(std::move(grid), 0, 0, 0), 0);
        for (double x : c.quadsAt) {
          MeshFixture quad = meshkit::MakeQuadPair();
          meshkit::SelectVertices(quad, {0});
          Add(s, Place(std::move(quad), x, 0, 0), 0);
        }
      });
      scene->SetAllSelected(false);
      scene->EndEdit(0);
      return scene;
    };
    std::unique_ptr<MDocObj> scene = make();
    const std::string before = DumpByPlace(*scene);
    scene->JoinNearestBorderVertices();
    ASSERT_EQ(FailState(), kEngFailNone) << EngContext().failReason;
    ASSERT_EQ(scene->GetChildCount(), 2) << "the floor grid and the merged meshes";
    const scenetest::SceneOrder afterOrder = scenetest::OrderOf(*scene);
    const std::string after = scenetest::DumpScene(*scene, false, &afterOrder);
    scene->UndoEdit(0);
    EXPECT_TRUE(IsByPlace(*scene, before));
    scene->UndoEdit(1);
    EXPECT_TRUE(scenetest::DumpIs(*scene, after, &afterOrder));
    scene->UndoEdit(0);
    EXPECT_TRUE(IsByPlace(*scene, before));
    scene->EndEdit(0);
    EXPECT_TRUE(IsByPlace(*scene, before));
    scenetest::ExpectUndoneAfterEachAllocationFailure(make, [](MDocObj& s) { s.JoinNearestBorderVertices(); });
  }
}

}  // namespace scene_join_nearest_test
