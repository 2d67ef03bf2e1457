#include "page/commands/SComSelection.h"

#include "page/base/PnFatal.h"
#include "page/model/PageRules.h"

namespace page {

std::unique_ptr<SComSelection> SComSelection::Since(SDoc& doc, std::span<const SDatID> before) {
  std::vector<SDatID> now;
  doc.SaveIdState(now);
  if (now.size() != before.size()) return nullptr;
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < now.size(); ++i) {
    const SDatID& was = before[i];
    const SDatID& is = now[i];
    if (was.id != is.id || was.parentId != is.parentId || ((was.flags ^ is.flags) & ~kObjViewFlags) != 0)
      return nullptr;
    if (was.flags != is.flags) entries.push_back({static_cast<int>(i), is.id, was.flags, is.flags});
  }
  entries.shrink_to_fit();
  return std::unique_ptr<SComSelection>(new SComSelection(&doc, std::move(entries)));
}

void SComSelection::Apply(bool after) {
  SDoc& doc = Doc();
  for (const Entry& entry : entries_) {
    // The stack walks its steps in order: the list is the one the step
    // was made on. Anything else is a broken invariant, as for a snapshot.
    PN_FATAL_IF(entry.index >= doc.GetObjectCount(), "SDoc", 650);
    SObj& object = *doc.GetObject(entry.index);
    PN_FATAL_IF(object.id != entry.id, "SDoc", 673);
    object.SetFlagsAll(after ? entry.after : entry.before);
  }
}

int SComSelection::Redo() {
  Apply(true);
  return 0;
}

int SComSelection::Undo() {
  Apply(false);
  return 0;
}

bool SComSelection::MergeSelection(const SCom& later) {
  const auto* next = dynamic_cast<const SComSelection*>(&later);
  if (next == nullptr) return false;
  // Both lists in list order: one pass. An object in both keeps this
  // step's flags before and the later one's after; one back as it was
  // leaves the step.
  std::vector<Entry> merged;
  merged.reserve(entries_.size() + next->entries_.size());
  auto mine = entries_.begin();
  auto theirs = next->entries_.begin();
  while (mine != entries_.end() || theirs != next->entries_.end()) {
    if (theirs == next->entries_.end() || (mine != entries_.end() && mine->index < theirs->index)) {
      merged.push_back(*mine++);
    } else if (mine == entries_.end() || theirs->index < mine->index) {
      merged.push_back(*theirs++);
    } else {
      if (mine->id != theirs->id) return false;  // not the same list: kept apart
      if (mine->before != theirs->after) merged.push_back({mine->index, mine->id, mine->before, theirs->after});
      ++mine, ++theirs;
    }
  }
  merged.shrink_to_fit();
  entries_ = std::move(merged);
  return true;
}

}  // namespace page
