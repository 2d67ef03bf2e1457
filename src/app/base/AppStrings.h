#pragma once
// Ids of the string-table texts the application shell shows
// (resources/strings/strings.txt).
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/files/Settings.h"
#include "platform/files/UserFolders.h"

namespace app {

enum AppStringId : int {
  kStrBarLibrary = 130,       // "ライブラリ"
  kStrBar3DFigure = 131,      // "立体図形のプロパティ"
  kStrBarLight = 132,         // "立体図形の光源"
  kStrBarShape = 133,         // "図形のプロパティ"
  kStrBarList = 134,          // "一覧表"
  kStrBasicManualFile = 135,  // "PennetBasMan.pdf"
  kStrBarToolPalette = 148,   // "ツールバー"
  kStrImageTooLarge = 183,    // "%d" and "%d": the largest side in pixels, twice
  kStrImageTooSmall = 184,
  // The person composer.
  kStrOutOfMemory = 172,
  kStrMixPageCaption = 221,  // four: "胴体", "頭", "髪型", "小道具"
  kStrMixPageTip = 225,      // four, one per page
  kStrMixSliderTip = 229,    // four: body ratio, size, up-down, front-back
  kStrMixDeleteTip = 233,
  kStrMixSaveTip = 234,
  kStrMixCloseTip = 235,
  kStrMixNotSaved = 236,
  kStrMixFileFilter = 237,
  kStrMixSaveTitle = 238,
  kStrMixDefaultName = 239,
  kStrPersonExtension = 351,  // "Z4H"
  kStrNotInstalled = 363,
  kStrRemoveRecentFile = 380,
  kStrCloseToLauncherStart = 382,  // the Close command of a launched page, before the launcher's name
  kStrCloseToLauncherEnd = 383,    // after it
  kStrLaunchQuestionEnd = 385,          // after the launcher's name, page unmodified
  kStrLaunchQuestionEndModified = 386,  // after the launcher's name, page modified
  kStrLaunchQuestionStart = 387,        // before the launcher's name
  kStrNeedPdfReader = 391,
  kStrNewestVersion = 417,     // "最新版を利用中です。"
  kStrNotNewestVersion = 418,  // "最新版ではありません。"
  kStrNewsNoConnection = 419,
  kStrRequestBoard = 493,      // the menu texts of the web pages
  kStrQuestions = 495,
  kStrAskEveryone = 4386,
  kStrAlreadyRunning = 4394,
  // Texts of newer features.
  kStrEnterNumberRange = 20041,  // "%s" the least, "%s" the largest value
  kStrEnterInteger = 20042,
  kStrEnterNumber = 20043,
  kStrAskToSave = 20100,  // "%s" = the page's title
  kStrAskOverwriteChanged = 20101,  // "%s" = the page's title: the file changed on disk since
  kStrAskSaveIntoReplacedFolder = 20102,  // "%s" = the page's title: its folder is no longer the one read from
  kStrOpenManyPages = 20690,   // "%d": the number of page files handed over or dropped
  kStrOpenFirstPages = 20691,  // "%d" three times: that number, the most opened at once, and again
  kStrInsertManyFiles = 20692,   // "%d": the number of files dropped on a page
  kStrInsertFirstFiles = 20693,  // "%d" three times: that number, the most inserted at once, and again
  kStrLaunchBlockNotOwn = 20800,  // "%s": the name of the launcher's hand-off block
  kStrNeedBrowser = 20834,        // the applied manual, without a web browser
  kStrNoMetafile = 20835,         // why the enhanced metafile copy format is greyed out
  kStrPageBeingRead = 20836,      // why a page refused something while it is read
  kStrPageBeingWritten = 20837,   // ... while a page is written
  kStrPictureBeingWritten = 20874,  // ... while a picture of a page is exported
  kStrSearchNoDataHome = 20840,      // the search's lists kept for this run only: no data home
  kStrSearchFolderNotOwn = 20841,    // "%s": the data home's folder, another user's or open to others
  kStrSearchFolderReadOnly = 20842,  // "%s": the data home's folder, which cannot be made or written
  kStrSearchCannotWrite = 20843,     // "%s": the folder the search's lists could not be written into
  kStrSettingsNotKept = 20844,       // "%s": why the settings could not be written
  kStrHandOverElsewhere = 20845,     // "%s" the folder used instead, "%s" why the runtime folder is not used
  kStrRunsAlone = 20846,             // "%s": why no folder holds the single-instance socket
  kStrSaveNotice = 20847,            // "%s": who may read the page could not be kept whole
  // Why a place of the program's own is not used (the "%s" of 20844 to
  // 20846): "%s" the folder or file concerned (SettingsTroubleText).
  kStrWhyNoConfigHome = 20860,
  kStrWhyFolderMissing = 20861,
  kStrWhyAnotherUsers = 20862,
  kStrWhyOthersMayWrite = 20863,
  kStrWhyReadOnly = 20864,
  kStrWhyOthersMayMoveIt = 20865,
  kStrWhyOthersMayEnter = 20866,
  kStrWhyNotAFile = 20867,
  kStrWhyWriteFailed = 20868,
  kStrNoticeOfFailedSave = 20873,    // "%s": what a save that failed heard while it ran
  // A page saved whole, then another file put at its name: "%s" the page's
  // file, then (20877) where the page saved lies now; 20878 where it lies
  // in no place the save can name.
  kStrPageSavedElsewhere = 20877,
  kStrPageSavedAndMovedAway = 20878,
  // 20900 to 21005: the menus' titles and the commands' texts, "text<TAB>shortcut"
  // (base/CommandTable.cpp).
};

}  // namespace app

namespace app {

// Why a place of the program's own is not used, in the string table's
// words, the folder named.
std::string PlaceDoubtText(const platform::PlaceDoubt& doubt);
// Why the settings are not kept, or a write of them failed.
std::string SettingsTroubleText(const platform::SettingsTrouble& trouble);

// The text of a string id, each backslash followed by "n" in it made a
// line break (the table holds one line per text).
std::string LoadAppString(int id);
// The same with each "%s" in turn given the next part.
std::string LoadAppString(int id, std::initializer_list<std::string_view> parts);

}  // namespace app
