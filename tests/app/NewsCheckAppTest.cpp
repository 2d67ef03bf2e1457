// The news check of the program: when automatic checks run, what a check
// the user asked for says, the version dialog's texts and buttons, and the
// web pages of the Help menu.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <string>
#include <vector>

#include "../imaging/TestHttpServer.h"
#include "app/base/AppCommands.h"
#include "app/base/AppStrings.h"
#include "app/dialogs/HGetDlg.h"
#include "app/dialogs/WebDlg2.h"
#include "app/window/CSMainFrame.h"
#include "page/model/PnGlobal.h"
#include "QtTestApp.h"
#include "ShellTestSupport.h"

namespace news_check_app_test {

using app::CPennetApp;
using app::WebDlg2;
using imaging::NewsDayNumber;
using imaging::NewsInfo;
using imaging_test::TestHttpServer;
using imaging_test::TestReply;
using shelltest::WhenModal;
using shelltest::WhenModalOf;

const std::int64_t kToday = NewsDayNumber(2026, 12, 11);

// The news text: published version, an update note, the address and a news
// item (ASCII, which reads alike in Shift-JIS).
TestReply News(const std::string& version, const std::string& date) {
  std::string body;
  for (char c : version) body += (c == '.' ? std::string("\r\n") : std::string(1, c));
  body += "\r\nNew pens\r\nhttp://www.pennet.example/download/\r\n";
  for (char c : date) body += (c == '-' ? std::string("\r\n") : std::string(1, c));
  body += "\r\nA new library\r\n";
  TestReply reply;
  reply.body = body;
  return reply;
}

QString Field(QWidget* dialog, int id) {
  auto* label = dialog->findChild<QLabel*>(QString::number(id));
  return label != nullptr ? label->text() : QStringLiteral("(missing)");
}

// A shell whose news check reads the test server, with web use on, a clock
// of its own and a record of the pages it opened.
class NewsCheckApp : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.pennet->GetWebConfig().newsUrl = server_.Url("/pennet2/pennet2.txt");
    app_.pennet->GetWebConfig().newsTimeouts = {std::chrono::seconds(5), std::chrono::seconds(5),
                                                std::chrono::seconds(30)};
    app_.pennet->SetDayClock([this] { return day_; });
    CPennetApp::SetWebPageOpener([this](const std::string& url) { opened_.push_back(url); });
    page::PnGlobal& global = page::PnGlobal::Get();
    savedWebUse_ = global.webUse;
    global.webUse = 1;
    global.prefs->mLastWebCheckDate = 0;
    global.prefs->mLastNewsVersion = 0;
  }
  void TearDown() override {
    CPennetApp::SetWebPageOpener(nullptr);
    page::PnGlobal::Get().webUse = savedWebUse_;
  }
  // Waits for the worker of an automatic check to end, then lets its
  // result be handled (the idle work it queued).
  void Settle() {
    app_.pennet->JoinNewsThread();
    QApplication::processEvents();
  }
  page::AppPrefs& Prefs() { return *page::PnGlobal::Get().prefs; }

  shelltest::SavedPrefs savedPrefs_;
  shelltest::ShellFixture app_;
  TestHttpServer server_;
  std::int64_t day_ = kToday;
  std::vector<std::string> opened_;
  int savedWebUse_ = 0;
};

// A check that shows nothing lets the next run on the following day; one
// that shows the dialog waits three days; a clock set back checks again.
TEST_F(NewsCheckApp, AutomaticChecksRunOncePerDayAndWaitThreeDaysAfterTheDialog) {
  NewsInfo own;
  CPennetApp::ReadOwnVersion(own);
  const std::string ownVersion = std::to_string(own.runningMajor) + "." + std::to_string(own.runningMinor) + "." +
                                 std::to_string(own.runningBuild);
  server_.Set("/pennet2/pennet2.txt", News(ownVersion, "2026-12-1"));  // nothing new
  Prefs().mLastNewsVersion = static_cast<int>(NewsDayNumber(2026, 12, 1));
  struct Step {
    std::int64_t day;
    bool checks;
    bool dialog;
  };
  const std::int64_t d = kToday;
  const std::vector<Step> steps = {
      {d, true, false},       // stores d - 2
      {d, false, false},      // a second start the same day
      {d + 1, true, true},    // the next day; a newer item is served now
      {d + 2, false, false},  // three days after the dialog
      {d + 3, false, false},
      {d + 4, true, false},
      {d - 30, true, false},  // the clock set back
  };
  int requests = 0;
  int dialogs = 0;
  std::int64_t stored = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.day - d);
    if (step.day == d + 1) server_.Set("/pennet2/pennet2.txt", News(ownVersion, "2026-12-12"));
    if (step.dialog) WhenModal([&](QWidget* modal) {
        ++dialogs;
        static_cast<QDialog*>(modal)->accept();
      });
    day_ = step.day;
    app_.pennet->CheckNews(false);
    if (step.checks) ++requests;
    Settle();
    if (step.dialog) shelltest::WaitUntil([&] { return dialogs == 1; });
    EXPECT_EQ(server_.RequestCount(), requests);
    if (step.checks) stored = step.dialog ? step.day : step.day - 2;
    EXPECT_EQ(Prefs().mLastWebCheckDate, stored);
  }
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(Prefs().mLastNewsVersion, NewsDayNumber(2026, 12, 12));
}

TEST_F(NewsCheckApp, AskedForCheckSaysWhenItCannotConnectButNotWhenAResultWaits) {
  // Nothing served: the text cannot be read.
  app_.pennet->CheckNews(true);
  ASSERT_EQ(app_.ui.messages.size(), 1u);
  EXPECT_EQ(app_.ui.messages[0], app::LoadAppString(app::kStrNewsNoConnection));
  EXPECT_EQ(app_.pennet->GetNewsInfo().forceFlag.load(), 0);

  // A result not shown yet is shown, not fetched again and not a failure.
  app_.pennet->GetNewsInfo().newFlag.store(1);
  const int requests = server_.RequestCount();
  bool shown = false;
  WhenModalOf<WebDlg2>([&](QWidget* modal) {
    shown = true;
    static_cast<QDialog*>(modal)->accept();
  });
  app_.pennet->CheckNews(true);
  EXPECT_EQ(server_.RequestCount(), requests);
  EXPECT_EQ(app_.ui.messages.size(), 1u);
  EXPECT_TRUE(shelltest::WaitUntil([&] { return shown; }));

  // An asked-for check with news shows the dialog even with nothing new.
  server_.Set("/pennet2/pennet2.txt", News("0.1.0", "2020-1-1"));
  Prefs().mLastNewsVersion = static_cast<int>(kToday);
  shown = false;
  WhenModalOf<WebDlg2>([&](QWidget* modal) {
    shown = true;
    static_cast<QDialog*>(modal)->accept();
  });
  app_.pennet->CheckNews(true);
  EXPECT_TRUE(shelltest::WaitUntil([&] { return shown; }));
  EXPECT_EQ(app_.ui.messages.size(), 1u);

  // Without web use nothing is fetched and the commands are off.
  page::PnGlobal::Get().webUse = 0;
  app_.pennet->CheckNews(true);
  EXPECT_EQ(server_.RequestCount(), requests + 1);
  app_.Frame().UpdateCommandUI();
  EXPECT_FALSE(app_.Frame().CommandAction(app::ID_CHECK_NEWS)->isEnabled());
  EXPECT_FALSE(app_.Frame().CommandAction(app::ID_WEB_REQUEST_BOARD)->isEnabled());
  EXPECT_TRUE(app_.Frame().CommandAction(app::ID_WEB_QUESTIONS)->isEnabled());
}

TEST(VersionDialog, ShowsVersionsNoteAndNewsWhileAYearOld) {
  NewsInfo info;
  info.runningMajor = 2, info.runningMinor = 1, info.runningBuild = 5;
  info.versionNote = "\x8d\xc5\x90\x56";  // "最新" in Shift-JIS
  info.downloadAddress = "http://www.pennet.example/download/";
  info.newsText = "A new library";
  info.newsYear = 2026, info.newsMonth = 1, info.newsDay = 1;
  struct Case {
    const char* name;
    std::int32_t published[3];
    std::int64_t today;
    bool newest;
    bool newsShown;
  };
  const std::int64_t jan1 = NewsDayNumber(2026, 1, 1);
  const std::vector<Case> cases = {
      {"newer published, news of today", {2, 2, 0}, jan1, false, true},
      {"same version, news 364 days old", {2, 1, 5}, jan1 + 364, true, true},
      {"same version, news a year old", {2, 1, 5}, jan1 + 365, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    info.publishedMajor = c.published[0], info.publishedMinor = c.published[1], info.publishedBuild = c.published[2];
    WebDlg2 dialog(info, c.today);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("最新情報"));
    EXPECT_EQ(Field(&dialog, WebDlg2::kIdRunning), QStringLiteral("2.1.5"));
    EXPECT_EQ(Field(&dialog, WebDlg2::kIdPublished),
              QString::asprintf("%d.%d.%d", c.published[0], c.published[1], c.published[2]));
    EXPECT_EQ(Field(&dialog, WebDlg2::kIdState).toStdString(),
              app::LoadAppString(c.newest ? app::kStrNewestVersion : app::kStrNotNewestVersion));
    EXPECT_EQ(Field(&dialog, WebDlg2::kIdUpdateNote), c.newest ? QString() : QStringLiteral("最新"));
    EXPECT_EQ(Field(&dialog, WebDlg2::kIdNews), c.newsShown ? QStringLiteral("A new library") : QString());
    auto* download = dialog.findChild<QAbstractButton*>(QString::number(WebDlg2::kIdDownload));
    ASSERT_NE(download, nullptr);
    EXPECT_EQ(download->isEnabled(), !c.newest);
    // Escape acts as the download button only while that is enabled.
    dialog.reject();
    EXPECT_EQ(dialog.DownloadRequested(), !c.newest);
  }
}

// The news server writes the dialog's texts: they are shown as plain text,
// never as rich text, cut to a few lines of a width that fits, so that the
// dialog and its buttons always fit the screen, whatever is served.
TEST(VersionDialog, ServedTextsArePlainAndBoundedAndTheDialogFitsTheScreen) {
  std::string nestedTables;
  while (nestedTables.size() < 8400) nestedTables += "<table><tr><td>";
  std::string japanese;
  for (int i = 0; i < 2000; ++i) japanese += "\x8d\xc5\x90\x56";  // "最新" in Shift-JIS, no blanks
  std::string words;
  for (int i = 0; i < 900; ++i) words += "news ";
  struct Case {
    const char* name;
    std::string text;
    const char* shownStart;  // how the shown text begins
  };
  const std::vector<Case> cases = {
      {"a picture the size of a wall", "<img src=LOCAL.png width=20000 height=20000>", "<img src=LOCAL.png"},
      {"one line of 8,900 characters", std::string(8900, 'W'), "WWWW"},
      {"many words", words, "news news"},
      {"Japanese without blanks", japanese, "最新最新"},
      {"control characters", "a\rb\tc\x1b[2Jd", "a b c [2Jd"},
      {"nested tables", nestedTables, "<table><tr><td>"},
  };
  NewsInfo info;
  info.runningMajor = 2, info.runningMinor = 1, info.runningBuild = 5;
  info.publishedMajor = 2, info.publishedMinor = 2, info.publishedBuild = 0;
  info.downloadAddress = "http://www.pennet.example/download/";
  info.newsYear = 2026, info.newsMonth = 1, info.newsDay = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    info.versionNote = c.text;
    info.newsText = c.text;
    WebDlg2 dialog(info, NewsDayNumber(2026, 1, 2));
    for (const int id : {WebDlg2::kIdUpdateNote, WebDlg2::kIdNews}) {
      auto* label = dialog.findChild<QLabel*>(QString::number(id));
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->textFormat(), Qt::PlainText);
      EXPECT_TRUE(label->text().startsWith(QString::fromUtf8(c.shownStart))) << label->text().left(40).toStdString();
      const QStringList lines = label->text().split(QLatin1Char('\n'));
      EXPECT_LE(lines.size(), 8);
      for (const QString& line : lines) EXPECT_LE(label->fontMetrics().horizontalAdvance(line), 420);
      if (c.text.size() > 1000) {
        EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << "the rest left out, and said so";
      }
    }
    dialog.show();
    QApplication::processEvents();
    const QRect screen = dialog.screen()->availableGeometry();
    EXPECT_LE(dialog.frameGeometry().width(), screen.width());
    EXPECT_LE(dialog.frameGeometry().height(), screen.height());
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>())
      EXPECT_TRUE(dialog.rect().contains(button->geometry())) << button->text().toStdString();
    dialog.hide();
  }
}

// Only web pages reach the desktop's opener, whoever names them: a local
// file or a script as the served download address is never opened, and the
// dialog then offers no download (Escape does nothing, the program stays).
TEST_F(NewsCheckApp, OnlyWebPagesReachTheDesktop) {
  const std::vector<std::pair<std::string, bool>> addresses = {
      {"http://www.pennet.example/download/", true},
      {"HTTPS://www.pennet.example/download/", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"/etc/passwd", false},
      {"http://", false},
      {"mailto:someone@pennet.example", false},
      {"smb://server/share/setup.exe", false},
  };
  for (const auto& [address, opened] : addresses) {
    SCOPED_TRACE(address);
    opened_.clear();
    EXPECT_EQ(CPennetApp::OpenWebPage(address, ""), opened);
    EXPECT_EQ(opened_.size(), opened ? 1u : 0u);
  }

  opened_.clear();
  TestReply news = News("9.0.0", "2026-12-10");
  const std::string served = "\r\nhttp://www.pennet.example/download/\r\n";
  news.body.replace(news.body.find(served), served.size(), "\r\nfile:///etc/passwd\r\n");
  server_.Set("/pennet2/pennet2.txt", news);
  app_.Frame().show();
  bool offered = true;
  WhenModalOf<WebDlg2>([&](QWidget* modal) {
    offered = modal->findChild<QAbstractButton*>(QString::number(WebDlg2::kIdDownload))->isEnabled();
    static_cast<QDialog*>(modal)->reject();  // Escape: nothing, the button being off
    static_cast<QDialog*>(modal)->accept();
  });
  app_.pennet->CheckNews(true);
  ASSERT_TRUE(shelltest::WaitUntil([&] { return !offered; }));
  shelltest::WaitUntil([] { return false; }, 100);
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(app_.Frame().isVisible());
}

// A check the user asked for reads on a worker: the window keeps answering
// however slow the server is, a progress dialog offers a Cancel, and a
// cancelled check says nothing and leaves the next check free to run.
TEST_F(NewsCheckApp, AnAskedForCheckRunsOnAWorkerAndCanBeCancelled) {
  TestReply dripping = News("9.0.0", "2026-12-10");
  dripping.pieceSize = 1;
  dripping.pieceDelay = std::chrono::milliseconds(100);  // never silent for the 5 s bound
  server_.Set("/pennet2/pennet2.txt", dripping);
  int ticks = 0;
  QTimer clock;
  QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
  clock.start(20);
  bool progressShown = false;
  WhenModal([&](QWidget* modal) {
    progressShown = qobject_cast<app::HGetDlg*>(modal) != nullptr;
    // The user reads the dialog a while: the window's timer goes on.
    shelltest::WaitUntil([&] { return ticks >= 5; });
    static_cast<QDialog*>(modal)->reject();  // Cancel
  });
  app_.pennet->CheckNews(true);
  const int ticksDuringTheCheck = ticks;
  clock.stop();
  EXPECT_TRUE(progressShown);
  EXPECT_GE(ticksDuringTheCheck, 5) << "the window's events ran while the server dripped";
  EXPECT_TRUE(app_.ui.messages.empty()) << "a cancelled check says nothing";
  NewsInfo& info = app_.pennet->GetNewsInfo();
  EXPECT_EQ(info.forceFlag.load(), 0);
  EXPECT_EQ(info.stopFlag.load(), 0);
  EXPECT_EQ(info.publishedMajor, 0) << "nothing was read";

  // The next check runs and shows what it read.
  server_.Set("/pennet2/pennet2.txt", News("9.0.0", "2026-12-10"));
  bool shown = false;
  WhenModalOf<WebDlg2>([&](QWidget* modal) {
    shown = qobject_cast<WebDlg2*>(modal) != nullptr;
    static_cast<QDialog*>(modal)->accept();
  });
  app_.pennet->CheckNews(true);
  EXPECT_TRUE(shelltest::WaitUntil([&] { return shown; }));
  EXPECT_EQ(info.publishedMajor, 9);
}

// The download button opens the download page and ends the program.
TEST_F(NewsCheckApp, DownloadButtonOpensTheDownloadPageAndClosesTheProgram) {
  server_.Set("/pennet2/pennet2.txt", News("9.0.0", "2026-12-10"));
  app_.Frame().show();
  WhenModalOf<WebDlg2>([](QWidget* modal) {
    modal->findChild<QAbstractButton*>(QString::number(WebDlg2::kIdDownload))->click();
  });
  app_.pennet->CheckNews(true);
  ASSERT_TRUE(shelltest::WaitUntil([&] { return !opened_.empty(); }));
  EXPECT_EQ(opened_, std::vector<std::string>{"http://www.pennet.example/download/"});
  EXPECT_TRUE(shelltest::WaitUntil([&] { return !app_.Frame().isVisible(); }));
}

TEST_F(NewsCheckApp, HelpMenuOpensThePublishersPages) {
  app_.pennet->GetWebConfig().productCode = "pn2";
  app_.Frame().UpdateCommandUI();  // as the menu opens: web use is on
  const std::vector<std::pair<int, std::string>> pages = {
      {app::ID_WEB_QUESTIONS, "pnfaq"}, {app::ID_WEB_ASK_EVERYONE, "pnoqa"}, {app::ID_WEB_REQUEST_BOARD, "pnreq"}};
  for (const auto& [command, id] : pages) {
    QAction* action = app_.Frame().CommandAction(command);
    ASSERT_NE(action, nullptr);
    action->trigger();
    EXPECT_EQ(opened_.back(), "http://www.pennet.example/site/gd/index.php?id=" + id + "&app=pn2");
  }
  EXPECT_EQ(app_.Frame().CommandAction(app::ID_WEB_QUESTIONS)->text().toStdString(),
            app::LoadAppString(app::kStrQuestions));
}

}  // namespace news_check_app_test
