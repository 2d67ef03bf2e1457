/*
 * Each insert command builds its objects from the file in Redo, adds them under new ids and hands
 * them to PlaceObjects, which may put them into the panel frame and leaves only them selected. Do
 * takes the selection and id snapshot once, before the first Redo. Undo reverses Redo: it puts
 * back the groups the frame dissolved, frees every created object by id, and restores nextId and
 * the snapshot. ReduceToSelection turns a command that added and removed nothing into a
 * selection-only step.
 */
#include "page/commands/SComInp.h"

#include <cstdio>

#include "imaging/Utilities.h"
#include "page/base/ResultCodes.h"
#include "page/commands/SComSelection.h"

namespace page {

// nextId is read here, when the command is built, and Undo always resets the page to this value.
SComInp::SComInp(SDoc* doc, std::string path, SPoint position, int frameId)
    : SCom(doc), path_(std::move(path)), savedNextId_(doc->nextId), position_(position), frameId_(frameId) {}

SComInp::~SComInp() { SDoc::DeleteObjects(removed_); }

// The snapshot is taken only here, so a later Redo keeps the selection state from before the first
// run.
int SComInp::Do() {
  savedIds_.clear();
  Doc().SaveIdState(savedIds_);
  return Redo();
}

int SComInp::Undo() {
  SDoc& doc = Doc();
  // Dissolved groups go back before the created objects are taken out and freed.
  doc.InsertObjects(removed_, false);
  removed_.clear();
  for (const int id : createdIds_) SDoc::DeleteObject(doc.RemoveObjectById(id));
  // Cleared so that a following Redo records only the ids it makes itself.
  createdIds_.clear();
  doc.nextId = savedNextId_;
  doc.RestoreIdState(savedIds_, true);
  return 0;
}

std::unique_ptr<SCom> SComInp::ReduceToSelection() {
  // Anything created, removed, or any id used up means a real page change. A page file with no
  // objects leaves all three untouched, so only the selection changed.
  if (!createdIds_.empty() || !removed_.empty() || Doc().nextId != savedNextId_) return nullptr;
  return SComSelection::Since(Doc(), savedIds_);
}

std::size_t SComInp::HeldBytes() const {
  return createdIds_.capacity() * sizeof(int) + savedIds_.capacity() * sizeof(SDatID) +
         removed_.capacity() * sizeof(SDatObj);
}

void SComInp::PlaceObjects(std::span<SObj* const> objects) {
  SDoc& doc = Doc();
  // Deselecting all leaves hidden objects selected (selected by kind): they
  // must not go into the frame with the new objects.
  doc.SelectOnly(nullptr);
  for (SObj* object : objects) object->SetSelected(true);
  // The frame is selected along with the new objects, so PutSelectionIntoFrame gets both. Groups
  // it leaves too small go into removed_.
  if (SObj* frame = frameId_ >= 0 ? doc.FindObjectById(frameId_) : nullptr) {
    frame->SetSelected(true);
    doc.PutSelectionIntoFrame(removed_, frame);
  }
  // Cleared again so the frame does not stay selected: at the end only the new objects are.
  doc.SelectOnly(nullptr);
  createdIds_.clear();
  for (SObj* object : objects) {
    object->SetSelected(true);
    createdIds_.push_back(object->id);
  }
}

void SComInp::PlaceObject(SObj* object) {
  SObj* const one[] = {object};
  PlaceObjects(one);
}

namespace {

// Adds a made object under a new id and places it.
int AddAndPlace(SDoc& doc, SComInp& command, std::unique_ptr<SObj> object, int result) {
  // No object: the maker's own negative code is passed on, or kResultNoMemory when the maker
  // reported no error.
  if (!object) return result < 0 ? result : kResultNoMemory;
  // The raw pointer is taken before the move, because AddObject takes ownership.
  SObj* added = object.get();
  if (const int id = doc.AddObject(std::move(object), -1, -1); id < 0) return id;
  command.PlaceObject(added);
  return 0;
}

}  // namespace

int SComInpPic::Redo() {
  int result = kResultOk;
  std::unique_ptr<SObj> object = SDoc::MakePictureObjectFromFile(path_, position_, result);
  return AddAndPlace(Doc(), *this, std::move(object), result);
}

int SComInp3D::Redo() {
  int result = kResultOk;
  std::unique_ptr<SObj> object = SDoc::MakeFigureObjectFromFile(path_, position_, result, false);
  return AddAndPlace(Doc(), *this, std::move(object), result);
}

int SComInpText::Redo() {
  int result = kResultOk;
  std::unique_ptr<SObj> object = SDoc::MakeTextObjectFromFile(path_, position_, Doc().GetPageWidth(), result);
  return AddAndPlace(Doc(), *this, std::move(object), result);
}

int SComInpPn::Redo() {
  std::vector<SObj*> objects;
  if (const int rc = Doc().InsertPageFile(path_, position_, objects); rc < 0) return rc;
  // An empty list still runs PlaceObjects, which clears the selection and leaves createdIds_
  // empty.
  PlaceObjects(objects);
  return 0;
}

SComInpPaste::~SComInpPaste() { DeleteTempPicture(path_); }

int SComInpPaste::Do() {
  // The clipboard picture is written to path_ first, and SComInpPic's Redo then reads it like any
  // picture file. If the save fails, nothing is added and no snapshot is taken.
  if (const int rc = SaveClipboardPictureToTemp(path_); rc < 0) return rc;
  return SComInpPic::Do();
}

SComInpFukidashi::~SComInpFukidashi() {
  // The file is deleted only when the command has a path.
  if (!path_.empty()) std::remove(path_.c_str());
}

int SComInpFukidashi::Redo() {
  SDoc& doc = Doc();
  // This insert skips PlaceObjects: the picture goes into the container at index_. A containerId_
  // of -1 looks up no container.
  const int id = doc.InsertPicture(path_, position_, size_, doc.FindObjectById(containerId_), index_);
  if (id < 0) return id;
  // assign replaces any earlier ids, so Undo removes exactly this one picture.
  createdIds_.assign(1, id);
  return 0;
}

int MakeInsertFileCommand(SDoc& doc, const std::string& path, SPoint position, int frameId,
                          std::unique_ptr<SCom>& command) {
  command.reset();
  std::string extension;
  imaging::PnUtilGetExtension(path, extension);
  if (extension == "txt")
    command = std::make_unique<SComInpText>(&doc, path, position, frameId);
  else if (extension == "bmp" || extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "gif")
    command = std::make_unique<SComInpPic>(&doc, path, position, frameId);
  else if (extension == "z4t" || extension == "z4h")
    command = std::make_unique<SComInp3D>(&doc, path, position, frameId);
  else if (extension == "z4g")
    command = std::make_unique<SComInpPn>(&doc, path, position, frameId);
  else
    return kResultUnsupportedType;
  // Any other extension reaches the final else, and `command` stays null from the reset above.
  return kResultOk;
}

}  // namespace page
