#include "app/window/CSMainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMimeData>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <utility>

#include "app/base/AppStrings.h"
#include "app/base/WindowFrame.h"
#include "app/dialogs/DataExchange.h"
#include "app/dialogs/RunBehindProgress.h"
#include "app/window/AppLink.h"
#include "app/window/CPageViewBase.h"
#include "app/window/CPennetDoc.h"
#include "app/window/CSChildFrame.h"
#include "page/base/AppPrefs.h"
#include "page/model/PnGlobal.h"
#include "platform/files/Paths.h"
#include "platform/process/Hooks.h"

namespace app {

CSMainFrame::CSMainFrame(AppLink& app, QWidget* parent) : QMainWindow(parent), app_(app) {
  setObjectName(QStringLiteral("CSMainFrame"));
  setWindowTitle(QStringLiteral("Pennet"));
  setAcceptDrops(true);
  move(10, 10);
  resize(1000, 1000);

  CreateMdiArea();
  CreateStatusBar();
  CreateBars();
  CreateMenus();
  InstallPropertyBars();
  InstallLibraryBar();
  InstallListBar();
  ReadSettings();
  UpdateCommandUI();
}

CSMainFrame::~CSMainFrame() = default;

void CSMainFrame::CreateMdiArea() {
  mdiArea_ = new QMdiArea(this);
  mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdiArea_);
  connect(mdiArea_, &QMdiArea::subWindowActivated, this, &CSMainFrame::onSubWindowActivated);
}

void CSMainFrame::CreateStatusBar() {
  statusBar()->setObjectName(QStringLiteral("StatusBar"));
  // The idle text comes back after each passing message (a menu item's
  // tip), which a message of its own would not.
  auto* idle = new QLabel(QStringLiteral("レディ"), statusBar());
  idle->setObjectName(QStringLiteral("IdleMessage"));
  statusBar()->addWidget(idle, 1);
}

// ---- page windows -----------------------------------------------------------

CSChildFrame* CSMainFrame::CreateChildFrame(CPennetDoc& doc, CPageViewBase* view) {
  auto* frame = new CSChildFrame(doc, view);
  mdiArea_->addSubWindow(frame);
  if (gInStartup)
    frame->showMaximized();
  else
    frame->show();
  mdiArea_->setActiveSubWindow(frame);
  connect(view, &CPageViewBase::sigCommandStateChanged, this, [this] { UpdateCommandUI(); });
  connect(&doc, &CPennetDoc::sigTitleChanged, this, &CSMainFrame::UpdateTitle);
  connect(&doc, &CPennetDoc::sigModifiedChanged, this, &CSMainFrame::UpdateTitle);
  view->OnInitialUpdate();
  UpdateCommandUI();
  return frame;
}

std::vector<CSChildFrame*> CSMainFrame::GetChildFrames() const {
  std::vector<CSChildFrame*> frames;
  for (QMdiSubWindow* window : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
    auto* frame = qobject_cast<CSChildFrame*>(window);
    if (frame != nullptr && !frame->IsClosing()) frames.push_back(frame);
  }
  return frames;
}

std::vector<CSChildFrame*> CSMainFrame::GetChildFramesOf(const CPennetDoc& doc) const {
  std::vector<CSChildFrame*> frames = GetChildFrames();
  std::erase_if(frames, [&](const CSChildFrame* frame) { return &frame->GetDocument() != &doc; });
  return frames;
}

CSChildFrame* CSMainFrame::GetActiveChildFrame() const {
  auto* frame = qobject_cast<CSChildFrame*>(mdiArea_->currentSubWindow());
  return frame != nullptr && !frame->IsClosing() ? frame : nullptr;
}

CPageViewBase* CSMainFrame::GetActiveView() const {
  const CSChildFrame* frame = GetActiveChildFrame();
  return frame != nullptr ? frame->GetView() : nullptr;
}

void CSMainFrame::onSubWindowActivated(QMdiSubWindow*) {
  CPageViewBase* view = GetActiveView();
  if (view != activeView_) {
    if (activeView_ != nullptr) activeView_->OnActivateView(false);
    activeView_ = view;
    if (activeView_ != nullptr) activeView_->OnActivateView(true);
    emit sigActiveViewChanged(activeView_);
  }
  UpdateTitle();
  UpdateCommandUI();
}

// The active page's name, marked while it has unsaved changes (a maximised
// page window marks the main window too, through the same placeholder).
void CSMainFrame::UpdateTitle() {
  const CSChildFrame* frame = GetActiveChildFrame();
  setWindowTitle(frame != nullptr ? QStringLiteral("Pennet - ") + frame->GetDocument().GetTitle() + QStringLiteral("[*]")
                                  : QStringLiteral("Pennet"));
  setWindowModified(frame != nullptr && frame->GetDocument().IsModified());
}

// ---- after the window shows -------------------------------------------------------

namespace {

// Runs `work` once the event loop has nothing else waiting: a zero timer,
// not a posted call, so that the events already queued (the window
// system's, input among them) go first.
void WhenIdle(QObject* owner, std::function<void()> work) {
  auto* timer = new QTimer(owner);
  timer->setSingleShot(true);
  QObject::connect(timer, &QTimer::timeout, owner, [timer, work = std::move(work)] {
    timer->deleteLater();
    work();
  });
  timer->start(0);
}

}  // namespace

void CSMainFrame::AfterFirstPaint(std::function<void()> work) {
  if (painted_)
    WhenIdle(this, std::move(work));
  else
    afterFirstPaint_.push_back(std::move(work));
}

// The children paint after the window in the same pass, and the picture is
// flushed at its end: the waiting work runs after that.
void CSMainFrame::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  if (std::exchange(painted_, true)) return;
  WhenIdle(this, [this] {
    for (std::function<void()>& work : std::exchange(afterFirstPaint_, {})) work();
  });
}

// ---- closing --------------------------------------------------------------------

// A close that the window's own steps accepted goes through; any other
// (the window manager's, Exit) takes those steps first. Qt ignores a close
// asked for while one is under way, so the steps only mark it accepted.
void CSMainFrame::closeEvent(QCloseEvent* event) {
  // The program closes once a page being opened is whole, or being saved
  // is written: its questions and its pages' saving need every page as it
  // is.
  if (!closeAccepted_ && app_.IsPageFileBusy()) {
    event->ignore();
    app_.AfterPageFileWork([this] { close(); });
    return;
  }
  if (!closeAccepted_) {
    inCloseEvent_ = true;
    OnClose();
    inCloseEvent_ = false;
  }
  if (closeAccepted_)
    QMainWindow::closeEvent(event);
  else
    event->ignore();
}

// Every page opened for a launcher first asks whether its result goes back
// to the launcher; a Cancel there keeps the program running.
void CSMainFrame::OnClose() {
  for (CSChildFrame* frame : GetChildFrames()) {
    CPageViewBase* view = frame->GetView();
    if (view != nullptr && view->IsLaunchedPage() && !view->AskApplyAndClose(false)) return;
  }
  SaveStateAndClose();
}

bool CSMainFrame::SaveStateAndClose() {
  WriteSettings();
  // The preferences keep the placement, frame included; they are written
  // when the program ends.
  const QRect normal = NormalFrameGeometry(*this);
  if (page::AppPrefs* prefs = page::PnGlobal::Get().prefs.get())
    prefs->StoreWindowPlacement({normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height()},
                                isMaximized());
  if (!app_.SaveAllModified()) return false;
  app_.CloseAllDocuments();
  closeAccepted_ = true;
  if (!inCloseEvent_) close();
  return true;
}

// ---- dropped files -----------------------------------------------------------------

namespace {

// The path a dropped "file" address names on this machine, as the bytes of
// its names; empty when it names none. A file's name is bytes, and the
// address carries them percent-encoded, so each name is decoded once, to
// those bytes, never read as text (a name that is not UTF-8 would become
// another file's) and never decoded again (a name holding "%2f" or "%20"
// is that very name). An encoded "/" or NUL is no byte of any name: such an
// address, like one of another host, is nobody's local file.
std::string LocalPathOfDrop(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  const QString host = url.host();
  if (!host.isEmpty() && host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0) return {};
  const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
  if (!encoded.startsWith('/')) return {};
  for (const QByteArray& name : encoded.split('/')) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(name);
    if (bytes.contains('/') || bytes.contains('\0')) return {};
  }
  return QByteArray::fromPercentEncoding(encoded).toStdString();
}

}  // namespace

std::vector<std::string> CSMainFrame::DroppedFiles(const QMimeData* data) {
  std::vector<std::string> paths;
  if (data == nullptr) return paths;
  for (const QUrl& url : data->urls())
    if (std::string path = LocalPathOfDrop(url); !path.empty()) paths.push_back(std::move(path));
  return paths;
}

void CSMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFiles(event->mimeData()).empty()) event->acceptProposedAction();
}

void CSMainFrame::dropEvent(QDropEvent* event) {
  const std::vector<std::string> paths = DroppedFiles(event->mimeData());
  if (paths.empty()) return;
  event->acceptProposedAction();
  // Taken after the drop has ended: the program the files come from is
  // told at once, not after a question and the files' insertion.
  const QPoint at = mapToGlobal(event->position().toPoint());
  QMetaObject::invokeMethod(this, [this, paths, at] { OnDropFiles(paths, at); }, Qt::QueuedConnection);
}

void CSMainFrame::OnDropFiles(const std::vector<std::string>& paths, QPoint globalPoint) {
  if (app_.IsPageFileBusy()) {
    app_.AfterPageFileWork([this, paths, globalPoint] { OnDropFiles(paths, globalPoint); });
    return;
  }
  activateWindow();
  CSChildFrame* frame = GetActiveChildFrame();
  if (frame != nullptr && QRect(frame->mapToGlobal(QPoint(0, 0)), frame->size()).contains(globalPoint)) {
    if (CPageViewBase* view = frame->GetView()) InsertDroppedFiles(*view, paths);
    return;
  }
  OpenDroppedFiles(paths);
}

// Another program's list may name thousands of files, or names that are no
// file at all: each name is looked at (never read) on a worker while the
// window repaints, and only regular files count.
std::vector<std::string> CSMainFrame::RegularFilesOf(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  if (paths.empty()) return files;
  RunBehindProgress(this, [&] {
    for (const std::string& path : paths)
      if (platform::IsRegularFile(path)) files.push_back(path);
    return 0;
  }, 0);
  return files;
}

// The one rule of a hand-over and a drop: a few files go in at once, more
// are asked about, and no more than a person works with go in.
int CSMainFrame::FilesToTake(int count, int manyText, int firstText) {
  if (count <= kFilesWithoutAsking) return count;
  const int taken = std::min(count, kMostFilesAtOnce);
  const std::string question =
      count <= kMostFilesAtOnce
          ? FillInString(manyText, "%d", {QString::number(count)})
          : FillInString(firstText, "%d",
                         {QString::number(count), QString::number(kMostFilesAtOnce), QString::number(taken)});
  return platform::ShowMessage(question, "Pennet", platform::kMbYesNo | platform::kMbIconQuestion) == platform::kIdYes
             ? taken
             : 0;
}

// Each file goes in as its own command, the window repainting between two
// (a picture or a figure may take a while to read).
void CSMainFrame::InsertDroppedFiles(CPageViewBase& view, const std::vector<std::string>& paths) {
  std::vector<std::string> files = RegularFilesOf(paths);
  files.resize(static_cast<std::size_t>(
      FilesToTake(static_cast<int>(files.size()), kStrInsertManyFiles, kStrInsertFirstFiles)));
  const QPointer<CPageViewBase> alive(&view);
  RunStepsBehindProgress(this, static_cast<int>(files.size()), [&](int i) {
    if (alive) alive->InsertFile(files[static_cast<std::size_t>(i)]);
  });
}

// Each page opens in a window of its own and stays in memory: a list of
// hundreds (another program's doing, or a slip) would take the machine's
// memory, so it is asked about, and cut to a number a person works with.
void CSMainFrame::OpenDroppedFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> named;
  for (const std::string& path : paths)
    if (platform::ExtensionOf(path) == "z4g") named.push_back(path);
  std::vector<std::string> pages = RegularFilesOf(named);
  pages.resize(static_cast<std::size_t>(
      FilesToTake(static_cast<int>(pages.size()), kStrOpenManyPages, kStrOpenFirstPages)));
  for (const std::string& page : pages) app_.OpenDocumentFile(page);
}

// ---- manuals ----------------------------------------------------------------------------

namespace {

CSMainFrame::UrlOpener& Opener() {
  static CSMainFrame::UrlOpener opener;
  return opener;
}

}  // namespace

CSMainFrame::UrlOpener CSMainFrame::SetUrlOpener(UrlOpener opener) {
  UrlOpener previous = std::move(Opener());
  Opener() = std::move(opener);
  return previous;
}

namespace {

// xdg-open's answers that nothing on this desktop opens the file: "a
// required tool could not be found", "the action failed".
constexpr int kXdgNoTool = 3;
constexpr int kXdgFailed = 4;

// Hands the file to the desktop's opener. `noProgram` runs when there is no
// opener, or when xdg-open, watched until it ends, answers that nothing
// opens such a file (it started, so QDesktopServices would have said yes).
void OpenWithDesktop(QObject* owner, const QUrl& url, const std::function<void()>& noProgram) {
  const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (xdgOpen.isEmpty()) {
    if (!QDesktopServices::openUrl(url)) noProgram();
    return;
  }
  auto* process = new QProcess(owner);
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::finished, process, [process, noProgram](int code, QProcess::ExitStatus status) {
    if (status == QProcess::NormalExit && (code == kXdgNoTool || code == kXdgFailed)) noProgram();
    process->deleteLater();
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [process, noProgram](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    noProgram();
    process->deleteLater();
  });
  process->start(xdgOpen, {url.toLocalFile()});
}

}  // namespace

void CSMainFrame::OpenManualFile(const QString& file, const std::string& noProgramMessage) {
  // The manual lies in the data folder: the build folder, or share/pennet.
  const QString path =
      QDir(QString::fromStdString(page::PnGlobal::Get().GetModuleFolder())).filePath(QStringLiteral("manual/") + file);
  if (!QFileInfo(path).isFile()) {
    AppLink::ReportMissingFile(path.toStdString());
    return;
  }
  const QUrl url = QUrl::fromLocalFile(path);
  const auto noProgram = [noProgramMessage] { platform::ShowMessage(noProgramMessage); };
  if (!Opener()) {
    OpenWithDesktop(this, url, noProgram);
    return;
  }
  if (!Opener()(url)) noProgram();
}

}  // namespace app
