#pragma once
// The program's main window: an MDI area of page windows (CSChildFrame),
// the menus, the status bar and the docking bars, whose layout is saved
// when the window closes and restored when it is made. Files dropped on it
// go into the page they were dropped on, or open as documents.
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QDockWidget;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMimeData;
class QUrl;

namespace app {

class AppLink;
class CLibBar;
class CPageViewBase;
class CPennetDoc;
class CSChildFrame;
class CSizingControlBar;

class CSMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  // Control ids of the bars: their names in the saved layout.
  enum BarId : int {
    kToolPalette = 148,
    kAtmosphereBar = 3000,
    k3DFigureBar = 103,
    kLibraryBar = 10003,
    k2DShapeBar = 105,
    kLightBar = 104,
    kListBar = 10004,
  };
  enum MenuId { kFileMenu, kEditMenu, kViewMenu, kObjectMenu, kImageMenu, kWindowMenu, kHelpMenu };
  // The profile name of the saved layout and of the library bar's sizes.
  static constexpr const char* kBarStateProfile = "BarState";

  explicit CSMainFrame(AppLink& app, QWidget* parent = nullptr);
  ~CSMainFrame() override;

  // ---- page windows ----------------------------------------------------------
  // Makes the frame of a document's view and shows it (maximised while the
  // program starts up). The view's OnInitialUpdate runs once it is shown.
  CSChildFrame* CreateChildFrame(CPennetDoc& doc, CPageViewBase* view);
  QMdiArea* GetMdiArea() const { return mdiArea_; }
  CSChildFrame* GetActiveChildFrame() const;
  CPageViewBase* GetActiveView() const;
  // Every page window's frame, in the order they were made.
  std::vector<CSChildFrame*> GetChildFrames() const;
  std::vector<CSChildFrame*> GetChildFramesOf(const CPennetDoc& doc) const;

  // ---- menus and commands: CSMainFrame_Menus.cpp -------------------------------
  QMenu* GetMenu(MenuId menu) const;
  // The action of a command number (AppCommands.h); null when there is none.
  QAction* CommandAction(int id) const;
  // Adds a command to a menu (or to no menu when `menu` is null) and
  // registers it under its number.
  QAction* AddCommand(int id, const QString& text, QMenu* menu);
  // Brings the enabled state of the document commands, and the enabled and
  // ticked states of the page's commands, up to date for the active page.
  void UpdateCommandUI();
  // The active page's view, or its document, when command `id` may run on
  // it now (CPennetApp::MayRunCommandOn); null when there is none, or when
  // its page is held (the user is told).
  CPageViewBase* ActiveViewFor(int id) const;
  CPennetDoc* ActiveDocumentFor(int id) const;

  // ---- bars: CSMainFrame_Bars.cpp ---------------------------------------------
  QDockWidget* GetBar(BarId id) const;
  CSizingControlBar* GetLibraryBar() const;
  // Puts a bar's content in place (the bars are made empty).
  void SetBarWidget(BarId id, QWidget* content);
  // The saved layout may be used: every bar it names exists.
  bool CheckSavedBarIds() const;
  // The library bar reopens the last run's folders and page once the window
  // has painted itself.
  void RestoreLibraryBar();

  // ---- closing ----------------------------------------------------------------
  // Saves the layout and the window placement, then closes every document
  // (asking about unsaved changes) and the window; false when the user
  // cancelled.
  bool SaveStateAndClose();

  // ---- dropped files ------------------------------------------------------------
  // Files dropped at `globalPoint`: into the active page when the point lies
  // in its window, else opened as documents (only page files open).
  // `paths` are file names as the system's bytes. Either way only the
  // names of regular files count, and more than a few are asked about
  // first (FilesToTake).
  void OnDropFiles(const std::vector<std::string>& paths, QPoint globalPoint);
  // Inserts the regular files among `paths` into the page, each as a
  // command of its own, the window repainting in between (a progress
  // dialog when they take a while); more than kFilesWithoutAsking asked
  // about first, at most kMostFilesAtOnce.
  void InsertDroppedFiles(CPageViewBase& view, const std::vector<std::string>& paths);
  // The local files a drop names, as bytes: each "file" address of this
  // machine (no host, or "localhost") with an absolute path, decoded once;
  // any other address names no local file and is left out.
  static std::vector<std::string> DroppedFiles(const QMimeData* data);
  // Opens each page file that is a regular file as a document (a drop
  // outside the pages, a hand-over from a second start); other files open
  // nothing. More than a few pages are asked about first, and at most
  // kMostFilesAtOnce open.
  void OpenDroppedFiles(const std::vector<std::string>& paths);
  // The rule every drop and hand-over of files keeps: up to
  // kFilesWithoutAsking are all taken; of more the user is asked (the
  // string `manyText` with the count, `firstText` with the count, the most
  // and the number taken when there are more than the most) and at most
  // kMostFilesAtOnce are taken. Answers how many of the first are taken: 0
  // when the user says no.
  static int FilesToTake(int count, int manyText, int firstText);
  static constexpr int kFilesWithoutAsking = 5;
  static constexpr int kMostFilesAtOnce = 20;

  // ---- manuals ----------------------------------------------------------------------
  // Opens a file of the "manual" folder in the data folder with the
  // desktop's program for it. A missing file is named in a message, and
  // `noProgramMessage` (which asks for such a program) shows when nothing
  // opens it: no desktop opener, or xdg-open answering that it found none.
  void OpenManualFile(const QString& file, const std::string& noProgramMessage);
  // How files are handed to the desktop (xdg-open, watched until it ends,
  // else QDesktopServices::openUrl, unless set; tests record instead);
  // false from the opener set means nothing opens the file. Answers the one
  // it replaces.
  using UrlOpener = std::function<bool(const QUrl&)>;
  static UrlOpener SetUrlOpener(UrlOpener opener);

  // ---- after the window shows -------------------------------------------------------
  // Runs `work` on a queued call once the window has painted itself the
  // first time (at once, queued, when it has): what the first picture on
  // screen does not need waits for it. In the order given.
  void AfterFirstPaint(std::function<void()> work);
  bool HasPainted() const { return painted_; }

 signals:
  // The active page window changed (null: none is left).
  void sigActiveViewChanged(CPageViewBase* view);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private slots:
  void onSubWindowActivated(QMdiSubWindow* window);
  void onOpenRecentFile();
  void onUpdateRecentFileMenu();
  void onUpdateWindowList();
  void onBasicManual();
  void onAppliedManual();

 private:
  // ---- construction steps --------------------------------------------------------
  void CreateMdiArea();
  void CreateMenus();
  void CreateFileCommands();
  // The commands of the active page (CPageViewBase::OnCommand).
  void CreatePageCommands();
  void UpdatePageCommands(CPageViewBase* view);
  void CreateViewCommands();
  void CreateWindowCommands();
  void CreateHelpCommands();
  // The person composer, run modally.
  void RunPersonComposer();
  void CreateStatusBar();
  void CreateBars();
  // The bars' contents, each put into its dock: the property bars, whose
  // tool palette runs this frame's commands; the library bar with the web
  // material store's progress dialog; the list bar.
  void InstallPropertyBars();
  void InstallLibraryBar();
  void InstallListBar();
  // The saved layout (when CheckSavedBarIds allows it), the library bar's
  // sizes; and their saving.
  void ReadSettings();
  void WriteSettings();

  void OnClose();
  void UpdateTitle();
  // The names among `paths` that are regular files (links followed),
  // looked at on a worker while the window repaints.
  std::vector<std::string> RegularFilesOf(const std::vector<std::string>& paths);

  AppLink& app_;
  QMdiArea* mdiArea_ = nullptr;
  QMap<int, QAction*> commands_;
  QMap<MenuId, QMenu*> menus_;
  QList<QAction*> recentFileActions_;
  QList<int> pageCommands_;
  QAction* recentFileSeparator_ = nullptr;
  QList<QAction*> windowListActions_;  // the Window menu's entries of the open pages
  QMap<int, QDockWidget*> bars_;  // by BarId, in the order of the table
  QPointer<CLibBar> libraryBar_;
  CPageViewBase* activeView_ = nullptr;
  bool closeAccepted_ = false;
  bool inCloseEvent_ = false;
  bool painted_ = false;
  std::vector<std::function<void()>> afterFirstPaint_;
};

}  // namespace app
