// Modelling: Laplacian smoothing that keeps borders and sharp lines, and
// polygon reduction that collapses the cheapest lines first, a line's cost
// being its length weighted by how flat the surface is at its ends.
#include <algorithm>
#include <cmath>

#include "engine/core/EngMath.h"
#include "engine/mesh/MMeshObj.h"
#include "engine/mesh/MShader.h"
#include "engine/mesh/MeshWalk.h"
#include "engine/modeling/CostSort.h"
#include "engine/modeling/ModelingSupport.h"

namespace engine {
using namespace modeling;

namespace {

constexpr std::uint32_t kVertexFeature = 0x10;
constexpr double kThinFaceRatio = 0.05;
constexpr int kLastHalvingPass = 2;
// CollapseCheapest's marks of a place: its line removed, or touching a
// survivor of the pass.
constexpr unsigned char kMarkRemoved = 1;
constexpr unsigned char kMarkTouched = 2;

bool Border(const MLine* line) { return line->forwardFace == nullptr || line->backwardFace == nullptr; }

double SelfWeight(int type) { return type <= 1 ? 4.0 : type <= 3 ? 2.5 : 1.2; }

// A collapse reads the line, then its ends, wings and faces, then the
// lines round both ends and the faces beyond the wings: each step waits for
// the one before, from anywhere in the pools. Asked for over the next three
// collapses, a step further for each nearer one, those reads overlap with
// the collapses in between. Always inlined: GCC 12 takes a function that
// only asks for memory for one without effect and drops its calls.
[[gnu::always_inline]] inline void Prefetch2(const void* element) {
  __builtin_prefetch(element);
  __builtin_prefetch(static_cast<const char*>(element) + 64);
}
// An element's last byte too: a removal reads an element's list links and
// holder, at its two ends (the collapses take a tenth less for it).
template <class T>
[[gnu::always_inline]] inline void PrefetchWhole(const T* element) {
  Prefetch2(element);
  __builtin_prefetch(reinterpret_cast<const char*>(element) + sizeof(T) - 1);
}
// The line's ends, wings and faces, whole: the line, an end, the faces and
// two of the wings go with the collapse.
[[gnu::always_inline]] inline void PrefetchNeighbours(const MLine* line) {
  __builtin_prefetch(reinterpret_cast<const char*>(line) + sizeof(MLine) - 1);
  PrefetchWhole(line->end0);
  PrefetchWhole(line->end1);
  for (const MLine* wing : {line->nextAround0, line->prevAround0, line->prevAround1, line->nextAround1})
    PrefetchWhole(wing);
  PrefetchWhole(line->forwardFace);
  PrefetchWhole(line->backwardFace);
}
// The faces and far ends of the line's wings (the fold test reads where
// they are), and the lines next to them round the ends (away from the line).
[[gnu::always_inline]] inline void PrefetchBeyond(const MLine* line) {
  const MLine* const wings[4] = {line->nextAround0, line->prevAround0, line->prevAround1, line->nextAround1};
  const MVertex* const ends[4] = {line->end0, line->end0, line->end1, line->end1};
  constexpr bool kBack[4] = {false, true, true, false};
  for (int k = 0; k < 4; ++k) {
    const MLine* wing = wings[k];
    if (wing == nullptr) continue;
    Prefetch2(wing->forwardFace);
    Prefetch2(wing->backwardFace);
    const bool atEnd0 = wing->end0 == ends[k];
    Prefetch2(kBack[k] ? (atEnd0 ? wing->prevAround0 : wing->prevAround1)
                       : (atEnd0 ? wing->nextAround0 : wing->nextAround1));
    Prefetch2(atEnd0 ? wing->end1 : wing->end0);
  }
}
// For the entries after `i` not marked to be passed over (`skip`), the
// next three collapses: the third's line, the second's neighbours, what
// lies beyond the first's.
[[gnu::always_inline]] inline void PrefetchCollapsesAhead(const PtrArray& lineList, const SortEntryArray& entries,
                                                          int i, const unsigned char* marks, unsigned char skip) {
  int ahead[3];
  int found = 0;
  for (int j = i + 1; j < entries.count && found < 3; ++j)
    if ((marks[entries[j].value] & skip) == 0) ahead[found++] = j;
  const auto lineAt = [&](int k) { return static_cast<const MLine*>(lineList.items[entries[ahead[k]].value]); };
  if (found > 2) Prefetch2(lineAt(2));
  if (found > 1) PrefetchNeighbours(lineAt(1));
  if (found > 0) PrefetchBeyond(lineAt(0));
}

}  // namespace

// ---- smoothing ----------------------------------------------------------------------------------

void MMeshObj::SmoothVertices(const PtrArray& vertexList, int type) {
  if (type < 0 || type > 6) return Refuse();
  const double w = SelfWeight(type);
  // Every new position from the old ones first, then all are written.
  PointArray moved;
  for (int i = 0; i < vertexList.count; ++i) {
    MVertex* v = At<MVertex>(vertexList, i);
    PointRecord all{0, 0, 0}, sharp{0, 0, 0}, border{0, 0, 0};
    int n = 0, j = 0, k = 0;
    ForEachLineAround(v, [&](MLine* line) {
      const PointRecord p = line->OtherEnd(v)->position;
      all = {all.x + p.x, all.y + p.y, all.z + p.z};
      ++n;
      if (line->IsSharp()) {
        sharp = {sharp.x + p.x, sharp.y + p.y, sharp.z + p.z};
        ++j;
      }
      if (Border(line)) {
        border = {border.x + p.x, border.y + p.y, border.z + p.z};
        ++k;
      }
    });
    PointRecord target = v->position;
    if (k == 2 && (j == 0 || j == 2))
      target = {border.x / 2, border.y / 2, border.z / 2};
    else if (j == 0 && n > 0)
      target = {all.x / n, all.y / n, all.z / n};
    else if (j == 2)
      target = {sharp.x / 2, sharp.y / 2, sharp.z / 2};
    const PointRecord& p = v->position;
    if (!moved.Add({(target.x + w * p.x) / (w + 1), (target.y + w * p.y) / (w + 1), (target.z + w * p.z) / (w + 1)}))
      return EngRecordFailure(kEngReasonOutOfMemory);
  }
  for (int i = 0; i < vertexList.count; ++i) At<MVertex>(vertexList, i)->SetPosition(moved[i]);
  MarkChanged();
}

void MMeshObj::SmoothFaces(const PtrArray& faceList, int type) {
  PtrArray inner;
  GatherFaceVertices(faceList, inner);
  if (!Failed()) SmoothVertices(inner, type);
}

void MMeshObj::SmoothAll(int type) {
  if (type < 0 || type > 6) return Refuse();
  SaveSelectionForUndo();
  PtrArray all;
  GatherAll(nullptr, nullptr, &all);
  for (int i = 0; i < all.count && !Failed(); ++i) At<MVertex>(all, i)->SaveUndo();
  if (!Failed()) SmoothVertices(all, type);
}

void MMeshObj::SmoothSelected(int type) {
  if (type < 0 || type > 6) return Refuse();
  PtrArray selected;
  GatherSelected(3, nullptr, nullptr, &selected);
  SaveSelectionForUndo();
  if (!Failed()) SmoothVertices(selected, type);
}

// ---- reduction -----------------------------------------------------------------------------------

int MMeshObj::CountLineEnds(const PtrArray& lineList) {
  const int stamp = TakeVisitStamp();
  int n = 0;
  for (int i = 0; i < lineList.count; ++i) {
    MLine* line = At<MLine>(lineList, i);
    for (MVertex* end : {line->end0, line->end1}) {
      if (end->id == stamp) continue;
      end->id = stamp;
      ++n;
    }
  }
  return n;
}

void MMeshObj::UpdateFlatness(MVertex* v, FaceNormalCache& normals) {
  bool border = false, sharp = false;
  v->faceS = v->GetFlatness(normals, border, sharp);
  if (border || sharp)
    v->flags |= kVertexFeature;
  else
    v->flags &= ~kVertexFeature;
}

void MMeshObj::CollectCollapseCosts(const PtrArray& lineList, PtrArray* live, SortEntryArray& entries,
                                    FaceNormalCache& normals, bool notePlaces) {
  // Each vertex's flatness once a pass, as the first of its lines comes
  // (nothing moves in a pass, so the values are those of a walk over all
  // vertices first): it reads every face around it twice, and each face's
  // normal is worked out once, not at every corner (faces take the
  // vertices' stamp). Keeping them from pass to pass would serve little:
  // under 3 % of the normals a later pass works out are those of the pass
  // before, and of the flatness values none in the second pass, under 1 %
  // in the third, 9 % in the fourth.
  // The walk reads a line's ends, links, faces and flags and a vertex's
  // position, links and flatness, which MLine and MVertex keep side by
  // side: most elements cost two cache lines, not three.
  // Measured not to pay: cache-line slots for faces and vertices (1-2 %
  // fewer simulated misses, lost in the noise); a table of every face's
  // normal, made in a walk of the face list and found through the lines'
  // places (that walk, 19 to 33 ms in the first pass, costs more than the
  // face reads it saves), or notes on the lines of where their faces'
  // normals are kept (more misses than they save); asking ahead for lines,
  // ends, wings, the lines beyond and their far ends; following the rings
  // of the vertices the walk comes to next, a line a step (the walk then
  // waits for those reads); passing over the lines the collapses' marks
  // say are removed.
  const int stamp = TakeVisitStamp();
  normals.Start(stamp);
  int kept = 0;
  for (int i = 0; i < lineList.count; ++i) {
    MLine* line = At<MLine>(lineList, i);
    if (IsRemoved(line)) continue;
    const int place = live != nullptr ? kept : i;
    if (live != nullptr) live->items[kept++] = line;
    // Its place, for the collapses' marks (CollapseCheapest).
    if (notePlaces) line->workA = place;
    for (MVertex* end : {line->end0, line->end1}) {
      if (end->id == stamp) continue;
      end->id = stamp;
      UpdateFlatness(end, normals);
    }
    // Between the line's points at 0 and 1 as MLine::PointAt gives them,
    // without the calls.
    const PointRecord& a = line->end0->position;
    const PointRecord& b = line->end1->position;
    const auto pointAt = [&](double t) {
      return PointRecord{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
    };
    const double length = MUtilDistance(pointAt(0), pointAt(1));
    const double f = std::max(line->end0->faceS, line->end1->faceS);
    double cost = length * (1 - (f + 2) / 3 + 0.1);
    const bool feature0 = (line->end0->flags & kVertexFeature) != 0;
    const bool feature1 = (line->end1->flags & kVertexFeature) != 0;
    if (feature0 && feature1) cost *= 4;
    MVertex* goes = feature0 == feature1 ? nullptr : feature0 ? line->end1 : line->end0;
    if (!entries.Add({cost, place, goes})) {
      EngRecordFailure(kEngReasonOutOfMemory);
      break;
    }
  }
  if (live != nullptr) live->count = kept;
  normals.Release();
}

bool MMeshObj::CollapseCheapest(const PtrArray& lineList, const SortEntryArray& entries, int pass, int& remaining,
                                unsigned char* marks) {
  const int stamp = TakeVisitStamp();
  const int start = remaining;
  // Most entries the walk meets (seven in ten) are of lines an earlier
  // collapse removed or touched: the marks, a byte a place, say so without
  // reading the line, and tell which entries come to a collapse, whose
  // elements are asked for ahead. A line's place is its workA (the cost walk
  // set it; a workA that does not name the line there marks nothing). A
  // touched line bears the stamp; while no other walk has taken a stamp
  // (which could give it another id), its mark stands for it. Marks and
  // asking ahead take some 45 % off the collapses (0.13 s to 0.07 s at the
  // benchmark's size); the marks alone gain nothing, the reads they spare
  // overlapping anyway.
  unsigned char skip = kMarkRemoved | kMarkTouched;
  if (marks != nullptr) std::fill(marks, marks + lineList.count, 0);
  const auto mark = [&](const MLine* line, unsigned char what) {
    const int place = line->workA;
    if (place >= 0 && place < lineList.count && lineList.items[place] == line) marks[place] |= what;
  };
  for (int i = 0; i < entries.count; ++i) {
    if (marks != nullptr && (marks[entries[i].value] & skip) != 0) continue;
    MLine* line = At<MLine>(lineList, entries[i].value);
    MVertex* goes = static_cast<MVertex*>(entries[i].pointer);
    if (IsRemoved(line) || (goes != nullptr && IsRemoved(goes)) || line->id == stamp) continue;
    // The lines a collapse can remove besides the line: its wings.
    MLine* const wings[4] = {line->nextAround0, line->prevAround0, line->prevAround1, line->nextAround1};
    if (marks != nullptr) PrefetchCollapsesAhead(lineList, entries, i, marks, skip);
    SaveLineNeighbourhood(line);
    if (Failed()) return true;
    MVertex* survivor = nullptr;
    const bool done = CollapseLine(line, goes, &survivor, nullptr, nullptr);
    if (Failed()) return true;
    if (EngContext().failState == kEngFailDeclined) EngContext().ClearFailure();
    if (GetVisitStamp() != stamp + 1) skip = kMarkRemoved;
    if (!done) continue;
    if (--remaining <= 0) return true;
    if (pass <= kLastHalvingPass && remaining < start / 2) return false;
    if (marks != nullptr)
      for (const MLine* wing : wings)
        if (IsRemoved(wing)) mark(wing, kMarkRemoved);
    // Nothing touching the survivor collapses again in this pass.
    if (survivor != nullptr && MItemIsLive(survivor))
      ForEachLineAround(survivor, [&](MLine* around) {
        around->id = stamp;
        if (marks != nullptr) mark(around, kMarkTouched);
      });
  }
  return pass > kLastHalvingPass;
}

void MMeshObj::FixThinFacesOfLines(const PtrArray& lineList, double threshold, PtrArray* items) {
  const int stamp = TakeVisitStamp();
  PtrArray faceList;
  for (int i = 0; i < lineList.count; ++i) {
    MLine* line = At<MLine>(lineList, i);
    if (IsRemoved(line)) continue;
    for (MFace* face : {line->forwardFace, line->backwardFace}) {
      if (face == nullptr || face->id == stamp) continue;
      face->id = stamp;
      if (!Append(faceList, face)) return;
    }
  }
  for (int i = 0; i < faceList.count && !Failed(); ++i) {
    MFace* face = At<MFace>(faceList, i);
    if (IsRemoved(face)) continue;
    MVertex* c[3];
    face->GetVertices(c);
    if (!IsDegenerate(c[0], c[1], c[2], 1, threshold)) continue;
    MFace* around[4] = {nullptr, nullptr, nullptr, nullptr};
    FixThinFace(face, around);
    for (MFace* f : around)
      if (f != nullptr && !Append(items, f)) return;
  }
}

bool MMeshObj::EveryElementSaved() const {
  const auto saved = [](const MItem* e) { return e->state == kItemSaved || e->state == kItemCreated; };
  for (const MVertex* v : vertices)
    if (!saved(v)) return false;
  for (const MLine* line : lines)
    if (!saved(line)) return false;
  for (const MFace* face : faces)
    if (!saved(face)) return false;
  return true;
}

void MMeshObj::ReduceLines(const PtrArray& lineList, double ratio, PtrArray* items, bool saved, int lineEnds,
                           bool workWordsFree) {
  // A ratio is the share of vertices kept.
  if (!(ratio >= 0 && ratio <= 1)) return Refuse();
  int remaining = static_cast<int>((lineEnds >= 0 ? lineEnds : CountLineEnds(lineList)) * (1 - ratio));
  if (remaining <= 0) return;
  SaveEditState();
  // One block for every pass's entries: fresh memory costs more than the
  // passes' own work.
  SortEntryArray entries;
  if (!entries.Reserve(lineList.count)) return EngRecordFailure(kEngReasonOutOfMemory);
  // The sort's scratch block, taken at the first pass and kept for the
  // others; without it the entries are sorted in place, more slowly.
  SortEntryArray sortScratch;
  // Room for every face of the mesh at once saves copying the block as it
  // grows; its pages are written only as faces are kept.
  FaceNormalCache normals;
  if (!normals.Reserve(faces.count)) return EngRecordFailure(kEngReasonOutOfMemory);
  // From the second pass on, the passes walk the lines not yet removed, in
  // the list's order: a line's place among them orders equal costs as its
  // place in the list did.
  PtrArray live;
  const PtrArray* current = &lineList;
  // The collapses' marks, a byte a line, with each line's place in its
  // workA; without them every entry's line is read. Only where every line
  // was saved first with its work word unused (-1): the undo then gives
  // every line back as it was, and the lines left get -1 back at the end.
  EngArray<unsigned char> marks;
  unsigned char* const marked = saved && workWordsFree && marks.Reserve(lineList.count) ? marks.items : nullptr;
  struct WorkWordsBack {
    const PtrArray* const& lines;
    bool on;
    ~WorkWordsBack() {
      if (on)
        for (int i = 0; i < lines->count; ++i) At<MLine>(*lines, i)->workA = -1;
    }
  } workWordsBack{current, marked != nullptr};
  {
    // With the whole mesh saved (the all-mesh reduction saves it first and
    // says so), each collapse's neighbourhood save would walk some 200
    // elements to find them saved: skip it. Collapses only remove elements
    // and make new ones, so the live ones stay saved or created until the
    // end.
    NeighbourhoodsSavedScope scope(*this, saved || EveryElementSaved());
    for (int pass = 0;; ++pass) {
      if (pass == 1 && !live.Reserve(lineList.count)) return EngRecordFailure(kEngReasonOutOfMemory);
      entries.count = 0;
      // From the second pass on, the walk gathers the live lines as it goes.
      CollectCollapseCosts(*current, pass > 0 ? &live : nullptr, entries, normals, marked != nullptr);
      if (Failed()) return;
      if (pass > 0) current = &live;
      SortByCostThenPlace(entries, &sortScratch);
      const bool over = CollapseCheapest(*current, entries, pass, remaining, marked);
      if (Failed()) return;
      if (over) break;
    }
  }
  // The thin faces' fixes save what they change themselves.
  FixThinFacesOfLines(*current, kThinFaceRatio, items);
  MarkChanged();
}

void MMeshObj::ReduceAll(double ratio) {
  if (!(ratio >= 0 && ratio <= 1)) return Refuse();
  // One walk of each list tells whether anything is selected or unused, as
  // the selection cache's walks and the removal's would: with nothing
  // selected the cache is known (after the step has kept it as it was), and
  // with nothing unused there is nothing to remove.
  SaveEditState();
  bool selected = false, unused = false, workWordsFree = true;
  for (const MLine* line : lines) {
    selected = selected || (line->flags & kLineSelected) != 0;
    unused = unused || (line->fltabEntry != nullptr && line->state < 10);
    workWordsFree = workWordsFree && line->workA == -1;
  }
  for (const MVertex* v : vertices) {
    selected = selected || (v->flags & kVertexSelected) != 0;
    unused = unused || (v->firstLine == nullptr && v->state < 10);
  }
  if (!selected) vertexSelectionCache = lineSelectionCache = faceSelectionCache = 0;
  SaveSelectionForUndo();
  if (!Failed() && (selected || unused)) RemoveUnusedItems();
  // Every line gathered and saved in one walk of the list, into a block
  // taken at once (the list's count is at least its length). Deferring the
  // line and vertex saves as the faces' are would spare nothing: a collapse
  // takes the faces off every line it removes first, and of the 300 000
  // lines and 100 000 vertices of a 200 000-face sphere reduced to a tenth,
  // one line and no vertex ends the step unchanged. Nor do the saves cost
  // much: the same reduction with nothing saved takes the same time
  // (ours_vs_unsaved in engine_reduction_bench). The time goes to the walks
  // and the collapses reading elements all over the mesh in cost order.
  PtrArray all;
  if (!all.Reserve(lines.count)) return EngRecordFailure(kEngReasonOutOfMemory);
  for (MLine* line : lines) {
    if (Failed() || !Append(all, line)) break;
    line->SaveUndo();
  }
  // Every vertex left has a line (the unused ones are gone): their number
  // is that of the lines' ends.
  bool rings = false;
  int lineEnds = 0;
  for (MVertex* v : vertices) {
    if (!Failed()) v->SaveUndo();
    rings = rings || v->ringNext != v;
    if (v->firstLine != nullptr) ++lineEnds;
  }
  if (Failed()) return;
  // A collapse changes a face only where it saves it itself (a face whose
  // first line goes, corner texture coordinates), and the faces it removes,
  // most of them, go unchanged: they need no copy. The other edits that
  // change faces in a reduction (a zip or turn of coincident border lines)
  // save them all first (SaveDeferredFaces). A face with drawn lines left
  // would lose them as it goes: then every face is saved at once.
  // Without a textured face, no collapse has corner coordinates to carry
  // over (the faces a reduction makes take their neighbours' materials).
  const bool texturesOn = EngContext().textureMode != 0;
  bool drawnOn = false, textured = false;
  for (const MFace* face : faces) {
    drawnOn = drawnOn || (face->fltabList != nullptr && !face->fltabList->IsEmpty());
    textured = textured || (texturesOn && face->shader != nullptr && face->shader->HasTexture());
  }
  faceSavesDeferred = true;
  facesUntextured = !textured;
  ringsAbsent = !rings;
  ringJoinsWhenAbsent = MVertexRingJoins();
  if (drawnOn) SaveDeferredFaces();
  if (!Failed()) ReduceLines(all, ratio, nullptr, true, lineEnds, workWordsFree);
  faceSavesDeferred = false;
  facesUntextured = false;
  ringsAbsent = false;
}

void MMeshObj::ReduceSelected(double ratio) {
  if (!(ratio >= 0 && ratio <= 1)) return Refuse();
  PtrArray faceList, lineList;
  GatherSelected(3, &faceList, &lineList, nullptr);
  SaveSelectionForUndo();
  if (!Failed()) ReduceLines(lineList, ratio, &faceList);
}

void MMeshObj::ReduceFacesAll(double) {
  SaveSelectionForUndo();
  if (!Failed()) RemoveUnusedItems();
  for (MFace* face : faces)
    if (!Failed()) face->SaveUndo();
  for (MVertex* v : vertices)
    if (!Failed()) v->SaveUndo();
  for (MLine* line : lines)
    if (!Failed()) line->SaveUndo();
  // The face-reduction step itself does nothing.
}

void MMeshObj::ReduceFacesSelected(double) {
  PtrArray faceList;
  GatherSelected(3, &faceList, nullptr, nullptr);
  SaveSelectionForUndo();
  if (!Failed()) RemoveUnusedItems();
}

}  // namespace engine
