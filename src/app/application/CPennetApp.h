#pragma once
// The application object: start-up (one instance per user, the launch
// hand-off, the install check, the main frame, the command line), the end
// of the program, and the document manager that makes, opens, saves and
// closes page documents and keeps the recent-file list. One instance lives
// for the program's run (Get).
#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/application/InstallRecord.h"
#include "app/window/AppLink.h"
#include "app/window/CRecentFileList.h"
#include "imaging/http/CRWebVerGet.h"

class QTranslator;

namespace platform {
class Settings;
}

namespace app {

class CInstanceLock;
class CPageViewBase;
class CPennetDoc;
class CSMainFrame;

class CPennetApp : public AppLink {
  Q_OBJECT
 public:
  // Start-up work that belongs to other parts of the program, run at its
  // place in the start-up order. Empty hooks do nothing.
  struct StartupHooks {
    // Starts the 3D engine through the page's figure facade; a negative
    // result code is shown once the window is up (and the library bar is
    // then not restored).
    std::function<int()> initEngine;
    // Shuts the 3D engine down at the end of the program.
    std::function<void()> exitEngine;
    // Hands the renderer choice of the preferences to the 3D facade.
    std::function<void(int mode)> setRendererMode;
    // The library bar reopens its last folders and page.
    std::function<void()> restoreLibraryBar;
    // The automatic news check, started last.
    std::function<void()> startNewsCheck;
    // Readies the 3D side for the first page of figures, on the worker that
    // loads the 3D drawing library once the window is up (not called when
    // the engine did not start).
    std::function<void()> readyFigures;
  };
  // Makes the view of a document's page window (CPennetView by default).
  using ViewFactory = std::function<CPageViewBase*(CPennetDoc& doc)>;

  // Exit codes of a start that ends at once.
  static constexpr int kExitHandedOver = 0;    // a running instance took the files
  static constexpr int kExitNotInstalled = 3;    // no install record
  // The temporary folders of earlier runs, and the temporaries killed saves
  // left wherever they saved, are removed this long after the start began,
  // on a worker thread.
  static constexpr int kStaleFolderDelayMs = 1000;
  // How long after the window is made the 3D drawing library starts loading
  // on a worker thread, the window's first paint done by then.
  static constexpr int kDrawing3DDelayMs = 300;

  // The settings are the per-user settings of the run (the caller keeps
  // them alive).
  explicit CPennetApp(platform::Settings& settings, QObject* parent = nullptr);
  // Closes the documents, writes the recent-file list and the preferences
  // (when start-up read them) and shuts the engine down.
  ~CPennetApp() override;
  static CPennetApp* Get();

  StartupHooks& Hooks() { return hooks_; }
  void SetViewFactory(ViewFactory factory);
  platform::Settings& GetSettings() const override { return settings_; }

  // ---- start-up and end: CPennetApp.cpp ------------------------------------
  // Runs start-up with the program's arguments (without the program), as
  // the system gave them: file names are bytes, which need not be UTF-8.
  // True: the main window is up and the event loop should run. False: the
  // program ends with `exitCode`.
  bool InitInstance(const QByteArrayList& arguments, int& exitCode);
  // The same with arguments as text (file names encoded as Qt names them).
  bool InitInstance(const QStringList& arguments, int& exitCode);
  // Lets go of the single-instance socket (the event loop has ended).
  void ExitInstance();
  // The main frame (made by InitInstance or CreateMainFrame); null before.
  CSMainFrame* GetMainFrame() const override { return mainFrame_.get(); }
  // Makes the main frame without the rest of start-up (tests, tools).
  CSMainFrame* CreateMainFrame();
  // The install record beside the program, or where the check looks
  // (SetProgramFolder).
  const std::optional<InstallRecord>& GetInstallRecord() const { return installRecord_; }
  void SetProgramFolder(const std::string& folder) { programFolder_ = folder; }
  // The folder of the program (or the one set); the manuals lie beside it.
  std::string GetProgramFolder() const;
  // The single-instance socket's name (the per-user default unless set).
  void SetInstanceServerName(const QString& name) { instanceServerName_ = name; }

  // ---- documents: CPennetApp_Documents.cpp -----------------------------------
  // A new, empty page in a new window ("Pennet1", "Pennet2", ...).
  CPennetDoc* OnFileNew() override;
  // Asks for a page file and opens it.
  void OnFileOpen() override;
  // Opens a page file in a new window: only ".z4g" files (any case) open,
  // others are ignored silently; a missing file or a failed read is
  // reported and opens nothing. A file already open brings its window
  // forward. Null when nothing opened.
  // The page's window shows at once and the page in it as far as it is
  // read, the event loop turning meanwhile: the window answers, the other
  // pages and the bars work, the page read scrolls and zooms, but the page
  // itself is held until it is whole (IsPageHeld). Work that would open or
  // close pages (AfterPageFileWork) waits too. An open asked for while
  // another runs (a file handed over, dropped) waits its turn.
  CPennetDoc* OpenDocumentFile(const std::string& path) override;
  // Whether a page file is being read into its window.
  bool IsOpeningPage() const { return opening_ > 0; }
  // Whether `doc` is the page being read: it only grows meanwhile.
  bool IsReadingInto(const CPennetDoc& doc) const override { return reading_ == &doc; }
  // Whether a page is being written on the saving worker (DoSave).
  bool IsWritingPage() const override { return writing_ > 0; }
  // Whether `doc` is held, and why: it is being read, or a page is being
  // written (PageHoldOf). Nothing may reach a held page but its drawing,
  // scrolling and zoom: commands that would change, save, export, print
  // or close it are greyed and refused (MayRunCommandOn), input to its
  // view other than the wheel and the scroll bars is dropped
  // (HeldPageInput), drops onto it, its timer's work and its window's
  // close wait or are refused.
  PageHold HoldOf(const CPennetDoc& doc) const override;
  // The word of the cause in the status bar, when something was refused
  // because `doc` is held.
  void SayPageHeld(const CPennetDoc& doc) const override;
  static constexpr int kHeldWordMs = 3000;
  // Whether a page file is being read or written: the pages must stay as
  // they are, and none may be opened or closed meanwhile.
  bool IsPageFileBusy() const override { return opening_ > 0 || writing_ > 0; }
  // Runs `work` on a worker behind the progress dialog, as a save writes its
  // page (DoSave) and an export its picture: counted as a page being
  // written meanwhile, the window's thread turning its event loop, and the
  // user's input dropped (not kept for after), a press or a key with the
  // word of a page being written. Answers what `work` answers
  // (kResultNoMemory when it runs out of memory).
  int RunAsPageWriting(const std::function<int()>& work, PageHold cause = PageHold::kWriting) override;
  // Runs `work` once no page file is being read or written: at once when
  // none is, else after that work, in the order asked.
  void AfterPageFileWork(std::function<void()> work) override;
  // Opens entry `id` - ID_FILE_MRU_FILE1 of the recent-file list; when that
  // fails, offers to remove the entry.
  bool OnOpenRecentFile(int id) override;
  // Opens a path of the recent-file list, as OnOpenRecentFile does.
  void OpenRecentPath(const std::string& path);
  // Saves to the document's file, or asks for one when it has none. The
  // page is written on a worker behind the progress dialog (DoSave).
  bool DoFileSave(CPennetDoc& doc) override;
  // Asks for a file name (the current one proposed) and saves there.
  bool DoSaveAs(CPennetDoc& doc) override;
  // Ends the shapes still being drawn click by click in the document's
  // views (CPageViewBase::FinishInput): they are part of what closing asks
  // about.
  void FinishInputOf(CPennetDoc& doc) override;
  // A modified document asks whether to save it first: Yes saves (false
  // when saving fails or is cancelled), No goes on, Cancel answers false.
  // A shape still being drawn is finished first and counts.
  bool SaveModified(CPennetDoc& doc) override;
  bool SaveAllModified() override;
  // Closes the document's windows and the document, without asking.
  void CloseDocument(CPennetDoc& doc) override;
  void CloseAllDocuments() override;
  // Before a fatal exit: each page with unsaved changes written to a
  // recovery copy beside its file, or else (a new page, a folder that takes
  // none) in the documents folder, the home folder or the temporary folder;
  // answers the text naming the copies, once a settings write under way has
  // ended. Installed as the platform's fatal rescue while the application
  // runs.
  std::string WriteRecoveryCopies() const;
  const std::vector<CPennetDoc*>& GetDocuments() const { return docs_; }
  CPennetDoc* GetActiveDocument() const override;
  CRecentFileList& GetRecentFiles() { return recentFiles_; }
  const CRecentFileList& GetRecentFiles() const override { return recentFiles_; }
  // ---- the news check and web pages: CPennetApp_News.cpp ------------------------
  // Checks the publisher's news: automatically (at most once a day, on a
  // worker) or because the user asked (at once, with "cannot connect" when
  // the text could not be read). Nothing without web use.
  void CheckNews(bool manual) override;
  // The check itself: 0 when it read (or tried to read) the news text,
  // kNewsCheckSkipped when a check is running or an unseen result waits.
  static constexpr int kNewsCheckSkipped = 1;
  // How long a check the user asked for may take before its progress
  // dialog shows.
  static constexpr int kNewsQuietMs = 300;
  int NewsThreadProc();
  // This program's major, minor and build numbers into the record.
  static void ReadOwnVersion(imaging::NewsInfo& info);
  // Waits for a news check running on its worker (the idle work it queued
  // when it ended still waits for the event loop).
  void JoinNewsThread();
  // Shows the version dialog when a check found something to show.
  void OnIdle();
  void ShowVersionDialog();
  // Opens address + suffix in the desktop's browser; false (nothing opened)
  // unless it is a web page (http or https).
  static bool OpenWebPage(const std::string& address, const std::string& suffix);
  // The address of a web-page command (ID_WEB_...); empty for others.
  std::string WebPageAddress(int command) const;
  void OpenWebPageOf(int command) override;
  imaging::NewsInfo& GetNewsInfo() { return newsInfo_; }
  imaging::WebConfig& GetWebConfig() { return webConfig_; }
  // Today's day number as the news check counts days; tests set the clock.
  std::int64_t TodayDayNumber() const;
  void SetDayClock(std::function<std::int64_t()> clock) { dayClock_ = std::move(clock); }
  // Where web pages open; the desktop's browser when none is set.
  static void SetWebPageOpener(std::function<void(const std::string& url)> opener);

  // The filter of the page file dialogs.
  static std::string PageFileFilter();

 private slots:
  void onFilesHandedOver(const QByteArrayList& files);

 private:
  // ---- start-up steps ----------------------------------------------------------
  bool ClaimInstance(const QByteArrayList& arguments, const std::string& launchName);
  // The preferences from the settings, and what start-up takes from them.
  void LoadPreferences();
  // Without the install record beside the program (InstallRecord.h) the
  // program shows message kStrNotInstalled (363) and ends with kExitNotInstalled.
  bool CheckInstallation();
  // Shows the main frame where the preferences last left it.
  void ShowMainFrame();
  void ProcessCommandLine(const QByteArrayList& arguments, const std::string& launchName);
  void OpenLaunchedPage(const std::string& launchName);
  // A file of the command line that is no page file, named in its message.
  static void ReportNotAPage(const std::string& path);

  // ---- document steps -----------------------------------------------------------
  CPennetDoc* AddDocument();
  void ShowDocument(CPennetDoc& doc);
  // Reads the page file into the new document shown in its window.
  int ReadIntoShownDocument(CPennetDoc& doc, const std::string& path, std::string& notice);
  // Counts one page file's reading or writing while it lives; the last to
  // end lets what waited for it run (AfterPageFileWork).
  class PageFileWork {
   public:
    PageFileWork(CPennetApp& app, int& count);
    ~PageFileWork();
    PageFileWork(const PageFileWork&) = delete;
    PageFileWork& operator=(const PageFileWork&) = delete;

   private:
    CPennetApp& app_;
    int& count_;
  };
  bool DoSave(CPennetDoc& doc, const std::string& path);
  // The word of `hold` in the status bar.
  void SayHeldWord(PageHold hold) const;
  void AddToRecentFileList(const std::string& path);
  // Removes, on a worker, the temporary folders of runs that were killed
  // and the temporaries killed saves left (platform::RemoveKilledSaves: as
  // their records name them, wherever they saved).
  static void RemoveLeftoversBehind();
  // Tells the user, over the window, why the settings cannot be written,
  // once for each reason.
  void TellSettingsFailures();
  void ReadSettings();
  void WriteSettings();
  void RunAskedForNewsCheck();
  void WaitForNewsWorker();
  void QueueIdle();

  platform::Settings& settings_;
  StartupHooks hooks_;
  ViewFactory viewFactory_;
  std::unique_ptr<CSMainFrame> mainFrame_;
  std::unique_ptr<CInstanceLock> instanceLock_;
  QTranslator* qtTranslations_ = nullptr;  // Qt's Japanese texts, while this application runs
  QString instanceServerName_;
  std::string instanceNotice_;  // why the runtime folder holds no socket, said once the window shows
  std::shared_ptr<std::set<std::string>> settingsFailuresTold_ = std::make_shared<std::set<std::string>>();
  std::string programFolder_;
  std::optional<InstallRecord> installRecord_;
  std::vector<CPennetDoc*> docs_;  // children of the application object
  CRecentFileList recentFiles_;
  int untitledCount_ = 0;
  bool engineStarted_ = false;
  bool prefsLoaded_ = false;
  bool handedOver_ = false;  // this start gave its files to a running instance
  imaging::WebConfig webConfig_;
  imaging::NewsInfo newsInfo_;
  std::atomic<std::uint8_t> newsThreadRunning_{0};
  std::atomic<std::int32_t> newsWorkerDone_{0};  // the asked-for check's worker has ended
  bool askedCheckRunning_ = false;
  std::thread newsThread_;
  std::function<std::int64_t()> dayClock_;
  int opening_ = 0;  // page files being read
  const CPennetDoc* reading_ = nullptr;  // the page ReadIntoShownDocument reads
  int writing_ = 0;    // pages (and pictures of them) being written on the saving worker
  int exporting_ = 0;  // of those, pictures
  std::vector<std::function<void()>> afterPageFileWork_;
};

}  // namespace app
