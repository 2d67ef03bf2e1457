// MDocObj: mesh commands over the selection that the figure commands use:
// inverting the editable selection, moving pivots to the selection's
// centre, subdividing, and joining the nearest border vertices.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <unordered_set>

#include "engine/core/EngMath.h"
#include "engine/core/EngRuntime.h"
#include "engine/scene/MDocObj.h"
#include "engine/scene/MDocObj_Internal.h"

namespace engine {

using namespace scene_detail;

void MDocObj::InvertEditableSelection(MObject* scope) {
  // When any mesh has selected elements, elements are inverted in every editable mesh of scope, or
  // of the whole scene when scope is null.
  int selectedMeshes = 0;
  CountElementSelectedMeshes(selectedMeshes);
  if (selectedMeshes > 0) {
    PtrArray meshes;
    CollectMeshes(scope != nullptr ? scope : this, meshes);
    for (int i = 0; i < meshes.count; ++i) {
      auto* mesh = static_cast<MMeshObj*>(meshes[i]);
      if (IsObjectEditable(mesh)) mesh->InvertSelectionAll();
    }
    return;
  }
  // Object inversion works only on the scene's top-level objects, so scope must be null here.
  ENG_FATAL_IF(scope != nullptr);
  for (int i = 1; i < children.count; ++i) {
    MObject* object = ChildAt(i);
    if (IsObjectEditable(object)) object->Select(!object->IsSelected());
  }
}

void MDocObj::CentrePivotsOnSelection() {
  PtrArray objects;
  PointArray points;
  auto addPoint = [&](const PointRecord& p) {
    if (points.Add(p)) return true;
    EngRecordFailure(kEngReasonOutOfMemory);
    return false;
  };
  // With objects selected, each object's non-empty world box gives its eight corners. Otherwise
  // each mesh with selected elements gives its selection centre in scene space, and its top-level
  // object is listed once.
  if (HasSelectedObject()) {
    GetSelectedObjects(objects);
    for (int i = 0; i < objects.count && !SceneFailed(); ++i) {
      BoundsRecord box;
      GetWorldBounds(static_cast<MObject*>(objects[i]), box);
      if (box.empty != 0) continue;
      PointRecord corners[8];
      MUtilBoxCorners(box, corners);
      for (const PointRecord& c : corners)
        if (!addPoint(c)) break;
    }
  } else {
    PtrArray meshes;
    CollectElementSelectedMeshes(meshes);
    for (int i = 0; i < meshes.count && !SceneFailed(); ++i) {
      auto* mesh = static_cast<MMeshObj*>(meshes[i]);
      PointRecord centre;
      mesh->GetSelectionCentre(centre);
      MatrixRecord world;
      GetObjectWorldMatrix(mesh, &world, nullptr);
      MUtilTransformPoint(world, centre, centre);
      MObject* top = GetTopLevelObject(mesh);
      bool listed = false;
      for (int k = 0; k < objects.count; ++k) listed = listed || objects[k] == top;
      if (!addPoint(centre) || (!listed && !AddOrFail(objects, top))) break;
    }
  }
  if (SceneFailed() || points.count == 0) return;
  BoundsRecord all;
  MUtilBoxOfPoints(points.count, &points[0], all);
  // Every listed object gets the same pivot: the centre of the box around all the points.
  PointRecord centre = BoxCentre(all);
  for (int i = 0; i < objects.count; ++i) {
    auto* object = static_cast<MObject*>(objects[i]);
    // If any listed object is symmetric and on a mirror layer, x is set to 0 for all of them.
    if (IsObjectOnMirrorLayer(object, true) && object->IsSymmetric()) centre.x = 0;
  }
  for (int i = 0; i < objects.count && !SceneFailed(); ++i) static_cast<MObject*>(objects[i])->SetPivot(centre);
  MarkChanged();
}

void MDocObj::SubdivideSelection(int level) {
  // level is captured by value into both lambdas. ForEachCommandMesh gets one that subdivides
  // whole meshes and one that subdivides selected parts.
  ForEachCommandMesh(
      *this, false, [=](MMeshObj* m) { m->SubdivideAll(level); }, [=](MMeshObj* m) { m->SubdivideSelected(level); });
}

void MDocObj::JoinNearestBorderVertices() {
  PtrArray vertices, meshes;
  PointArray points;
  EngArray<unsigned char> used;
  PtrArray selectedMeshes;
  CollectElementSelectedMeshes(selectedMeshes);
  // vertices, meshes, points and used are filled in step, one entry per selected vertex, with
  // positions in scene space.
  for (int m = 0; m < selectedMeshes.count && !SceneFailed(); ++m) {
    auto* mesh = static_cast<MMeshObj*>(selectedMeshes[m]);
    PtrArray rings;
    mesh->GatherSelectedVertices(rings);
    MatrixRecord world;
    GetObjectWorldMatrix(mesh, &world, nullptr);
    for (int k = 0; k < rings.count && !SceneFailed(); ++k) {
      auto* v = static_cast<MVertex*>(rings[k]);
      PointRecord p;
      MUtilTransformPoint(world, v->GetPosition(), p);
      if (!AddOrFail(vertices, v) || !AddOrFail(meshes, mesh)) return;
      if (!points.Add(p) || !used.Add(0)) {
        EngRecordFailure(kEngReasonOutOfMemory);
        return;
      }
    }
  }
  if (SceneFailed()) return;
  ENG_FATAL_IF(vertices.count != points.count || vertices.count != meshes.count);
  const int n = vertices.count;
  if (n < 2) return;
  // With four or more vertices, a join reaches at most 0.2 of the diagonal of their box: a box
  // from (0,0,0) to (10,0,0) gives 2. With fewer vertices there is no limit.
  double reach = std::numeric_limits<double>::infinity();
  if (n >= 4) {
    BoundsRecord box;
    MUtilBoxOfPoints(n, &points[0], box);
    reach = 0.2 * MUtilDistance(PointRecord{box.minX, box.minY, box.minZ}, PointRecord{box.maxX, box.maxY, box.maxZ});
  }
  auto isBorder = [](MVertex* v) {
    bool border = false, sharp = false;
    v->GetLineKinds(border, sharp);
    return border;
  };
  // A join across meshes clones the meshes as the step found them, undoing
  // and redoing their steps, which lets go of what the step made and
  // removed: a vertex an earlier join merged away can be gone, its slot
  // taken by another element. Each pair is looked up among the scene's
  // live vertices before either is read (a removed vertex is never there).
  std::unordered_set<const MVertex*> live;
  auto gatherLive = [&] {
    live.clear();
    PtrArray all;
    CollectMeshes(this, all);
    // Inserting into the set can throw bad_alloc, which becomes a recorded out-of-memory failure.
    try {
      for (int k = 0; k < all.count; ++k)
        for (const MVertex* v : static_cast<MMeshObj*>(all[k])->vertices) live.insert(v);
      return true;
    } catch (const std::bad_alloc&) {
      EngRecordFailure(kEngReasonOutOfMemory);
      return false;
    }
  };
  if (!gatherLive()) return;
  // The pairing is greedy: each vertex in turn takes its nearest unused later vertex. The pair is
  // joined only when it is within reach, both vertices are live, no line already links them, and
  // both lie on a border.
  for (int i = 0; i + 1 < n && !SceneFailed(); ++i) {
    int nearest = -1;
    double best = 0;
    for (int j = i + 1; j < n; ++j) {
      if (used[j] != 0) continue;
      const double d = MUtilDistance(points[i], points[j]);
      if (nearest < 0 || d < best) {
        nearest = j;
        best = d;
      }
    }
    if (nearest < 0 || best > reach) continue;
    auto* vi = static_cast<MVertex*>(vertices[i]);
    auto* vj = static_cast<MVertex*>(vertices[nearest]);
    if (live.count(vi) == 0 || live.count(vj) == 0 || vi->FindLineBetweenRings(vj) != nullptr || !isBorder(vi) ||
        !isBorder(vj))
      continue;
    auto* a = static_cast<MMeshObj*>(meshes[i]);
    auto* b = static_cast<MMeshObj*>(meshes[nearest]);
    MMeshObj* joined = JoinVertices(a, b, vi, vj);
    // The partner is marked used whether or not the join succeeded. The live set is rebuilt
    // because a join can remove vertices.
    used[nearest] = 1;
    if (!SceneFailed() && !gatherLive()) return;
    if (joined == nullptr) continue;
    // Later entries for either of the two meshes are pointed at the mesh the join produced.
    for (int k = i + 1; k < n; ++k)
      if (meshes[k] == a || meshes[k] == b) meshes[k] = joined;
  }
}

}  // namespace engine
