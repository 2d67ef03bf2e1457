// The main frame's docking bars: made empty in their default layout, then
// filled with the property bars, the library bar and the list bar; toggled
// from the View menu, and their layout saved at close and restored at start.
//
// Default layout:   tool palette at the top; library bar at the left;
//                   atmosphere, 3D figure, 2D shape, light and list bars
//                   stacked at the right, the last three hidden.
#include <QAction>
#include <QByteArray>
#include <QDockWidget>
#include <QList>
#include <QMenu>
#include <QStatusBar>
#include <QStringList>
#include <set>
#include <vector>

#include "app/bars/CBrowsBar.h"
#include "app/bars/CProp2DBar.h"
#include "app/bars/CProp3DBar.h"
#include "app/bars/CPropAtmBar.h"
#include "app/bars/CPropBars.h"
#include "app/bars/CPropLtBar.h"
#include "app/bars/CPropToolBar.h"
#include "app/bars/CSizingControlBar.h"
#include "app/base/AppCommands.h"
#include "app/base/AppStrings.h"
#include "app/controls/CImageButton.h"
#include "app/dialogs/HGetDlg.h"
#include "app/library/CLibBar.h"
#include "app/window/AppLink.h"
#include "app/window/CSMainFrame.h"
#include "imaging/http/WebDownloader.h"
#include "page/library/WebMaterialStore.h"
#include "page/model/PnGlobal.h"
#include "page/tracks/STrackLibDrop.h"
#include "platform/files/Settings.h"

namespace app {
namespace {

struct BarSpec {
  CSMainFrame::BarId id;
  int caption;          // string id
  bool sizing;          // a sizing bar (library, list) rather than a dialog bar
  bool horizontal;      // docks at the top or bottom only
  Qt::DockWidgetArea start;
  bool hidden;          // hidden in the default layout
  int command;          // its toggle: a row of the command table (base/CommandTable.cpp)
};

constexpr BarSpec kBars[] = {
    {CSMainFrame::kToolPalette, kStrBarToolPalette, false, true, Qt::TopDockWidgetArea, false, ID_VIEW_TOOLBAR},
    {CSMainFrame::kAtmosphereBar, kStrBarShape, false, false, Qt::RightDockWidgetArea, false,
     ID_VIEW_ATMOSPHERE_BAR},
    {CSMainFrame::k3DFigureBar, kStrBar3DFigure, false, false, Qt::RightDockWidgetArea, false, ID_VIEW_3D_BAR},
    {CSMainFrame::kLibraryBar, kStrBarLibrary, true, false, Qt::LeftDockWidgetArea, false, ID_VIEW_LIBRARY_BAR},
    {CSMainFrame::k2DShapeBar, kStrBarShape, false, false, Qt::RightDockWidgetArea, true, ID_VIEW_2D_BAR},
    {CSMainFrame::kLightBar, kStrBarLight, false, false, Qt::RightDockWidgetArea, true, ID_VIEW_LIGHT_BAR},
    {CSMainFrame::kListBar, kStrBarList, true, false, Qt::RightDockWidgetArea, true, ID_VIEW_LIST_BAR},
};

constexpr int kLayoutVersion = 1;
constexpr const char* kLayoutKey = "Layout";
constexpr const char* kBarIdsKey = "BarIds";

}  // namespace

void CSMainFrame::CreateBars() {
  for (const BarSpec& spec : kBars) {
    const QString caption = QString::fromStdString(LoadAppString(spec.caption));
    QDockWidget* bar = spec.sizing ? new CSizingControlBarG(caption, spec.id, this) : new QDockWidget(caption, this);
    bar->setObjectName(QStringLiteral("Bar%1").arg(spec.id));
    bar->setAllowedAreas(spec.horizontal ? Qt::TopDockWidgetArea | Qt::BottomDockWidgetArea
                                         : Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    bar->setWidget(new QWidget(bar));
    addDockWidget(spec.start, bar, spec.horizontal ? Qt::Horizontal : Qt::Vertical);
    bars_.insert(spec.id, bar);
  }
  for (const BarSpec& spec : kBars) {
    if (auto* sizing = qobject_cast<CSizingControlBar*>(bars_[spec.id])) sizing->ApplySizes(*this);
    if (spec.hidden) bars_[spec.id]->hide();
  }
}

// The dock's own toggle, which the View menu's row of the command shows:
// it shows a hidden bar and hides a shown one, ticked while shown.
QAction* CSMainFrame::BarToggle(int id) const {
  for (const BarSpec& spec : kBars)
    if (spec.command == id) return bars_.value(spec.id)->toggleViewAction();
  return nullptr;
}

QDockWidget* CSMainFrame::GetBar(BarId id) const { return bars_.value(id, nullptr); }

CSizingControlBar* CSMainFrame::GetLibraryBar() const { return qobject_cast<CSizingControlBar*>(GetBar(kLibraryBar)); }

void CSMainFrame::SetBarWidget(BarId id, QWidget* content) {
  if (QDockWidget* bar = GetBar(id)) bar->setWidget(content);
}

// A layout saved with bars this frame does not have is not used: a layout
// saved by another set of bars must not break the window.
bool CSMainFrame::CheckSavedBarIds() const {
  const platform::Settings& settings = app_.GetSettings();
  if (!settings.Contains(kBarStateProfile, kLayoutKey)) return false;
  const QStringList saved =
      QString::fromStdString(settings.GetString(kBarStateProfile, kBarIdsKey)).split(' ', Qt::SkipEmptyParts);
  if (saved.isEmpty()) return false;
  for (const QString& id : saved) {
    bool ok = false;
    const int number = id.toInt(&ok);
    if (!ok || !bars_.contains(number)) return false;
  }
  return true;
}

void CSMainFrame::ReadSettings() {
  if (!CheckSavedBarIds()) return;
  const platform::Settings& settings = app_.GetSettings();
  CSizingControlBar* library = GetLibraryBar();
  library->LoadSizes(settings, kBarStateProfile);
  std::vector<std::uint8_t> layout;
  settings.GetBinary(kBarStateProfile, kLayoutKey, layout);
  restoreState(QByteArray(reinterpret_cast<const char*>(layout.data()), static_cast<qsizetype>(layout.size())),
               kLayoutVersion);
  library->ApplySizes(*this);
}

void CSMainFrame::WriteSettings() {
  platform::Settings& settings = app_.GetSettings();
  GetLibraryBar()->SaveSizes(settings, kBarStateProfile);
  const QByteArray layout = saveState(kLayoutVersion);
  settings.SetBinary(kBarStateProfile, kLayoutKey, std::vector<std::uint8_t>(layout.begin(), layout.end()));
  QStringList ids;
  for (const int id : bars_.keys()) ids << QString::number(id);
  settings.SetString(kBarStateProfile, kBarIdsKey, ids.join(' ').toStdString());
  settings.SyncLater();
}

void CSMainFrame::InstallPropertyBars() {
  auto runCommand = [this](int id) {
    if (QAction* action = CommandAction(id); action != nullptr && action->isEnabled()) action->trigger();
  };
  auto* bars = new CPropBars(runCommand, this);
  SetBarWidget(kToolPalette, bars->ToolPalette());
  SetBarWidget(kAtmosphereBar, bars->AtmosphereBar());
  SetBarWidget(k3DFigureBar, bars->Bar3D());
  SetBarWidget(k2DShapeBar, bars->Bar2D());
  SetBarWidget(kLightBar, bars->BarLT());
  // Every button has its size now: their pictures and frames are made on a
  // kept thread while the rest of the window is built.
  std::vector<CImageButton*> buttons;
  for (QWidget* bar : {static_cast<QWidget*>(bars->ToolPalette()), static_cast<QWidget*>(bars->AtmosphereBar()),
                       static_cast<QWidget*>(bars->Bar3D()), static_cast<QWidget*>(bars->Bar2D()),
                       static_cast<QWidget*>(bars->BarLT())}) {
    const QList<CImageButton*> own = bar->findChildren<CImageButton*>();
    buttons.insert(buttons.end(), own.begin(), own.end());
  }
  CImageButton::MakeLooksAhead(buttons);
}

void CSMainFrame::InstallLibraryBar() {
  page::WebMaterialStore& store = page::PnGlobal::Get().GetWebStore();
  store.SetProgressHook([this](imaging::WebDownloader& job) {
    HGetDlg dialog(this);
    dialog.SetTitle(QStringLiteral("インターネットからファイルを取得中"));
    dialog.SetProgressSource(&job.cancelFlag, &job.doneFlag, &job.progress, false);
    dialog.exec();
  });
  page::SetLibraryLocalHook([&store](std::string& path, bool companion) { return store.MakeLocal(path, companion); });
  // The folders are listed, and the last run's reopened, once the window
  // has shown itself: a large library must not hold the first picture.
  libraryBar_ = new CLibBar(store, this, CLibBar::FirstListing::kLater);
  SetBarWidget(kLibraryBar, libraryBar_);
  AfterFirstPaint([later = libraryBar_] {
    if (later) later->ListShownPage();
  });
}

void CSMainFrame::RestoreLibraryBar() {
  AfterFirstPaint([later = libraryBar_] {
    if (later) later->RestoreLibraryState();
  });
}

void CSMainFrame::InstallListBar() { SetBarWidget(kListBar, new CBrowsBar(this)); }

}  // namespace app
