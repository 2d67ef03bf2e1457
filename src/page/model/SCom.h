#pragma once
// An undoable change of a page. A command is built by the window or tracker
// that wants the change, with the page and the values of the change, and
// handed to the page's undo stack (SDoc::Execute). Do runs once, right after
// the command is built: it records what Undo will need and then makes the
// change, as a rule by calling Redo. Undo and Redo go back and forth while
// the command lives in the stack.
//
// A command never keeps a pointer to a page object from one step to the
// next: objects leave and re-enter the list, and pasted or inserted objects
// are made anew. It keeps ids, copies of records, or the objects it has
// taken out of the page (which it owns until they go back, and deletes when
// it dies holding them).
//
// Do, Redo and Undo answer 0 (or more) on success and a negative result code
// (ResultCodes.h) on failure.
#include <cstddef>
#include <memory>

namespace page {

class SDoc;

class SCom {
 public:
  explicit SCom(SDoc* doc) : doc_(doc) {}
  SCom(const SCom&) = delete;
  SCom& operator=(const SCom&) = delete;
  virtual ~SCom() = default;

  virtual int Do() { return Redo(); }
  virtual int Redo() { return 0; }
  virtual int Undo() { return 0; }
  // True only for the marker that closes a group of commands.
  virtual bool IsGroupEnd() const { return false; }
  // Whether the change is one the page file keeps, asked after Do. The
  // stack counts the page as changed since its save only through such
  // commands: a selection that selected what was selected, or the values
  // for new shapes, leave the saved page as it was.
  virtual bool ChangesPage() const { return true; }

  // ---- selections: one small step for a run of them ------------------------
  // Asked after Do: a command that changed nothing but the selection (and
  // point editing) answers a command that keeps only that change
  // (SComSelection), which the stack keeps in its place; null keeps the
  // command. A command its caller holds after Execute, to change it in
  // place, must answer null.
  virtual std::unique_ptr<SCom> ReduceToSelection() { return nullptr; }
  // True for a command that keeps only a change of the selection.
  virtual bool IsSelectionStep() const { return false; }
  // Takes in `later`, a selection step done right after this one: this
  // command then goes from the selection before itself (Undo) to the one
  // after `later` (Redo). False when it cannot; `later` is then kept.
  virtual bool MergeSelection(const SCom& /*later*/) { return false; }
  // True for a selection step whose objects are all back as they were:
  // its Undo and Redo change nothing.
  virtual bool ChangesNothing() const { return false; }
  // The bytes of the records of the page's list the command keeps for
  // undo and redo (id states, removal records, changed objects' flags);
  // not the objects, values or files it owns.
  virtual std::size_t HeldBytes() const { return 0; }

 protected:
  SDoc& Doc() const { return *doc_; }

 private:
  SDoc* doc_;
};

// The marker that closes a group: everything one user action did.
class SComEnd final : public SCom {
 public:
  SComEnd() : SCom(nullptr) {}
  bool IsGroupEnd() const override { return true; }
  bool ChangesPage() const override { return false; }
};

}  // namespace page
