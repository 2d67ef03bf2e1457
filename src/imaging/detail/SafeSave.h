#pragma once
// Writing a whole file so that a failure never leaves a half file in place
// of a good one: the content goes to a temporary in the target's folder
// (platform::SaveFileSafely), which replaces the target only when it is
// complete.
#include <functional>
#include <string>

#include "platform/files/File.h"
#include "platform/files/TempFiles.h"

namespace imaging::detail {

using platform::File;
using platform::FileError;

enum class SaveOutcome {
  kSaved,
  kCannotCreate,  // no temporary file could be made in the target's folder, but for a full disk
  kFailed,        // writing, flushing or the final rename failed, or the disk was full
  kStopped,       // the writer gave up on its own (cancelled, bad input)
  kRefused,       // the target was left alone before writing (`refusal` says why)
};

struct SaveResult {
  SaveOutcome outcome = SaveOutcome::kSaved;
  int errorNumber = 0;  // the system's error number for kCannotCreate and kFailed
  platform::SaveRefusal refusal = platform::SaveRefusal::kNone;  // for kRefused
  bool Saved() const { return outcome == SaveOutcome::kSaved; }
};

// The result code (ImagingResult.h, the same numbers as the package's and
// the page's) of a refused save: kResultRefusedLink, kResultChangedOnDisk,
// or kResultCannotOpen for a name that is no regular file; 0 for none.
int CodeOfRefusal(platform::SaveRefusal refusal);

// `write` gets a file open for writing on the temporary. It answers true
// when the content is complete, false to stop; a FileError it throws is
// caught and reported as kFailed. After any outcome but kSaved the target
// is as it was before. `options` as for platform::SaveFileSafely (its
// `refusal` is answered in the result).
SaveResult SaveThroughFile(const std::string& target, const std::function<bool(File&)>& write,
                           const platform::SaveOptions& options = {});

}  // namespace imaging::detail
