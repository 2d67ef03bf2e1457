#include "app/dialogs/RunBehindProgress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressBar>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <thread>

#include "app/dialogs/HGetDlg.h"

namespace app {

namespace {

// How long the end takes what the window system brought meanwhile: events
// already queued come at once.
constexpr int kTakeQueuedMs = 50;

}  // namespace

int RunBehindProgress(QWidget* parent, const std::function<int()>& work, int noMemory, const QString& title,
                      InputMeanwhile input) {
  std::atomic<std::int32_t> done{0};
  std::atomic<std::uint8_t> cancel{0};  // asked for, never heeded
  int result = noMemory;
  // The quiet moment turns the event loop (paints, timers, the window
  // system's other events; user input as `input` says): the worker's end
  // or the moment's end leaves it.
  QEventLoop quiet;
  std::thread worker([&] {
    try {
      result = work();
    } catch (const std::bad_alloc&) {
      result = noMemory;
    }
    done.store(1);
    QMetaObject::invokeMethod(&quiet, &QEventLoop::quit, Qt::QueuedConnection);
  });
  const bool toTheHold = input == InputMeanwhile::kToTheHold;
  QTimer::singleShot(kQuietMs, &quiet, &QEventLoop::quit);
  if (done.load() == 0) quiet.exec(toTheHold ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
  if (done.load() == 0) {
    HGetDlg dialog(parent);
    dialog.SetTitle(title);
    dialog.SetProgressSource(&cancel, &done, nullptr, true);
    dialog.exec();
  }
  worker.join();
  // A key pressed while the work ran (or while the window's thread was busy
  // before it began) is still queued: the hold takes it now, not the page
  // after.
  if (toTheHold) QCoreApplication::processEvents(QEventLoop::AllEvents, kTakeQueuedMs);
  return result;
}

void RunStepsBehindProgress(QWidget* parent, int count, const std::function<void(int)>& step, const QString& title) {
  QElapsedTimer clock;
  clock.start();
  std::unique_ptr<HGetDlg> dialog;
  for (int i = 0; i < count; ++i) {
    step(i);
    if (i + 1 == count) break;
    if (!dialog && clock.elapsed() >= kQuietMs) {
      dialog = std::make_unique<HGetDlg>(parent);
      dialog->SetTitle(title);
      dialog->SetProgressSource(nullptr, nullptr, nullptr, true);
      dialog->ProgressBar()->setRange(0, count);
      dialog->setWindowModality(Qt::ApplicationModal);
      dialog->show();
    }
    if (dialog) dialog->ProgressBar()->setValue(i + 1);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

}  // namespace app
