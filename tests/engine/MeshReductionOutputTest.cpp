// Polygon reduction pinned bit for bit: on closed, open, creased, seamed and
// textured meshes at several ratios, the digest of the whole canonical dump
// (positions, flags, line ends, wings and faces, face corners and texture
// coordinates, in list order) after the reduction, after its undo and
// after the redo, each recorded from the reduction before its speed work.
// A faster reduction must make the same collapses in the same order and
// leave the same undo step. The undo round trip and the allocation-failure
// property run on small meshes of each kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>

#include "meshkit/MeshDigest.h"
#include "meshkit/MeshTestSupport.h"
#include "meshkit/MeshUndoCheck.h"

namespace mesh_reduction_output_test {

using namespace engine;
using meshkit::MeshFixture;

std::string Digest(const std::string& text) {
  std::uint64_t hash = 0xCBF29CE484222325ull;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001B3ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
  return hex;
}

// Every live element in list order, shading caches left out (an undo step
// does not keep them).
std::string Dump(const MMeshObj& mesh) {
  meshkit::DumpOptions options;
  options.normals = false;
  return meshkit::DumpMesh(mesh, options);
}

// A grid with a border all round, lifted into hills so that the costs vary.
MeshFixture HillyGrid(int columns, int rows) {
  MeshFixture f = meshkit::MakeGrid(columns, rows);
  for (MVertex* v : f->vertices)
    v->position.z = 0.6 * std::sin(0.7 * v->position.x) * std::cos(0.5 * v->position.y);
  return f;
}

// Every third line around the middle of a sphere made sharp.
MeshFixture CreasedSphere(int segments, int rings) {
  MeshFixture f = meshkit::MakeSphere(segments, rings);
  int k = 0;
  for (MLine* line : f->lines)
    if (std::abs(line->end0->position.y) < 0.3 && std::abs(line->end1->position.y) < 0.3 && k++ % 3 == 0)
      line->flags |= kLineSharp;
  return f;
}

// A tube whose seam runs along its length, textured so that the collapses
// carry corner coordinates over.
MeshFixture TexturedSeamTube(int segments, int rows) {
  MeshFixture f = meshkit::MakeSeamTube(segments, rows);
  for (MVertex* v : f->vertices) v->position.x *= 1 + 0.05 * v->position.z * v->position.z;
  meshkit::GiveTexture(f, 4, 4);
  return f;
}

// A textured sphere without seams: corner coordinates carried over with
// every vertex alone in its ring.
MeshFixture TexturedSphere(int segments, int rings) {
  MeshFixture f = meshkit::MakeSphere(segments, rings);
  meshkit::GiveTexture(f, 4, 4);
  return f;
}

// The engine's own sphere, as the benchmark reduces it.
MeshFixture PrimitiveSphere(int segments) {
  MeshFixture f = meshkit::MakeEmptyMesh();
  f->MakeSphere({-1, -1, 1}, {1, 1, -1}, 0, segments);
  return f;
}

struct Case {
  const char* name;
  std::function<MeshFixture()> make;
  double ratio;
  const char* reduced;  // the digests of the dumps after the reduction
  const char* undone;   // and after its undo (the redo gives the first back)
};

class MeshReductionOutput : public meshkit::MeshTest {
 protected:
  void SetUp() override {
    meshkit::MeshTest::SetUp();
    EngContext().textureMode = 1;
  }

  static void Check(const Case& c) {
    SCOPED_TRACE(std::string(c.name) + " to " + std::to_string(c.ratio));
    MeshFixture f = c.make();
    f->Checkpoint(true);
    const int facesBefore = f->faces.Length();
    const meshkit::MeshSnapshot before = meshkit::TakeSnapshot(*f);
    f->ReduceAll(c.ratio);
    ASSERT_EQ(EngContext().failState, kEngFailNone);
    ASSERT_TRUE(meshkit::MeshIsValid(*f));
    const std::string after = Dump(*f);
    EXPECT_LT(f->faces.Length(), facesBefore) << "nothing was reduced";
    EXPECT_EQ(Digest(after), c.reduced);
    const meshkit::MeshSnapshot reduced = meshkit::TakeSnapshot(*f);
    f->ExchangeUndoStep(0);
    ASSERT_EQ(EngContext().failState, kEngFailNone);
    EXPECT_EQ(Digest(Dump(*f)), c.undone);
    EXPECT_TRUE(meshkit::DumpInOrderOf(*f, before) == before.dump) << "the undo does not give the mesh back";
    f->ExchangeUndoStep(1);
    ASSERT_EQ(EngContext().failState, kEngFailNone);
    EXPECT_TRUE(Dump(*f) == after) << "the redo does not give the reduced mesh back in its order";
    EXPECT_TRUE(meshkit::DumpInOrderOf(*f, reduced) == reduced.dump);
  }
};

TEST_F(MeshReductionOutput, GivesTheRecordedMeshesAndUndoSteps) {
  const Case cases[] = {
      {"sphere", [] { return meshkit::MakeSphere(64, 32); }, 0.1, "054a73d88b7129a3", "1bb3821ba2854aa3"},
      {"sphere", [] { return meshkit::MakeSphere(64, 32); }, 0.5, "1709b74f72bc14fc", "4850764c8fdf2ee7"},
      {"primitive sphere", [] { return PrimitiveSphere(40); }, 0.1, "bcd0896a78b0862d", "58758c9eb7e438dd"},
      {"primitive sphere", [] { return PrimitiveSphere(40); }, 0.3, "5b456e87695157aa", "7d1b4664ec7dbd6c"},
      {"creased sphere", [] { return CreasedSphere(40, 20); }, 0.25, "bfb4cee1102308f8", "c99368b6b6ef9b6b"},
      {"hilly grid", [] { return HillyGrid(30, 24); }, 0.1, "c9c07c762c896463", "9cee0c6fc4920c23"},
      {"hilly grid", [] { return HillyGrid(30, 24); }, 0.6, "8d1537a4048dbd5e", "2528be2ec6883ef3"},
      {"flat grid", [] { return meshkit::MakeGrid(16, 12); }, 0.3, "aea7887a6bdbf24f", "9eceae99ed2422d1"},
      {"textured sphere", [] { return TexturedSphere(32, 16); }, 0.3, "035a6d633f4788e7", "b9942dc955ef19de"},
      {"textured seam tube", [] { return TexturedSeamTube(24, 10); }, 0.2, "031a067d0b1ddbc0", "dfdb5eb2f3e1bc4b"},
      {"textured seam tube", [] { return TexturedSeamTube(24, 10); }, 0.7, "f9514d5722ac8353", "d876845d7e8fe14e"},
  };
  for (const Case& c : cases) Check(c);
}

// The benchmark's sphere (about 200 000 faces) to a tenth, pinned by the
// digest of every field of the result and of its undo: the speed work on
// the reduction is measured at this size, and must not change what it
// makes there (the passes, the halving and the cost ties of a large mesh
// do not all show on the small ones).
TEST_F(MeshReductionOutput, GivesTheRecordedMeshAtTheBenchmarksSize) {
  MeshFixture f = PrimitiveSphere(448);
  ASSERT_GT(f->faces.Length(), 190000);
  f->Checkpoint(true);
  f->ReduceAll(0.1);
  ASSERT_EQ(EngContext().failState, kEngFailNone);
  EXPECT_EQ(f->faces.Length(), 22702);
  EXPECT_EQ(meshkit::DigestMesh(*f), "e6eed2b7020e4f0c");
  f->ExchangeUndoStep(0);
  ASSERT_EQ(EngContext().failState, kEngFailNone);
  EXPECT_EQ(meshkit::DigestMesh(*f), "05f71c76a9351879");
}

// While the whole mesh's reduction runs, a line's work word (workA) holds
// its place in the pass, and every line left gets -1 back at the end. Where
// some line's word is in use, the reduction leaves every word alone. Either
// way it makes the same mesh, and the undo gives the words back.
TEST_F(MeshReductionOutput, LeavesTheLinesWorkWordsAsTheyWere) {
  MeshFixture plain = PrimitiveSphere(40);
  MeshFixture used = PrimitiveSphere(40);
  std::unordered_map<const MLine*, int> words;
  int k = 0;
  for (MLine* line : used->lines) {
    if (k % 5 == 0) line->workA = 1000 + k;
    words[line] = line->workA;
    ++k;
  }
  const auto wordsKept = [&](const char* when) {
    SCOPED_TRACE(when);
    for (const MLine* line : used->lines) {
      const auto known = words.find(line);
      EXPECT_EQ(line->workA, known != words.end() ? known->second : -1);
    }
    for (const MLine* line : plain->lines) EXPECT_EQ(line->workA, -1);
  };
  for (MeshFixture* f : {&plain, &used}) {
    (*f)->Checkpoint(true);
    (*f)->ReduceAll(0.1);
    ASSERT_EQ(EngContext().failState, kEngFailNone);
  }
  wordsKept("reduced");
  const std::string reduced = Dump(*plain);
  for (MLine* line : used->lines) line->workA = -1;
  EXPECT_TRUE(Dump(*used) == reduced) << "the words in use changed the reduction";
  for (MLine* line : used->lines) line->workA = words.count(line) != 0 ? words[line] : -1;
  for (MeshFixture* f : {&plain, &used}) {
    (*f)->ExchangeUndoStep(0);
    ASSERT_EQ(EngContext().failState, kEngFailNone);
  }
  wordsKept("undone");
}

// The undo round trip and the allocation-failure property of the whole
// mesh's reduction to the ratio on the meshes `make` gives.
void CheckUndoProperties(const std::function<MeshFixture()>& make, double ratio) {
  MeshFixture f = make();
  EXPECT_TRUE(meshkit::UndoRoundTrip(*f, [=](MMeshObj& m) { m.ReduceAll(ratio); }));
  MeshFixture fresh;
  EXPECT_TRUE(meshkit::UndoRestoresAfterAllocationFailures(
      [&]() -> MMeshObj& {
        fresh = make();
        return *fresh;
      },
      [=](MMeshObj& m) { m.ReduceAll(ratio); }));
}

TEST_F(MeshReductionOutput, SurvivesUndoAndRunningOutOfMemory) {
  const std::function<MeshFixture()> meshes[] = {
      [] { return meshkit::MakeSphere(6, 4); },
      [] { return HillyGrid(3, 3); },
      [] { return TexturedSeamTube(6, 2); },
      [] { return TexturedSphere(6, 4); },
  };
  for (const auto& make : meshes) CheckUndoProperties(make, 0.3);
}

// The whole mesh's reduction with and without a selection (a vertex, the
// lines of a face, a selected line alone) and with an unused lone vertex:
// it leaves the selection caches as the walk before it finds them (the
// reduction does not look again), no lone vertex is left, and on meshes
// without one (the validator takes a lone vertex for a fault, so the undo
// that brings it back is checked only as a dump) the undo properties hold.
TEST_F(MeshReductionOutput, KnowsTheSelectionAndRemovesUnusedVertices) {
  struct Prep {
    const char* name;
    bool lone;
    void (*apply)(MeshFixture&);
  };
  const Prep preps[] = {
      {"nothing selected", false, [](MeshFixture&) {}},
      {"a lone vertex", true, [](MeshFixture& f) { f.Vertex(3, 3, 3); }},
      {"a selected vertex", false, [](MeshFixture& f) { meshkit::SelectVertices(f, {5}); }},
      {"a selected face", false, [](MeshFixture& f) { meshkit::SelectVertices(f, {0, 1, 2}); }},
      {"a selected line alone", false,
       [](MeshFixture& f) {
         f->lines.First()->flags |= kLineSelected;
         f->InvalidateSelectionCache();
       }},
      {"a lone vertex and a selection", true,
       [](MeshFixture& f) {
         f.Vertex(3, 3, 3);
         meshkit::SelectVertices(f, {7, 8});
       }},
  };
  for (const Prep& prep : preps) {
    SCOPED_TRACE(prep.name);
    const auto make = [&] {
      MeshFixture f = HillyGrid(5, 4);
      prep.apply(f);
      return f;
    };
    MeshFixture walked = make();
    walked->UpdateSelectionCache();
    MeshFixture f = make();
    f->Checkpoint(true);
    const meshkit::MeshSnapshot before = meshkit::TakeSnapshot(*f);
    f->ReduceAll(0.4);
    ASSERT_EQ(EngContext().failState, kEngFailNone);
    EXPECT_EQ(f->vertexSelectionCache, walked->vertexSelectionCache);
    EXPECT_EQ(f->lineSelectionCache, walked->lineSelectionCache);
    EXPECT_EQ(f->faceSelectionCache, walked->faceSelectionCache);
    for (const MVertex* v : f->vertices) EXPECT_NE(v->firstLine, nullptr);
    f->ExchangeUndoStep(0);
    ASSERT_EQ(EngContext().failState, kEngFailNone);
    EXPECT_TRUE(meshkit::DumpInOrderOf(*f, before) == before.dump) << "the undo does not give the mesh back";
    if (prep.lone) continue;
    CheckUndoProperties(make, 0.4);
  }
}

}  // namespace mesh_reduction_output_test
