// Filling the selected hole borders of a mesh: holes of a 5 x 5 grid cut
// one by one, apart, and meeting at a vertex (whose ring then holds one
// member per fan), each filled as a hole of its own. Every case undoes and
// redoes exactly and undoes after running out of memory at each
// allocation; a chain the fill cannot take stays open and changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/ModelingTestSupport.h"
#include "engine/ModelingUndoTable.h"
#include "engine/mesh/MeshWalk.h"
#include "meshkit/MeshTestSupport.h"
#include "meshkit/MeshUndoCheck.h"

// A name of its own: test files are compiled together in batches.
namespace mesh_hole_fill_test {

using namespace engine;
using meshkit::MeshFixture;

class MeshHoleFill : public meshkit::MeshTest {};

using Corner = std::pair<int, int>;  // (column, row) of the 5 x 5 grid
using Triangle = std::vector<Corner>;

MVertex* GridAt(MeshFixture& f, Corner c) { return f.v[c.second * 6 + c.first]; }

// The triangles around the grid's vertex (2, 2), counter-clockwise from
// the one towards (3, 2): every cell's diagonal runs from (i, j) to
// (i + 1, j + 1).
const Triangle kAround[6] = {{{2, 2}, {3, 2}, {3, 3}}, {{2, 2}, {3, 3}, {2, 3}}, {{2, 2}, {2, 3}, {1, 2}},
                             {{2, 2}, {1, 2}, {1, 1}}, {{2, 2}, {1, 1}, {2, 1}}, {{2, 2}, {2, 1}, {3, 2}}};

// The 5 x 5 grid with the triangles deleted (each step as the scene runs
// it), then the corners given selected with their rings, and the border
// lines between selected vertices; all in earlier steps.
MeshFixture GridWithHoles(const std::vector<Triangle>& deleted, const std::vector<Corner>& selected) {
  MeshFixture f = meshkit::MakeGrid(5, 5);
  PtrArray gone;
  for (MFace* face : f->faces) {
    MVertex* c[3];
    face->GetVertices(c);
    for (const Triangle& t : deleted) {
      bool all = true;
      for (Corner corner : t) {
        MVertex* v = GridAt(f, corner);
        all = all && (c[0] == v || c[1] == v || c[2] == v);
      }
      if (all) gone.Add(face);
    }
  }
  EXPECT_EQ(gone.count, static_cast<int>(deleted.size()));
  f->SaveEditState();
  f->DeleteFaces(gone);
  EXPECT_EQ(EngContext().failState, kEngFailNone);
  for (Corner corner : selected)
    ForEachRingMember(GridAt(f, corner), [](MVertex* member) {
      member->flags |= kVertexSelected;
      return true;
    });
  for (MLine* line : f->lines)
    if ((line->end0->flags & kVertexSelected) && (line->end1->flags & kVertexSelected) &&
        (line->forwardFace == nullptr || line->backwardFace == nullptr))
      line->flags |= kLineSelected;
  f->InvalidateSelectionCache();
  f->Checkpoint(true);
  return f;
}

std::vector<Corner> CornersOf(const std::vector<Triangle>& triangles) {
  std::vector<Corner> corners;
  for (const Triangle& t : triangles) corners.insert(corners.end(), t.begin(), t.end());
  return corners;
}

struct FillCase {
  const char* name;
  std::vector<Triangle> deleted;
  // The corners selected; empty: those of every deleted triangle.
  std::vector<Corner> selected;
  int faces;
  // Members left in the ring of (2, 2).
  int ring;
};

const std::vector<FillCase>& FillCases() {
  static const std::vector<FillCase> cases = {
      {"a single hole", {kAround[4]}, {}, 50, 1},
      {"two holes apart", {kAround[4], {{3, 3}, {4, 3}, {4, 4}}}, {}, 50, 1},
      // The line between the two triangles stays as a free line, its ends
      // members of their rings of their own.
      {"a hole of two triangles", {kAround[4], kAround[5]}, {}, 50, 2},
      // The walk round the holes' borders passes both members of the ring
      // that the vertex became: cut there, each hole is filled alone (the
      // two filled as one loop of six corners gave 52 faces, two of no
      // area, and a line of no length).
      {"two triangles touching at one vertex", {kAround[4], kAround[1]}, {}, 50, 1},
      {"two triangles touching at one vertex, one triangle between them", {kAround[4], kAround[0]}, {}, 50, 1},
      {"three triangles touching at one vertex", {kAround[0], kAround[2], kAround[4]}, {}, 50, 1},
      // Only one hole's corners selected: its border goes on from one
      // member of the ring to the other; the other hole stays as it was.
      {"one of two holes touching at one vertex", {kAround[4], kAround[1]}, {{2, 2}, {1, 1}, {2, 1}}, 49, 1},
  };
  return cases;
}

MeshFixture MakeCase(const FillCase& c) {
  return GridWithHoles(c.deleted, c.selected.empty() ? CornersOf(c.deleted) : c.selected);
}

TEST_F(MeshHoleFill, SelectedHoleBordersAreFilledOneLoopPerHole) {
  for (const FillCase& c : FillCases()) {
    SCOPED_TRACE(c.name);
    MeshFixture f = MakeCase(c);
    f->FillSelectedLoops();
    EXPECT_EQ(EngContext().failState, kEngFailNone) << "reason " << EngContext().failReason;
    EngContext().ClearFailure();
    EXPECT_EQ(f->faces.Length(), c.faces);
    EXPECT_EQ(GridAt(f, {2, 2})->CountRing(), c.ring);
    EXPECT_EQ(modelingtest::FindDegenerateElement(*f), "");
    EXPECT_TRUE(meshkit::MeshIsValid(*f));
  }
}

std::vector<modelingtest::ModelingCase> UndoCases() {
  std::vector<modelingtest::ModelingCase> cases;
  for (const FillCase& c : FillCases())
    cases.push_back({c.name, [&c] { return MakeCase(c); }, [](MeshFixture&, MMeshObj& m) { m.FillSelectedLoops(); }});
  return cases;
}

TEST_F(MeshHoleFill, EveryFillUndoesAndRedoesExactly) { modelingtest::ExpectEachSurvivesUndoAndRedo(UndoCases()); }

TEST_F(MeshHoleFill, EveryFillUndoesAfterRunningOutOfMemory) {
  modelingtest::ExpectEachUndoneAfterRunningOutOfMemory(UndoCases());
}

// Two closed chains of free lines through one vertex, 0: the walk passes
// that very vertex twice, which no cut can part into holes (there is no
// fan to join). The fill refuses and changes nothing, also out of memory.
MeshFixture FreeLoopsThroughOneVertex() {
  MeshFixture f = meshkit::MakeEmptyMesh();
  f.Add({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}});
  // In this order the lines round vertex 0 alternate between the chains.
  for (auto [a, b] : {std::pair{0, 1}, {0, 3}, {1, 2}, {2, 0}, {3, 4}, {4, 0}}) f->AddLineBetween(f.v[a], f.v[b]);
  meshkit::SelectVertices(f, {0, 1, 2, 3, 4});
  f->InvalidateSelectionCache();
  f->Checkpoint(true);
  return f;
}

TEST_F(MeshHoleFill, AChainThroughOneVertexTwiceStaysOpenAndChangesNothing) {
  MeshFixture f = FreeLoopsThroughOneVertex();
  f->UpdateSelectionCache();
  const std::string before = meshkit::DumpMesh(*f);
  ASSERT_FALSE(EndsInFatalExit([&] { f->FillSelectedLoops(); }));
  EXPECT_EQ(EngContext().failState, kEngFailDeclined);
  EngContext().ClearFailure();
  f->UpdateSelectionCache();
  EXPECT_EQ(meshkit::DumpMesh(*f), before);
  modelingtest::ExpectEachUndoneAfterRunningOutOfMemory(
      {{"free loops through one vertex", FreeLoopsThroughOneVertex,
        [](MeshFixture&, MMeshObj& m) { m.FillSelectedLoops(); }, 0}});
}

// A square of free lines with one more free line from its corner 0 to a
// vertex outside, selected but that line: the filled corner had lines with
// and without faces, which no edit may leave. The free line goes to a ring
// member of its own, as after a deletion.
MeshFixture SquareWithATail() {
  MeshFixture f = meshkit::MakeEmptyMesh();
  f.Add({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, -1, 0}});
  for (auto [a, b] : {std::pair{0, 1}, {1, 2}, {2, 3}, {3, 0}, {0, 4}}) f->AddLineBetween(f.v[a], f.v[b]);
  meshkit::SelectVertices(f, {0, 1, 2, 3});
  f->InvalidateSelectionCache();
  f->Checkpoint(true);
  return f;
}

// A loop of four free lines with one corner in line with its neighbours:
// the sharpest corner, the usual first ear, left the three in line as the
// last face, of no area. Every face made has an area.
MeshFixture LoopWithAStraightCorner() {
  MeshFixture f = modelingtest::FreeLoop({{1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {-1, -1, 0}});
  meshkit::SelectVertices(f, {0, 1, 2, 3});
  f->InvalidateSelectionCache();
  f->Checkpoint(true);
  return f;
}

// Both loops of free lines fill with two faces, leave a sound mesh (the
// tail on a ring member of vertex 0's own), no face of no area, and undo.
TEST_F(MeshHoleFill, LoopsOfFreeLinesFillSoundly) {
  const std::vector<modelingtest::ModelingCase> cases = {
      {"a square with a tail", SquareWithATail, [](MeshFixture&, MMeshObj& m) { m.FillSelectedLoops(); }},
      {"a loop with a straight corner", LoopWithAStraightCorner,
       [](MeshFixture&, MMeshObj& m) { m.FillSelectedLoops(); }}};
  for (const modelingtest::ModelingCase& c : cases) {
    SCOPED_TRACE(c.name);
    MeshFixture f = c.make();
    f->FillSelectedLoops();
    EXPECT_EQ(EngContext().failState, kEngFailNone);
    EXPECT_EQ(f->faces.Length(), 2);
    EXPECT_EQ(modelingtest::FindDegenerateElement(*f), "");
    EXPECT_TRUE(meshkit::MeshIsValid(*f));
  }
  modelingtest::ExpectEachSurvivesUndoAndRedo(cases);
  modelingtest::ExpectEachUndoneAfterRunningOutOfMemory(cases);
}

}  // namespace mesh_hole_fill_test
