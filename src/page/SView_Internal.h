#pragma once
// Private to the page renderer: what it asks of a page's container
// structure (groups and panel frames own the objects that follow them and
// name them in parentId).
#include <vector>

#include "page/SDoc.h"
#include "page/SView.h"

namespace page::view_detail {

// The container an object names; null at the top or when it is missing.
SObj* ParentOf(const SDoc& doc, const SObj& object);
// For each list index, the index of the last object of its member range:
// the last object nested below it, or itself when it holds none.
std::vector<int> MemberRangeEnds(const SDoc& doc);

// Exports, prints and pictures made of objects draw shapes at their own
// large size: when such a drawing ends, nothing of that size stays in the
// work pictures (the page's picture is the caller's) and the allocator
// gives the memory back.
class ReleaseWorkAfterwards {
 public:
  ReleaseWorkAfterwards(SView& view, bool release) : view_(view), release_(release) {}
  ~ReleaseWorkAfterwards();
  ReleaseWorkAfterwards(const ReleaseWorkAfterwards&) = delete;
  ReleaseWorkAfterwards& operator=(const ReleaseWorkAfterwards&) = delete;

 private:
  SView& view_;
  bool release_;
};

}  // namespace page::view_detail
