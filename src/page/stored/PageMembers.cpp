/*
 * Builds the member file names from an object id, recognises scene member names, and finds and
 * reads member files.
 */
#include "page/stored/PageMembers.h"

#include "page/stored/PnFile.h"
#include "platform/files/Paths.h"

namespace page {

std::string PictureMemberName(int objectId, bool jpeg) {
  // For example, id 12 with jpeg set gives "image12_.JPG".
  return "image" + std::to_string(objectId) + (jpeg ? "_.JPG" : "_.PNG");
}

std::string SceneMemberName(int objectId) { return "data" + std::to_string(objectId) + "_.Z4T"; }

bool IsSceneMemberName(std::string_view name) {
  constexpr std::string_view kHead = "data", kTail = "_.Z4T";
  // A name must be longer than head and tail together, so "data_.Z4T", with nothing between them,
  // is not a scene member.
  if (name.size() <= kHead.size() + kTail.size()) return false;
  return platform::SameNameNoCase(std::string(name.substr(0, kHead.size())), std::string(kHead)) &&
         platform::SameNameNoCase(std::string(name.substr(name.size() - kTail.size())), std::string(kTail));
}

std::optional<std::string> FindPictureMember(const std::string& folder, int objectId, bool& jpeg) {
  // The PNG name is tried first, so when both files exist the PNG one wins.
  for (const bool asJpeg : {false, true}) {
    const std::string path = platform::JoinPath(folder, PictureMemberName(objectId, asJpeg));
    if (platform::IsRegularFile(path)) {
      jpeg = asJpeg;
      return path;
    }
  }
  // Reset so that a caller's earlier value does not survive a miss.
  jpeg = false;
  return std::nullopt;
}

std::string ReadMemberFile(const std::string& path) {
  // A file that cannot be opened or read throws from the constructor here.
  PnFile in(path, PnFile::Mode::kRead);
  std::string bytes;
  in.ReadAllText(bytes);
  return bytes;
}

}  // namespace page
