/*
 * Commands that set property values on the page's objects and undo them. On Do, SComSetProp saves
 * each object's values of the new value's kind, its placement and its figure's camera, then
 * applies the value to the selection. It judges whether the page changed by comparing the affected
 * objects' stored records and cameras before and after. The per-object variant works on the object
 * id_ names, SComSetPropBar sets the root's value, and SComChangeSpProp and SComChangeToPic trade
 * kept states or shapes. SComPictureSink runs its picture commands through the page's Execute.
 */
#include "page/SComSetProp.h"

#include <optional>
#include <string>

#include "page/PnFile.h"
#include "page/ResultCodes.h"
#include "page/SComFlagDel.h"
#include "page/SComInp.h"

namespace page {

SComSetProp::SComSetProp(SDoc* doc, const PropVal& value) : SCom(doc), value_(value.Clone()) {}

void SComSetProp::ClearSaved() {
  saved_.clear();
  savedPlacements_.clear();
  savedCameras_.clear();
}

int SComSetProp::Do() {
  if (!value_) return kResultNoMemory;
  ClearSaved();
  Doc().CollectPropVals(*value_, saved_);
  // Placements are saved for every object whatever kind of value is set, so that Undo can put
  // place and size back as well.
  Doc().CollectPropVals(PropSCVal(), savedPlacements_);
  // One entry per object in list order, null where the object has no shape; RestoreCamera and
  // CameraMoved index it by position, so the entries match only while the list order is the one Do
  // saw.
  for (const auto& object : Doc().Objects()) savedCameras_.push_back(object->fig ? object->fig->SaveCamera() : nullptr);
  // Kept past Do: ReplaceValue measures against the same records, so the command's change is
  // always judged against the page before its first Do.
  recordsBefore_ = AffectedRecords();
  const int rc = Redo();
  changed_ = AffectedRecords() != recordsBefore_ || CameraMoved();
  return rc;
}

bool SComSetProp::CameraMoved() const {
  const auto objects = Doc().Objects();
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // A measuredId_ of -1 means the selection; otherwise only that one object's camera is
    // compared.
    if (measuredId_ == -1 ? !objects[i]->IsSelected() : objects[i]->id != measuredId_) continue;
    const SCameraState* kept = i < savedCameras_.size() ? savedCameras_[i].get() : nullptr;
    const std::unique_ptr<SCameraState> now = objects[i]->fig ? objects[i]->fig->SaveCamera() : nullptr;
    // A camera has moved when one side has a state and the other has none, or when both have
    // states that differ.
    if ((kept == nullptr) != (now == nullptr) || (kept != nullptr && !kept->SameAs(*now))) return true;
  }
  return false;
}

std::vector<std::string> SComSetProp::AffectedRecords() const {
  std::vector<std::string> records;
  for (const auto& object : Doc().Objects())
    if (object->IsSelected()) records.push_back(object->StoredRecord());
  return records;
}

void SComSetProp::RestoreCamera(std::size_t index) {
  const auto objects = Doc().Objects();
  if (index >= savedCameras_.size() || index >= objects.size() || !savedCameras_[index]) return;
  if (SFig* shape = objects[index]->fig.get()) shape->RestoreCamera(*savedCameras_[index]);
}

int SComSetProp::Redo() {
  Doc().ApplyPropValToSelection(*value_, true);
  return 0;
}

int SComSetProp::Undo() {
  // The camera first: the values then find it as they left it and leave
  // it alone.
  const auto objects = Doc().Objects();
  for (std::size_t i = 0; i < objects.size(); ++i)
    if (objects[i]->IsSelected()) RestoreCamera(i);
  Doc().ApplyPropVals(saved_, true);
  Doc().ApplyPropVals(savedPlacements_, true);
  return 0;
}

// Swaps in a new value for a command that is already done: undo the old value, apply the new one,
// and if PlacementsKept fails against the count of outside placements taken before, reverse the
// swap and answer kResultPastFarthestPlace.
int SComSetProp::ReplaceValue(const PropVal& value) {
  std::unique_ptr<PropVal> replaced = value.Clone();
  if (!replaced) return kResultNoMemory;
  const int outsideBefore = Doc().CountPlacementsOutside();
  Undo();
  std::swap(value_, replaced);
  Redo();
  int rc = kResultOk;
  if (!Doc().PlacementsKept(outsideBefore)) {
    // The value would pass what a page holds: the last one stays.
    Undo();
    std::swap(value_, replaced);
    Redo();
    rc = kResultPastFarthestPlace;
  }
  // Because recordsBefore_ comes from Do, replacing the value with one that restores the original
  // records and cameras leaves changed_ false.
  changed_ = AffectedRecords() != recordsBefore_ || CameraMoved();
  return rc;
}

std::vector<std::string> SComSetPropObj::AffectedRecords() const {
  const SObj* object = Doc().FindObjectById(id_);
  return {object != nullptr ? object->StoredRecord() : std::string()};
}

int SComSetPropObj::Redo() {
  Doc().ApplyPropValToObject(*value_, id_, false);
  return 0;
}

int SComSetPropObj::Undo() {
  const int index = Doc().IndexOf(Doc().FindObjectById(id_));
  // The index is the object's position now, while saved_ was filled by position at Do; an id that
  // finds no object gives -1, and Undo then does nothing.
  if (index < 0 || index >= static_cast<int>(saved_.size())) return 0;
  RestoreCamera(static_cast<std::size_t>(index));
  Doc().ApplyPropValToObject(*saved_[static_cast<std::size_t>(index)], id_, false);
  Doc().ApplyPropValToObject(*savedPlacements_[static_cast<std::size_t>(index)], id_, false);
  return 0;
}

int SComSetPropBar::Do() {
  if (!value_) return kResultNoMemory;
  // old_ is a clone of the new value refilled from the root, so it holds the root's current values
  // of the same kind for Undo.
  old_ = value_->Clone();
  Doc().TakePropValFromRoot(*old_);
  return Redo();
}

int SComSetPropBar::Redo() {
  Doc().ApplyPropValToRoot(*value_);
  return 0;
}

int SComSetPropBar::Undo() {
  Doc().ApplyPropValToRoot(*old_);
  return 0;
}

namespace {

// The shape's record as the page stream keeps it; nothing for a shape that
// keeps a member beside the stream (a picture, a scene).
std::optional<std::string> RecordBytes(const SFig* fig) {
  // For a picture or scene shape nothing is compared, and Do counts the change as real.
  if (fig == nullptr || fig->GetTypeId() == kFigPicture || fig->GetTypeId() == kFig3D) return std::nullopt;
  PnFile record;
  fig->Write(record, 0);
  return record.Written();
}

}  // namespace

int SComChangeSpProp::Do() {
  if (before_ && after_) {
    const std::optional<std::string> a = RecordBytes(before_->GetSaved());
    const std::optional<std::string> b = RecordBytes(after_->GetSaved());
    // When either side's bytes are unknown, this counts as a change.
    changed_ = !a || !b || *a != *b;
  }
  return 0;
}

int SComChangeSpProp::Redo() {
  Doc().RestoreSpPropOf(id_, *after_);
  return 0;
}

int SComChangeSpProp::Undo() {
  Doc().RestoreSpPropOf(id_, *before_);
  return 0;
}

int SComChangeToPic::Do() {
  // outShape_ holds the picture until Redo swaps it in; after each ReplaceShape it holds the shape
  // that was taken out, so Undo and Redo trade the same two shapes.
  outShape_ = SDoc::MakePictureShape(std::move(picture_), false);
  if (!outShape_) return kResultNoMemory;
  Doc().TakePropValFromObject(oldPlacement_, id_);
  newPlacement_ = oldPlacement_;
  // The new placement is the old one with its rotation reset.
  Doc().ResetObjectRotation(id_, newPlacement_);
  Doc().TakePropValFromObject(old2D_, id_);
  return Redo();
}

int SComChangeToPic::Redo() {
  outShape_ = Doc().ReplaceShape(id_, std::move(outShape_));
  // The picture already shows the effects and the turn.
  Doc().ApplyPropValToObject(newPlacement_, id_, false);
  // A default Prop2DVal is applied so that the effects already shown in the picture are not
  // applied a second time.
  Doc().ApplyPropValToObject(Prop2DVal(), id_, false);
  return 0;
}

int SComChangeToPic::Undo() {
  outShape_ = Doc().ReplaceShape(id_, std::move(outShape_));
  Doc().ApplyPropValToObject(old2D_, id_, false);
  Doc().ApplyPropValToObject(oldPlacement_, id_, false);
  return 0;
}

int SComPictureSink::ChangeToPicture(SDoc& doc, int objectId, std::unique_ptr<platform::Image> image) {
  return doc.Execute(std::make_unique<SComChangeToPic>(&doc, objectId, std::move(image)));
}

int SComPictureSink::InsertComposite(SDoc& doc, const std::string& pngPath, SPoint centre, SPoint size) {
  int index = 0;
  const SObj* container = doc.FindGroupInsertPoint(index);
  // The command owns the file from here: it goes with the command, even
  // when the insertion fails.
  const int rc = doc.Execute(
      std::make_unique<SComInpFukidashi>(&doc, pngPath, centre, size, container ? container->id : -1, index));
  if (rc < 0) return rc;
  // The cut runs only after the insertion succeeded.
  return doc.Execute(std::make_unique<SComCut>(&doc, 1));
}

}  // namespace page
