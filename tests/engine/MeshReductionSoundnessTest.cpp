// The collapses a reduction may choose, where lines lie beside each other
// (two lines joining the same two vertices, which the edits before may
// leave), and free lines between surfaces: each keeps every ring of lines
// whole, or is refused with nothing changed. And the reduction itself on
// meshes that other edits made first (the mirrored half made real, lines
// split, holes filled): its undo round trip and its undo after running out
// of memory at each allocation.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/ModelingTestSupport.h"
#include "engine/ModelingUndoTable.h"
#include "meshkit/MeshTestSupport.h"

namespace mesh_reduction_soundness_test {

using namespace engine;
using meshkit::MeshFixture;
using modelingtest::ModelingCase;

class MeshReductionSoundness : public meshkit::MeshTest {};

//        2           the lines L1 and L2 of meshkit::MakeParallelLines
//      /   \         (0 to 1, face 0-1-2 above L1, face 1-0-3 below L2),
//     0==L1==1       with vertex 4 in the sliver between them: face 1-0-4
//     |\ 4  /|       on L1's lower side and face 0-1-4 on L2's upper side,
//     0==L2==1       two triangles back to back on the lines 0-4 and 4-1,
//      \   /         which are vertex 4's only lines.
//        3
MeshFixture Pillow() {
  MeshFixture f = meshkit::MakeParallelLines();
  MLine* above = nullptr;
  MLine* below = nullptr;
  for (MLine* line : f->lines) {
    if (!line->HasEnd(f.v[0]) || !line->HasEnd(f.v[1])) continue;
    MVertex* c[3];
    (line->forwardFace != nullptr ? line->forwardFace : line->backwardFace)->GetVertices(c);
    (c[0] == f.v[2] || c[1] == f.v[2] || c[2] == f.v[2] ? above : below) = line;
  }
  f.Vertex(0.5, 0, 0.1);
  EXPECT_NE(f->AddFace(f.v[1], f.v[0], f.v[4], f.shader, above), nullptr);
  EXPECT_NE(f->AddFace(f.v[0], f.v[1], f.v[4], f.shader, below), nullptr);
  EXPECT_TRUE(meshkit::MeshIsValid(*f, 0));
  return f;
}

//        2           face 0-1-2 above its line L1 from 0 to 1, and a free
//      /   \         line L2 from 0 to 1 just below it: two lines join the
//     0--L1-1        same two vertices, and no other line joins a
//      `-L2-'        neighbour of one to the other.
MeshFixture FaceWithAFreeLineBeside() {
  MeshFixture f = meshkit::MakeEmptyMesh();
  f.Add({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}}, {{0, 1, 2}});
  MLine* above = f.Line(0, 1);
  EXPECT_NE(f->AddLine(f.v[0], f.v[1], above, f.Line(0, 2), above, f.Line(1, 2)), nullptr);
  EXPECT_TRUE(meshkit::MeshIsValid(*f, 0));
  return f;
}

// The line from vertex `kept` to vertex `other` with a face or without
// (of two lines between them, the one asked for), turned so that it starts
// at `kept` (the end whose element a collapse of a line with faces keeps).
MLine* LineFrom(MeshFixture& f, int kept, int other, bool free) {
  MLine* found = nullptr;
  for (MLine* line : f->lines)
    if (line->HasEnd(f.v[kept]) && line->HasEnd(f.v[other]) && line->HasFace() != free) found = line;
  if (found != nullptr && found->end0 != f.v[kept]) found->Reverse();
  return found;
}

// A free line drawn between border vertices 2 and `other` of a 4 x 4 grid.
// Each end's first line is two lines on from it, as edits leave first
// lines anywhere in the cycle (a fresh line is its ends' first).
MeshFixture GridWithFreeLine(int other) {
  MeshFixture f = meshkit::MakeGrid(4, 4);
  MLine* line = f->AddLineBetween(f.v[2], f.v[other]);
  EXPECT_NE(line, nullptr);
  for (MVertex* end : {line->end0, line->end1}) end->firstLine = line->GetNextAround(end)->GetNextAround(end);
  return f;
}

// The collapse as a reduction runs it: the line's neighbourhood saved, the
// line collapsed towards removing `givenUp` (null: to the midpoint).
bool CollapseAsAReductionDoes(MMeshObj& m, MLine* line, MVertex* givenUp) {
  m.SaveEditState();
  m.SaveLineNeighbourhood(line);
  return EngContext().failState == kEngFailNone && m.CollapseLine(line, givenUp, nullptr, nullptr, nullptr);
}

struct CollapseCase {
  const char* name;
  MeshFixture (*make)();
  int kept, other;  // the line, from the end whose element stays
  bool free;        // the line has no face
  int givenUp;      // the vertex whose position goes: -1 none, else its index
  bool collapses;
};

const std::vector<CollapseCase>& CollapseCases() {
  static const std::vector<CollapseCase> cases = {
      // The wings at the removed end are one line: it went twice (the fatal
      // exit), leaving the parallel wings at the kept end an open crack.
      {"the two sides' wings at the removed end are one line", Pillow, 0, 4, false, -1, true},
      {"the same with the other parallel line's end kept", Pillow, 1, 4, false, 4, true},
      // The wings at the kept end are one line: the parallel wings at the
      // other end merge into it, the sliver closed.
      {"the two sides' wings at the kept end are one line", Pillow, 4, 0, false, -1, true},
      {"the same towards the other end", Pillow, 4, 1, false, 1, true},
      // A line beside the collapsed one would join the survivor to itself.
      {"a free line beside the line", FaceWithAFreeLineBeside, 0, 1, false, -1, false},
      {"a line beside the line", meshkit::MakeParallelLines, 0, 1, false, -1, false},
      {"a line beside the line of the pillow", Pillow, 1, 0, false, 0, false},
      // A free line's collapse moves the dropped end's faces: they go in
      // where the free line stood, their fan whole.
      {"a free line between two borders, one end's fan moving", [] { return GridWithFreeLine(24); }, 2, 24, true, 2, true},
      {"a free line between two borders, the other end's fan moving", [] { return GridWithFreeLine(24); }, 2, 24, true,
       24, true},
      // A moving line with a face would run beside a line of the kept end,
      // or join it to itself.
      {"a free line whose ends share neighbours", [] { return GridWithFreeLine(9); }, 2, 9, true, 2, false},
      {"a free line beside a line with a face", FaceWithAFreeLineBeside, 1, 0, true, 1, false},
  };
  return cases;
}

TEST_F(MeshReductionSoundness, ACollapseBesideParallelLinesKeepsEveryRingWholeOrIsRefusedUnchanged) {
  std::vector<ModelingCase> collapsing;
  for (const CollapseCase& c : CollapseCases()) {
    SCOPED_TRACE(c.name);
    const auto make = [&c] {
      MeshFixture f = c.make();
      LineFrom(f, c.kept, c.other, c.free);
      return f;
    };
    const auto run = [&c](MeshFixture& f, MMeshObj& m) {
      CollapseAsAReductionDoes(m, LineFrom(f, c.kept, c.other, c.free), c.givenUp < 0 ? nullptr : f.v[c.givenUp]);
    };
    MeshFixture f = make();
    MVertex* const givenUp = c.givenUp < 0 ? nullptr : f.v[c.givenUp];
    MLine* const line = LineFrom(f, c.kept, c.other, c.free);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(f->CanCollapseSingleLine(line, givenUp), c.collapses);
    if (c.collapses) {
      collapsing.push_back({c.name, make, run, 0});
      continue;
    }
    f->Checkpoint(true);
    const std::string before = meshkit::DumpMesh(*f);
    bool done = true;
    EXPECT_FALSE(EndsInFatalExit([&] { done = CollapseAsAReductionDoes(*f, line, givenUp); }));
    EXPECT_FALSE(done);
    EXPECT_EQ(EngContext().failState, kEngFailNone);
    EXPECT_EQ(meshkit::DumpMesh(*f), before);
  }
  modelingtest::ExpectEachSurvivesUndoAndRedo(collapsing);
  modelingtest::ExpectEachUndoneAfterRunningOutOfMemory(collapsing);
}

// After the collapse the survivor's lines in order round it, each with
// whether a face follows it: the fans that met at the free line stand on
// vertices of their own in one ring, each whole.
TEST_F(MeshReductionSoundness, AFreeLinesCollapseLeavesTheFansAtItsEndsWhole) {
  MeshFixture f = GridWithFreeLine(24);
  f->Checkpoint(true);
  MVertex* survivor = nullptr;
  f->SaveEditState();
  f->SaveLineNeighbourhood(f.Line(2, 24));
  ASSERT_TRUE(f->CollapseLine(f.Line(2, 24), f.v[2], &survivor, nullptr, nullptr));
  ASSERT_NE(survivor, nullptr);
  EXPECT_TRUE(meshkit::MeshIsValid(*f, 0));
  int members = 0, faces = 0;
  for (MVertex* v = survivor;;) {
    ++members;
    EXPECT_EQ(v->position.x, 4);
    EXPECT_EQ(v->position.y, 4);
    for (MLine* line = v->firstLine;;) {
      faces += line->LeavingFace(v) != nullptr;
      line = line->GetNextAround(v);
      if (line == v->firstLine) break;
    }
    v = v->ringNext;
    if (v == survivor) break;
  }
  EXPECT_EQ(members, 2) << "the corner's fan and vertex 2's";
  EXPECT_EQ(faces, 2 + 3) << "the corner's two faces and vertex 2's three";
}

// ---- the reduction on meshes other edits made -----------------------------------------------

void SelectAll(MeshFixture& f) {
  for (MVertex* v : f->vertices) v->flags |= kVertexSelected;
  for (MLine* line : f->lines) line->flags |= kLineSelected;
  f->InvalidateSelectionCache();
}

MeshFixture MirroredHalfMadeReal() {
  MeshFixture f = meshkit::MakeMirrorHalf();
  f->SaveEditState();
  f->MirrorToFull(f.shader);
  EXPECT_EQ(EngContext().failState, kEngFailNone);
  f->Checkpoint(true);
  return f;
}

// Splits each line between two vertices (with its coincident twins) at
// its middle, one after another as the modelling commands do, and takes the
// result as the mesh's start.
void SplitAtMiddles(MeshFixture& f, const std::vector<std::pair<int, int>>& ends) {
  f->SaveEditState();
  for (const auto& [from, to] : ends) {
    MLine* line = f.Line(from, to);
    const PointRecord a = line->end0->position, b = line->end1->position;
    f->SaveLineFaces(line);
    f->SplitCoincidentLinesAtPoint(line, {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}, nullptr, nullptr);
  }
  EXPECT_EQ(EngContext().failState, kEngFailNone);
  f->Checkpoint(true);
}

// A sphere whose lines round one ring are split at their middles.
MeshFixture SphereWithSplitLines() {
  MeshFixture f = meshkit::MakeSphere(6, 4);
  std::vector<std::pair<int, int>> ring;
  for (int k = 1; k <= 6; ++k) ring.emplace_back(k, k % 6 + 1);
  SplitAtMiddles(f, ring);
  return f;
}

// A seam tube (rings of coincident vertices along its seam) with the
// seam's lines split.
MeshFixture SeamTubeWithSplitSeam() {
  MeshFixture f = meshkit::MakeSeamTube(6, 3);
  std::vector<std::pair<int, int>> seam;
  for (int j = 0; j < 3; ++j) seam.emplace_back(j * 7, (j + 1) * 7);
  SplitAtMiddles(f, seam);
  return f;
}

// A 5 x 5 grid with two holes of a cell each, cut and filled again.
MeshFixture GridWithHolesFilled() {
  MeshFixture f = meshkit::MakeGrid(5, 5);
  const std::initializer_list<int> cells[] = {{7, 8, 13, 14}, {21, 22, 27, 28}};
  PtrArray gone;
  for (MFace* face : f->faces) {
    MVertex* c[3];
    face->GetVertices(c);
    for (const auto& cell : cells) {
      int inside = 0;
      for (MVertex* v : c)
        for (int i : cell) inside += v == f.v[i];
      if (inside == 3) gone.Add(face);
    }
  }
  f->SaveEditState();
  f->DeleteFaces(gone);
  f->Checkpoint(true);
  meshkit::SelectVertices(f, {7, 8, 13, 14, 21, 22, 27, 28});
  f->SaveEditState();
  f->FillSelectedLoops();
  EXPECT_EQ(EngContext().failState, kEngFailNone);
  EXPECT_EQ(f->faces.Length(), 50);
  f->ClearSelection();
  f->Checkpoint(true);
  return f;
}

struct Made {
  const char* name;
  MeshFixture (*make)();
};
constexpr Made kMade[] = {
    {"the mirrored half made real", MirroredHalfMadeReal},
    {"a sphere with split lines", SphereWithSplitLines},
    {"a seam tube with its seam split", SeamTubeWithSplitSeam},
    {"a grid with holes filled", GridWithHolesFilled},
    {"lines beside each other with faces back to back between", Pillow},
    {"a grid with a free line between its borders", [] { return GridWithFreeLine(24); }},
};

// Each mesh reduced whole and through its selection (all of it selected).
std::vector<ModelingCase> ReductionCases() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const Made& m : kMade) {
      out.push_back(std::string(m.name) + ", all of it reduced");
      out.push_back(std::string(m.name) + ", its selection reduced");
    }
    return out;
  }();
  std::vector<ModelingCase> cases;
  for (std::size_t i = 0; i < std::size(kMade); ++i) {
    cases.push_back({names[2 * i].c_str(), kMade[i].make, [](MeshFixture&, MMeshObj& m) { m.ReduceAll(0.5); }, 0});
    cases.push_back({names[2 * i + 1].c_str(),
                     [make = kMade[i].make] {
                       MeshFixture f = make();
                       SelectAll(f);
                       return f;
                     },
                     [](MeshFixture&, MMeshObj& m) { m.ReduceSelected(0.5); }, 0});
  }
  return cases;
}

TEST_F(MeshReductionSoundness, AReductionOfMeshesMirroredSplitAndFilledUndoesAndRedoes) {
  modelingtest::ExpectEachSurvivesUndoAndRedo(ReductionCases());
}

TEST_F(MeshReductionSoundness, AReductionOfMeshesMirroredSplitAndFilledThatRunsOutOfMemoryIsUndone) {
  modelingtest::ExpectEachUndoneAfterRunningOutOfMemory(ReductionCases());
}

}  // namespace mesh_reduction_soundness_test
