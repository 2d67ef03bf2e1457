#include "app/application/CPennetApp.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QTimer>
#include <QTranslator>
#include <QGuiApplication>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "app/application/Drawing3DLoader.h"
#include "app/base/AppResources.h"
#include "app/base/AppStrings.h"
#include "app/base/QtTranslations.h"
#include "app/base/WindowFrame.h"
#include "app/dialogs/DataExchange.h"
#include "app/launch/CInstanceLock.h"
#include "app/launch/LaunchBlock.h"
#include "app/view/CPennetView.h"
#include "app/window/CSChildFrame.h"
#include "app/window/CSMainFrame.h"
#include "imaging/archive/SArchiver.h"
#include "page/base/AppPrefs.h"
#include "page/base/ResultCodes.h"
#include "page/model/PnGlobal.h"
#include "platform/files/Paths.h"
#include "platform/files/Settings.h"
#include "platform/files/TempFiles.h"
#include "platform/process/Hooks.h"
#include "platform/process/InputState.h"

namespace app {
namespace {

CPennetApp* gApp = nullptr;

std::vector<std::string> ToStdStrings(const QByteArrayList& list) {
  std::vector<std::string> out;
  for (const QByteArray& item : list) out.push_back(item.toStdString());
  return out;
}

std::string ToPath(const QByteArray& bytes) { return bytes.toStdString(); }

// Anything at the path, a link followed (as the command line names it).
bool PathExists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// Why the runtime folder does not hold the socket, and where the hand-over
// goes instead (or that there is none), for the user to hear once.
std::string InstancePlaceNotice(const CInstanceLock::Place& place) {
  if (!place.runtimeReason.Any()) return {};
  const std::string why = PlaceDoubtText(place.runtimeReason);
  if (place.fallback.empty()) return LoadAppString(kStrRunsAlone, {why});
  return LoadAppString(kStrHandOverElsewhere, {place.fallback, why});
}

// Said once over the window, the settings' own failures and this alike.
void TellSettingsNotKept(const std::shared_ptr<std::set<std::string>>& told, const std::string& text) {
  if (told == nullptr || !told->insert(text).second) return;
  platform::ShowMessage(text, "Pennet", platform::kMbOk | platform::kMbIconWarning);
}

}  // namespace

CPennetApp::CPennetApp(platform::Settings& settings, QObject* parent) : AppLink(parent), settings_(settings) {
  gApp = this;
  viewFactory_ = [](CPennetDoc& doc) -> CPageViewBase* { return new CPennetView(doc); };
  ReadSettings();
}

CPennetApp::~CPennetApp() {
  platform::SetFatalRescueHook({});
  settings_.SetFailureReport({});
  // A news check still reading ends at once.
  newsInfo_.stopFlag.store(1);
  JoinNewsThread();
  CloseAllDocuments();
  mainFrame_.reset();
  // A start that handed its files over read the recent list before the
  // running instance changed it: writing its copy back would undo those
  // changes (the page just handed over, among them).
  if (!handedOver_) WriteSettings();
  page::PnGlobal& global = page::PnGlobal::Get();
  if (prefsLoaded_) global.prefs->SavePrefs(settings_);
  // The program ends with everything on disk, however slow the disk.
  settings_.Sync();
  // Copied 3D figures need the engine to be deleted.
  global.ClearCopyBuffer();
  if (engineStarted_ && hooks_.exitEngine) hooks_.exitEngine();
  if (qtTranslations_ != nullptr) {
    QCoreApplication::removeTranslator(qtTranslations_);
    delete qtTranslations_;
  }
  if (gApp == this) gApp = nullptr;
  Forget();
}

CPennetApp* CPennetApp::Get() { return gApp; }

void CPennetApp::SetViewFactory(ViewFactory factory) { viewFactory_ = std::move(factory); }

CSMainFrame* CPennetApp::CreateMainFrame() {
  if (mainFrame_) return mainFrame_.get();
  mainFrame_ = std::make_unique<CSMainFrame>(*this);
  // The library bar reopens the last run's folders once the window shows.
  hooks_.restoreLibraryBar = [frame = mainFrame_.get()] { frame->RestoreLibraryBar(); };
  return mainFrame_.get();
}

// Start-up, in order: Qt's Japanese texts, one instance per user (a launch
// hand-off always runs), the install check, the main frame, the engine, the
// page of the command line or of the hand-off, the window, then the work of
// other parts that needs the window.
bool CPennetApp::InitInstance(const QStringList& arguments, int& exitCode) {
  QByteArrayList names;
  for (const QString& argument : arguments) names << QFile::encodeName(argument);
  return InitInstance(names, exitCode);
}

bool CPennetApp::InitInstance(const QByteArrayList& arguments, int& exitCode) {
  // Qt's own dialogs and buttons in Japanese, from the first message on.
  if (qtTranslations_ == nullptr) qtTranslations_ = InstallQtTranslations();
  const std::string launchName = GetLaunchMemoryName(ToStdStrings(arguments));
  if (!ClaimInstance(arguments, launchName)) {
    exitCode = kExitHandedOver;
    return false;
  }
  // Temporary folders of earlier runs that were killed with a page open go
  // once the window is up, and so do the temporaries killed saves left
  // (their records name them), on a worker: a folder on a slow disk never
  // holds the window. This run's own folders and records are locked from
  // the moment they are made, so nothing of this run is taken.
  QTimer::singleShot(kStaleFolderDelayMs, this, [] { RemoveLeftoversBehind(); });
  TellSettingsFailures();
  LoadPreferences();
  if (!CheckInstallation()) {
    exitCode = kExitNotInstalled;
    return false;
  }
  // Every window shows the program's own icon; the desktop's entry is ours.
  QGuiApplication::setWindowIcon(ProgramIcon());
  QGuiApplication::setDesktopFileName(QStringLiteral("pennet"));
  CreateMainFrame();
  platform::SetFatalRescueHook([this] { return WriteRecoveryCopies(); });
  const int engineResult = hooks_.initEngine ? hooks_.initEngine() : page::kResultOk;
  engineStarted_ = true;

  gInStartup = true;
  ProcessCommandLine(arguments, launchName);
  ShowMainFrame();
  gInStartup = false;
  // Said once, over the window, when no place for the program's own
  // temporary files can be had (saves of pages need none), and when the
  // runtime folder could not hold the single-instance socket.
  QTimer::singleShot(0, this, [] { platform::TellWhenNoOwnTempFolder(); });
  // Settings that stay in memory for the run (no folder of the user's own
  // for them) are said once, as a failed write would be.
  if (const platform::SettingsTrouble notKept = settings_.NotKept(); notKept.kind != platform::SettingsTrouble::Kind::kNone)
    QTimer::singleShot(0, this, [told = settingsFailuresTold_, notKept] {
      TellSettingsNotKept(told, LoadAppString(kStrSettingsNotKept, {SettingsTroubleText(notKept)}));
    });
  if (!instanceNotice_.empty())
    QTimer::singleShot(0, this, [text = instanceNotice_] {
      platform::ShowMessage(text, "Pennet", platform::kMbOk | platform::kMbIconWarning);
    });

  if (engineResult < 0)
    page::ReportErrorCode(engineResult);
  else if (hooks_.restoreLibraryBar)
    hooks_.restoreLibraryBar();
  if (hooks_.startNewsCheck) hooks_.startNewsCheck();
  std::function<void()> ready = engineResult < 0 ? nullptr : hooks_.readyFigures;
  QTimer::singleShot(kDrawing3DDelayMs, this, [this, ready] { LoadDrawing3DInBackground(this, ready); });
  return true;
}

void CPennetApp::ExitInstance() { instanceLock_.reset(); }

// An ordinary start hands its files to a running instance and ends; a
// launch hand-off always runs, beside a running instance if need be.
bool CPennetApp::ClaimInstance(const QByteArrayList& arguments, const std::string& launchName) {
  CInstanceLock::Place place;
  if (instanceServerName_.isEmpty())
    place = CInstanceLock::DefaultPlace();
  else
    place.serverName = instanceServerName_;
  instanceLock_ = std::make_unique<CInstanceLock>(place.serverName);
  instanceNotice_ = InstancePlaceNotice(place);
  if (launchName.empty()) {
    if (instanceLock_->ClaimOrHandOver(ExistingPathArguments(arguments)) == CInstanceLock::Claim::kHandedOver) {
      handedOver_ = true;
      if (arguments.isEmpty()) platform::ShowMessage(LoadAppString(kStrAlreadyRunning));
      // Only existing files go over; this start names the missing ones.
      for (const QByteArray& argument : arguments)
        if (!argument.isEmpty() && !argument.startsWith('-') && !PathExists(ToPath(argument)))
          ReportMissingFile(ToPath(argument));
      instanceLock_.reset();
      return false;
    }
  } else {
    instanceLock_->ClaimOrShare();
  }
  connect(instanceLock_.get(), &CInstanceLock::sigFilesHandedOver, this, &CPennetApp::onFilesHandedOver);
  return true;
}

// The leftovers of killed runs and saves go on a worker; what it needs of
// the environment is asked here, on the window's thread.
void CPennetApp::RemoveLeftoversBehind() {
  std::thread([places = platform::OwnTempFolderPlaces(), journal = platform::OwnCachePlace(false)] {
    imaging::ArcRemoveStaleTempFolders(places);
    platform::RemoveKilledSaves(journal);
  }).detach();
}

// A settings write that fails is told over the window once for each
// reason (the settings' writer reports from its own thread, and keeps
// trying with later writes).
void CPennetApp::TellSettingsFailures() {
  settings_.SetFailureReport([told = std::weak_ptr<std::set<std::string>>(settingsFailuresTold_)](
                                 const platform::SettingsTrouble& trouble) {
    const std::string text = LoadAppString(kStrSettingsNotKept, {SettingsTroubleText(trouble)});
    std::fprintf(stderr, "%s\n", text.c_str());
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) return;
    QMetaObject::invokeMethod(
        application, [told, text] { TellSettingsNotKept(told.lock(), text); }, Qt::QueuedConnection);
  });
}

// Missing values keep their defaults; the undo depth of new pages and the
// web switch are taken from them now, and a later change in the options
// dialog waits for the next start.
void CPennetApp::LoadPreferences() {
  page::PnGlobal& global = page::PnGlobal::Get();
  global.prefs->SetDefaults();
  global.prefs->LoadPrefs(settings_);
  if (hooks_.setRendererMode) hooks_.setRendererMode(global.prefs->mLibVImp);
  global.TakeStartupPrefs();
  prefsLoaded_ = true;
}

std::string CPennetApp::GetProgramFolder() const {
  return programFolder_.empty() ? QCoreApplication::applicationDirPath().toStdString() : programFolder_;
}

bool CPennetApp::CheckInstallation() {
  if (programFolder_.empty()) programFolder_ = GetProgramFolder();
  installRecord_ = ReadInstallRecord(programFolder_);
  if (installRecord_) {
    page::PnGlobal::Get().SetInstallRecord(installRecord_->folder, installRecord_->date);
    return true;
  }
  platform::ShowMessage(LoadAppString(kStrNotInstalled));
  return false;
}

// Shift held at start-up brings a window lost off the screen back to the
// default place.
void CPennetApp::ShowMainFrame() {
  if (mainFrame_->isVisible()) return;
  const page::WindowPlacement placement =
      page::PnGlobal::Get().prefs->RestoreWindowPlacement(platform::IsAsyncKeyDown(platform::VK_SHIFT));
  const platform::RECT& r = placement.rect;
  // The stored rectangle is the whole window's, title bar included.
  PlaceWindowFrame(*mainFrame_, QRect(r.left, r.top, r.Width(), r.Height()));
  if (placement.maximise)
    mainFrame_->showMaximized();
  else
    mainFrame_->show();
}

// The first argument that is not an option names the page to open; without
// one a new page opens. A page that cannot be opened is reported once,
// naming the file, and a new page opens in its place.
void CPennetApp::ProcessCommandLine(const QByteArrayList& arguments, const std::string& launchName) {
  if (!launchName.empty()) {
    OpenLaunchedPage(launchName);
    return;
  }
  std::string path;
  for (const QByteArray& argument : arguments) {
    if (!argument.startsWith('-')) {
      path = ToPath(argument);
      break;
    }
  }
  if (path.empty()) {
    OnFileNew();
    return;
  }
  // Opening a page file explains its own failures; other files open nothing.
  if (platform::ExtensionOf(path) != "z4g") {
    if (PathExists(path))
      ReportNotAPage(path);
    else
      ReportMissingFile(path);
    OnFileNew();
    return;
  }
  // The page shows in the window as it is read.
  ShowMainFrame();
  if (OpenDocumentFile(path) == nullptr) OnFileNew();
}

// A missing or refused hand-off block opens nothing; start-up goes on. A
// block that is not the user's alone (another user made it, or may change
// it) is named to the user, who expected the launcher's page.
void CPennetApp::OpenLaunchedPage(const std::string& launchName) {
  bool notOwn = false;
  std::optional<LaunchBlock> block = ReadLaunchMemory(launchName, &notOwn);
  if (notOwn)
    platform::ShowMessage(FillInString(kStrLaunchBlockNotOwn, "%s", {QString::fromStdString(launchName)}), "Pennet",
                          platform::kMbOk | platform::kMbIconWarning);
  if (!block) return;
  SetPendingLaunch(std::move(block));
  OnFileNew();
}

void CPennetApp::onFilesHandedOver(const QByteArrayList& files) {
  if (!mainFrame_) return;
  if (IsPageFileBusy()) {
    AfterPageFileWork([this, files] { onFilesHandedOver(files); });
    return;
  }
  if (mainFrame_->isMinimized()) mainFrame_->showNormal();
  mainFrame_->raise();
  mainFrame_->activateWindow();
  std::vector<std::string> paths;
  for (const QByteArray& file : files) paths.push_back(ToPath(file));
  mainFrame_->OpenDroppedFiles(paths);
}

}  // namespace app
