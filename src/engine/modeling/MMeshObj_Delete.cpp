// Modelling: deleting the selected faces and listed elements, crease flags
// and weights, and hiding and showing elements.
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MeshWalk.h"
#include "engine/modeling/ModelingSupport.h"

namespace engine {
using namespace modeling;

namespace {


// Each overload tests its own kind's hidden bit.
bool Hidden(const MFace* face) { return (face->flags & kFaceHidden) != 0; }
bool Hidden(const MLine* line) { return (line->flags & kLineHidden) != 0; }
bool Hidden(const MVertex* v) { return (v->flags & kVertexHidden) != 0; }

// Each answers false when saving ran out of memory.
bool Hide(MFace* face) {
  // An item that is already hidden is left alone, with nothing saved for undo.
  if (Hidden(face)) return true;
  face->SaveUndo();
  if (Failed()) return false;
  face->flags |= kFaceHidden;
  return true;
}
bool Hide(MLine* line) {
  if (Hidden(line)) return true;
  line->SaveUndo();
  if (Failed()) return false;
  line->flags |= kLineHidden;
  return true;
}
bool Hide(MVertex* v) {
  if (Hidden(v)) return true;
  v->SaveUndo();
  if (Failed()) return false;
  v->flags |= kVertexHidden;
  return true;
}


}  // namespace

// ---- deleting --------------------------------------------------------------------------

void MMeshObj::RemoveSelectedFaces() {
  // Lists selected lines whose two faces have every edge selected, keeping only those with no
  // coincident line. It also lists every face whose edges are all selected. Faces are removed
  // first, then listed lines that were left without any face.
  PtrArray faceList, lineList;
  for (MLine* line : lines) {
    if (!(line->flags & kLineSelected) || !HasTwoFaces(line)) continue;
    if (!line->forwardFace->AllEdgesSelected() || !line->backwardFace->AllEdgesSelected()) continue;
    PtrArray same;
    // A failing collection ends the whole call before anything is saved or removed.
    if (!CollectLineAndCoincident(line, same)) return;
    if (same.count == 1 && !Append(lineList, line)) return;
  }
  for (MFace* face : faces)
    if (face->AllEdgesSelected() && !Append(faceList, face)) return;
  SaveEditState();
  ApplyToListVertices(&faceList, &lineList, nullptr);
  // Ring neighbourhoods of live mirror partners of the listed lines' ends are saved before any
  // removal.
  for (int i = 0; i < lineList.count && !Failed(); ++i) {
    // An end that goes with its line takes its partner along.
    MLine* line = At<MLine>(lineList, i);
    for (MVertex* end : {line->end0, line->end1})
      if (end->mirrorPartner != nullptr && MItemIsLive(end->mirrorPartner) && !Failed())
        SaveRingNeighbourhood(end->mirrorPartner);
  }
  if (Failed()) return;
  for (int i = 0; i < faceList.count; ++i) At<MFace>(faceList, i)->Remove(2);
  for (int i = 0; i < lineList.count; ++i) {
    MLine* line = At<MLine>(lineList, i);
    if (!IsRemoved(line) && !line->HasFace()) line->Remove(2);
  }
  InvalidateSelectionCache();
  MarkChanged();
}

// Only one list drives the deletion: faces if any are given, otherwise lines, otherwise vertices.
// When faces are deleted, listed lines left without a face go too. The lines and corners gathered
// along the way are tidied at the end if they are still live.
void MMeshObj::DeleteLists(PtrArray* faceList, PtrArray* lineList, PtrArray* vertexList) {
  SaveEditState();
  const int stamp = TakeVisitStamp();
  PtrArray edges, corners;
  bool removedFace = false;
  if (faceList != nullptr && faceList->count > 0) {
    for (int i = 0; i < faceList->count; ++i) {
      MFace* face = At<MFace>(*faceList, i);
      if (IsRemoved(face)) continue;
      MLine* l[3];
      face->GetLines(l);
      for (MLine* edge : l) {
        // Stamping an edge and its coincident lines makes an edge shared by two listed faces get
        // collected once.
        if (edge->id == stamp) continue;
        edge->SetIdOnCoincidentLines(stamp);
        if (!CollectLineAndCoincident(edge, edges)) return;
      }
      RemoveFaceAndTidy(face);
      if (Failed()) return;
      removedFace = true;
    }
    for (int i = 0; lineList != nullptr && i < lineList->count; ++i) {
      MLine* line = At<MLine>(*lineList, i);
      // Listed lines that still carry a face are kept.
      if (IsRemoved(line) || line->HasFace()) continue;
      SaveLineNeighbourhood(line);
      if (Failed()) return;
      line->Remove(2);
    }
  } else if (lineList != nullptr && lineList->count > 0) {
    for (int i = 0; i < lineList->count; ++i) {
      MLine* line = At<MLine>(*lineList, i);
      if (IsRemoved(line)) continue;
      SaveLineNeighbourhood(line);
      if (Failed()) return;
      for (MFace* face : {line->forwardFace, line->backwardFace}) {
        // A hidden diagonal listed itself goes with its quad's first half.
        if (face == nullptr || IsRemoved(face) || IsRemoved(line)) continue;
        MFace* partner = nullptr;
        MLine* quadLines[5];
        MVertex* quadCorners[4];
        const int n = GetQuadCorners(face, &partner, quadLines, quadCorners, nullptr, nullptr, nullptr);
        // A result of 4 means a quad was found. Its partner half is then removed too, and its
        // fifth line is removed once no face is left on it.
        if (n == 4)
          for (int k = 0; k < 4 && !Failed(); ++k) SaveRingNeighbourhood(quadCorners[k]);
        if (Failed()) return;
        face->Remove(2);
        removedFace = true;
        if (n == 4) {
          partner->Remove(2);
          if (!quadLines[4]->HasFace()) quadLines[4]->Remove(1);
        }
        // The corners of every removed face or quad are kept for the final tidy.
        for (int k = 0; k < n; ++k)
          if (!Append(corners, quadCorners[k])) return;
      }
      if (!IsRemoved(line) && !line->HasFace()) line->Remove(2);
    }
  } else if (vertexList != nullptr) {
    for (int i = 0; i < vertexList->count && !Failed(); ++i) {
      MVertex* v = At<MVertex>(*vertexList, i);
      // Only a vertex alone in its ring, with exactly two lines and no face on either, is
      // collapsed. Such a vertex is a point inside a faceless chain of lines.
      if (IsRemoved(v) || v->ringNext != v || v->CountLines() != 2) continue;
      MLine *a = nullptr, *b = nullptr;
      v->GetFirstTwoLines(a, b);
      if (a->HasFace() || b->HasFace()) continue;
      CollapseShortestLine(v);
    }
  }
  if (Failed()) return;
  PtrArray liveEdges, liveCorners;
  // Removals may have taken away items gathered earlier, so only live ones are passed on.
  for (int i = 0; i < edges.count; ++i)
    if (!IsRemoved(At<MLine>(edges, i)) && !Append(liveEdges, edges[i])) return;
  for (int i = 0; i < corners.count; ++i)
    if (!IsRemoved(At<MVertex>(corners, i)) && !Append(liveCorners, corners[i])) return;
  TidyListedElements(&liveEdges, &liveCorners);
  // Shaders are cleaned only when a face was removed.
  if (removedFace && !Failed()) CleanUpShaders(false);
  if (!Failed()) UpdateMirrorMode();
  InvalidateSelectionCache();
  MarkChanged();
}

// ---- crease flags and weights -------------------------------------------------------------

namespace {

// Clears the sharp bits if the line is sharp, and sets its weight to zero. It then zeroes the
// weight and clears the crease bits on both ends. A failed save stops it part way through.
void ClearCrease(MLine* line) {
  line->SaveUndo();
  if (Failed()) return;
  if (line->IsSharp()) line->flags &= ~(static_cast<std::uint32_t>(kLineSharp) | kLineCreaseHigh);
  line->SetCreaseWeight(0);
  for (MVertex* end : {line->end0, line->end1}) {
    end->SaveUndo();
    if (Failed()) return;
    end->SetCreaseWeight(0);
    end->flags &= ~(static_cast<std::uint32_t>(kVertexFullCrease) | kVertexCreaseHigh);
  }
}

void SetCrease(MLine* line) {
  // Lines that are already sharp and hidden diagonals are left as they are and nothing is saved.
  if (line->IsSharp() || (line->flags & kLineHiddenDiagonal)) return;
  line->SaveUndo();
  if (!Failed()) line->flags |= kLineSharp;
}

}  // namespace

void MMeshObj::ClearUnpairedCreaseBits() {
  // Every line is cleared, whatever its pairing.
  SaveEditState();
  for (MLine* line : lines) {
    ClearCrease(line);
    if (Failed()) return;
  }
}

void MMeshObj::ClearUnpairedCreaseBitsSelected() {
  PtrArray lineList;
  // Only the selected lines are gathered, and each is cleared as ClearCrease does.
  GatherSelected(2, nullptr, &lineList, nullptr);
  SaveEditState();
  for (int i = 0; i < lineList.count && !Failed(); ++i) ClearCrease(At<MLine>(lineList, i));
}

void MMeshObj::SetCreaseBitAll() {
  SaveEditState();
  for (MLine* line : lines) {
    SetCrease(line);
    if (Failed()) return;
  }
}

void MMeshObj::SetCreaseBitSelected() {
  SaveEditState();
  for (MLine* line : lines) {
    if (line->flags & kLineSelected) SetCrease(line);
    if (Failed()) return;
  }
}

// ---- hiding and showing --------------------------------------------------------------------

void MMeshObj::ClearHideFlagAll() {
  // Only items that are actually hidden are saved and shown again; the first failed save ends the
  // call.
  SaveEditState();
  for (MFace* face : faces) {
    if (!Hidden(face)) continue;
    face->SaveUndo();
    if (Failed()) return;
    face->flags &= ~kFaceHidden;
  }
  for (MLine* line : lines) {
    if (!Hidden(line)) continue;
    line->SaveUndo();
    if (Failed()) return;
    line->flags &= ~static_cast<std::uint32_t>(kLineHidden);
  }
  for (MVertex* v : vertices) {
    if (!Hidden(v)) continue;
    v->SaveUndo();
    if (Failed()) return;
    v->flags &= ~static_cast<std::uint32_t>(kVertexHidden);
  }
}

// Hiding ends with nothing selected (the scene's command clears the
// selection after it): the selection is saved first, so that the undo
// gives it back.
void MMeshObj::SetHideFlagAll(bool linesAndVerticesOnly) {
  // The first Hide that fails ends the call, leaving the items hidden so far hidden and saved for
  // undo.
  SaveSelectionForUndo();
  if (Failed()) return;
  if (!linesAndVerticesOnly)
    for (MFace* face : faces)
      if (!Hide(face)) return;
  for (MLine* line : lines)
    if (!Hide(line)) return;
  for (MVertex* v : vertices)
    if (!Hide(v)) return;
}

// Mode 2 hides what is not selected. That means unselected vertices, faces not fully selected, and
// lines that are unselected or have both faces hidden. Other modes hide selected lines with their
// ends, and mode 0 also hides selected faces. Ends still used by visible lines are then shown
// again.
void MMeshObj::SetHideFlagSelected(int mode) {
  SaveSelectionForUndo();
  if (Failed()) return;
  if (mode == 2) {
    for (MVertex* v : vertices)
      if (!(v->flags & kVertexSelected) && !Hide(v)) return;
    for (MFace* face : faces)
      if (!face->AllEdgesSelected() && !Hide(face)) return;
    for (MLine* line : lines) {
      const bool selected = (line->flags & kLineSelected) != 0;
      const bool bothFacesHidden = HasTwoFaces(line) && Hidden(line->forwardFace) && Hidden(line->backwardFace);
      if ((!selected || bothFacesHidden) && !Hide(line)) return;
    }
    return;
  }
  PtrArray faceList, lineList;
  GatherSelected(2, &faceList, &lineList, nullptr);
  for (int i = 0; i < lineList.count; ++i) {
    MLine* line = At<MLine>(lineList, i);
    // The line and both its ends are hidden together. The last loop shows ends again when another
    // visible line still uses them.
    if (!Hide(line) || !Hide(line->end0) || !Hide(line->end1)) return;
  }
  if (mode == 0)
    for (int i = 0; i < faceList.count; ++i)
      if (!Hide(At<MFace>(faceList, i))) return;
  // Vertices that visible lines still use stay visible.
  for (MLine* line : lines) {
    if (Failed()) return;
    // Hidden lines and hidden diagonals do not keep their ends visible.
    if (Hidden(line) || (line->flags & kLineHiddenDiagonal)) continue;
    for (MVertex* end : {line->end0, line->end1}) {
      if (!Hidden(end)) continue;
      end->SaveUndo();
      if (Failed()) return;
      end->flags &= ~static_cast<std::uint32_t>(kVertexHidden);
    }
  }
}

}  // namespace engine
