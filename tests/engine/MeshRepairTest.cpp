// Degenerate-geometry repair and clean-up passes, crease weights, and the
// smooth surface built into the mesh and taken back.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/ModelingTestSupport.h"
#include "engine/mesh/MMetaSurf.h"
#include "meshkit/MeshTestSupport.h"
#include "meshkit/MeshUndoCheck.h"

// A name of its own: test files are compiled together in batches.
namespace mesh_repair_test {

using namespace engine;
using meshkit::MeshFixture;
using namespace modelingtest;

class MeshRepair : public meshkit::MeshTest {};

int Count(const MItemList<MFace>& list) { return list.Length(); }

double TotalArea(const MMeshObj& m) {
  double area = 0;
  for (const MFace* face : m.faces) {
    MVertex* c[3];
    face->GetVertices(c);
    area += MUtilLength(MFaceTriangleNormal(c[0]->position, c[1]->position, c[2]->position)) / 2;
  }
  return area;
}

TEST_F(MeshRepair, AShortLineCollapsesAndTheRepairStopsWhenNothingIsLeft) {
  MeshFixture f = meshkit::MakeGrid(3, 3);
  // The inner vertex (1,1) moved within 1e-5 of (2,1): shorter than 3000 t.
  f.v[5]->position = {2 - 1e-5, 1, 0};
  f->Checkpoint(true);
  f->RepairDegenerateFaces();
  ASSERT_EQ(FailState(), kEngFailNone);
  EXPECT_EQ(Count(f->faces), 16);
  for (const MLine* line : f->lines) EXPECT_FALSE(f->IsShortLine(line));
  for (const MFace* face : f->faces) EXPECT_EQ(f->IsFaceDegenerate(face), 0);
  EXPECT_NEAR(TotalArea(*f), 9, 1e-9);
  EXPECT_TRUE(meshkit::MeshIsValid(*f));
}

TEST_F(MeshRepair, ASliverIsSplitAtItsLongestEdgeAndCollapsedOntoTheCornerThatHoldsABorder) {
  // A sliver 0-1-2 over the long edge 0-1, with a face below sharing it.
  MeshFixture f = meshkit::MakeEmptyMesh();
  f.Add({{0, 0, 0}, {2, 0, 0}, {1, 1e-6, 0}, {1, -1, 0}}, {{0, 1, 2}, {0, 3, 1}});
  f->Checkpoint(true);
  MFace* sliver = nullptr;
  for (MFace* face : f->faces)
    if (face->CornerIndex(f.v[2]) >= 0) sliver = face;
  ASSERT_EQ(f->IsFaceDegenerate(sliver), 1);
  f->SaveEditState();
  MFace* around[4] = {nullptr, nullptr, nullptr, nullptr};
  EXPECT_TRUE(f->FixThinFace(sliver, around));
  ASSERT_EQ(FailState(), kEngFailNone);
  EXPECT_EQ(Count(f->faces), 2);
  EXPECT_EQ(f.v[2]->position.y, 1e-6) << "the corner on the border keeps its place";
  for (const MFace* face : f->faces) EXPECT_EQ(f->IsFaceDegenerate(face), 0);
  EXPECT_TRUE(meshkit::MeshIsValid(*f));
}

TEST_F(MeshRepair, StraightVerticesOnAFlatBorderGoWithoutChangingTheSurface) {
  MeshFixture f = meshkit::MakeGrid(2, 1);
  f->Checkpoint(true);
  int count = 0;
  EXPECT_TRUE(f->RemoveStraightVertices(count, -1, false));
  EXPECT_EQ(count, 2) << "the middle vertices of the bottom and top rows";
  EXPECT_EQ(Count(f->faces), 2);
  EXPECT_NEAR(TotalArea(*f), 2, 1e-12);
  EXPECT_TRUE(meshkit::MeshIsValid(*f));
  // Bent, the bottom row keeps its middle vertex.
  MeshFixture bent = meshkit::MakeGrid(2, 1);
  bent.v[1]->position.z = 0.2;
  int none = 0;
  bent->RemoveStraightVertices(none, -1, false);
  EXPECT_EQ(bent.v[1]->state == kItemRemoved, false);
}

TEST_F(MeshRepair, AFlatDiagonalBetweenCutLinesIsHiddenUnlessALineContinuesIt) {
  MeshFixture f = meshkit::MakeQuadPair(false);
  f.Line(0, 1)->flags |= 0x04;
  f->Checkpoint(true);
  f->SaveEditState();
  f->HideFlatDiagonalLines();
  EXPECT_TRUE(f.Line(0, 2)->flags & kLineHiddenDiagonal);
  // In a grid the diagonal (0,0)-(1,1) goes on as (1,1)-(2,2).
  MeshFixture g = meshkit::MakeGrid(2, 2);
  g.Line(0, 1)->flags |= 0x04;
  g->Checkpoint(true);
  g->SaveEditState();
  g->HideFlatDiagonalLines();
  EXPECT_FALSE(g.Line(0, 4)->flags & kLineHiddenDiagonal);
}

TEST_F(MeshRepair, FlippingABorderLineIsClearedAndAnsweredNull) {
  MeshFixture f = meshkit::MakeQuadPair(false);
  f->SaveEditState();
  EXPECT_EQ(f->FlipLineIfPossible(f.Line(0, 1)), nullptr);
  EXPECT_EQ(FailState(), kEngFailNone);
  EXPECT_NE(f->FlipLineIfPossible(f.Line(0, 2)), nullptr);
}

TEST_F(MeshRepair, ClosedMeshesLooseVerticesAndSharpLinesByAngle) {
  MeshFixture cube = meshkit::MakeCube(true);
  EXPECT_TRUE(cube->IsClosed());
  MeshFixture grid = meshkit::MakeGrid(1, 1);
  EXPECT_FALSE(grid->IsClosed());
  grid->AddVertex({5, 5, 5});
  grid->AddVertex({6, 5, 5});
  grid->Checkpoint(true);
  EXPECT_EQ(grid->RemoveLooseVertices(), 2);
  EXPECT_TRUE(meshkit::MeshIsValid(*grid));

  MeshFixture plain = meshkit::MakeCube(false);
  plain->MarkSharpLinesByAngle(1.0);
  EXPECT_EQ(CountLinesWith(*plain, kLineSharp), 12) << "the cube's edges, not the flat diagonals";
}

TEST_F(MeshRepair, AMeshOwnsItsLiveElementsOnly) {
  MeshFixture a = meshkit::MakeQuadPair(false);
  MeshFixture b = meshkit::MakeQuadPair(false);
  EXPECT_TRUE(a->OwnsElement(a->faces.First(), nullptr, nullptr));
  EXPECT_TRUE(a->OwnsElement(nullptr, a.Line(0, 1), nullptr));
  EXPECT_TRUE(a->OwnsElement(nullptr, nullptr, a.v[2]));
  EXPECT_FALSE(a->OwnsElement(b->faces.First(), nullptr, nullptr));
  EXPECT_FALSE(a->OwnsElement(nullptr, nullptr, b.v[2]));
  a->Checkpoint(true);
  a->SaveEditState();
  MFace* gone = a->faces.First();
  a->RemoveFaceAndTidy(gone);
  EXPECT_FALSE(a->OwnsElement(gone, nullptr, nullptr));
}

// Free lines from the centre to `spokes` new vertices around it; the last one.
MLine* AddStar(MeshFixture& f, MVertex* centre, int spokes) {
  MLine* last = nullptr;
  for (int k = 0; k < spokes; ++k) {
    const PointRecord& c = centre->position;
    MVertex* end = f.Vertex(c.x + std::cos(k * 0.3), c.y + std::sin(k * 0.3), 0);
    MLine* next = last != nullptr ? last->GetNextAround(centre) : nullptr;
    last = f->AddLine(centre, end, next, last, nullptr, nullptr);
  }
  return last;
}

// What lies at the sides of the line from a to b and of its twin.
enum class Sides { kFree, kFaceBesideLine, kFaceBeyondEach };

// A line between two vertices and a second line beside it, made before the
// checkpoint (old) or after it (new). Each end is either alone on the line
// or the centre of a star of `spokes` lines: past sixteen a crowded vertex.
struct ParallelCase {
  const char* name;
  int spokes;
  Sides sides;
  bool twinIsNew;
  bool onlyNew;
  bool merged;
};

const ParallelCase kParallelCases[] = {
    {"all lines", 0, Sides::kFree, false, false, true},
    {"only new lines, the twin old", 0, Sides::kFree, false, true, false},
    {"only new lines, the twin new", 0, Sides::kFree, true, true, true},
    {"all lines between two crowded vertices", 20, Sides::kFree, false, false, true},
    {"only new lines between two crowded vertices, the twin old", 20, Sides::kFree, false, true, false},
    {"only new lines between two crowded vertices, the twin new", 20, Sides::kFree, true, true, true},
    {"all lines between two stars of a few", 3, Sides::kFree, false, false, true},
    {"a new line between two stars of a few", 3, Sides::kFree, true, false, true},
    {"a free twin beside a face's line", 0, Sides::kFaceBesideLine, false, false, true},
    {"a new free twin beside a face's line", 0, Sides::kFaceBesideLine, true, true, true},
    {"a twin with a face beyond it", 0, Sides::kFaceBeyondEach, false, false, true},
};

class ParallelScene {
 public:
  explicit ParallelScene(const ParallelCase& c) : c_(c), f_(meshkit::MakeEmptyMesh()) {
    if (c.sides == Sides::kFree) {
      a_ = f_.Vertex(0, 0, 0);
      b_ = f_.Vertex(5, 0, 0);
      MLine* atA = AddStar(f_, a_, c.spokes);
      MLine* atB = AddStar(f_, b_, c.spokes);
      line_ = f_->AddLine(a_, b_, atA != nullptr ? atA->GetNextAround(a_) : nullptr, atA, atB,
                          atB != nullptr ? atB->GetNextAround(b_) : nullptr);
    } else {
      // Face a-b-c above the line; the twin goes below it, on its free side.
      f_.Add({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}}, {{0, 1, 2}});
      a_ = f_.v[0];
      b_ = f_.v[1];
      line_ = f_.Line(0, 1);
    }
    if (!c.twinIsNew) AddTwin();
    f_->Checkpoint(true);
  }
  MMeshObj& Mesh() { return *f_; }
  int LinesBefore() const {
    // The triangle and the twin; the face beyond brings two lines more.
    if (c_.sides == Sides::kFree) return 2 * c_.spokes + 2;
    return c_.sides == Sides::kFaceBesideLine ? 4 : 6;
  }
  // As the caller would: the twin when it is new, then the merge.
  void Edit(MMeshObj& m) {
    m.SaveEditState();
    if (c_.twinIsNew) AddTwin();
    if (EngContext().failState != kEngFailNone) return;
    if (c_.onlyNew) {
      m.MergeNewParallelLines();
    } else {
      m.MergeParallelLines();
    }
  }

 private:
  void AddTwin() {
    MLine* twin = nullptr;
    if (c_.sides == Sides::kFree) {
      // Next after the line round both ends: at a on its left, at b on its right.
      twin = f_->AddLine(a_, b_, line_->GetNextAround(a_), line_, line_, line_->GetNextAround(b_));
    } else {
      // Round both ends on the line's side away from the face.
      twin = f_->AddLine(a_, b_, line_, line_->GetPrevAround(a_), line_, line_->GetNextAround(b_));
    }
    if (c_.sides == Sides::kFaceBeyondEach && twin != nullptr) f_.Face(1, 0, 3);
  }

  ParallelCase c_;
  MeshFixture f_;
  MVertex* a_ = nullptr;
  MVertex* b_ = nullptr;
  MLine* line_ = nullptr;
};

TEST_F(MeshRepair, ParallelLinesAreMergedAndOnlyNewOnesWhenAsked) {
  for (const ParallelCase& c : kParallelCases) {
    SCOPED_TRACE(c.name);
    ParallelScene scene(c);
    MMeshObj& m = scene.Mesh();
    const int before = scene.LinesBefore() - (c.twinIsNew ? 1 : 0);
    ASSERT_EQ(m.lines.Length(), before);
    ASSERT_TRUE(meshkit::MeshIsValid(m, 0));
    scene.Edit(m);
    ASSERT_EQ(FailState(), kEngFailNone);
    EXPECT_EQ(m.lines.Length(), c.merged ? scene.LinesBefore() - 1 : scene.LinesBefore());
    EXPECT_TRUE(meshkit::MeshIsValid(m, 0)) << "every wing at both ends points back";
  }
}

TEST_F(MeshRepair, MergingParallelLinesSurvivesUndoRedoAndRunningOutOfMemory) {
  for (const ParallelCase& c : kParallelCases) {
    // A new twin is laid in by hand, outside the undo; merging it gives the
    // mesh back as it was. The merges of old twins make the steps to check.
    if (c.twinIsNew || !c.merged) continue;
    SCOPED_TRACE(c.name);
    ParallelScene scene(c);
    EXPECT_TRUE(meshkit::UndoRoundTrip(scene.Mesh(), [&](MMeshObj& m) { scene.Edit(m); }, 0));
    std::unique_ptr<ParallelScene> fresh;
    EXPECT_TRUE(meshkit::UndoRestoresAfterAllocationFailures(
        [&]() -> MMeshObj& {
          fresh = std::make_unique<ParallelScene>(c);
          return fresh->Mesh();
        },
        [&](MMeshObj& m) { fresh->Edit(m); }, 0));
  }
}

TEST_F(MeshRepair, OffsetVectorsPointAwayAQuarterOfTheBoxDiagonalLong) {
  MeshFixture cube = meshkit::MakeCube(true);
  PtrArray top;
  for (MFace* face : cube->faces)
    if (face->GetNormal().z > 0.5) top.Add(face);
  ASSERT_EQ(top.count, 2);
  PointRecord out;
  cube->FaceSetOffsetVector(top, out);
  EXPECT_NEAR(out.x, 0, 1e-12);
  EXPECT_NEAR(out.z, 0.25 * std::sqrt(2.0), 1e-12);

  MeshFixture quad = meshkit::MakeGrid(1, 1);
  PtrArray bottom;
  bottom.Add(quad.Line(0, 1));
  quad->LineSetOffsetVector(bottom, out);
  EXPECT_NEAR(out.y, -0.25, 1e-12) << "out of the face set, in its plane";
  EXPECT_NEAR(out.z, 0, 1e-12);
}

TEST_F(MeshRepair, VertexSetsOfFacesAndTheRunOfStampedFacesAroundAVertex) {
  MeshFixture f = meshkit::MakeGrid(2, 2);
  PtrArray cell;
  for (MFace* face : f->faces)
    if (face->CornerIndex(f.v[0]) >= 0) cell.Add(face);
  ASSERT_EQ(cell.count, 2);
  f->NextVisitStamp();
  PtrArray corners, boundary;
  f->CollectFaceCorners(cell, corners);
  EXPECT_EQ(corners.count, 4);
  f->NextVisitStamp();
  f->CollectFaceSetBoundaryVertices(cell, boundary);
  EXPECT_EQ(boundary.count, 4);

  // Around the centre (1,1): the faces of the first cell carry the stamp.
  const int stamp = f->TakeVisitStamp();
  for (int i = 0; i < cell.count; ++i) static_cast<MFace*>(cell[i])->id = stamp;
  MLine *first = nullptr, *last = nullptr;
  ASSERT_TRUE(f->FindStampedFaceRun(stamp, f.v[4], &first, &last));
  // Counter-clockwise round (1,1) the stamped faces start after the line to
  // (0,1) and stop at the line to (1,0); they come back swapped.
  EXPECT_EQ(first, f.Line(4, 1));
  EXPECT_EQ(last, f.Line(4, 3));
  MLine *none1 = nullptr, *none2 = nullptr;
  EXPECT_FALSE(f->FindStampedFaceRun(stamp + 1, f.v[4], &none1, &none2));
}

// ---- crease weights and the smooth surface -------------------------------------------------

TEST_F(MeshRepair, CreaseWeightsAreTruncatedClampedAndFullAtOne) {
  struct Case {
    double weight;
    int stored;
    bool full;
  };
  for (Case c : {Case{1.0, 255, true}, Case{0.999, 254, false}, Case{-0.5, 0, false}, Case{3.0, 255, true},
                 Case{0.5, 126, false}}) {
    SCOPED_TRACE(c.weight);
    MeshFixture f = meshkit::MakeQuadPair(true);
    f->SetLineCreaseWeightAll(c.weight);
    f->SetVertexCreaseWeightAll(c.weight);
    for (const MLine* line : f->lines) {
      if (line->flags & kLineHiddenDiagonal) {
        EXPECT_EQ(line->flags & (kLineSharp | kLineCreaseMask), 0u) << "a hidden diagonal takes no weight";
        continue;
      }
      EXPECT_EQ(line->GetCreaseWeight(), c.stored);
      EXPECT_EQ((line->flags & kLineSharp) != 0, c.full);
    }
    for (const MVertex* v : f->vertices) {
      EXPECT_EQ(v->GetCreaseWeight(), c.stored);
      EXPECT_EQ((v->flags & kVertexFullCrease) != 0, c.full);
    }
  }
}

TEST_F(MeshRepair, SelectedWeightsChangeOnlyTheSelection) {
  MeshFixture f = meshkit::MakeQuadPair(false);
  meshkit::SelectVertices(f, {0, 1});
  f->SetLineCreaseWeightSelected(0.5);
  f->SetVertexCreaseWeightSelected(0.5);
  EXPECT_EQ(f.Line(0, 1)->GetCreaseWeight(), 126);
  EXPECT_EQ(f.Line(1, 2)->GetCreaseWeight(), 0);
  EXPECT_EQ(f.v[0]->GetCreaseWeight(), 126);
  EXPECT_EQ(f.v[3]->GetCreaseWeight(), 0);
}

TEST_F(MeshRepair, TheSmoothSurfaceIsRebuiltAsAStepAndRevertedOnlyInSmoothDisplay) {
  MeshFixture f = meshkit::MakeCube(true);
  f->Checkpoint(true);
  f->RefreshSmoothSurface(1);
  EXPECT_EQ(f->vertices.Length(), 8) << "without smooth display nothing happens";
  f->SetSmoothDisplay(1);
  f->Checkpoint(true);
  f->RefreshSmoothSurface(0);
  EXPECT_EQ(f->vertices.Length(), 8);
  f->RefreshSmoothSurface(1);
  ASSERT_EQ(FailState(), kEngFailNone);
  EXPECT_EQ(f->vertices.Length(), 26);
  EXPECT_EQ(f->faces.Length(), 48);
  EXPECT_TRUE(meshkit::MeshIsValid(*f));
  f->RevertSmoothSurfaceStep();
  EXPECT_EQ(f->vertices.Length(), 8);
  EXPECT_EQ(f->faces.Length(), 12);
  EXPECT_TRUE(meshkit::MeshIsValid(*f));
}

TEST_F(MeshRepair, BuildingTheSurfaceDropsFreeLinesAndTheSelectionFirst) {
  MeshFixture f = meshkit::MakeCube(true);
  MVertex* loose = f->AddVertex({3, 3, 3});
  ASSERT_NE(f->AddLineBetween(loose, f->AddVertex({4, 3, 3})), nullptr);
  meshkit::SelectVertices(f, {0, 1});
  f->Checkpoint(true);
  f->SaveEditState();
  f->BuildSmoothSurface(1);
  ASSERT_EQ(FailState(), kEngFailNone);
  EXPECT_EQ(f->vertices.Length(), 26);
  EXPECT_FALSE(f->HasSelectedVertex());
  EXPECT_TRUE(meshkit::MeshIsValid(*f));
}

}  // namespace mesh_repair_test
