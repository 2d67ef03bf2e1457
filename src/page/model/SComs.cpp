#include "page/model/SComs.h"

#include <algorithm>

#include "page/base/PnFatal.h"
#include "page/model/PnGlobal.h"

namespace page {

SComs::SComs() : SComs(PnGlobal::Get().undoLimit) {}

SComs::SComs(int groupLimit) : groupLimit_(std::clamp(groupLimit, kMinGroupLimit, kMaxGroupLimit)) {}

SComs::~SComs() {
  // Oldest first, in the order they were pushed.
  for (auto& command : commands_) command.reset();
}

int SComs::ExecuteCommand(std::unique_ptr<SCom> command, const std::function<int()>& check) {
  if (!command) return -1;
  const int rc = command->Do();
  if (rc < 0) return rc;  // the command dies here
  if (const int refused = check ? check() : 0; refused < 0) {
    command->Undo();
    return refused;
  }
  // A change of the selection alone is kept as that change.
  if (std::unique_ptr<SCom> step = command->ReduceToSelection()) command = std::move(step);
  if (command->IsSelectionStep())
    PushSelection(std::move(command));
  else
    PushCommand(std::move(command));
  return 0;
}

void SComs::CloseCommandGroup() {
  // Nothing since the last marker: no step (and the redo tail stays). A
  // group without commands would only cost an undo press that changes
  // nothing.
  if (!HasOpenGroup()) return;
  // A group that became a change of the page in place (a drag that only
  // now moved something) makes room as its first change would have.
  if (GroupChangesPage(GroupStart(GetCount()), GetCount())) MakeRoomForPageGroup();
  PushCommand(std::make_unique<SComEnd>());
}

bool SComs::GroupIsSelectionRun(int begin, int end) const {
  for (int i = begin; i < end; ++i)
    if (!commands_[static_cast<std::size_t>(i)]->IsSelectionStep()) return false;
  return true;
}

void SComs::PushSelection(std::unique_ptr<SCom> step) {
  // Back where it started: nothing to undo, and the redo tail stays.
  if (step->ChangesNothing()) return;
  TruncateFrom(current_);
  // A run of selections between two changes of the page is one step: the
  // last closed group, when it is such a run, is open again, so that the
  // run goes on in it and joins the next action as a run left open does.
  if (!HasOpenGroup() && !commands_.empty() && GroupIsSelectionRun(GroupStart(GetCount() - 1), GetCount() - 1)) {
    commands_.pop_back();
    numbers_.pop_back();
    current_ = GetCount();
  }
  if (HasOpenGroup()) {
    SCom& last = *commands_.back();
    if (last.IsSelectionStep() && last.MergeSelection(*step)) {
      // A run that came back to where it started is no step at all.
      if (last.ChangesNothing()) TruncateFrom(GetCount() - 1);
      return;
    }
  }
  PushCommand(std::move(step));
}

int SComs::GroupStart(int end) const {
  for (int i = end - 1; i >= 0; --i)
    if (commands_[static_cast<std::size_t>(i)]->IsGroupEnd()) return i + 1;
  return 0;
}

bool SComs::GroupChangesPage(int begin, int end) const {
  for (int i = begin; i < end; ++i)
    if (commands_[static_cast<std::size_t>(i)]->ChangesPage()) return true;
  return false;
}

int SComs::CountPageGroups() const {
  int groups = 0;
  bool changes = false;
  for (const auto& command : commands_) {
    if (!command->IsGroupEnd()) {
      changes = changes || command->ChangesPage();
      continue;
    }
    if (changes) ++groups;
    changes = false;
  }
  return groups;
}

void SComs::MakeRoomForPageGroup() {
  // Counted without the open group: with the limit of closed ones kept, the
  // oldest goes, and the selections before it with it.
  while (CountPageGroups() >= groupLimit_) {
    int end = 0;
    bool changes = false;
    for (; end < GetCount(); ++end) {
      const SCom& command = *commands_[static_cast<std::size_t>(end)];
      if (command.IsGroupEnd() && changes) break;
      changes = changes || command.ChangesPage();
    }
    RemoveFirst(end + 1);
  }
}

bool SComs::HasOpenGroup() const { return !commands_.empty() && !commands_.back()->IsGroupEnd(); }

void SComs::PushCommand(std::unique_ptr<SCom> command) {
  TruncateFrom(current_);
  // Only groups that change the page count against the depth: a selection
  // never pushes an edit out. Counted before the new command goes in: the
  // first change of a new action drops the oldest changing group when the
  // stack already holds the limit of them.
  if (command->ChangesPage() && !(HasOpenGroup() && GroupChangesPage(GroupStart(GetCount()), GetCount())))
    MakeRoomForPageGroup();
  commands_.push_back(std::move(command));
  numbers_.push_back(++lastNumber_);
  current_ = GetCount();
}

std::uint64_t SComs::GetRevision() const {
  for (int i = current_ - 1; i >= 0; --i) {
    const auto at = static_cast<std::size_t>(i);
    if (commands_[at]->ChangesPage()) return numbers_[at];
  }
  return baseRevision_;
}

void SComs::MarkSaved() { savedRevision_ = GetRevision(); }

void SComs::NoteChangeOutside() {
  // The states before and after the change are no longer the ones the
  // stack walks between: none of them is the saved page any more, unless
  // it is saved again.
  savedRevision_ = ~std::uint64_t{0};
}

void SComs::NoteChangedInPlace(const SCom* command) {
  for (std::size_t i = 0; i < commands_.size(); ++i)
    if (commands_[i].get() == command) numbers_[i] = ++lastNumber_;
}

int SComs::FindGroupEnd(int index) const {
  for (int i = std::max(index, 0); i < GetCount(); ++i)
    if (commands_[static_cast<std::size_t>(i)]->IsGroupEnd()) return i + 1;
  return GetCount();
}

void SComs::TruncateFrom(int index) {
  index = std::clamp(index, 0, GetCount());
  // Newest first, so a command never outlives one built after it.
  while (GetCount() > index) {
    commands_.pop_back();
    numbers_.pop_back();
  }
  current_ = std::min(current_, index);
}

void SComs::RemoveFirst(int n) {
  if (n < 1) return;
  n = std::min(n, GetCount());
  // Only done commands are dropped (a new one is coming in), so the
  // revision they reached stays the revision below the rest.
  for (int i = 0; i < n; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (commands_[at]->ChangesPage()) baseRevision_ = numbers_[at];
    commands_[at].reset();
  }
  commands_.erase(commands_.begin(), commands_.begin() + n);
  numbers_.erase(numbers_.begin(), numbers_.begin() + n);
  current_ = GetCount();
}

void SComs::CloseOpenGroupBeforeWalk() {
  // Selections leave their group open to join the next action. Undone or
  // redone as they are, the stack would hold an open group while something
  // is undone, and the next failing action would find the stack broken.
  if (current_ == GetCount() && HasOpenGroup()) CloseCommandGroup();
}

int SComs::UndoGroup() {
  CloseOpenGroupBeforeWalk();
  if (current_ <= 0) return 0;
  int start = 0;
  for (int i = current_ - 2; i >= 0; --i) {
    if (commands_[static_cast<std::size_t>(i)]->IsGroupEnd()) {
      start = i + 1;
      break;
    }
  }
  for (int i = current_ - 1; i >= start; --i) {
    const int rc = commands_[static_cast<std::size_t>(i)]->Undo();
    if (rc < 0) return rc;
    current_ = i;
  }
  return 0;
}

int SComs::RedoGroup() {
  CloseOpenGroupBeforeWalk();
  if (current_ >= GetCount()) return 0;
  const int end = FindGroupEnd(current_);
  for (int i = current_; i < end; ++i) {
    const int rc = commands_[static_cast<std::size_t>(i)]->Redo();
    if (rc < 0) return rc;
    current_ = i + 1;
  }
  return 0;
}

int SComs::RollbackOpenGroup() {
  if (!HasOpenGroup()) return 0;
  PN_FATAL_IF(current_ != GetCount(), "SComs", 196);
  for (int i = GetCount() - 1; i >= 0 && !commands_[static_cast<std::size_t>(i)]->IsGroupEnd(); --i) {
    const int rc = commands_[static_cast<std::size_t>(i)]->Undo();
    if (rc < 0) return rc;
    current_ = i;
  }
  TruncateFrom(current_);
  return 0;
}

std::size_t SComs::HeldBytes() const {
  std::size_t bytes = commands_.capacity() * sizeof(commands_[0]) + numbers_.capacity() * sizeof(numbers_[0]);
  for (const auto& command : commands_) bytes += command->HeldBytes();
  return bytes;
}

SCom* SComs::LastGroupCommand() const {
  if (current_ < GetCount() || GetCount() < 2 || !commands_.back()->IsGroupEnd()) return nullptr;
  return commands_[commands_.size() - 2].get();
}

}  // namespace page
