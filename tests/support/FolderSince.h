#pragma once
// A save that must find the page's folder still the one it was read from.
#include <string>

#include "platform/files/TempFiles.h"

namespace testsupport {

struct FolderSinceSave {
  bool saved = false;
  platform::SaveRefusal refusal = platform::SaveRefusal::kNone;
};

inline FolderSinceSave SaveIntoFolderSince(const std::string& page, const platform::FolderStamp& since) {
  FolderSinceSave out;
  platform::SaveOptions options;
  options.folderSince = since;
  options.refusal = &out.refusal;
  out.saved = platform::WriteFileSafely(page, "this page", nullptr, options);
  return out;
}

}  // namespace testsupport
