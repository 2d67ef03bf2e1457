// Alignment of the selection by units: a selected object, or a selected
// group standing for all its members.
#include <cmath>

#include "page/base/PnFatal.h"
#include "page/base/SAlignRect.h"
#include "page/model/SDoc_Internal.h"

namespace page {
namespace {

constexpr double kUnitScale = 1e-6;

}  // namespace

bool SDoc::CollectAlignItems(std::vector<SAlignInfo>* out) const {
  if (out != nullptr) out->clear();
  int units = 0;
  const auto take = [&](const std::unique_ptr<SObj>& object) {
    ++units;
    if (out != nullptr) out->push_back({object.get()});
    return out == nullptr && units >= 2;
  };
  std::vector<int> containers;
  if (!GetContainerIndexes(containers)) {
    for (const auto& object : objects_) {
      if (!object->IsSelected()) continue;
      const SObj* group = FindInnermostGroup(object.get());
      if ((group == nullptr || !group->IsSelected()) && take(object)) break;
    }
    return units >= 2;
  }
  // Containers come first: each object's innermost group is its container
  // when that is a group, else its container's.
  std::vector<int> innermost(objects_.size(), -1);
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    if (const int c = containers[i]; c >= 0)
      innermost[i] = IsGroupObject(*objects_[static_cast<std::size_t>(c)]) ? c : innermost[static_cast<std::size_t>(c)];
    if (!objects_[i]->IsSelected()) continue;
    const int group = innermost[i];
    if ((group < 0 || !objects_[static_cast<std::size_t>(group)]->IsSelected()) && take(objects_[i])) break;
  }
  return units >= 2;
}

bool SDoc::CollectAlignItems(std::vector<SAlignInfo>& out) const { return CollectAlignItems(&out); }

bool SDoc::CanAlignSelection() const {
  // A selected object at the top is a unit of its own: two of them answer
  // without a look at the containers.
  int top = 0;
  for (const auto& object : objects_)
    if (object->IsSelected() && object->parentId < 0 && ++top == 2) return true;
  return CollectAlignItems(nullptr);
}

namespace {

// The drawn objects a record stands for: a selected group's members, or the
// object itself.
template <typename Visit>
void ForEachCovered(const SDoc& doc, const SAlignInfo& item, Visit&& visit) {
  const bool wholeGroup = IsGroupObject(*item.object) && item.object->IsSelected();
  const auto [first, last] = wholeGroup ? doc.GetMemberRange(item.object)
                                        : std::pair<int, int>{doc.IndexOf(item.object), doc.IndexOf(item.object)};
  for (int i = first; i >= 0 && i <= last; ++i) {
    SObj& object = *doc.GetObject(i);
    if (!IsGroupObject(object)) visit(object);
  }
}

}  // namespace

void SDoc::ComputeAlignBoxes(std::vector<SAlignInfo>& items) const {
  for (SAlignInfo& item : items) {
    bool any = false;
    SPoint min, max;
    ForEachCovered(*this, item, [&](const SObj& object) {
      for (const SPoint& corner : object.GetQuad()) {
        if (!any) min = max = corner;
        ExtendBounds(min, max, corner);
        any = true;
      }
    });
    PN_FATAL_IF(!any, "SDocMove", 343);
    item.minX = min.x, item.minY = min.y, item.maxX = max.x, item.maxY = max.y;
  }
}

void SDoc::ApplyAlignOffsets(const std::vector<SAlignInfo>& items) {
  for (const SAlignInfo& item : items) {
    ForEachCovered(*this, item, [&](SObj& object) {
      PropSCVal P;
      object.TakePropSC(P);
      P.x += item.dx;
      P.y += item.dy;
      object.ApplyPropSC(P, false);
    });
  }
}

void SDoc::ApplyAlignSizes(const std::vector<SAlignInfo>& items) {
  for (const SAlignInfo& item : items) {
    const double sx = item.dx;
    const double sy = item.dy;
    if (std::fabs(sx - 1.0) < kUnitScale && std::fabs(sy - 1.0) < kUnitScale) continue;
    // The unit scales about the middle of its objects' centres.
    bool any = false;
    SPoint min, max;
    ForEachCovered(*this, item, [&](const SObj& object) {
      const SPoint c(object.placement.x, object.placement.y);
      if (!any) min = max = c;
      ExtendBounds(min, max, c);
      any = true;
    });
    const SPoint centre = (min + max) * 0.5;
    ForEachCovered(*this, item, [&](SObj& object) {
      PropSCVal P;
      object.TakePropSC(P);
      P.x += (sx - 1.0) * (P.x - centre.x);
      P.y += (sy - 1.0) * (P.y - centre.y);
      if (std::fabs(P.angle) < kUnitScale && object.CanStretch()) {
        P.width *= sx;
        P.height *= sy;
      } else {
        // A turned box (or a shape that keeps its proportions) scales evenly.
        const double f = std::fabs(sx - 1.0) < kUnitScale ? sy : sx;
        P.width *= f;
        P.height *= f;
      }
      object.ApplyPropSC(P, false);
    });
  }
}

void SDoc::AlignPositions(SAlignRect& calc) {
  std::vector<SAlignInfo> items;
  if (!CollectAlignItems(items)) return;
  ComputeAlignBoxes(items);
  calc.Compute(items);
  ApplyAlignOffsets(items);
}

void SDoc::AlignSizes(SAlignRect& calc) {
  std::vector<SAlignInfo> items;
  if (!CollectAlignItems(items)) return;
  ComputeAlignBoxes(items);
  calc.Compute(items);
  ApplyAlignSizes(items);
}

}  // namespace page
