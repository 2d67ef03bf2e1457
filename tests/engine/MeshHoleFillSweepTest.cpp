// Random runs of deleting faces of a grid and filling the selected hole
// borders: the holes a run cuts meet at vertices, along lines and at
// corners of earlier fills, in shapes no single case lists. After every
// step the mesh must be sound (the mesh kit's validator) with no line of no
// length and no face of no area, and the step must undo and redo exactly;
// each fill must also undo after running out of memory at each allocation.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/MeshEditSequence.h"
#include "engine/ModelingTestSupport.h"
#include "engine/mesh/MeshWalk.h"
#include "meshkit/MeshTestSupport.h"
#include "meshkit/MeshUndoCheck.h"

// A name of its own: test files are compiled together in batches.
namespace mesh_hole_fill_sweep_test {

using namespace engine;
using meshkit::MeshFixture;
using meshedits::NthOf;

struct GridShape {
  const char* name;
  std::function<MeshFixture()> make;
};

MeshFixture QuadGrid(int columns, int rows) {
  MeshFixture f = meshkit::MakeGrid(columns, rows);
  // Each cell's diagonal, from (i, j) to (i + 1, j + 1), hidden: a grid of
  // quads.
  for (MLine* line : f->lines)
    if (line->end0->position.x != line->end1->position.x && line->end0->position.y != line->end1->position.y)
      line->flags |= kLineHiddenDiagonal;
  f->Checkpoint(true);
  return f;
}

std::vector<GridShape> Shapes() {
  return {
      {"grid 5 x 5", [] { return meshkit::MakeGrid(5, 5); }},
      {"grid 3 x 8", [] { return meshkit::MakeGrid(3, 8); }},
      {"quad grid 5 x 5", [] { return QuadGrid(5, 5); }},
  };
}

// Selects border vertices (each with its ring) and the lines between
// selected vertices, as the scene's selection does: every border vertex,
// each with a chance of two in three, or those off the grid's rim (the
// holes' borders alone, where they keep off the rim).
void SelectBorders(MMeshObj& m, std::mt19937& random) {
  m.ClearSelection();
  EngContext().ClearFailure();
  const int mode = std::uniform_int_distribution<int>(0, 2)(random);
  double maxX = 0, maxY = 0;
  for (const MVertex* v : m.vertices) {
    maxX = std::max(maxX, v->position.x);
    maxY = std::max(maxY, v->position.y);
  }
  auto onRim = [&](const MVertex* v) {
    return v->position.x == 0 || v->position.y == 0 || v->position.x == maxX || v->position.y == maxY;
  };
  for (MLine* line : m.lines) {
    if (line->forwardFace != nullptr && line->backwardFace != nullptr) continue;
    for (MVertex* end : {line->end0, line->end1}) {
      if (end->flags & kVertexSelected) continue;
      if (mode == 1 && std::uniform_int_distribution<int>(0, 2)(random) == 0) continue;
      if (mode == 2 && onRim(end)) continue;
      ForEachRingMember(end, [](MVertex* member) {
        member->flags |= kVertexSelected;
        return true;
      });
    }
  }
  for (MLine* line : m.lines)
    if ((line->end0->flags & kVertexSelected) && (line->end1->flags & kVertexSelected)) line->flags |= kLineSelected;
  m.InvalidateSelectionCache();
}

// Deletes one to three faces picked at random, through one of the two
// entry points that delete listed faces.
void DeleteRandomFaces(MMeshObj& m, std::mt19937& random) {
  const int faces = m.faces.Length();
  if (faces == 0) return;
  PtrArray gone;
  for (int n = std::uniform_int_distribution<int>(1, 3)(random); n > 0; --n) {
    MFace* face = NthOf(m.faces, std::uniform_int_distribution<int>(0, faces - 1)(random));
    bool listed = false;
    for (int i = 0; i < gone.count; ++i) listed = listed || gone[i] == face;
    if (!listed) gone.Add(face);
  }
  m.SaveEditState();
  if (std::uniform_int_distribution<int>(0, 1)(random) == 0)
    m.DeleteFaces(gone);
  else
    m.DeleteLists(&gone, nullptr, nullptr);
}

struct Outcome {
  std::string fault;
  int fills = 0;
  int refused = 0;
};

constexpr int kSteps = 12;

// One run: kSteps steps from the seed, deletes and fills picked at random.
// With `stopAtFill` at k, the steps run without their checks and the mesh
// is handed back just before the kth fill (its selection made), for the
// allocation-failure property. (Without the undo and redo of each step the
// lists keep another order, so the faces picked later may differ from the
// checked run's: a mesh of the same kind, the same on every replay.)
Outcome RunSweep(const GridShape& shape, unsigned seed, MeshFixture& f, int stopAtFill = -1) {
  Outcome out;
  // A failure left recorded would keep the shape's material from being made.
  EngContext().ClearFailure();
  f = shape.make();
  MMeshObj& m = *f;
  m.Checkpoint(true);
  if (auto valid = meshkit::MeshIsValid(m); !valid) out.fault = std::string("the shape: ") + valid.message();
  std::mt19937 random(seed);
  for (int k = 0; k < kSteps && out.fault.empty(); ++k) {
    const bool fill = std::uniform_int_distribution<int>(0, 2)(random) == 0;
    std::string what = "step " + std::to_string(k) + (fill ? ", fill: " : ", delete: ");
    if (fill) {
      SelectBorders(m, random);
      m.Checkpoint(true);
      if (out.fills++ == stopAtFill) return out;
    }
    if (stopAtFill >= 0) {
      fill ? m.FillSelectedLoops() : DeleteRandomFaces(m, random);
      EngContext().ClearFailure();
      m.Checkpoint(true);
      continue;
    }
    m.UpdateSelectionCache();
    const meshkit::MeshSnapshot before = meshkit::TakeSnapshot(m);
    try {
      fill ? m.FillSelectedLoops() : DeleteRandomFaces(m, random);
    } catch (const std::runtime_error& fatal) {
      EngContext().ClearFailure();
      out.fault = what + "the fatal exit (" + fatal.what() + ")";
      static_cast<void>(f.mesh.release());  // half-made links are no mesh to take apart
      break;
    }
    if (EngContext().failState != kEngFailNone) {
      out.refused += fill;
      if (EngContext().failState == kEngFailFailed) out.fault = what + "failed, reason " + std::to_string(EngContext().failReason);
      EngContext().ClearFailure();
    }
    if (auto valid = meshkit::MeshIsValid(m); !valid) out.fault = what + valid.message();
    if (std::string degenerate = modelingtest::FindDegenerateElement(m); out.fault.empty() && !degenerate.empty())
      out.fault = what + degenerate;
    if (out.fault.empty() && m.GetEditState() == kEditMeshStep) {
      m.UpdateSelectionCache();
      const meshkit::MeshSnapshot after = meshkit::TakeSnapshot(m);
      m.ExchangeUndoStep(0);
      m.UpdateSelectionCache();
      if (meshkit::DumpInOrderOf(m, before) != before.dump) out.fault = what + "the undo does not give the mesh back";
      m.ExchangeUndoStep(1);
      m.UpdateSelectionCache();
      if (out.fault.empty() && meshkit::DumpInOrderOf(m, after) != after.dump)
        out.fault = what + "the redo does not give the edit back";
      if (EngContext().failState != kEngFailNone) out.fault = what + "undo or redo failed";
      EngContext().ClearFailure();
    } else if (out.fault.empty() && meshkit::DumpInOrderOf(m, before) != before.dump) {
      out.fault = what + "changed the mesh without a step to undo";
    }
    if (!out.fault.empty()) {
      if (std::getenv("PENNET_FILL_DUMP") != nullptr)
        std::printf("before the step:\n%s\nafter it:\n%s", before.dump.c_str(), meshkit::DumpMesh(m).c_str());
      static_cast<void>(f.mesh.release());
      break;
    }
    m.Checkpoint(true);
  }
  return out;
}

// The run's faults: its own, then those of each fill out of memory.
std::string RunWithAllocationFailures(const GridShape& shape, unsigned seed, Outcome& outcome) {
  MeshFixture f;
  outcome = RunSweep(shape, seed, f);
  if (!outcome.fault.empty()) return outcome.fault;
  for (int fill = 0; fill < outcome.fills; ++fill) {
    MeshFixture fresh;
    const auto result = meshkit::UndoRestoresAfterAllocationFailures(
        [&]() -> MMeshObj& {
          RunSweep(shape, seed, fresh, fill);
          return *fresh;
        },
        [](MMeshObj& m) { m.FillSelectedLoops(); });
    if (!result) return "fill " + std::to_string(fill) + " out of memory: " + result.message();
  }
  return "";
}

class MeshHoleFillSweep : public meshkit::MeshTest {};

// A few seeds a shape, seconds in all; PENNET_FILL_SEEDS=N runs N seeds a
// shape instead (PENNET_FILL_FIRST_SEED=S starts at seed S) and prints
// the counts and the time taken; PENNET_FILL_DUMP prints the mesh before a
// faulty step and after it.
TEST_F(MeshHoleFillSweep, DeletesAndFillsLeaveSoundMeshesAndUndoExactly) {
  const char* wide = std::getenv("PENNET_FILL_SEEDS");
  const int seeds = wide != nullptr ? std::atoi(wide) : 3;
  const char* first = std::getenv("PENNET_FILL_FIRST_SEED");
  const int firstSeed = first != nullptr ? std::atoi(first) : 1;
  const auto start = std::chrono::steady_clock::now();
  int runs = 0, faulty = 0, fills = 0, refused = 0;
  for (const GridShape& shape : Shapes())
    for (int seed = firstSeed; seed < firstSeed + seeds; ++seed) {
      ++runs;
      Outcome outcome;
      const std::string fault = RunWithAllocationFailures(shape, static_cast<unsigned>(seed), outcome);
      fills += outcome.fills;
      refused += outcome.refused;
      if (fault.empty()) continue;
      ++faulty;
      ADD_FAILURE() << shape.name << ", seed " << seed << ", " << fault;
    }
  if (wide != nullptr)
    std::printf("%d runs, %d faulty, %d fills (%d refused), %.1f s\n", runs, faulty, fills, refused,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// Runs that once met a fault: a loop with a corner in line with its
// neighbours filled with a face of no area (grid 5 x 5, seed 103), and a
// loop of free lines walked against the order of the lines round a corner
// that holds a third free line stopped halfway, a hard failure (grid 3 x 8,
// seed 230).
TEST_F(MeshHoleFillSweep, RunsThatOnceMetAFault) {
  for (auto [name, seed] : {std::pair{"grid 5 x 5", 103u}, {"grid 3 x 8", 230u}})
    for (const GridShape& shape : Shapes()) {
      if (std::string(shape.name) != name) continue;
      Outcome outcome;
      const std::string fault = RunWithAllocationFailures(shape, seed, outcome);
      EXPECT_EQ(fault, "") << name << ", seed " << seed;
    }
}

}  // namespace mesh_hole_fill_sweep_test
