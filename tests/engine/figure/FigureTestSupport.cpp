/*
 * Builds small rigged figures for the figure tests and checks edits on a figure's group against
 * undo. MakeChain lays a tube along y and hands it to MakeChainWith, which makes a three-joint,
 * two-bone skeleton, adds the meshes, rigs and binds them, and checkpoints each mesh.
 * DumpFigureData turns a figure's rig data into text, so two states compare as strings. The two
 * undo checkers snapshot every mesh and that text before an edit, step the meshes' undo back (and
 * forward), and compare. JointDistance compares two skeletons joint by joint.
 */
#include "FigureTestSupport.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "meshkit/MeshDump.h"
#include "meshkit/MeshUndoCheck.h"
#include "meshkit/MeshValidator.h"

namespace figuretest {

using namespace engine;

Chain MakeChain(int rigKind, int sides, int segments) {
  std::vector<PointRecord> centres;
  std::vector<double> radii;
  // The loop makes segments + 1 centres spread evenly from y 0 to y 2; with segments 4 they are 0,
  // 0.5, 1, 1.5 and 2, each with radius 0.2.
  for (int i = 0; i <= segments; ++i) {
    centres.push_back({0, i * (2.0 / segments), 0});
    radii.push_back(0.2);
  }
  return MakeChainWith({standardfigure::MakeTubeMesh(centres, radii, radii, sides, {0.8, 0.8, 0.8})}, rigKind);
}

Chain MakeChainWith(const std::vector<MMeshObj*>& meshes, int rigKind) {
  Chain chain;
  chain.group.reset(new MGroupObj());
  chain.figure = new MBoneObj();
  chain.group->AddChild(chain.figure);
  // The joints are c at y 2, b at y 1 and a at the origin, which is flagged as the root; the upper
  // bone runs b to c and the lower a to b.
  chain.c = chain.figure->AddVertex({0, 2, 0});
  chain.b = chain.figure->AddVertex({0, 1, 0});
  chain.a = chain.figure->AddVertex({0, 0, 0});
  chain.a->flags |= kVertexRootJoint;
  chain.upper = standardfigure::AddSkeletonLine(*chain.figure, chain.b, chain.c);
  chain.lower = standardfigure::AddSkeletonLine(*chain.figure, chain.a, chain.b);
  for (MMeshObj* m : meshes) chain.group->AddChild(m);
  // The body is the first mesh given, or null when the list is empty.
  chain.body = meshes.empty() ? nullptr : meshes[0];
  // The rig is allocated, its rest state captured from the joints as placed, built and bound
  // before the bone matrices are updated; the meshes are checkpointed last, so tests start from
  // the bound state.
  chain.figure->AllocateRig(rigKind);
  chain.figure->CaptureRestState(true);
  chain.figure->BuildRig();
  chain.figure->SetSkinBound(true);
  chain.figure->UpdateBoneMatrices(2);
  for (MMeshObj* m : MeshesOf(*chain.group)) m->Checkpoint(false);
  return chain;
}

// Only direct children of mesh type are returned, in child order; nested groups are not searched.
std::vector<MMeshObj*> MeshesOf(MGroupObj& group) {
  std::vector<MMeshObj*> out;
  for (int i = 0; i < group.GetChildCount(); ++i)
    if (group.ChildAt(i)->GetType() == kObjectMesh) out.push_back(static_cast<MMeshObj*>(group.ChildAt(i)));
  return out;
}

namespace {

std::string Number(double v) {
  char text[64];
  // Prints nine significant digits and folds magnitudes below 5e-10 to 0, so -0 or -1e-12 prints
  // as "0" and rounding noise left by an undo does not make two dumps differ.
  std::snprintf(text, sizeof text, "%.9g", std::fabs(v) < 5e-10 ? 0.0 : v);
  return text;
}
std::string Point(const PointRecord& p) { return "(" + Number(p.x) + " " + Number(p.y) + " " + Number(p.z) + ")"; }
std::string Matrix(const MatrixRecord& m) {
  std::string out = "[";
  // Every entry is written row by row, each followed by a space.
  for (const auto& row : m.m)
    for (double v : row) out += Number(v) + " ";
  return out + "]";
}

}  // namespace

// Writes the rig kind, the bound flag, each bone, each skin record with its bone/weight/param
// triples, the rest positions and both feature sets, one record per line; any change to these
// fields shows as a string difference.
std::string DumpFigureData(MBoneObj& figure) {
  std::string out = "rig " + std::to_string(figure.rigKind) + " bound " + std::to_string(figure.skinBound) + "\n";
  if (figure.bones != nullptr) {
    for (int i = 0; i < figure.bones->count; ++i) {
      const BoneRecord& b = (*figure.bones)[i];
      // A bone's line is written as its position in the figure's line list; a line not in the list
      // gives the list's size.
      int line = 0;
      for (MLine* l : figure.lines) {
        if (l == b.line) break;
        ++line;
      }
      out += "bone " + std::to_string(i) + " line " + std::to_string(line) + " " + Point(b.restStart) +
             Point(b.restEnd) + " posed " + Matrix(b.posedMatrix) + " deform " + Matrix(b.deformMatrix) +
             " radius " + Number(b.radius) + " twist " + Number(b.twist) + " excluded " +
             std::to_string(b.excluded) + "\n";
    }
  }
  if (figure.skinRecords != nullptr) {
    for (int i = 0; i < figure.skinRecords->count; ++i) {
      const SkinRecord& r = (*figure.skinRecords)[i];
      out += "skin " + std::to_string(i) + " locked " + std::to_string(r.locked) + ":";
      for (int k = 0; k < r.count; ++k)
        out += " " + std::to_string(r.bones[k]) + "/" + Number(r.weights[k]) + "/" + Number(r.params[k]);
      out += "\n";
    }
  }
  if (figure.restPositions != nullptr)
    for (int i = 0; i < figure.restPositions->count; ++i) out += "rest " + Point((*figure.restPositions)[i]) + "\n";
  for (int set = 0; set < 2; ++set)
    for (int i = 0; i < figure.featureCount[set]; ++i)
      out += "feature " + std::to_string(set) + " " + std::to_string(figure.featureCodes[set][i]) + " " +
             Point(figure.featurePoints[set][i]) + "\n";
  return out;
}

::testing::AssertionResult GroupUndoRoundTrip(MGroupObj& group, const std::function<void()>& edit) {
  std::vector<MMeshObj*> meshes;
  for (int i = 0; i < group.GetChildCount(); ++i)
    if (group.ChildAt(i)->GetType() == kObjectMesh) meshes.push_back(static_cast<MMeshObj*>(group.ChildAt(i)));
  // With no figure in the group only the meshes are compared.
  MBoneObj* figure = FindBoneObj(&group);
  auto snapshot = [&] {
    std::vector<meshkit::MeshSnapshot> s;
    for (MMeshObj* m : meshes) {
      // The selection cache is refreshed before each snapshot and dump, so both see the current
      // selection.
      m->UpdateSelectionCache();
      s.push_back(meshkit::TakeSnapshot(*m));
    }
    return s;
  };
  auto compare = [&](const std::vector<meshkit::MeshSnapshot>& expected, const std::string& figureData,
                     const char* when) -> std::string {
    // A recorded failure counts as a fault even when every mesh matches.
    if (EngContext().failState != kEngFailNone) return std::string(when) + ": a failure is recorded";
    for (size_t i = 0; i < meshes.size(); ++i) {
      const ::testing::AssertionResult valid = meshkit::MeshIsValid(*meshes[i], 0);
      if (!valid) return std::string(when) + ": mesh " + std::to_string(i) + " " + valid.message();
      meshes[i]->UpdateSelectionCache();
      if (meshkit::DumpInOrderOf(*meshes[i], expected[i]) != expected[i].dump)
        return std::string(when) + ": mesh " + std::to_string(i) + " differs";
    }
    if (figure != nullptr && DumpFigureData(*figure) != figureData) return std::string(when) + ": figure data differ";
    return {};
  };
  for (MMeshObj* m : meshes) m->Checkpoint(true);
  const auto before = snapshot();
  const std::string figureBefore = figure != nullptr ? DumpFigureData(*figure) : "";
  edit();
  if (EngContext().failState != kEngFailNone)
    return ::testing::AssertionFailure() << "the edit failed with reason " << EngContext().failReason;
  const auto after = snapshot();
  const std::string figureAfter = figure != nullptr ? DumpFigureData(*figure) : "";
  // An edit that changes neither the figure data nor any mesh dump fails the check, so a round
  // trip cannot pass without doing anything.
  if (figureAfter == figureBefore) {
    bool same = true;
    for (size_t i = 0; i < meshes.size(); ++i) same = same && after[i].dump == before[i].dump;
    if (same) return ::testing::AssertionFailure() << "the edit changed nothing";
  }
  // Only meshes the edit left in a step state take part in the exchanges: index 0 steps back to
  // the state before, index 1 forward to the state after.
  std::vector<MMeshObj*> stepped;
  for (MMeshObj* m : meshes)
    if (m->GetEditState() == kEditMeshStep) stepped.push_back(m);
  // Two rounds, so undo and redo must both still hold after a full exchange.
  for (int round = 0; round < 2; ++round) {
    for (MMeshObj* m : stepped) m->ExchangeUndoStep(0);
    if (std::string fault = compare(before, figureBefore, "after the undo"); !fault.empty())
      return ::testing::AssertionFailure() << fault;
    for (MMeshObj* m : stepped) m->ExchangeUndoStep(1);
    if (std::string fault = compare(after, figureAfter, "after the redo"); !fault.empty())
      return ::testing::AssertionFailure() << fault;
  }
  for (MMeshObj* m : meshes) m->Checkpoint(true);
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult GroupUndoRestoresAfterAllocationFailures(const std::function<MGroupObj&()>& makeFresh,
                                                                    const std::function<void(MGroupObj&)>& edit) {
  // The nth allocation inside the edit fails; an edit that makes five allocations must be restored
  // for nth 1 to 5, and nth 6 lets it finish, which ends the check with success.
  for (int nth = 1; nth <= 3000; ++nth) {
    EngContext().ClearFailure();
    // A fresh group on each try, since a failed edit leaves changes that only its undo step
    // removes.
    MGroupObj& group = makeFresh();
    std::vector<MMeshObj*> meshes;
    for (int i = 0; i < group.GetChildCount(); ++i)
      if (group.ChildAt(i)->GetType() == kObjectMesh) meshes.push_back(static_cast<MMeshObj*>(group.ChildAt(i)));
    MBoneObj* figure = FindBoneObj(&group);
    std::vector<meshkit::MeshSnapshot> before;
    for (MMeshObj* m : meshes) {
      m->Checkpoint(true);
      m->UpdateSelectionCache();
      before.push_back(meshkit::TakeSnapshot(*m));
    }
    const std::string figureBefore = figure != nullptr ? DumpFigureData(*figure) : "";
    {
      EngAllocFailureScope fail(nth);
      edit(group);
    }
    // Any state other than failed means the edit got past the failing allocation.
    if (EngContext().failState != kEngFailFailed) return ::testing::AssertionSuccess();
    if (EngContext().failReason != kEngReasonOutOfMemory)
      return ::testing::AssertionFailure() << "allocation " << nth << ": reason " << EngContext().failReason;
    EngContext().ClearFailure();
    for (MMeshObj* m : meshes)
      if (m->GetEditState() == kEditMeshStep) m->ExchangeUndoStep(0);
    for (size_t i = 0; i < meshes.size(); ++i) {
      meshes[i]->UpdateSelectionCache();
      if (meshkit::DumpInOrderOf(*meshes[i], before[i]) != before[i].dump)
        return ::testing::AssertionFailure() << "allocation " << nth << ": mesh " << i << " not restored";
    }
    if (figure != nullptr && DumpFigureData(*figure) != figureBefore) {
      const std::string now = DumpFigureData(*figure);
      // Finds the first differing character and reports just the line holding it from both dumps;
      // with no newline before it, rfind gives npos and adding 1 wraps to 0, the first line.
      size_t at = 0;
      while (at < now.size() && at < figureBefore.size() && now[at] == figureBefore[at]) ++at;
      const size_t line = figureBefore.rfind('\n', at) + 1;
      return ::testing::AssertionFailure() << "allocation " << nth << ": figure data not restored:\n  expected "
                                           << figureBefore.substr(line, figureBefore.find('\n', at) - line)
                                           << "\n  actual   " << now.substr(line, now.find('\n', at) - line);
    }
  }
  return ::testing::AssertionFailure() << "the edit still failed after 3000 allocations";
}

// Walks both joint lists in step and returns the largest distance between paired joints; it stops
// at the end of the shorter list and gives 0 when either list is empty.
double JointDistance(MBoneObj& a, MBoneObj& b) {
  double worst = 0;
  MVertex* v = a.GetVertexList().First();
  MVertex* w = b.GetVertexList().First();
  for (; v != nullptr && w != nullptr;
       v = static_cast<MVertex*>(v->next), w = static_cast<MVertex*>(w->next))
    worst = std::max(worst, MUtilDistance(v->position, w->position));
  return worst;
}

}  // namespace figuretest
