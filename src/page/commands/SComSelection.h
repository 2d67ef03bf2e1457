#pragma once
// A step of the undo stack that keeps only a change of the selection: the
// objects whose view flags (selection, point editing) changed, each with
// its flags before and after. The selection commands leave one of these in
// their place (SCom::ReduceToSelection), and the stack merges a run of
// them into one: clicking around costs at most one undo press and keeps
// the changed objects only, never a snapshot of the page per click.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "page/model/SCom.h"
#include "page/model/SDoc.h"

namespace page {

class SComSelection final : public SCom {
 public:
  // The change from `before`, an id state of the page (SDoc::SaveIdState),
  // to the page as it is now. Null when the page differs from `before` in
  // more than the view flags: other ids, order, containers or flags.
  static std::unique_ptr<SComSelection> Since(SDoc& doc, std::span<const SDatID> before);
  // No change at all: what a command that found nothing to change leaves
  // in its place, so that the stack keeps no step (and no copy) for it.
  static std::unique_ptr<SComSelection> Nothing(SDoc& doc) {
    return std::unique_ptr<SComSelection>(new SComSelection(&doc, {}));
  }

  // The change is made when the step is made.
  int Do() override { return 0; }
  int Redo() override;
  int Undo() override;
  bool ChangesPage() const override { return false; }
  bool IsSelectionStep() const override { return true; }
  // Another SComSelection done right after this one on the same list.
  bool MergeSelection(const SCom& later) override;
  bool ChangesNothing() const override { return entries_.empty(); }
  std::size_t HeldBytes() const override { return entries_.capacity() * sizeof(Entry); }
  int GetChangedCount() const { return static_cast<int>(entries_.size()); }

 private:
  // An object by its place in the list (the same while the step is done or
  // undone: selections never reorder) and its id, which must be there.
  struct Entry {
    int index;
    int id;
    std::uint32_t before;
    std::uint32_t after;
  };
  SComSelection(SDoc* doc, std::vector<Entry> entries) : SCom(doc), entries_(std::move(entries)) {}
  void Apply(bool after);

  std::vector<Entry> entries_;  // in list order
};

}  // namespace page
