// Packing a folder: its files become the members of a package, written as
// ArcWriteMembers writes any package.
#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "imaging/archive/ArcLayout.h"
#include "imaging/archive/SArchiver.h"
#include "platform/files/Paths.h"

namespace imaging {
namespace {

// Files that are never members: the package being written (and the file
// it will replace) when they lie in the folder.
class Excluded {
 public:
  explicit Excluded(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      struct stat info;
      if (!path.empty() && ::stat(path.c_str(), &info) == 0) files_.push_back(info);
    }
  }
  bool Contains(const std::string& path) const {
    struct stat info;
    if (files_.empty() || ::stat(path.c_str(), &info) != 0) return false;
    for (const struct stat& f : files_)
      if (f.st_dev == info.st_dev && f.st_ino == info.st_ino) return true;
    return false;
  }

 private:
  std::vector<struct stat> files_;
};

// Copies the file's bytes into `out` a piece at a time: the bytes copied,
// or a negative code. A file that shrinks while it is read fails (-12).
std::int64_t CopyFileInto(platform::File& out, const std::string& sourcePath) {
  platform::File source;
  try {
    source.Open(sourcePath, platform::File::Mode::kRead);
  } catch (const platform::FileError&) {
    return kArcCannotOpen;
  }
  const std::int64_t length = source.GetLength();
  if (length > arc::kMaxMemberSize) return kArcNoMemory;
  std::vector<std::uint8_t> buffer(std::min<std::size_t>(static_cast<std::size_t>(length), arc::kCopyPiece));
  std::int64_t done = 0;
  while (done < length) {
    const std::size_t piece = std::min<std::size_t>(buffer.size(), static_cast<std::size_t>(length - done));
    const std::size_t got = source.Read(buffer.data(), piece);
    if (got != piece) return kArcReadWriteFailed;
    out.Write(buffer.data(), got);
    done += static_cast<std::int64_t>(got);
  }
  return done;
}

// One file appended to `out`, deflated or as it is: the bytes appended.
std::int64_t AppendFile(platform::File& out, const std::string& sourcePath, int level, bool store) {
  arc::MemberDeflater deflater(out, level, store);
  platform::File sink;
  sink.OpenSink(deflater, out.GetPath());
  if (const std::int64_t copied = CopyFileInto(sink, sourcePath); copied < 0) return copied;
  return deflater.Finish();
}

// The folder's plain files (and links to them) as members.
int FolderMembers(const std::string& folder, const Excluded& excluded, std::vector<ArcMember>& members) {
  for (const std::string& name : platform::ListDirectory(folder, platform::ListKind::kFiles)) {
    const std::string path = platform::JoinPath(folder, name);
    // Pipes and devices are no members.
    if (!platform::IsRegularFile(path) || excluded.Contains(path)) continue;
    ArcMember member;
    member.name = name;
    member.write = [path](platform::File& out) {
      const std::int64_t copied = CopyFileInto(out, path);
      return copied < 0 ? static_cast<int>(copied) : kArcOk;
    };
    members.push_back(std::move(member));
  }
  return kArcOk;
}

int PackInto(const std::string& folder, platform::File& out, const std::array<std::uint8_t, 8>& callerBytes, bool store,
             const Excluded& excluded) {
  if (!platform::IsDirectory(folder)) return kArcNoFolder;
  std::vector<ArcMember> members;
  if (const int listed = static_cast<int>(arc::Guarded([&] { return FolderMembers(folder, excluded, members); }));
      listed != kArcOk)
    return listed;
  out.Seek(0);
  return ArcWriteMembers(out, std::move(members), callerBytes, store);
}

}  // namespace

std::int64_t ArcDeflateFileToArchive(platform::File& out, const std::string& sourcePath, int level) {
  return arc::Guarded([&] { return AppendFile(out, sourcePath, level, false); });
}

std::int64_t ArcStoreFileToArchive(platform::File& out, const std::string& sourcePath) {
  return arc::Guarded([&] { return AppendFile(out, sourcePath, arc::kPackLevel, true); });
}

int ArcPackFolder(const std::string& folder, platform::File& out, const std::array<std::uint8_t, 8>& callerBytes,
                  bool store) {
  return static_cast<int>(
      arc::Guarded([&] { return PackInto(folder, out, callerBytes, store, Excluded({out.GetPath()})); }));
}

int ArcPackFolderToFile(const std::string& folder, const std::string& packagePath,
                        const std::array<std::uint8_t, 8>& callerBytes, bool store,
                        const platform::SaveOptions& options) {
  if (!platform::IsDirectory(folder)) return kArcNoFolder;
  int packed = kArcOk;
  const detail::SaveResult saved = detail::SaveThroughFile(packagePath, [&](platform::File& file) {
    packed = PackInto(folder, file, callerBytes, store, Excluded({file.GetPath(), packagePath}));
    return packed == kArcOk;
  }, arc::HeaderWrittenLast(options));
  if (saved.outcome == detail::SaveOutcome::kStopped) return packed;
  return arc::CodeOfSave(saved);
}

}  // namespace imaging
