// MDocObj: repeated copies of the clipboard objects (in a straight series or
// a ring) and aligning or distributing the selection along a direction.
#include <algorithm>
#include <cmath>

#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/MUtilInternal.h"
#include "engine/scene/MDocObj.h"
#include "engine/scene/MDocObj_Internal.h"
#include "engine/scene/SceneFigures.h"

namespace engine {

using namespace scene_detail;
namespace {

using detail::kPi;


// What the first pass learns about the points of the selection.
struct AlignSurvey {
  // Stays false until the first point arrives; that point then seeds both low and high.
  bool haveExtremes = false;
  PointRecord low{0, 0, 0};   // lowest point along the direction
  PointRecord high{0, 0, 0};  // highest
  // Running total of the origins in modes 1 and 4; Finish turns it into their mean.
  PointRecord sum{0, 0, 0};
  // The number of items being aligned; the caller sets it before Finish, which uses it to average
  // and Move uses it to spread mode 3.
  int count = 0;
  SortEntryArray order;       // mode 3: (key, number)
  PointArray seen;            // mode 5: the points so far
  // Starts at -1 so the first pair of points, even two coincident ones, always becomes the
  // farthest pair.
  double farthest = -1;
  int pairA = 0;
  // pairA indexes seen, and pairB takes the caller's number n; in both callers n equals the
  // point's index in seen, so Move can read seen[pairB].
  int pairB = 0;

  // Only a strictly lower or higher dot product replaces an end, so on ties the earliest point is
  // kept. Example with d = (1,0,0) and x values 3, 1, 1: low is the first point at x = 1.
  void Extreme(const PointRecord& p, const PointRecord& d) {
    if (!haveExtremes) {
      low = high = p;
      haveExtremes = true;
      return;
    }
    if (Dot(p, d) < Dot(low, d)) low = p;
    if (Dot(p, d) > Dot(high, d)) high = p;
  }
  // The origin-like point `p` number `n`; false when out of memory.
  bool Origin(int mode, const PointRecord& p, const PointRecord& d, int n) {
    // Distribution in mode 3 records the ends among the origins and a sort key, which is the
    // position along d.
    if (mode == 3) {
      Extreme(p, d);
      if (!order.Add(SortEntry{Dot(p, d), n, nullptr})) return false;
    } else if (mode == 1 || mode == 4) {
      sum = Add(sum, p);
    } else if (mode == 5) {
      // The new point is measured against every earlier point before it is added. This is
      // quadratic in the point count, and the strict comparison keeps the earliest pair on a tie.
      for (int j = 0; j < seen.count; ++j) {
        const double distance = MUtilDistance(p, seen[j]);
        if (distance > farthest) {
          farthest = distance;
          pairA = j;
          pairB = n;
        }
      }
      // Adding after the loop keeps the point from being paired with itself.
      if (!seen.Add(p)) return false;
    }
    return true;
  }
  // Must run after every Origin call and after count is set. Example: a sum of (6,0,0) with count
  // 3 becomes the mean (2,0,0).
  void Finish(int mode) {
    if ((mode == 1 || mode == 4) && count > 0) sum = Scaled(sum, 1.0 / count);
    // std::sort is not stable, so points at the same position along d may take their ranks in
    // either order.
    if (mode == 3)
      std::sort(order.items, order.items + order.count,
                [](const SortEntry& a, const SortEntry& b) { return a.key < b.key; });
  }
  // The move of an origin-like point `o` (number n) by mode; for modes 0
  // and 2 `own` is its own lowest or highest corner.
  PointRecord Move(int mode, const PointRecord& o, const PointRecord& own, const PointRecord& d, int n) const {
    // Returns a displacement to add to the item, not a target position.
    switch (mode) {
      // Mode 0 slides along d so the item's own lowest corner reaches the common low. Example with
      // unit d = (0,0,1), low z = 2 and own z = 5: the move is (0,0,-3).
      case 0: return Scaled(d, Dot(low, d) - Dot(own, d));
      case 2: return Scaled(d, Dot(high, d) - Dot(own, d));
      // Mode 1 moves only along d, up to the level of the mean; the components across d are kept.
      case 1: return Scaled(d, Dot(Sub(sum, o), d));
      case 4: {
        const PointRecord w = Sub(sum, o);
        // Mode 4 drops the part of the offset to the mean that lies along d. The item moves in the
        // plane across d onto the line through the mean parallel to d.
        return Sub(w, Scaled(d, Dot(w, d)));
      }
      case 3: {
        int k = 0;
        while (k < order.count && order[k].value != n) ++k;
        // Ranks spread evenly from 0 to 1. Example with count 3: ranks 0, 1 and 2 give t = 0, 0.5
        // and 1. A single item gets 0.
        const double t = count > 1 ? static_cast<double>(k) / (count - 1) : 0;
        const PointRecord target = Add(low, Scaled(Sub(high, low), t));
        // Moves only along d, up to the level of the interpolated point between the two end
        // origins.
        return Scaled(d, Dot(Sub(target, o), d));
      }
      case 5: {
        const PointRecord a = seen[pairA];
        PointRecord e = Sub(seen[pairB], a);
        OsUtilNormalize(e);
        const PointRecord w = Sub(a, o);
        // Projects the offset across the line through the farthest pair, so each point lands on
        // that line.
        return Sub(w, Scaled(e, Dot(w, e)));
      }
      // An unknown mode gives no move.
      default: return PointRecord{0, 0, 0};
    }
  }
};

// The 8 corners of the object's box in scene space, and its origin.
void ObjectCorners(MObject* object, PointRecord corners[8], PointRecord& origin) {
  BoundsRecord box;
  object->GetLocalBounds(box);
  MatrixRecord m;
  object->GetMatrix(m);
  MUtilBoxCorners(box, corners);
  for (int k = 0; k < 8; ++k) MUtilTransformPoint(m, corners[k], corners[k]);
  origin = PointRecord{m.m[3][0], m.m[3][1], m.m[3][2]};
}

// The lowest (or highest) of the corners along d, the first on a tie.
PointRecord ExtremeCorner(const PointRecord corners[8], const PointRecord& d, bool highest) {
  PointRecord best = corners[0];
  for (int k = 1; k < 8; ++k) {
    const double key = Dot(corners[k], d);
    // A strict comparison keeps the first corner on a tie.
    if (highest ? key > Dot(best, d) : key < Dot(best, d)) best = corners[k];
  }
  return best;
}

}  // namespace

// ---- repeated copies -------------------------------------------------------------------

void MDocObj::LinearCopyStep(int i, const TransformStep& base, TransformStep& out) {
  // i is zero-based, so the first copy gets one full step. Example: a base move of (10,0,0) at i =
  // 2 gives (30,0,0).
  const double k = i + 1;
  out.move = Scaled(base.move, k);
  out.turnY = k * base.turnY;
  out.turnX = k * base.turnX;
  out.turnZ = k * base.turnZ;
  // Scale is in percent around 100, so the difference from 100 is what multiplies. Example: a base
  // of 110 at i = 2 gives 130.
  out.scale = PointRecord{k * (base.scale.x - 100) + 100, k * (base.scale.y - 100) + 100, k * (base.scale.z - 100) + 100};
}

void MDocObj::CircularCopyStep(int i, int n, int turn, const PointRecord& axis, MObject* copy, TransformStep& out) {
  // The n copies and the source share the full turn equally. Example with n = 3: the copies sit at
  // 90°, 180° and 270°.
  const double angle = (i + 1) * 2 * kPi / (n + 1);
  PointRecord unit = axis;
  OsUtilNormalize(unit);
  MatrixRecord r;
  MUtilIdentity(r);
  // The rotation runs about the axis through the scene origin, so the copy's position swings
  // around that origin.
  MUtilRotateAxis(r, angle, unit, r);
  MatrixRecord m;
  copy->GetMatrix(m);
  const PointRecord t{m.m[3][0], m.m[3][1], m.m[3][2]};
  PointRecord turned;
  MUtilTransformPoint(r, t, turned);
  // Starts from a default-constructed step, so only move is set unless turn is nonzero.
  out = TransformStep();
  out.move = Sub(turned, t);
  if (turn != 0) {
    MatrixRecord after;
    MUtilMultiply(r, m, after);
    double y0, x0, z0, y1, x1, z1;
    PointRecord s, tr;
    // The turn angles come from the difference between the decomposed angles before and after the
    // rotation, converted from radians to degrees; s and tr are not used.
    MUtilDecomposeMatrix(m, y0, x0, z0, s, tr);
    MUtilDecomposeMatrix(after, y1, x1, z1, s, tr);
    out.turnY = (y1 - y0) * 180 / kPi;
    out.turnX = (x1 - x0) * 180 / kPi;
    out.turnZ = (z1 - z0) * 180 / kPi;
  }
}

void MDocObj::PasteCopies(int circular, int n, const TransformStep& base, int turn, const PointRecord& axis) {
  // kept begins with the current selection, so at the end those objects are reselected together
  // with every new copy.
  PtrArray kept, sources;
  GetSelectedObjects(kept);
  EngGlobalM().CopyObjectsTo(sources);
  if (SceneFailed()) return;
  SelectAll(false);
  // Copies are made only when pasteFlag is zero and single-mesh mode is off; otherwise the old
  // selection is simply restored.
  if (EngGlobalM().pasteFlag == 0 && !IsSingleMeshMode()) {
    for (int c = 0; c < sources.count; ++c) {
      for (int i = 0; i < n; ++i) {
        MObject* copy = static_cast<MObject*>(sources[c])->Clone();
        if (copy == nullptr) return;
        SelectAll(false);
        // Leaves only this copy selected before ApplyTransformStep, which is given no object.
        copy->Select(true);
        if (!AddChild(copy)) {
          // AddChild failed, so the scene does not hold the copy and it is deleted here.
          delete copy;
          return;
        }
        copy->SetEditState(kEditCreated);
        // At this point the copy is already a child of the scene.
        if (!kept.Add(copy)) {
          EngRecordFailure(kEngReasonOutOfMemory);
          return;
        }
        TransformStep step;
        if (circular != 0)
          CircularCopyStep(i, n, turn, axis, copy, step);
        else
          LinearCopyStep(i, base, step);
        ApplyTransformStep(step);
        // The layer and the edit state are set after the move.
        copy->SetLayer(GetCurrentLayer());
        copy->SetEditState(kEditCreated);
        if (SceneFailed()) return;
      }
    }
  }
  // Restores the selection: the objects selected before plus the copies made.
  SelectAll(false);
  for (int i = 0; i < kept.count; ++i) static_cast<MObject*>(kept[i])->Select(true);
}

// ---- align and distribute ---------------------------------------------------------------------

void MDocObj::AlignSelection(int mode, const PointRecord& direction) {
  // A selection of objects takes precedence over a selection of elements in meshes.
  if (HasSelectedObject()) {
    AlignObjects(mode, direction);
    return;
  }
  PtrArray meshes;
  CollectElementSelectedMeshes(meshes);
  if (meshes.count > 0) AlignVertices(mode, direction);
}

void MDocObj::AlignObjects(int mode, const PointRecord& d) {
  PtrArray selected;
  GetSelectedObjects(selected);
  // Fewer than two objects, or a mode outside 0 to 5, changes nothing.
  if (selected.count < 2 || mode < 0 || mode > 5) return;
  AlignSurvey survey;
  survey.count = selected.count;
  for (int i = 0; i < selected.count; ++i) {
    PointRecord corners[8], origin;
    ObjectCorners(static_cast<MObject*>(selected[i]), corners, origin);
    // Modes 0 and 2 take their extremes from all eight corners; mode 3 takes its ends from the
    // origins inside Origin.
    if (mode == 0 || mode == 2)
      for (const PointRecord& c : corners) survey.Extreme(c, d);
    if (!survey.Origin(mode, origin, d, i)) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return;
    }
  }
  survey.Finish(mode);
  // The second pass reads each object afresh, but the survey is already fixed, so earlier moves do
  // not change the later ones.
  for (int i = 0; i < selected.count && !SceneFailed(); ++i) {
    auto* object = static_cast<MObject*>(selected[i]);
    SelectAll(false);
    object->Select(true);
    PointRecord corners[8], origin;
    ObjectCorners(object, corners, origin);
    // The own corner is the highest one in mode 2 and the lowest otherwise; modes other than 0 and
    // 2 ignore it.
    const PointRecord own = ExtremeCorner(corners, d, mode == 2);
    TransformStep step;
    step.move = survey.Move(mode, origin, own, d, i);
    ApplyTransformStep(step);
  }
  SelectAll(false);
  for (int i = 0; i < selected.count; ++i) static_cast<MObject*>(selected[i])->Select(true);
}

// Vertices of every element-selected mesh are surveyed in world space and numbered in one run
// across all meshes.
void MDocObj::AlignVertices(int mode, const PointRecord& d) {
  if (mode < 0 || mode > 5) return;
  PtrArray meshes;
  CollectElementSelectedMeshes(meshes);
  AlignSurvey survey;
  int number = 0;
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    MatrixRecord world;
    GetObjectWorldMatrix(mesh, &world, nullptr);
    PtrArray vertices;
    mesh->GatherSelectedVertices(vertices);
    // Both passes must gather the vertices in the same order, because modes 3 and 5 look points up
    // by this number.
    for (int k = 0; k < vertices.count; ++k, ++number) {
      PointRecord p;
      MUtilTransformPoint(world, static_cast<MVertex*>(vertices[k])->GetPosition(), p);
      if (mode == 0 || mode == 2) survey.Extreme(p, d);
      if (!survey.Origin(mode, p, d, number)) {
        EngRecordFailure(kEngReasonOutOfMemory);
        return;
      }
    }
  }
  // Fewer than two vertices changes nothing.
  if (SceneFailed() || number < 2) return;
  survey.count = number;
  survey.Finish(mode);
  number = 0;
  for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
    auto* mesh = static_cast<MMeshObj*>(meshes[i]);
    // Edit state is saved once per mesh before any of its vertices moves.
    mesh->SaveEditState();
    MatrixRecord world, inverse;
    GetObjectWorldMatrix(mesh, &world, &inverse);
    PtrArray vertices;
    mesh->GatherSelectedVertices(vertices);
    for (int k = 0; k < vertices.count && !SceneFailed(); ++k, ++number) {
      auto* v = static_cast<MVertex*>(vertices[k]);
      PointRecord p;
      MUtilTransformPoint(world, v->GetPosition(), p);
      // A vertex is its own origin and its own corner, so modes 0 and 2 bring each vertex onto the
      // extreme level.
      const PointRecord moved = Add(p, survey.Move(mode, p, p, d, number));
      // Undo is saved before the position changes, and a failure there stops before the write.
      v->SaveUndoRing();
      if (SceneFailed()) return;
      PointRecord local;
      // The world position goes back to the mesh's local space through the inverse matrix.
      MUtilTransformPoint(inverse, moved, local);
      v->SetPosition(local);
    }
    mesh->MarkChanged();
    SceneFigureFollowVertices(mesh);
  }
}

}  // namespace engine
