// Rings of coincident vertices and the ring numbers of the loop search:
// twins of a ring joined by a line are damage (the validator and the
// repair after loading agree), edits beside such twins end soundly, and the
// loop search numbers rings of any count without meeting the destroyed
// mark.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/ModelingTestSupport.h"
#include "engine/ModelingUndoTable.h"
#include "meshkit/MeshTestSupport.h"
#include "engine/mesh/MeshWalk.h"
#include "meshkit/MeshUndoCheck.h"

// A name of its own: test files are compiled together in batches.
namespace mesh_ring_soundness_test {

using namespace engine;
using meshkit::MeshFixture;

class MeshRingSoundness : public meshkit::MeshTest {};

bool MentionsRingLine(const std::vector<std::string>& faults) {
  for (const std::string& fault : faults)
    if (fault.find("joined to it by a free line") != std::string::npos) return true;
  return false;
}

// The 2 x 2 grid of the kit whose centre v[4] has two twins v[9] and v[10]
// in its ring, the twins joined by a free line, all made in an earlier
// step.
MeshFixture GridWithJoinedTwins() {
  MeshFixture f = meshkit::MakeGrid(2, 2);
  MVertex* a = f.Vertex(1, 1, 0);
  MVertex* b = f.Vertex(1, 1, 0);
  f.v[4]->JoinRing(a);
  f.v[4]->JoinRing(b);
  EXPECT_NE(f->AddLineBetween(a, b), nullptr);
  f->Checkpoint(true);
  return f;
}

TEST_F(MeshRingSoundness, TwinsJoinedByALineAreDamageTheRepairAfterLoadingMends) {
  MeshFixture f = GridWithJoinedTwins();
  EXPECT_TRUE(MentionsRingLine(meshkit::FindMeshFaults(*f, 0)));
  f->CheckVertexRings();
  EXPECT_EQ(FailState(), kEngFailNone);
  EXPECT_FALSE(MentionsRingLine(meshkit::FindMeshFaults(*f, 0)));
  EXPECT_NE(f.v[9]->ringNext == f.v[9], f.v[10]->ringNext == f.v[10]) << "one twin left the ring";

  // A sound seam is no such damage: its twins stand apart in the line graph.
  MeshFixture tube = meshkit::MakeSeamTube(6, 2);
  EXPECT_TRUE(meshkit::MeshIsValid(*tube));
}

// The twins' grid with the first face selected (its corners and edges).
MeshFixture GridWithJoinedTwinsAndASelectedFace() {
  MeshFixture f = GridWithJoinedTwins();
  MVertex* c[3];
  f->faces.First()->GetVertices(c);
  for (MVertex* v : c) v->flags |= kVertexSelected;
  for (MLine* line : f->lines)
    if ((line->end0->flags & kVertexSelected) && (line->end1->flags & kVertexSelected)) line->flags |= kLineSelected;
  f->InvalidateSelectionCache();
  f->Checkpoint(true);
  return f;
}

// Deleting beside the damaged ring once ended the program in the ring's
// tidying (a line moved onto its own far end). The edit must end with a
// sound mesh, and its step must undo to the mesh as it was (damage and all)
// and redo, also when it runs out of memory on the way.
TEST_F(MeshRingSoundness, EditsBesideTwinsJoinedByALineEndSoundlyAndUndo) {
  struct Case {
    const char* name;
    std::function<void(MeshFixture&)> run;
  };
  const Case cases[] = {
      {"deleting a listed border line",
       [](MeshFixture& f) {
         f->SaveEditState();
         PtrArray lines;
         lines.Add(f.Line(0, 1));
         f->DeleteLists(nullptr, &lines, nullptr);
       }},
      {"deleting the first face as the selection", [](MeshFixture& f) { f->DeleteSelectedFaces(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeshFixture f = GridWithJoinedTwinsAndASelectedFace();
    f->UpdateSelectionCache();
    const meshkit::MeshSnapshot before = meshkit::TakeSnapshot(*f);
    ASSERT_FALSE(EndsInFatalExit([&] { c.run(f); }));
    ASSERT_EQ(FailState(), kEngFailNone) << "reason " << EngContext().failReason;
    EXPECT_TRUE(meshkit::MeshIsValid(*f, 0));
    f->UpdateSelectionCache();
    const meshkit::MeshSnapshot after = meshkit::TakeSnapshot(*f);
    EXPECT_NE(after.dump, before.dump);
    f->ExchangeUndoStep(0);
    EXPECT_EQ(meshkit::DumpInOrderOf(*f, before), before.dump) << "the undo gives the mesh back";
    f->ExchangeUndoStep(1);
    EXPECT_EQ(meshkit::DumpInOrderOf(*f, after), after.dump) << "the redo gives the edit back";
    EXPECT_TRUE(meshkit::MeshIsValid(*f, 0));

    // Out of memory at each allocation in turn: no fatal exit, and the
    // step undoes to the mesh as it was.
    for (int nth = 1; nth < 400; ++nth) {
      MeshFixture fresh = GridWithJoinedTwinsAndASelectedFace();
      fresh->UpdateSelectionCache();
      const meshkit::MeshSnapshot start = meshkit::TakeSnapshot(*fresh);
      bool fatal = false;
      {
        EngAllocFailureScope fail(nth);
        fatal = EndsInFatalExit([&] { c.run(fresh); });
      }
      ASSERT_FALSE(fatal) << "allocation " << nth;
      if (FailState() != kEngFailFailed) break;
      EXPECT_EQ(EngContext().failReason, kEngReasonOutOfMemory);
      EngContext().ClearFailure();
      if (fresh->GetEditState() == kEditMeshStep) fresh->ExchangeUndoStep(0);
      fresh->UpdateSelectionCache();
      EXPECT_EQ(meshkit::DumpInOrderOf(*fresh, start), start.dump) << "allocation " << nth;
    }
  }
}

// Two triangles meeting at twins v[0] and v[3] (one ring), the twins joined
// by a free line and v[3] holding a second free line to v[6]. Tidying the
// ring gathers both free lines onto a new faceless twin; the joining line
// went while it was that twin's only line, the twin with it, and the line
// to v[6] was then hung on the removed twin.
TEST_F(MeshRingSoundness, TidyingTwinsJoinedByAFreeLineKeepsTheGatheringTwin) {
  for (int start : {0, 3}) {
    SCOPED_TRACE("tidied from v[" + std::to_string(start) + "]");
    MeshFixture f = meshkit::MakeEmptyMesh();
    f.Add({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}, {{0, 1, 2}, {3, 4, 5}});
    f.v[0]->JoinRing(f.v[3]);
    ASSERT_NE(f->AddLineBetween(f.v[3], f.v[6]), nullptr);
    ASSERT_NE(f->AddLineBetween(f.v[0], f.v[3]), nullptr);
    f->Checkpoint(true);
    const meshkit::MeshSnapshot before = meshkit::TakeSnapshot(*f);
    f->SaveEditState();
    MVertex* kept = nullptr;
    ASSERT_FALSE(EndsInFatalExit([&] { kept = f->TidyVertexRing(f.v[start]); }));
    ASSERT_EQ(FailState(), kEngFailNone) << "reason " << EngContext().failReason;
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(MItemIsLive(kept));
    EXPECT_TRUE(meshkit::MeshIsValid(*f, 0));
    EXPECT_EQ(f.v[0]->FindLine(f.v[3]), nullptr) << "the twins stay apart";
    f->ExchangeUndoStep(0);
    EXPECT_EQ(meshkit::DumpInOrderOf(*f, before), before.dump) << "the undo gives the mesh back";
  }
}

// A ladder of free lines drawn in an earlier step: `rungs` rungs from x = 0
// to x = rungs - 1, 2 x rungs vertices, every cell a closed loop of four.
MeshFixture Ladder(int rungs) {
  MeshFixture f = meshkit::MakeEmptyMesh();
  for (int i = 0; i < rungs; ++i) {
    f.Vertex(i, 0, 0);
    f.Vertex(i, 1, 0);
  }
  for (int i = 0; i < rungs; ++i) {
    f->AddLineBetween(f.v[2 * i], f.v[2 * i + 1]);
    if (i + 1 < rungs) {
      f->AddLineBetween(f.v[2 * i], f.v[2 * i + 2]);
      f->AddLineBetween(f.v[2 * i + 1], f.v[2 * i + 3]);
    }
  }
  f->Checkpoint(true);
  return f;
}

// The loop search numbers the rings it meets 1, 2, ...; number 808 once
// wrote the destroyed mark into a vertex's id word, and every walk through
// that ring stopped as broken (reason 43): 806 vertices filled, 808 failed,
// 1,202 stopped after 806 faces. Every cell is a quad: two faces.
TEST_F(MeshRingSoundness, FacesInLoopsFillLaddersOfAnyLength) {
  for (int vertices : {806, 808, 1202}) {
    SCOPED_TRACE(std::to_string(vertices) + " vertices");
    MeshFixture f = Ladder(vertices / 2);
    f->MakeFacesInLoopsAll();
    ASSERT_EQ(FailState(), kEngFailNone) << "reason " << EngContext().failReason;
    EXPECT_EQ(f->faces.Length(), vertices - 2);
    EXPECT_TRUE(meshkit::MeshIsValid(*f));
  }
}

// The surface of revolution fills its rings through the same search: a
// profile of two lines off the axis turned in 400 steps gives two bands of
// 400 quads (it stopped at 814 faces).
TEST_F(MeshRingSoundness, ARevolutionOfManyStepsFillsEveryBand) {
  MeshFixture f = modelingtest::FreeChain({{1, 0, 0}, {1.5, 0, 1}, {1, 0, 2}});
  f->LatheAll(400, false);
  ASSERT_EQ(FailState(), kEngFailNone) << "reason " << EngContext().failReason;
  EXPECT_EQ(f->vertices.Length(), 1200);
  EXPECT_EQ(f->faces.Length(), 1600);
  EXPECT_TRUE(meshkit::MeshIsValid(*f));
}

}  // namespace mesh_ring_soundness_test

namespace mesh_ring_soundness_test {

// The face of the mesh whose triangle holds the point (in its plane), or
// null.
MFace* FaceUnder(MMeshObj& m, const PointRecord& p) {
  for (MFace* face : m.faces) {
    MVertex* c[3];
    face->GetVertices(c);
    PointRecord a = c[0]->position, b = c[1]->position, d = c[2]->position;
    auto cross = [](PointRecord u, PointRecord v) {
      return PointRecord{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
    };
    auto sub = [](PointRecord u, PointRecord v) { return PointRecord{u.x - v.x, u.y - v.y, u.z - v.z}; };
    auto dot = [](PointRecord u, PointRecord v) { return u.x * v.x + u.y * v.y + u.z * v.z; };
    const PointRecord n = cross(sub(b, a), sub(d, a));
    if (std::abs(dot(n, sub(p, a))) > 1e-9) continue;
    if (dot(n, cross(sub(b, a), sub(p, a))) >= 0 && dot(n, cross(sub(d, b), sub(p, b))) >= 0 &&
        dot(n, cross(sub(a, d), sub(p, d))) >= 0)
      return face;
  }
  return nullptr;
}

// A line drawn inside the unit cube's top quad from its centre, which lies
// on the quad's hidden diagonal, left a vertex whose walk did not meet its
// line count, and reported success. The drawing must leave a sound mesh
// (or be refused with nothing changed), and undo exactly.
TEST_F(MeshRingSoundness, ALineDrawnFromAQuadsHiddenDiagonalLeavesSoundLinks) {
  const std::vector<modelingtest::ModelingCase> cases = {
      {"from the centre of the top quad", [] { return meshkit::MakeCube(true); },
       [](MeshFixture&, MMeshObj& m) {
         ElementRefArray points;
         for (PointRecord p : {PointRecord{0.5, 1, 0.5}, PointRecord{0.629, 1, 0.204}})
           points.Add({p, FaceUnder(m, p), -5, nullptr, 0});
         m.SaveUndoAroundPoints(points);
         if (EngContext().failState != kEngFailFailed) m.DrawLines(points);
       },
       0},
      {"from the centre of the top quad's diagonal", [] { return meshkit::MakeCube(true); },
       [](MeshFixture&, MMeshObj& m) {
         const PointRecord centre{0.5, 1, 0.5}, end{0.629, 1, 0.204};
         MLine* diagonal = nullptr;
         for (MLine* line : m.lines)
           if ((line->flags & kLineHiddenDiagonal) && line->end0->position.y == 1 && line->end1->position.y == 1)
             diagonal = line;
         ElementRefArray points;
         points.Add({centre, diagonal, -4, nullptr, 0});
         points.Add({end, FaceUnder(m, end), -5, nullptr, 0});
         m.SaveUndoAroundPoints(points);
         if (EngContext().failState != kEngFailFailed) m.DrawLines(points);
       },
       0},
  };
  modelingtest::ExpectEachSurvivesUndoAndRedo(cases);
  modelingtest::ExpectEachUndoneAfterRunningOutOfMemory(cases);
}

// The line between two rings as the search member by member finds it: for
// each member of a's ring, each of b's, both in ring order, the first line
// around the first one that reaches the second.
MLine* LineBetweenRingsByMember(MVertex* a, MVertex* b, bool freeOnly) {
  PtrArray as, bs;
  a->CollectRing(as);
  b->CollectRing(bs);
  for (int i = 0; i < as.count; ++i)
    for (int j = 0; j < bs.count; ++j) {
      auto* x = static_cast<MVertex*>(as[i]);
      auto* y = static_cast<MVertex*>(bs[j]);
      if (freeOnly && (!x->IsOnFreeLine() || !y->IsOnFreeLine())) continue;
      if (MLine* line = x->FindLine(y)) return line;
    }
  return nullptr;
}

// Faces made again and again in one ring once left 241 twins there, and the
// search for a line between two rings walked the lines of one ring once for
// every member of the other (64 s in one sequence). Large rings are looked
// up sorted now: from every member of either ring, over rings of a few and
// of many twins, joined by stacked triangles, by free lines and twin to
// twin, the line found is the one the search member by member finds.
TEST_F(MeshRingSoundness, TheLineBetweenLargeRingsIsTheOneTheSearchByMemberFinds) {
  for (int stack : {2, 20}) {
    SCOPED_TRACE(std::to_string(stack) + " stacked triangles");
    MeshFixture f = meshkit::MakeEmptyMesh();
    f.Vertex(0, 0, 0);
    f.Vertex(1, 0, 0);
    f.Vertex(1, 1, 0);
    f->AddLineBetween(f.v[0], f.v[1]);
    std::vector<MVertex*> members = {f.v[0], f.v[1]};
    for (int k = 0; k < stack; ++k) {
      MVertex* c[3] = {f->AddVertexCopy(f.v[0]), f->AddVertexCopy(f.v[1]), f->AddVertexCopy(f.v[2])};
      // Every third triangle is left out: lone twins in both rings.
      if (k % 3 != 2) f->AddFace(c[0], c[1], c[2], f.shader);
      members.insert(members.end(), c, c + 2);
    }
    // A free line from a late twin of the first ring to an early one of
    // the second, and one twin to twin inside the first ring.
    f->AddLineBetween(members[members.size() - 2], members[3]);
    f->AddLineBetween(members[2], members[4]);
    for (MVertex* a : members)
      for (MVertex* b : members) {
        EXPECT_EQ(a->FindLineBetweenRings(b), LineBetweenRingsByMember(a, b, false));
        EXPECT_EQ(a->FindFreeLineBetweenRings(b), LineBetweenRingsByMember(a, b, true));
      }
    EXPECT_NE(f.v[0]->FindLineBetweenRings(f.v[1]), nullptr);
  }
}

// Faces in loops over a ladder of free lines whose cells hold stacks of
// coincident triangles (rings of up to 41 members): no cell becomes a quad
// (its stack spans it), each gets one triangle on its free half (rung, rail
// and the stack's slant), and the result is sound and undoes exactly.
TEST_F(MeshRingSoundness, FacesInLoopsOverStackedTwinsEndSoundly) {
  const auto ladder = [] {
    MeshFixture f = Ladder(4);
    for (int i = 0; i + 1 < 4; ++i)
      for (int k = 0; k < 20; ++k)
        f->AddFace(f->AddVertexCopy(f.v[2 * i]), f->AddVertexCopy(f.v[2 * i + 2]), f->AddVertexCopy(f.v[2 * i + 3]),
                   f.shader);
    f->Checkpoint(true);
    return f;
  };
  MeshFixture f = ladder();
  const int faces = f->faces.Length();
  EXPECT_TRUE(meshkit::UndoRoundTrip(*f, [](MMeshObj& m) { m.MakeFacesInLoopsAll(); }, 0));
  EXPECT_EQ(FailState(), kEngFailNone);
  EXPECT_EQ(f->faces.Length(), faces + 3);
}

// Loops that need no face: three free lines with their corners in one
// line (a face of no area), and a loop closed through a vertex coincident
// with a face's corner but of a ring of its own, over that face (the test
// for a face spanning the loop compares rings, so the loop looked empty).
// Faces from loops made a face in each, over the face in the second, with
// three new twins no zip could take; each call now leaves them as they
// are, and a loop beside them still gets its face.
MeshFixture LoopOverAFaceThroughATwin(bool withEmptyLoop) {
  MeshFixture f = meshkit::MakeEmptyMesh();
  f.Add({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  // The free lines at the face's corners go from ring members of their own.
  MVertex* twin = f.Vertex(0, 1, 0);
  MVertex* from = f->AddVertexCopy(f.v[1]);
  MVertex* to = f->AddVertexCopy(f.v[0]);
  f->AddLineBetween(from, twin);
  f->AddLineBetween(twin, to);
  if (withEmptyLoop) {
    f.Add({{3, 0, 0}, {4, 0, 0}, {3, 1, 0}});
    for (int k = 0; k < 3; ++k) f->AddLineBetween(f.v[4 + k], f.v[4 + (k + 1) % 3]);
  }
  EXPECT_TRUE(meshkit::MeshIsValid(*f));
  f->Checkpoint(true);
  return f;
}

TEST_F(MeshRingSoundness, LoopsOfNoAreaOrOverAFaceGetNoFace) {
  struct LoopCase {
    const char* name;
    std::function<MeshFixture()> make;
    int newFaces;
  };
  const std::vector<LoopCase> cases = {
      {"corners in one line", [] { return modelingtest::FreeLoop({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}); }, 0},
      {"over a face through a twin", [] { return LoopOverAFaceThroughATwin(false); }, 0},
      {"over a face through a twin, an empty loop beside", [] { return LoopOverAFaceThroughATwin(true); }, 1},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    MeshFixture f = c.make();
    const int vertices = f->vertices.Length(), faces = f->faces.Length();
    for (int call = 0; call < 2; ++call) {
      f->SaveEditState();
      f->MakeFacesInLoopsAll();
      EXPECT_EQ(FailState(), kEngFailNone);
      f->Checkpoint(true);
      EXPECT_EQ(f->faces.Length(), faces + c.newFaces) << "call " << call;
      EXPECT_EQ(f->vertices.Length(), vertices) << "call " << call;
      EXPECT_EQ(modelingtest::FindDegenerateElement(*f), "");
      EXPECT_TRUE(meshkit::MeshIsValid(*f));
    }
    if (c.newFaces > 0) {
      MeshFixture fresh = c.make();
      EXPECT_TRUE(meshkit::UndoRoundTrip(*fresh, [](MMeshObj& m) { m.MakeFacesInLoopsAll(); }, 0));
    }
  }
}

}  // namespace mesh_ring_soundness_test
