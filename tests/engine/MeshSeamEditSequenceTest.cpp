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

#include "engine/MeshEditSequence.h"
#include "engine/ModelingUndoTable.h"
#include "meshkit/MeshTestSupport.h"
#include "meshkit/MeshUndoCheck.h"

// A name of its own: test files are compiled together in batches.
namespace mesh_seam_edit_sequence_test {

using namespace engine;
using meshkit::MeshFixture;

using meshedits::Edit;
using meshedits::PickEdit;
using meshedits::RandomEdit;
using meshedits::RunEdit;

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

// Where a seam's two coincident lines share one end (the seam opens
// there), collapsing the first gives that end the lines of its other end;
// when the other ends of the two lines have a neighbour in common, the
// second collapse would then fold and was refused half way, the first one
// done (failure 14). Such a collapse is refused whole, nothing changed. The
// cases are edits of random sequences on the seam tube that met it: the
// merge or collapse runs as a step of its own after the edits before it
// (seed 212 stands in for 611, whose edits zip differently since a zip no
// longer leaves a refused side standing).
TEST_F(MeshSeamEditSequence, ACollapseThatWouldCloseACrackIsRefusedWhole) {
  struct Found {
    unsigned seed;
    int before;  // edits run first
    int kind;    // 1 merge, 4 collapse
  };
  const Found found[] = {{138, 14, 1}, {241, 18, 1}, {212, 15, 4}, {909, 15, 4}};
  std::vector<modelingtest::ModelingCase> cases;
  for (const Found& c : found) {
    auto edit = std::make_shared<Edit>();
    auto make = [c, edit] {
      MeshFixture f = meshkit::MakeSeamTube(12, 6);
      f->SaveEditState();
      std::mt19937 random(c.seed);
      for (int k = 0; k < c.before; ++k) RandomEdit(*f, random);
      *edit = PickEdit(*f, random);
      EngContext().ClearFailure();
      f->Checkpoint(true);
      return f;
    };
    cases.push_back({"seam tube", make, [edit](MeshFixture&, MMeshObj& m) {
                       m.SaveEditState();
                       RunEdit(m, *edit);
                     }});
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    MeshFixture f = make();
    ASSERT_EQ(edit->kind, c.kind);
    ASSERT_NE(edit->line, nullptr);
    PtrArray lines;
    edit->line->CollectCoincidentLines(lines);
    ASSERT_EQ(lines.count, 2) << "a seam line";
    auto* other = static_cast<MLine*>(lines[0] == edit->line ? lines[1] : lines[0]);
    EXPECT_TRUE(other->HasEnd(edit->line->end0) || other->HasEnd(edit->line->end1)) << "sharing one end";
    const std::string before = meshkit::DumpMesh(*f);
    f->SaveEditState();
    RunEdit(*f, *edit);
    EXPECT_EQ(EngContext().failState, kEngFailNone) << "reason " << EngContext().failReason;
    EngContext().ClearFailure();
    EXPECT_EQ(meshkit::DumpMesh(*f), before) << "refused with nothing changed";
  }
  // Refused, it changes nothing to undo; run out of memory on the way, its
  // step still undoes to the mesh before.
  modelingtest::ExpectEachUndoneAfterRunningOutOfMemory(cases);

  // Over many sequences no collapse across a seam stops half way.
  for (unsigned seed = 100; seed < 400; ++seed) {
    MeshFixture f = meshkit::MakeSeamTube(12, 6);
    f->SaveEditState();
    std::mt19937 random(seed);
    for (int k = 0; k < 21; ++k) {
      RandomEdit(*f, random);
      EXPECT_NE(EngContext().failReason, 14) << "seed " << seed << ", edit " << k;
      if (EngContext().failState != kEngFailNone) break;
    }
    EngContext().ClearFailure();
  }
}

}  // namespace mesh_seam_edit_sequence_test
