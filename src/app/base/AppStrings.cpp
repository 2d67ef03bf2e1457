/*
 * Turns string-table texts into displayable text. It expands the table's escaped line breaks,
 * fills "%s" parts, and maps the platform's reasons for rejecting a folder or settings file to
 * their string ids with the folder or path filled in.
 */
#include "app/base/AppStrings.h"

#include "page/base/StringTable.h"
#include "platform/process/ResStrings.h"

namespace app {

std::string LoadAppString(int id) {
  const std::string& text = page::PnLoadString(id);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The bound check keeps a final backslash from reading past the end. A trailing lone
    // backslash, or one before any letter other than n, is copied as it is.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += '\n';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string LoadAppString(int id, std::initializer_list<std::string_view> parts) {
  // Line breaks are expanded before the parts go in, so a backslash and n inside a part stay
  // literal.
  return platform::FillParts(LoadAppString(id), parts);
}

std::string PlaceDoubtText(const platform::PlaceDoubt& doubt) {
  switch (doubt.doubt) {
    case platform::FolderDoubt::kNone: return {};
    case platform::FolderDoubt::kMissing: return LoadAppString(kStrWhyFolderMissing, {doubt.folder});
    case platform::FolderDoubt::kAnotherUsers: return LoadAppString(kStrWhyAnotherUsers, {doubt.folder});
    case platform::FolderDoubt::kOthersMayWrite: return LoadAppString(kStrWhyOthersMayWrite, {doubt.folder});
    case platform::FolderDoubt::kReadOnly: return LoadAppString(kStrWhyReadOnly, {doubt.folder});
    case platform::FolderDoubt::kOthersMayMoveIt: return LoadAppString(kStrWhyOthersMayMoveIt, {doubt.folder});
    case platform::FolderDoubt::kOthersMayEnter: return LoadAppString(kStrWhyOthersMayEnter, {doubt.folder});
  }
  // Reached only for a value that none of the cases names; the result is then empty, as for kNone.
  return {};
}

std::string SettingsTroubleText(const platform::SettingsTrouble& trouble) {
  using Kind = platform::SettingsTrouble::Kind;
  switch (trouble.kind) {
    case Kind::kNone: return {};
    case Kind::kNoConfigHome: return LoadAppString(kStrWhyNoConfigHome);
    // The PlaceDoubt is built from the trouble's doubt and path, so the text names the settings
    // path.
    case Kind::kFolder: return PlaceDoubtText({trouble.doubt, trouble.path});
    case Kind::kNotAFile: return LoadAppString(kStrWhyNotAFile, {trouble.path});
    case Kind::kWriteFailed: return LoadAppString(kStrWhyWriteFailed, {trouble.path});
  }
  return {};
}

}  // namespace app
