#include "meshkit/MeshValidator.h"

#include <map>
#include <set>
#include <sstream>

#include "engine/mesh/MeshWalk.h"

namespace meshkit {
namespace {

using namespace engine;

// The live elements of the mesh by address, with their list positions.
struct LiveIndex {
  // Keyed by address; an address listed twice keeps the name from the last AddList that saw it.
  std::map<const MItem*, std::string> names;

  template <class T>
  void AddList(const MItemList<T>& list, const char* kind) {
    int n = 0;
    for (const T* element : list) names[element] = std::string(kind) + " " + std::to_string(n++);
  }
  bool IsLive(const MItem* element) const { return names.count(element) != 0; }
  std::string Name(const MItem* element) const {
    // A null link is reported as "none", and an unindexed address as lying outside the live lists,
    // so a fault never dereferences the bad pointer.
    if (element == nullptr) return "none";
    auto found = names.find(element);
    return found != names.end() ? found->second : "an element outside the live lists";
  }
};

// On an edge, or an end of a line drawn on a face (bounded walk).
bool OnDrawnLine(const MVertex* v) {
  if (v->onLine != nullptr) return true;
  const MLine* line = v->firstLine;
  for (int steps = 0; line != nullptr && steps < MVertex::kRingLimit; ++steps) {
    if (line->fltabEntry != nullptr) return true;
    // Steps to the next line around v from whichever end is v; a line with neither end at v stops
    // the walk. kRingLimit bounds a ring that never returns to firstLine.
    line = line->end0 == v ? line->nextAround0 : line->end1 == v ? line->nextAround1 : nullptr;
    if (line == v->firstLine) break;
  }
  return false;
}

class Validator {
 public:
  // The index is built once, so every check judges liveness against the lists as they stood at
  // construction.
  Validator(const MMeshObj& mesh, int mode) : mesh_(mesh), mode_(mode) {
    live_.AddList(mesh.vertices, "vertex");
    live_.AddList(mesh.lines, "line");
    live_.AddList(mesh.faces, "face");
    live_.AddList(mesh.shaders, "shader");
    live_.AddList(mesh.groups, "group");
  }

  std::vector<std::string> Run() {
    CheckStatesAndHolders(mesh_.vertices, &mesh_.removedVertices);
    CheckStatesAndHolders(mesh_.lines, &mesh_.removedLines);
    CheckStatesAndHolders(mesh_.faces, &mesh_.removedFaces);
    CheckStatesAndHolders(mesh_.shaders, &mesh_.removedShaders);
    CheckStatesAndHolders(mesh_.groups, &mesh_.removedGroups);
    CheckOwnLinks(mesh_.lines);
    CheckOwnLinks(mesh_.vertices);
    CheckOwnLinks(mesh_.faces);
    // The walks below trust the links the element checks vouch for.
    if (!faults_.empty()) return faults_;
    CheckLineReferences();
    CheckNumbers(mesh_.vertices);
    CheckNumbers(mesh_.lines);
    CheckVertices();
    CheckFaces();
    CheckGroups();
    CheckMorphs();
    return faults_;
  }

 private:
  void Fault(const MItem* element, const std::string& what) { faults_.push_back(live_.Name(element) + ": " + what); }

  // Null is a fault only for a required link; a non-null target must be in the live index. A free
  // line with no forwardFace passes because that link is optional.
  void Reference(const MItem* owner, const char* link, const MItem* target, bool optional) {
    if (target == nullptr) {
      if (!optional) Fault(owner, std::string(link) + " is missing");
      return;
    }
    if (!live_.IsLive(target)) Fault(owner, std::string(link) + " points to " + live_.Name(target));
  }

  template <class T, class H>
  void CheckStatesAndHolders(const MItemList<T>& list, const H* holder) {
    for (const T* element : list) {
      if (!MItemIsLive(element)) Fault(element, "removed (state " + std::to_string(element->state) + ") but listed");
      // Holder identity is compared by address against the mesh's removed holder of the same
      // class.
      if (element->holder != holder) Fault(element, "its holder is not the mesh's removed holder of its class");
    }
  }

  template <class T>
  void CheckOwnLinks(const MItemList<T>& list) {
    for (const T* element : list)
      if (const char* fault = element->DescribeLinkFault(mode_)) Fault(element, fault);
  }

  // Walks mark the elements they visit with a fresh stamp above every id
  // word (NextVisitStamp, TakeVisitStamp): a number left above the mesh's
  // stamp is a mark that a later walk takes for its own.
  template <class T>
  void CheckNumbers(const MItemList<T>& list) {
    // An id equal to the stamp passes; only ids strictly above it are faults.
    const int stamp = mesh_.GetVisitStamp();
    for (const T* element : list)
      if (element->id > stamp)
        Fault(element, "its id word " + std::to_string(element->id) + " is above the visit stamp " +
                           std::to_string(stamp));
  }

  void CheckLineReferences() {
    for (const MLine* line : mesh_.lines) {
      Reference(line, "end0", line->end0, false);
      Reference(line, "end1", line->end1, false);
      Reference(line, "nextAround0", line->nextAround0, false);
      Reference(line, "prevAround0", line->prevAround0, false);
      Reference(line, "prevAround1", line->prevAround1, false);
      Reference(line, "nextAround1", line->nextAround1, false);
      Reference(line, "forwardFace", line->forwardFace, true);
      Reference(line, "backwardFace", line->backwardFace, true);
      Reference(line, "group", line->group, true);
    }
  }

  void CheckVertices() {
    // Counts line ends per vertex; a line with both ends at one vertex adds two. Looking up a
    // vertex no line ends at inserts 0, which is then compared with its lineCount.
    std::map<const MVertex*, int> ending;
    for (const MLine* line : mesh_.lines) {
      ++ending[line->end0];
      ++ending[line->end1];
    }
    for (const MVertex* v : mesh_.vertices) {
      Reference(v, "firstLine", v->firstLine, true);
      Reference(v, "group", v->group, true);
      Reference(v, "mirrorPartner", v->mirrorPartner, true);
      Reference(v, "onLine", v->onLine, true);
      if (v->lineCount != ending[v])
        Fault(v, "lineCount " + std::to_string(v->lineCount) + " but " + std::to_string(ending[v]) +
                     " live lines end at it");
      // A vertex of a line drawn on a face names the mesh vertex it stands
      // for, which need not name it back.
      if (v->mirrorPartner != nullptr && v->mirrorPartner->mirrorPartner != v && !OnDrawnLine(v))
        Fault(v, "its mirror partner does not name it back");
      const MVertex* member = v;
      // The walk stops on returning to v or once check.Reached answers false; if it stops anywhere
      // else, member is not v and the ring is reported open.
      LoopCheck<MVertex> check(v);
      do {
        if (!live_.IsLive(member->ringNext)) {
          Fault(v, "its ring runs through " + live_.Name(member->ringNext));
          break;
        }
        member = member->ringNext;
      } while (member != v && check.Reached(member));
      // An open ring skips the pair check below, which would follow the same broken ringNext
      // links.
      if (member != v) {
        Fault(v, "its ring does not close");
        continue;
      }
      // Ring members stand at one place: a line between two of them (a
      // twin joined to its twin, free or the side of a face with no length)
      // is damage, which the repair after loading splits and the ring's
      // tidying cannot take.
      for (member = v->ringNext; member != v; member = member->ringNext) {
        // Only rings that closed reach this loop, so it ends on returning to v.
        const MLine* joining = v->FindLine(member);
        if (joining != nullptr)
          Fault(v, "its ring holds " + live_.Name(member) + ", joined to it by " +
                       (joining->HasFace() ? "a side of " + live_.Name(joining->forwardFace != nullptr
                                                                       ? joining->forwardFace
                                                                       : joining->backwardFace)
                                           : std::string("a free line")));
      }
    }
  }

  void CheckFaces() {
    // Which faces have each line on their loop, and from which corner.
    std::map<const MLine*, std::vector<std::pair<const MFace*, bool>>> onLoops;
    for (const MFace* face : mesh_.faces) {
      Reference(face, "shader", face->shader, false);
      MVertex* corners[3];
      MLine* lines[3];
      face->GetVertices(corners);
      face->GetLines(lines);
      for (int i = 0; i < 3; ++i) {
        Reference(face, ("corner " + std::to_string(i)).c_str(), corners[i], false);
        Reference(face, ("line " + std::to_string(i)).c_str(), lines[i], false);
        onLoops[lines[i]].push_back({face, corners[i] == lines[i]->end0});
      }
      if (face->fltabList != nullptr)
        for (const MFltab* entry : *face->fltabList) Reference(face, "drawn line", entry->line, false);
    }
    for (const MLine* line : mesh_.lines) {
      const auto& loops = onLoops[line];
      // Each face adds one entry per side, so three or more entries mean more than two faces use
      // this line.
      if (loops.size() > 2) Fault(line, "lies on the loops of " + std::to_string(loops.size()) + " faces");
      int forward = 0;
      for (const auto& [face, alongLine] : loops) {
        const MFace* side = alongLine ? line->forwardFace : line->backwardFace;
        if (side != face) Fault(line, "runs in the loop of " + live_.Name(face) + " but holds it on no matching side");
        forward += alongLine ? 1 : 0;
      }
      // Two correctly oriented faces give one entry true and one false, so forward is 1; both true
      // gives 2 and this fault.
      if (loops.size() == 2 && forward != 1) Fault(line, "its two faces run along it in the same direction");
      // The reverse direction: a face named on either side of the line must be among the faces
      // whose loops hold it.
      for (const MFace* side : {line->forwardFace, line->backwardFace}) {
        if (side == nullptr) continue;
        bool listed = false;
        for (const auto& entry : loops) listed = listed || entry.first == side;
        if (!listed) Fault(line, "names " + live_.Name(side) + " whose loop does not run along it");
      }
    }
  }

  void CheckGroups() {
    for (const MGroup* group : mesh_.groups) {
      Reference(group, "parent", group->parent, true);
      // Seeding with the group itself catches a chain that comes back to it; a failed insert also
      // catches a cycle further up, and the break stops the otherwise endless walk.
      std::set<const MGroup*> seen{group};
      for (const MGroup* g = group->parent; g != nullptr; g = g->parent) {
        if (!seen.insert(g).second) {
          Fault(group, "its parents run in a cycle");
          break;
        }
      }
    }
  }

  // A morph entry's vertex is null or a vertex of this mesh: live, removed
  // in the open step or kept by a stored one.
  void CheckMorphs() {
    // Vertices still owned by the mesh but not live: those removed in the open step and those held
    // by stored undo entries.
    std::set<const MItem*> known;
    for (const MVertex* v : mesh_.removedVertices) known.insert(v);
    for (const MeshUndoEntry& entry : mesh_.undoRing)
      if (entry.vertexHolder != nullptr)
        for (const MVertex* v : *entry.vertexHolder) known.insert(v);
    int n = 0;
    for (const MMorph* morph : mesh_.morphs) {
      for (int i = 0; i < morph->entries.count; ++i) {
        const MVertex* v = morph->entries[i].vertex;
        // Morphs are not in the live index, so these faults name the morph and entry by index
        // instead of going through Fault.
        if (v != nullptr && !live_.IsLive(v) && known.count(v) == 0)
          faults_.push_back("morph " + std::to_string(n) + " entry " + std::to_string(i) +
                            ": its vertex is not a vertex of the mesh");
      }
      ++n;
    }
  }

  const MMeshObj& mesh_;
  int mode_;
  LiveIndex live_;
  std::vector<std::string> faults_;
};

}  // namespace

// A fresh Validator per call, so no faults or index carry over between meshes.
std::vector<std::string> FindMeshFaults(const engine::MMeshObj& mesh, int mode) { return Validator(mesh, mode).Run(); }

::testing::AssertionResult MeshIsValid(const engine::MMeshObj& mesh, int mode) {
  const std::vector<std::string> faults = FindMeshFaults(mesh, mode);
  if (faults.empty()) return ::testing::AssertionSuccess();
  std::ostringstream text;
  text << faults.size() << " fault(s):";
  // Only the first ten faults are listed, while the count shows the total: 14 faults print "14
  // fault(s):" followed by ten lines.
  for (size_t i = 0; i < faults.size() && i < 10; ++i) text << "\n  " << faults[i];
  return ::testing::AssertionFailure() << text.str();
}

}  // namespace meshkit
