#pragma once
// What the code under test left in a temporary folder: everything in it,
// folders and files at any depth, but for the program's own folders
// themselves (platform::OwnTempFolder, which live as long as their process)
// and the mark each holds from its making.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/TempFiles.h"

namespace testsupport {

inline std::vector<std::string> LeftBehind(const std::string& folder) {
  std::vector<std::string> left;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::filesystem::path& path = it->path();
    if (platform::IsOwnTempFolder(path.string())) continue;
    if (path.filename() == platform::kOwnFolderMark && platform::IsOwnTempFolder(path.parent_path().string()))
      continue;
    left.push_back(path.string());
  }
  return left;
}

}  // namespace testsupport
