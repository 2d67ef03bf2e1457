#include <gtest/gtest.h>

#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QKeyEvent>
#include <atomic>
#include <chrono>
#include <future>
#include <new>
#include <thread>

#include "app/dialogs/HGetDlg.h"
#include "app/dialogs/RunBehindProgress.h"
#include "QtTestApp.h"
#include "WindowSystemInput.h"
#include "support/HangBound.h"

namespace {

using app::HGetDlg;

// The fields a worker shares with the dialog, as the download job has them.
struct Job {
  std::atomic<std::uint8_t> cancel{0};
  std::atomic<std::int32_t> done{0};
  std::atomic<std::int32_t> progress{0};
};

constexpr int kGaveUp = 42;

// Runs the dialog modally; a dialog still open after the far bound is
// ended with kGaveUp so that a failure cannot hang the tests.
int RunModal(HGetDlg& dialog) {
  QTimer::singleShot(testsupport::kHangBound, &dialog, [&dialog] { dialog.QDialog::done(kGaveUp); });
  return dialog.exec();
}

TEST(HGetDlg, EndsOnceTheWorkerIsDone) {
  Job job;
  std::thread worker([&job] {
    for (int percent = 0; percent <= 100; percent += 25) {
      job.progress = percent;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    job.progress = 1000;
    job.done = 1;
  });
  HGetDlg dialog;
  dialog.SetProgressSource(&job.cancel, &job.done, &job.progress, false);
  EXPECT_EQ(RunModal(dialog), QDialog::Rejected);
  worker.join();
  EXPECT_EQ(job.cancel, 0);
  EXPECT_LE(dialog.ProgressBar()->value(), 100);  // the final 1000 is no percentage
  EXPECT_FALSE(dialog.isVisible());
}

TEST(HGetDlg, AJobDoneBeforeTheFirstTickEndsAtThatTick) {
  Job job;
  job.done = 1;
  HGetDlg dialog;
  dialog.SetProgressSource(nullptr, &job.done, nullptr, false);
  EXPECT_EQ(RunModal(dialog), QDialog::Rejected);
}

TEST(HGetDlg, CancelSetsTheFlagAndEnds) {
  struct Case {
    const char* how;
    std::function<void(HGetDlg&)> cancel;
  };
  const Case cases[] = {
      {"button", [](HGetDlg& d) { QTest::mouseClick(d.CancelButton(), Qt::LeftButton); }},
      {"escape", [](HGetDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
      {"close", [](HGetDlg& d) { d.close(); }},
  };
  for (const Case& c : cases) {
    Job job;
    HGetDlg dialog;
    dialog.SetProgressSource(&job.cancel, &job.done, &job.progress, false);
    QTimer::singleShot(20, &dialog, [&] { c.cancel(dialog); });
    EXPECT_EQ(RunModal(dialog), QDialog::Rejected) << c.how;
    EXPECT_EQ(job.cancel, 1) << c.how;
  }
  // Without a cancel flag the dialog simply ends.
  HGetDlg bare;
  QTimer::singleShot(20, &bare, [&] { QTest::keyClick(&bare, Qt::Key_Escape); });
  EXPECT_EQ(RunModal(bare), QDialog::Rejected);
}

TEST(HGetDlg, NoCancelWritesTheFlagButWaitsForTheWorker) {
  Job job;
  HGetDlg dialog;
  dialog.SetProgressSource(&job.cancel, &job.done, &job.progress, true);
  bool openAfterCancel = false, buttonEnabled = true;
  QTimer::singleShot(20, &dialog, [&] {
    buttonEnabled = dialog.CancelButton()->isEnabled();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    dialog.close();
    QTimer::singleShot(30, &dialog, [&] {
      openAfterCancel = dialog.isVisible();
      job.done = 1;  // the worker noticed the flag and finished
    });
  });
  EXPECT_EQ(RunModal(dialog), QDialog::Rejected);
  EXPECT_FALSE(buttonEnabled);
  EXPECT_TRUE(openAfterCancel);
  EXPECT_EQ(job.cancel, 1);
}

TEST(HGetDlg, OnlyPercentagesMoveTheBar) {
  Job job;
  HGetDlg dialog;
  dialog.SetProgressSource(&job.cancel, &job.done, &job.progress, false);
  struct Step {
    std::int32_t progress;
    int bar;
  };
  const Step steps[] = {{40, 40}, {1000, 40}, {-5, 40}, {-38, 40}, {100, 100}, {101, 100}, {0, 0}};
  for (const Step& s : steps) {
    job.progress = s.progress;
    dialog.onTick();
    EXPECT_EQ(dialog.ProgressBar()->value(), s.bar) << s.progress;
  }
}

TEST(HGetDlg, CaptionAndButtonTexts) {
  HGetDlg plain, titled;
  titled.SetTitle(QStringLiteral("インターネットからファイルを取得中"));
  plain.show();
  titled.show();
  EXPECT_EQ(plain.windowTitle(), QStringLiteral("処理中"));
  EXPECT_EQ(titled.windowTitle(), QStringLiteral("インターネットからファイルを取得中"));
  EXPECT_EQ(plain.CancelButton()->text(), QStringLiteral("キャンセル"));
  EXPECT_EQ(plain.ProgressBar()->minimum(), 0);
  EXPECT_EQ(plain.ProgressBar()->maximum(), 100);
  EXPECT_TRUE(plain.CancelButton()->isEnabled());
}

// A job run behind the dialog: its answer comes back however it ends; the
// dialog shows (without Cancel, and Escape does not end it) only for a job
// longer than the quiet moment, and ends by itself when the job is done.
TEST(RunBehindProgress, AnswersTheJobAndShowsTheDialogOnlyForALongOne) {
  struct Case {
    const char* name;
    bool isLong;  // the job runs until the dialog was looked at
    bool throws;
    int answer;
    bool dialogShown;
  };
  constexpr int kNoMemory = -7;
  const Case cases[] = {{"quick", false, false, 5, false},
                        {"long", true, false, 9, true},
                        {"out of memory", false, true, kNoMemory, false},
                        {"long, out of memory", true, true, kNoMemory, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget parent;
    bool shown = false, cancelEnabled = true, openAfterEscape = false;
    std::atomic<bool> lookedAt{false};
    std::thread::id workerThread;
    // Looks at the dialog a while after the quiet moment; a long job is
    // still running then, however slow the machine.
    QTimer::singleShot(app::kQuietMs + 200, &parent, [&] {
      const struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag = true; }
      } done{lookedAt};
      auto* dialog = qobject_cast<HGetDlg*>(QApplication::activeModalWidget());
      shown = dialog != nullptr && dialog->isVisible();
      if (!dialog) return;
      cancelEnabled = dialog->CancelButton()->isEnabled();
      QTest::keyClick(dialog, Qt::Key_Escape);
      openAfterEscape = dialog->isVisible();
    });
    const int answer = app::RunBehindProgress(&parent, [&] {
      workerThread = std::this_thread::get_id();
      const auto until = std::chrono::steady_clock::now() + testsupport::kHangBound;
      while (c.isLong && !lookedAt && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (c.throws) throw std::bad_alloc();
      return c.answer;
    }, kNoMemory);
    EXPECT_EQ(answer, c.answer);
    EXPECT_NE(workerThread, std::this_thread::get_id());
    EXPECT_EQ(shown, c.dialogShown);
    if (c.dialogShown) {
      EXPECT_FALSE(cancelEnabled);
      EXPECT_TRUE(openAfterEscape);
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    QCoreApplication::processEvents();  // the timer of a quick case fires into nothing
  }
}

// The window's thread never waits on the job: an event posted to it while
// the job runs is run before the job ends, and before the progress dialog
// comes up. The job is held until that event runs (or for a minute, far
// beyond any slow run: a thread that waited would never run it).
TEST(RunBehindProgress, TheCallingThreadRunsItsEventsWhileTheJobRuns) {
  QWidget parent;
  std::promise<void> latch;
  std::future<void> released = latch.get_future();
  bool ranOnCaller = false, dialogUp = true;
  const std::thread::id caller = std::this_thread::get_id();
  const int answer = app::RunBehindProgress(&parent, [&] {
    QMetaObject::invokeMethod(&parent, [&] {
      ranOnCaller = std::this_thread::get_id() == caller;
      dialogUp = QApplication::activeModalWidget() != nullptr;
      latch.set_value();
    }, Qt::QueuedConnection);
    return released.wait_for(std::chrono::minutes(1)) == std::future_status::ready ? 1 : 0;
  }, -7);
  EXPECT_EQ(answer, 1) << "the event posted to the window's thread ran only after the job";
  EXPECT_TRUE(ranOnCaller);
  EXPECT_FALSE(dialogUp) << "the event waited for the progress dialog";
  QCoreApplication::processEvents();
}

// A window that counts the keys it is given.
class KeyCounter : public QWidget {
 public:
  int presses = 0;

 protected:
  void keyPressEvent(QKeyEvent*) override { ++presses; }
};

// Input the window system brought while the job ran: when the caller's hold
// takes it (a page written), it reaches the window before the answer,
// however soon the job ends, so none is left to arrive once the hold is
// gone; when it waits (nothing held), it comes after.
TEST(RunBehindProgress, InputThatCameWhileTheJobRanReachesTheHoldBeforeTheAnswerOrWaits) {
  KeyCounter window;
  window.setFocusPolicy(Qt::StrongFocus);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.setFocus();
  for (const app::InputMeanwhile input : {app::InputMeanwhile::kToTheHold, app::InputMeanwhile::kWaits}) {
    const bool toTheHold = input == app::InputMeanwhile::kToTheHold;
    SCOPED_TRACE(toTheHold ? "to the hold" : "waits");
    window.presses = 0;
    bool queued = false;
    app::RunBehindProgress(&window, [&] {
      queued = shelltest::QueueKeyAsTheWindowSystemDoes(window.windowHandle(), Qt::Key_X);
      return 0;
    }, -7, {}, input);
    ASSERT_TRUE(queued);
    EXPECT_EQ(window.presses, toTheHold ? 1 : 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.presses, 1);
  }
}

}  // namespace
