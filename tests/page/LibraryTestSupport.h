#pragma once
// Helpers of the library's tests: Shift-JIS text, files put where the
// library looks, and what a list shows.
#include <filesystem>
#include <string>
#include <vector>

#include "page/library/LibraryFiles.h"
#include "platform/files/Paths.h"
#include "platform/text/Cp932.h"
#include "support/TempDir.h"

namespace librarytest {

inline std::string Sjis(const std::string& utf8) { return *platform::Utf8ToCp932(utf8); }

// Writes the bytes at the path, its folders made first.
inline void Put(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(platform::FolderOf(path));
  testsupport::WriteText(path, bytes);
}

// The titles a list shows, a link's with "*".
inline std::vector<std::string> Titles(const std::vector<page::library::ListItem>& items) {
  std::vector<std::string> titles;
  for (const page::library::ListItem& item : items) titles.push_back(item.title + (item.link ? "*" : ""));
  return titles;
}

}  // namespace librarytest
