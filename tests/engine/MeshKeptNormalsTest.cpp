// The face normals a mesh keeps from one drawing to the next: kept while
// its geometry serial stands, made again when it moved. After any edit, its
// undo and its redo, and after the moves made outside edits, the kept
// normals must be the faces' own, bit for bit, in list order.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/MeshEditSequence.h"
#include "engine/mesh/MeshDrawing.h"
#include "meshkit/MeshTestSupport.h"

// A name of its own: test files are compiled together in batches.
namespace mesh_kept_normals_test {

using namespace engine;
using meshkit::MeshFixture;

// Empty when the kept normals are each face's own; else the first
// difference.
std::string KeptAgainstFresh(MMeshObj& m) {
  std::size_t count = 0;
  const PointRecord* kept = m.KeptFaceNormals(&count);
  if (kept == nullptr) return "no kept normals";
  if (count != static_cast<std::size_t>(m.faces.Length()))
    return std::to_string(count) + " kept normals for " + std::to_string(m.faces.Length()) + " faces";
  std::size_t place = 0;
  for (MFace* face : m.faces) {
    const PointRecord fresh = face->GetNormal();
    if (std::memcmp(&kept[place], &fresh, sizeof fresh) != 0) return "face " + std::to_string(place) + " differs";
    ++place;
  }
  return {};
}

// A triangle of its own, apart from the rest of the mesh; answers its first
// corner (null when it could not be made).
MVertex* AddLoneTriangle(MeshFixture& f) {
  MVertex* a = f->AddVertex({3, 3, 3});
  MVertex* b = f->AddVertex({4, 3, 3});
  MVertex* c = f->AddVertex({3, 4, 3.5});
  return f->AddFace(a, b, c, f->GetShaderList().First()) != nullptr ? a : nullptr;
}

struct Shape {
  const char* name;
  std::function<MeshFixture()> make;
};

std::vector<Shape> Shapes() {
  return {
      {"sphere", [] { return meshkit::MakeSphere(8, 5); }},
      {"grid", [] { return meshkit::MakeGrid(5, 4); }},
      {"cube of quads", [] { return meshkit::MakeCube(true); }},
      {"seam tube", [] { return meshkit::MakeSeamTube(12, 6); }},
      {"mirror half", [] { return meshkit::MakeMirrorHalf(); }},
  };
}

class MeshKeptNormals : public meshkit::MeshTest {};

// Random collapses, merges, turns and splits, one to three a step, with
// the normals kept (asked for) before every change: after each edit, the
// step's undo, its redo and the checkpoint they must be the faces' own, and
// the mesh sound after each edit. A change that does not move the serial leaves the
// normals of before.
TEST_F(MeshKeptNormals, AreTheFacesOwnAfterEveryEditUndoAndRedo) {
  int steps = 0, undone = 0;
  for (const Shape& shape : Shapes())
    for (unsigned seed = 1; seed <= 24; ++seed) {
      MeshFixture f = shape.make();
      MMeshObj& m = *f;
      std::mt19937 random(seed);
      std::string fault;
      const auto check = [&](const char* when, int k) {
        if (!fault.empty()) return;
        if (std::string found = KeptAgainstFresh(m); !found.empty())
          fault = std::string(shape.name) + ", seed " + std::to_string(seed) + ", edit " + std::to_string(k) + ", " +
                  when + ": " + found;
      };
      check("at the start", -1);
      for (int k = 0; k < 14 && fault.empty(); ++k) {
        m.SaveEditState();
        // One to three edits in the step: an element saved by an earlier
        // one changes again without a second copy.
        const int edits = std::uniform_int_distribution<int>(1, 3)(random);
        bool failed = false;
        for (int e = 0; e < edits && !failed && fault.empty(); ++e) {
          meshedits::RandomEdit(m, random);
          failed = EngContext().failState != kEngFailNone;
          if (failed) break;
          if (auto valid = meshkit::MeshIsValid(m, 0); !valid) {
            fault = std::string(shape.name) + ", seed " + std::to_string(seed) + ": " + valid.message();
            break;
          }
          check("after the edit", k);
          ++steps;
        }
        if (failed) {
          EngContext().ClearFailure();
          m.GiveBackStep();
          check("after a failed edit given back", k);
          continue;
        }
        if (m.GetEditState() == kEditMeshStep) {
          m.ExchangeUndoStep(0);
          check("after the undo", k);
          m.ExchangeUndoStep(1);
          check("after the redo", k);
          ++undone;
        }
        m.Checkpoint(true);
        check("after the checkpoint", k);
      }
      EXPECT_TRUE(fault.empty()) << fault;
    }
  // The sequences must edit: a run of refusals would prove nothing.
  EXPECT_GT(steps, 1000);
  EXPECT_GT(undone, 500);
}

// Moves made outside the edit kit, each on a fresh mesh whose normals were
// kept first: every one must move the serial.
TEST_F(MeshKeptNormals, AreMadeAgainAfterEveryWayAPointMoves) {
  const MatrixRecord turn{{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 2, 0}, {0.5, 0, 0, 1}}, 0};
  const struct {
    const char* what;
    std::function<void(MeshFixture&)> move;
  } cases[] = {
      {"SetPosition", [](MeshFixture& f) { f.v[3]->SetPosition({0.2, -0.4, 1.7}); }},
      {"SetOwnPosition", [](MeshFixture& f) { f.v[5]->SetOwnPosition({1.3, 0.1, -0.6}); }},
      {"AverageRingPosition",
       [](MeshFixture& f) {
         // Two vertices made one ring: the ring's mean moves both.
         f.v[0]->JoinRing(f.v[7]);
         f->Checkpoint(true);
         std::size_t count = 0;
         ASSERT_NE(f->KeptFaceNormals(&count), nullptr);
         f.v[0]->AverageRingPosition();
       }},
      {"TransformVertices", [&](MeshFixture& f) { f->TransformVertices(turn); }},
      {"a second scale in its step",
       [](MeshFixture& f) {
         // The vertices were saved by the first: the second saves nothing
         // new, and drawn between the two it must still count.
         f->SaveEditState();
         f->SetMatrix({{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 0.5, 0}, {0, 0, 0, 1}}, 0});
         f->ApplyScale();
         std::size_t count = 0;
         ASSERT_NE(f->KeptFaceNormals(&count), nullptr);
         f->SetMatrix({{{1, 0, 0, 0}, {0, 0.25, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 1}}, 0});
         f->ApplyScale();
       }},
      {"ApplyScale",
       [](MeshFixture& f) {
         MatrixRecord scaled{{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 0.5, 0}, {0, 0, 0, 1}}, 0};
         f->SetMatrix(scaled);
         f->ApplyScale();
       }},
      {"ReverseAllFaces", [](MeshFixture& f) { f->ReverseAllFaces(); }},
      {"a face added", [](MeshFixture& f) { EXPECT_NE(AddLoneTriangle(f), nullptr); }},
      {"a part discarded",
       [](MeshFixture& f) {
         MVertex* a = AddLoneTriangle(f);
         ASSERT_NE(a, nullptr);
         f->Checkpoint(true);
         std::size_t count = 0;
         ASSERT_NE(f->KeptFaceNormals(&count), nullptr);
         f->DiscardPartAt(a);
       }},
      {"a part moved to a mesh of its own",
       [](MeshFixture& f) {
         MVertex* a = AddLoneTriangle(f);
         ASSERT_NE(a, nullptr);
         f->Checkpoint(true);
         std::size_t count = 0;
         ASSERT_NE(f->KeptFaceNormals(&count), nullptr);
         const std::unique_ptr<MMeshObj> part(f->MovePartToNewMesh(a));
         ASSERT_NE(part, nullptr);
         EXPECT_EQ(KeptAgainstFresh(*part), "");
       }},
      {"a face removed",
       [](MeshFixture& f) {
         f->SaveEditState();
         f->GetFaceList().First()->Remove(0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MeshFixture f = meshkit::MakeSphere(8, 5);
    f->Checkpoint(true);
    ASSERT_EQ(KeptAgainstFresh(*f), "");
    const std::uint64_t before = f->GeometrySerial();
    c.move(f);
    ASSERT_EQ(EngContext().failState, kEngFailNone);
    EXPECT_NE(f->GeometrySerial(), before);
    EXPECT_EQ(KeptAgainstFresh(*f), "");
  }
}

// While the serial stands the normals are not worked out again: a position
// written past the mesh's own functions keeps the normals of before until
// NoteGeometryChanged, and drawing work (the face pass's normals, stamps in
// the id words, the selection caches) leaves the serial where it was.
TEST_F(MeshKeptNormals, AreKeptWhileTheSerialStands) {
  MeshFixture f = meshkit::MakeSphere(8, 5);
  MMeshObj& m = *f;
  m.Checkpoint(true);
  std::size_t count = 0;
  const PointRecord* first = m.KeptFaceNormals(&count);
  ASSERT_NE(first, nullptr);
  const PointRecord before = first[0];
  const std::uint64_t serial = m.GeometrySerial();
  {
    const MeshFrameNormalsScope scope(&m);
    EXPECT_EQ(MeshMakeFrameNormals(&m), first);
    std::size_t made = 0;
    EXPECT_EQ(MeshFrameNormalsMade(&m, &made), first);
    EXPECT_EQ(made, count);
  }
  m.TakeVisitStamp();
  m.UpdateSelectionCache();
  EXPECT_EQ(m.GeometrySerial(), serial);

  MVertex* corners[3];
  m.faces.First()->GetVertices(corners);
  corners[0]->position.x += 0.25;
  const PointRecord* again = m.KeptFaceNormals(&count);
  EXPECT_EQ(std::memcmp(&again[0], &before, sizeof before), 0);
  m.NoteGeometryChanged();
  EXPECT_EQ(KeptAgainstFresh(m), "");
  EXPECT_NE(std::memcmp(&m.KeptFaceNormals(&count)[0], &before, sizeof before), 0);
}

// A mesh drawn after another never reads the other's normals, and a mesh
// that grew gets a normal for every face.
TEST_F(MeshKeptNormals, AreEachMeshsOwnAndFollowItsGrowth) {
  MeshFixture small = meshkit::MakeTetra();
  MeshFixture large = meshkit::MakeGrid(30, 30);
  EXPECT_EQ(KeptAgainstFresh(*large), "");
  EXPECT_EQ(KeptAgainstFresh(*small), "");
  EXPECT_EQ(KeptAgainstFresh(*large), "");
  // Grown past its block.
  for (int i = 0; i < 20; ++i) {
    MVertex* a = small->AddVertex({10.0 + i, 0, 0});
    MVertex* b = small->AddVertex({10.0 + i, 1, 0});
    MVertex* c = small->AddVertex({10.0 + i, 0, 1});
    ASSERT_NE(small->AddFace(a, b, c, small->GetShaderList().First()), nullptr);
  }
  EXPECT_EQ(KeptAgainstFresh(*small), "");
}

}  // namespace mesh_kept_normals_test
