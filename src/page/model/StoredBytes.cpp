/*
 * Writes one object as the page reader stores it into a fresh temporary folder and returns its
 * record followed by every member file the write put beside it, as one string for comparing
 * objects byte for byte. Members come sorted by name, each after a newline, its name and a
 * newline, so folder listing order never changes the result. A stream or filesystem failure gives
 * nothing, and the folder is removed in every case.
 */
#include "page/model/StoredBytes.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "imaging/archive/SArchiver.h"
#include "page/base/AppPrefs.h"
#include "page/model/PnGlobal.h"
#include "page/model/SObj.h"
#include "page/stored/PageMembers.h"
#include "page/stored/PnFile.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"

namespace page {
namespace {

// Scenes written undeflated while this lives: deflating them only to
// compare them would take four times as long.
class StoredScenes {
 public:
  // Without prefs nothing is switched off, and the destructor has nothing to put back.
  StoredScenes() : prefs_(PnGlobal::Get().prefs.get()) {
    if (prefs_ == nullptr) return;
    kept_ = prefs_->mZ4Compress;
    prefs_->mZ4Compress = 0;
  }
  // Restores the compression setting saved at construction, on a normal exit or an exception
  // alike.
  ~StoredScenes() {
    if (prefs_ != nullptr) prefs_->mZ4Compress = kept_;
  }
  // Not copyable: a copy would restore the saved setting a second time.
  StoredScenes(const StoredScenes&) = delete;
  StoredScenes& operator=(const StoredScenes&) = delete;

 private:
  AppPrefs* prefs_;
  int kept_ = 0;
};

}  // namespace

std::optional<std::string> StoredBytesOf(const SObj& object) {
  std::string folder;
  if (!platform::MakeTempFolder("PNS", folder)) return std::nullopt;
  std::optional<std::string> bytes;
  try {
    const StoredScenes stored;
    const std::string record = platform::JoinPath(folder, "record.bin");
    {
      // The inner scope ends the stream before the record is read back; Close flushes the buffer
      // and reports write errors as PnFileError.
      PnFile out(record, PnFile::Mode::kCreateWrite);
      object.Write(out);
      out.Close();
    }
    std::string all = ReadMemberFile(record);
    std::vector<std::string> members;
    // Any file other than the record is a member the object's write placed in the record's folder.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename() != "record.bin") members.push_back(entry.path().filename().string());
    std::sort(members.begin(), members.end());
    for (const std::string& name : members)
      all += "\n" + name + "\n" + ReadMemberFile(platform::JoinPath(folder, name));
    bytes = std::move(all);
  } catch (const PnFileError&) {
    bytes.reset();
  } catch (const std::filesystem::filesystem_error&) {
    bytes.reset();
  }
  // Reached after success and after either caught error, so no temporary files stay behind.
  imaging::ArcRemoveFolderFiles(folder);
  return bytes;
}

}  // namespace page
