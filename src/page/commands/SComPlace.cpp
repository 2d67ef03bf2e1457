/*
 * The placement commands snapshot every object's placement in list order, run Redo, and set
 * ChangesPage by comparing the page against the snapshot bit for bit. Their Undo applies the
 * snapshot back. SComMagObj and its subclasses let a drag go on in one command: each update undoes
 * to the snapshot and redoes with the new point. The grid and page-size commands instead keep the
 * other value and swap it in.
 */
#include "page/commands/SComPlace.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "page/base/ResultCodes.h"
#include "page/commands/SComSelection.h"

namespace page {
namespace {

// An empty PropSCVal picks the placement values as the kind to collect.
void SavePlacements(const SDoc& doc, SSavedValues& saved) { doc.CollectPropVals(PropSCVal(), saved); }

// Whole pixels; SDoc::SetPageSize raises what is below 1.
int ToPixels(double v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, -1.0, 1e9)) : 1; }

}  // namespace

bool PlacementsChanged(const SDoc& doc, const SSavedValues& saved) {
  const auto objects = doc.Objects();
  // A different object count cannot be the same page.
  if (objects.size() != saved.size()) return true;
  // Bit for bit, as the page file stores them (0 and -0 differ there).
  const auto same = [](double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); };
  for (std::size_t i = 0; i < objects.size(); ++i) {
    const PropSCVal& a = objects[i]->placement;
    // A saved entry that is not a placement counts as changed.
    const auto* b = dynamic_cast<const PropSCVal*>(saved[i].get());
    if (b == nullptr) return true;
    if (!same(a.x, b->x) || !same(a.y, b->y) || !same(a.width, b->width) || !same(a.height, b->height) ||
        !same(a.angle, b->angle) || !same(a.margin, b->margin))
      return true;
  }
  return false;
}

// ---- move ----------------------------------------------------------------------

int SComMoveObj::Do() {
  SavePlacements(Doc(), saved_);
  const int rc = Redo();
  changed_ = PlacementsChanged(Doc(), saved_);
  return rc;
}

std::unique_ptr<SCom> SComMoveObj::ReduceToSelection() {
  // Only a move by nothing at all is surely no change: the placements
  // compared are not all that a move may change.
  if (changed_ || dx_ != 0 || dy_ != 0) return nullptr;
  // A zero move with no changed placement becomes a selection-only step.
  return SComSelection::Nothing(Doc());
}

int SComMoveObj::Redo() {
  Doc().MoveObjects(dx_, dy_, all_);
  return 0;
}

int SComMoveObj::Undo() {
  // Moving back by the negated offset can leave a rounding step behind.
  Doc().ApplyPropVals(saved_, !all_);
  return 0;
}

// ---- grid and page size ------------------------------------------------------------

SComSetGrid::SComSetGrid(SDoc* doc, const SGridInfo& grid) : SCom(doc), new_(grid) { new_.Hold(); }

int SComSetGrid::Do() {
  // The old grid is read when Do runs, not at construction.
  old_ = Doc().grid;
  return Redo();
}

int SComSetGrid::Redo() {
  Doc().grid = new_;
  return 0;
}

int SComSetGrid::Undo() {
  Doc().grid = old_;
  return 0;
}

int SComOrgSize::Do() {
  const SDoc& doc = Doc();
  const int width = doc.GetPageWidth(), height = doc.GetPageHeight(), resolution = doc.resolution;
  const int rc = Swap();
  // Compared after Swap, so truncation counts. For example, a page 800 wide asked for 800.7 gets
  // 800 and is unchanged.
  changed_ = doc.GetPageWidth() != width || doc.GetPageHeight() != height || doc.resolution != resolution;
  return rc;
}

int SComOrgSize::Swap() {
  SDoc& doc = Doc();
  const int oldWidth = doc.GetPageWidth();
  const int oldHeight = doc.GetPageHeight();
  const int oldResolution = doc.resolution;
  // ToPixels clamps to between -1 and 1e9 and truncates, and maps a non-finite value to 1. For
  // example, 640.9 becomes 640 and NaN becomes 1.
  doc.SetPageSize(ToPixels(width_), ToPixels(height_));
  // Printing and conversions divide by the resolution.
  doc.resolution = std::max(resolution_, 1);
  // The members now hold the page's old values, so the next Swap undoes this one. That is why Undo
  // and Redo are the same call.
  width_ = oldWidth;
  height_ = oldHeight;
  resolution_ = oldResolution;
  return 0;
}

// ---- handle drags --------------------------------------------------------------------

SComMagObj::SComMagObj(SDoc* doc, int objectId, SPoint anchor, SPoint handle, SPoint drag, int mode)
    : SCom(doc),
      objectId_(objectId >= 0 ? objectId : doc->GetSelectedId(false)),
      anchor_(anchor),
      handle_(handle),
      drag_(drag),
      mode_(mode) {}

int SComMagObj::Do() {
  ClearSaved();
  SavePlacements(Doc(), saved_);
  const int rc = Redo();
  changed_ = ChangedSinceDo();
  return rc;
}

int SComMagObj::Redo() {
  // A negative id means the constructor found no selected object.
  if (objectId_ < 0) return kResultNoMemory;
  Doc().ScaleByHandle(objectId_, anchor_, handle_, drag_, mode_);
  return 0;
}

int SComMagObj::Undo() {
  Doc().ApplyPropVals(saved_, true);
  return 0;
}

void SComMagObj::UpdateDrag(SPoint drag) { UpdateDragAndMode(drag, mode_); }

bool SComMagObj::ChangedSinceDo() const { return PlacementsChanged(Doc(), saved_); }

void SComMagObj::UpdateDragAndMode(SPoint drag, int mode) {
  // This count is the baseline that PlacementsKept checks the new step against.
  const int outsideBefore = Doc().CountPlacementsOutside();
  const SPoint lastDrag = drag_;
  const int lastMode = mode_;
  // Undo returns to the placements saved in Do, so every update is applied from the drag's start
  // and steps do not pile up.
  Undo();
  drag_ = drag;
  mode_ = mode;
  Redo();
  // A step that would pass what a page holds is not taken: the drag stays
  // at its last place.
  if (!Doc().PlacementsKept(outsideBefore)) {
    // The step is rejected, and the last accepted point and mode are redone.
    Undo();
    drag_ = lastDrag;
    mode_ = lastMode;
    Redo();
  }
  changed_ = ChangedSinceDo();
}

int SComRotObj::Redo() {
  if (objectId_ < 0) return kResultNoMemory;
  // Only mode 1 turns on the 15-degree snapping.
  Doc().RotateByHandle(objectId_, anchor_, handle_, drag_, mode_ == 1);
  return 0;
}

SComSpCtrl::SComSpCtrl(SDoc* doc, int objectId, SPoint anchor, SPoint handle, SPoint drag, int value,
                       int handleNumber)
    : SComMagObj(doc, objectId, anchor, handle, drag, handleNumber), value_(value) {
  // The special properties are saved when the command is built. With no object, before_ stays null
  // and Undo skips restoring them.
  if (objectId_ >= 0) before_ = doc->SaveSpPropOf(objectId_);
}

std::string SComSpCtrl::RecordOfObject() const {
  const SObj* object = Doc().FindObjectById(objectId_);
  // A missing object gives an empty record.
  return object != nullptr ? object->StoredRecord() : std::string();
}

int SComSpCtrl::Do() {
  // The record must be taken before SComMagObj::Do runs Redo.
  recordBefore_ = RecordOfObject();
  return SComMagObj::Do();
}

// Only the grabbed shape changes.
bool SComSpCtrl::ChangedSinceDo() const { return RecordOfObject() != recordBefore_; }

int SComSpCtrl::Redo() {
  if (objectId_ < 0) return kResultNoMemory;
  Doc().MoveSpecialHandle(objectId_, drag_, mode_, value_);
  return 0;
}

int SComSpCtrl::Undo() {
  // The special properties go back first, then the base restores the placements.
  if (before_) Doc().RestoreSpPropOf(objectId_, *before_);
  return SComMagObj::Undo();
}

// ---- alignment and mirroring -----------------------------------------------------------

int SComAlignPosition::Do() {
  SavePlacements(Doc(), saved_);
  const int rc = Redo();
  changed_ = PlacementsChanged(Doc(), saved_);
  return rc;
}

int SComAlignPosition::Redo() {
  Doc().AlignPositions(*calc_);
  return 0;
}

int SComAlignPosition::Undo() {
  Doc().ApplyPropVals(saved_, true);
  return 0;
}

// SComAlignSize reuses SComAlignPosition's Do and Undo, so the same placement snapshot reverses
// it.
int SComAlignSize::Redo() {
  Doc().AlignSizes(*calc_);
  return 0;
}

int SComMirrorPic::Do() {
  // The page counts as changed only when MirrorSelection returns more than 0. Redo ignores the
  // result.
  changed_ = Doc().MirrorSelection() > 0;
  return 0;
}

int SComMirrorPic::Redo() {
  Doc().MirrorSelection();
  return 0;
}

}  // namespace page
