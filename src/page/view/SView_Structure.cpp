// The container structure the page renderer walks.
#include <algorithm>
#include <unordered_map>

#include "page/view/SView_Internal.h"

namespace page::view_detail {

void PageStructure::Read(const SDoc& doc) {
  const int count = doc.GetObjectCount();
  const auto size = static_cast<std::size_t>(count);
  // Made when the first member is met: a page of shapes outside any
  // container needs none.
  std::unordered_map<int, int> indexOfId;
  const auto indexOf = [&](int id) {
    if (indexOfId.empty()) {
      indexOfId.reserve(size);
      for (int i = 0; i < count; ++i) indexOfId.emplace(doc.GetObject(i)->id, i);
    }
    const auto found = indexOfId.find(id);
    return found != indexOfId.end() ? found->second : -1;
  };
  parent.assign(size, -1);
  rangeEnd.resize(size);
  crop.assign(size, nullptr);
  cropIndex.assign(size, -1);
  keepsMask.assign(size, false);
  masksAbove.assign(size, 0);
  // Containers come before their members: a link forward (or to itself)
  // only damage makes, and it is taken as none, so no walk can loop.
  for (int i = 0; i < count; ++i) {
    const SObj& object = *doc.GetObject(i);
    rangeEnd[static_cast<std::size_t>(i)] = i;
    if (object.parentId < 0) continue;
    if (const int found = indexOf(object.parentId); found >= 0 && found < i)
      parent[static_cast<std::size_t>(i)] = found;
  }
  for (int i = 0; i < count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const SObj& object = *doc.GetObject(i);
    const int p = parent[at];
    // The clipping frame: that of the nearest container that is a frame
    // keeping its mask; none past a container that keeps none.
    if (p >= 0) {
      const auto up = static_cast<std::size_t>(p);
      const SObj& container = *doc.GetObject(p);
      masksAbove[at] = masksAbove[up] + (keepsMask[up] ? 1 : 0);
      if (container.flags & kObjFrameNoClip)
        crop[at] = nullptr, cropIndex[at] = -1;
      else if (keepsMask[up])
        crop[at] = &container.frame, cropIndex[at] = p;
      else
        crop[at] = crop[up], cropIndex[at] = cropIndex[up];
    }
    // Frames nested deeper than any page a person makes keep no mask of
    // their own: their members are clipped by the deepest frame that does.
    keepsMask[at] = object.IsFrame() && !(object.flags & kObjFrameNoClip) && masksAbove[at] < kDeepestMasks;
  }
  // Every object extends the member ranges of all its containers.
  for (int i = count - 1; i >= 0; --i) {
    const int p = parent[static_cast<std::size_t>(i)];
    if (p < 0) continue;
    int& end = rangeEnd[static_cast<std::size_t>(p)];
    end = std::max(end, rangeEnd[static_cast<std::size_t>(i)]);
  }
}

}  // namespace page::view_detail
