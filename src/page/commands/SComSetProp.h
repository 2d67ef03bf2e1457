#pragma once
// Commands that change property values or a shape's own data: the
// property bars and dialogs, a shape's edit dialog, conversion to a picture.
#include <memory>
#include <string>
#include <vector>

#include "page/model/SCom.h"
#include "page/model/SDoc.h"
#include "page/model/SPictureSink.h"
#include "platform/drawing/Image.h"

namespace page {

// Applies a value (masked) to the selection. While it is the last command
// of the stack a slider drag changes it in place (ReplaceValue).
class SComSetProp : public SCom {
 public:
  SComSetProp(SDoc* doc, const PropVal& value);
  int Do() override;
  int Redo() override;
  int Undo() override;
  virtual void ClearSaved();
  // Undo, take a copy of the new value, Redo. A value that would pass what
  // a page holds is not taken (kResultPastFarthestPlace; the last stays).
  int ReplaceValue(const PropVal& value);
  const PropVal& Value() const { return *value_; }
  // Equal values leave the stored records, and a 3D shape's camera (kept
  // in its scene), as they were.
  bool ChangesPage() const override { return changed_; }

 protected:
  std::unique_ptr<PropVal> value_;
  std::vector<std::unique_ptr<PropVal>> saved_;
  // Values can move the box (a wider line widens its margin): the
  // placements from before are kept too.
  std::vector<std::unique_ptr<PropVal>> savedPlacements_;
  // And the 3D shapes' cameras, which the values give back only roughly.
  std::vector<std::unique_ptr<SCameraState>> savedCameras_;

  // Puts the kept camera of the object at the index back.
  void RestoreCamera(std::size_t index);
  // The stored records of the objects the value goes to (the selection).
  virtual std::vector<std::string> AffectedRecords() const;
  // Whether the camera of an object the value goes to differs, bit for
  // bit, from the kept one (the object `measuredId_` alone when not -1).
  bool CameraMoved() const;
  int measuredId_ = -1;

 private:
  std::vector<std::string> recordsBefore_;  // AffectedRecords before Do
  bool changed_ = true;
};

// Applies a value in full to one object (the size and position dialog).
class SComSetPropObj : public SComSetProp {
 public:
  SComSetPropObj(SDoc* doc, const PropVal& value, int id) : SComSetProp(doc, value), id_(id) { measuredId_ = id; }
  int Redo() override;
  // Gives the object its own values back, selected or not.
  int Undo() override;

 protected:
  std::vector<std::string> AffectedRecords() const override;

 private:
  int id_;
};

// Applies a value to the page's defaults (nothing selected).
class SComSetPropBar : public SComSetProp {
 public:
  using SComSetProp::SComSetProp;
  int Do() override;
  int Redo() override;
  int Undo() override;
  // The values for new shapes are the program's, not the page file's.
  bool ChangesPage() const override { return false; }

 private:
  std::unique_ptr<PropVal> old_;
};

// A shape's own data changed outside the stack (its edit dialog, the
// points of a free-hand line): Do only compares the two states, Redo and
// Undo put the shape's state after and before back.
class SComChangeSpProp : public SCom {
 public:
  SComChangeSpProp(SDoc* doc, int id, std::unique_ptr<SFIGSpProp> before, std::unique_ptr<SFIGSpProp> after)
      : SCom(doc), id_(id), before_(std::move(before)), after_(std::move(after)) {}
  int Do() override;
  int Redo() override;
  int Undo() override;
  // A dialog closed with Cancel leaves the two states the same.
  bool ChangesPage() const override { return changed_; }

 private:
  int id_;
  std::unique_ptr<SFIGSpProp> before_;
  std::unique_ptr<SFIGSpProp> after_;
  bool changed_ = true;
};

// Gives an object a picture shape of the rendered picture in place of its
// own shape, unturned and without effects. The command owns whichever
// shape is out of the object.
class SComChangeToPic : public SCom {
 public:
  SComChangeToPic(SDoc* doc, int id, std::unique_ptr<platform::Image> picture)
      : SCom(doc), id_(id), picture_(std::move(picture)) {}
  int Do() override;
  int Redo() override;
  int Undo() override;

 private:
  int id_;
  std::unique_ptr<platform::Image> picture_;
  std::unique_ptr<SFig> outShape_;
  PropSCVal oldPlacement_;
  PropSCVal newPlacement_;
  Prop2DVal old2D_;
};

// What the renderer's conversion to pictures makes, run as undoable
// commands of the open group: each converted object through
// SComChangeToPic; a composed picture through SComInpFukidashi (into the
// selection's container, at the place a new group would take), then the
// composed objects are deleted (SComCut).
class SComPictureSink : public SPictureSink {
 public:
  int ChangeToPicture(SDoc& doc, int objectId, std::unique_ptr<platform::Image> image) override;
  int InsertComposite(SDoc& doc, const std::string& pngPath, SPoint centre, SPoint size) override;
};

}  // namespace page
