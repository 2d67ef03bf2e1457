#include "imaging/detail/SafeSave.h"

#include <cerrno>
#include <cstdint>
#include <vector>

#include "imaging/ImagingResult.h"
#include "imaging/archive/SArchiver.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"

namespace imaging::detail {

int CodeOfRefusal(platform::SaveRefusal refusal) {
  switch (refusal) {
    case platform::SaveRefusal::kNone: return kResultOk;
    case platform::SaveRefusal::kForeignLink: return kResultRefusedLink;
    case platform::SaveRefusal::kChangedOnDisk: return kResultChangedOnDisk;
    case platform::SaveRefusal::kNotAFile: break;
  }
  return kResultCannotOpen;
}

namespace {

// A folder of the process's own that goes with what it holds.
class OwnWorkFolder {
 public:
  ~OwnWorkFolder() {
    if (!path.empty()) ArcRemoveFolderFiles(path);
  }
  std::string path;
};

// Why no work folder was had.
enum class NoWork { kNone, kCannotMake, kNoRoom };

// A new folder for a save's pieces in the first place with room for
// `needed` bytes.
NoWork MakeWorkFolder(const std::string& target, std::int64_t needed, OwnWorkFolder& own, WorkFolder& work,
                      std::string* fullPlace) {
  const std::vector<platform::PiecesPlace> places = platform::OwnPiecesPlaces(target, needed);
  if (places.empty()) return NoWork::kCannotMake;
  for (const platform::PiecesPlace& place : places) {
    if (place.room < needed) continue;
    own.path = place.folder;
    if (ArcCreateTempFolder(own.path) != kArcOk) {
      own.path.clear();
      return NoWork::kCannotMake;
    }
    work = {own.path, place.place};
    return NoWork::kNone;
  }
  if (fullPlace != nullptr) *fullPlace = places.front().place;
  errno = ENOSPC;
  return NoWork::kNoRoom;
}

SaveResult SaveThrough(const std::string& target, const std::function<bool(const WorkFolder&, File&)>& write,
                       const platform::SaveOptions& options, bool withWork, std::string* fullPlace) {
  platform::SaveRefusal refusal = platform::SaveRefusal::kNone;
  platform::SaveOptions asked = options;
  asked.refusal = &refusal;
  bool wrote = false;
  bool stopped = false;
  NoWork noWork = NoWork::kNone;
  int writeError = 0;
  errno = 0;
  const bool saved = platform::SaveFileSafely(target, [&](platform::SaveTemporary& temporary) {
    OwnWorkFolder own;
    WorkFolder work;
    if (withWork) {
      noWork = MakeWorkFolder(target, temporary.ReplacedBytes(), own, work, fullPlace);
      if (noWork != NoWork::kNone) return false;
    }
    wrote = true;
    try {
      File file;
      file.OpenDescriptor(temporary.Descriptor(), temporary.Path());
      if (!write(work, file)) {
        stopped = true;
        return false;
      }
      file.Close();
      return true;
    } catch (const FileError& e) {
      writeError = e.ErrorNumber();
      return false;
    }
  }, nullptr, asked);
  if (options.refusal != nullptr) *options.refusal = refusal;
  if (saved) return {};
  const int lastError = errno != 0 ? errno : EIO;
  if (refusal != platform::SaveRefusal::kNone) return {SaveOutcome::kRefused, lastError, refusal};
  if (noWork == NoWork::kNoRoom) return {SaveOutcome::kFailed, ENOSPC};
  if (!wrote || noWork != NoWork::kNone) return {SaveOutcome::kCannotCreate, lastError};
  if (stopped) return {SaveOutcome::kStopped, 0};
  return {SaveOutcome::kFailed, writeError != 0 ? writeError : lastError};
}

}  // namespace

SaveResult SaveThroughFile(const std::string& target, const std::function<bool(File&)>& write,
                           const platform::SaveOptions& options) {
  return SaveThrough(target, [&write](const WorkFolder&, File& file) { return write(file); }, options, false,
                     nullptr);
}

SaveResult SaveThroughWorkFolder(const std::string& target,
                                 const std::function<bool(const WorkFolder& work, File&)>& write,
                                 const platform::SaveOptions& options, std::string* fullPlace) {
  return SaveThrough(target, write, options, true, fullPlace);
}

}  // namespace imaging::detail
