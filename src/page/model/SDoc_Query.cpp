// Structure queries over groups and panel frames, and the enable tests of
// the view's menu items.
#include <algorithm>
#include <unordered_set>

#include "page/base/ResultCodes.h"
#include "page/model/SDoc_Internal.h"

namespace page {

// Returns one past the last member of the run that starts at `index`, by growing a set of
// container ids and stopping at the first object whose parent is not in it. With A (id 1,
// container), B (parent 1), C (parent 1, container, id 3), D (parent 3) and E (no parent),
// RangeEnd(0) is 4. `index` is not checked.
int SDoc::RangeEnd(int index) const {
  std::unordered_set<int> inside = {objects_[static_cast<std::size_t>(index)]->id};
  int end = index + 1;
  for (; end < GetObjectCount(); ++end) {
    const SObj& object = *objects_[static_cast<std::size_t>(end)];
    if (inside.count(object.parentId) == 0) break;
    if (IsContainer(object)) inside.insert(object.id);
  }
  return end;
}

// The range is inclusive: null gives the whole list, and an object not in the list gives the empty
// range {0, -1}.
std::pair<int, int> SDoc::GetMemberRange(const SObj* object) const {
  if (object == nullptr) return {0, GetObjectCount() - 1};
  const int index = IndexOf(object);
  if (index < 0) return {0, -1};
  return {index, RangeEnd(index) - 1};
}

SObj* SDoc::FindParent(const SObj* object) const { return object ? FindObjectById(object->parentId) : nullptr; }

// The object itself does not count; true only when `container` is a container and appears
// somewhere up the object's chain of parents.
bool SDoc::IsInside(const SObj* container, const SObj* object) const {
  if (container == nullptr || !IsContainer(*container)) return false;
  return WalkParents(object, [container](const SObj* parent) { return parent == container; }) != nullptr;
}

SObj* SDoc::FindInnermostGroup(const SObj* object) const {
  return WalkParents(object, [](const SObj* parent) { return IsGroupObject(*parent); });
}

// The walk never stops early, so the last group matched, the one farthest up, is the one kept;
// `selectedOnly` skips unselected groups.
SObj* SDoc::FindOutermostGroup(const SObj* object, bool selectedOnly) const {
  SObj* outermost = nullptr;
  WalkParents(object, [&](SObj* parent) {
    if (IsGroupObject(*parent) && (!selectedOnly || parent->IsSelected())) outermost = parent;
    return false;
  });
  return outermost;
}

// Keeps the farthest group up that still lies below `container`; when `container` is not in the
// chain, this finds the outermost group of all.
SObj* SDoc::FindGroupBelow(const SObj* container, const SObj* object) const {
  SObj* outermost = nullptr;
  WalkParents(object, [&](SObj* parent) {
    if (parent == container) return true;
    if (IsGroupObject(*parent)) outermost = parent;
    return false;
  });
  return outermost;
}

// An object that is itself a frame is its own panel frame; otherwise this is the nearest frame
// among its parents.
SObj* SDoc::FindPanelFrameOf(SObj* object) const {
  if (object == nullptr || object->IsFrame()) return object;
  return WalkParents(object, [](const SObj* parent) { return parent->IsFrame(); });
}

// Containers come before their members, so the last match in list order is the deepest container
// holding the whole selection. With objects 1 and 2 selected and a container at 0 whose run ends
// at 3, others is 2 and inside is selectedBefore[3] - selectedBefore[1] = 2, so that container is
// found.
SObj* SDoc::FindCommonContainer(bool groupsOnly, bool includeSelected) const {
  // selectedBefore[i]: selected objects among the first i.
  std::vector<int> selectedBefore(objects_.size() + 1, 0);
  for (std::size_t i = 0; i < objects_.size(); ++i)
    selectedBefore[i + 1] = selectedBefore[i] + (objects_[i]->IsSelected() ? 1 : 0);
  const int total = selectedBefore.back();
  SObj* found = nullptr;
  for (int i = 0; i < GetObjectCount(); ++i) {
    SObj* c = objects_[static_cast<std::size_t>(i)].get();
    if (!IsContainer(*c) || (groupsOnly && !IsGroupObject(*c)) || (!includeSelected && c->IsSelected())) continue;
    // Members follow their container in one run: the selection other than
    // the container lies inside when it all falls in that run.
    const int others = total - (c->IsSelected() ? 1 : 0);
    // Counting starts at i + 1, so a selected container is never counted as its own member.
    const int inside = selectedBefore[static_cast<std::size_t>(RangeEnd(i))] - selectedBefore[static_cast<std::size_t>(i) + 1];
    if (others > 0 && inside == others) found = c;
  }
  return found;
}

// The first selected frame becomes the target; every other selected object, a second frame
// included, counts as the shape going in. A frame whose own container is selected is refused.
SObj* SDoc::FindTargetFrame(int& code) const {
  SObj* frame = nullptr;
  bool others = false;
  for (const auto& object : objects_) {
    if (!object->IsSelected()) continue;
    if (frame == nullptr && object->IsFrame())
      frame = object.get();
    else
      others = true;
  }
  if (frame == nullptr || !others) {
    code = kResultNeedFrameAndShape;
    return nullptr;
  }
  if (const SObj* parent = FindParent(frame); parent != nullptr && parent->IsSelected()) {
    code = kResultFrameGrouped;
    return nullptr;
  }
  code = kResultOk;
  return frame;
}

// `index` becomes the first direct member of the container after the last selected object in its
// run, so the new group goes right after the selection's block. With no such member, or no
// selection in the run, it is the end of the run.
SObj* SDoc::FindGroupInsertPoint(int& index) const {
  SObj* container = FindCommonContainer(false, false);
  const int containerIndex = container ? IndexOf(container) : -1;
  const int first = containerIndex + 1;
  const int end = container ? RangeEnd(containerIndex) : GetObjectCount();
  const int directParent = container ? container->id : -1;
  int lastSelected = -1;
  for (int i = first; i < end; ++i)
    if (objects_[static_cast<std::size_t>(i)]->IsSelected()) lastSelected = i;
  index = end;
  if (lastSelected < 0) return container;
  for (int i = lastSelected + 1; i < end; ++i) {
    if (objects_[static_cast<std::size_t>(i)]->parentId == directParent) {
      index = i;
      break;
    }
  }
  return container;
}

// With `single`, any second selected object gives -1; without it, the first selected id is
// returned.
int SDoc::GetSelectedId(bool single) const {
  int found = -1;
  for (const auto& object : objects_) {
    if (!object->IsSelected()) continue;
    if (!single) return object->id;
    if (found >= 0) return -1;
    found = object->id;
  }
  return found;
}

// 0 is unselected, 1 is selected in no group, 2 is selected with its outermost group also
// selected, and 3 is selected inside an unselected outermost group.
int SDoc::GetSelectionMark(const SObj* object) const {
  if (object == nullptr || !object->IsSelected()) return 0;
  const SObj* group = FindOutermostGroup(object, false);
  if (group == nullptr) return 1;
  return group->IsSelected() ? 2 : 3;
}

void SDoc::GetSelectionMarks(std::vector<std::uint8_t>& marks) const {
  const std::size_t count = objects_.size();
  marks.assign(count, 0);
  std::vector<int> containers;
  // When the list breaks the container order, each mark falls back to a walk up the object's
  // parents.
  if (!GetContainerIndexes(containers)) {
    for (std::size_t i = 0; i < count; ++i) marks[i] = static_cast<std::uint8_t>(GetSelectionMark(objects_[i].get()));
    return;
  }
  // Containers come first: each object's outermost group is its
  // container's, or the container itself when that is the first group up.
  std::vector<int> outermost(count, -1);
  for (std::size_t i = 0; i < count; ++i) {
    if (const int c = containers[i]; c >= 0) {
      const int above = outermost[static_cast<std::size_t>(c)];
      // A container's own outermost group is inherited; if it has none, the container counts only
      // when it is itself a group.
      outermost[i] = above >= 0 ? above : IsGroupObject(*objects_[static_cast<std::size_t>(c)]) ? c : -1;
    }
    if (!objects_[i]->IsSelected()) continue;
    const int group = outermost[i];
    marks[i] = group < 0 ? 1 : objects_[static_cast<std::size_t>(group)]->IsSelected() ? 2 : 3;
  }
}

// A stack holds the containers still open; containers are popped until the object's parent is on
// top. An object that names a parent while nothing is open makes the list unsound, and its entry
// stays -1.
bool SDoc::GetContainerIndexes(std::vector<int>& containers) const {
  containers.assign(objects_.size(), -1);
  // The containers whose run is still going on, outermost first.
  std::vector<int> open;
  bool sound = true;
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    const SObj& object = *objects_[i];
    while (!open.empty() && objects_[static_cast<std::size_t>(open.back())]->id != object.parentId) open.pop_back();
    if (!open.empty())
      containers[i] = open.back();
    else if (object.parentId >= 0)
      sound = false;
    if (IsContainer(object)) open.push_back(static_cast<int>(i));
  }
  return sound;
}

bool SDoc::HasSelection() const {
  return std::any_of(objects_.begin(), objects_.end(), [](const auto& o) { return o->IsSelected(); });
}

// The centre is the midpoint of the bounding box around the selected objects' centres, not their
// average; groups are skipped.
bool SDoc::GetSelectionCentre(SPoint& centre) const {
  bool any = false;
  SPoint min, max;
  for (const auto& object : objects_) {
    if (!object->IsSelected() || IsGroupObject(*object)) continue;
    const SPoint c(object->placement.x, object->placement.y);
    if (!any) min = max = c;
    ExtendBounds(min, max, c);
    any = true;
  }
  if (any) centre = (min + max) * 0.5;
  return any;
}

// The shift that would move the selection's centre to the page centre, or zero when nothing is
// selected.
SPoint SDoc::GetCentringOffset() const {
  SPoint centre;
  if (!GetSelectionCentre(centre)) return {};
  return SPoint(GetPageWidth() / 2.0, GetPageHeight() / 2.0) - centre;
}

// ---- enable tests -------------------------------------------------------------------

bool SDoc::CanEditPointsOf(int id) const {
  const SObj* object = FindObjectById(id);
  return object != nullptr && object->CanEditPoints();
}

bool SDoc::HasEditDialogOf(int id) const {
  const SObj* object = FindObjectById(id);
  return object != nullptr && object->fig && object->fig->HasEditDialog();
}

bool SDoc::CanExportSceneOf(int id) const {
  const SObj* object = FindObjectById(id);
  return object != nullptr && object->fig && object->fig->CanExportScene();
}

bool SDoc::CanConvertSelectionToPicture() const {
  return std::any_of(objects_.begin(), objects_.end(),
                     [](const auto& o) { return o->IsSelected() && o->CanConvertToPicture(); });
}

bool SDoc::HasSelectedGroup() const {
  return std::any_of(objects_.begin(), objects_.end(),
                     [](const auto& o) { return o->IsSelected() && IsGroupObject(*o); });
}

// Needs at least two selected objects, and is refused when the common container, found with
// selected containers allowed, is itself a selected group.
bool SDoc::CanGroupSelection() const {
  const auto selected =
      std::count_if(objects_.begin(), objects_.end(), [](const auto& o) { return o->IsSelected(); });
  if (selected < 2) return false;
  const SObj* container = FindCommonContainer(false, true);
  return !(container != nullptr && container->IsSelected() && IsGroupObject(*container));
}

bool SDoc::HasSelectedWithUnselectedParent() const {
  std::vector<int> containers;
  if (!GetContainerIndexes(containers)) {
    return std::any_of(objects_.begin(), objects_.end(), [this](const auto& o) {
      if (!o->IsSelected()) return false;
      const SObj* parent = FindParent(o.get());
      return parent != nullptr && !parent->IsSelected();
    });
  }
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    const int c = containers[i];
    if (c >= 0 && objects_[i]->IsSelected() && !objects_[static_cast<std::size_t>(c)]->IsSelected()) return true;
  }
  return false;
}

// Mode 0 asks for any frame, 1 for a selected frame, and 2 for a selected non-frame or a selected
// frame with `kObjFrameNoClip`; any other mode gives false.
bool SDoc::QueryFrames(int mode) const {
  return std::any_of(objects_.begin(), objects_.end(), [mode](const auto& o) {
    switch (mode) {
      case 0: return o->IsFrame();
      case 1: return o->IsSelected() && o->IsFrame();
      case 2: return o->IsSelected() && (!o->IsFrame() || (o->flags & kObjFrameNoClip) != 0);
      default: return false;
    }
  });
}

}  // namespace page
