// Every edit the mesh, its elements, quads and morphs offer, in one table,
// each run through the two undo properties of the test kit: the undo and
// redo round trip, and the undo of an edit that ran out of memory part way
// (every allocation of the edit failing in turn). Each edit saves first what
// it will change, as the modelling operations that call it do.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "meshkit/MeshTestSupport.h"
#include "meshkit/MeshUndoCheck.h"

namespace {

using namespace engine;
using meshkit::MeshFixture;

// What a case's preparation leaves for its edit.
struct EditContext {
  // Holds the mesh under test: `->` and `*` reach the MMeshObj, `v[k]` reaches a vertex by index,
  // `Line(a, b)` a line by the indices of its ends, and `shader` the mesh's material.
  MeshFixture f;
  // Owns the target AddMorph made, so it lives from the preparation through the edit and the
  // check; it is destroyed with the context.
  std::unique_ptr<MMorphTgt> target;
  // Owns the material that Material() made; the cases hand out only its raw pointer, to
  // CreateOwnShader or ApplyShaderToMorphFaces.
  std::unique_ptr<MShader> material;
  // Lines picked before or during the edit, kept so that the check can still reach them after the
  // edit has removed or replaced them, as in the MItemIsLive checks.
  std::vector<MLine*> lines;
  // The face a case works on, recorded so that its check can look at the same face after the edit,
  // even when that face was removed.
  MFace* face = nullptr;
  // A vertex recorded before the edit for the check to compare against; the reversal case stores
  // the line's old end1 here and expects it as end0 afterwards.
  MVertex* mark = nullptr;
};

// One row of the edit table. Both tests run every row, each from a fresh context, and `name` is
// the trace that tells a failing row apart.
struct EditCase {
  const char* name;
  // Builds the mesh and prepares it, outside the edit's step.
  std::function<void(EditContext&)> make;
  // The edit, inside one step that it (or the lambda) opens. It must
  // tolerate any failure: the failure property runs it out of memory.
  std::function<void(EditContext&, MMeshObj&)> edit;
  // What the edit must have done (run after an edit that did not fail).
  std::function<void(EditContext&)> check;
  // Passed unchanged as the last argument to both UndoRoundTrip and
  // UndoRestoresAfterAllocationFailures; it is 1 unless a row sets it to 0.
  int validation = 1;
};

// The fixture for the two table-driven tests; the only thing it adds to MeshTest is the reset in
// TearDown.
class MeshEditUndo : public meshkit::MeshTest {
 protected:
  void TearDown() override {
    // The context is shared by all tests, so textureMode is put back to 1 after every test, before
    // the base teardown runs, and a value a case leaves cannot reach the next test.
    EngContext().textureMode = 1;
    MeshTest::TearDown();
  }
};

// ---- helpers of the cases ------------------------------------------------------

// Saves what removing or adding faces and lines at these vertices touches.
void SaveStars(MMeshObj& m, std::initializer_list<MVertex*> corners) {
  // Saves the star of each corner in turn. Removing or adding faces and lines touches the elements
  // around those vertices, so they must be saved before any change is made.
  for (MVertex* v : corners) m.SaveVertexStar(v);
}

// Gives the fixture a square texture of `size` by `size`. Every caller uses the default of 2
// except the morph and crop cases, which ask for 8 or 64.
void Textured(MeshFixture& f, int size = 2) { meshkit::GiveTexture(f, size, size); }

// A morph "m" of the listed vertices and a target of it whose vectors are
// all `vector`.
void AddMorph(EditContext& c, std::initializer_list<int> members, PointRecord vector) {
  // MakeMorph builds the morph "m" of the listed vertex indices. The loop then sets every vector
  // of its target to the same value, so one vector describes the whole shape; the first morph case
  // applies {0, 0, 1} at weight 0.5 and expects z of 0.5.
  c.target = meshkit::MakeMorph(c.f, members);
  for (int i = 0; i < c.target->GetVectorCount(); ++i) c.target->SetVector(i, vector);
}

// Assigning to the unique_ptr destroys any material made earlier for this context. The context
// keeps ownership, and the raw pointer returned is only lent to the edit.
MShader* Material(EditContext& c, PointRecord diffuse) {
  c.material = std::make_unique<MShader>();
  c.material->diffuseColor = diffuse;
  return c.material.get();
}

// Any failState other than kEngFailNone counts as failed, whether a refusal or an allocation
// failure. Edits test it after saving, so that a save which ran out of memory stops the edit
// before it changes anything it did not save.
bool Failed() { return EngContext().failState != kEngFailNone; }

// The saved copies (state 5) of the element in its removed holder.
template <class T>
int SavedCopies(const MItemList<T>& holder, const T* element) {
  int n = 0;
  // The bool adds 0 or 1 for each saved element in the holder whose copy points at `element`; the
  // checks expect 0 once a removal is settled and 1 while a live line keeps its copy.
  for (const T* e : holder) n += e->state == kItemSaved && e->copy == element;
  return n;
}

// A tetrahedron whose first face has a line drawn on it.
void TetraWithDrawnLine(EditContext& c) {
  // The tetrahedron supplies the first four vertices. The two vertices made below come after them,
  // which is why the removal case checks v[4].
  c.f = meshkit::MakeTetra();
  c.face = c.f->faces.First();
  MVertex* p = c.f.Vertex(0.2, 0.2, 0);
  MVertex* q = c.f.Vertex(0.3, 0.5, 0);
  // The line is drawn on c.face, the face the later edits remove or mark, so that those edits have
  // to deal with the drawn line as well.
  c.f->AddLineOnFace(p, q, nullptr, nullptr, nullptr, nullptr, c.face);
}

// Opens the step and saves the context's face and the stars of its
// corners; false when that failed.
bool SaveFaceWithStars(EditContext& c, MMeshObj& m) {
  // Opens the step before anything is saved; each save is then made inside this step.
  m.SaveEditState();
  MVertex* corners[3];
  c.face->GetVertices(corners);
  // The face is saved before its corners' stars, and all of these saves come before the caller
  // changes anything.
  c.face->SaveUndo();
  SaveStars(m, {corners[0], corners[1], corners[2]});
  // Reports a failed save to the caller, which then returns without editing; the failure property
  // needs this to undo back to the mesh as it was.
  return !Failed();
}

// The cube's corners with the free lines 0-1 and 1-2.
void FreeChain(EditContext& c) {
  c.f = meshkit::MakeCubeCorners();
  // The first free line runs from v[0] to v[1]. The cases find it again with Line(0, 1).
  MLine* first = c.f->AddLine(c.f.v[0], c.f.v[1], nullptr, nullptr, nullptr, nullptr);
  // The second line shares v[1] with the first and is given the first line as its neighbour
  // arguments. The result is the chain 0-1-2 that the split and removal cases use.
  c.f->AddLine(c.f.v[1], c.f.v[2], first, first, nullptr, nullptr);
}

// ---- the edits of the elements --------------------------------------------------

std::vector<EditCase> ElementEdits() {
  return {
      {"a vertex moved twice: one saved copy, the first contents back",
       [](EditContext& c) { c.f = meshkit::MakeCube(); },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         c.f.v[6]->SaveUndo();
         if (Failed()) return;
         c.f.v[6]->position = {2, 2, 2};
         // Saved a second time within the same step. The case holds that this keeps a single saved
         // copy, so undo brings back the position from before {2, 2, 2} rather than {2, 2, 2}
         // itself.
         c.f.v[6]->SaveUndo();
         c.f.v[6]->position = {3, 3, 3};
       },
       [](EditContext& c) { EXPECT_EQ(c.f.v[6]->position.x, 3); }},
      {"a ring of coincident vertices moved together, another averaged",
       [](EditContext& c) { c.f = meshkit::MakeSeamTube(4, 1); },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         c.f.v[0]->SaveUndoRing();
         if (Failed()) return;
         // The check expects v[4] at x 1.5, so setting the position moves v[0]'s whole coincident
         // ring, v[4] included.
         c.f.v[0]->SetPosition({1.5, 0, 0});
         c.f.v[9]->SaveUndoRing();
         if (Failed()) return;
         c.f.v[9]->position.y = 0.25;
         // v[9] is moved to y 0.25 and its ring averaged; the check expects 0.125 at v[5], which
         // is (0.25 + 0) / 2 over a ring of two.
         c.f.v[9]->AverageRingPosition();
       },
       [](EditContext& c) {
         EXPECT_EQ(c.f.v[4]->position.x, 1.5);
         EXPECT_EQ(c.f.v[5]->position.y, 0.125);
       }},
      {"mirror partners paired anew",
       [](EditContext& c) {
         c.f = meshkit::MakeMirrorHalf();
         c.f.v[1]->mirrorPartner = c.f.v[2];
         // The pairing goes both ways, so the edit below has an old partner, v[2], to detach.
         c.f.v[2]->mirrorPartner = c.f.v[1];
       },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         // The check expects v[2] left without a partner and v[4] pointing back at v[1].
         // Re-pairing therefore changes three vertices, although this lambda saves none of them
         // itself.
         c.f.v[1]->SetMirrorPartner(c.f.v[4]);
       },
       [](EditContext& c) {
         EXPECT_EQ(c.f.v[2]->mirrorPartner, nullptr);
         EXPECT_EQ(c.f.v[4]->mirrorPartner, c.f.v[1]);
       }},
      {"a coincident copy of a vertex joins its ring",
       [](EditContext& c) { c.f = meshkit::MakeTetra(); },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         c.f.v[3]->SaveUndoRing();
         // The copy is made only if saving the ring succeeded; the check expects a ring of two,
         // v[3] and its copy.
         if (!Failed()) m.AddVertexCopy(c.f.v[3]);
       },
       [](EditContext& c) { EXPECT_EQ(c.f.v[3]->CountRing(), 2); }, 0},
      {"a lone vertex removed with its mirror partner",
       [](EditContext& c) {
         c.f = meshkit::MakeCubeCorners();
         c.f.v[0]->mirrorPartner = c.f.v[1];
         c.f.v[1]->mirrorPartner = c.f.v[0];
       },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         // The check expects six vertices, two fewer than before, because the partner goes along
         // with v[0].
         c.f.v[0]->RemoveWithPartner();
       },
       [](EditContext& c) { EXPECT_EQ(c.f->vertices.Length(), 6); }, 0},
      {"free lines added at lone vertices and beside another line",
       [](EditContext& c) { c.f = meshkit::MakeCubeCorners(); },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         // The three ends are saved before either line exists, because adding a line changes the
         // vertices it joins.
         for (int k : {0, 1, 2}) c.f.v[k]->SaveUndo();
         if (Failed()) return;
         MLine* first = m.AddLine(c.f.v[0], c.f.v[1], nullptr, nullptr, nullptr, nullptr);
         // Under an allocation failure AddLine can return null, so the second line, which needs
         // the first as its neighbour, is added only if the first exists.
         if (first != nullptr) m.AddLine(c.f.v[1], c.f.v[2], first, first, nullptr, nullptr);
       },
       [](EditContext& c) { EXPECT_EQ(c.f.v[1]->lineCount, 2); }, 0},
      {"a free line split at a new vertex",
       FreeChain,
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         MLine* p = c.f.Line(0, 1);
         p->SaveUndo();
         m.SaveVertexStar(c.f.v[1]);
         if (Failed()) return;
         MVertex* q = m.AddVertex({0.5, 0, 0});
         if (q != nullptr) m.SplitLineAtVertex(q, p);
       },
       [](EditContext& c) {
         EXPECT_EQ(c.f.Line(0, 1), nullptr);
         EXPECT_EQ(c.f->lines.Length(), 3);
       },
       0},
      {"a line drawn on a face",
       [](EditContext& c) { c.f = meshkit::MakeTetra(); },
       [](EditContext&, MMeshObj& m) {
         m.SaveEditState();
         MFace* face = m.faces.First();
         face->SaveUndo();
         MVertex* p = m.AddVertex({0.2, 0.2, 0});
         MVertex* q = m.AddVertex({0.3, 0.5, 0});
         if (p == nullptr || q == nullptr) return;
         // The new vertices are given face coordinates of their own; for q these differ in order
         // from its position, and the edit takes them as they are.
         p->faceS = p->faceT = 0.2;
         q->faceS = 0.5;
         q->faceT = 0.3;
         // The check expects the first face to count one in CountFltabs after the line is added to
         // it.
         m.AddLineOnFace(p, q, nullptr, nullptr, nullptr, nullptr, face);
       },
       [](EditContext& c) { EXPECT_EQ(c.f->faces.First()->CountFltabs(), 1); }},
      {"a face with a line drawn on it removed, keeping its corners",
       TetraWithDrawnLine,
       [](EditContext& c, MMeshObj& m) {
         // Removes the face with the drawn line. The check expects 4 faces to become 3 and v[4],
         // one end of the drawn line, to be no longer live.
         if (SaveFaceWithStars(c, m)) c.face->Remove(1);
       },
       [](EditContext& c) {
         EXPECT_EQ(c.f->faces.Length(), 3);
         EXPECT_FALSE(MItemIsLive(c.f.v[4]));
       }},
      {"a face with a line drawn on it changed, removed and its copy settled at once",
       TetraWithDrawnLine,
       [](EditContext& c, MMeshObj& m) {
         if (!SaveFaceWithStars(c, m)) return;
         // The face is changed after being saved, so the saved copy and the face differ when the
         // removal is settled.
         c.face->SetUVEdgeMark(1);
         c.face->Remove(1);
         // Settling right after the removal folds the saved copy back into the face. The check
         // finds no saved copy left in removedFaces, and the mark set after the save is gone.
         MMeshObj::SettleSavedRemoval(c.face);
       },
       [](EditContext& c) {
         EXPECT_EQ(SavedCopies(c.f->removedFaces, c.face), 0);
         EXPECT_FALSE(c.face->HasUVEdgeMark(1));
       }},
      {"a face removed unsaved: settling leaves it as it is",
       [](EditContext& c) { c.f = meshkit::MakeGrid(2, 1); },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         c.face = c.f.Line(1, 2)->LeavingFace(c.f.v[1]);
         // Only its lines change: the face itself goes unsaved.
         MLine* sides[3];
         c.face->GetLines(sides);
         // Only the face's lines are saved, so the face has no saved copy for the settling to use.
         for (MLine* side : sides) side->SaveUndo();
         if (Failed()) return;
         c.face->Remove(2);
         // With no copy, settling leaves the face removed as it stands: its state is still
         // kItemRemoved and it is first in removedFaces.
         MMeshObj::SettleSavedRemoval(c.face);
       },
       [](EditContext& c) {
         EXPECT_EQ(c.face->state, kItemRemoved);
         EXPECT_EQ(c.f->removedFaces.First(), c.face);
       },
       0},
      {"a face removed with the lines and the corner it leaves alone",
       [](EditContext& c) { c.f = meshkit::MakeGrid(2, 1); },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         MFace* corner = c.f.Line(1, 2)->LeavingFace(c.f.v[1]);
         SaveStars(m, {c.f.v[1], c.f.v[2], c.f.v[5]});
         // Argument 0 also removes what the face leaves bare. The check expects five vertices, one
         // fewer than the grid's six.
         if (!Failed()) corner->Remove(0);
       },
       [](EditContext& c) { EXPECT_EQ(c.f->vertices.Length(), 5); }},
      {"a face removed keeping its lines",
       [](EditContext& c) { c.f = meshkit::MakeGrid(1, 1); },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         MFace* face = c.f.Line(0, 1)->LeavingFace(c.f.v[0]);
         SaveStars(m, {c.f.v[0], c.f.v[1], c.f.v[3]});
         // Argument 2 keeps the lines. The check expects the two faces of the grid to become one,
         // with all five lines (four sides and the diagonal) kept.
         if (!Failed()) face->Remove(2);
       },
       [](EditContext& c) {
         EXPECT_EQ(c.f->faces.Length(), 1);
         EXPECT_EQ(c.f->lines.Length(), 5);
       },
       0},
      {"a face added on a new and two old vertices",
       [](EditContext& c) { c.f = meshkit::MakeGrid(1, 1); },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         SaveStars(m, {c.f.v[1], c.f.v[3]});
         // Under a failure no vertex is made, and the null then stops AddFace; otherwise the
         // grid's two faces become three.
         MVertex* n = Failed() ? nullptr : m.AddVertex({2, 1, 0});
         if (n != nullptr) m.AddFace(c.f.v[1], n, c.f.v[3], c.f.shader);
       },
       [](EditContext& c) { EXPECT_EQ(c.f->faces.Length(), 3); }},
      {"a face made on three free lines",
       [](EditContext& c) {
         c.f = meshkit::MakeGrid(1, 1);
         MFace* face = c.f.Line(0, 1)->LeavingFace(c.f.v[0]);
         MLine* loop[3];
         face->GetLines(loop);
         c.lines.assign(loop, loop + 3);
         // Removing the face with argument 2 leaves its three lines in place without a face, ready
         // for the edit to rebuild.
         face->Remove(2);
       },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         for (MLine* line : c.lines) line->SaveUndo();
         MLine* const loop[3] = {c.lines[0], c.lines[1], c.lines[2]};
         // The lines are saved first because the new face links into them; the check expects the
         // grid's count of faces back at two.
         if (!Failed()) m.AddFaceFromLines(loop, c.f.shader);
       },
       [](EditContext& c) { EXPECT_EQ(c.f->faces.Length(), 2); }, 0},
      {"a free line changed, then removed",
       FreeChain,
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         MLine* line = c.f.Line(1, 2);
         line->SaveUndo();
         for (MVertex* end : {line->end0, line->end1}) end->SaveUndo();
         c.f.Line(0, 1)->SaveUndo();
         if (Failed()) return;
         line->flags |= kLineSharp;
         line->Remove(1);
       },
       [](EditContext& c) { EXPECT_EQ(c.f->lines.Length(), 1); }, 0},
      {"a free line changed, removed and its copy settled at once",
       FreeChain,
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         MLine* line = c.f.Line(1, 2);
         c.lines = {line};
         line->SaveUndo();
         for (MVertex* end : {line->end0, line->end1}) end->SaveUndo();
         c.f.Line(0, 1)->SaveUndo();
         if (Failed()) return;
         line->flags |= kLineSharp;
         // Two changes made after the save, which the check uses to see whether the settled line
         // got its saved contents back: no sharp flag and colourR of 0.
         line->colourR = 9;
         line->Remove(1);
         MMeshObj::SettleSavedRemoval(line);
       },
       [](EditContext& c) {
         EXPECT_EQ(SavedCopies(c.f->removedLines, c.lines[0]), 0);
         EXPECT_FALSE(c.lines[0]->flags & kLineSharp);
         EXPECT_EQ(c.lines[0]->colourR, 0);
       },
       0},
      {"a live line saved and changed: settling leaves it and its copy",
       FreeChain,
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         MLine* line = c.f.Line(1, 2);
         line->SaveUndo();
         if (Failed()) return;
         line->flags |= kLineSharp;
         // The line is live, so settling leaves it alone: its saved copy stays in removedLines
         // (count 1) and its sharp flag stays set.
         MMeshObj::SettleSavedRemoval(line);
       },
       [](EditContext& c) {
         EXPECT_EQ(SavedCopies(c.f->removedLines, c.f.Line(1, 2)), 1);
         EXPECT_TRUE(c.f.Line(1, 2)->flags & kLineSharp);
       },
       0},
      {"a line reversed",
       [](EditContext& c) {
         c.f = meshkit::MakeCube();
         c.lines = {c.f.Line(0, 2)};
         // The end1 from before the reversal, which the check expects to find as end0 afterwards.
         c.mark = c.lines[0]->end1;
       },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         MLine* line = c.f.Line(0, 2);
         line->SaveUndo();
         if (!Failed()) line->Reverse();
       },
       [](EditContext& c) { EXPECT_EQ(c.lines[0]->end0, c.mark); }},
      {"a parallel line absorbed with the face beyond it",
       [](EditContext& c) {
         // Face 0-1-2 above line 0-1, a parallel line 0-1 below it with
         // face 1-0-3 beyond, the sliver between the two empty.
         c.f = meshkit::MakeEmptyMesh();
         c.f.Add({{0, 0, 0}, {1, 0, 0}, {0.5, 1, 0}, {0.5, -1, 0}}, {{0, 1, 2}});
         MLine* l1 = c.f.Line(0, 1);
         MLine* l2 = c.f->AddLine(c.f.v[0], c.f.v[1], l1, c.f.Line(0, 2), l1, c.f.Line(1, 2));
         c.f.Face(1, 0, 3);
         c.lines = {l1, l2};
       },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         SaveStars(m, {c.f.v[0], c.f.v[1]});
         if (!Failed()) c.lines[0]->AbsorbParallel(c.lines[1]);
       },
       [](EditContext& c) {
         EXPECT_FALSE(MItemIsLive(c.lines[1]));
         EXPECT_EQ(c.f->lines.Length(), 5);
       },
       0},
      {"two free lines joined end to end",
       [](EditContext& c) {
         c.f = meshkit::MakeEmptyMesh();
         // v[1] and v[2] lie at the same point, (1, 0, 0), so the two lines meet there without
         // sharing a vertex.
         c.f.Add({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}});
         c.lines = {c.f->AddLine(c.f.v[0], c.f.v[1], nullptr, nullptr, nullptr, nullptr),
                    c.f->AddLine(c.f.v[2], c.f.v[3], nullptr, nullptr, nullptr, nullptr)};
       },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         for (MLine* line : c.lines) line->SaveUndo();
         for (int k : {1, 2}) c.f.v[k]->SaveUndo();
         // Joining keeps v[1] and drops v[2]: the check expects v[2] no longer live and the second
         // line to start at v[1].
         if (!Failed()) c.lines[0]->ConnectAtVertex(c.f.v[1], c.f.v[2], c.lines[1]);
       },
       [](EditContext& c) {
         EXPECT_FALSE(MItemIsLive(c.f.v[2]));
         EXPECT_EQ(c.lines[1]->end0, c.f.v[1]);
       }},
      {"a vertex shared by two free lines split in two",
       [](EditContext& c) {
         c.f = meshkit::MakeEmptyMesh();
         c.f.Add({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
         MLine* ab = c.f->AddLine(c.f.v[0], c.f.v[1], nullptr, nullptr, nullptr, nullptr);
         // The second line is given the first as its neighbours at the shared vertex v[1].
         c.lines = {ab, c.f->AddLine(c.f.v[1], c.f.v[2], ab, ab, nullptr, nullptr)};
       },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         for (MLine* line : c.lines) line->SaveUndo();
         c.f.v[1]->SaveUndo();
         if (Failed()) return;
         // The caller links the new vertex into the mesh.
         if (MVertex* split = c.lines[0]->SplitSharedVertex(c.lines[1])) {
           split->holder = &m.removedVertices;
           m.vertices.Add(split);
         }
       },
       [](EditContext& c) {
         EXPECT_NE(c.lines[1]->end0, c.f.v[1]);
         // After the split, the second line starts at the new vertex and v[1] is left with the
         // first line only.
         EXPECT_EQ(c.f.v[1]->lineCount, 1);
       }},
      {"line and vertex attributes merged, crease weights set",
       [](EditContext& c) {
         c.f = meshkit::MakeCube(true);
         c.f.Line(4, 5)->flags |= kLineSharp;
         c.f.v[1]->flags |= kVertexSelected;
       },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         for (MLine* line : {c.f.Line(0, 1), c.f.Line(4, 5)}) line->SaveUndo();
         for (int k : {0, 1}) c.f.v[k]->SaveUndo();
         if (Failed()) return;
         c.f.Line(0, 1)->MergeAttributes(c.f.Line(4, 5));
         // The check expects 255 rather than the 100 set here, because the line became sharp
         // through the merge; the vertex, asked for 77, is expected at 76.
         c.f.Line(0, 1)->SetCreaseWeight(100);
         c.f.v[0]->MergeAttributes(c.f.v[1]);
         c.f.v[0]->SetCreaseWeight(77);
       },
       [](EditContext& c) {
         EXPECT_EQ(c.f.Line(0, 1)->GetCreaseWeight(), 255);  // sharp by the merge
         EXPECT_EQ(c.f.v[0]->GetCreaseWeight(), 76);
       }},
      {"groups made and re-parented, an element put in one",
       [](EditContext& c) {
         c.f = meshkit::MakeTetra();
         c.f->AddGroup();
       },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         MGroup* old = m.groups.First();
         MGroup* made = m.AddGroup();
         // Nothing has been saved yet, so returning when the group cannot be made leaves the mesh
         // unchanged.
         if (made == nullptr) return;
         old->SaveUndo();
         c.f.v[0]->SaveUndo();
         if (Failed()) return;
         // Both the old group and v[0] were saved above, before they are pointed at the new group.
         old->parent = made;
         c.f.v[0]->group = made;
       },
       [](EditContext& c) { EXPECT_EQ(c.f->groups.Length(), 2); }},
      {"a group removed, its child and its vertex let go of it",
       [](EditContext& c) {
         c.f = meshkit::MakeTetra();
         MGroup* root = c.f->AddGroup();
         c.f->AddGroup()->parent = root;
         c.f.v[0]->group = root;
       },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         MGroup* child = m.groups.First();
         MGroup* root = child->parent;
         child->SaveUndo();
         c.f.v[0]->SaveUndo();
         root->SaveUndo();
         if (Failed()) return;
         // The child's parent and the vertex's group are cleared before the root goes, so that
         // nothing is left pointing at a removed group; the groups go from 2 to 1.
         child->parent = nullptr;
         c.f.v[0]->group = nullptr;
         root->Remove();
       },
       [](EditContext& c) { EXPECT_EQ(c.f->groups.Length(), 1); }},
  };
}

// ---- the edits of the mesh object and its quads ------------------------------------

std::vector<EditCase> MeshEdits() {
  // A tetrahedron with a morph of v[0] and v[1] and a composed matrix. The matrix and pivot edits
  // run on it, so they have a morph frame to carry along.
  auto withMatrix = [](EditContext& c) {
    c.f = meshkit::MakeTetra();
    AddMorph(c, {0, 1}, {0, 1, 0});
    c.f->SetMatrix(objecttest::Composed(0.5, 0.25, 0, {2, 2, 2}, {1, 0, 0}));
  };
  // The pivot cases check matrix.m[3][0]: 0.5 after SetPivot, and 0 after the reset or after the
  // matrix is moved into the vertices.
  return {
      {"the step values and a scale moved into the vertices, with a morph's frame", withMatrix,
       [](EditContext&, MMeshObj& m) {
         m.SaveEditState();
         m.SetMirrorMode(1);
         m.SetSmoothDisplay(1);
         m.SetPageLineStyle(3);
         // The check expects v[1] at x 2 within 1e-12, since the values come out of floating point
         // arithmetic.
         m.ApplyScale();
       },
       [](EditContext& c) { EXPECT_NEAR(c.f.v[1]->position.x, 2, 1e-12); }},
      {"the pivot moved, with a morph's frame", withMatrix,
       [](EditContext&, MMeshObj& m) { m.SetPivot({0.5, 0.5, 0}); },
       [](EditContext& c) { EXPECT_EQ(c.f->matrix.m[3][0], 0.5); }},
      {"the pivot reset", withMatrix, [](EditContext&, MMeshObj& m) { m.ResetPivot(); },
       [](EditContext& c) { EXPECT_EQ(c.f->matrix.m[3][0], 0); }},
      {"the matrix moved into the vertices", withMatrix,
       [](EditContext&, MMeshObj& m) { m.ApplyMatrixToVertices(); },
       [](EditContext& c) { EXPECT_EQ(c.f->matrix.m[3][0], 0); }},
      {"every textured face turned over",
       [](EditContext& c) {
         c.f = meshkit::MakeCube();
         Textured(c.f);
       },
       [](EditContext&, MMeshObj& m) {
         m.SaveEditState();
         // No faces are saved here; the check runs on the step ReverseAllFaces made.
         m.ReverseAllFaces();
       },
       [](EditContext& c) {
         // The faces of the cube now face its centre.
         for (MFace* face : c.f->faces) {
           MVertex* corners[3];
           face->GetVertices(corners);
           const PointRecord n = face->GetNormal();
           const PointRecord& p = corners[0]->position;
           // The dot product of a face's normal with the line from the centre (0.5, 0.5, 0.5) to
           // one of its corners is negative for a face that points inward; the face at x 1 with
           // corner (1, 0, 0) and normal (-1, 0, 0) gives -0.5.
           EXPECT_LT(n.x * (p.x - 0.5) + n.y * (p.y - 0.5) + n.z * (p.z - 0.5), 0);
         }
       }},
      {"the selected vertices remembered",
       [](EditContext& c) {
         c.f = meshkit::MakeTetra();
         // v[0] and v[1] are selected, and the edit copies that selection into kVertexMarked.
         meshkit::SelectVertices(c.f, {0, 1});
       },
       [](EditContext&, MMeshObj& m) { m.MarkSelectedVertices(true); },
       [](EditContext& c) { EXPECT_TRUE(c.f.v[1]->flags & kVertexMarked); }},
      {"the remembered selection forgotten",
       [](EditContext& c) {
         c.f = meshkit::MakeTetra();
         c.f.v[0]->flags |= kVertexMarked;
         c.f.v[2]->flags |= kVertexMarked;
         // v[0] is both marked and selected; the check expects its mark cleared after
         // MarkSelectedVertices(false).
         meshkit::SelectVertices(c.f, {0, 1});
       },
       [](EditContext&, MMeshObj& m) { m.MarkSelectedVertices(false); },
       [](EditContext& c) { EXPECT_FALSE(c.f.v[0]->flags & kVertexMarked); }},
      {"two triangles joined into a quad, the second taking the first's material",
       [](EditContext& c) {
         c.f = meshkit::MakeQuadPair(false);
         MShader* other = c.f->AddShader();
         other->diffuseColor = {1, 0, 0};
         MLine* diagonal = c.f.Line(0, 2);
         // Besides the sharp flag the diagonal carries the bits 0x0F000000. The check looks only
         // at the hidden and sharp flags.
         diagonal->flags |= kLineSharp | 0x0F000000;
         // Only the backward face gets the red material, so the faces differ until the join.
         diagonal->backwardFace->SetShader(other);
       },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         m.JoinToQuad(c.f.Line(0, 2));
       },
       [](EditContext& c) {
         MLine* diagonal = c.f.Line(0, 2);
         EXPECT_EQ(diagonal->flags & (kLineHiddenDiagonal | kLineSharp), kLineHiddenDiagonal);
         // The joined quad has one material, and the case name says it is the first face's.
         EXPECT_EQ(diagonal->forwardFace->shader, diagonal->backwardFace->shader);
       }},
      {"a hidden diagonal exposed", [](EditContext& c) { c.f = meshkit::MakeQuadPair(true); },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         // Exposes the hidden diagonal of the quad pair, named by its ends in the order v[2],
         // v[0].
         m.ExposeDiagonal(c.f.v[2], c.f.v[0]);
       },
       [](EditContext& c) { EXPECT_FALSE(c.f.Line(0, 2)->flags & kLineHiddenDiagonal); }},
      {"the other diagonal exposed by turning the shared line", [](EditContext& c) { c.f = meshkit::MakeGrid(2, 2); },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         // Cell (0, 0) is split along 0-4; its other diagonal joins 1 and 3.
         m.ExposeDiagonal(c.f.v[1], c.f.v[3]);
       },
       [](EditContext& c) {
         EXPECT_NE(c.f.Line(1, 3), nullptr);
         EXPECT_EQ(c.f.Line(0, 4), nullptr);
       }},
      {"a line between textured faces turned",
       [](EditContext& c) {
         c.f = meshkit::MakeGrid(1, 1);
         Textured(c.f);
       },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         // In the one-cell grid the diagonal runs from 0 to 3; a turn makes 1-2, which the check
         // looks for.
         MLine* line = c.f.Line(0, 3);
         m.SaveLineEndsStar(line);
         if (!Failed()) m.FlipLine(line);
       },
       [](EditContext& c) { EXPECT_NE(c.f.Line(1, 2), nullptr); }},
      {"faces given another material, the unused one removed",
       [](EditContext& c) {
         c.f = meshkit::MakeTetra();
         c.f->AddShader()->diffuseColor = {1, 0, 0};
       },
       [](EditContext&, MMeshObj& m) {
         PtrArray list;
         m.GatherAll(&list, nullptr, nullptr);
         // These calls open their step themselves, so there is no SaveEditState; any failure ends
         // the edit before the next call.
         if (Failed()) return;
         m.AssignShader(list, m.shaders.First());
         // Every face now uses the first material, which leaves the red one unused and lets the
         // clean-up remove it: 2 materials become 1.
         if (!Failed()) m.CleanUpShaders(false);
       },
       [](EditContext& c) { EXPECT_EQ(c.f->shaders.Length(), 1); }},
      {"equal materials merged",
       [](EditContext& c) {
         c.f = meshkit::MakeTetra();
         MShader* twin = c.f->AddShader();
         for (MFace* face : c.f->faces) {
           face->SetShader(twin);
           // Only the first face gets the twin, so two equal materials are both in use until
           // CleanUpShaders(true) merges them.
           break;
         }
       },
       [](EditContext&, MMeshObj& m) { m.CleanUpShaders(true); },
       [](EditContext& c) { EXPECT_EQ(c.f->shaders.Length(), 1); }},
      {"texture coordinates of a selected vertex moved",
       [](EditContext& c) {
         c.f = meshkit::MakeGrid(2, 2);
         Textured(c.f);
         c.f.v[4]->flags |= kVertexSelected;
         // The flag is set directly, so the selection cache is invalidated by hand before the edit
         // reads the selection.
         c.f->InvalidateSelectionCache();
       },
       [](EditContext&, MMeshObj& m) { m.MoveSelectedVertexUVs(0.25, -0.5); },
       [](EditContext& c) {
         double u = 0, v = 0;
         c.f.v[4]->GetAnyFaceUV(u, v);
         // The centre vertex's u moved by 0.25, so 0.75 means it was 0.5 before the move.
         EXPECT_EQ(u, 0.75);
       }},
      {"a vertex created and removed in the step, beside a move", [](EditContext& c) { c.f = meshkit::MakeTetra(); },
       [](EditContext& c, MMeshObj& m) {
         m.SaveEditState();
         // A vertex made and removed in the same step; it must leave nothing behind, so the count
         // stays at the tetrahedron's 4.
         if (MVertex* passing = m.AddVertex({5, 5, 5})) passing->Remove();
         c.f.v[0]->SaveUndo();
         if (!Failed()) c.f.v[0]->position.x = -1;
       },
       [](EditContext& c) { EXPECT_EQ(c.f->vertices.Length(), 4); }},
  };
}

// ---- the edits of morphs ------------------------------------------------------------------

std::vector<EditCase> MorphEdits() {
  // Builds a make function for the 1 by 1 grid with a morph of all four vertices and zero vectors.
  // A texture is added only when the size is above zero.
  auto gridMorph = [](int textureSize) {
    return [textureSize](EditContext& c) {
      c.f = meshkit::MakeGrid(1, 1);
      if (textureSize > 0) Textured(c.f, textureSize);
      AddMorph(c, {0, 1, 2, 3}, {0, 0, 0});
    };
  };
  return {
      {"a morph target applied",
       [](EditContext& c) {
         c.f = meshkit::MakeTetra();
         AddMorph(c, {1, 2}, {0, 0, 1});
       },
       [](EditContext& c, MMeshObj& m) { m.ApplyTarget(c.target.get(), 0.5, 0); },
       [](EditContext& c) { EXPECT_EQ(c.f.v[1]->position.z, 0.5); }},
      {"a morph's base shape restored",
       [](EditContext& c) {
         c.f = meshkit::MakeTetra();
         AddMorph(c, {1, 2}, {0, 0, 1});
         // Applied at full weight in the preparation, so the edit starts from z of 1 and
         // RestoreBase puts back 0.
         c.f->ApplyTarget(c.target.get(), 1, 0);
       },
       [](EditContext&, MMeshObj& m) { m.RestoreBase("m"); },
       [](EditContext& c) { EXPECT_EQ(c.f.v[1]->position.z, 0); }},
      {"a texture-offset morph applied: the coordinates and the morph's offset", gridMorph(2),
       [](EditContext& c, MMeshObj& m) {
         c.target->SetTextureOffsetMode(1);
         c.target->SetTextureOffset(0.5, 0.25);
         // The offset mode and the offset are set inside the edit, so undo must restore them too;
         // the check expects the morph's textureOffsetU at 0.5.
         m.ApplyTarget(c.target.get(), 1, 0);
       },
       [](EditContext& c) { EXPECT_EQ(c.f->morphs.First()->textureOffsetU, 0.5); }},
      {"a target recorded in texture-offset mode moves the coordinates", gridMorph(2),
       [](EditContext& c, MMeshObj& m) {
         c.target->SetTextureOffsetMode(1);
         c.target->SetTextureOffset(0.125, 0);
         // Recording in offset mode stores the offset; the check expects the morph's
         // textureOffsetU at 0.125.
         m.RecordTarget(c.target.get(), 0);
       },
       [](EditContext& c) { EXPECT_EQ(c.f->morphs.First()->textureOffsetU, 0.125); }},
      {"a texture-offset morph with its own material: the texture shifted",
       [gridMorph](EditContext& c) {
         gridMorph(8)(c);
         // The morph gets its own material, so that shifting the texture has a texture of the
         // morph's own to change.
         c.f->FindMorph("m")->CreateOwnShader(c.f.shader);
       },
       [](EditContext&, MMeshObj& m) { m.ApplyTextureOffset("m", 0.25, 0, 0); },
       [](EditContext& c) { EXPECT_EQ(c.f->faces.First()->shader->texture.pixels[4 * 2], 0); }},
      {"a morph's faces given another material",
       [gridMorph](EditContext& c) {
         gridMorph(0)(c);
         Material(c, {0, 0, 1});
       },
       [](EditContext& c, MMeshObj& m) { m.ApplyShaderToMorphFaces("m", c.material.get()); },
       [](EditContext& c) {
         EXPECT_EQ(c.f->faces.First()->shader->diffuseColor.z, 1);
         // The first face takes the blue material, while the mesh still counts one material.
         EXPECT_EQ(c.f->shaders.Length(), 1);
       }},
      {"morph materials chosen by the weight",
       [gridMorph](EditContext& c) {
         gridMorph(0)(c);
         c.f.shader->diffuseColor = {1, 0, 0};
         c.f->FindMorph("m")->CreateOwnShader(c.f.shader);
         // The morph's own material is red and the target's is blue; applying at 0.7 is expected
         // to choose blue.
         c.target->CreateOwnShader(Material(c, {0, 0, 1}));
       },
       [](EditContext& c, MMeshObj& m) { m.ApplyTarget(c.target.get(), 0.7, 0); },
       [](EditContext& c) { EXPECT_EQ(c.f->faces.First()->shader->diffuseColor.z, 1); }},
      {"an additive target blending its texture over the faces'",
       [gridMorph](EditContext& c) {
         // Textures of a size the texture rules keep as it is.
         gridMorph(64)(c);
         c.f->FindMorph("m")->CreateOwnShader(c.f.shader);
         MShader* painted = Material(c, {1, 1, 1});
         // 64 × 64 pixels of 4 bytes each; memset fills every byte with 0xFF, so the additive
         // blend at 0.5 is expected to leave byte 20 at 255.
         painted->texture = {64, 64, static_cast<unsigned char*>(EngAlloc(64 * 64 * 4))};
         std::memset(painted->texture.pixels, 0xFF, 64 * 64 * 4);
         c.target->CreateOwnShader(painted);
       },
       [](EditContext& c, MMeshObj& m) { m.ApplyTarget(c.target.get(), 0.5, 1); },
       [](EditContext& c) { EXPECT_EQ(c.f->faces.First()->shader->texture.pixels[4 * 5], 255); }},
      {"textures cropped to the selected faces",
       [](EditContext& c) {
         c.f = meshkit::MakeGrid(1, 1);
         Textured(c.f, 8);
         // Every corner u ends up at 2.25 or 2.75, well outside 0 to 1, so the crop has real work
         // to do on the texture.
         for (MFace* face : c.f->faces)
           for (MFaceUV::Pair& pair : face->uv->corner) pair.u = pair.u == 0 ? 2.25 : 2.75;
         // Selecting every line selects both faces for the crop, which is expected to give the
         // first face a material other than the fixture's.
         for (MLine* line : c.f->lines) line->flags |= kLineSelected;
       },
       [](EditContext&, MMeshObj& m) { m.CropTexturesToSelection(); },
       [](EditContext& c) { EXPECT_NE(c.f->faces.First()->shader, c.f.shader); }},
      {"a face's colour set through its material",
       [](EditContext& c) { c.f = meshkit::MakeTetra(); },
       [](EditContext&, MMeshObj& m) { m.SetFaceShaderColour(m.faces.First(), 0x0000FF); },
       [](EditContext& c) { EXPECT_EQ(c.f.shader->diffuseColor.x, 1); }},
      {"a face's colour set through its uniform texture",
       [](EditContext& c) {
         c.f = meshkit::MakeTetra();
         Textured(c.f);
         // With a textured material the colour goes into the texture. In both colour cases the low
         // byte lands first: 0xFF gives diffuse x of 1, and 0x60 the first texture byte.
         c.f.shader->FillTexture(0x102030);
       },
       [](EditContext&, MMeshObj& m) { m.SetFaceShaderColour(m.faces.First(), 0x405060); },
       [](EditContext& c) { EXPECT_EQ(c.f.shader->texture.pixels[0], 0x60); }},
  };
}

std::vector<EditCase> EveryEdit() {
  // The element cases come first, then the mesh cases, then the morph cases; each builder is
  // called once for each call of EveryEdit.
  std::vector<EditCase> all = ElementEdits();
  for (auto* more : {&MeshEdits, &MorphEdits})
    for (EditCase& c : more()) all.push_back(std::move(c));
  return all;
}

TEST_F(MeshEditUndo, EveryEditSurvivesUndoAndRedo) {
  for (const EditCase& c : EveryEdit()) {
    SCOPED_TRACE(c.name);
    EditContext context;
    // The preparation runs outside the round trip, so only the edit's own step is undone and
    // redone.
    c.make(context);
    EXPECT_TRUE(meshkit::UndoRoundTrip(
        *context.f,
        [&](MMeshObj& m) {
          c.edit(context, m);
          // The check runs inside the edit callback, right after the edit, so it sees the mesh as
          // the edit left it.
          if (c.check) c.check(context);
        },
        c.validation));
  }
}

TEST_F(MeshEditUndo, AnEditThatRunsOutOfMemoryIsUndoneToTheMeshBeforeIt) {
  for (const EditCase& c : EveryEdit()) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<EditContext> context;
    EXPECT_TRUE(meshkit::UndoRestoresAfterAllocationFailures(
        [&]() -> MMeshObj& {
          // Each run gets a new context and a new mesh, because every run fails a different
          // allocation and has to start from the same mesh; resetting the unique_ptr frees the
          // previous context.
          context = std::make_unique<EditContext>();
          c.make(*context);
          // The edit callback below uses *context, which is always the context this factory made
          // last.
          return *context->f;
        },
        [&](MMeshObj& m) { c.edit(*context, m); }, c.validation));
  }
}

}  // namespace
