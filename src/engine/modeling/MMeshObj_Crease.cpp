// Modelling: crease weights of lines and vertices, and the smooth surface
// built, rebuilt into mesh elements and taken back as an edit step.
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MMetaSurf.h"
#include "engine/modeling/ModelingSupport.h"

namespace engine {
using namespace modeling;

namespace {

// 0..1 to 0..255, truncated.
int WeightOf(double x) {
  const double w = x * 255;
  // NaN and non-positive input give 0, values at 256 or above give 255, and 0.5 gives 127.
  if (!(w > 0)) return 0;
  return w >= 256 ? 255 : static_cast<int>(w);
}

void SetWeight(MLine* line, int w) {
  line->SaveUndo();
  if (Failed()) return;
  // Full weight 255 sets the sharp flag. Any other weight clears both sharp and high, and the
  // weight is stored either way.
  if (w == 255)
    line->flags |= kLineSharp;
  else
    line->flags &= ~(static_cast<std::uint32_t>(kLineSharp) | kLineCreaseHigh);
  line->SetCreaseWeight(w);
}

void SetWeight(MVertex* v, int w) {
  v->SaveUndo();
  if (Failed()) return;
  if (w == 255)
    v->flags |= kVertexFullCrease;
  else
    v->flags &= ~(static_cast<std::uint32_t>(kVertexFullCrease) | kVertexCreaseHigh);
  v->SetCreaseWeight(w);
}

}  // namespace

// ---- crease weights -----------------------------------------------------------------------

void MMeshObj::SetLineCreaseWeightAll(double weight) {
  // The weight is converted once, before the edit state is saved.
  const int w = WeightOf(weight);
  SaveEditState();
  for (MLine* line : lines) {
    // Hidden diagonal lines keep their weight.
    if (line->flags & kLineHiddenDiagonal) continue;
    SetWeight(line, w);
    if (Failed()) return;
  }
}

void MMeshObj::SetLineCreaseWeightSelected(double weight) {
  const int w = WeightOf(weight);
  PtrArray lineList;
  // The line list is the second output of GatherSelected.
  GatherSelected(0, nullptr, &lineList, nullptr);
  SaveEditState();
  for (int i = 0; i < lineList.count && !Failed(); ++i) {
    MLine* line = At<MLine>(lineList, i);
    if (!(line->flags & kLineHiddenDiagonal)) SetWeight(line, w);
  }
}

void MMeshObj::SetVertexCreaseWeightAll(double weight) {
  const int w = WeightOf(weight);
  SaveEditState();
  for (MVertex* v : vertices) {
    SetWeight(v, w);
    if (Failed()) return;
  }
}

void MMeshObj::SetVertexCreaseWeightSelected(double weight) {
  const int w = WeightOf(weight);
  PtrArray vertexList;
  GatherSelected(0, nullptr, nullptr, &vertexList);
  SaveEditState();
  for (int i = 0; i < vertexList.count && !Failed(); ++i) SetWeight(At<MVertex>(vertexList, i), w);
}

// ---- the smooth surface --------------------------------------------------------------------

void MMeshObj::FreeSmoothSurface() {
  if (smoothSurface == nullptr) return;
  // Only the arrays are released, so the smoothSurface object stays for a later build.
  smoothSurface->FreeArrays();
  smoothSurface->FreeWorkArrays();
}

void MMeshObj::BuildSmoothSurfaceOnly(int levels) {
  // Builds without merging, pruning or rebuilding the control mesh.
  if (smoothSurface != nullptr) smoothSurface->Build(levels, 0);
}

void MMeshObj::MergeAllCoincidentLines(const PtrArray* lineList) {
  PtrArray all;
  if (lineList == nullptr) {
    GatherAll(nullptr, &all, nullptr);
    lineList = &all;
  }
  for (int i = 0; i < lineList->count && !Failed(); ++i) {
    MLine* line = At<MLine>(*lineList, i);
    // A merge can remove lines later in the list, so removed ones are skipped.
    if (!IsRemoved(line)) MergeCoincidentLines(line);
  }
}

void MMeshObj::RemoveFreeLines() {
  PtrArray free;
  for (MLine* line : lines)
    if (!line->HasFace() && !Append(free, line)) return;
  if (free.count == 0) return;
  SaveEditState();
  // Undo for every free line and both of its end rings is saved before any deletion.
  for (int i = 0; i < free.count && !Failed(); ++i) {
    MLine* line = At<MLine>(free, i);
    line->SaveUndo();
    if (!Failed()) line->end0->SaveUndoRing();
    if (!Failed()) line->end1->SaveUndoRing();
  }
  if (!Failed()) DeleteLists(nullptr, &free, nullptr);
}

void MMeshObj::BuildSmoothSurface(int levels, int) {
  if (smoothSurface == nullptr) return;
  const GiveBackStepOnFailure giveBack(*this);
  // The surface leaves hidden faces out, and the rebuild would lose them
  // with the rest of the control mesh: a mesh with hidden faces is refused.
  for (const MFace* face : faces)
    if (face->flags & kFaceHidden) return Refuse();
  SaveSelectionForUndo();
  if (Failed()) return;
  // Selection is saved, cleared, coincident lines are merged and free lines are removed before the
  // build.
  ClearSelection();
  MergeAllCoincidentLines(nullptr);
  if (!Failed()) RemoveFreeLines();
  if (Failed()) return;
  // Source tracking is on only for the build and rebuild, and is reset even if they failed.
  smoothSurface->trackSources = 1;
  smoothSurface->Build(levels, 0);
  if (!AnyFailure()) smoothSurface->Rebuild();
  smoothSurface->trackSources = 0;
}

void MMeshObj::RefreshSmoothSurface(int levels, int passed) {
  // Runs only in smooth display with a positive level count, and normals are updated after the
  // rebuild.
  if (!IsSmoothDisplay() || levels <= 0) return;
  SaveEditState();
  BuildSmoothSurface(levels, passed);
  UpdateVertexNormals();
}

void MMeshObj::RevertSmoothSurfaceStep() {
  if (!IsSmoothDisplay()) return;
  // The state is read before the exchange so that a created state survives the checkpoint.
  const int state = GetEditState();
  ExchangeUndoStep(0);
  if (Failed()) return;  // the failure state says why; the step stays
  Checkpoint(false);
  if (state == kEditCreated) SetEditState(kEditCreated);
}

}  // namespace engine
