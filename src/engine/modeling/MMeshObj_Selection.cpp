// Modelling: selecting and deselecting lists of elements with the
// propagation that keeps quads, rings and coincident lines consistent,
// selections by rule, growing a face list by its corners, and saving lists
// and their neighbourhoods for undo.
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MeshWalk.h"
#include "engine/modeling/ModelingSupport.h"

namespace engine {
using namespace modeling;

namespace {

constexpr std::uint32_t kVSel = kVertexSelected;
constexpr std::uint32_t kLSel = kLineSelected;

// A null list counts as empty, so any of the three lists may be passed as nullptr.
int Count(const PtrArray* list) { return list == nullptr ? 0 : list->count; }

// Sets or clears the selection of the listed elements: a face's edges (with
// their ends) when the edge changes, a line with its ends when it changes,
// a vertex alone.
void MarkLists(PtrArray* faceList, PtrArray* lineList, PtrArray* vertexList, bool select) {
  auto markLine = [select](MLine* line) {
    // A line already in the wanted state is skipped, so its ends keep their flags.
    if (((line->flags & kLSel) != 0) == select) return;
    if (select) {
      line->flags |= kLSel;
      line->end0->flags |= kVSel;
      line->end1->flags |= kVSel;
    } else {
      line->flags &= ~kLSel;
      line->end0->flags &= ~kVSel;
      line->end1->flags &= ~kVSel;
    }
  };
  // Faces carry no flag here; each of a face's three edges is marked as a line, with its ends.
  for (int i = 0; i < Count(faceList); ++i) {
    MLine* edges[3];
    At<MFace>(*faceList, i)->GetLines(edges);
    for (MLine* edge : edges) markLine(edge);
  }
  for (int i = 0; i < Count(lineList); ++i) markLine(At<MLine>(*lineList, i));
  // Listed vertices change only their own flag, not the lines around them.
  for (int i = 0; i < Count(vertexList); ++i) {
    MVertex* v = At<MVertex>(*vertexList, i);
    if (select)
      v->flags |= kVSel;
    else
      v->flags &= ~kVSel;
  }
}

// Rule selections: the lines (and vertices) the rule takes, in mesh order,
// added to the selection.
template <class LineRule, class VertexRule>
void SelectByRule(MMeshObj& mesh, LineRule lineRule, VertexRule vertexRule, bool withVertices) {
  PtrArray lineList, vertexList;
  // If an Append fails, the function returns before anything is selected.
  for (MLine* line : mesh.lines)
    if (lineRule(line) && !Append(lineList, line)) return;
  // Without vertices, no vertex list is passed, so vertex flags are touched only through the
  // lines' ends.
  if (withVertices)
    for (MVertex* v : mesh.vertices)
      if (vertexRule(v) && !Append(vertexList, v)) return;
  mesh.SelectLists(nullptr, &lineList, withVertices ? &vertexList : nullptr);
}

// This is the vertex rule for line-only selections; SelectByRule never calls it when withVertices
// is false.
bool NoVertex(const MVertex*) { return false; }

}  // namespace

void MMeshObj::SelectLists(PtrArray* faceList, PtrArray* lineList, PtrArray* vertexList) {
  MarkLists(faceList, lineList, vertexList, true);
  // Diagonal sync runs after the marks because it reads the wings' new flags. Line propagation
  // then runs, because deselecting one line clears both of its ends even where another selected
  // line still ends there. The cache is invalidated last, so it is rebuilt from the final flags.
  SyncDiagonalSelection();
  PropagateLineSelection();
  PropagateRingSelection();
  InvalidateSelectionCache();
}

void MMeshObj::DeselectLists(PtrArray* faceList, PtrArray* lineList, PtrArray* vertexList) {
  MarkLists(faceList, lineList, vertexList, false);
  SyncDiagonalSelection();
  PropagateLineSelection();
  PropagateRingSelection();
  InvalidateSelectionCache();
}

void MMeshObj::ReplaceSelection(PtrArray* faceList, PtrArray* lineList, PtrArray* vertexList) {
  ClearSelection();
  SelectLists(faceList, lineList, vertexList);
}

// The faces held in workList become the whole selection.
void MMeshObj::SelectStoredFaces() { ReplaceSelection(workList, nullptr, nullptr); }

void MMeshObj::ToggleSelectLists(PtrArray* faceList, PtrArray* lineList, PtrArray* vertexList) {
  int selected = 0, unselected = 0;
  // The majority decides: more selected than unselected deselects the lists, otherwise they are
  // selected. For example, two selected and two unselected faces tie, so all four are selected.
  for (int i = 0; i < Count(faceList); ++i) (At<MFace>(*faceList, i)->AllEdgesSelected() ? selected : unselected)++;
  for (int i = 0; i < Count(lineList); ++i) ((At<MLine>(*lineList, i)->flags & kLSel) ? selected : unselected)++;
  // Vertices count only when no face or line is listed.
  if (Count(faceList) == 0 && Count(lineList) == 0)
    for (int i = 0; i < Count(vertexList); ++i)
      ((At<MVertex>(*vertexList, i)->flags & kVSel) ? selected : unselected)++;
  if (selected > unselected)
    DeselectLists(faceList, lineList, vertexList);
  else
    SelectLists(faceList, lineList, vertexList);
}

void MMeshObj::InvertSelection() {
  // Vertex and line flags flip independently. The sync then recomputes hidden diagonals from their
  // flipped wings, and propagation re-marks the ends of every line now selected.
  for (MVertex* v : vertices) v->flags ^= kVSel;
  for (MLine* line : lines) line->flags ^= kLSel;
  SyncDiagonalSelection();
  PropagateLineSelection();
  InvalidateSelectionCache();
}

void MMeshObj::SelectShaderBorders() {
  ClearSelection();
  PtrArray borders;
  for (MLine* line : lines) {
    MFace* a = line->forwardFace;
    MFace* b = line->backwardFace;
    // Only lines with a face on each side whose shaders differ are taken. A line with one face or
    // none is never a border here.
    if (a != nullptr && b != nullptr && a->shader != b->shader && !Append(borders, line)) return;
  }
  SelectLists(nullptr, &borders, nullptr);
}

void MMeshObj::SyncDiagonalSelection() {
  for (MLine* line : lines) {
    // A hidden diagonal is handled only when it lies between two faces. Its flag follows its four
    // wings: it is selected only when all four are, and cleared otherwise.
    if (!(line->flags & kLineHiddenDiagonal) || line->forwardFace == nullptr || line->backwardFace == nullptr) continue;
    MLine* const wings[4] = {line->nextAround0, line->prevAround0, line->prevAround1, line->nextAround1};
    bool all = true;
    for (MLine* wing : wings) all = all && (wing->flags & kLSel) != 0;
    if (all)
      line->flags |= kLSel;
    else
      line->flags &= ~kLSel;
  }
}

void MMeshObj::PropagateLineSelection() {
  for (MLine* line : lines) {
    // This only ever sets vertex flags and never clears them, so unselected lines leave their ends
    // as they were.
    if (!(line->flags & kLSel)) continue;
    line->end0->flags |= kVSel;
    line->end1->flags |= kVSel;
  }
}

// ---- selections by rule --------------------------------------------------------------

void MMeshObj::SelectNonManifoldLines() {
  SelectByRule(*this, [](MLine* line) { return line->HasCoincidentLine(); }, NoVertex, false);
}

void MMeshObj::SelectBoundaryLines() {
  // The comparison is true only for exactly one face: lines with no face or two faces fail it.
  SelectByRule(
      *this, [](MLine* line) { return (line->forwardFace == nullptr) != (line->backwardFace == nullptr); }, NoVertex,
      false);
}

void MMeshObj::SelectFacelessLines() {
  SelectByRule(*this, [](MLine* line) { return !line->HasFace(); }, NoVertex, false);
}

void MMeshObj::SelectCreaseItems() {
  SelectByRule(
      *this, [](MLine* line) { return line->IsSharp(); },
      [](const MVertex* v) { return (v->flags & kVertexFullCrease) != 0; }, true);
}

void MMeshObj::SelectPartialWeightItems() {
  // The weights 0 and 255 are excluded; every other value counts as partial.
  auto partial = [](int w) { return w != 0 && w != 255; };
  SelectByRule(
      *this, [&](MLine* line) { return partial(line->GetCreaseWeight()); },
      [&](const MVertex* v) { return partial(v->GetCreaseWeight()); }, true);
}

void MMeshObj::SelectByThreshold(double cosine) {
  // A line is taken if it is sharper than the cosine, or has a coincident line whatever its angle.
  SelectByRule(
      *this, [&](MLine* line) { return line->IsSharperThan(cosine, true) || line->HasCoincidentLine(); }, NoVertex,
      false);
}

// ---- growing a face list ----------------------------------------------------------------

void MMeshObj::GrowFaceList(const PtrArray& faceList, PtrArray& out) {
  // There are two fresh stamps: region marks listed faces not yet walked, and visited marks faces
  // already written to out.
  const int region = TakeVisitStamp();
  const int visited = TakeVisitStamp();
  for (int i = 0; i < faceList.count; ++i) At<MFace>(faceList, i)->id = region;
  // Each listed face still carrying the region stamp starts its own walk, so every separate patch
  // of the list grows. The loop stops once a failure is recorded.
  for (int i = 0; i < faceList.count && !Failed(); ++i) {
    MFace* face = At<MFace>(faceList, i);
    if (face->id == region) GrowFaceRegionFrom(face, region, visited, out);
  }
}

void MMeshObj::GrowFaceRegionFrom(MFace* start, int regionStamp, int visitedStamp, PtrArray& out) {
  // The precondition is that start is listed and not yet visited.
  ENG_FATAL_IF(start->id != regionStamp);
  // The depth-first recursion over the region's faces: entering a face
  // enters its corners, the first on top, so that their rings are walked in
  // corner order, each after what it led into.
  RingWalk<bool> walk;
  auto enter = [&](MFace* face) {
    // The face is stamped before the Append, so a later ring cannot enter it again.
    face->id = visitedStamp;
    if (!Append(out, face)) return false;
    MVertex* corners[3];
    face->GetVertices(corners);
    // The corners are entered in the order 2, 1, 0. A false result from Append or Enter stops the
    // walk.
    return walk.Enter(corners[2], true) && walk.Enter(corners[1], true) && walk.Enter(corners[0], true);
  };
  if (!enter(start)) return;
  // Each face leaving a corner is handled by its stamp. With region 7 and visited 8, a face
  // stamped 7 is entered, a face stamped 3 is appended once and restamped 8, and a face stamped 8
  // is passed over.
  walk.Run([&](MVertex* corner, MLine* line, bool) {
    MFace* face = line->LeavingFace(corner);
    if (face == nullptr) return true;
    if (face->id == regionStamp) return enter(face);
    if (face->id < visitedStamp) {
      face->id = visitedStamp;
      return Append(out, face);
    }
    return true;
  });
}

// ---- saving for undo -----------------------------------------------------------------------

void MMeshObj::SaveListsForUndo(PtrArray* faceList, PtrArray* lineList, PtrArray* vertexList) {
  // The edit state is saved first, then each listed element's own copy; each loop stops at the
  // first failure.
  SaveEditState();
  for (int i = 0; i < Count(faceList) && !Failed(); ++i) At<MFace>(*faceList, i)->SaveUndo();
  for (int i = 0; i < Count(lineList) && !Failed(); ++i) At<MLine>(*lineList, i)->SaveUndo();
  for (int i = 0; i < Count(vertexList) && !Failed(); ++i) At<MVertex>(*vertexList, i)->SaveUndo();
}

void MMeshObj::ApplyToListVertices(PtrArray* faceList, PtrArray* lineList, PtrArray* vertexList) {
  // Faces save their own copy; then each corner of a face, each end of a line and each listed
  // vertex has its ring neighbourhood saved.
  for (int i = 0; i < Count(faceList) && !Failed(); ++i) {
    MFace* face = At<MFace>(*faceList, i);
    ENG_FATAL_IF(face == nullptr);
    face->SaveUndo();
    MVertex* corners[3];
    face->GetVertices(corners);
    for (MVertex* c : corners)
      if (!Failed()) SaveRingNeighbourhood(c);
  }
  for (int i = 0; i < Count(lineList) && !Failed(); ++i) {
    MLine* line = At<MLine>(*lineList, i);
    SaveRingNeighbourhood(line->end0);
    if (!Failed()) SaveRingNeighbourhood(line->end1);
  }
  for (int i = 0; i < Count(vertexList) && !Failed(); ++i) SaveRingNeighbourhood(At<MVertex>(*vertexList, i));
}

void MMeshObj::SaveSelectionForUndo() {
  SaveEditState();
  PtrArray lineList, vertexList;
  // Only the selected lines and vertices are gathered, so no face list reaches
  // ApplyToListVertices.
  GatherSelected(1, nullptr, &lineList, &vertexList);
  if (!Failed()) ApplyToListVertices(nullptr, &lineList, &vertexList);
}

void MMeshObj::SaveAllForUndo() {
  SaveEditState();
  PtrArray faceList, lineList, vertexList;
  // Every face, line and vertex is gathered, so the whole mesh and every vertex ring are saved.
  GatherAll(&faceList, &lineList, &vertexList);
  if (!Failed()) ApplyToListVertices(&faceList, &lineList, &vertexList);
}

}  // namespace engine
