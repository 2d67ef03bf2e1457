/*
 * Keeps recent paths newest first, one per file (IsSameFile), trimmed to size_ entries. ReadList
 * and WriteList mirror the list to the settings as strings, or as raw bytes for names that are not
 * UTF-8.
 */
#include "app/window/CRecentFileList.h"

#include <QString>
#include <algorithm>

#include "app/base/FilePaths.h"
#include "platform/files/Settings.h"

namespace app {
namespace {

// Keys count from one: index 0 is "File1".
std::string EntryKey(int index) { return "File" + std::to_string(index + 1); }

// A name that is no UTF-8 (bytes copied from elsewhere) is kept as bytes:
// as text it would come back as another name.
bool IsUtf8(const std::string& path) { return QString::fromStdString(path).toStdString() == path; }

}  // namespace

// A size below 1 is taken as 1.
CRecentFileList::CRecentFileList(int size) : size_(std::max(1, size)) {}

void CRecentFileList::Add(const std::string& path) {
  if (path.empty()) return;
  // Dropping any entry naming the same file before inserting moves a listed file to the front
  // instead of listing it twice.
  std::erase_if(paths_, [&](const std::string& listed) { return IsSameFile(listed, path); });
  paths_.insert(paths_.begin(), path);
  // The oldest entries sit at the end, so cutting the tail drops them.
  if (GetCount() > size_) paths_.resize(static_cast<std::size_t>(size_));
}

void CRecentFileList::Remove(int index) {
  if (index < 0 || index >= GetCount()) return;
  paths_.erase(paths_.begin() + index);
}

void CRecentFileList::ReadList(const platform::Settings& settings) {
  paths_.clear();
  for (int i = 0; i < size_; ++i) {
    std::string path = settings.GetString(kSection, EntryKey(i));
    std::vector<std::uint8_t> bytes;
    // An empty string falls back to the binary entry WriteList makes for non-UTF-8 names.
    if (path.empty() && settings.GetBinary(kSection, EntryKey(i), bytes)) path.assign(bytes.begin(), bytes.end());
    if (!path.empty()) paths_.push_back(path);
  }
}

void CRecentFileList::WriteList(platform::Settings& settings) const {
  // Clearing the section first keeps entries from an earlier, longer list from coming back.
  settings.Remove(kSection);
  for (int i = 0; i < GetCount(); ++i) {
    const std::string& path = paths_[static_cast<std::size_t>(i)];
    if (IsUtf8(path))
      settings.SetString(kSection, EntryKey(i), path);
    else
      settings.SetBinary(kSection, EntryKey(i), std::vector<std::uint8_t>(path.begin(), path.end()));
  }
}

}  // namespace app
