// The figure's pose additions at work: recording the offset and the pins
// from the current joints, enforcing them through two-bone inverse
// kinematics, and the pin commands.
#include <cmath>

#include "engine/figure/FigureInternal.h"
#include "engine/core/EngMath.h"
#include "engine/core/EngMathValues.h"
#include "engine/core/EngRuntime.h"
#include "engine/core/MGroupObj.h"
#include "engine/figure/BoneIK.h"
#include "engine/figure/MBoneObj.h"
#include "engine/mesh/MeshWalk.h"

namespace engine {

using namespace figure_detail;

double MBoneObj::GetWorldMatrixAndScale(MatrixRecord& out) {
  out = WorldMatrixOf(this);
  // The world scale is taken as the length of the transformed x unit vector. A matrix that doubles
  // x gives 2.
  return MUtilLength(TransformVector(out, {1, 0, 0}));
}

void MBoneObj::DivideByWorldScale(const MatrixRecord& world, PointRecord& v) {
  const double s = MUtilLength(TransformVector(world, {1, 0, 0}));
  // The same scale measure as GetWorldMatrixAndScale. A zero or negative scale leaves v unchanged.
  if (s > 0) v = Mul(v, 1.0 / s);
}

void MBoneObj::UpdateAddPoseOffset(const MatrixRecord& world) {
  // With no offset joint, offsetVector holds the root's displacement from its rest position.
  // Otherwise it holds the offset joint's world position. ApplyAddPose reads each form back
  // accordingly.
  if (addPose.offsetVertex < 0) {
    PointRecord rest, current;
    GetRootPositions(&rest, &current);
    addPose.offsetVector = Sub(current, rest);
    return;
  }
  MVertex* joint = GetVertexByIndex(addPose.offsetVertex);
  if (joint == nullptr) return;  // a stored index that names no joint is left alone
  MUtilTransformPoint(world, joint->position, addPose.offsetVector);
}

void MBoneObj::UpdateAddPoseEntry(const MatrixRecord& world, double scale, int entry) {
  int first = -1, bone = -1, vertex = -1;
  addPose.GetEntry(entry, &first, &bone, &vertex, nullptr, nullptr);
  MVertex* r = GetVertexByIndex(vertex);
  if (r == nullptr) return;
  const int key = addPose.entryKeys[entry];
  PointRecord& v = addPose.entryVectors[entry];
  // A negative key marks a world pin, which stores the joint's world position. A bone pin (no
  // first joint) stores the vector from r to the bone's start joint. A two-joint pin stores the
  // vector from r to the first joint. Both relative vectors are multiplied by the world scale, and
  // ApplyAddPose divides that back out.
  if (key < 0) {
    MUtilTransformPoint(world, r->position, v);
  } else if (first < 0) {
    if (bones == nullptr || bone >= bones->count) return;
    PointRecord start;
    GetStartJointPosition(start, (*bones)[bone].line);
    v = Mul(Sub(start, r->position), scale);
  } else {
    MVertex* j = GetVertexByIndex(first);
    if (j == nullptr) return;
    v = Mul(Sub(j->position, r->position), scale);
  }
}

void MBoneObj::UpdateAddPose() {
  MatrixRecord world;
  const double scale = GetWorldMatrixAndScale(world);
  UpdateAddPoseOffset(world);
  // Every stored vector is rebuilt from the current joints.
  for (int i = 0; i < addPose.GetEntryCount(); ++i) UpdateAddPoseEntry(world, scale, i);
}

void MBoneObj::UpdateAddPoseAt(MLine* line, MVertex* joint) {
  MatrixRecord world;
  const double scale = GetWorldMatrixAndScale(world);
  // A pin is involved when its joint is the given joint or either end of the given line.
  auto involved = [&](int index) {
    MVertex* v = GetVertexByIndex(index);
    return v != nullptr && (v == joint || (line != nullptr && line->HasEnd(v)));
  };
  if (addPose.offsetVertex >= 0 && involved(addPose.offsetVertex)) UpdateAddPoseOffset(world);
  for (int i = 0; i < addPose.GetEntryCount(); ++i) {
    int first = -1, bone = -1, vertex = -1;
    addPose.GetEntry(i, &first, &bone, &vertex, nullptr, nullptr);
    // A bone pin is also refreshed when its bone is exactly the given line, since that line's
    // start joint is what the pin stores.
    const bool boneLine = addPose.entryKeys[i] >= 0 && first < 0 && bones != nullptr && bone < bones->count &&
                          (*bones)[bone].line == line && line != nullptr;
    if (involved(vertex) || (first >= 0 && involved(first)) || boneLine) UpdateAddPoseEntry(world, scale, i);
  }
}

bool MBoneObj::DragBoneStartTo(MLine* line, const PointRecord& displacement) {
  if (line == nullptr) return true;
  MatrixRecord world, inverse;
  GetWorldMatrixAndScale(world);
  MUtilInvert(world, inverse);
  inverse.flag = 0;
  MVertex* end = line->end0;
  MVertex* joint = GetParentJoint(end);
  // The root is taken only when the parent joint joins exactly two lines. The chain then holds up
  // to three points: the dragged end, its parent joint and that joint's parent.
  MVertex* root = joint != nullptr && joint->CountLines() == 2 ? GetParentJoint(joint) : nullptr;
  auto toWorld = [&](const MVertex* v) {
    PointRecord p;
    MUtilTransformPoint(world, v->position, p);
    return p;
  };
  const PointRecord pe = toWorld(end);
  PointRecord pj, pr;
  if (joint != nullptr) pj = toWorld(joint);
  if (root != nullptr) pr = toWorld(root);
  const TwoBoneChain chain =
      MakeTwoBoneChain(pe, joint != nullptr ? &pj : nullptr, root != nullptr ? &pr : nullptr);

  // The end joint and everything below it move as one piece: the ends of
  // the lines that start at it and of every line below those. The
  // selection is left alone.
  PtrArray moving;
  if (!moving.Add(end)) {
    EngRecordFailure(kEngReasonOutOfMemory);
    return false;
  }
  // The fresh stamp marks lines already walked, so each line below the end joint adds its lower
  // end only once.
  const int stamp = TakeVisitStamp();
  ForEachLineAround(end, [&](MLine* l) {
    if (l->end0 != end || l->id == stamp) return true;
    return ForEachLineBelow(l, stamp, [&](MLine* below) {
      if (moving.Add(below->end1)) return true;
      EngRecordFailure(kEngReasonOutOfMemory);
      return false;
    });
  });
  // An out-of-memory stop inside the walk is seen only through Failed().
  if (Failed()) return false;

  PointRecord target = Add(pe, displacement);
  PointRecord newJoint;
  // When the two-bone solve succeeds, the parent joint alone moves to the solved place, converted
  // back into local space. A joint on the mirror keeps x at 0.
  if (SolveTwoBoneDrag(chain, joint != nullptr ? pj : pe, target, newJoint)) {
    PointRecord local;
    MUtilTransformPoint(inverse, newJoint, local);
    joint->SaveUndo();
    if (Failed()) return false;
    if ((joint->flags & kVertexOnMirror) != 0) local.x = 0;
    joint->SetPosition(local);
  }
  PointRecord step;
  // The world displacement is turned into one local step. That step is added to the end joint and
  // every joint below it, which therefore move as one piece.
  MUtilTransformVector(inverse, Sub(target, pe), step);
  for (int i = 0; i < moving.count; ++i) {
    MVertex* v = static_cast<MVertex*>(moving[i]);
    v->SaveUndo();
    if (Failed()) return false;
    v->SetPosition(KeptOnMirror(v->flags, Add(v->position, step)));
  }
  return true;
}

bool MBoneObj::ApplyAddPose(bool keepPlace) {
  MatrixRecord world, inverse;
  GetWorldMatrixAndScale(world);
  MUtilInvert(world, inverse);
  inverse.flag = 0;
  PointRecord d{0, 0, 0};
  bool move = true;
  // With no offset joint, d brings the root to its rest position plus the recorded offset.
  // Example: rest (0,1,0), offset (0,0.2,0), root now at (0,1.5,0) gives d=(0,-0.3,0).
  if (addPose.offsetVertex < 0) {
    PointRecord rest, current;
    GetRootPositions(&rest, &current);
    d = Sub(Add(addPose.offsetVector, rest), current);
  } else if (MVertex* joint = GetVertexByIndex(addPose.offsetVertex)) {
    PointRecord local;
    MUtilTransformPoint(inverse, addPose.offsetVector, local);
    d = Sub(local, joint->position);
  } else {
    move = false;  // an offset joint that names no joint moves nothing
  }
  bool moved = false;
  // keepPlace skips the whole-figure shift, but the pins below are still enforced.
  if (!keepPlace && move) {
    MoveAllJoints(d);
    moved = true;
    // On failure true is returned, so callers must check Failed() rather than the result.
    if (Failed()) return true;
  }
  for (int i = 0; i < addPose.GetEntryCount(); ++i) {
    int first = -1, bone = -1, vertex = -1;
    PointRecord v;
    double weight = 0;
    addPose.GetEntry(i, &first, &bone, &vertex, &v, &weight);
    if (weight < 0.5) continue;
    // Weights 0.5..1 map to a pull of 0..1, so 0.75 moves a pinned joint half way to its target.
    // Weights below 0.5 do nothing.
    const double k = 2 * (weight - 0.5);
    MVertex* r = GetVertexByIndex(vertex);
    if (r == nullptr) continue;  // a pin of a joint this skeleton lacks
    const int key = addPose.entryKeys[i];
    MLine* m = nullptr;
    PointRecord displacement;
    if (key < 0) {
      // A world pin drags a line ending at the pinned joint, or the joint's first line when none
      // ends there. The displacement runs from the joint's current world position to the stored
      // one.
      ForEachLineAround(r, [&](MLine* line) {
        if (line->end1 != r) return true;
        m = line;
        return false;
      });
      if (m == nullptr) m = r->firstLine;
      PointRecord at;
      MUtilTransformPoint(world, r->position, at);
      displacement = Sub(v, at);
    } else if (first < 0) {
      if (bones == nullptr || bone >= bones->count) continue;
      DivideByWorldScale(world, v);
      m = (*bones)[bone].line;
      // A bone pin aims at r plus the unscaled stored vector in local space. The displacement is
      // the world vector from the bone's start joint to that target.
      displacement = TransformVector(world, Sub(Add(r->position, v), m->end0->position));
    } else {
      MVertex* j = GetVertexByIndex(first);
      if (j == nullptr) continue;
      DivideByWorldScale(world, v);
      const PointRecord pj = j->position, pr = r->position;
      // A two-joint pin keeps the pair's midpoint c and sets j to c+v/2 and r to c−v/2, so j−r
      // becomes v. Example: j (0,0,0), r (2,0,0), v (-1,0,0): j goes to (0.5,0,0), r to (1.5,0,0).
      const PointRecord c = Mul(Add(pj, pr), 0.5);
      const PointRecord toJ = TransformVector(world, Sub(Add(c, Mul(v, 0.5)), pj));
      moved = true;
      if (!DragBoneStartTo(GetLineEndingAt(j), Mul(toJ, k))) return true;
      m = GetLineEndingAt(r);
      displacement = TransformVector(world, Sub(Sub(c, Mul(v, 0.5)), pr));
    }
    moved = true;
    if (!DragBoneStartTo(m, Mul(displacement, k))) return true;
  }
  // The result tells whether anything was moved, counting the shift and every pin drag attempted.
  return moved;
}

// Roles: 3 for the offset joint, 4 for a world pin, 2 for the pinned joint of a relative pin, 1
// for the first joint of a two-joint pin, 0 for none. The offset joint is checked first, then
// entries in order, and the first match decides.
int MBoneObj::GetJointAddPoseRole(MVertex* joint, const MatrixRecord& world, PointRecord* out) {
  const int index = GetVertexIndex(joint);
  if (index < 0) return 0;
  if (addPose.offsetVertex == index) {
    if (out != nullptr) *out = addPose.offsetVector;
    return 3;
  }
  for (int i = 0; i < addPose.GetEntryCount(); ++i) {
    int first = -1, bone = -1, vertex = -1;
    PointRecord v;
    addPose.GetEntry(i, &first, &bone, &vertex, &v, nullptr);
    const int key = addPose.entryKeys[i];
    if (key < 0 && vertex == index) {
      if (out != nullptr) *out = v;
      return 4;
    }
    if (key >= 0 && vertex == index) {
      if (out != nullptr) MUtilTransformPoint(world, joint->position, *out);
      return 2;
    }
    if (key >= 0 && first == index) {
      MVertex* r = GetVertexByIndex(vertex);
      if (out != nullptr && r != nullptr) {
        DivideByWorldScale(world, v);
        MUtilTransformPoint(world, Add(r->position, v), *out);
      }
      return 1;
    }
  }
  return 0;
}

// The first bone pin whose bone is this line gives the target. It is the pinned joint's world
// position, or offsetVector when that joint is the offset joint, or the origin when the joint is
// missing. The stored vector, unscaled and turned into world space, is added to it.
int MBoneObj::GetBonePinTarget(MLine* line, const MatrixRecord& world, PointRecord* out) {
  if (bones == nullptr) return 0;
  for (int i = 0; i < addPose.GetEntryCount(); ++i) {
    int first = -1, bone = -1, vertex = -1;
    PointRecord v;
    addPose.GetEntry(i, &first, &bone, &vertex, &v, nullptr);
    if (addPose.entryKeys[i] < 0 || first >= 0 || bone >= bones->count || (*bones)[bone].line != line) continue;
    if (out != nullptr) {
      PointRecord base;
      MVertex* r = GetVertexByIndex(vertex);
      if (vertex == addPose.offsetVertex)
        base = addPose.offsetVector;
      else if (r != nullptr)
        MUtilTransformPoint(world, r->position, base);
      else
        base = {0, 0, 0};
      DivideByWorldScale(world, v);
      *out = Add(base, TransformVector(world, v));
    }
    return 1;
  }
  return 0;
}

namespace {

struct Selection {
  PtrArray lines;
  PtrArray joints;
};

}  // namespace

// Exactly one selected joint is needed; it becomes the offset joint. The result is 0 on success
// and 1 otherwise.
int MBoneObj::PinSelectedVertex() {
  UpdateSelectionCache();
  PtrArray joints;
  GatherSelected(0, nullptr, nullptr, &joints);
  if (Failed() || joints.count != 1) return 1;
  addPose.offsetVertex = GetVertexIndex(static_cast<MVertex*>(joints[0]));
  return 0;
}

int MBoneObj::PinSelection() {
  UpdateSelectionCache();
  Selection s;
  GatherSelected(0, nullptr, &s.lines, &s.joints);
  if (Failed()) return 1;
  PtrArray free;
  for (int i = 0; i < s.joints.count; ++i) {
    MVertex* j = static_cast<MVertex*>(s.joints[i]);
    // The walk's callback stops at the first selected line, and the negated result marks the joint
    // as touching one. Only joints with no selected line around them count as free.
    const bool lineSelected = !ForEachLineAround(j, [](MLine* l) { return (l->flags & kLineSelected) == 0; });
    if (!lineSelected && !free.Add(j)) return 1;
  }
  // Selected lines with one free joint give a bone pin per line, each relative to that joint. Two
  // free joints with no lines give one two-joint pin, free[0] being the first joint. Any other
  // selection is refused with 1.
  if (s.lines.count > 0 && free.count == 1) {
    const int reference = GetVertexIndex(static_cast<MVertex*>(free[0]));
    for (int i = 0; i < s.lines.count; ++i) {
      int bone = -1;
      if (FindBoneByLine(static_cast<MLine*>(s.lines[i]), &bone) == nullptr) return 1;
      addPose.AddEntry(-1, bone, reference);
      if (Failed()) return 1;
    }
    return 0;
  }
  if (s.lines.count == 0 && free.count == 2) {
    const int result = addPose.AddEntry(GetVertexIndex(static_cast<MVertex*>(free[0])), -1,
                                        GetVertexIndex(static_cast<MVertex*>(free[1])));
    return Failed() ? 1 : result;
  }
  return 1;
}

int MBoneObj::PinSelectedJointsToWorld() {
  UpdateSelectionCache();
  PtrArray joints;
  GatherSelected(0, nullptr, nullptr, &joints);
  if (Failed() || joints.count == 0) return 1;
  MatrixRecord world;
  GetWorldMatrixAndScale(world);
  // Every selected joint is checked before any is pinned, so a joint that already has a role makes
  // the command add nothing.
  for (int i = 0; i < joints.count; ++i)
    if (GetJointAddPoseRole(static_cast<MVertex*>(joints[i]), world, nullptr) != 0) return 1;
  for (int i = 0; i < joints.count; ++i) {
    addPose.AddEntry(-1, -1, GetVertexIndex(static_cast<MVertex*>(joints[i])));
    if (Failed()) return 1;
  }
  return 0;
}

int MBoneObj::UnpinSelected() {
  int removed = 0;
  auto selected = [&](int index) {
    MVertex* v = GetVertexByIndex(index);
    return v != nullptr && (v->flags & kVertexSelected) != 0;
  };
  if (addPose.offsetVertex >= 0 && selected(addPose.offsetVertex)) {
    addPose.offsetVertex = -1;
    ++removed;
  }
  // Entries are walked from the end so each removal leaves the indices still to be visited
  // unchanged.
  for (int i = addPose.GetEntryCount() - 1; i >= 0; --i) {
    int first = -1, bone = -1, vertex = -1;
    addPose.GetEntry(i, &first, &bone, &vertex, nullptr, nullptr);
    const int key = addPose.entryKeys[i];
    bool goes = selected(vertex);
    // A bone pin also goes when either end of its bone is selected, and a two-joint pin when its
    // first joint is.
    if (key >= 0 && first < 0 && bones != nullptr && bone < bones->count) {
      const MLine* l = (*bones)[bone].line;
      goes = goes || (l->end0->flags & kVertexSelected) != 0 || (l->end1->flags & kVertexSelected) != 0;
    }
    if (key >= 0 && first >= 0) goes = goes || selected(first);
    if (goes) {
      addPose.RemoveEntry(i);
      ++removed;
    }
  }
  // The count includes a cleared offset joint.
  return removed;
}

void MBoneObj::SelectPinnedJoints(bool all) {
  ClearSelection();
  auto select = [&](int index) {
    if (MVertex* v = GetVertexByIndex(index)) v->flags |= kVertexSelected;
  };
  // all=false selects only the offset joint. all=true selects every entry's joints and the lines
  // of bone pins, but not the offset joint.
  if (!all) {
    if (addPose.offsetVertex >= 0) select(addPose.offsetVertex);
  } else {
    for (int i = 0; i < addPose.GetEntryCount(); ++i) {
      int first = -1, bone = -1, vertex = -1;
      addPose.GetEntry(i, &first, &bone, &vertex, nullptr, nullptr);
      select(vertex);
      if (addPose.entryKeys[i] >= 0 && first >= 0) select(first);
      if (addPose.entryKeys[i] >= 0 && first < 0 && bones != nullptr && bone < bones->count)
        (*bones)[bone].line->flags |= kLineSelected;
    }
  }
  UpdateSelectionCache();
}

}  // namespace engine
