// The document manager of the application object: new, open, save, save
// as, the question about unsaved changes, closing, and the recent-file list.
#include <sys/stat.h>

#include <QFileInfo>
#include <QMdiArea>
#include <QStatusBar>
#include <algorithm>
#include <optional>
#include <utility>

#include "app/application/CPennetApp.h"
#include "app/application/Drawing3DLoader.h"
#include "app/application/InputHolds.h"
#include "app/base/AppCommands.h"
#include "app/base/AppStrings.h"
#include "app/base/FilePaths.h"
#include "app/base/WaitCursor.h"
#include "app/dialogs/RunBehindProgress.h"
#include "app/window/CPageViewBase.h"
#include "app/window/CPennetDoc.h"
#include "app/window/CSChildFrame.h"
#include "app/window/CSMainFrame.h"
#include "page/base/ResultCodes.h"
#include "page/base/StringTable.h"
#include "page/model/PageRecovery.h"
#include "platform/desktop/FileDialog.h"
#include "platform/files/Paths.h"
#include "platform/files/Settings.h"
#include "platform/files/TempFiles.h"
#include "platform/process/Hooks.h"
#include "platform/text/Cp932.h"

namespace app {
namespace {

// File names are bytes; a name that is no UTF-8 shows as its Shift-JIS reading.
void ReportFileFailure(const std::string& path, int code) {
  page::ReportFileErrorCode(code, platform::NameToDisplay(path));
}

// Anything at the path, a link followed.
bool PageFileExists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

void CPennetApp::ReportNotAPage(const std::string& path) { ReportFileFailure(path, page::kResultUnsupportedType); }

std::string CPennetApp::PageFileFilter() { return "Pennet ファイル(*.z4g)|*.z4g||"; }

std::string CPennetApp::WriteRecoveryCopies() const {
  std::vector<page::RecoveryPage> pages;
  for (const CPennetDoc* doc : docs_)
    if (doc->IsModified()) pages.push_back({&doc->GetSDoc(), doc->GetPathName(), doc->GetTitle().toStdString()});
  std::string copies = page::WriteRecoveryCopies(pages, page::RecoveryFolders());
  // A settings write under way (the recent list of the page just opened)
  // finishes before the process ends.
  settings_.WaitForWrites();
  return copies;
}

CPennetDoc* CPennetApp::AddDocument() {
  auto* doc = new CPennetDoc(this);
  docs_.push_back(doc);
  emit sigDocumentCountChanged();
  return doc;
}

void CPennetApp::ShowDocument(CPennetDoc& doc) { CreateMainFrame()->CreateChildFrame(doc, viewFactory_(doc)); }

CPennetDoc* CPennetApp::OnFileNew() {
  CPennetDoc* doc = AddDocument();
  doc->SetTitle(QStringLiteral("Pennet%1").arg(++untitledCount_));
  ShowDocument(*doc);
  return doc;
}

void CPennetApp::OnFileOpen() {
  platform::FileDialogRequest request;
  request.filters = platform::ParseFileFilter(PageFileFilter());
  request.defaultExtension = "z4g";
  std::string path;
  if (platform::RunFileDialog(request, path)) OpenDocumentFile(path);
}

CPennetDoc* CPennetApp::OpenDocumentFile(const std::string& path) {
  if (platform::ExtensionOf(path) != "z4g") return nullptr;
  if (!PageFileExists(path)) {
    ReportMissingFile(path);
    return nullptr;
  }
  for (CPennetDoc* open : docs_) {
    if (IsSameFile(open->GetPathName(), path)) {
      if (mainFrame_) {
        for (CSChildFrame* frame : mainFrame_->GetChildFramesOf(*open)) frame->mdiArea()->setActiveSubWindow(frame);
      }
      return open;
    }
  }
  if (IsPageFileBusy()) {
    AfterPageFileWork([this, path] { OpenDocumentFile(path); });
    return nullptr;
  }
  CPennetDoc* doc = AddDocument();
  doc->SetTitle(QString::fromStdString(platform::NameToDisplay(platform::FileNameOf(path))));
  ShowDocument(*doc);
  std::string notice;
  const int rc = ReadIntoShownDocument(*doc, path, notice);
  if (rc < 0) {
    CloseDocument(*doc);
    // Opening writes only into the temporary folder: a full disk is that
    // folder's, and the message names it rather than the page.
    ReportFileFailure(rc == page::kResultDiskFull ? platform::TempFolder() : path, rc);
    return nullptr;
  }
  AddToRecentFileList(path);
  if (!notice.empty()) platform::ShowMessage(notice);
  return doc;
}

// Each pause of the reading shows the page read so far and runs the
// window's events, the user's included: the page read is held meanwhile
// (IsPageHeld), so what they run reaches other pages, the bars, or this
// page's scrolling and zoom only. The page's first figure would load the
// 3D library on the spot, so it is loaded first, the event loop turning.
// The wait cursor shows until the reading ends, before any failure is told.
int CPennetApp::ReadIntoShownDocument(CPennetDoc& doc, const std::string& path, std::string& notice) {
  const PageFileWork opening(*this, opening_);
  const HeldPageInput hold;
  const WaitCursor wait;
  const struct Reading {
    CPennetApp& app;
    ~Reading() {
      app.reading_ = nullptr;
      if (app.mainFrame_) app.mainFrame_->UpdateCommandUI();
    }
  } reading{*this};
  reading_ = &doc;
  if (mainFrame_) mainFrame_->UpdateCommandUI();
  LoadDrawing3DTurning();
  // A turn before the views draw what came and one after: the window waits
  // for the reading of an object or for a drawing, never for both.
  return doc.OnOpenDocument(path, &notice, [&doc] {
    TurnEventLoop();
    doc.UpdateAllViews();
    TurnEventLoop();
  });
}

PageHold CPennetApp::HoldOf(const CPennetDoc& doc) const {
  return PageHoldOf(reading_ == &doc || doc.IsOpening(), writing_ > exporting_, exporting_ > 0);
}

void CPennetApp::SayPageHeld(const CPennetDoc& doc) const { SayHeldWord(HoldOf(doc)); }

void CPennetApp::SayHeldWord(PageHold hold) const {
  const std::string word = HeldPageWord(hold);
  if (!mainFrame_ || word.empty()) return;
  // While a page is written the word stays until the end (RunAsPageWriting).
  const int shownMs = (hold == PageHold::kWriting || hold == PageHold::kExporting) && IsWritingPage() ? 0 : kHeldWordMs;
  mainFrame_->statusBar()->showMessage(QString::fromStdString(word), shownMs);
}

CPennetApp::PageFileWork::PageFileWork(CPennetApp& app, int& count) : app_(app), count_(count) { ++count_; }

CPennetApp::PageFileWork::~PageFileWork() {
  --count_;
  if (app_.IsPageFileBusy()) return;
  // What waited runs from the event loop, after the caller's report.
  for (std::function<void()>& work : std::exchange(app_.afterPageFileWork_, {}))
    QMetaObject::invokeMethod(&app_, std::move(work), Qt::QueuedConnection);
}

void CPennetApp::AfterPageFileWork(std::function<void()> work) {
  if (IsPageFileBusy())
    afterPageFileWork_.push_back(std::move(work));
  else
    work();
}

bool CPennetApp::OnOpenRecentFile(int id) {
  const int index = id - ID_FILE_MRU_FILE1;
  if (index < 0 || index >= recentFiles_.GetCount()) return true;
  OpenRecentPath(recentFiles_[index]);
  return true;
}

// An open that waits its turn is no failure to ask about; the entry is
// found by its path then, the list having changed meanwhile.
void CPennetApp::OpenRecentPath(const std::string& path) {
  if (IsPageFileBusy()) {
    AfterPageFileWork([this, path] { OpenRecentPath(path); });
    return;
  }
  if (OpenDocumentFile(path) != nullptr ||
      platform::ShowMessage(LoadAppString(kStrRemoveRecentFile), "Pennet",
                            platform::kMbYesNo | platform::kMbIconQuestion) != platform::kIdYes)
    return;
  const std::vector<std::string>& paths = recentFiles_.Paths();
  const auto listed = std::find(paths.begin(), paths.end(), path);
  if (listed == paths.end()) return;
  recentFiles_.Remove(static_cast<int>(listed - paths.begin()));
  WriteSettings();
  emit sigRecentFilesChanged();
}

bool CPennetApp::DoFileSave(CPennetDoc& doc) {
  if (doc.GetPathName().empty()) return DoSaveAs(doc);
  return DoSave(doc, doc.GetPathName());
}

bool CPennetApp::DoSaveAs(CPennetDoc& doc) {
  platform::FileDialogRequest request;
  request.save = true;
  request.filters = platform::ParseFileFilter(PageFileFilter());
  request.defaultExtension = "z4g";
  request.defaultName = doc.GetPathName().empty() ? doc.GetTitle().toStdString() : doc.GetPathName();
  request.promptOverwrite = true;
  std::string path;
  if (!platform::RunFileDialog(request, path)) return false;
  if (QFileInfo(QString::fromStdString(path)).suffix().isEmpty()) path += ".z4g";
  return DoSave(doc, path);
}

// The page is written on a worker behind the progress dialog. Writing a
// figure's scene uses the 3D engine, whose state is one for the whole
// process, so meanwhile this thread reaches no page at all: the views keep
// the picture they show (CPennetView::DrawPage) and their timers' work
// waits, user input is dropped (never kept: a key kept would reach the page
// once written, though pressed while it was held; the dialog is modal), and
// whatever would open, change or close a page waits for the end
// (AfterPageFileWork). The status bar says a page is being written all
// along (the dialog's modality drops input to the window under it without
// a word), and a while after when a press or a key was dropped. An
// export says so in its own word.
int CPennetApp::RunAsPageWriting(const std::function<int()>& work, PageHold cause) {
  bool refused = false;
  int rc = 0;
  {
    struct Exporting {
      int& count;
      bool counted;
      ~Exporting() { count -= counted ? 1 : 0; }
    } exporting{exporting_, cause == PageHold::kExporting};
    exporting_ += exporting.counted ? 1 : 0;
    const PageFileWork writing(*this, writing_);
    const auto say = [this] { SayHeldWord(PageHoldOf(false, writing_ > exporting_, exporting_ > 0)); };
    say();
    const UserInputHold hold([&refused, &say] {
      refused = true;
      say();
    });
    rc = RunBehindProgress(mainFrame_.get(), work, page::kResultNoMemory, {}, InputMeanwhile::kToTheHold);
  }
  const std::string word = HeldPageWord(cause);
  if (mainFrame_ && !IsWritingPage() && mainFrame_->statusBar()->currentMessage().toStdString() == word) {
    if (refused)
      SayHeldWord(cause);
    else
      mainFrame_->statusBar()->clearMessage();
  }
  return rc;
}

namespace {

enum class ChangeAnswer { kSave, kSaveAs, kNothing };

// Asks with the text `id` ("%s" the page's title) whether this page is to
// be saved although what it is saved into changed since.
ChangeAnswer AskAboutChange(const CPennetDoc& doc, int id) {
  QString question = QString::fromStdString(LoadAppString(id));
  question.replace(QStringLiteral("%s"), doc.GetTitle());
  switch (platform::ShowMessage(question.toStdString(), "Pennet", platform::kMbYesNoCancel | platform::kMbIconWarning)) {
    case platform::kIdYes: return ChangeAnswer::kSave;
    case platform::kIdNo: return ChangeAnswer::kSaveAs;
    default: return ChangeAnswer::kNothing;
  }
}

}  // namespace

// A page written to the file it was read from or last saved to first looks
// whether the folder it goes into is still the one the file was read from
// (not replaced, moved away or swapped for a link since), then whether
// another program (or another copy of this one) changed that file since:
// either way the user says whether this page is saved there, goes to
// another file, or is not saved; and the save itself writes only where the
// user agreed to.
bool CPennetApp::DoSave(CPennetDoc& doc, const std::string& path) {
  platform::SaveOptions options;
  const page::SDoc& sdoc = doc.GetSDoc();
  const bool sameFile = IsSameFile(doc.GetPathName(), path);
  bool askedAboutFolder = false;
  if (sameFile && sdoc.folderOnDisk) {
    options.folderSince = sdoc.folderOnDisk;
    const std::optional<platform::FolderStamp> now = platform::StampOfFolderHolding(path);
    if (now && !(*now == *sdoc.folderOnDisk)) {
      switch (AskAboutChange(doc, kStrAskSaveIntoReplacedFolder)) {
        case ChangeAnswer::kSave: options.folderSince = now; break;
        case ChangeAnswer::kSaveAs: return DoSaveAs(doc);
        case ChangeAnswer::kNothing: return false;
      }
      // What lies at the name there is another file: the answer covers it.
      askedAboutFolder = true;
      options.unchangedSince = platform::StampOfFile(path);
    }
  }
  if (const std::optional<platform::FileStamp>& known = sdoc.fileOnDisk; known && !askedAboutFolder && sameFile) {
    options.unchangedSince = known;
    const std::optional<platform::FileStamp> now = platform::StampOfFile(path);
    if (now && !(*now == *known)) {
      switch (AskAboutChange(doc, kStrAskOverwriteChanged)) {
        case ChangeAnswer::kSave: options.unchangedSince = now; break;
        case ChangeAnswer::kSaveAs: return DoSaveAs(doc);
        case ChangeAnswer::kNothing: return false;
      }
    }
  }
  // Saved over what she said to, the page keeps the access it had when she
  // last opened or saved it: the file found there may be anyone's.
  if (sameFile && sdoc.fileOnDisk && sdoc.accessOnDisk)
    options.lastKnown = platform::SaveOptions::KnownFile{*sdoc.fileOnDisk, *sdoc.accessOnDisk};
  std::string notice, landedAt;
  options.notice = &notice;
  options.landedAt = &landedAt;
  const int rc = doc.OnSaveDocument(
      path, [this](const std::function<int()>& write) { return RunAsPageWriting(write); }, options);
  if (rc == page::kResultNameNotTaken) {
    // Saved, then another program put another file at its name: she hears
    // where her page is, and the page stays unsaved for the next save,
    // which asks before it takes the name back.
    const std::string page = platform::NameToDisplay(path);
    platform::ShowMessage(landedAt.empty()
                              ? LoadAppString(kStrPageSavedAndMovedAway, {page})
                              : LoadAppString(kStrPageSavedElsewhere, {page, platform::NameToDisplay(landedAt)}),
                          "Pennet", platform::kMbOk | platform::kMbIconWarning);
    return false;
  }
  if (rc < 0) {
    // A full disk is the page's own: the message names its folder. What
    // the save heard meanwhile follows, never told as a save.
    const std::string folder = platform::FolderOf(path);
    ReportFileFailure(rc == page::kResultDiskFull && !folder.empty() ? folder : path, rc);
    if (!notice.empty())
      platform::ShowMessage(LoadAppString(kStrNoticeOfFailedSave, {notice}), "Pennet",
                            platform::kMbOk | platform::kMbIconWarning);
    return false;
  }
  // Who may read the page could not be kept whole: the user hears what
  // the save did about it.
  if (!notice.empty())
    platform::ShowMessage(LoadAppString(kStrSaveNotice, {notice}), "Pennet", platform::kMbOk | platform::kMbIconWarning);
  AddToRecentFileList(path);
  return true;
}

void CPennetApp::FinishInputOf(CPennetDoc& doc) {
  if (!mainFrame_) return;
  for (CSChildFrame* frame : mainFrame_->GetChildFramesOf(doc))
    if (CPageViewBase* view = frame->GetView()) view->FinishInput();
}

bool CPennetApp::SaveModified(CPennetDoc& doc) {
  FinishInputOf(doc);
  if (!doc.IsModified()) return true;
  QString question = QString::fromStdString(LoadAppString(kStrAskToSave));
  question.replace(QStringLiteral("%s"), doc.GetTitle());
  switch (platform::ShowMessage(question.toStdString(), "Pennet",
                                platform::kMbYesNoCancel | platform::kMbIconWarning)) {
    case platform::kIdYes: return DoFileSave(doc);
    case platform::kIdNo: return true;
    default: return false;
  }
}

bool CPennetApp::SaveAllModified() {
  const std::vector<CPennetDoc*> docs = docs_;
  return std::all_of(docs.begin(), docs.end(), [this](CPennetDoc* doc) { return SaveModified(*doc); });
}

// The windows go first; the document follows them out of memory once the
// event that closed it (a view's own handler, perhaps) has returned.
void CPennetApp::CloseDocument(CPennetDoc& doc) {
  if (mainFrame_) {
    for (CSChildFrame* frame : mainFrame_->GetChildFramesOf(doc)) frame->CloseWithoutAsking();
  }
  std::erase(docs_, &doc);
  doc.deleteLater();
  emit sigDocumentCountChanged();
}

void CPennetApp::CloseAllDocuments() {
  const std::vector<CPennetDoc*> docs = docs_;
  for (CPennetDoc* doc : docs) CloseDocument(*doc);
}

CPennetDoc* CPennetApp::GetActiveDocument() const {
  const CSChildFrame* frame = mainFrame_ ? mainFrame_->GetActiveChildFrame() : nullptr;
  return frame != nullptr ? &frame->GetDocument() : nullptr;
}

// The list goes to the settings' writer at once, so it survives a program
// that does not end normally; the window does not wait for the disk.
void CPennetApp::AddToRecentFileList(const std::string& path) {
  recentFiles_.Add(AbsolutePath(path));
  WriteSettings();
  emit sigRecentFilesChanged();
}

void CPennetApp::ReadSettings() { recentFiles_.ReadList(settings_); }

void CPennetApp::WriteSettings() {
  recentFiles_.WriteList(settings_);
  settings_.SyncLater();
}

}  // namespace app
