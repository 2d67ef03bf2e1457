#include "imaging/detail/SafeSave.h"

#include <cerrno>

#include "imaging/ImagingResult.h"
#include "platform/files/TempFiles.h"

namespace imaging::detail {

int CodeOfRefusal(platform::SaveRefusal refusal) {
  switch (refusal) {
    case platform::SaveRefusal::kNone: return kResultOk;
    case platform::SaveRefusal::kForeignLink: return kResultRefusedLink;
    case platform::SaveRefusal::kChangedOnDisk: return kResultChangedOnDisk;
    case platform::SaveRefusal::kNameNotTaken: return kResultNameNotTaken;
    case platform::SaveRefusal::kNotAFile: break;
  }
  return kResultCannotOpen;
}

SaveResult SaveThroughFile(const std::string& target, const std::function<bool(File&)>& write,
                           const platform::SaveOptions& options) {
  platform::SaveRefusal refusal = platform::SaveRefusal::kNone;
  platform::SaveOptions asked = options;
  asked.refusal = &refusal;
  bool wrote = false;
  bool stopped = false;
  const bool saved = platform::SaveFileSafely(target, [&](platform::SaveTemporary& temporary) {
    wrote = true;
    try {
      File file;
      file.OpenTemporary(temporary);
      errno = 0;
      if (!write(file)) {
        // A writer that met a full disk, or no memory, stopped for it.
        stopped = !platform::IsFullDiskError(errno) && errno != ENOMEM;
        return false;
      }
      file.Close();
      return true;
    } catch (const FileError& e) {
      errno = e.ErrorNumber();
      return false;
    }
  }, nullptr, asked);
  if (options.refusal != nullptr) *options.refusal = refusal;
  if (saved) return {};
  // The save's errno is what made it fail, wherever it did.
  const int failure = errno != 0 ? errno : EIO;
  if (refusal != platform::SaveRefusal::kNone) return {SaveOutcome::kRefused, failure, refusal};
  // A disk that can make no new file (no inode left, a quota reached) is
  // full as surely as one with no room for bytes.
  if (platform::IsFullDiskError(failure)) return {SaveOutcome::kDiskFull, failure};
  if (failure == ENOMEM) return {SaveOutcome::kNoMemory, failure};
  if (!wrote) return {SaveOutcome::kCannotCreate, failure};
  if (stopped) return {SaveOutcome::kStopped, 0};
  return {SaveOutcome::kFailed, failure};
}

int ImageCodeOf(const SaveResult& result, int stoppedCode) {
  switch (result.outcome) {
    case SaveOutcome::kSaved: return kResultOk;
    case SaveOutcome::kDiskFull: return kResultDiskFull;
    case SaveOutcome::kNoMemory: return kResultNoMemory;
    case SaveOutcome::kRefused: return CodeOfRefusal(result.refusal);
    case SaveOutcome::kStopped: return stoppedCode;
    case SaveOutcome::kCannotCreate:
    case SaveOutcome::kFailed: break;
  }
  return kResultCannotWrite;
}

}  // namespace imaging::detail
