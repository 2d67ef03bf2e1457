// Walks over broken links in memory: a ring of coincident vertices whose
// links lead into a circle that never comes back to its start, and lines
// around a vertex that do the same. Every walk must end with the failure
// kEngReasonBrokenLinks recorded (never hang, never end the program), and
// the validator must name the fault. A sound ring of any size walks whole.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/mesh/MeshWalk.h"
#include "meshkit/MeshTestSupport.h"

// A name of its own: test files are compiled together in batches.
namespace mesh_broken_links_test {

using namespace engine;
using meshkit::MeshFixture;

class MeshBrokenLinks : public meshkit::MeshTest {};

struct Walk {
  const char* name;
  std::function<void(MeshFixture&, MVertex* start)> run;
};

// The walks an edit makes over rings, from the vertex queries to the
// modelling gatherers.
std::vector<Walk> RingWalks() {
  return {
      {"CountRing", [](MeshFixture&, MVertex* v) { v->CountRing(); }},
      {"IsInRing", [](MeshFixture& f, MVertex* v) { EXPECT_FALSE(v->IsInRing(f.v[3])); }},
      {"GetRingPrev", [](MeshFixture&, MVertex* v) { EXPECT_EQ(v->GetRingPrev(), nullptr); }},
      {"LeaveRing", [](MeshFixture&, MVertex* v) { v->LeaveRing(); }},
      {"JoinRing", [](MeshFixture& f, MVertex* v) { v->JoinRing(f.v[3]); }},
      {"SetPosition", [](MeshFixture&, MVertex* v) { v->SetPosition({0, 0, 0}); }},
      {"SaveUndoRing", [](MeshFixture&, MVertex* v) { v->SaveUndoRing(); }},
      {"CollectRing",
       [](MeshFixture&, MVertex* v) {
         PtrArray out;
         v->CollectRing(out);
       }},
      {"FindLineBetweenRings",
       [](MeshFixture& f, MVertex* v) { EXPECT_EQ(f.Vertex(5, 5, 5)->FindLineBetweenRings(v), nullptr); }},
      {"GatherConnected across rings",
       [](MeshFixture& f, MVertex* v) {
         PtrArray vertices, lines, faces;
         f->GatherConnected(v, &vertices, &lines, &faces, true);
       }},
      {"SaveRingNeighbourhood",
       [](MeshFixture& f, MVertex* v) {
         f->SaveEditState();
         f->SaveRingNeighbourhood(v);
       }},
  };
}

// The seam tube's first seam ring, v[0] and v[4], broken: v[0] leads to
// v[4], which leads to v[1] and back to v[4] (v[1] is the next vertex of
// the bottom row). The links are mended before the fixture goes.
TEST_F(MeshBrokenLinks, EveryRingWalkEndsWithAFailureOnABrokenRing) {
  for (const Walk& walk : RingWalks()) {
    SCOPED_TRACE(walk.name);
    MeshFixture f = meshkit::MakeSeamTube(4, 1);
    MVertex* const a = f.v[0];
    MVertex* const b = f.v[4];
    MVertex* const c = f.v[1];
    ASSERT_EQ(a->ringNext, b);
    ASSERT_EQ(c->ringNext, c);
    b->ringNext = c;
    c->ringNext = b;
    const std::vector<std::string> faults = meshkit::FindMeshFaults(*f);
    EXPECT_FALSE(faults.empty());
    bool named = false;
    for (const std::string& fault : faults)
      named = named || (fault.find("ring") != std::string::npos && fault.find("does not close") != std::string::npos);
    EXPECT_TRUE(named) << "the validator names the broken ring";

    walk.run(f, a);
    EXPECT_EQ(FailState(), kEngFailFailed);
    EXPECT_EQ(FailReason(), kEngReasonBrokenLinks);
    engine::EngContext().ClearFailure();
    b->ringNext = a;
    a->ringNext = b;
    c->ringNext = c;
  }
}

// Around the middle vertex of a 2 × 2 grid the lines run L0, L1, L2, ...;
// L2's next line is set back to L1, so the walk never returns to L0.
TEST_F(MeshBrokenLinks, EveryWalkAroundAVertexEndsWithAFailureOnBrokenLines) {
  const std::vector<Walk> walks = {
      {"CountLines", [](MeshFixture&, MVertex* v) { v->CountLines(); }},
      {"CollectFaces",
       [](MeshFixture&, MVertex* v) {
         PtrArray out;
         v->CollectFaces(out);
       }},
      {"FindLine", [](MeshFixture& f, MVertex* v) { EXPECT_EQ(v->FindLine(f.v[2]), nullptr); }},
      {"GatherConnected",
       [](MeshFixture& f, MVertex* v) {
         PtrArray vertices, lines, faces;
         f->GatherConnected(v, &vertices, &lines, &faces, false);
       }},
  };
  for (const Walk& walk : walks) {
    SCOPED_TRACE(walk.name);
    MeshFixture f = meshkit::MakeGrid(2, 2);
    MVertex* const v = f.v[4];
    MLine* const l1 = v->firstLine->GetNextAround(v);
    MLine* const l2 = l1->GetNextAround(v);
    MLine*& link = l2->end0 == v ? l2->nextAround0 : l2->nextAround1;
    MLine* const kept = link;
    link = l1;
    walk.run(f, v);
    EXPECT_EQ(FailState(), kEngFailFailed);
    EXPECT_EQ(FailReason(), kEngReasonBrokenLinks);
    engine::EngContext().ClearFailure();
    link = kept;
    EXPECT_TRUE(meshkit::MeshIsValid(*f));
  }
}

// No walk has a fixed limit: a ring of 1,500 coincident vertices is
// counted, searched and checked whole.
TEST_F(MeshBrokenLinks, ASoundRingOfAnySizeWalksWhole) {
  MeshFixture f = meshkit::MakeEmptyMesh();
  MVertex* const first = f.Vertex(1, 2, 3);
  MVertex* last = first;
  for (int i = 1; i < 1500; ++i) last = f->AddVertexCopy(first);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(first->CountRing(), 1500);
  EXPECT_TRUE(first->IsInRing(last));
  EXPECT_EQ(last->GetRingPrev()->ringNext, last);
  EXPECT_EQ(first->DescribeLinkFault(0), nullptr);
  EXPECT_TRUE(meshkit::MeshIsValid(*f, 0));
  EXPECT_EQ(FailState(), kEngFailNone);
}

}  // namespace mesh_broken_links_test
