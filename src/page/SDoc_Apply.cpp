// Pose, animation and library files applied to the 3D figures of the
// selection, and the page's animation frames.
#include <algorithm>

#include "page/FigureFacade.h"
#include "page/PnFatal.h"
#include "page/PnGlobal.h"
#include "page/ResultCodes.h"
#include "page/SDoc_Internal.h"

namespace page {
namespace {

// An id that finds no object is fatal here; each caller passes its own number so that the call
// sites can be told apart.
SObj& ObjectOrFatal(SObj* object, int line) {
  PN_FATAL_IF(object == nullptr, "SDocApply", line);
  return *object;
}

// Without a figures facade, nothing can be applied and the answer is kResultCannotApply.
int ApplyAnimTo(SObj& object, const std::string& path, int figure, std::unique_ptr<SAnimStates>& saved) {
  FigureFacade* figures = PnGlobal::Get().figures;
  return figures ? figures->ApplyAnimationFile(object, path, figure, saved) : kResultCannotApply;
}

int Outcome(bool any) { return any ? 1 : kResultCannotApply; }

// Whether a failed apply says something about the file itself (damaged,
// missing, no room to unpack it) rather than about the figure.
bool IsFileFailure(int code) {
  return code == kResultDamaged || code == kResultCannotOpen || code == kResultDiskFull;
}

// A file applied to each selected object: 1 when any took it. A file that
// cannot be read fits no figure: then its failure is the answer, else -6.
class SelectionOutcome {
 public:
  // any_ turns true on the first non-negative result and stays true; fileFailure_ keeps the last
  // file failure noted.
  void Note(int rc) {
    any_ = any_ || rc >= 0;
    if (IsFileFailure(rc)) fileFailure_ = rc;
  }
  // Example: two selected objects answering kResultDamaged, then kResultCannotOpen. Neither took
  // the file, so the answer is kResultCannotOpen. If either had succeeded, the answer would be 1.
  int Result() const { return !any_ && fileFailure_ != 0 ? fileFailure_ : Outcome(any_); }

 private:
  bool any_ = false;
  int fileFailure_ = 0;
};

}  // namespace

int SDoc::ApplyAnimationFile(const std::string& path, int id, int figure,
                             std::vector<std::unique_ptr<SAnimStates>>& saved) {
  // With a figure number, only the object with that id is used; a failure that is not about the
  // file becomes kResultCannotApply, and on success the one saved state is appended.
  if (figure >= 0) {
    SObj& object = ObjectOrFatal(FindObjectById(id), 48);
    std::unique_ptr<SAnimStates> states;
    if (const int rc = ApplyAnimTo(object, path, figure, states); rc < 0)
      return IsFileFailure(rc) ? rc : kResultCannotApply;
    saved.push_back(std::move(states));
    return 1;
  }
  SelectionOutcome outcome;
  for (const auto& object : objects_) {
    if (!object->IsSelected()) continue;
    std::unique_ptr<SAnimStates> states;
    const int rc = ApplyAnimTo(*object, path, -1, states);
    outcome.Note(rc);
    // One entry per selected object, null where the apply failed, so that RestoreAnimations can
    // pair entries with selected objects by position; the selection must be the same when it runs.
    saved.push_back(rc >= 0 ? std::move(states) : nullptr);
  }
  return outcome.Result();
}

int SDoc::RestoreAnimations(int id, int figure, const std::vector<std::unique_ptr<SAnimStates>>& saved) {
  FigureFacade* figures = PnGlobal::Get().figures;
  if (figure >= 0) {
    SObj& object = ObjectOrFatal(FindObjectById(id), 93);
    if (saved.empty() || !saved.front() || figures == nullptr) return kResultCannotApply;
    // Only the first saved entry is used on this single-figure path.
    return Outcome(figures->RestoreAnimations(object, figure, *saved.front()) >= 0);
  }
  bool any = false;
  std::size_t j = 0;
  for (const auto& object : objects_) {
    if (!object->IsSelected()) continue;
    // j counts selected objects to match saved's order. The call comes before "|| any" so that
    // every object is restored even after one has succeeded.
    if (j < saved.size() && saved[j] && figures != nullptr)
      any = figures->RestoreAnimations(*object, -1, *saved[j]) >= 0 || any;
    ++j;
  }
  return Outcome(any);
}

std::unique_ptr<SAnimStates> SDoc::SaveAnimStateOf(int id, int figure) {
  SObj& object = ObjectOrFatal(FindObjectById(id), 116);
  FigureFacade* figures = PnGlobal::Get().figures;
  return figures ? figures->SaveAnimState(object, figure) : nullptr;
}

int SDoc::RestoreAnimStateOf(int id, const SAnimStates& states) {
  SObj& object = ObjectOrFatal(FindObjectById(id), 130);
  FigureFacade* figures = PnGlobal::Get().figures;
  return figures ? figures->RestoreAnimState(object, states) : kResultCannotApply;
}

int SDoc::ApplyLibraryFile(const std::string& path, int id, int figure, std::vector<std::string>& replaced) {
  if (figure >= 0) {
    SObj& object = ObjectOrFatal(FindObjectById(id), 150);
    std::string saved;
    if (const int rc = object.ApplyLibraryFile(path, figure, saved); rc < 0)
      return IsFileFailure(rc) ? rc : kResultCannotApply;
    replaced.push_back(std::move(saved));
    return 1;
  }
  SelectionOutcome outcome;
  for (const auto& object : objects_) {
    if (!object->IsSelected()) continue;
    std::string saved;
    const int rc = object->ApplyLibraryFile(path, -1, saved);
    outcome.Note(rc);
    // An empty string marks a failed apply, and RestoreLibraryFiles skips those entries.
    replaced.push_back(rc >= 0 ? std::move(saved) : std::string());
  }
  return outcome.Result();
}

int SDoc::RestoreLibraryFiles(int id, int figure, const std::vector<std::string>& replaced) {
  if (figure >= 0) {
    SObj& object = ObjectOrFatal(FindObjectById(id), 170);
    if (replaced.empty() || replaced.front().empty()) return kResultCannotApply;
    return Outcome(object.RestoreLibraryFiles(replaced.front(), figure) >= 0);
  }
  bool any = false;
  std::size_t j = 0;
  for (const auto& object : objects_) {
    if (!object->IsSelected()) continue;
    // As with animations, entries are paired with selected objects by position, and each one is
    // tried even after an earlier success.
    if (j < replaced.size() && !replaced[j].empty()) any = object->RestoreLibraryFiles(replaced[j], -1) >= 0 || any;
    ++j;
  }
  return Outcome(any);
}

int SDoc::SaveSceneCopyOf(int id, std::string& path) const {
  const SObj& object = ObjectOrFatal(FindObjectById(id), 188);
  // An object without a shape answers kResultCannotApply, which SComChangeCol's Do takes as having
  // no scene copies.
  return object.fig ? object.fig->SaveSceneCopy(path) : kResultCannotApply;
}

int SDoc::PutBackSceneCopyOf(int id, const std::string& path) {
  SObj& object = ObjectOrFatal(FindObjectById(id), 194);
  return object.fig ? object.fig->PutBackSceneCopy(path) : kResultCannotApply;
}

int SDoc::GetAnimFrameCount() const {
  // The longest animation decides; a page without one has one frame, so
  // the animated export can tell that there is nothing to animate.
  int frames = 1;
  // Hidden objects are ignored. For example, visible animations of 12 and 30 frames give 30, and
  // visible objects with 0 frames leave the count at 1.
  for (const auto& object : objects_)
    if ((object->flags & kObjHidden) == 0) frames = std::max(frames, object->GetAnimFrameCount());
  return frames;
}

void SDoc::SetAnimFrame(int frame) {
  // Hidden objects are not moved to the new frame.
  for (const auto& object : objects_)
    if ((object->flags & kObjHidden) == 0) object->SetAnimFrame(frame);
}

}  // namespace page
