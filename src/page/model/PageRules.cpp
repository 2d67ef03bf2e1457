/*
 * Checks a page's object list for broken structure. SStructureCheck::Add takes the objects in list
 * order and keeps a stack of open containers, so a container's members must follow it before any
 * object outside it. PageProblems runs that check over the whole list and also reports temporary
 * marks and placements that PlacementHolds refuses. A second stack of runs checks that each
 * group's selection agrees with its members'. Problems come back as one string of entries, each
 * ending in "; ", and the string is empty when there are none.
 */
#include "page/model/PageRules.h"

#include <algorithm>

#include "engine/core/ObjectFactory.h"
#include "page/model/SDoc.h"

namespace page {

int CountPlacementsOutside(std::span<const std::unique_ptr<SObj>> objects) {
  return static_cast<int>(
      std::count_if(objects.begin(), objects.end(), [](const auto& object) { return !PlacementHolds(object->placement); }));
}

std::string SStructureCheck::Add(const SObj& object) {
  if (object.id < 0 || object.id > kLargestStoredId) return "object id out of range";
  // A duplicate or out-of-range id returns before the stack is touched, so such an object never
  // becomes an open container.
  if (!ids_.insert(object.id).second) return "object id " + std::to_string(object.id) + " twice";
  while (!open_.empty() && open_.back() != object.parentId) open_.pop_back();
  if (object.parentId != -1 && open_.empty()) return "object " + std::to_string(object.id) + " outside its container";
  if (object.flags & kObjContainer) open_.push_back(object.id);
  // As SDoc::DeepestNesting counts.
  if (open_.size() > static_cast<std::size_t>(engine::kDeepestObjectNesting)) return "containers nested too deep";
  return {};
}

namespace {

// A container whose run is still going on, and what its members so far
// say about it.
struct OpenRun {
  const SObj* container;
  bool allSelected = true;
  bool anyMember = false;
};

// The run of `closed` is over: a group must be selected exactly when all
// its members are; the container counts as a member of the run around it.
void CloseRun(const OpenRun& closed, std::vector<OpenRun>& open, std::string& problems) {
  const SObj& container = *closed.container;
  if ((container.flags & kObjGroup) && (closed.anyMember && closed.allSelected) != container.IsSelected())
    problems += "group " + std::to_string(container.id) + " selection out of line; ";
  if (open.empty()) return;
  // A group nested in this run counts as selected only when it and all of its own members are.
  open.back().allSelected = open.back().allSelected && closed.allSelected && container.IsSelected();
  open.back().anyMember = true;
}

}  // namespace

std::string PageProblems(const SDoc& doc) {
  std::string problems;
  SStructureCheck structure;
  std::vector<OpenRun> open;
  for (const auto& object : doc.Objects()) {
    if (std::string broken = structure.Add(*object); !broken.empty()) problems += broken + "; ";
    if (object->flags & (kObjTempMark1 | kObjTempMark2))
      problems += "object " + std::to_string(object->id) + " keeps a temporary mark; ";
    if (!PlacementHolds(object->placement))
      problems += "object " + std::to_string(object->id) + " placed past what a page holds; ";
    while (!open.empty() && open.back().container->id != object->parentId) {
      const OpenRun closed = open.back();
      open.pop_back();
      CloseRun(closed, open, problems);
    }
    if (object->flags & kObjContainer) {
      open.push_back({object.get()});
    } else if (!open.empty()) {
      open.back().allSelected = open.back().allSelected && object->IsSelected();
      open.back().anyMember = true;
    }
  }
  // Runs still open at the end of the list are closed innermost first, so each one still reports
  // to its parent's run.
  while (!open.empty()) {
    const OpenRun closed = open.back();
    open.pop_back();
    CloseRun(closed, open, problems);
  }
  return problems;
}

}  // namespace page
