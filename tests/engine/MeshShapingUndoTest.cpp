// Subdivision, support loops, path cuts, extrusion, moving, flattening,
// smoothing and reduction through the undo round trip and the undo of an
// operation that runs out of memory, with the validator after each step.
#include <gtest/gtest.h>

#include <tuple>
#include <utility>

#include "engine/ModelingTestSupport.h"
#include "engine/ModelingUndoTable.h"

// A name of its own: test files are compiled together in batches.
namespace mesh_shaping_undo_test {

using namespace engine;
using modelingtest::GridWithQuads;
using meshkit::MeshFixture;
using modelingtest::ModelingCase;

// Fixture shared by both tests below; every case is built and run through the helpers of the
// modeling test kit.
class MeshShapingUndo : public meshkit::MeshTest {};

// True once the engine's fail state is anything but none, as after an allocation fails in the
// out-of-memory pass.
bool Failed() { return EngContext().failState != kEngFailNone; }

// Two quads side by side: 0-1-4-3 and 1-2-5-4 (a 2 × 1 grid), line 1-4
// between them.
MeshFixture QuadStrip() {
  // In the 2 × 1 grid the diagonals are 0-4 and 1-5 (i = 0 and i = 1). Marking them hidden turns
  // the four triangles into the two quads named above.
  MeshFixture f = meshkit::MakeGrid(2, 1);
  for (int i = 0; i < 2; ++i) f.Line(i, i + 4)->flags |= kLineHiddenDiagonal;
  return f;
}

// Builds the list afresh on each call, so each test gets its own makers and operations. Each entry
// pairs a name, a maker of the starting mesh and the operation run on it.
std::vector<ModelingCase> Cases() {
  return {
      {"a cube subdivided in two", [] { return meshkit::MakeCube(true); },
       [](MeshFixture&, MMeshObj& m) { m.SubdivideAll(2); }},
      // The selection is saved and cleared in the passes that save the mesh.
      {"a cube with two corners selected subdivided whole", [] {
         MeshFixture f = meshkit::MakeCube(true);
         meshkit::SelectVertices(f, {0, 1});
         return f;
       },
       [](MeshFixture&, MMeshObj& m) { m.SubdivideAll(2); }},
      {"a grid of quads subdivided in three", [] { return QuadStrip(); },
       [](MeshFixture&, MMeshObj& m) { m.SubdivideAll(3); }},
      {"coincident lines running opposite ways subdivided in three",
       [] { return meshkit::MakeSeamTrianglePair(false); }, [](MeshFixture&, MMeshObj& m) { m.SubdivideAll(3); }},
      {"the selected faces subdivided", [] {
         // Four vertices are selected so that SubdivideSelected has faces to act on; the rest of
         // the grid must stay as it was.
         MeshFixture f = GridWithQuads();
         meshkit::SelectVertices(f, {5, 6, 9, 10});
         return f;
       },
       [](MeshFixture&, MMeshObj& m) { m.SubdivideSelected(2); }},
      {"support loops round a lone selected vertex", [] {
         // A single quad: its diagonal 0-3 is hidden so the two triangles read as one quad, and
         // only corner 0 is selected.
         MeshFixture f = meshkit::MakeGrid(1, 1);
         f.Line(0, 3)->flags |= kLineHiddenDiagonal;
         meshkit::SelectVertices(f, {0});
         return f;
       },
       [](MeshFixture&, MMeshObj& m) { m.AddSupportLoops(0.1); }},
      {"support loops beside the line between two quads", [] {
         // Vertices 1 and 4 are the ends of the line shared by the two quads, so the loops run
         // along both sides of it.
         MeshFixture f = QuadStrip();
         meshkit::SelectVertices(f, {1, 4});
         return f;
       },
       [](MeshFixture&, MMeshObj& m) { m.AddSupportLoops(0.1); }},
      {"one quad of a grid extruded", [] { return GridWithQuads(); },
       [](MeshFixture& f, MMeshObj& m) { m.ExtrudeFaces(modelingtest::MiddleQuad(f), 1, 1); }},
      {"faces extruded along their normals", [] { return GridWithQuads(); },
       [](MeshFixture& f, MMeshObj& m) { m.ExtrudeFaces(modelingtest::MiddleQuad(f), 2, 0.5); }},
      {"a border line extruded", [] {
         MeshFixture f = GridWithQuads();
         f.Line(0, 1)->flags |= 0x08 | 0x04;
         return f;
       },
       [](MeshFixture&, MMeshObj& m) { m.ExtrudeStoredOrFlagged(0, 0); }},
      {"every vertex moved along its normal", [] { return meshkit::MakeSphere(8, 5); },
       [](MeshFixture&, MMeshObj& m) { m.MoveVertices(2, 0.25, {0, 0, 0}); }},
      {"every vertex moved by a vector", [] { return meshkit::MakeCube(true); },
       [](MeshFixture&, MMeshObj& m) { m.MoveVertices(0, 0, {1, 2, 3}); }},
      {"a bent quad flattened onto its fitted plane", [] {
         MeshFixture f = meshkit::MakeQuadPair(false);
         f.v[2]->position.z = 0.5;
         f.Line(0, 2)->flags |= kLineSharp;
         return f;
       },
       [](MeshFixture&, MMeshObj& m) { m.FlattenAll(true, {0, 0, 0}); }},
      {"the selection flattened", [] {
         MeshFixture f = meshkit::MakeSphere(8, 5);
         meshkit::SelectVertices(f, {1, 2, 3, 4});
         return f;
       },
       [](MeshFixture&, MMeshObj& m) { m.FlattenSelected(false, {1, 0, 0}); }},
      {"a sphere smoothed", [] { return meshkit::MakeSphere(8, 5); },
       [](MeshFixture&, MMeshObj& m) {
         // The edit state is saved first, and smoothing runs only if that save did not fail. When
         // an allocation fails during the save, the mesh is left untouched instead of being
         // changed without its undo copy.
         m.SaveEditState();
         if (!Failed()) m.SmoothAll(0);
       }},
      {"a sphere reduced to half its lines", [] { return meshkit::MakeSphere(6, 4); },
       [](MeshFixture&, MMeshObj& m) { m.ReduceAll(0.5); }},
      {"a path cut across a strip of quads", modelingtest::ThreeQuadStrip,
       [](MeshFixture& f, MMeshObj&) { modelingtest::CutPathAcrossStrip(f); }},
  };
}

// Each case, run as one step, must leave a sound mesh and undo and redo exactly.
TEST_F(MeshShapingUndo, EveryOperationSurvivesUndoAndRedo) { modelingtest::ExpectEachSurvivesUndoAndRedo(Cases()); }

// Failing each allocation in turn, the operation's step must still undo to the mesh it started
// from.
TEST_F(MeshShapingUndo, AnOperationThatRunsOutOfMemoryIsUndoneToTheMeshBeforeIt) {
  modelingtest::ExpectEachUndoneAfterRunningOutOfMemory(Cases());
}

}  // namespace mesh_shaping_undo_test
