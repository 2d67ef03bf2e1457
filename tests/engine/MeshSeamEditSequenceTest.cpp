// Random sequences of the collapse, merge, turn and split edits, all in one
// undo step, on shapes with and without texture seams: after every edit the
// mesh must be sound, and the step must undo to the mesh as it was and redo
// to the edited one (the undo round trip of the test kit). A seam is where
// the rings of coincident vertices and the coincident lines come in, and an
// element changed there without its undo copy left a step that undid into
// a broken ring.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/ModelingUndoTable.h"
#include "meshkit/MeshTestSupport.h"
#include "meshkit/MeshUndoCheck.h"

// A name of its own: test files are compiled together in batches.
namespace mesh_seam_edit_sequence_test {

using namespace engine;
using meshkit::MeshFixture;

template <class T>
T* NthOf(const MItemList<T>& list, int n) {
  for (T* element : list)
    if (n-- == 0) return element;
  return nullptr;
}

// (A list's `count` is no length: unlinking does not lower it.)

// One edit of the five, with the element it runs on, picked by the
// generator.
struct Edit {
  int kind = -1;
  MVertex* vertex = nullptr;
  MLine* line = nullptr;
};

Edit PickEdit(const MMeshObj& m, std::mt19937& random) {
  Edit edit;
  edit.kind = std::uniform_int_distribution<int>(0, 4)(random);
  if (edit.kind == 0) {
    const int count = m.vertices.Length();
    if (count > 0) edit.vertex = NthOf(m.vertices, std::uniform_int_distribution<int>(0, count - 1)(random));
  } else {
    const int count = m.lines.Length();
    if (count > 0) edit.line = NthOf(m.lines, std::uniform_int_distribution<int>(0, count - 1)(random));
  }
  return edit;
}

// Runs the edit as its callers do (saving first what it changes); refusals
// are part of the game and are cleared. It tolerates any failure on the way.
void RunEdit(MMeshObj& m, const Edit& edit) {
  auto sound = [] { return EngContext().failState == kEngFailNone; };
  MLine* const line = edit.line;
  if (edit.kind == 0) {
    if (edit.vertex != nullptr) m.CollapseShortestLine(edit.vertex);
  } else if (line != nullptr) {
    switch (edit.kind) {
      case 1:
        m.MergeVertexInto(line->end0, line->end1);
        break;
      case 2:
        m.SaveLineEndsStar(line);
        if (sound()) m.FlipLineIfPossible(line);
        break;
      case 3: {
        m.SaveLineFaces(line);
        const PointRecord a = line->end0->position, b = line->end1->position;
        if (sound())
          m.SplitCoincidentLinesAtPoint(line, {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2}, nullptr, nullptr);
        break;
      }
      default:
        m.SaveLineNeighbourhood(line);
        if (sound()) m.CollapseLine(line, nullptr, nullptr, nullptr, nullptr);
        break;
    }
  }
  if (EngContext().failState == kEngFailDeclined) EngContext().ClearFailure();
}

void RandomEdit(MMeshObj& m, std::mt19937& random) { RunEdit(m, PickEdit(m, random)); }

struct Shape {
  const char* name;
  std::function<MeshFixture()> make;
};

std::vector<Shape> Shapes() {
  return {
      {"seam tube", [] { return meshkit::MakeSeamTube(12, 6); }},
      {"sphere", [] { return meshkit::MakeSphere(8, 5); }},
      {"grid", [] { return meshkit::MakeGrid(5, 4); }},
      {"cube", [] { return meshkit::MakeCube(true); }},
      {"mirror half", [] { return meshkit::MakeMirrorHalf(); }},
  };
}

// `edits` random edits from the seed, all in one step; empty when the mesh
// stayed sound after each and the step undid and redid exactly. A failed
// edit ends the sequence, as it ends the user's command: the mesh must
// still be sound and the step must still undo exactly; `endedByFailure`
// counts such sequences.
std::string RunSequence(const Shape& shape, unsigned seed, int edits, int& endedByFailure) {
  MeshFixture f = shape.make();
  std::string fault;
  const ::testing::AssertionResult roundTrip = meshkit::UndoRoundTrip(*f, [&](MMeshObj& m) {
    m.SaveEditState();
    std::mt19937 random(seed);
    for (int k = 0; k < edits && fault.empty(); ++k) {
      RandomEdit(m, random);
      const bool failed = EngContext().failState != kEngFailNone;
      if (failed) {
        ++endedByFailure;
        EngContext().ClearFailure();
      }
      if (const ::testing::AssertionResult valid = meshkit::MeshIsValid(m); !valid)
        fault = "after edit " + std::to_string(k) + (failed ? " (failed)" : "") + ": " + valid.message();
      if (failed) break;
    }
  });
  EngContext().ClearFailure();
  if (!fault.empty()) return fault;
  if (!roundTrip) return roundTrip.message();
  return {};
}

class MeshSeamEditSequence : public meshkit::MeshTest {};

// 40 seeds per shape keep this to about a second; they include seed 110,
// whose merge across a seam (edit 20) once removed a vertex made in the
// step twice. PENNET_SEAM_SEEDS=N widens the sweep to N seeds per shape and
// prints the counts.
TEST_F(MeshSeamEditSequence, EverySequenceUndoesAndRedoesExactly) {
  int seeds = 40;
  const char* wide = std::getenv("PENNET_SEAM_SEEDS");
  if (wide != nullptr) seeds = std::atoi(wide);
  for (const Shape& shape : Shapes()) {
    int faults = 0, endedByFailure = 0;
    for (int seed = 100; seed < 100 + seeds; ++seed) {
      const std::string fault = RunSequence(shape, static_cast<unsigned>(seed), 21, endedByFailure);
      if (fault.empty()) continue;
      ++faults;
      ADD_FAILURE() << shape.name << ", seed " << seed << ": " << fault;
    }
    if (wide != nullptr)
      std::printf("%s: %d of %d sequences faulty, %d ended by a failed edit\n", shape.name, faults, seeds,
                  endedByFailure);
  }
}

// The merge across a seam line with two coincident lines (seed 110, edit
// 20) that once left a removed vertex in the live ring, as a step of its
// own after the 20 edits before it: the undo round trip, and the undo after
// running out of memory at each of its allocations.
TEST_F(MeshSeamEditSequence, TheMergeAcrossASeamKeepsBothUndoProperties) {
  auto edit = std::make_shared<Edit>();
  auto seamLines = std::make_shared<int>(0);
  const std::vector<modelingtest::ModelingCase> cases = {
      {"seed 110, edit 20",
       [edit, seamLines] {
         MeshFixture f = meshkit::MakeSeamTube(12, 6);
         f->SaveEditState();
         std::mt19937 random(110);
         for (int k = 0; k < 20; ++k) RandomEdit(*f, random);
         *edit = PickEdit(*f, random);
         if (edit->line != nullptr) *seamLines = edit->line->CountCoincidentLines();
         f->Checkpoint(true);
         return f;
       },
       [edit](MeshFixture&, MMeshObj& m) {
         m.SaveEditState();
         RunEdit(m, *edit);
       }},
  };
  modelingtest::ExpectEachSurvivesUndoAndRedo(cases);
  EXPECT_EQ(edit->kind, 1) << "a merge";
  EXPECT_EQ(*seamLines, 2) << "across a seam line with its coincident line";
  modelingtest::ExpectEachUndoneAfterRunningOutOfMemory(cases);
}

}  // namespace mesh_seam_edit_sequence_test
