// The program's fatal hook from any thread: the box is shown on the
// application's thread (Qt's widgets belong to it alone) while the failing
// thread waits, and a failing thread whose box nobody takes up still ends
// the process with the text on the error output. Each case ends its own
// process.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <atomic>
#include <thread>
#include <unistd.h>

#include "app/base/QtHooks.h"
#include "platform/process/Hooks.h"
#include "support/HangBound.h"

namespace {

using namespace std::chrono_literals;

// What the box would show, and on which thread; a box shown off the
// application's thread is what must never happen.
void RecordBox(const std::string& text) {
  const bool onApplicationThread = QThread::currentThread() == QCoreApplication::instance()->thread();
  if (!onApplicationThread) _exit(3);
  std::fprintf(stderr, "box on the application's thread: %s\n", text.c_str());
}

// The application's thread goes on with its events for up to `most`.
void RunEvents(std::chrono::milliseconds most) {
  QEventLoop loop;
  QTimer::singleShot(most, &loop, &QEventLoop::quit);
  loop.exec();
}

TEST(FatalBoxOnWindowThread, ShowsTheBoxOnTheApplicationsThreadWhicheverThreadFails) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_NE(QCoreApplication::instance(), nullptr);
  const struct {
    const char* name;
    bool onWorker;
  } cases[] = {{"the application's thread", false}, {"a worker", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          platform::SetFatalHook(app::FatalBoxOnWindowThread(RecordBox, testsupport::kHangBound));
          if (!c.onWorker) platform::FatalExit("the check failed");
          std::thread worker([] { platform::FatalExit("the check failed"); });
          worker.detach();
          RunEvents(2 * testsupport::kHangBound);
          _exit(4);  // the fatal exit never ended the process
        },
        ::testing::ExitedWithCode(platform::kFatalExitCode),
        "the check failed\n(.|\n)*box on the application's thread: the check failed");
  }
}

// The application's thread waits for the failing worker (as a drawing
// waits for the pool): no box can be shown, and the process ends after the
// wait with the text on the error output.
TEST(FatalBoxOnWindowThread, AWorkerWhoseBoxNobodyTakesUpEndsTheProcessAfterTheWait) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        platform::SetFatalHook(app::FatalBoxOnWindowThread([](const std::string&) { _exit(5); }, 200ms));
        std::thread worker([] { platform::FatalExit("the check failed on a worker"); });
        worker.join();
        _exit(4);
      },
      ::testing::ExitedWithCode(platform::kFatalExitCode), "the check failed on a worker");
}

// Short bounds of a second error's wait, which the box outlives: a bound
// counted from the second error's arrival would end the process under it.
constexpr platform::FatalWaits kWaits{1000ms, 1500ms};

// A second fatal error while a box is up on the application's thread,
// whether the box is its own or a worker's handed over: the box's event
// loop goes on, and the second error comes from inside it or from another
// worker. From inside the box it ends the process at once (the box could
// never close); from a worker it waits for the box, which stays up until it
// is closed (longer than a rescue or a box that stops answering is waited
// for) and says the second text too. Either way the process ends with the
// fatal code, the rescue run once; a far watchdog alone tells a hang (code
// 9) from a slow machine.
TEST(FatalBoxOnWindowThread, ASecondFatalErrorEndsTheProcessFromInsideTheBoxOrWaitsForItToClose) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    bool firstOnWorker;
    bool secondOnWorker;
    const char* output;
  } cases[] = {
      {"a worker's box, then the application's thread inside it", true, false,
       "box on the application's thread: the first check failed\n\nrescued\n(.|\n)*the second check failed"},
      {"a worker's box, then another worker", true, true,
       "box on the application's thread: the first check failed\n\nrescued\n(.|\n)*"
       "added on the application's thread: the second check failed\n(.|\n)*box closed\n$"},
      {"the application's own box, then its thread inside it", false, false,
       "box on the application's thread: the first check failed\n\nrescued\n(.|\n)*the second check failed"},
      {"the application's own box, then a worker", false, true,
       "box on the application's thread: the first check failed\n\nrescued\n(.|\n)*"
       "added on the application's thread: the second check failed\n(.|\n)*box closed\n$"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          std::thread([] {
            std::this_thread::sleep_for(testsupport::kHangBound);
            _exit(9);
          }).detach();
          platform::SetFatalWaits(kWaits);
          static std::atomic<int> rescues{0};
          platform::SetFatalRescueHook([] {
            if (++rescues != 1) _exit(3);
            return std::string("rescued");
          });
          // The box closes once the second text is added to it and a while
          // longer than a rescue or a box that stops answering is waited for.
          static QEventLoop* box = nullptr;
          platform::SetFatalAddendumHook(app::FatalAddendumOnWindowThread([](const std::string& text) {
            if (QThread::currentThread() != QCoreApplication::instance()->thread()) _exit(3);
            std::fprintf(stderr, "added on the application's thread: %s\n", text.c_str());
            QTimer::singleShot(kWaits.rescue + kWaits.silentBox, box, &QEventLoop::quit);
          }));
          const bool secondOnWorker = c.secondOnWorker;
          platform::SetFatalHook(app::FatalBoxOnWindowThread(
              [secondOnWorker](const std::string& text) {
                RecordBox(text);
                QTimer::singleShot(0, [secondOnWorker] {
                  if (!secondOnWorker) platform::FatalExit("the second check failed");
                  std::thread([] { platform::FatalExit("the second check failed"); }).detach();
                });
                QEventLoop loop;
                box = &loop;
                loop.exec();
                std::fprintf(stderr, "box closed\n");
              },
              testsupport::kHangBound));
          if (!c.firstOnWorker) platform::FatalExit("the first check failed");
          std::thread([] { platform::FatalExit("the first check failed"); }).detach();
          RunEvents(2 * testsupport::kHangBound);
          _exit(4);
        },
        ::testing::ExitedWithCode(platform::kFatalExitCode), c.output);
  }
}

}  // namespace
