#include "page/SComFigure.h"

#include <cstdio>

#include "page/PageMembers.h"
#include "page/PnFile.h"
#include "page/ResultCodes.h"
#include "page/StoredBytes.h"

namespace page {
namespace {

// What the page file keeps of the object, or with id -1 of every selected
// object, one after the other.
std::optional<std::string> StoredTargets(const SDoc& doc, int id) {
  std::string all;
  for (const auto& object : doc.Objects()) {
    if (id >= 0 ? object->id != id : !object->IsSelected()) continue;
    std::optional<std::string> bytes = StoredBytesOf(*object);
    if (!bytes) return std::nullopt;
    all += std::to_string(object->id) + "\n" + *bytes;
  }
  return all;
}

// Unless both are known and equal, the page counts as changed.
bool Differ(const std::optional<std::string>& before, const std::optional<std::string>& after) {
  return !before || !after || *before != *after;
}

// Whether two files hold the same bytes; false when either cannot be read.
bool SameFiles(const std::string& a, const std::string& b) {
  try {
    return ReadMemberFile(a) == ReadMemberFile(b);
  } catch (const PnFileError&) {
    return false;
  }
}

void RemoveFile(std::string& path) {
  if (!path.empty()) std::remove(path.c_str());
  path.clear();
}

}  // namespace

int SComChangeAnim::Do() {
  // The drag already happened: Do only measures it.
  if (storedBefore_) {
    const SObj* object = Doc().FindObjectById(id_);
    changed_ = object == nullptr || Differ(storedBefore_, StoredBytesOf(*object));
    storedBefore_.reset();
  }
  return 0;
}

int SComChangeAnim::Redo() {
  // The figure's part is read once, as the pose drag does before it
  // changes a state.
  Doc().SaveAnimStateOf(id_, part_);
  return Doc().RestoreAnimStateOf(id_, *after_);
}

int SComChangeAnim::Undo() { return Doc().RestoreAnimStateOf(id_, *before_); }

int SComApplyAnim::Do() {
  const std::optional<std::string> before = StoredTargets(Doc(), id_);
  const int rc = Redo();
  if (rc >= 0) changed_ = Differ(before, StoredTargets(Doc(), id_));
  return rc;
}

int SComApplyAnim::Redo() {
  saved_.clear();
  return Doc().ApplyAnimationFile(path_, id_, part_, saved_);
}

int SComApplyAnim::Undo() { return Doc().RestoreAnimations(id_, part_, saved_); }

SComApplyTool::~SComApplyTool() { DeleteSavedFiles(); }

void SComApplyTool::DeleteSavedFiles() {
  for (std::string& file : savedFiles_) RemoveFile(file);
  savedFiles_.clear();
}

int SComApplyTool::Do() {
  const std::optional<std::string> before = StoredTargets(Doc(), id_);
  const int rc = Redo();
  if (rc >= 0) changed_ = Differ(before, StoredTargets(Doc(), id_));
  return rc;
}

int SComApplyTool::Redo() {
  DeleteSavedFiles();
  return Doc().ApplyLibraryFile(path_, id_, part_, savedFiles_);
}

int SComApplyTool::Undo() { return Doc().RestoreLibraryFiles(id_, part_, savedFiles_); }

SComChangeCol::~SComChangeCol() { DeleteCopies(); }

void SComChangeCol::DeleteCopies() {
  RemoveFile(before_);
  RemoveFile(after_);
}

int SComChangeCol::Swap() {
  const int previous = Doc().SetObjectPartColor(id_, objectIndex_, face_, colour_);
  if (previous < 0) return previous;
  colour_ = static_cast<platform::COLORREF>(previous);
  return 0;
}

int SComChangeCol::Do() {
  copies_ = Doc().SaveSceneCopyOf(id_, before_) >= 0;
  const platform::COLORREF wanted = colour_;
  const int rc = Swap();
  if (rc < 0 || !copies_) {
    DeleteCopies();
    copies_ = false;
    // A stand-in keeps the colour exactly as it was given.
    if (rc >= 0) changed_ = colour_ != wanted;
    return rc;
  }
  if (const int copied = Doc().SaveSceneCopyOf(id_, after_); copied < 0) {
    // Without the copy after, the paint could not be redone exactly.
    Doc().PutBackSceneCopyOf(id_, before_);
    DeleteCopies();
    return copied;
  }
  changed_ = !SameFiles(before_, after_);
  if (!changed_) DeleteCopies();
  return 0;
}

int SComChangeCol::PutBack(const std::string& copy) {
  if (!changed_) return 0;
  const int rc = Doc().PutBackSceneCopyOf(id_, copy);
  return rc < 0 ? rc : 0;
}

int SComChangeCol::Redo() { return copies_ ? PutBack(after_) : Swap(); }

int SComChangeCol::Undo() { return copies_ ? PutBack(before_) : Swap(); }

}  // namespace page
