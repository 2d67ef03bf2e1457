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
  // The disk had no room (platform::IsFullDiskError): for the temporary,
  // for its bytes, or for its flush. The message names the folder.
  kDiskFull,
  // The memory room had none for the bytes of a file kept in memory (a
  // tmpfs, platform::SaveTemporary::GrowTo), or for the writer's own work
  // (ENOMEM): "not enough memory", never a full disk.
  kNoMemory,
  kFailed,   // writing, flushing or the final rename failed otherwise
  kStopped,  // the writer gave up on its own (cancelled, bad input)
  kRefused,  // the target was left alone (`refusal` says why)
};

struct SaveResult {
  SaveOutcome outcome = SaveOutcome::kSaved;
  int errorNumber = 0;  // the system's error number for kCannotCreate, kDiskFull, kNoMemory and kFailed
  platform::SaveRefusal refusal = platform::SaveRefusal::kNone;  // for kRefused
  bool Saved() const { return outcome == SaveOutcome::kSaved; }
};

// The result code (ImagingResult.h, the same numbers as the package's and
// the page's) of a refused save: kResultRefusedLink, kResultChangedOnDisk,
// kResultNameNotTaken, or kResultCannotOpen for a name that is no regular
// file; 0 for none.
int CodeOfRefusal(platform::SaveRefusal refusal);

// `write` gets a file open for writing on the temporary. It answers true
// when the content is complete, false to stop; a FileError it throws is
// caught and reported as kFailed, or kDiskFull, as is a stop for which the
// system refused room (the writer leaves the system's errno). After any
// outcome but kSaved the target is as it was before. `options` as for
// platform::SaveFileSafely (its `refusal` is answered in the result).
// Every file the program writes whole through a temporary goes here: a
// full disk is said alike for every format.
SaveResult SaveThroughFile(const std::string& target, const std::function<bool(File&)>& write,
                           const platform::SaveOptions& options = {});

// The image files' result code of a save: kResultDiskFull for a full disk,
// kResultNoMemory where memory had no room, the refusal's code, `stoppedCode` (the writer's own) when the writer
// stopped, else kResultCannotWrite.
int ImageCodeOf(const SaveResult& result, int stoppedCode);

}  // namespace imaging::detail
