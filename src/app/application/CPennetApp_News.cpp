// The news check: the publisher's version and news text, read on a worker
// at start-up (at most once a day) or when the user asks (the window
// answering meanwhile, with a Cancel), and shown in the version dialog at
// the next quiet moment; and the web pages of the Help menu.
#include <QDate>
#include <QDesktopServices>
#include <QDialog>
#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <limits>

#include "app/application/CPennetApp.h"
#include "app/base/AppCommands.h"
#include "app/base/AppStrings.h"
#include "app/dialogs/HGetDlg.h"
#include "app/dialogs/WebDlg2.h"
#include "app/window/CSMainFrame.h"
#include "page/base/AppPrefs.h"
#include "page/model/PnGlobal.h"
#include "platform/files/Settings.h"
#include "platform/process/Hooks.h"
#include "platform/text/Cp932.h"

namespace app {

namespace {

std::function<void(const std::string&)>& WebPageOpener() {
  static std::function<void(const std::string&)> opener;
  return opener;
}

int ToPrefValue(std::int64_t day) {
  return static_cast<int>(std::clamp<std::int64_t>(day, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

std::int64_t CPennetApp::TodayDayNumber() const {
  if (dayClock_) return dayClock_();
  const QDate today = QDate::currentDate();
  if (!today.isValid()) return 0;
  return imaging::NewsDayNumber(today.year(), today.month(), today.day());
}

void CPennetApp::ReadOwnVersion(imaging::NewsInfo& info) {
  info.runningMajor = PENNET_VERSION_MAJOR;
  info.runningMinor = PENNET_VERSION_MINOR;
  info.runningBuild = PENNET_VERSION_BUILD;
}

// An automatic check that shows nothing leaves the next one to the following
// day; one that shows the dialog waits three days (ShowVersionDialog).
void CPennetApp::CheckNews(bool manual) {
  page::PnGlobal& global = page::PnGlobal::Get();
  page::AppPrefs& prefs = *global.prefs;
  const std::int64_t today = TodayDayNumber();
  // A clock set back (today before the stored day) checks again.
  if (!manual && prefs.mLastWebCheckDate <= today && today < std::int64_t{prefs.mLastWebCheckDate} + 3) return;
  prefs.mLastWebCheckDate = ToPrefValue(today - 2);
  prefs.SavePrefs(settings_);
  settings_.SyncLater();
  if (global.webUse == 0) return;

  if (manual) {
    RunAskedForNewsCheck();
    return;
  }
  newsInfo_.forceFlag.store(0);
  JoinNewsThread();
  newsThread_ = std::thread([this] {
    NewsThreadProc();
    QueueIdle();
  });
}

// The check the user asked for reads on a worker as the automatic one does:
// the window keeps answering, and after a short quiet time a progress
// dialog offers a Cancel. A check started at start-up may still be reading:
// the worker waits for it, then gives its own answer.
void CPennetApp::RunAskedForNewsCheck() {
  askedCheckRunning_ = true;
  std::atomic<int> result{0};
  newsWorkerDone_.store(0);
  std::thread previous = std::move(newsThread_);
  newsThread_ = std::thread([this, &result, previous = std::move(previous)]() mutable {
    if (previous.joinable()) previous.join();
    newsInfo_.forceFlag.store(1);
    result.store(NewsThreadProc());
    newsWorkerDone_.store(1);
  });
  WaitForNewsWorker();
  JoinNewsThread();
  askedCheckRunning_ = false;
  const bool cancelled = newsInfo_.stopFlag.exchange(0) != 0;
  // A result still waiting to be shown is not a failed connection: the
  // dialog shows it next. A check the user cancelled says nothing.
  if (newsInfo_.forceFlag.exchange(0) != 0 && result.load() != kNewsCheckSkipped && !cancelled)
    platform::ShowMessage(LoadAppString(kStrNewsNoConnection));
  QueueIdle();
}

// Waits for the worker with the event loop turning: a quiet moment first
// (input kept for later), so that a quick answer shows no dialog, then the
// progress dialog, whose Cancel ends the reading through the stop flag.
void CPennetApp::WaitForNewsWorker() {
  {
    QEventLoop quiet;
    QTimer poll;
    connect(&poll, &QTimer::timeout, &quiet, [&] {
      if (newsWorkerDone_.load() != 0) quiet.quit();
    });
    poll.start(5);
    QTimer::singleShot(kNewsQuietMs, &quiet, &QEventLoop::quit);
    quiet.exec(QEventLoop::ExcludeUserInputEvents);
  }
  if (newsWorkerDone_.load() != 0) return;
  HGetDlg dialog(mainFrame_.get());
  dialog.SetTitle(QStringLiteral("最新情報"));
  dialog.SetProgressSource(&newsInfo_.stopFlag, &newsWorkerDone_, nullptr, false);
  dialog.exec();
}

int CPennetApp::NewsThreadProc() {
  if (newsInfo_.newFlag.load() != 0 || newsThreadRunning_.exchange(1) != 0) return kNewsCheckSkipped;
  ReadOwnVersion(newsInfo_);
  imaging::CRWebVerGet check(&newsInfo_, webConfig_, page::PnGlobal::Get().prefs->mLastNewsVersion);
  check.Run();
  newsThreadRunning_.store(0);
  return 0;
}

void CPennetApp::JoinNewsThread() {
  if (newsThread_.joinable()) newsThread_.join();
}

void CPennetApp::QueueIdle() { QMetaObject::invokeMethod(this, [this] { OnIdle(); }, Qt::QueuedConnection); }

void CPennetApp::OnIdle() {
  // A check the user asked for shows its result when it ends.
  if (askedCheckRunning_) return;
  // The dialog waits for a page being opened.
  if (IsPageFileBusy()) {
    AfterPageFileWork([this] { OnIdle(); });
    return;
  }
  if (newsInfo_.newFlag.exchange(0) != 0) ShowVersionDialog();
}

void CPennetApp::ShowVersionDialog() {
  page::AppPrefs& prefs = *page::PnGlobal::Get().prefs;
  const std::int64_t today = TodayDayNumber();
  WebDlg2 dialog(newsInfo_, today, mainFrame_.get());
  // Kept in memory; they reach the settings with the other preferences.
  prefs.mLastWebCheckDate = ToPrefValue(today);
  prefs.mLastNewsVersion = ToPrefValue(imaging::NewsDayNumber(newsInfo_.newsYear, newsInfo_.newsMonth, newsInfo_.newsDay));
  // The program ends only when the download page did open.
  if (dialog.DoModal() == QDialog::Rejected && dialog.DownloadRequested() &&
      OpenWebPage(platform::Cp932ToUtf8Replacing(newsInfo_.downloadAddress), std::string()) && mainFrame_)
    QMetaObject::invokeMethod(mainFrame_.get(), "close", Qt::QueuedConnection);
}

void CPennetApp::SetWebPageOpener(std::function<void(const std::string& url)> opener) {
  WebPageOpener() = std::move(opener);
}

// Addresses come from the publisher's server: anything but a web page (a
// local file, a script) never reaches the desktop's opener.
bool CPennetApp::OpenWebPage(const std::string& address, const std::string& suffix) {
  const std::string url = address + suffix;
  if (!IsWebAddress(url)) return false;
  if (WebPageOpener()) {
    WebPageOpener()(url);
    return true;
  }
  // The desktop's browser; a failure is not reported, as before.
  QDesktopServices::openUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode));
  return true;
}

void CPennetApp::OpenWebPageOf(int command) { OpenWebPage(WebPageAddress(command), std::string()); }

std::string CPennetApp::WebPageAddress(int command) const {
  const char* page = nullptr;
  switch (command) {
    case ID_WEB_QUESTIONS: page = "pnfaq"; break;
    case ID_WEB_ASK_EVERYONE: page = "pnoqa"; break;
    case ID_WEB_REQUEST_BOARD: page = "pnreq"; break;
    default: return std::string();
  }
  return webConfig_.sitePageUrl + "?id=" + page + "&app=" + webConfig_.productCode;
}

}  // namespace app
