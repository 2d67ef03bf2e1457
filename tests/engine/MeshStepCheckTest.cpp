// The link check at the end of an edit step looks only at what the step
// made or saved and at what those link to (or linked to before the step),
// yet must find every broken link such a step can leave. Each case makes
// one, saving what it changes as an edit does, and the check must name it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/mesh/MGroup.h"
#include "meshkit/MeshTestSupport.h"

// A name of its own: test files are compiled together in batches.
namespace mesh_step_check_test {

using namespace engine;
using meshkit::MeshFixture;

class MeshStepCheck : public meshkit::MeshTest {};

// A 4 × 4 grid of triangles, v[12] in its middle.
MeshFixture Grid() {
  MeshFixture f = meshkit::MakeGrid(4, 4);
  f->Checkpoint(true);
  return f;
}

// Three free lines from v[0] to v[1], v[2] and v[3].
MeshFixture Star() {
  MeshFixture f = meshkit::MakeEmptyMesh();
  f.Vertex(0, 0, 0);
  f.Vertex(1, 0, 0);
  f.Vertex(0, 1, 0);
  f.Vertex(-1, 0, 0);
  for (int k = 1; k <= 3; ++k) f->AddLineBetween(f.v[0], f.v[k]);
  f->Checkpoint(true);
  return f;
}

// Takes `line` out of the cycle round `v`: the lines before and after it
// there are saved and joined to each other, the vertex counts one line
// fewer; `line` itself keeps its wings.
void CutOutOfCycle(MVertex* v, MLine* line) {
  MLine* prev = line->GetPrevAround(v);
  MLine* next = line->GetNextAround(v);
  prev->SaveUndo();
  next->SaveUndo();
  v->SaveUndo();
  prev->SetNextAround(v, next);
  next->SetPrevAround(v, prev);
  --v->lineCount;
  if (v->firstLine == line) v->firstLine = next;
}

struct Fault {
  const char* name;
  std::function<MeshFixture()> make;
  std::function<void(MeshFixture&)> breakLinks;
  // Parts of the check's description, any one of which names the fault:
  // the whole mesh's check finds a line out of its cycles by a count.
  std::vector<const char*> named;
};

TEST_F(MeshStepCheck, FindsEveryLinkAStepBreaks) {
  MGroup foreign;
  const std::vector<Fault> faults = {
      {"a saved line's wing that does not point back", Grid,
       [](MeshFixture& f) {
         MVertex* v = f.v[12];
         MLine* line = f.Line(12, 13);
         line->SaveUndo();
         // Walks round a vertex follow the next wings: only the line's own
         // check sees its previous one.
         line->SetPrevAround(v, line->GetPrevAround(v)->GetPrevAround(v));
       },
       {"wing"}},
      {"an unchanged line cut out of a cycle by its saved neighbours", Grid,
       [](MeshFixture& f) { CutOutOfCycle(f.v[12], f.Line(12, 13)); },
       {"does not point back", "missing from the lines around"}},
      // Every wing points back and no face is near: only the cycles round
      // its ends show that the line hangs outside one.
      {"a free line outside its end's cycle with sound wings", Star,
       [](MeshFixture& f) {
         MVertex* v = f.v[0];
         MLine* line = f.Line(0, 2);
         CutOutOfCycle(v, line);
         line->SaveUndo();
         line->SetNextAround(v, line);
         line->SetPrevAround(v, line);
       },
       {"missing from the lines around"}},
      {"a second line between the same two vertices", Star,
       [](MeshFixture& f) {
         f->SaveVertexStar(f.v[0]);
         f->SaveVertexStar(f.v[1]);
         ASSERT_NE(f->AddLineBetween(f.v[0], f.v[1]), nullptr);
       },
       {"same vertex"}},
      {"a free line at a vertex with faces", Grid,
       [](MeshFixture& f) {
         MVertex* far = f.Vertex(2, -1, 0);
         f->SaveVertexStar(f.v[2]);
         ASSERT_NE(f->AddLineBetween(f.v[2], far), nullptr);
       },
       {"with and without faces"}},
      {"a saved face whose first line does not hold it", Grid,
       [](MeshFixture& f) {
         MFace* face = f.Line(12, 13)->forwardFace;
         face->SaveUndo();
         face->firstLine = f.Line(0, 1);
       },
       {"first line does not hold it"}},
      // The faces are unchanged: only the line's saved copy and its new
      // sides lead to them.
      {"unchanged faces turned to the wrong side by their saved line", Grid,
       [](MeshFixture& f) {
         MLine* line = f.Line(12, 13);
         line->SaveUndo();
         std::swap(line->forwardFace, line->backwardFace);
       },
       {"face"}},
      {"a saved vertex whose ring of coincident vertices does not close", Grid,
       [](MeshFixture& f) {
         f.v[12]->SaveUndo();
         f.v[12]->ringNext = f.v[13];
       },
       {"does not close"}},
      {"a saved vertex naming a group of no mesh", Grid,
       [&](MeshFixture& f) {
         f.v[12]->SaveUndo();
         f.v[12]->group = &foreign;
       },
       {"group"}},
      {"a removed line still in the cycle of an unchanged vertex", Grid,
       [](MeshFixture& f) {
         // The line goes to the removed holder with its links; nothing
         // round its ends is told.
         MLine* line = f.Line(0, 1);
         line->Unlink();
         line->state = kItemRemoved;
         f->removedLines.Add(line);
       },
       {"removed"}},
  };
  // A step that saved the whole mesh first (as a subdivision of all of
  // it does) is checked whole, another by what it touched: both must find.
  for (const bool savedWhole : {false, true})
    for (const Fault& fault : faults) {
      SCOPED_TRACE(std::string(fault.name) + (savedWhole ? ", the whole mesh saved" : ""));
      MeshFixture f = fault.make();
      ASSERT_TRUE(meshkit::MeshIsValid(*f));
      f->SaveEditState();
      if (savedWhole) {
        for (MVertex* v : f->vertices) v->SaveUndo();
        for (MLine* line : f->lines) line->SaveUndo();
        for (MFace* face : f->faces) face->SaveUndo();
      }
      fault.breakLinks(f);
      // The whole mesh's check (the modelling operations' consistency
      // check) must find them too.
      for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "the whole mesh checked" : "the step checked");
        const std::string found = whole ? f->DescribeWholeLinkFault(1) : f->DescribeStepLinkFault(1);
        bool named = false;
        for (const char* part : fault.named) named = named || found.find(part) != std::string::npos;
        EXPECT_TRUE(named) << "found: \"" << found << "\"";
      }
      EXPECT_FALSE(meshkit::FindMeshFaults(*f).empty()) << "a real fault";
      EXPECT_TRUE(EndsInFatalExit([&] { f->CheckStepLinks(1); }));
      EXPECT_TRUE(EndsInFatalExit([&] { f->ResetElementStamps(1); }));
    }
}

// The whole mesh's check takes a face's lines as the lines between its
// corners without a walk only where the walks round the vertices showed
// that to be so; in mode 0 lines between the same two vertices are allowed
// (a face may name the second one a walk finds, not a third).
TEST_F(MeshStepCheck, TheWholeMeshCheckFindsWhatTheElementChecksFind) {
  MGroup foreign;
  // Lines from v[0] to v[1] (a border of the grid) besides the face's one,
  // the face's one last in the walks round both from their first lines.
  const auto parallels = [](int extra) {
    return [extra] {
      MeshFixture f = Grid();
      MLine* own = f.Line(0, 1);
      for (int i = 0; i < extra; ++i) EXPECT_NE(f->AddLineBetween(f.v[0], f.v[1]), nullptr);
      for (MVertex* end : {f.v[0], f.v[1]}) end->firstLine = own->GetNextAround(end);
      f->Checkpoint(true);
      return f;
    };
  };
  const struct {
    const char* name;
    std::function<MeshFixture()> make;
    bool faultAt0, faultAt1;
  } cases[] = {
      {"a sound grid", Grid, false, false},
      {"a second line between two vertices", parallels(1), false, true},
      {"a face naming the third line between its corners", parallels(2), true, true},
      {"a wing that does not point back",
       [] {
         MeshFixture f = Grid();
         MLine* line = f.Line(12, 13);
         line->SetPrevAround(f.v[12], line->GetPrevAround(f.v[12])->GetPrevAround(f.v[12]));
         return f;
       },
       true, true},
      // Mode 0 leaves lines drawn on a face out of the line checks.
      {"a line drawn on a face, with that face on both its sides",
       [] {
         MeshFixture f = Grid();
         MFace* face = f.Line(12, 13)->forwardFace;
         MLine* drawn = f->AddLineOnFace(f.Vertex(2.2, 2.1, 0), f.Vertex(2.4, 2.1, 0), nullptr, nullptr, nullptr,
                                         nullptr, face);
         EXPECT_NE(drawn, nullptr);
         f->Checkpoint(true);
         drawn->forwardFace = drawn->backwardFace = face;
         return f;
       },
       false, true},
      {"a vertex naming a group of no mesh",
       [&] {
         MeshFixture f = Grid();
         f.v[12]->group = &foreign;
         return f;
       },
       true, true},
  };
  for (const auto& c : cases) {
    for (const int mode : {0, 1}) {
      SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
      MeshFixture f = c.make();
      const bool expected = mode == 0 ? c.faultAt0 : c.faultAt1;
      // The element checks look at no group.
      EXPECT_EQ(!f->DescribeLinkFault(mode).empty() || f.v[12]->group == &foreign, expected) << "the element checks";
      const std::string found = f->DescribeWholeLinkFault(mode);
      EXPECT_EQ(!found.empty(), expected) << "found: \"" << found << "\"";
      EXPECT_EQ(EndsInFatalExit([&] { f->ResetElementStamps(mode); }), expected);
    }
  }
}

// A sound step finds nothing, whatever it touched: saved elements left as
// they were, a subdivision of a few faces, and the same again after undo.
TEST_F(MeshStepCheck, ASoundStepFindsNothing) {
  MeshFixture f = Grid();
  f->SaveEditState();
  for (MVertex* v : f->vertices) v->SaveUndo();
  f.Line(12, 13)->SaveUndo();
  f.Line(12, 13)->forwardFace->SaveUndo();
  EXPECT_EQ(f->DescribeStepLinkFault(1), "");
  EXPECT_EQ(f->DescribeStepLinkFault(0), "");
  f->Checkpoint(true);

  PtrArray faces;
  for (MFace* face : {f.Line(12, 13)->forwardFace, f.Line(12, 13)->backwardFace, f.Line(6, 12)->forwardFace})
    ASSERT_TRUE(faces.Append(face));
  f->SelectLists(&faces, nullptr, nullptr);
  f->SubdivideSelected(3);
  ASSERT_EQ(FailState(), kEngFailNone);
  EXPECT_EQ(f->DescribeStepLinkFault(1), "");
  EXPECT_TRUE(meshkit::MeshIsValid(*f));
  f->ExchangeUndoStep(0);
  EXPECT_EQ(f->DescribeStepLinkFault(1), "") << "undone";
  f->ExchangeUndoStep(1);
  EXPECT_EQ(f->DescribeStepLinkFault(1), "") << "redone";
}

}  // namespace mesh_step_check_test
