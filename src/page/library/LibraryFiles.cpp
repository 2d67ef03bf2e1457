#include "page/library/LibraryFiles.h"

#include <algorithm>
#include <optional>

#include "imaging/Utilities.h"
#include "platform/files/File.h"
#include "platform/files/Paths.h"
#include "platform/text/Cp932.h"

namespace page::library {

namespace {

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string WebFolderOf(std::string_view url) {
  const std::size_t slash = url.rfind('/');
  return std::string(slash == std::string_view::npos ? std::string_view() : url.substr(0, slash + 1));
}

// The existing file or folder a stored entry relative to the data folder
// names (whatever bytes its names are made of); empty when there is none,
// and when it lies outside the data folder once resolved (".." or a
// symbolic link leading out): a library's link is followed only inside it.
std::string DataPath(const LibraryContext& context, std::string_view stored) {
  std::string path = platform::ResolveStoredPath(context.dataFolder, stored).value_or(std::string());
  if (!path.empty() && !platform::LiesInside(context.dataFolder, path)) path.clear();
  return path;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsEscapeAt(std::string_view text, std::size_t i) {
  return text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0;
}

// One name of a web path with its escapes decoded; no value for a broken
// escape.
std::optional<std::string> DecodedWebName(std::string_view raw) {
  std::string name;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '%') {
      name += raw[i];
      continue;
    }
    if (!IsEscapeAt(raw, i)) return std::nullopt;
    name += static_cast<char>(HexValue(raw[i + 1]) * 16 + HexValue(raw[i + 2]));
    i += 2;
  }
  return name;
}

// Whether one decoded name stays where it is on any server: no way up or
// nowhere (dots and spaces alone, as some servers trim them), no separator,
// no control character, nothing left to decode, and well-formed UTF-8 (a
// lenient server reads an overlong form such as C0 AF as "/").
bool IsPlainDecodedName(std::string_view name) {
  if (name.find_first_not_of(". ") == std::string_view::npos || !imaging::IsValidUtf8(name)) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || IsEscapeAt(name, i)) return false;
  }
  return true;
}

}  // namespace

bool IsPlainWebName(std::string_view name) {
  if (name.empty() || name.find_first_of("\\?#") != std::string_view::npos) return false;
  for (std::size_t start = 0;;) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::optional<std::string> decoded = DecodedWebName(name.substr(start, end - start));
    if (!decoded || !IsPlainDecodedName(*decoded)) return false;
    if (end == name.size()) return true;
    start = end + 1;
  }
}

namespace {

// A target an index names, when it lies inside the index's own web folder.
bool IsInsideWebFolder(const std::string& folderUrl, std::string_view target) {
  // The folder's address ends with its "/": "http://h/lib" would take in
  // "http://h/library-private/".
  if (!folderUrl.ends_with('/') || !IsWebPath(target) || !target.starts_with(folderUrl)) return false;
  target.remove_prefix(folderUrl.size());
  if (target.ends_with('/')) target.remove_suffix(1);
  return IsPlainWebName(target);
}

// A file's title as a list or tree shows it, whatever bytes its name holds.
std::string ShownTitleOf(std::string_view name) { return TitleOf(platform::NameToDisplay(name)); }

int MakeLocal(const LibraryContext& context, std::string& path, bool companion) {
  if (!IsWebPath(path)) return 0;
  if (!context.makeLocal) return -39;
  return context.makeLocal(path, companion);
}

// A web folder given as a link text file (".txt") is the folder its text
// names, which must be a web folder: a local path there would have the
// library read a local file as the web folder's index.
int ResolveTextLink(const LibraryContext& context, std::string& path) {
  if (UpperExtension(path) != "TXT") return 0;
  std::string local = path;
  if (const int rc = MakeLocal(context, local, false); rc < 0) return rc;
  std::vector<std::string> lines;
  if (!ReadTextLines(local, lines) || lines.empty() || !IsWebPath(lines.front())) return -9;
  path = lines.front();
  return 0;
}

// Reads the index of a web folder as title and name pairs; the code of a
// failed download, -9 for an index that cannot be read.
using IndexPair = std::pair<std::string, platform::StoredText>;  // the title, the name as stored

int ReadIndexPairs(const LibraryContext& context, const std::string& folderUrl, std::vector<IndexPair>& pairs) {
  std::string local = folderUrl + std::string(kIndexFileName);
  if (const int rc = MakeLocal(context, local, false); rc < 0) return rc;
  std::vector<platform::StoredText> lines;
  if (!ReadStoredLines(local, lines)) return -9;
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) pairs.emplace_back(lines[i].text, lines[i + 1]);
  return 0;
}

bool AddWebFolderChildren(const LibraryContext& context, const std::string& folderUrl,
                          std::vector<TreeEntry>& entries, int& result) {
  std::vector<IndexPair> pairs;
  result = ReadIndexPairs(context, folderUrl, pairs);
  if (result < 0) return false;
  for (const auto& [title, stored] : pairs) {
    const std::string& name = stored.text;
    const std::string kind = UpperExtension(name);
    if (name.size() < 4) continue;
    const std::string stem = name.substr(0, name.size() - 4);
    // Only what lies inside this web folder: never a local folder or file,
    // never a way up out of it.
    if (kind == "DIR" && IsPlainWebName(stem))
      entries.push_back({title, folderUrl + stem + "/", kImageFolder});
    else if (kind == "Z4J" && IsInsideWebFolder(folderUrl, stem))
      entries.push_back({title, stem, kImageLink});
  }
  return true;
}

}  // namespace

bool IsWebPath(std::string_view path) { return path.starts_with("http:"); }

std::string UpperExtension(std::string_view path) {
  std::string extension = platform::ExtensionOf(path);
  for (char& c : extension) c = AsciiUpper(c);
  return extension;
}

std::string TitleOf(std::string_view path) {
  std::string name = platform::FileNameOf(path);
  if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  return name;
}

bool ReadBytes(const std::string& path, std::string& bytes) {
  // Through the platform's door: a FIFO or a device named by a library is
  // refused, never waited on.
  return platform::ReadWholeFile(path, bytes, static_cast<std::int64_t>(kMaxTextFileBytes));
}

bool ReadText(const std::string& path, std::string& text) {
  std::string bytes;
  if (!ReadBytes(path, bytes)) return false;
  text = platform::DecodeStoredText(bytes).text;
  return true;
}

bool ReadStoredLines(const std::string& path, std::vector<platform::StoredText>& lines) {
  std::string bytes;
  if (!ReadBytes(path, bytes)) return false;
  lines = platform::DecodeStoredLines(bytes);
  return true;
}

bool ReadTextLines(const std::string& path, std::vector<std::string>& lines) {
  std::vector<platform::StoredText> stored;
  if (!ReadStoredLines(path, stored)) return false;
  lines.clear();
  for (platform::StoredText& line : stored) lines.push_back(std::move(line.text));
  return true;
}

bool ListTreeChildren(const LibraryContext& context, const std::string& folder, std::vector<TreeEntry>& entries,
                      int& result) {
  result = 0;
  if (IsWebPath(folder)) {
    std::string url = folder;
    if ((result = ResolveTextLink(context, url)) < 0) return false;
    return AddWebFolderChildren(context, url, entries, result);
  }
  for (const std::string& name : platform::ListDirectory(folder, platform::ListKind::kFolders))
    entries.push_back({ShownTitleOf(name), platform::JoinPath(folder, name), kImageFolder});
  for (const std::string& name : platform::ListDirectory(folder, platform::ListKind::kFiles)) {
    if (UpperExtension(name) != "Z4J") continue;
    std::string bytes;
    if (!ReadBytes(platform::JoinPath(folder, name), bytes)) continue;
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
    std::string target = platform::DecodeStoredText(bytes).text;
    if (target.empty() || target == "WebObj") continue;
    if (IsWebPath(target)) {
      if (UpperExtension(target) == "TXT" && context.keywordUrl) context.keywordUrl(target);
    } else if ((target = DataPath(context, bytes)).empty()) {
      continue;
    }
    entries.push_back({ShownTitleOf(name), target, kImageLink});
  }
  return true;
}

std::vector<ListItem> ListFolderItems(const LibraryContext& context, const PersonStyleFilter& style,
                                      const std::string& folder) {
  std::vector<ListItem> items;
  // Each name's kind is found once; the names are then taken kind by kind,
  // in name order within a kind.
  const std::vector<std::string> files = platform::ListDirectory(folder, platform::ListKind::kFiles);
  std::vector<std::vector<const std::string*>> byKind(kKindList.size());
  for (const std::string& name : files) {
    const std::string kind = UpperExtension(name);
    const auto at = std::find(kKindList.begin(), kKindList.end(), kind);
    if (at != kKindList.end()) byKind[static_cast<std::size_t>(at - kKindList.begin())].push_back(&name);
  }
  for (const std::vector<const std::string*>& names : byKind) {
    for (const std::string* name : names) {
      std::string path = platform::JoinPath(folder, *name);
      if (style.MatchesPersonStyle(path)) items.push_back({ShownTitleOf(*name), std::move(path), false});
    }
  }
  std::vector<platform::StoredText> lines;
  if (!ReadStoredLines(platform::JoinPath(folder, kShortCutFileName), lines)) return items;
  for (const platform::StoredText& line : lines) {
    if (line.bytes.empty()) continue;
    if (IsWebPath(line.text)) {
      ListItem item{{}, line.text, true};
      if (style.MatchesPersonStyle(line.text) && FindIndexTitle(context, line.text, item.title) == 0)
        items.push_back(std::move(item));
      continue;
    }
    std::string path = DataPath(context, line.bytes);
    if (path.empty() || !style.MatchesPersonStyle(path)) continue;
    items.push_back({ShownTitleOf(platform::FileNameOf(path)), std::move(path), true});
  }
  return items;
}

int ReadIndexFile(const LibraryContext& context, const std::string& folderUrl, std::vector<ListItem>& items) {
  std::string url = folderUrl;
  if (const int rc = ResolveTextLink(context, url); rc < 0) return rc;
  std::vector<IndexPair> pairs;
  const int rc = ReadIndexPairs(context, url, pairs);
  if (rc == -9) return 0;  // an index that cannot be read lists nothing
  if (rc < 0) return rc;
  for (const bool inData : {false, true}) {
    for (std::string_view kind : kKindList) {
      for (const auto& [title, stored] : pairs) {
        const std::string& name = stored.text;
        if (UpperExtension(name) != kind || (name.find('\\') != std::string::npos) != inData) continue;
        if (!inData) {
          if (IsPlainWebName(name)) items.push_back({title, url + name, false});
        } else if (std::string path = DataPath(context, stored.bytes); !path.empty()) {
          items.push_back({title, std::move(path), true});
        }
      }
    }
  }
  return 0;
}

int FindIndexTitle(const LibraryContext& context, const std::string& url, std::string& title) {
  const std::string folder = WebFolderOf(url);
  std::vector<IndexPair> pairs;
  const int rc = ReadIndexPairs(context, folder, pairs);
  if (rc < 0) return rc;
  // Only an address the folder's index names inside the folder is listed
  // (and so fetched).
  for (const auto& [entryTitle, name] : pairs) {
    if (IsPlainWebName(name.text) && folder + name.text == url) {
      title = entryTitle;
      return 0;
    }
  }
  return -9;
}

int FindPageOfPath(const std::string& dataFolder, const std::string& path, std::string& root) {
  // The data folder must be the path's leading components, not any part of it.
  if (dataFolder.empty() || !path.starts_with(dataFolder) || path.size() <= dataFolder.size() ||
      path[dataFolder.size()] != '/')
    return -1;
  const std::size_t start = dataFolder.size() + 1;
  const std::size_t end = path.find('/', start);
  const std::string component = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
  for (std::size_t page = 0; page < kCategories.size(); ++page) {
    if (component == kCategories[page]) {
      root = platform::JoinPath(dataFolder, component);
      return static_cast<int>(page);
    }
  }
  return -1;
}

}  // namespace page::library
