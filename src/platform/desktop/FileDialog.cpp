/*
 * Splits the dialogs' filter text into description and pattern pairs, finds the single extension a
 * filter names, and runs every dialog through one process-wide hook that the application installs
 * and tests may swap.
 */
#include "platform/desktop/FileDialog.h"

#include <utility>

namespace platform {
namespace {

FileDialogHook& DialogSlot() {
  static FileDialogHook hook;
  return hook;
}

}  // namespace

std::vector<FileFilter> ParseFileFilter(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t bar = text.find('|', start);
    const std::size_t end = bar == std::string_view::npos ? text.size() : bar;
    if (end == start) break;  // "||" ends the list
    parts.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  std::vector<FileFilter> filters;
  // Parts pair up in order: "A|*.a|B||" gives "A", "*.a", "B", then stops at the empty part, so
  // "B" has no partner and is dropped.
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) filters.push_back(FileFilter{parts[i], parts[i + 1]});
  return filters;
}

std::string FilterExtension(const FileFilter& filter) {
  const std::string_view patterns = filter.patterns;
  if (patterns.size() < 3 || patterns.substr(0, 2) != "*." || patterns.find_first_of(";*?", 2) != std::string_view::npos)
    return {};
  return std::string(patterns.substr(2));
}

bool RunFileDialog(const FileDialogRequest& request, std::string& outPath) {
  outPath.clear();
  // With no hook installed the dialog counts as cancelled; so does a hook that answers true but
  // leaves the path empty.
  return DialogSlot() && DialogSlot()(request, outPath) && !outPath.empty();
}

FileDialogHook SetFileDialogHook(FileDialogHook hook) { return std::exchange(DialogSlot(), std::move(hook)); }

}  // namespace platform
