/*
 * Implements the single PnGlobal. Get makes it on first call with the preferences already made,
 * and its destructor empties the copy buffer before any member goes. Property values and
 * calculations pass to the active view or the bars, and they are dropped while those links are
 * null. The folder methods build on GetModuleFolder, which is the install record's folder or else
 * the running program's. The library search folder prefers a kept data-home folder and otherwise
 * falls back to one made for the run in the program's own temporary folder. Library paths inside
 * the basic-person folder get the file letter of the current person style.
 */
#include "page/model/PnGlobal.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "page/base/PnFatal.h"
#include "page/base/StringTable.h"
#include "page/library/WebMaterialStore.h"
#include "page/model/SObj.h"
#include "page/stored/PropVal.h"
#include "platform/files/Paths.h"
#include "platform/files/TempFiles.h"
#include "platform/text/Cp932.h"

namespace page {
namespace {

// String ids of the folder names.
constexpr int kStrSkinFolder = 274;
constexpr int kStrBasicPersonFolder = 326;
constexpr int kStrUserDataFolder = 390;

// Stored with the other system's separators, like the library's own lists.
constexpr std::string_view kBasicPersonFolderDefault = "\\Kordex_Lib\\Human\\基本人物\\";

// Lowers only 'A' to 'Z'; every other byte, including those of multi-byte names, is compared as it
// stands.
std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string BasicPersonFolder() {
  std::string stored = PnLoadString(kStrBasicPersonFolder);
  if (stored.empty()) stored = kBasicPersonFolderDefault;
  return platform::StoredToPath(stored);
}

// Library names may differ in case from the folders on disk.
bool InBasicPersonFolder(std::string_view path) {
  // A match anywhere in the path counts, not only at its start, and the folder name is loaded
  // again on each call.
  return AsciiLower(platform::StoredToPath(path)).find(AsciiLower(BasicPersonFolder())) != std::string::npos;
}

// The position of the last letter of a file name before its extension;
// npos when the name has no extension or nothing before it.
std::size_t StyleLetterPosition(const std::string& path) {
  const std::size_t nameStart = path.find_last_of('/') + 1;  // npos + 1 == 0
  const std::size_t dot = path.find_last_of('.');
  // 'a/b/man.png' gives 6, the 'n'. '.png' and 'a/.png' (a dot at the name's start) give npos, and
  // so does 'a.b/file' (a dot only in a folder).
  if (dot == std::string::npos || dot < nameStart || dot == nameStart) return std::string::npos;
  return dot - 1;
}

char AsciiLowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

PnGlobal& PnGlobal::Get() {
  static PnGlobal global;
  return global;
}

PnGlobal::PnGlobal() : prefs(std::make_unique<AppPrefs>()) {}

// Runs before any member is destroyed, so copied objects are deleted while prefs and the web store
// still exist.
PnGlobal::~PnGlobal() { ClearCopyBuffer(); }

WebMaterialStore& PnGlobal::GetWebStore() {
  if (!webStore_) webStore_ = std::make_unique<WebMaterialStore>();
  return *webStore_;
}

void PnGlobal::TakeStartupPrefs() {
  undoLimit = std::clamp(prefs->mMaxUndo, AppPrefs::kMinUndo, AppPrefs::kMaxUndo);
  prefs->mWebUseUnset = 0;
  webUse = prefs->mWebUse;
}

// ---- property routing ---------------------------------------------------------

void PnGlobal::ApplyPropValue(PropVal& value, int newCommand, int mode) {
  // Wrapped as a one-entry array so that one value takes the same path as many.
  PropVal* const one[] = {&value};
  ApplyPropValues(one, newCommand, mode);
}

void PnGlobal::ApplyPropValues(std::span<PropVal* const> values, int newCommand, int mode) {
  if (activeView != nullptr) activeView->ApplyBarValues(values, newCommand, mode);
}

void PnGlobal::ShowValuesInBars(const PropVal& value) {
  if (bars != nullptr) bars->ShowValues(value);
}

void PnGlobal::RunCalcOnSelection(CalcVal& calc) {
  if (activeView != nullptr) activeView->RunOnFirstSelected(calc);
}

// ---- copy buffer --------------------------------------------------------------

void PnGlobal::ClearCopyBuffer() { copyBuffer_.clear(); }

void PnGlobal::AddToCopyBuffer(std::unique_ptr<SObj> object) {
  if (object) copyBuffer_.push_back(std::move(object));
}

const SObj& PnGlobal::GetCopyBufferObject(int index) const {
  PN_FATAL_IF(index < 0 || index >= GetCopyBufferCount(), "PnGlobal", 230);
  return *copyBuffer_[static_cast<std::size_t>(index)];
}

void PnGlobal::FatalError(const char* source, int line) { PnFatalCheck(source, line); }

// ---- folders --------------------------------------------------------------------

void PnGlobal::SetInstallRecord(const std::string& folder, const std::string& date) {
  installFolder_ = folder;
  installDate_ = date;
}

std::string PnGlobal::GetModuleFolder() const {
  if (!installFolder_.empty()) return installFolder_;
  std::error_code error;
  // /proc/self/exe is the Linux link to the running executable; when it cannot be read, the folder
  // is '.', the current directory.
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return ".";
  return program.parent_path().string();
}

std::string PnGlobal::GetDataFolder() const { return platform::JoinPath(GetModuleFolder(), "Kordex_Lib"); }

std::string PnGlobal::MakeDataFolderPath(std::string_view relative) const {
  return platform::JoinPath(GetDataFolder(), relative);
}

std::string PnGlobal::GetSkinFolder() const {
  std::string name = PnLoadString(kStrSkinFolder);
  if (name.empty()) name = "skins";
  const std::string installed = platform::JoinPath(platform::JoinPath(GetModuleFolder(), "resources"), name);
  if (platform::IsDirectory(installed)) return installed;
  // Only the installed folder is checked for existence; the source-tree path, set at build time,
  // is returned unchecked.
  return platform::JoinPath(PENNET_SOURCE_RESOURCES, name);
}

namespace {

// A folder of the search's own in the program's own folder, made once a
// run (again when the own folder changed: another temporary folder, a
// forked child); "" when none can be made.
std::string SearchFolderForTheRun() {
  static std::mutex mutex;
  static std::string folder;
  const std::lock_guard guard(mutex);
  const std::string own = platform::OwnTempFolder();
  if (own.empty()) return {};
  // The kept folder is used again only while it lies inside the current own folder and still
  // exists; a forked child with another temporary folder gets a new one.
  if (folder.starts_with(own + "/") && platform::IsDirectory(folder)) return folder;
  // On failure the stored name is cleared, so this call answers "" and the next call tries again.
  if (!platform::MakeTempFolder("PennetFind", folder)) folder.clear();
  return folder;
}

}  // namespace

PnGlobal::SearchDataFolder PnGlobal::GetUserDataFolder() {
  SearchDataFolder found;
  std::string name = PnLoadString(kStrUserDataFolder);
  if (name.empty()) name = "PennetFindFolder020";
  if (const platform::OwnPlace place = platform::UserPlace(platform::BaseFolder::kData, "Tamarik/" + name);
      !place.folder.empty()) {
    found.homeFolder = place.folder;
    found.doubt = platform::MakeOwnPlace(place);  // made when missing, where it may be
    // For any doubt but kNone, homeFolder and doubt stay set for the caller to report, and the
    // search falls back to the folder of the run with kept false.
    if (found.doubt == platform::FolderDoubt::kNone) {
      found.path = found.homeFolder;
      found.kept = true;
      return found;
    }
  }
  found.path = SearchFolderForTheRun();
  return found;
}

// ---- person style -----------------------------------------------------------------

char PnGlobal::PersonStyleLetter() const {
  switch (prefs->mHumanAtm) {
    case 0: return 'r';
    case 2: return 't';
    default: return 's';
  }
}

bool PnGlobal::MatchesPersonStyle(std::string_view path) const {
  if (!InBasicPersonFolder(path)) return true;
  const std::string inside = platform::StoredToPath(path);
  const std::size_t at = StyleLetterPosition(inside);
  // With no style letter, the file matches only when its name holds no dot at all: 'readme'
  // matches and '.png' does not.
  if (at == std::string::npos) return inside.find('.', inside.find_last_of('/') + 1) == std::string::npos;
  return AsciiLowerChar(inside[at]) == PersonStyleLetter();
}

std::vector<std::string> PnGlobal::ResolveLibraryFiles(std::span<const std::string> relative) const {
  std::vector<std::string> full;
  for (const std::string& entry : relative) {
    // Entry i belongs to the figure's object i: an empty one keeps its place.
    if (entry.empty()) {
      full.emplace_back();
      continue;
    }
    // The side file keeps the separator after the library folder's name.
    std::string inside = platform::StoredToPath(entry);
    // Leading '/' are dropped so that the entry joins below the data folder. For an entry made
    // only of '/', find_first_not_of gives npos, which is clamped to the size, and all of it goes.
    inside.erase(0, std::min(inside.find_first_not_of('/'), inside.size()));
    std::string path = MakeDataFolderPath(inside);
    if (InBasicPersonFolder(path)) {
      // The letter is written lower-case whatever its case was: 'fig_S.png' becomes 'fig_t.png'
      // while mHumanAtm is 2.
      if (const std::size_t at = StyleLetterPosition(path); at != std::string::npos) path[at] = PersonStyleLetter();
    }
    full.push_back(std::move(path));
  }
  return full;
}

std::vector<std::string> PnGlobal::ResolveLibraryFiles(std::span<const platform::StoredText> stored) const {
  std::vector<std::string> full;
  for (const platform::StoredText& line : stored) {
    std::optional<std::string> found = platform::ResolveStoredPath(GetDataFolder(), line.bytes);
    // The text goes through the overload above as a one-entry span, which always answers one
    // entry.
    const std::string text[1] = {line.text};
    std::string path = found ? *found : ResolveLibraryFiles(text).front();
    // Only a found path needs the letter here, since the text route has already swapped it.
    if (found && InBasicPersonFolder(path)) {
      if (const std::size_t at = StyleLetterPosition(path); at != std::string::npos) path[at] = PersonStyleLetter();
    }
    full.push_back(std::move(path));
  }
  return full;
}

}  // namespace page
