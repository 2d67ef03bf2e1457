/*
 * Undo and redo for commands that change selection, visibility, containers or order. Do snapshots
 * every object's id, parent and flags, runs Redo, then compares the page with the snapshot. Undo
 * restores the snapshot, and each Redo calls one SDoc operation. SComCopy keeps a second snapshot
 * of the state after copying for Redo. SComDuplicate removes its copies and resets the id counter
 * before restoring the snapshot.
 */
#include "page/commands/SComFlag.h"

#include <algorithm>

#include "page/commands/SComSelection.h"
#include "page/model/PageRules.h"

namespace page {

int SComFlag::Do() {
  // Clearing keeps a repeated Do from appending to an old snapshot.
  savedIds_.clear();
  Doc().SaveIdState(savedIds_);
  const int rc = Redo();
  // A command fails before it adds or removes anything, but it may have
  // selected the contents of panel frames on the way.
  if (rc < 0) {
    Doc().RestoreIdState(savedIds_, true);
    return rc;
  }
  NoteChange();
  return rc;
}

void SComFlag::NoteChange() {
  std::vector<SDatID> now;
  Doc().SaveIdState(now);
  // The selection is the user's view of the page, not a change of it.
  const auto same = [](const SDatID& a, const SDatID& b) {
    // The four-iterator std::equal also compares lengths, so an added or removed object counts as
    // a change even when the prefixes match.
    return a.id == b.id && a.parentId == b.parentId && (a.flags & ~kObjViewFlags) == (b.flags & ~kObjViewFlags);
  };
  changed_ = !std::equal(now.begin(), now.end(), savedIds_.begin(), savedIds_.end(), same);
}

std::unique_ptr<SCom> SComFlag::ReduceToSelection() {
  // A command that changed the page returns null and stays whole on the stack.
  if (changed_) return nullptr;
  return SComSelection::Since(Doc(), savedIds_);
}

// Capacity, not size, counts the memory the vector actually holds.
std::size_t SComFlag::HeldBytes() const { return savedIds_.capacity() * sizeof(SDatID); }

int SComFlag::Undo() {
  Doc().RestoreIdState(savedIds_, true);
  return 0;
}

int SComSelectAll::Redo() {
  Doc().SelectAll(on_);
  return 0;
}

int SComSelectType::Redo() {
  Doc().SelectKind(kind_);
  return 0;
}

int SComSelectTrim::Redo() {
  if (mode_ == 1)
    Doc().SelectFrameContents();
  else
    Doc().SelectFramesOfSelection();
  return 0;
}

int SComSelectTab::Redo() {
  Doc().SelectIds(ids_, toggle_);
  return 0;
}

int SComSelectObj::Redo() {
  Doc().SelectObject(id_, add_, keep_);
  return 0;
}

int SComHideObj::Redo() {
  Doc().HideSelection();
  return 0;
}

int SComShowAll::Redo() {
  Doc().ShowAll();
  return 0;
}

int SComSetTrim::Redo() {
  Doc().SetPanelFrame(on_);
  return 0;
}

int SComVoidTrim::Redo() {
  Doc().SetFrameTrimOff(on_);
  return 0;
}

int SComFront::Redo() {
  Doc().MoveSelectionInOrder(front_);
  return 0;
}

int SComFlagEditPoints::Redo() {
  Doc().BeginEditPoints(id_);
  return 0;
}

int SComCopy::Do() {
  savedIds_.clear();
  Doc().SaveIdState(savedIds_);
  const int rc = Doc().CopySelection();
  if (rc < 0) {
    Doc().RestoreIdState(savedIds_, true);
    return rc;
  }
  afterIds_.clear();
  Doc().SaveIdState(afterIds_);
  NoteChange();
  return rc;
}

std::size_t SComCopy::HeldBytes() const { return SComFlag::HeldBytes() + afterIds_.capacity() * sizeof(SDatID); }

int SComCopy::Redo() {
  Doc().RestoreIdState(afterIds_, true);
  return 0;
}

int SComDuplicate::Redo() {
  // The counter is recorded on every Redo, so Undo gives back exactly the ids that this run's
  // copies took.
  nextIdBefore_ = Doc().nextId;
  inserted_.clear();
  return Doc().DuplicateSelection(inserted_);
}

int SComDuplicate::Undo() {
  // The copies leave the page before they are freed. Only then do the id counter and the flag
  // snapshot go back.
  Doc().RemoveObjects(inserted_);
  SDoc::DeleteObjects(inserted_);
  inserted_.clear();
  Doc().nextId = nextIdBefore_;
  return SComFlag::Undo();
}

}  // namespace page
