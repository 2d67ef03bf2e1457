/*
 * Implements the progress dialog and the helpers that run work behind it. The dialog polls shared
 * atomics from a timer that showEvent starts and done stops, and it ends through done once the
 * finished flag is set. RunBehindProgress runs work on a thread, turns a local event loop for up
 * to kQuietMs and only then shows the dialog. RunStepsBehindProgress runs steps on the calling
 * thread and shows the dialog once they have taken kQuietMs.
 */
#include "app/dialogs/HGetDlg.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>
#include <new>
#include <thread>

namespace app {

HGetDlg::HGetDlg(QWidget* parent)
    : QDialog(parent),
      bar_(new QProgressBar(this)),
      cancelButton_(new QPushButton(QStringLiteral("キャンセル"), this)),
      timer_(new QTimer(this)) {
  setWindowTitle(QStringLiteral("処理中"));
  bar_->setRange(0, 100);
  bar_->setValue(0);
  bar_->setMinimumWidth(240);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancelButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(bar_);
  layout->addLayout(buttons);
  connect(cancelButton_, &QPushButton::clicked, this, &HGetDlg::reject);
  timer_->setInterval(kTickMs);
  connect(timer_, &QTimer::timeout, this, &HGetDlg::onTick);
}

void HGetDlg::SetProgressSource(std::atomic<std::uint8_t>* cancel, std::atomic<std::int32_t>* done,
                                std::atomic<std::int32_t>* progress, bool noCancel) {
  cancel_ = cancel;
  done_ = done;
  progress_ = progress;
  noCancel_ = noCancel;
  // Without a percentage the bar only shows that work goes on.
  bar_->setRange(0, progress_ != nullptr ? 100 : 0);
}

void HGetDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The title is applied on show, so SetTitle works any time before exec or show.
  if (!title_.isEmpty()) setWindowTitle(title_);
  cancelButton_->setEnabled(!noCancel_);
  timer_->start();
}

void HGetDlg::onTick() {
  // A finished job ends through done(Rejected), so exec answers Rejected however it ends.
  if (done_ && done_->load() != 0) {
    done(QDialog::Rejected);
    return;
  }
  if (!progress_) return;
  const std::int32_t percent = progress_->load();
  // Values outside 0 to 100 leave the bar unchanged.
  if (percent >= 0 && percent <= 100) bar_->setValue(percent);
}

void HGetDlg::done(int result) {
  timer_->stop();
  QDialog::done(result);
}

void HGetDlg::reject() {
  if (!cancel_) {
    QDialog::reject();
    return;
  }
  // With no-cancel the request is only recorded, and the dialog waits for the done flag.
  cancel_->store(1);
  if (!noCancel_) QDialog::reject();
}

int RunBehindProgress(QWidget* parent, const std::function<int()>& work, int noMemory, const QString& title) {
  std::atomic<std::int32_t> done{0};
  std::atomic<std::uint8_t> cancel{0};  // asked for, never heeded
  int result = noMemory;
  // The quiet moment turns the event loop (paints, timers, the window
  // system's other events; user input waits): the worker's end or the
  // moment's end leaves it.
  QEventLoop quiet;
  std::thread worker([&] {
    try {
      result = work();
    } catch (const std::bad_alloc&) {
      result = noMemory;
    }
    done.store(1);
    // Queued to the window's thread, the quit still ends the loop if the worker finishes before
    // quiet.exec starts.
    QMetaObject::invokeMethod(&quiet, &QEventLoop::quit, Qt::QueuedConnection);
  });
  QTimer::singleShot(kQuietMs, &quiet, &QEventLoop::quit);
  if (done.load() == 0) quiet.exec(QEventLoop::ExcludeUserInputEvents);
  // Only a job outlasting the quiet moment opens the dialog; if it ends just before exec, the
  // first tick closes it.
  if (done.load() == 0) {
    HGetDlg dialog(parent);
    dialog.SetTitle(title);
    dialog.SetProgressSource(&cancel, &done, nullptr, true);
    dialog.exec();
  }
  // Joining keeps the captured locals alive for the worker and makes its write to result visible
  // here.
  worker.join();
  return result;
}

void RunStepsBehindProgress(QWidget* parent, int count, const std::function<void(int)>& step, const QString& title) {
  QElapsedTimer clock;
  clock.start();
  std::unique_ptr<HGetDlg> dialog;
  for (int i = 0; i < count; ++i) {
    step(i);
    // Nothing is shown after the last step; with count 5 and 100 ms steps the dialog appears after
    // step 2, showing 3 of 5.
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
