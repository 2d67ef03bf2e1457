// The library bar's search page: the index rebuilt, the search run and its
// result shown; and where the search keeps its lists, said once when they
// cannot be kept for the next run.
#include <QComboBox>
#include <QLineEdit>

#include "app/base/AppStrings.h"
#include "app/base/WaitCursor.h"
#include "app/dialogs/DataExchange.h"
#include "app/library/CLibBar.h"
#include "page/library/LibrarySearch.h"
#include "page/library/WebMaterialStore.h"
#include "page/model/PnGlobal.h"
#include "platform/process/Hooks.h"

namespace app {
namespace {

// Picks the warning from what was learned about the folder: no home folder at all gives
// kStrSearchNoDataHome, a missing or read-only folder gives kStrSearchFolderReadOnly, and any
// other doubt gives kStrSearchFolderNotOwn.
int NotKeptMessage(const page::PnGlobal::SearchDataFolder& folder) {
  if (folder.homeFolder.empty()) return kStrSearchNoDataHome;
  switch (folder.doubt) {
    case platform::FolderDoubt::kMissing:
    case platform::FolderDoubt::kReadOnly:
      return kStrSearchFolderReadOnly;
    default:
      return kStrSearchFolderNotOwn;
  }
}

}  // namespace

// The returned path may be empty, and callers treat that as nowhere to write. `named` falls back
// to the home folder then, so a later failure message still names a place.
std::string CLibBar::SearchFolder(std::string& named) {
  const page::PnGlobal::SearchDataFolder folder = page::PnGlobal::GetUserDataFolder();
  named = folder.path.empty() ? folder.homeFolder : folder.path;
  // The flag is set before the message, so the warning appears once per bar, however many rebuilds
  // and searches call this.
  if (!folder.kept && !toldSearchNotKept_) {
    toldSearchNotKept_ = true;
    platform::ShowMessage(
        FillInString(NotKeptMessage(folder), "%s", {QString::fromStdString(folder.homeFolder)}), "Pennet",
        platform::kMbOk | platform::kMbIconWarning);
  }
  return folder.path;
}

void CLibBar::ReportSearchNotWritten(const std::string& folder) {
  platform::ShowMessage(FillInString(kStrSearchCannotWrite, "%s", {QString::fromStdString(folder)}), "Pennet",
                        platform::kMbOk | platform::kMbIconWarning);
}

// With no search folder nothing is rebuilt and the list stays empty, so the failure names the
// fallback `named` rather than an empty path.
void CLibBar::RebuildSearchIndex() {
  std::string named;
  const std::string folder = SearchFolder(named);
  page::AppPrefs* prefs = page::PnGlobal::Get().prefs.get();
  std::string date = prefs != nullptr ? prefs->mFileBaseInstDate : std::string();
  std::string list;
  if (!folder.empty()) {
    const WaitCursor wait;
    list = page::library::RebuildDataFileList(context_.dataFolder, folder, page::PnGlobal::Get().GetInstallDate(),
                                              date, true);
  }
  // The date goes back to the prefs even when nothing was rebuilt; it is then unchanged.
  if (prefs != nullptr) prefs->mFileBaseInstDate = date;
  if (list.empty()) ReportSearchNotWritten(named);
}

void CLibBar::RunSearch() {
  page::PnGlobal& global = page::PnGlobal::Get();
  page::AppPrefs* prefs = global.prefs.get();
  std::string named;
  const std::string userFolder = SearchFolder(named);
  // With no folder the search is not run at all, and the text is not added to the history.
  if (userFolder.empty()) return ReportSearchNotWritten(named);
  const QString text = findCombo_->currentText();
  // The lambda limits the wait cursor to the index update and the search itself; the message boxes
  // below show the normal cursor.
  const page::library::SearchOutcome outcome = [&] {
    const WaitCursor wait;
    std::string date = prefs != nullptr ? prefs->mFileBaseInstDate : std::string();
    const std::string list =
        page::library::RebuildDataFileList(context_.dataFolder, userFolder, global.GetInstallDate(), date, false);
    if (prefs != nullptr) prefs->mFileBaseInstDate = date;
    std::vector<page::library::WebKeywordFile> webKeywords;
    // Web keyword files join only when the find-web option is nonzero. A keyword entry whose
    // GetWebKeywordFile result is not 0 is left out without a message.
    if (prefs != nullptr && prefs->GetFindWebOption(global.webUse) != 0) {
      for (int j = 0; j < store_.GetKeywordUrlCount(); ++j) {
        page::library::WebKeywordFile file;
        if (store_.GetWebKeywordFile(j, file.localFile, file.folderUrl) == 0) webKeywords.push_back(file);
      }
    }
    // Only mFindRadioInd == 1 searches for any word. Missing prefs, or any other value, searches
    // for all words.
    const bool anyWord = prefs != nullptr && prefs->mFindRadioInd == 1;
    return page::library::RunLibrarySearch(list, context_.dataFolder, userFolder, text.toStdString(), anyWord,
                                           webKeywords);
  }();
  // Every status other than kDone is reported as a write failure naming the search folder.
  if (outcome.status != page::library::SearchOutcome::kDone) return ReportSearchNotWritten(userFolder);
  // A truncated result takes precedence over the count. Either way the list below is still shown.
  if (outcome.truncated)
    platform::ShowMessage("該当する素材が多いため、その一部だけを表示します。");
  else if (outcome.count == 0)
    platform::ShowMessage(
        "該当する素材がありませんでした。単語を変えたり、1文字だけで探したり、素材が含まれそうなジャンル名で検索してみてく"
        "ださい。\n例：「農業」→「農」　「カニ」→「魚」");
  List(kSearchPage)->ShowFolder(userFolder);
  // The history: the search text first, an older entry it begins removed.
  const int older = findCombo_->findText(text, Qt::MatchStartsWith);
  if (older >= 0) findCombo_->removeItem(older);
  findCombo_->insertItem(0, text);
  findCombo_->setCurrentIndex(0);
  findCombo_->lineEdit()->setFocus();
}

}  // namespace app
