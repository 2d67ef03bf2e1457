// KxLibR: the ".Z4K" side file beside a saved scene: line i names the
// library file applied to the scene's top-level object i (empty for an
// object without one), in code page 932 with "\" separators, each line
// ended by CR LF; a name code page 932 cannot hold is written as its own
// bytes, and the reader keeps each line's bytes to find the file by them. Paths are stored from the library's data folder on (the
// part up to and including the folder's name is cut), so the file still
// fits when the library moves.
#include <string_view>

#include "facade/KxLibR.h"
#include "platform/files/File.h"
#include "platform/files/FolderWalk.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/text/Cp932.h"

namespace facade {

namespace {

// A side file lists a handful of paths; anything far larger is not one.
constexpr std::int64_t kLargestSideFile = std::int64_t{16} << 20;

}  // namespace

std::string KxLibR::MergedListPath(const std::string& scenePath) {
  const std::size_t slash = scenePath.find_last_of('/');
  const std::size_t dot = scenePath.find_last_of('.');
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return (hasExtension ? scenePath.substr(0, dot) : scenePath) + ".Z4K";
}

int KxLibR::ReadMergedListFile(const std::string& scenePath, std::vector<platform::StoredText>& out) {
  std::string bytes;
  try {
    platform::File file(MergedListPath(scenePath), platform::File::Mode::kRead);
    const std::int64_t length = file.GetLength();
    if (length < 0 || length > kLargestSideFile) return kFacadeOk;
    bytes.resize(static_cast<std::size_t>(length));
    bytes.resize(file.Read(bytes.data(), bytes.size()));
  } catch (const std::exception&) {
    // No side file: nothing was applied to the figure.
    return kFacadeOk;
  }
  std::string_view rest = bytes;
  for (std::size_t end; (end = rest.find("\r\n")) != std::string_view::npos; rest.remove_prefix(end + 2))
    out.push_back(platform::DecodeStoredText(rest.substr(0, end)));
  return kFacadeOk;
}

int KxLibR::WriteMergedListFile(const std::string& scenePath, const std::string& folderName) {
  if (mergedLibraryPaths_.empty()) return kFacadeOk;
  const std::string sidePath = MergedListPath(scenePath);
  std::string text;
  for (const std::string& entry : mergedLibraryPaths_) {
    std::string path = entry;
    if (const std::size_t at = folderName.empty() ? std::string::npos : path.find(folderName);
        at != std::string::npos)
      path.erase(0, at + folderName.size());
    // Names that code page 932 cannot hold go as their own bytes: the
    // reader finds the file by them.
    text += platform::PathToStoredBytes(path);
    text += "\r\n";
  }
  // The side file as it stands, found as the save finds it: the write
  // replaces only that file, in that folder.
  platform::FileInFolder found;
  platform::WalkResult walked;
  const bool located = platform::FindFileSafely(sidePath, found, walked);
  platform::SaveRefusal refusal = platform::SaveRefusal::kNone;
  platform::SaveOptions options;
  options.refusal = &refusal;
  if (located) {
    options.folderSince = platform::StampOfOpenFolder(found.folder.Get());
    if (found.exists)
      options.unchangedSince =
          platform::FileStamp{found.status.st_dev, found.status.st_ino, found.status.st_size, found.status.st_mtim,
                              found.status.st_uid};
  }
  if (!platform::WriteFileSafely(sidePath, text, nullptr, options)) {
    // A side file that no longer matches the scene is worse than none; but
    // only that one goes, through the folder held and while its name still
    // names it: a name the save left alone (another's link, a folder), or
    // whatever was put there since, is not ours to remove.
    if (located && refusal == platform::SaveRefusal::kNone) platform::RemoveFoundFile(found);
    return kFacadeCannotWrite;
  }
  return kFacadeOk;
}

}  // namespace facade
