// Polygon reduction and subdivision give, on a set of meshes, exactly the
// meshes recorded from the straightforward versions of both (the reduction
// that rescanned every vertex per line end, the subdivision before its
// speed work): a digest of every vertex position bit, every line's ends and
// flags and every face's corners, in list order. A faster version must make
// the same collapses and splits in the same order.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "engine/mesh/MGroup.h"
#include "meshkit/MeshDigest.h"
#include "meshkit/MeshTestSupport.h"

namespace mesh_output_record_test {

using namespace engine;
using meshkit::FnvDigest;
using meshkit::MeshFixture;

// The digest of the live elements in list order, references as positions.
std::string MeshDigest(const MMeshObj& mesh) {
  std::map<const MVertex*, std::uint64_t> index;
  FnvDigest digest;
  for (const MVertex* v : mesh.vertices) {
    index.emplace(v, index.size());
    digest.Add(v->position.x);
    digest.Add(v->position.y);
    digest.Add(v->position.z);
    digest.Add(static_cast<std::uint64_t>(v->flags));
  }
  digest.Add(~std::uint64_t{0});
  for (const MLine* line : mesh.lines) {
    digest.Add(index[line->end0]);
    digest.Add(index[line->end1]);
    digest.Add(static_cast<std::uint64_t>(line->flags));
    digest.Add(static_cast<std::uint64_t>((line->forwardFace != nullptr) + 2 * (line->backwardFace != nullptr)));
  }
  digest.Add(~std::uint64_t{0});
  for (const MFace* face : mesh.faces) {
    MVertex* corners[3];
    face->GetVertices(corners);
    for (const MVertex* c : corners) digest.Add(index[c]);
  }
  return digest.Hex();
}

// Every fourth line around the sphere's middle ring made sharp.
void SharpenSomeLines(MeshFixture& f) {
  int k = 0;
  for (MLine* line : f->lines)
    if (std::abs(line->end0->position.y) < 0.2 && std::abs(line->end1->position.y) < 0.2 && k++ % 4 == 0)
      line->flags |= kLineSharp;
}

// Selects the vertices whose position passes and the lines between them.
void SelectWhere(MeshFixture& f, const std::function<bool(const PointRecord&)>& inside) {
  f->ClearSelection();
  for (MVertex* v : f->vertices)
    if (inside(v->position)) v->flags |= kVertexSelected;
  for (MLine* line : f->lines)
    if ((line->end0->flags & kVertexSelected) && (line->end1->flags & kVertexSelected)) line->flags |= kLineSelected;
  f->InvalidateSelectionCache();
}

struct Case {
  const char* name;
  std::function<MeshFixture()> make;
  std::function<void(MeshFixture&)> run;
  const char* digest;
};

class MeshOutputRecord : public meshkit::MeshTest {
 protected:
  void Check(const Case& c) {
    SCOPED_TRACE(c.name);
    MeshFixture f = c.make();
    const std::string before = MeshDigest(*f);
    f->Checkpoint(true);
    c.run(f);
    ASSERT_EQ(EngContext().failState, kEngFailNone);
    ASSERT_TRUE(meshkit::MeshIsValid(*f));
    const std::string after = MeshDigest(*f);
    EXPECT_NE(after, before) << "the operation changed nothing";
    EXPECT_EQ(after, c.digest);
  }
};

TEST_F(MeshOutputRecord, ReductionGivesTheRecordedMeshes) {
  const Case cases[] = {
      {"sphere to a quarter", [] { return meshkit::MakeSphere(48, 24); }, [](MeshFixture& f) { f->ReduceAll(0.25); },
       "43aa78e24cdcd07c"},
      {"sphere with creases to a half",
       [] {
         MeshFixture f = meshkit::MakeSphere(40, 20);
         SharpenSomeLines(f);
         return f;
       },
       [](MeshFixture& f) { f->ReduceAll(0.5); }, "89ff9d53dc9eff6b"},
      {"grid to 0.3", [] { return meshkit::MakeGrid(10, 8); }, [](MeshFixture& f) { f->ReduceAll(0.3); }, "4e54133d2ae6a33a"},
      {"half a sphere selected",
       [] {
         MeshFixture f = meshkit::MakeSphere(32, 16);
         SelectWhere(f, [](const PointRecord& p) { return p.x > 0; });
         return f;
       },
       [](MeshFixture& f) { f->ReduceSelected(0.5); }, "2c6e111303666301"},
      {"subdivided cube of quads to 0.2",
       [] {
         MeshFixture f = meshkit::MakeCube(true);
         f->SubdivideAll(4);
         return f;
       },
       [](MeshFixture& f) { f->ReduceAll(0.2); }, "4ea378fd4f25b710"},
  };
  for (const Case& c : cases) Check(c);
}

TEST_F(MeshOutputRecord, SubdivisionGivesTheRecordedMeshes) {
  const Case cases[] = {
      {"sphere by 2", [] { return meshkit::MakeSphere(24, 12); }, [](MeshFixture& f) { f->SubdivideAll(2); }, "7867cd725f069917"},
      {"sphere with creases by 3",
       [] {
         MeshFixture f = meshkit::MakeSphere(16, 8);
         SharpenSomeLines(f);
         return f;
       },
       [](MeshFixture& f) { f->SubdivideAll(3); }, "377787f4ee6cb830"},
      {"cube of quads by 3", [] { return meshkit::MakeCube(true); }, [](MeshFixture& f) { f->SubdivideAll(3); }, "179898fdc4e0b364"},
      {"fan with sharp spokes by 2", [] { return meshkit::MakeFan(8, 2); },
       [](MeshFixture& f) { f->SubdivideAll(2); }, "acbe3188dad18a19"},
      {"mirror half by 2", [] { return meshkit::MakeMirrorHalf(); }, [](MeshFixture& f) { f->SubdivideAll(2); }, "58554c2ad28f53c5"},
      {"part of a grid by 2",
       [] {
         MeshFixture f = meshkit::MakeGrid(6, 6);
         SelectWhere(f, [](const PointRecord& p) { return p.x >= 1 && p.x <= 4 && p.y >= 2 && p.y <= 5; });
         return f;
       },
       [](MeshFixture& f) { f->SubdivideSelected(2); }, "7202a02d2bf4ed35"},
  };
  for (const Case& c : cases) Check(c);
}

// The sphere primitive of n segments divided into `parts`, pinned whole
// (meshkit::DigestMesh: every link, flag and position bit, corner modes,
// selection caches and list order) after the subdivision, after its undo
// (which brings the old elements back in an order of its own) and after the
// redo, twice over. The big sphere is the benchmark's; the others carry
// what the subdivision of the whole mesh treats apart: a selection (its
// caches known or not), groups on every line, sharp lines, lines made
// earlier in the same step, and a selection subdivided alone.
struct SphereCase {
  const char* name;
  int segments;
  int parts;
  std::function<void(MMeshObj&)> prepare;
  bool selectedOnly;
  const char* divided;
  // The selection caches come back from the first undo as the step found
  // them, from a later one as the redo left them.
  const char* undone[2];
  const char* redone;
};

void SelectEastVertices(MMeshObj& mesh) {
  int k = 0;
  for (MVertex* v : mesh.vertices)
    if (v->position.x > 0.3 && k++ % 3 == 0) v->flags |= kVertexSelected;
  for (MLine* line : mesh.lines)
    if ((line->end0->flags & kVertexSelected) && (line->end1->flags & kVertexSelected)) line->flags |= kLineSelected;
  mesh.InvalidateSelectionCache();
}

class SubdividedSphereRecord : public meshkit::MeshTest {
 protected:
  static void Check(const SphereCase& c) {
    SCOPED_TRACE(c.name);
    MMeshObj mesh;
    mesh.MakeSphere({-1, -1, 1}, {1, 1, -1}, 0, c.segments);
    mesh.Checkpoint(true);
    if (c.prepare) c.prepare(mesh);
    if (c.selectedOnly)
      mesh.SubdivideSelected(c.parts);
    else
      mesh.SubdivideAll(c.parts);
    ASSERT_EQ(EngContext().failState, kEngFailNone);
    EXPECT_EQ(meshkit::DigestMesh(mesh), c.divided);
    for (int round = 0; round < 2; ++round) {
      mesh.ExchangeUndoStep(0);
      ASSERT_EQ(EngContext().failState, kEngFailNone);
      EXPECT_EQ(meshkit::DigestMesh(mesh), c.undone[round]);
      mesh.ExchangeUndoStep(1);
      ASSERT_EQ(EngContext().failState, kEngFailNone);
      EXPECT_EQ(meshkit::DigestMesh(mesh), c.redone);
    }
    if (c.segments <= 64) {
      EXPECT_TRUE(meshkit::MeshIsValid(mesh));
    }
  }
};

TEST_F(SubdividedSphereRecord, SmallSpheresInTwoAndThree) {
  const SphereCase cases[] = {
      {"16 in 2", 16, 2, nullptr, false, "b7fa425b16425de6", {"b4855008fb16c286", "9b177425dc16912b"}, "b7fa425b16425de6"},
      {"16 in 3", 16, 3, nullptr, false, "5627ced493935873", {"b4855008fb16c286", "9b177425dc16912b"}, "5627ced493935873"},
      {"64 in 2", 64, 2, nullptr, false, "0666e8b6530d5222", {"b0ea19c5a5fd67ea", "27edd473ea4c05a3"}, "0666e8b6530d5222"},
      {"64 in 3", 64, 3, nullptr, false, "0566a743d7861428", {"b0ea19c5a5fd67ea", "27edd473ea4c05a3"}, "0566a743d7861428"},
  };
  for (const SphereCase& c : cases) Check(c);
}

TEST_F(SubdividedSphereRecord, SpheresWithSelectionGroupsCreasesAndAnOpenStep) {
  const SphereCase cases[] = {
      {"a selection", 24, 2, SelectEastVertices, false, "72756f509b653600", {"c3ede35f1d2960fb", "e5041cc19b4abf3e"}, "72756f509b653600"},
      {"a selection with known caches", 24, 3,
       [](MMeshObj& m) {
         SelectEastVertices(m);
         m.UpdateSelectionCache();
       },
       false, "dd329ea8348f3ad3", {"dc191b01df30bc83", "dc191b01df30bc83"}, "dd329ea8348f3ad3"},
      {"two groups", 24, 3,
       [](MMeshObj& m) {
         MGroup* north = m.AddGroup();
         MGroup* south = m.AddGroup();
         for (MVertex* v : m.vertices) v->group = v->position.y > 0 ? north : south;
         for (MLine* line : m.lines) line->group = line->end0->position.y > 0 ? north : south;
         m.Checkpoint(true);
       },
       false, "f0b805682591498b", {"63f844ec0b37dbe3", "bda8ca2a3512dca6"}, "f0b805682591498b"},
      {"sharp lines", 24, 2,
       [](MMeshObj& m) {
         int k = 0;
         for (MLine* line : m.lines)
           if (line->end0->position.z > 0.2 && k++ % 5 == 0) line->flags |= kLineSharp;
         m.Checkpoint(true);
       },
       false, "a14f85a93fa6887a", {"356c1b76531d608b", "e50ed33aa0202a1e"}, "a14f85a93fa6887a"},
      {"a free line made earlier in the step", 24, 2,
       [](MMeshObj& m) {
         m.SaveEditState();
         m.AddLineBetween(m.AddVertex({3, 0, 0}), m.AddVertex({4, 0, 0}));
       },
       false, "e53193411af21072", {"5d50666b97d3ff7b", "004073396f5c69be"}, "e53193411af21072"},
      {"the selection alone", 24, 3, SelectEastVertices, true, "07b37c9bcf50dee5", {"dced21b493fd0fba", "dced21b493fd0fba"},
       "601043ecd4a71dec"},
  };
  for (const SphereCase& c : cases) Check(c);
}

TEST_F(SubdividedSphereRecord, TheBenchmarkSphereInTwoAndThree) {
  const SphereCase cases[] = {
      {"448 in 2", 448, 2, nullptr, false, "a26c25a058e64dd5", {"9c0bae86d2068d46", "c4ea933ec8c35b87"}, "a26c25a058e64dd5"},
      {"448 in 3", 448, 3, nullptr, false, "7e2b8e42cd55eec5", {"9c0bae86d2068d46", "c4ea933ec8c35b87"}, "7e2b8e42cd55eec5"},
  };
  for (const SphereCase& c : cases) Check(c);
}

}  // namespace mesh_output_record_test
