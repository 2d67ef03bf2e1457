#include "imaging/detail/SafeSave.h"

#include <cerrno>

#include "imaging/ImagingResult.h"
#include "platform/files/TempFiles.h"

namespace imaging::detail {
namespace {

bool IsFullDiskError(int errorNumber) { return errorNumber == ENOSPC || errorNumber == EDQUOT; }

}  // namespace

int CodeOfRefusal(platform::SaveRefusal refusal) {
  switch (refusal) {
    case platform::SaveRefusal::kNone: return kResultOk;
    case platform::SaveRefusal::kForeignLink: return kResultRefusedLink;
    case platform::SaveRefusal::kChangedOnDisk: return kResultChangedOnDisk;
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
  int writeError = 0;
  errno = 0;
  const bool saved = platform::SaveFileSafely(target, [&](platform::SaveTemporary& temporary) {
    wrote = true;
    try {
      File file;
      file.OpenDescriptor(temporary.Descriptor(), temporary.Path());
      if (!write(file)) {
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
  // A disk that can make no new file (no inode left, a quota reached) is
  // full as surely as one with no room for bytes.
  if (!wrote) return {IsFullDiskError(lastError) ? SaveOutcome::kFailed : SaveOutcome::kCannotCreate, lastError};
  if (stopped) return {SaveOutcome::kStopped, 0};
  return {SaveOutcome::kFailed, writeError != 0 ? writeError : lastError};
}

}  // namespace imaging::detail
