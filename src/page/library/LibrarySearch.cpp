/*
 * Builds and searches the library's data-file list. WriteDataFileList walks each category once for
 * folders and once per kind, so a category's folders come first, then its files grouped by kind.
 * RebuildDataFileList keeps that list until the installation date changes. RunLibrarySearch reads
 * the list and splits the search text into words. It collects matching items from the web keyword
 * files and then the local ones through SearchKeywordLines, and hands them with the list to
 * ChooseSearchResults, whose lines become the result file.
 */
#include "page/library/LibrarySearch.h"

#include <cstdio>
#include <set>

#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/text/Cp932.h"

namespace page::library {

namespace {

// The UTF-8 bytes of U+3000, three bytes long, which is why a cut at it skips
// kIdeographicSpace.size() bytes rather than one.
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";  // "　"

bool Contains(std::string_view text, std::string_view word) { return text.find(word) != std::string_view::npos; }

// Walks one category for one kind ("" stands for folders), adding the
// lines as stored bytes: each name in Shift-JIS, or as its own bytes when
// Shift-JIS cannot hold it (other copies read such a line as some other
// name, and still read every other line). A folder is walked once, where it
// is first met: a link back up, or many links to one folder, would have the
// walk go round for good or again and again.
void ListDataFilesRecursive(const std::string& folder, const std::string& relative, std::string_view kind,
                            std::string& bytes, std::set<std::string>& walked) {
  // Keyed by resolved path, so a folder reached through a link counts as the same folder; a failed
  // insert means it was already walked.
  if (!walked.insert(platform::ResolvedPath(folder)).second) return;
  for (const std::string& name : platform::ListDirectory(folder, platform::ListKind::kFolders)) {
    const std::string sub = relative + "\\" + platform::NameToStored(name);
    const std::string path = platform::JoinPath(folder, name);
    // A subfolder already walked is neither listed nor entered, so it appears once, under the
    // first path that reached it.
    if (walked.contains(platform::ResolvedPath(path))) continue;
    // Only the folder pass (empty kind) writes folder lines; the kind passes recurse only to reach
    // the files below.
    if (kind.empty()) bytes += sub + "\r\n";
    ListDataFilesRecursive(path, sub, kind, bytes, walked);
  }
  for (const std::string& name : platform::ListDirectory(folder, platform::ListKind::kFiles)) {
    // A folder's own files follow the lines of its whole subtree, picked by upper-cased extension
    // equal to kind.
    if (UpperExtension(name) == kind) bytes += relative + "\\" + platform::NameToStored(name) + "\r\n";
  }
}

// The texts the tail of a data-file line (from its last "\\" on) is searched
// by: as Shift-JIS, and as UTF-8 for a name Shift-JIS cannot hold.
std::vector<std::string> TailTexts(const platform::StoredText& line) {
  std::vector<std::string> tails;
  const std::size_t slash = line.text.rfind('\\');
  // A line with no backslash yields no tails, so ChooseSearchResults never takes it.
  if (slash == std::string::npos) return tails;
  tails.push_back(line.text.substr(slash));
  const std::string_view rawName = std::string_view(line.bytes).substr(line.bytes.rfind('\\') + 1);
  const std::vector<std::string> names = platform::StoredNameTexts(rawName);
  // Entries after the first of StoredNameTexts are added, each with the leading backslash the
  // first tail keeps, so every reading is tested the same way.
  for (std::size_t i = 1; i < names.size(); ++i) tails.push_back("\\" + names[i]);
  return tails;
}

}  // namespace

std::vector<std::string> SplitSearchWords(std::string_view text) {
  std::vector<std::string> words;
  while (!text.empty()) {
    const std::size_t ascii = text.find(' ');
    const std::size_t wide = text.find(kIdeographicSpace);
    // npos is the largest size_t, so min picks whichever separator comes first, and npos only when
    // neither is found.
    const std::size_t cut = std::min(ascii, wide);
    if (cut == std::string_view::npos) {
      words.emplace_back(text);
      break;
    }
    if (cut > 0) words.emplace_back(text.substr(0, cut));
    text.remove_prefix(cut + (cut == ascii ? 1 : kIdeographicSpace.size()));
  }
  return words;
}

bool WriteDataFileList(const std::string& dataFolder, const std::string& listPath) {
  std::string bytes;
  for (std::string_view category : kCategories) {
    const std::string folder = platform::JoinPath(dataFolder, category);
    std::set<std::string> walked;
    ListDataFilesRecursive(folder, std::string(category), "", bytes, walked);
    for (std::string_view kind : kKindList) {
      // Each pass starts with an empty set, so folders visited by one pass are not hidden from the
      // next.
      walked.clear();
      ListDataFilesRecursive(folder, std::string(category), kind, bytes, walked);
    }
  }
  return platform::WriteFileSafely(listPath, bytes);
}

std::string RebuildDataFileList(const std::string& dataFolder, const std::string& userFolder,
                                const std::string& installDate, std::string& builtForDate, bool force) {
  const std::string path = platform::JoinPath(userFolder, kDataFileListName);
  // Any change of the installation date, a forced rebuild or a missing list file leads to a
  // rebuild.
  if (!force && builtForDate == installDate && platform::IsRegularFile(path)) return path;
  // builtForDate is left unchanged on a failed write, so the next call tries again.
  if (!WriteDataFileList(dataFolder, path)) return {};
  builtForDate = installDate;
  return path;
}

void SearchKeywordLines(const std::vector<std::string>& lines, const std::vector<std::string>& words,
                        const std::string& prefix, bool anyWord, std::vector<std::string>& matches) {
  // found[i] records whether word i occurred in any line of the current block.
  std::vector<bool> found(words.size(), false);
  std::string item;
  for (const std::string& line : lines) {
    // A line starting with '*' names the block's item; a later '*' line in the same block replaces
    // it.
    if (line.starts_with('*')) {
      item = prefix + line.substr(1);
    } else if (!line.empty()) {
      for (std::size_t i = 0; i < words.size(); ++i)
        if (Contains(line, words[i])) found[i] = true;
    } else {
      // An empty line closes the block. A block with no '*' line adds nothing, and lines after the
      // last empty line are never tested.
      if (!item.empty()) {
        // With no words, all stays true and any false: in all-words mode every item matches, in
        // any-word mode none does.
        bool all = true, any = false;
        for (const bool flag : found) {
          all = all && flag;
          any = any || flag;
        }
        if (anyWord ? any : all) matches.push_back(item);
      }
      item.clear();
      found.assign(words.size(), false);
    }
  }
}

std::vector<std::string> ChooseSearchResults(const std::vector<platform::StoredText>& dataFiles,
                                             const std::vector<std::string>& words,
                                             const std::vector<std::string>& matches, bool anyWord,
                                             bool& truncated) {
  std::vector<std::string> chosen;
  truncated = false;
  // Returns false once the list reaches kMaxSearchResults, so truncated is set on the 200th line
  // added even if nothing more would qualify.
  auto add = [&](const std::string& line) {
    chosen.push_back(line);
    if (static_cast<int>(chosen.size()) < kMaxSearchResults) return true;
    truncated = true;
    return false;
  };
  for (const std::string& match : matches) {
    // Only web matches enter the result directly; local matches serve below as texts a data-file
    // tail may contain.
    if (!IsWebPath(match)) continue;
    const std::optional<std::string> stored = platform::Utf8ToCp932(match);
    // A web match that Shift-JIS cannot hold is dropped.
    if (stored && !add(*stored)) return chosen;
  }
  for (const platform::StoredText& line : dataFiles) {
    bool take = false;
    for (const std::string& tail : TailTexts(line)) {
      // A tail holding any keyword match is taken at once; otherwise the words decide, as in
      // SearchKeywordLines.
      for (const std::string& match : matches) take = take || Contains(tail, match);
      if (take) break;
      bool all = true, any = false;
      for (const std::string& word : words) {
        const bool in = Contains(tail, word);
        all = all && in;
        any = any || in;
      }
      take = anyWord ? any : all;
      if (take) break;
    }
    // The line's own bytes go to the result, so its names still find their files.
    if (take && !add(line.bytes)) return chosen;
  }
  return chosen;
}

std::string GetKeywordFilePath(const std::string& dataFolder, int index) {
  char name[32];
  // Index 3 gives "KeyWords_03.txt".
  std::snprintf(name, sizeof name, "KeyWords_%02d.txt", index);
  return platform::JoinPath(dataFolder, name);
}

SearchOutcome RunLibrarySearch(const std::string& dataFileList, const std::string& dataFolder,
                               const std::string& userFolder, std::string_view text, bool anyWord,
                               const std::vector<WebKeywordFile>& webKeywords) {
  SearchOutcome outcome;
  std::vector<platform::StoredText> dataFiles;
  // With no list path or an unreadable list, no keyword file is read.
  if (dataFileList.empty() || !ReadStoredLines(dataFileList, dataFiles)) {
    outcome.status = SearchOutcome::kNoIndex;
    return outcome;
  }
  const std::vector<std::string> words = SplitSearchWords(text);
  std::vector<std::string> matches;
  std::vector<std::string> lines;
  // Web keyword files are searched before the local ones, so their matches come first in the
  // result.
  for (const WebKeywordFile& web : webKeywords)
    if (ReadTextLines(web.localFile, lines)) SearchKeywordLines(lines, words, web.folderUrl, anyWord, matches);
  for (int i = 0; i < kKeywordFileCount; ++i)
    if (ReadTextLines(GetKeywordFilePath(dataFolder, i), lines)) SearchKeywordLines(lines, words, "", anyWord, matches);
  const std::vector<std::string> chosen = ChooseSearchResults(dataFiles, words, matches, anyWord, outcome.truncated);
  outcome.resultFile = platform::JoinPath(userFolder, kShortCutFileName);
  std::string bytes;
  for (const std::string& line : chosen) bytes += line + "\r\n";
  // On kCannotWrite count stays 0, though truncated may already be set.
  if (!platform::WriteFileSafely(outcome.resultFile, bytes)) {
    outcome.status = SearchOutcome::kCannotWrite;
    return outcome;
  }
  outcome.count = static_cast<int>(chosen.size());
  return outcome;
}

}  // namespace page::library
