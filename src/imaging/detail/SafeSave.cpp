#include "imaging/detail/SafeSave.h"

#include <cerrno>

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

SaveResult SaveThrough(const std::string& target, const std::function<bool(const WorkFolder&, File&)>& write,
                       const platform::SaveOptions& options, bool withWork) {
  platform::SaveRefusal refusal = platform::SaveRefusal::kNone;
  platform::SaveOptions asked = options;
  asked.refusal = &refusal;
  bool wrote = false;
  bool stopped = false;
  bool noWork = false;
  int writeError = 0;
  errno = 0;
  const bool saved = platform::SaveFileSafely(target, [&](platform::SaveTemporary& temporary) {
    OwnWorkFolder own;
    WorkFolder work;
    if (withWork) {
      work = {temporary.MakeWorkFolder(), platform::FolderOf(target)};
      if (work.path.empty() && ArcCreateTempFolder(own.path) == kArcOk) work = {own.path, platform::FolderOf(own.path)};
      if (work.path.empty()) {
        noWork = true;
        return false;
      }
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
  if (!wrote || noWork) return {SaveOutcome::kCannotCreate, lastError};
  if (stopped) return {SaveOutcome::kStopped, 0};
  return {SaveOutcome::kFailed, writeError != 0 ? writeError : lastError};
}

}  // namespace

SaveResult SaveThroughFile(const std::string& target, const std::function<bool(File&)>& write,
                           const platform::SaveOptions& options) {
  return SaveThrough(target, [&write](const WorkFolder&, File& file) { return write(file); }, options, false);
}

SaveResult SaveThroughWorkFolder(const std::string& target,
                                 const std::function<bool(const WorkFolder& work, File&)>& write,
                                 const platform::SaveOptions& options) {
  return SaveThrough(target, write, options, true);
}

}  // namespace imaging::detail
