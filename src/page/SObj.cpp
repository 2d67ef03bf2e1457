/*
 * Keeps an object's flags in step with its shape and frame, stores its property values and hands
 * them to the shape, and forwards shape-specific calls. The editing flag and the shape's
 * edit-points mode are changed together, and kObjFrame mirrors frame.isFrame both ways:
 * FlagsSynced derives the flag from the frame, SetFlagsAll the frame from the flag. Each Apply
 * method copies the masked fields into the object's own value and then passes that value, with the
 * placement, to the shape. Without a shape, every forwarder does nothing or answers a fixed
 * default.
 */
#include "page/SObj.h"

#include <algorithm>

#include "engine/core/QFile.h"
#include "page/PageRules.h"

namespace page {

// ---- flags and state -------------------------------------------------------

void SObj::SetSelected(bool selected) {
  // Selecting only sets the flag; deselecting also ends point editing, switching the shape's edit
  // mode off before the editing flag is cleared.
  if (selected) {
    flags |= kObjSelected;
    return;
  }
  flags &= ~kObjSelected;
  if (flags & kObjEditing) {
    if (fig) fig->SetEditPointsMode(false);
    flags &= ~kObjEditing;
  }
}

// The frame bit is taken from frame.isFrame whatever flags holds; GetFlagsSynced stores the result
// back into flags.
std::uint32_t SObj::FlagsSynced() const { return frame.isFrame ? (flags | kObjFrame) : (flags & ~kObjFrame); }

std::uint32_t SObj::GetFlagsSynced() {
  flags = FlagsSynced();
  return flags;
}

void SObj::SetFlagsAll(std::uint32_t newFlags) {
  // Undo puts flags back from snapshots: a shape left editing (or not)
  // behind its flag would show and take the wrong handles.
  const bool editing = (newFlags & kObjEditing) != 0;
  // The shape is told only when the editing bit actually changes, so restoring the same state
  // makes no call.
  if (fig && editing != ((flags & kObjEditing) != 0)) fig->SetEditPointsMode(editing);
  flags = newFlags;
  // The frame follows the restored flags, the reverse of what FlagsSynced does.
  frame.isFrame = (newFlags & kObjFrame) != 0;
}

void SObj::SetFig(std::unique_ptr<SFig> shape, bool keepValues) {
  fig = std::move(shape);
  // With keepValues the new shape is not attached, so it keeps the values it already holds instead
  // of taking the object's.
  if (fig && !keepValues) fig->AttachToObject(*this);
}

bool SObj::IsKind(int typeId) const {
  if (!fig) return false;
  const int own = fig->GetTypeId();
  if (own == typeId) return true;
  // A query for kFig2D also matches the rectangle, oval, line and polygon kinds.
  return typeId == kFig2D && (own == kFigRect || own == kFigOval || own == kFigLine || own == kFigPoly);
}

bool SObj::CanEditPoints() const {
  // An object already editing its points cannot start again.
  if (flags & kObjEditing) return false;
  return fig && fig->CanEditPoints(props2D);
}

void SObj::SetEditPointsMode(bool on) {
  if (((flags & kObjEditing) != 0) == on) return;
  if (fig) fig->SetEditPointsMode(on);
}

bool SObj::CanConvertToPicture() const {
  if (flags & kObjGroup) return false;
  return fig && fig->CanConvertToPicture();
}

bool SObj::CanStretch() const { return fig && fig->CanStretch(); }

bool SObj::HasPosableFigure() const { return fig && fig->HasPosableFigure(); }

// ---- property values -------------------------------------------------------

void SObj::ApplyProp2D(const Prop2DVal& value, bool masked) {
  value.CopyMaskedTo(props2D, masked);
  if (fig) fig->Apply2DProps(props2D, placement);
}

void SObj::ApplyProp3D(const Prop3DVal& value, bool masked) {
  // The previous values are kept so that each target coordinate can be passed to NearestStorable
  // together with the one it replaces.
  const Prop3DVal kept = props3D;
  value.CopyMaskedTo(props3D, masked);
  // The camera's target as its scene's view keeps it: within what a view
  // record may hold.
  props3D.targetX = engine::QFile::NearestStorable(props3D.targetX, kept.targetX);
  props3D.targetY = engine::QFile::NearestStorable(props3D.targetY, kept.targetY);
  props3D.targetZ = engine::QFile::NearestStorable(props3D.targetZ, kept.targetZ);
  if (fig) fig->Apply3DProps(props3D, placement);
}

void SObj::ApplyPropLT(const PropLTVal& value, bool masked) {
  value.CopyMaskedTo(propsLT, masked);
  if (fig) fig->ApplyLTProps(propsLT, placement);
}

void SObj::ApplyPropSC(const PropSCVal& value, bool masked) {
  value.CopyMaskedTo(placement, masked);
  // Never past what a page holds: a margin at the bound raises no further.
  const double least = std::min(placement.margin + 1.0, kFarthestPlacement);
  placement.width = std::max(placement.width, least);
  placement.height = std::max(placement.height, least);
  if (fig) fig->ApplySCProps(placement);
}

namespace {
// A value taken from an object holds its state and carries no change.
template <typename Value>
void TakeInto(const Value& own, Value& value) {
  // Every field is copied regardless of the mask, and the mask is then cleared.
  own.CopyMaskedTo(value, false);
  value.ClearMask();
}
}  // namespace

void SObj::TakeProp2D(Prop2DVal& value) const { TakeInto(props2D, value); }
void SObj::TakeProp3D(Prop3DVal& value) const { TakeInto(props3D, value); }
void SObj::TakePropLT(PropLTVal& value) const { TakeInto(propsLT, value); }
void SObj::TakePropSC(PropSCVal& value) const { TakeInto(placement, value); }

// ---- forwarders to the shape -----------------------------------------------

int SObj::HitTestFigure(SPoint point) { return fig ? fig->HitTestFigure(point) : -1; }

// Like the other forwarders, this answers a fixed value when the object has no shape: -1 here, -18
// for PickPartColor, 1 for the frame count, and 0 for the pose calls and most others.
int SObj::ApplyLibraryFile(const std::string& path, int figure, std::string& replaced) {
  return fig ? fig->ApplyLibraryFile(path, figure, replaced) : -1;
}

int SObj::RestoreLibraryFiles(const std::string& saved, int figure) {
  return fig ? fig->RestoreLibraryFiles(saved, figure) : -1;
}

int SObj::PickPartColor(SPoint point, int& objectIndex, int& face) {
  return fig ? fig->PickPartColor(point, objectIndex, face) : -18;
}

int SObj::SetPartColor(int objectIndex, int face, platform::COLORREF colour) {
  return fig ? fig->SetPartColor(objectIndex, face, colour, IsSelected()) : 0;
}

int SObj::BeginPoseDrag(SPoint point, int tool) { return fig ? fig->BeginPoseDrag(point, tool, props2D) : 0; }

int SObj::DragPose(SPoint point) { return fig ? fig->DragPose(point) : 0; }

int SObj::EndPoseDrag(SPoint point) { return fig ? fig->EndPoseDrag(point) : 0; }

int SObj::FinishPoseDrag() { return fig ? fig->FinishPoseDrag() : 0; }

int SObj::DiscardAnimState(const SAnimStates& saved) { return fig ? fig->DiscardAnimState(saved) : 0; }

int SObj::HitTestPose(SPoint point, int tool) { return fig ? fig->HitTestPose(point, tool, props2D) : 0; }

int SObj::GetAnimFrameCount() const { return fig ? fig->GetAnimFrameCount() : 1; }

void SObj::SetAnimFrame(int animFrame) {
  if (fig) fig->SetAnimFrame(animFrame);
}

void SObj::Run3DMove(Calc3DMoveVal& move) {
  if (fig) fig->Run3DMove(move);
}

std::unique_ptr<SFIGSpProp> SObj::SaveSpProp() const { return fig ? fig->SaveSpProp() : nullptr; }

void SObj::RestoreSpProp(const SFIGSpProp& saved) {
  // A value that holds a saved shape replaces the shape with a clone of it. Otherwise the current
  // shape restores itself, and the shape it returns takes its place.
  if (const SFig* kept = saved.GetSaved()) {
    fig = kept->Clone();
    return;
  }
  if (fig) fig = fig->RestoreSpProp(saved);
}

int SObj::SetNormalizedPoints(std::span<const SPoint> points) {
  return fig ? fig->SetNormalizedPoints(points) : -1;
}

void SObj::ResetRotation(PropSCVal& P) {
  if (fig) fig->ResetRotation(P);
}

}  // namespace page
