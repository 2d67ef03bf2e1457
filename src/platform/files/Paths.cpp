/*
 * Turns stored "\" paths into program "/" paths and back, tests, splits and joins paths, and lists
 * folders in sorted order. FindPathNoCase walks a path one component at a time: it keeps exact
 * matches and otherwise searches the sorted ListDirectory output with SameNameNoCase. ResolvedPath
 * relies on realpath, and LiesInside compares the two resolved strings.
 */
#include "platform/files/Paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <QString>
#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

bool StatPath(const std::string& path, struct stat& st) { return ::stat(path.c_str(), &st) == 0; }

// Empty components are dropped, so "/a//b/" gives {"a", "b"}. For "a/", start reaches 2 == size,
// finds no slash, pushes nothing and stops at 3.
std::vector<std::string> SplitComponents(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

bool SameNameNoCase(const std::string& a, const std::string& b) {
  // Unicode case folding, as the file systems the stored names came from do
  // (full-width Latin letters included), not just ASCII.
  return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// Equal folded strings match exactly when SameNameNoCase matches, so the result can serve as a
// lookup key.
std::string FoldedName(const std::string& name) { return QString::fromUtf8(name).toCaseFolded().toStdString(); }

std::string StoredToPath(std::string_view stored) {
  std::string out(stored);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string PathToStored(std::string_view path) {
  std::string out(path);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

// lstat does not follow links, so a dangling symbolic link counts as existing, while IsDirectory
// and IsRegularFile follow links through stat.
bool FileExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return StatPath(path, st) && S_ISREG(st.st_mode);
}

std::string FileNameOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string FolderOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string ExtensionOf(std::string_view path) {
  std::string name = FileNameOf(path);
  // A leading dot counts, so ".bashrc" gives "bashrc" and "a." gives "".
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = name.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  std::string out(folder);
  // A folder of "/" already ends in the separator and gives "/name".
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

std::optional<std::string> FindPathNoCase(const std::string& path) {
  if (path.empty()) return std::nullopt;
  if (FileExists(path)) return path;  // the common case: nothing to search

  const bool absolute = path.front() == '/';
  // An empty start lets JoinPath return the first component bare, relative to the working folder.
  std::string found = absolute ? "/" : "";
  for (const std::string& part : SplitComponents(path)) {
    const std::string exact = JoinPath(found, part);
    // "." and ".." are kept as written, and a component that exists exactly needs no listing.
    if (part == "." || part == ".." || FileExists(exact)) {
      found = exact;
      continue;
    }
    // The listing is sorted by bytes, so the first case-insensitive match is the same on every
    // run.
    const std::vector<std::string> names = ListDirectory(found.empty() ? "." : found);
    auto match = std::find_if(names.begin(), names.end(),
                              [&](const std::string& name) { return SameNameNoCase(name, part); });
    if (match == names.end()) return std::nullopt;
    found = JoinPath(found, *match);
  }
  return found;
}

std::string ResolvedPath(const std::string& path) {
  // With a null buffer, realpath allocates the result, which is released with free.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string out(resolved);
  std::free(resolved);
  return out;
}

bool LiesInside(const std::string& folder, const std::string& path) {
  const std::string base = ResolvedPath(folder), target = ResolvedPath(path);
  if (base.empty() || target.empty()) return false;
  // The '/' check stops base "/a/b" from holding target "/a/bc". A base of "/" already ends in
  // '/', so it holds every target.
  return target == base ||
         (target.starts_with(base) && (base.ends_with('/') || target[base.size()] == '/'));
}

std::vector<std::string> ListDirectory(const std::string& folder, ListKind kind) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  // fstatat resolves each name against this open folder, not the working folder.
  const int fd = ::dirfd(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (kind != ListKind::kAll) {
      // The kind the folder's entry gives, without a look at each file; a
      // link, or a system that does not say, is looked at (through the link).
      unsigned char type = entry->d_type;
      if (type == DT_LNK || type == DT_UNKNOWN) {
        struct stat st;
        // Flags 0 follow the link, so a dangling link becomes DT_UNKNOWN and is dropped from both
        // kFiles and kFolders.
        type = ::fstatat(fd, name, &st, 0) != 0 ? DT_UNKNOWN
               : S_ISDIR(st.st_mode)             ? DT_DIR
               : S_ISREG(st.st_mode)             ? DT_REG
                                                 : DT_UNKNOWN;
      }
      if (type != (kind == ListKind::kFolders ? DT_DIR : DT_REG)) continue;
    }
    names.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace platform
