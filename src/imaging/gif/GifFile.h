#pragma once
// Private to the GIF writers: writing the finished file.
#include <functional>
#include <string>

#include "imaging/detail/SafeSave.h"
#include "imaging/gif/GifWriter.h"

namespace imaging {

// Writes `path` through a temporary beside it (see SaveThroughFile) and
// answers 0 or a GIF code: kGifDiskFull for a full disk, -3 when no file
// can be made there, -6 when `write` stopped, kGifRefusedLink,
// kGifChangedOnDisk or kGifNameNotTaken for a name left alone or not
// taken, else the code of the system error.
inline int WriteGifFile(const std::string& path, const std::function<bool(platform::File&)>& write) {
  const detail::SaveResult result = detail::SaveThroughFile(path, write);
  switch (result.outcome) {
    case detail::SaveOutcome::kSaved:
      return kGifOk;
    case detail::SaveOutcome::kDiskFull:
      return kGifDiskFull;
    case detail::SaveOutcome::kNoMemory:
      return kGifNoMemory;
    case detail::SaveOutcome::kRefused:
      if (result.refusal == platform::SaveRefusal::kForeignLink) return kGifRefusedLink;
      if (result.refusal == platform::SaveRefusal::kChangedOnDisk) return kGifChangedOnDisk;
      if (result.refusal == platform::SaveRefusal::kNameNotTaken) return kGifNameNotTaken;
      return kGifCannotCreate;
    case detail::SaveOutcome::kCannotCreate:
      return kGifCannotCreate;
    case detail::SaveOutcome::kStopped:
      return kGifCancelled;
    case detail::SaveOutcome::kFailed:
      break;
  }
  const int code = GifErrorFromErrno(result.errorNumber);
  return code != kGifOk ? code : kGifFileError;
}

}  // namespace imaging
