// Mesh object: the link check of every live element, and the one of what
// an edit step touched.
#include <cstdint>
#include <string>

#include "engine/core/RecordReading.h"
#include "engine/mesh/MGroup.h"
#include "engine/mesh/MMeshObj.h"

namespace engine {
namespace {

// The first fault of a list, named by class and position; `count` sees
// every element checked, so a check that also counts makes one pass.
template <class T, class Count>
std::string FirstFault(const MItemList<T>& list, const char* kind, int mode, Count count) {
  int n = 0;
  for (const T* element : list) {
    if (const char* fault = element->DescribeLinkFault(mode))
      return std::string(kind) + " " + std::to_string(n) + ": " + fault;
    count(element);
    ++n;
  }
  return {};
}

template <class T>
std::string FirstFault(const MItemList<T>& list, const char* kind, int mode) {
  return FirstFault(list, kind, mode, [](const T*) {});
}

// Whether two of the vertex's lines (its walk known sound) end at the same
// other vertex; a vertex of more lines than are compared is taken to have
// such a pair.
bool HasParallelLines(const MVertex* v) {
  constexpr int kCompared = 32;
  if (v->lineCount > kCompared) return true;
  const MVertex* ends[kCompared];
  const MLine* line = v->firstLine;
  for (int i = 0; i < v->lineCount; ++i, line = line->GetNextAround(v)) {
    ends[i] = line->OtherEnd(v);
    for (int k = 0; k < i; ++k)
      if (ends[k] == ends[i]) return true;
  }
  return false;
}

}  // namespace

std::string MMeshObj::DescribeLinkFault(int mode) const {
  // Lines first: the vertex and face checks walk the wings they vouch for.
  std::string fault = FirstFault(lines, "line", mode);
  if (fault.empty()) fault = FirstFault(vertices, "vertex", mode);
  if (fault.empty()) fault = FirstFault(faces, "face", mode);
  return fault;
}

// The links each element vouches for can all hold while a line still hangs
// at a vertex outside the vertex's cycle, or names a face whose loop does
// not run along it; removing it later would leave pointers to freed
// elements. Counting closes the gap: every line end must be one of the
// lines the vertices' walks met, and every face side one of the sides the
// faces' loops hold. The counts are taken in the passes of the link check.
bool MMeshObj::CheckLoadedLinks() {
  std::int64_t lineEnds = 0;
  std::int64_t faceSides = 0;
  std::int64_t counted = 0;
  bool parallel = false;
  // Lines first: the vertex and face checks walk the wings they vouch for.
  std::string fault = FirstFault(lines, "line", -1, [&](const MLine* line) {
    lineEnds += 2;
    faceSides += (line->forwardFace != nullptr ? 1 : 0) + (line->backwardFace != nullptr ? 1 : 0);
  });
  if (fault.empty())
    fault = FirstFault(vertices, "vertex", -1, [&](const MVertex* v) {
      counted += v->lineCount;
      parallel = parallel || HasParallelLines(v);
    });
  // When every line hangs in both its ends' cycles and no two lines join
  // the same two vertices, the line a face names between two corners is
  // the one a walk round the first corner would find: the faces' check
  // takes it without the walks.
  const int inCycles = counted == lineEnds && !parallel ? MFace::kEveryLineSoleInCycles : -1;
  int n = 0;
  for (const MFace* face : faces) {
    if (!fault.empty()) break;
    if (const char* faceFault = face->DescribeLinkFault(-1, inCycles))
      fault = "face " + std::to_string(n) + ": " + faceFault;
    ++n;
  }
  if (fault.empty() && counted != lineEnds) fault = "a line ends at a vertex whose lines do not include it";
  if (fault.empty() && faceSides != 3 * std::int64_t{faces.Length()})
    fault = "a line names a face whose loop does not run along it";
  if (!fault.empty()) {
    EngRecordLoadFailure("mesh with broken links: " + fault);
    return false;
  }
  // A mirror partner that does not name its vertex back (only a damaged
  // file holds one) is dropped: mirrored edits would move one side of the
  // pair and not the other. The loader checked that it is one of the mesh's
  // vertices.
  for (MVertex* v : vertices)
    if (v->mirrorPartner != nullptr && v->mirrorPartner->mirrorPartner != v) v->mirrorPartner = nullptr;
  return true;
}

// ---- the step's check ---------------------------------------------------------------------

namespace {

bool Markable(const MItem* e) { return e != nullptr && e->id >= 0 && MItemIsLive(e); }

// Marks the elements an edit step can have broken links of, then checks
// them. A vertex is "core" when the step changed it or a link to it: its
// lines are checked too; "outer" when it is the end of a checked line. A
// checked line records in its id which of its ends' cycles it was met in,
// so that each line is known to hang in both, and the far ends around
// every checked vertex are compared once there instead of by a walk per
// line and per face corner.
class StepCheck {
 public:
  StepCheck(MMeshObj& mesh, int mode) : mesh_(mesh), mode_(mode) {
    for (int* stamp : {&core_, &outer_, &line_, &at0_, &at1_, &both_, &face_, &group_, &sole_})
      *stamp = mesh.TakeVisitStamp();
  }

  std::string Run() {
    for (MGroup* g : mesh_.groups) g->id = group_;
    int n = 0;
    std::int64_t touched = 0, total = 0;
    for (const MLine* line : mesh_.lines) {
      if (!GroupKnown(line->group)) return Fault("line", n, kForeignLineGroup);
      ++n;
      touched += line->state != kItemUnchanged;
    }
    const int lineTotal = n;
    total += n;
    n = 0;
    for (const MVertex* v : mesh_.vertices) {
      if (!GroupKnown(v->group)) return Fault("vertex", n, kForeignVertexGroup);
      ++n;
      touched += v->state != kItemUnchanged;
    }
    total += n;
    // A step that touched most of the mesh checks all of it: cheaper than
    // marking what is left out.
    return 2 * touched >= total ? CheckAll(lineTotal) : CheckMarked();
  }

  // The whole mesh, groups included, in one pass over each list.
  std::string RunWhole() {
    for (MGroup* g : mesh_.groups) g->id = group_;
    return CheckAll(-1);
  }

 private:
  static constexpr const char* kForeignLineGroup = "the line names a group that is not the mesh's";
  static constexpr const char* kForeignVertexGroup = "the vertex names a group that is not the mesh's";

  // Every live element; with the line count unknown (-1), every group an
  // element names too. Each vertex's walk meets its lineCount lines, each
  // a line ending there, so a line is met at most once at each end: when
  // the walks meet twice as many lines as there are, every line hangs in
  // the cycles of both its ends, and its checks run in those walks, while
  // it is at hand: its wings at the vertex are the lines before and after
  // it there (in mode 0 only when no line drawn on a face was met: that
  // mode leaves them out). A face's line from a corner whose lines are all
  // live and lead to vertices of their own is then the one a walk round
  // the corner would find, and the faces' check takes it without the walk.
  std::string CheckAll(int lineTotal) {
    const bool groups = lineTotal < 0;
    int n = 0;
    if (groups) {
      for (const MLine* line : mesh_.lines) {
        if (!GroupKnown(line->group)) return Fault("line", n, kForeignLineGroup);
        ++n;
      }
      lineTotal = n;
    }
    std::int64_t met = 0;
    bool drawnMet = false;
    n = 0;
    for (MVertex* v : mesh_.vertices) {
      if (groups && !GroupKnown(v->group)) return Fault("vertex", n, kForeignVertexGroup);
      const char* fault = v->DescribeLinkFault(mode_);
      bool sole = false;
      if (fault == nullptr) fault = MeetLines(v, false, &sole, &drawnMet);
      if (fault != nullptr) return Fault("vertex", n, fault);
      if (sole && mode_ <= 0) v->id = sole_;
      met += v->lineCount;
      ++n;
    }
    const bool inCycles = met == 2 * std::int64_t{lineTotal};
    if (mode_ > 0 && !inCycles) return "a line is missing from the lines around one of its ends";
    if (mode_ <= 0 && (!inCycles || drawnMet)) {
      n = 0;
      for (const MLine* line : mesh_.lines) {
        if (const char* fault = line->DescribeLinkFault(mode_)) return Fault("line", n, fault);
        ++n;
      }
    }
    n = 0;
    for (const MFace* f : mesh_.faces) {
      const char* fault = mode_ > 0 ? f->DescribeLinkFault(mode_, MFace::kEveryLineInCycles)
                                    : f->DescribeLinkFault(mode_, -1, inCycles ? sole_ : -1);
      if (fault != nullptr) return Fault("face", n, fault);
      ++n;
    }
    return {};
  }

  std::string CheckMarked() {
    MarkFromHolders();
    for (MFace* f : mesh_.faces) {
      if (f->state == kItemUnchanged) continue;
      AddFace(f);
      // Its corners are the first line's ends and the other end of a line
      // around one of them: the cycles of the first two hold all its lines.
      MLine* first = f->firstLine;
      if (!Markable(first)) continue;
      AddLine(first);
      AddVertex(first->end0, true);
      AddVertex(first->end1, true);
    }
    for (MLine* line : mesh_.lines) {
      if (line->state == kItemUnchanged) continue;
      AddLine(line);
      AddVertex(line->end0, true);
      AddVertex(line->end1, true);
    }
    for (MVertex* v : mesh_.vertices) {
      if (v->state == kItemUnchanged && v->id != core_) continue;
      v->id = core_;
      AddLine(v->onLine);
      AddVertex(v->ringNext, false);
      // Bounded: a broken cycle is the vertex check's to name.
      MLine* line = v->firstLine;
      for (int steps = 0; steps < v->lineCount && Markable(line) && line->HasEnd(v); ++steps) {
        AddLine(line);
        line = line->GetNextAround(v);
      }
    }
    int n = 0;
    for (MVertex* v : mesh_.vertices) {
      if (v->id == core_ || v->id == outer_) {
        const char* fault = v->DescribeLinkFault(mode_);
        if (fault == nullptr && mode_ > 0) fault = MeetLines(v, true);
        if (fault != nullptr) return Fault("vertex", n, fault);
      }
      ++n;
    }
    n = 0;
    for (const MLine* line : mesh_.lines) {
      if (IsCheckedLine(line)) {
        const char* fault = line->DescribeLinkFault(mode_, mode_ <= 0);
        if (fault == nullptr && mode_ > 0 && line->id != both_)
          fault = "the line is missing from the lines around one of its ends";
        if (fault != nullptr) return Fault("line", n, fault);
      }
      ++n;
    }
    n = 0;
    for (const MFace* f : mesh_.faces) {
      if (f->id == face_)
        if (const char* fault = f->DescribeLinkFault(mode_, mode_ > 0 ? both_ : -1)) return Fault("face", n, fault);
      ++n;
    }
    return {};
  }

  static std::string Fault(const char* kind, int n, const char* fault) {
    return std::string(kind) + " " + std::to_string(n) + ": " + fault;
  }

  bool GroupKnown(const MGroup* g) const { return g == nullptr || g->id == group_; }
  bool IsCheckedLine(const MLine* line) const {
    return line->id == line_ || line->id == at0_ || line->id == at1_ || line->id == both_;
  }

  void AddVertex(MVertex* v, bool core) {
    if (!Markable(v)) return;
    if (core)
      v->id = core_;
    else if (v->id != core_)
      v->id = outer_;
  }
  void AddFace(MFace* f) {
    if (Markable(f)) f->id = face_;
  }
  void AddLine(MLine* line) {
    if (!Markable(line) || IsCheckedLine(line)) return;
    line->id = line_;
    AddVertex(line->end0, false);
    AddVertex(line->end1, false);
    AddFace(line->forwardFace);
    AddFace(line->backwardFace);
  }

  // What the saved copies and the removed elements linked to: a link to
  // them from an unchanged element may be left dangling.
  void MarkFromHolders() {
    for (MVertex* h : mesh_.removedVertices) {
      if (h->state == kItemSaved) AddVertex(h->Copy(), true);
      AddVertex(h->ringNext, true);
      AddLine(h->firstLine);
      AddLine(h->onLine);
    }
    for (MLine* h : mesh_.removedLines) {
      if (h->state == kItemSaved) AddLine(h->Copy());
      AddVertex(h->end0, true);
      AddVertex(h->end1, true);
      for (MLine* wing : {h->nextAround0, h->prevAround0, h->nextAround1, h->prevAround1}) AddLine(wing);
      AddFace(h->forwardFace);
      AddFace(h->backwardFace);
    }
    for (MFace* h : mesh_.removedFaces) {
      if (h->state == kItemSaved) AddFace(h->Copy());
      AddLine(h->firstLine);
    }
  }

  // After the vertex's own check (its walk closes on lineCount lines),
  // round the vertex: every line has two ends, its wings here point back
  // at it, and (in mode 1) it is live and no two lines lead to the same far
  // vertex (compared in a small table or, round a crowded vertex, pair by
  // pair). When marking, the vertex's end is noted on every checked line;
  // otherwise each line's own fields are checked at its first end. Without
  // marking, `sole` tells whether every line is live and leads to a vertex
  // of its own, and `drawnMet` is set when a line drawn on a face was met:
  // mode 0 does not check those.
  const char* MeetLines(const MVertex* v, bool markEnds, bool* sole = nullptr, bool* drawnMet = nullptr) {
    constexpr int kMost = 16;
    const MVertex* far[kMost];
    bool live = true, distinct = true;
    MLine* line = v->firstLine;
    for (int i = 0; i < v->lineCount; ++i) {
      if (!MItemIsLive(line)) {
        if (mode_ > 0) return "a line around the vertex is removed";
        live = false;
      }
      MLine* next = line->GetNextAround(v);
      if (markEnds) {
        if (IsCheckedLine(line)) {
          const bool at0 = line->end0 == v || line->id == at0_ || line->id == both_;
          const bool at1 = line->end0 != v || line->id == at1_ || line->id == both_;
          line->id = at0 && at1 ? both_ : at0 ? at0_ : at1_;
        }
      } else if (mode_ <= 0 && line->fltabEntry != nullptr) {
        *drawnMet = true;
      } else {
        if (line->end0 == nullptr || line->end1 == nullptr) return "the line lacks an end";
        if (line->end0 == line->end1) return "the line joins a vertex to itself";
        if (next->GetPrevAround(v) != line) return "a wing of the line does not point back at it";
        if (line->forwardFace != nullptr && line->forwardFace == line->backwardFace)
          return "the line has one face on both sides";
        if (line->end0 == v)
          if (const char* fault = line->DescribeListFault()) return fault;
      }
      if (distinct) {
        const MVertex* end = line->OtherEnd(v);
        if (v->lineCount <= kMost) {
          for (int k = 0; k < i; ++k) distinct = distinct && far[k] != end;
          far[i] = end;
        } else {
          const MLine* other = next;
          for (int j = i + 1; j < v->lineCount && distinct; ++j, other = other->GetNextAround(v))
            distinct = other->OtherEnd(v) != end;
        }
        if (!distinct && mode_ > 0) return "two lines join the vertex to the same vertex";
      }
      line = next;
    }
    if (sole != nullptr) *sole = live && distinct;
    return nullptr;
  }

  MMeshObj& mesh_;
  const int mode_;
  int core_ = 0, outer_ = 0, line_ = 0, at0_ = 0, at1_ = 0, both_ = 0, face_ = 0, group_ = 0, sole_ = 0;
};

}  // namespace

std::string MMeshObj::DescribeStepLinkFault(int mode) { return StepCheck(*this, mode).Run(); }

std::string MMeshObj::DescribeWholeLinkFault(int mode) { return StepCheck(*this, mode).RunWhole(); }

void MMeshObj::CheckStepLinks(int mode) { ENG_FATAL_IF(!DescribeStepLinkFault(mode).empty()); }

}  // namespace engine
