// Vertices: normals, corner shading modes and flatness.
#include <algorithm>
#include <cstring>

#include "engine/core/EngMath.h"
#include "engine/mesh/MFace.h"
#include "engine/mesh/MLine.h"
#include "engine/mesh/MVertex.h"
#include "engine/mesh/MeshWalk.h"

namespace engine {
namespace {

constexpr double kTinySquared = 1e-16;

void AddScaled(PointRecord& sum, const PointRecord& v, double k) {
  sum.x += k * v.x;
  sum.y += k * v.y;
  sum.z += k * v.z;
}

double SquaredLength(const PointRecord& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

// Normalised, or (0, 1, 0) when too short to have a direction.
PointRecord UnitOrUp(PointRecord v) {
  if (SquaredLength(v) <= kTinySquared) return {0, 1, 0};
  OsUtilNormalize(v);
  return v;
}

bool HalvesFace(const MLine* line, const MLine* following) {
  return ((line->flags | following->flags) & kLineHiddenDiagonal) != 0;
}

PointRecord OwnNormal(const MFace* face) { return face->GetNormal(); }

// The corners of the face leaving v along `line`, in GetVertices' order,
// read from the two lines at v that bound it (a walk round v has both in
// hand) rather than from the face's own lines. The face goes round from v
// to line's far end a, then to next's far end b, so its first corner is
// where its first line starts on that round: v on `line`, b on `next`, a on
// the third line, which is then not read. A face bounded otherwise (a line
// with the face on both sides, next not its line) is read as GetVertices
// reads it.
void LeavingFaceCorners(const MVertex* v, const MLine* line, const MLine* next, const MFace* face, MVertex* c[3]) {
  const auto bordersOnce = [face](const MLine* l) {
    return (l->forwardFace == face) != (l->backwardFace == face);
  };
  if (next == line || !bordersOnce(line) || !bordersOnce(next) || (line->forwardFace == face) != (line->end0 == v))
    return face->GetVertices(c);
  MVertex* const self = line->end0 == v ? line->end0 : line->end1;
  MVertex* const a = line->OtherEnd(v);
  MVertex* const b = next->OtherEnd(v);
  const MLine* const first = face->firstLine;
  if (first == line) {
    c[0] = self, c[1] = a, c[2] = b;
  } else if (first == next) {
    // Its direction round the face is read from its own side, as
    // GetVertices reads it.
    const bool forward = next->forwardFace == face;
    c[0] = forward ? next->end0 : next->end1;
    c[1] = forward ? next->end1 : next->end0;
    c[2] = a;
  } else {
    c[0] = a, c[1] = b, c[2] = self;
  }
}

// The averaged normal from the weighted sum of the face normals around.
PointRecord AverageOfSum(PointRecord sum, bool anyFace) {
  if (!anyFace) return {0, 0, 1};
  if (SquaredLength(sum) > kTinySquared) OsUtilNormalize(sum);
  return sum;
}

// The mean of the normals of the faces around v (each from `normalOf`), a
// face that is half of a quad counting half; `seen` is shown each face
// normal in walk order.
template <class NormalOf, class Seen>
PointRecord AveragedNormal(const MVertex* v, NormalOf normalOf, Seen seen) {
  PointRecord sum{0, 0, 0};
  bool anyFace = false;
  ForEachLineAround(v, [&](MLine* line) {
    MFace* face = line->LeavingFace(v);
    if (face == nullptr) return;
    anyFace = true;
    const PointRecord faceNormal = normalOf(face);
    seen(faceNormal);
    AddScaled(sum, faceNormal, HalvesFace(line, line->GetNextAround(v)) ? 0.5 : 1.0);
  });
  return AverageOfSum(sum, anyFace);
}

// The bend at v of the free line through it that leaves along `line`.
double FreeLineBend(const MVertex* v, const MLine* line) {
  const PointRecord& position = v->position;
  const PointRecord p = line->OtherEnd(v)->position;
  const PointRecord q = line->GetNextAround(v)->OtherEnd(v)->position;
  PointRecord u{position.x - p.x, position.y - p.y, position.z - p.z};
  PointRecord w{q.x - position.x, q.y - position.y, q.z - position.z};
  OsUtilNormalize(u);
  OsUtilNormalize(w);
  return u.x * w.x + u.y * w.y + u.z * w.z - 1;
}

// How flat the surface is at v: the least cosine between the averaged
// normal and a face normal, less the bend of a free line through v.
template <class NormalOf>
double Flatness(const MVertex* v, NormalOf normalOf) {
  // The face normals of the first walk serve the second (the same faces in
  // the same order); past the first few dozen they are worked out again.
  constexpr int kKept = 32;
  PointRecord kept[kKept];
  int count = 0;
  const PointRecord n = AveragedNormal(v, normalOf, [&](const PointRecord& faceNormal) {
    if (count < kKept) kept[count] = faceNormal;
    ++count;
  });
  double m = 1;
  double b = 0;
  int index = 0;
  ForEachLineAround(v, [&](MLine* line) {
    if (MFace* face = line->LeavingFace(v)) {
      const PointRecord fn = index < kKept ? kept[index] : normalOf(face);
      ++index;
      m = std::min(m, n.x * fn.x + n.y * fn.y + n.z * fn.z);
      return;
    }
    b = FreeLineBend(v, line);
  });
  return m + b;
}

}  // namespace

PointRecord MVertex::ComputeNormal() const {
  return AveragedNormal(this, OwnNormal, [](const PointRecord&) {});
}

// A face tells the drawing how to shade each corner: its own flat normal, a
// corner normal stored in the face, or the vertex's smooth normal. A line is
// a break at the vertex when it is sharp or has no face arriving along it;
// between breaks, the faces form fans that share one averaged normal.
namespace {

// The face's normal: from the table when the face is numbered in it.
PointRecord FaceNormal(const MFace* face, const PointRecord* faceNormals, int faceCount) {
  if (faceNormals != nullptr && face->id >= 0 && face->id < faceCount) return faceNormals[face->id];
  return face->GetNormal();
}

}  // namespace

void MVertex::UpdateNormals(const PointRecord* faceNormals, int faceCount) {
  if (firstLine == nullptr) return;
  // What shading reads (the normal, the faces' corner modes and normals):
  // when any of it changes the mesh's serial moves as for a move, so
  // nothing drawn from the old shading is kept.
  bool changed = false;
  struct CountAtEnd {
    MVertex* v;
    bool& changed;
    ~CountAtEnd() {
      if (changed) v->CountMove();
    }
  } count{this, changed};
  const auto setNormal = [&](const PointRecord& n) {
    if (std::memcmp(&normal, &n, sizeof n) != 0) changed = true;
    normal = n;
  };
  if (flags & kVertexFullCrease) {
    ForEachLineAround(this, [&](MLine* line) {
      if (MFace* face = line->LeavingFace(this)) changed = face->SetCornerFlag(this, kCornerFlat) || changed;
    });
    return;
  }
  int arriving = 0;
  MLine* lastBreak = nullptr;
  ForEachLineAround(this, [&](MLine* line) {
    const bool hasArriving = line->ArrivingFace(this) != nullptr;
    if (hasArriving) ++arriving;
    if (line->IsSharp() || !hasArriving) lastBreak = line;
  });
  if (arriving == 0) return;

  if (lastBreak == nullptr) {
    PointRecord sum{0, 0, 0};
    ForEachLineAround(this, [&](MLine* line) {
      MFace* face = line->LeavingFace(this);
      if (face == nullptr) return;
      AddScaled(sum, FaceNormal(face, faceNormals, faceCount), HalvesFace(line, line->GetNextAround(this)) ? 0.5 : 1.0);
      changed = face->SetCornerFlag(this, kCornerSmooth) || changed;
    });
    setNormal(UnitOrUp(sum));
    return;
  }

  MLine* fanStart = lastBreak;
  PointRecord sum{0, 0, 0};
  MLine* line = lastBreak;
  do {
    if (MFace* face = line->LeavingFace(this)) AddScaled(sum, FaceNormal(face, faceNormals, faceCount), 1.0);
    MLine* const c = line->GetNextAround(this);
    // Coming back to the first break always closes the last fan.
    if (c == lastBreak || c->IsSharp() || c->LeavingFace(this) == nullptr) {
      const bool mirrorEdge = (fanStart->IsOnMirrorPlane() && !fanStart->IsSharp()) ||
                              (c->IsOnMirrorPlane() && !c->IsSharp());
      if (mirrorEdge && sum.y * sum.y + sum.z * sum.z > 0.001) sum.x = 0;
      const PointRecord fanNormal = UnitOrUp(sum);
      // From the fan's first line up to c; all the way round when the fan
      // closes on itself (a single break).
      MLine* member = fanStart;
      do {
        if (MFace* face = member->LeavingFace(this))
          changed = face->SetCornerNormal(this, kCornerStored, fanNormal) || changed;
        member = member->GetNextAround(this);
      } while (member != c);
      fanStart = c;
      sum = {0, 0, 0};
    }
    line = c;
  } while (line != lastBreak);
}

double MVertex::GetFlatness() const { return Flatness(this, OwnNormal); }

double MVertex::GetFlatness(FaceNormalCache& normals, bool& border, bool& sharp) const {
  // What the walks of Flatness and GetLineKinds read, in one walk: each
  // face normal with its weight in walk order, and the last line without a
  // leaving face (only the last one's bend counts). A vertex with more
  // faces than fit, or with broken links, takes those walks instead.
  constexpr int kKept = 32;
  struct Around {
    PointRecord normal;
    double weight;
  };
  Around kept[kKept];
  int count = 0;
  const MLine* lastFree = nullptr;
  border = false;
  sharp = false;
  // The walk takes at most twice as many lines as fit: a cycle longer than
  // that, or one that does not come back sound (no line, a destroyed one, a
  // line without this end), is left to those walks, which also record
  // broken links.
  bool whole = false;
  MLine* const start = firstLine;
  MLine* line = start;
  for (int steps = 0; line != nullptr && steps < 2 * kKept; ++steps) {
    if ((line != start && line->id == kItemDestroyedId) || !line->HasEnd(this)) break;
    MLine* const next = line->GetNextAround(this);
    if (line->IsSharp()) sharp = true;
    MFace* const face = line->LeavingFace(this);
    if (face == nullptr) {
      border = true;
      lastFree = line;
    } else {
      if (count == kKept) break;
      const auto corners = [&](MVertex* c[3]) { LeavingFaceCorners(this, line, next, face, c); };
      kept[count++] = {normals.NormalOf(face, corners), HalvesFace(line, next) ? 0.5 : 1.0};
    }
    if (next == start) {
      whole = true;
      break;
    }
    line = next;
  }
  if (start == nullptr) whole = true;
  if (!whole) {
    const double flatness = Flatness(this, [&](MFace* face) { return normals.NormalOf(face); });
    GetLineKinds(border, sharp);
    return flatness;
  }
  PointRecord sum{0, 0, 0};
  for (int i = 0; i < count; ++i) AddScaled(sum, kept[i].normal, kept[i].weight);
  const PointRecord n = AverageOfSum(sum, count > 0);
  double m = 1;
  for (int i = 0; i < count; ++i) {
    const PointRecord& fn = kept[i].normal;
    m = std::min(m, n.x * fn.x + n.y * fn.y + n.z * fn.z);
  }
  return m + (lastFree != nullptr ? FreeLineBend(this, lastFree) : 0);
}

}  // namespace engine
