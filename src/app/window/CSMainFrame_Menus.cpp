// The main frame's menus, built from the command table
// (base/CommandTable.h), and the handlers of the commands of the
// application, the documents, the windows, the bars and the help menu; the
// page's commands go to the active view.
#include <QAction>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <utility>

#include "app/base/AppCommands.h"
#include "app/base/AppStrings.h"
#include "app/base/CommandTable.h"
#include "app/composer/CBodyMixDialog.h"
#include "app/dialogs/CPrefsDialog.h"
#include "app/printing/PagePrinter.h"
#include "app/window/AppLink.h"
#include "app/window/CPageViewBase.h"
#include "app/window/CPennetDoc.h"
#include "app/window/CRecentFileList.h"
#include "app/window/CSChildFrame.h"
#include "app/window/CSMainFrame.h"
#include "page/model/PnGlobal.h"
#include "platform/process/Hooks.h"
#include "platform/text/Cp932.h"

namespace app {

QMenu* CSMainFrame::GetMenu(MenuId menu) const { return menus_.value(menu, nullptr); }

QAction* CSMainFrame::CommandAction(int id) const { return commands_.value(id, nullptr); }

QAction* CSMainFrame::AddCommand(int id, const QString& text, QMenu* menu) {
  auto* action = new QAction(text, this);
  action->setData(id);
  commands_.insert(id, action);
  if (menu != nullptr) menu->addAction(action);
  addAction(action);  // its shortcut works wherever the focus is
  return action;
}

// The menu bar's menus, then every row of the command table into its menu,
// then the handlers. The bars exist already: their toggles are rows too.
void CSMainFrame::CreateMenus() {
  for (const MenuTitle& title : MenuBarMenus())
    menus_.insert(title.menu, menuBar()->addMenu(QString::fromStdString(LoadAppString(title.text))));
  for (const CommandRow& row : CommandRows()) AddRow(row);
  ConnectFileCommands();
  ConnectWindowCommands();
  ConnectHelpCommands();
  // Greyed out for good: its tip says why.
  GetMenu(kCopyFormatMenu)->setToolTipsVisible(true);
  const QString noMetafile = QString::fromStdString(LoadAppString(kStrNoMetafile));
  CommandAction(ID_COPY_FORMAT_METAFILE)->setToolTip(noMetafile);
  CommandAction(ID_COPY_FORMAT_METAFILE)->setStatusTip(noMetafile);
  for (const MenuTitle& title : MenuBarMenus()) {
    if (title.menu == kWindowMenu)
      connect(GetMenu(kWindowMenu), &QMenu::aboutToShow, this, &CSMainFrame::onUpdateWindowList);
    else
      connect(GetMenu(title.menu), &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
  }
  UpdatePageCommands(nullptr);
}

void CSMainFrame::AddRow(const CommandRow& row) {
  QMenu* menu = GetMenu(row.menu);
  switch (row.kind) {
    case RowKind::kSeparator: menu->addSeparator(); return;
    case RowKind::kSubmenu:
      menus_.insert(row.opens, menu->addMenu(QString::fromStdString(LoadAppString(row.text))));
      return;
    case RowKind::kRecentFiles:
      for (int i = 0; i < app_.GetRecentFiles().GetSize(); ++i) {
        QAction* action = AddCommand(row.id + i, QString(), menu);
        connect(action, &QAction::triggered, this, &CSMainFrame::onOpenRecentFile);
        recentFileActions_ << action;
      }
      recentFileSeparator_ = menu->addSeparator();
      return;
    case RowKind::kCommand: break;
  }
  const QString text = QString::fromStdString(CommandText(row));
  QAction* action = BarToggle(row.id);
  if (action != nullptr) {
    // A bar's own toggle: it shows a hidden bar and hides a shown one.
    action->setData(row.id);
    action->setText(text);
    if (menu != nullptr) menu->addAction(action);
    commands_.insert(row.id, action);
  } else {
    action = AddCommand(row.id, text, menu);
  }
  if (const std::string keys = CommandShortcut(row); !keys.empty())
    action->setShortcut(QKeySequence::fromString(QString::fromStdString(keys), QKeySequence::PortableText));
  action->setCheckable(row.checkable);
  if (row.scope == CommandScope::kPage) {
    pageCommands_ << row.id;
    connect(action, &QAction::triggered, this, [this, id = row.id] {
      if (CPageViewBase* view = ActiveViewFor(id)) view->OnCommand(id);
    });
  }
}

void CSMainFrame::ConnectFileCommands() {
  connect(CommandAction(ID_FILE_NEW), &QAction::triggered, &app_, [this] { app_.OnFileNew(); });
  connect(CommandAction(ID_PERSON_COMPOSER), &QAction::triggered, this, [this] { RunPersonComposer(); });
  connect(CommandAction(ID_FILE_OPEN), &QAction::triggered, &app_, [this] { app_.OnFileOpen(); });
  connect(CommandAction(ID_FILE_CLOSE), &QAction::triggered, this, [this] {
    if (QMdiSubWindow* window = mdiArea_->currentSubWindow()) window->close();
  });
  connect(CommandAction(ID_FILE_SAVE), &QAction::triggered, this, [this] {
    if (CPennetDoc* doc = ActiveDocumentFor(ID_FILE_SAVE)) app_.DoFileSave(*doc);
  });
  // A launched page keeps the launcher's title after Save As.
  connect(CommandAction(ID_FILE_SAVE_AS), &QAction::triggered, this, [this] {
    CPennetDoc* doc = ActiveDocumentFor(ID_FILE_SAVE_AS);
    if (doc == nullptr) return;
    app_.DoSaveAs(*doc);
    CPageViewBase* view = GetActiveView();
    if (view != nullptr && &view->GetDocument() == doc && view->IsLaunchedPage())
      doc->SetTitle(QString::fromStdString(view->GetLaunch().launchTitle));
  });
  connect(CommandAction(ID_FILE_PRINT), &QAction::triggered, this, [this] {
    CPageViewBase* view = ActiveViewFor(ID_FILE_PRINT);
    if (page::SView* renderer = view != nullptr ? view->GetPageRenderer() : nullptr)
      RunPrintDialog(*renderer, view->GetDocument().GetSDoc(), view->GetDocument().GetTitle(), this);
  });
  connect(CommandAction(ID_FILE_PRINT_PREVIEW), &QAction::triggered, this, [this] {
    CPageViewBase* view = ActiveViewFor(ID_FILE_PRINT_PREVIEW);
    if (page::SView* renderer = view != nullptr ? view->GetPageRenderer() : nullptr)
      ShowPrintPreview(*renderer, view->GetDocument().GetSDoc(), view->GetDocument().GetTitle(), this);
  });
  connect(CommandAction(ID_FILE_PRINT_SETUP), &QAction::triggered, this, [this] { RunPrinterSetup(this); });
  // Exit takes the path of closing the window.
  connect(CommandAction(ID_APP_EXIT), &QAction::triggered, this, &QWidget::close);
  // The options change the preferences record, which is saved when the
  // program ends.
  connect(CommandAction(ID_OPTIONS), &QAction::triggered, this, [] {
    page::AppPrefs& prefs = *page::PnGlobal::Get().prefs;
    CPrefsDialog dialog;
    dialog.Load(prefs);
    if (dialog.DoModal() == QDialog::Accepted) dialog.Store(prefs);
  });
  connect(&app_, &AppLink::sigRecentFilesChanged, this, &CSMainFrame::onUpdateRecentFileMenu);
  connect(&app_, &AppLink::sigDocumentCountChanged, this, [this] { UpdateCommandUI(); });
  onUpdateRecentFileMenu();
}

void CSMainFrame::ConnectWindowCommands() {
  connect(CommandAction(ID_WINDOW_CASCADE), &QAction::triggered, mdiArea_, &QMdiArea::cascadeSubWindows);
  connect(CommandAction(ID_WINDOW_TILE_HORZ), &QAction::triggered, mdiArea_, &QMdiArea::tileSubWindows);
  // Going round the page windows, as MDI programs do; no menu items.
  connect(CommandAction(ID_WINDOW_NEXT), &QAction::triggered, mdiArea_, &QMdiArea::activateNextSubWindow);
  connect(CommandAction(ID_WINDOW_PREVIOUS), &QAction::triggered, mdiArea_, &QMdiArea::activatePreviousSubWindow);
  QAction* statusToggle = CommandAction(ID_VIEW_STATUS_BAR);
  statusToggle->setChecked(true);
  connect(statusToggle, &QAction::toggled, statusBar(), &QWidget::setVisible);
}

// The Window menu ends with the open pages in the order they were opened,
// "&1 title" and so on, the active one ticked; choosing one brings it up.
void CSMainFrame::onUpdateWindowList() {
  QMenu* menu = GetMenu(kWindowMenu);
  for (QAction* action : windowListActions_) {
    menu->removeAction(action);
    action->deleteLater();
  }
  windowListActions_.clear();
  const std::vector<CSChildFrame*> frames = GetChildFrames();
  if (frames.empty()) return;
  windowListActions_ << menu->addSeparator();
  const CSChildFrame* active = GetActiveChildFrame();
  int number = 0;
  for (CSChildFrame* frame : frames) {
    ++number;
    QString title = frame->GetDocument().GetTitle();
    title.replace(QLatin1Char('&'), QStringLiteral("&&"));
    const QString text = number <= 9 ? QStringLiteral("&%1 %2").arg(number).arg(title) : title;
    QAction* action = menu->addAction(text);
    action->setData(ID_WINDOW_FIRST_PAGE + number - 1);
    action->setCheckable(true);
    action->setChecked(frame == active);
    connect(action, &QAction::triggered, this, [this, target = QPointer<CSChildFrame>(frame)] {
      if (target.isNull() || target->IsClosing()) return;
      if (target->isMinimized()) target->showNormal();
      mdiArea_->setActiveSubWindow(target);
    });
    windowListActions_ << action;
  }
}

void CSMainFrame::ConnectHelpCommands() {
  connect(CommandAction(ID_BASIC_MANUAL), &QAction::triggered, this, &CSMainFrame::onBasicManual);
  connect(CommandAction(ID_APPLIED_MANUAL), &QAction::triggered, this, &CSMainFrame::onAppliedManual);
  for (const int id : {ID_WEB_QUESTIONS, ID_WEB_ASK_EVERYONE, ID_WEB_REQUEST_BOARD})
    connect(CommandAction(id), &QAction::triggered, this, [this, id] { app_.OpenWebPageOf(id); });
  connect(CommandAction(ID_CHECK_NEWS), &QAction::triggered, this, [this] { app_.CheckNews(true); });
}

// The composer needs its default parts; without them it does not open.
void CSMainFrame::RunPersonComposer() {
  CBodyMixDialog dialog(this);
  if (dialog.PrepareMix() != 0) {
    platform::ShowMessage(LoadAppString(kStrOutOfMemory));
    return;
  }
  dialog.DoModal();
}

// The basic manual is a PDF of the first steps, the applied one the whole
// manual as a web page; each asks for the program that shows it when there
// is none.
void CSMainFrame::onBasicManual() {
  OpenManualFile(QString::fromStdString(LoadAppString(kStrBasicManualFile)), LoadAppString(kStrNeedPdfReader));
}

void CSMainFrame::onAppliedManual() { OpenManualFile(QStringLiteral("index.html"), LoadAppString(kStrNeedBrowser)); }

// The entries show "&1 path" and so on; the separator after them shows only
// with a list.
void CSMainFrame::onUpdateRecentFileMenu() {
  const CRecentFileList& recent = app_.GetRecentFiles();
  for (int i = 0; i < recentFileActions_.size(); ++i) {
    QAction* action = recentFileActions_[i];
    const bool listed = i < recent.GetCount();
    action->setVisible(listed);
    if (listed)
      action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(QString::fromStdString(platform::NameToDisplay(recent[i]))));
  }
  recentFileSeparator_->setVisible(recent.GetCount() > 0);
}

void CSMainFrame::onOpenRecentFile() {
  if (const auto* action = qobject_cast<const QAction*>(sender())) app_.OnOpenRecentFile(action->data().toInt());
}

CPageViewBase* CSMainFrame::ActiveViewFor(int id) const {
  CPageViewBase* view = GetActiveView();
  if (view == nullptr || app_.MayRunCommandOn(view->GetDocument(), id)) return view;
  app_.SayPageHeld(view->GetDocument());
  return nullptr;
}

CPennetDoc* CSMainFrame::ActiveDocumentFor(int id) const {
  CPennetDoc* doc = app_.GetActiveDocument();
  if (doc == nullptr || app_.MayRunCommandOn(*doc, id)) return doc;
  app_.SayPageHeld(*doc);
  return nullptr;
}

// The states the rows name; the page's commands ask the active view.
void CSMainFrame::UpdateCommandUI() {
  const CPennetDoc* active = app_.GetActiveDocument();
  CPageViewBase* view = GetActiveView();
  const bool launched = view != nullptr && view->IsLaunchedPage();
  const bool webUse = page::PnGlobal::Get().webUse != 0;
  for (const CommandRow& row : CommandRows()) {
    QAction* action = row.kind == RowKind::kCommand && row.scope != CommandScope::kPage ? CommandAction(row.id) : nullptr;
    if (action == nullptr) continue;
    const bool mayRun = active != nullptr && app_.MayRunCommandOn(*active, row.id);
    switch (row.state) {
      case StateRule::kActivePage: action->setEnabled(mayRun); break;
      // A launched page goes back to its launcher: no other page from here,
      // and it is not saved over.
      case StateRule::kSavable: action->setEnabled(mayRun && !launched); break;
      case StateRule::kNotLaunched: action->setEnabled(!launched); break;
      // The web's own commands need web use.
      case StateRule::kWebUse: action->setEnabled(webUse); break;
      default: break;
    }
  }
  if (QAction* close = CommandAction(ID_FILE_CLOSE)) {
    close->setText(launched ? QString::fromStdString(LoadAppString(kStrCloseToLauncherStart) +
                                                     view->GetLaunch().launcherName +
                                                     LoadAppString(kStrCloseToLauncherEnd))
                                  .section(QLatin1Char('\t'), 0, 0)
                            : QString::fromStdString(CommandText(*FindCommand(ID_FILE_CLOSE))));
  }
  UpdatePageCommands(view);
}

void CSMainFrame::UpdatePageCommands(CPageViewBase* view) {
  for (const int id : pageCommands_) {
    QAction* action = CommandAction(id);
    CommandState state;
    // A held page's states are not asked (they would walk a page half
    // read); its ticks are, as they cost nothing.
    const bool may = view != nullptr && app_.MayRunCommandOn(view->GetDocument(), id);
    const bool known = view != nullptr && (may || action->isCheckable()) && view->GetCommandState(id, state);
    action->setEnabled(known && state.enabled && may);
    if (action->isCheckable()) action->setChecked(known && state.checked);
  }
}

}  // namespace app
