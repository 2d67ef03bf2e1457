#pragma once
// The undo stack of one page: the commands it has executed, oldest first,
// cut into groups by SComEnd markers. A group is everything one user action
// did; Undo and Redo move over whole groups. The run after the last marker
// is the open group, the action being built.
//
//   done                         | undone (redo tail)
//   c c End  c c c End  c c      |
//   ^ group  ^ group    ^ open   ^ current (== count while a group is open)
//
// The stack keeps at most `groupLimit` groups that change the page (a
// command's ChangesPage), the open one included: the first change of a new
// action when that many are closed drops the oldest, with the groups before
// it. Groups that change nothing the page file keeps (selections) do not
// count: clicking around never pushes an edit out of reach.
//
// Selections are kept small and never pile up. A command that changed only
// the selection leaves a selection step in its place (SCom::
// ReduceToSelection), and a selection step done right after another one is
// merged into it: a run of selections between two changes of the page is
// one step (or the start of the next action's group, which a run left open
// joins), whose Undo gives back the selection from before the run and whose
// Redo the run's last one. A run that ends where it started, and a close
// with nothing since the last marker, leave no step. So the stack holds at
// most the depth's page groups and one selection step beside each, and
// each selection step holds only the objects it changed.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "page/model/SCom.h"

namespace page {

class SComs {
 public:
  static constexpr int kMinGroupLimit = 1;
  static constexpr int kMaxGroupLimit = 20;

  // The limit of new pages (PnGlobal::undoLimit), within 1 to 20.
  SComs();
  // A limit outside 1 to 20 is brought within it: below 1 the trimming
  // could never end.
  explicit SComs(int groupLimit);
  SComs(const SComs&) = delete;
  SComs& operator=(const SComs&) = delete;
  virtual ~SComs();

  // Runs the command's Do. A negative result deletes the command and is
  // returned; otherwise `check` (when given) judges the page it left: a
  // negative answer undoes the command, deletes it and is returned. Else the
  // command is kept (the redo tail goes) and 0 returned.
  int ExecuteCommand(std::unique_ptr<SCom> command, const std::function<int()>& check = nullptr);
  // Closes the open group with a marker; nothing when no command was
  // executed since the last one.
  void CloseCommandGroup();
  // Undoes the group that ends at `current`. An open group is closed first,
  // so it is the group undone and a later rollback finds none. A failing
  // Undo stops the walk there and its code is returned.
  int UndoGroup();
  // Redoes the group that starts at `current` (closing an open group first,
  // as UndoGroup does).
  int RedoGroup();
  // Undoes and deletes the open group (the commands of an action that failed
  // half way). 0 when there is none.
  int RollbackOpenGroup();

  bool CanUndo() const { return current_ > 0; }
  bool CanRedo() const { return current_ < GetCount(); }
  // The last real command of the last closed group while nothing is undone;
  // null otherwise. A caller that still holds this command may change it in
  // place instead of executing a new one (merging).
  SCom* LastGroupCommand() const;

  int GetCount() const { return static_cast<int>(commands_.size()); }
  int GetCurrent() const { return current_; }
  int GetGroupLimit() const { return groupLimit_; }
  // True when commands follow the last marker.
  bool HasOpenGroup() const;
  const SCom* GetCommand(int index) const { return commands_[static_cast<std::size_t>(index)].get(); }
  // The bytes the stack keeps: its arrays and what its commands hold
  // (SCom::HeldBytes).
  std::size_t HeldBytes() const;

  // ---- changed since saved -------------------------------------------------------
  // Every command pushed gets a number never used before; the page's
  // revision is the number of the last done command that changed the page
  // (SCom::ChangesPage), so undoing back to a state gives its revision back
  // and a redo tail cut away never comes back. A change made outside the
  // stack gets a number of its own that no undo returns to.
  std::uint64_t GetRevision() const;
  // The page as it is now is the one saved (or opened).
  void MarkSaved();
  // True when the page differs from the one saved.
  bool IsChangedSinceSaved() const { return GetRevision() != savedRevision_; }
  // A change of what the page file keeps made outside the stack.
  void NoteChangeOutside();
  // The command, still in the stack, was changed in place (merging): the
  // page it leaves is a new one.
  void NoteChangedInPlace(const SCom* command);

 private:
  void PushCommand(std::unique_ptr<SCom> command);
  // Pushes a selection step, merged into the run of selections before it.
  void PushSelection(std::unique_ptr<SCom> step);
  // Whether every command from `begin` to `end` (markers aside) is a
  // selection step; true for none.
  bool GroupIsSelectionRun(int begin, int end) const;
  // The index just after the first marker at or after `index`; the count
  // when there is none.
  int FindGroupEnd(int index) const;
  void TruncateFrom(int index);
  void RemoveFirst(int n);
  // The index where the group ending before `end` begins.
  int GroupStart(int end) const;
  bool GroupChangesPage(int begin, int end) const;
  // Closed groups with a command that changes the page.
  int CountPageGroups() const;
  // Drops the oldest changing groups (and what lies before them) until
  // fewer than the limit are closed.
  void MakeRoomForPageGroup();
  void CloseOpenGroupBeforeWalk();

  std::vector<std::unique_ptr<SCom>> commands_;
  std::vector<std::uint64_t> numbers_;  // beside commands_
  int current_ = 0;
  int groupLimit_;
  std::uint64_t lastNumber_ = 0;
  // The revision below the oldest command kept (older ones were dropped).
  std::uint64_t baseRevision_ = 0;
  std::uint64_t savedRevision_ = 0;
};

}  // namespace page
