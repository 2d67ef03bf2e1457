/*
 * SComInput2D makes a shape from the tool's stored corners, angle and values, adds it under a new
 * id, and with `join` puts it into a panel frame. Do takes the id snapshot once and then runs
 * Redo. The SComAfter2D commands then adjust the shape by its id. Their Do keeps its 2D values and
 * placement before Redo, and Undo writes them back.
 */
#include "page/commands/SComInput2D.h"

#include "page/base/PnFatal.h"
#include "page/base/ResultCodes.h"

namespace page {

// ---- the new shape ------------------------------------------------------------

SComInput2D::SComInput2D(SDoc* doc, int kind, SPoint corner1, SPoint corner2, double angle,
                         const Prop2DVal& values, int frameId, bool join)
    : SCom(doc),
      kind_(kind),
      corner1_(corner1),
      corner2_(corner2),
      angle_(angle),
      values_(values),
      frameId_(frameId),
      join_(join) {}

SComInput2D::~SComInput2D() { SDoc::DeleteObjects(removed_); }

std::unique_ptr<SObj> SComInput2D::CreateObject() {
  return SDoc::MakeInputObject(kind_, corner1_, corner2_, angle_, values_);
}

int SComInput2D::Do() {
  savedIds_.clear();
  Doc().SaveIdState(savedIds_);
  return Redo();
}

int SComInput2D::Redo() {
  SDoc& doc = Doc();
  // Read on every Redo, so each Undo gives back the id that this Redo used.
  nextIdBefore_ = doc.nextId;
  std::unique_ptr<SObj> made = CreateObject();
  if (!made) return kResultUnsupportedType;
  SObj* object = made.get();
  const int id = doc.AddObject(std::move(made), -1, -1);
  if (id < 0) return id;
  createdId_ = id;
  if (join_) {
    // After PutSelectionIntoFrame the object is selected alone again, so the frame does not stay
    // selected. Without `join` the selection is left untouched.
    doc.SelectOnly(object);
    if (SObj* frame = frameId_ >= 0 ? doc.FindObjectById(frameId_) : nullptr) {
      frame->SetSelected(true);
      doc.PutSelectionIntoFrame(removed_, frame);
      doc.SelectOnly(object);
    }
  }
  return 0;
}

int SComInput2D::Undo() {
  SDoc& doc = Doc();
  // Groups the frame dissolved go back first; then the shape is taken out by id and freed.
  doc.InsertObjects(removed_, false);
  removed_.clear();
  SDoc::DeleteObject(doc.RemoveObjectById(createdId_));
  doc.nextId = nextIdBefore_;
  doc.RestoreIdState(savedIds_, true);
  return 0;
}

// ---- adjustments ------------------------------------------------------------------

SObj& SComAfter2D::Object(int fatalLine) const {
  SObj* object = Doc().FindObjectById(id_);
  // Undo passes 312 and the other callers 301, so the fatal report tells which one found the
  // object missing.
  PN_FATAL_IF(object == nullptr, "SCom2", fatalLine);
  return *object;
}

int SComAfter2D::Do() {
  // Both are kept before Redo changes anything: Undo puts back exactly these.
  const SObj& object = Object();
  object.TakeProp2D(kept2D_);
  object.TakePropSC(keptPlacement_);
  savedIds_.clear();
  Doc().SaveIdState(savedIds_);
  // The stored records before and after Redo decide ChangesPage. For example, an arrow line that
  // already ends in an arrow gives equal records and no change.
  const std::vector<std::string> before = Doc().StoredRecords();
  const int rc = Redo();
  changed_ = Doc().StoredRecords() != before;
  return rc;
}

int SComAfter2D::Undo() {
  SObj& object = Object(312);
  object.ApplyProp2D(kept2D_, false);
  // The 2D values move the box by their margin; the kept box is exact.
  object.ApplyPropSC(keptPlacement_, false);
  Doc().RestoreIdState(savedIds_, true);
  return 0;
}

int SComAfter2DALine::Redo() {
  SObj& object = Object();
  Prop2DVal V;
  object.TakeProp2D(V);
  // Only the arrow field is overwritten; the other values read back are applied unchanged.
  V.arrow = Prop2DVal::kArrowEnd;
  object.ApplyProp2D(V, false);
  return 0;
}

int SComAfter2DTrim::Redo() {
  Doc().MakePanelFrame(id_);
  return 0;
}

int SComAfter2DTrimout::Redo() {
  Doc().MakePanelFrame(id_);
  SObj& object = Object();
  Prop2DVal V;
  object.TakeProp2D(V);
  V.lineColorMode = Prop2DVal::kColorNone;
  V.fillColorMode = Prop2DVal::kColorNone;
  object.ApplyProp2D(V, false);
  Doc().MoveLastBeforeSelection();
  return 0;
}

int SComAfter2DForceShape::Redo() {
  SObj& object = Object();
  Prop2DVal V;
  object.TakeProp2D(V);
  // Any negative field, -1 included, keeps the shape's current value.
  if (pathFlags_ >= 0) V.pathFlags = pathFlags_;
  if (lineColorMode_ >= 0) V.lineColorMode = lineColorMode_;
  if (fillColorMode_ >= 0) V.fillColorMode = fillColorMode_;
  object.ApplyProp2D(V, false);
  return 0;
}

}  // namespace page
