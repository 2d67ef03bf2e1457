// Mesh object: the selection (flag 0x80 of vertices and lines; a face is
// selected when its three edges are), its cache, ring propagation, and the
// gathering of selected or all elements into lists.
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MeshWalk.h"

namespace engine {
namespace {

// A null list counts as success, so callers can pass null for lists they do not want. A failed Add
// records out-of-memory and returns false, which every gathering loop here treats as the signal to
// stop at once.
bool AppendElement(PtrArray* out, void* element) {
  if (out == nullptr || out->Add(element)) return true;
  EngRecordFailure(kEngReasonOutOfMemory);
  return false;
}

using failure::Failed;

}  // namespace

// The stamp is read between two NextVisitStamp calls. Callers write it into element ids to mark
// what one pass has reached, as CollectFacesOfLines, ExpandLists and GatherSelectedVertices do.
int MMeshObj::TakeVisitStamp() {
  NextVisitStamp();
  const int stamp = GetVisitStamp();
  NextVisitStamp();
  return stamp;
}

// ---- the cache -------------------------------------------------------------------

int MMeshObj::InvalidateSelectionCache() {
  // -1 in a cache means unknown. Each Has* query below recomputes all three caches on its next
  // call.
  vertexSelectionCache = lineSelectionCache = faceSelectionCache = -1;
  return -1;
}

// UpdateSelectionCache also sets the vertex cache to 1 when only a line is selected, so this is
// true when any vertex or any line carries the flag.
bool MMeshObj::HasSelectedVertex() {
  if (vertexSelectionCache == -1) UpdateSelectionCache();
  return vertexSelectionCache == 1;
}

bool MMeshObj::HasSelectedFace() {
  if (faceSelectionCache == -1) UpdateSelectionCache();
  return faceSelectionCache == 1;
}

bool MMeshObj::HasSelectedLine() {
  if (lineSelectionCache == -1) UpdateSelectionCache();
  return lineSelectionCache == 1;
}

// Counts from the flags directly and never reads or fills the cache.
int MMeshObj::CountSelectedLines() const {
  int n = 0;
  for (const MLine* line : lines)
    if (line->flags & kLineSelected) ++n;
  return n;
}

// Nothing is left selected, so the caches can be set straight to 0 (known, none) rather than -1.
// No face flag is touched here.
void MMeshObj::ClearSelection() {
  for (MVertex* v : vertices) v->flags &= ~static_cast<std::uint32_t>(kVertexSelected);
  for (MLine* line : lines) line->flags &= ~static_cast<std::uint32_t>(kLineSelected);
  vertexSelectionCache = lineSelectionCache = faceSelectionCache = 0;
}

// First every selected vertex selects its ring. Then each selected line selects every line joining
// a member of end0's ring to a member of end1's ring. For example, rings of two and three members
// give six FindLine lookups.
void MMeshObj::PropagateRingSelection() {
  for (MVertex* v : vertices)
    if (v->flags & kVertexSelected) v->SelectRing();
  for (MLine* line : lines) {
    if (!(line->flags & kLineSelected)) continue;
    // A vertex whose ringNext is itself is alone in its ring. When both ends are alone, the only
    // joining line is this line, already selected.
    if (line->end0->ringNext == line->end0 && line->end1->ringNext == line->end1) continue;
    ForEachRingMember(line->end0, [&](MVertex* a) {
      ForEachRingMember(line->end1, [&](MVertex* b) {
        MLine* joining = a->FindLine(b);
        if (joining == nullptr) return;
        joining->flags |= kLineSelected;
        // A coincident line of a selected one is drawn, so it cannot stay
        // a hidden diagonal.
        joining->flags &= ~static_cast<std::uint32_t>(kLineHiddenDiagonal);
      });
    });
  }
}

// ---- gathering ---------------------------------------------------------------------

void MMeshObj::GatherSelected(int mode, PtrArray* faceList, PtrArray* lineList, PtrArray* vertexList) {
  // A stale cache of 0 here makes the call gather nothing, even if flags are set.
  if (!HasSelectedVertex()) return;
  // Any mode but 1 gathers plainly. A face is taken only when all its edges are selected. A failed
  // append stops the call, leaving the lists partly filled.
  if (mode != 1) {
    if (faceList != nullptr)
      for (MFace* face : faces)
        if (face->AllEdgesSelected() && !AppendElement(faceList, face)) return;
    if (lineList != nullptr)
      for (MLine* line : lines)
        if ((line->flags & kLineSelected) && !AppendElement(lineList, line)) return;
    if (vertexList != nullptr)
      for (MVertex* v : vertices)
        if ((v->flags & kVertexSelected) && !AppendElement(vertexList, v)) return;
    return;
  }
  // The selection grown by the rings around its elements.
  PtrArray selectedLines, selectedVertices, grownLines, grownVertices;
  // Local lists stand in for null outputs, so faces can still be found from the grown lines when
  // the caller asked for faces only.
  GatherSelected(0, nullptr, &selectedLines, &selectedVertices);
  if (Failed()) return;
  PtrArray& lineOut = lineList != nullptr ? *lineList : grownLines;
  PtrArray& vertexOut = vertexList != nullptr ? *vertexList : grownVertices;
  ExpandLists(selectedLines, selectedVertices, lineOut, vertexOut);
  // The faces taken are those whose three edges all lie in the grown line list.
  if (faceList != nullptr && !Failed()) CollectFacesOfLines(lineOut, *faceList);
}

// One vertex per ring. After v is appended, SetRingIds stamps every member of its ring, so
// coincident selected vertices met later are skipped. Three selected coincident vertices yield one
// entry.
void MMeshObj::GatherSelectedVertices(PtrArray& out) {
  PtrArray selected;
  GatherSelected(0, nullptr, nullptr, &selected);
  if (Failed()) return;
  const int stamp = TakeVisitStamp();
  for (int i = 0; i < selected.count; ++i) {
    MVertex* v = static_cast<MVertex*>(selected[i]);
    if (v->id == stamp) continue;
    if (!AppendElement(&out, v)) return;
    v->SetRingIds(stamp);
  }
}

// Takes every element in list order, without testing selection.
void MMeshObj::GatherAll(PtrArray* faceList, PtrArray* lineList, PtrArray* vertexList) {
  if (faceList != nullptr)
    for (MFace* face : faces)
      if (!AppendElement(faceList, face)) return;
  if (lineList != nullptr)
    for (MLine* line : lines)
      if (!AppendElement(lineList, line)) return;
  if (vertexList != nullptr)
    for (MVertex* v : vertices)
      if (!AppendElement(vertexList, v)) return;
}

// Line ids are overwritten with a fresh stamp. A face qualifies when all three of its lines carry
// it.
void MMeshObj::CollectFacesOfLines(const PtrArray& lineList, PtrArray& out) {
  const int stamp = TakeVisitStamp();
  for (int i = 0; i < lineList.count; ++i) static_cast<MLine*>(lineList[i])->id = stamp;
  for (MFace* face : faces) {
    MLine* edges[3];
    face->GetLines(edges);
    if (edges[0]->id == stamp && edges[1]->id == stamp && edges[2]->id == stamp && !AppendElement(&out, face)) return;
  }
}

// The walk covers every line around every ring member. The stamp makes each coincident line and
// each far ring go into its list once. The inner walk stops as soon as a failure is recorded.
void MMeshObj::CollectAroundRing(int stamp, MVertex* v, PtrArray* lineOut, PtrArray* vertexOut) {
  ForEachRingMember(v, [&](MVertex* member) {
    return ForEachLineAround(member, [&](MLine* line) {
      if (lineOut != nullptr) line->CollectCoincidentLinesOnce(stamp, *lineOut);
      if (vertexOut != nullptr && !Failed()) line->OtherEnd(member)->CollectRingOnce(stamp, *vertexOut);
      return !Failed();
    });
  });
}

// The inputs are stamped as they are copied, so the "once" collections in CollectAroundRing skip
// them and no original is listed twice. Lines then grow around both ends of each input line, and
// vertices grow by the rings of their neighbours.
void MMeshObj::ExpandLists(const PtrArray& lineList, const PtrArray& vertexList, PtrArray& lineOut,
                           PtrArray& vertexOut) {
  const int stamp = TakeVisitStamp();
  for (int i = 0; i < lineList.count; ++i) {
    MLine* line = static_cast<MLine*>(lineList[i]);
    line->id = stamp;
    if (!AppendElement(&lineOut, line)) return;
  }
  for (int i = 0; i < vertexList.count; ++i) {
    MVertex* v = static_cast<MVertex*>(vertexList[i]);
    v->id = stamp;
    if (!AppendElement(&vertexOut, v)) return;
  }
  for (int i = 0; i < lineList.count && !Failed(); ++i) {
    MLine* line = static_cast<MLine*>(lineList[i]);
    CollectAroundRing(stamp, line->end0, &lineOut, nullptr);
    if (!Failed()) CollectAroundRing(stamp, line->end1, &lineOut, nullptr);
  }
  for (int i = 0; i < vertexList.count && !Failed(); ++i)
    CollectAroundRing(stamp, static_cast<MVertex*>(vertexList[i]), nullptr, &vertexOut);
}

}  // namespace engine
