#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/Hooks.h"
#include "support/HangBound.h"

namespace {

using namespace platform;

TEST(Hooks, HeadlessMessageAnswersTheDefaultButton) {
  EXPECT_EQ(ShowMessage("text", "caption", kMbOk), kIdOk);
  EXPECT_EQ(ShowMessage("text", "caption", kMbYesNo | kMbIconQuestion), kIdYes);
  EXPECT_EQ(ShowMessage("text", "caption", kMbYesNoCancel), kIdCancel);
}

TEST(Hooks, InstalledMessageHookSeesTextAndIsRestored) {
  std::string seen;
  auto previous = SetMessageHook([&](const std::string& t, const std::string& c, unsigned f) {
    seen = c + ":" + t + ":" + std::to_string(f);
    return kIdNo;
  });
  EXPECT_EQ(ShowMessage("hello", "Cap", kMbYesNo), kIdNo);
  EXPECT_EQ(seen, "Cap:hello:4");
  SetMessageHook(previous);
  EXPECT_EQ(ShowMessage("again", "Cap", kMbYesNo), kIdYes);
}

TEST(Hooks, FatalExitEndsTheProcessWithAFailureCode) {
  EXPECT_EXIT(FatalExit("Sorry, Error Quit. \nfile.cpp 12"), testing::ExitedWithCode(kFatalExitCode),
              "Sorry, Error Quit");
}

TEST(Hooks, ThrowingFatalHookLetsTestsObserveTheText) {
  auto previous = SetFatalHook([](const std::string& text) { throw std::runtime_error(text); });
  try {
    FatalExit("broken invariant");
    FAIL() << "FatalExit returned";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "broken invariant");
  }
  SetFatalHook(previous);
}

// Threads failing at once (a save behind the progress dialog and a
// drawing on the pool): the rescue runs once and the hook (a box in the
// program) is entered by one thread at a time, the process ending after
// the first. A second thread inside the hook, or a second rescue, ends the
// process with another code.
void FailOnFourThreadsAtOnce() {
  static std::atomic<int> rescues{0};
  static std::atomic<int> inHook{0};
  SetFatalRescueHook([] {
    if (++rescues != 1) _exit(3);
    return std::string("rescued");
  });
  SetFatalHook([](const std::string& text) {
    if (++inHook != 1) _exit(4);
    std::fprintf(stderr, "%s\n", text.c_str());
    // Long enough for every other thread to reach its fatal exit.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  });
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([] { FatalExit("the check failed"); });
  for (std::thread& thread : threads) thread.join();
  _exit(5);
}

TEST(Hooks, FatalExitsOnSeveralThreadsAtOnceRescueOnceAndEnterTheHookOneAtATime) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FailOnFourThreadsAtOnce(), testing::ExitedWithCode(kFatalExitCode), "the check failed\n\nrescued");
}

// The bounds of a second fatal exit's wait made short, so that a box kept
// up a while longer than both shows which clock each one follows: the
// rescue's counts from the second error's arrival, the silent box's from
// the box's last word. The silent box's stays well above the box's beat.
constexpr FatalWaits kShortWaits{std::chrono::milliseconds(1000), std::chrono::milliseconds(1500)};

// A second fatal error while the first one's box is up, a box that never
// says it answers (nobody closes it, its thread may be stuck), ends the
// process with the same code and the rescue run once, wherever the second
// comes from: the box's own thread (its event loop), or another thread
// while the box is up or while the rescue still runs; and a rescue that
// never ends is waited for only within its bound. Only a far watchdog
// times: it tells a hang (code 9) from a slow machine.
struct SecondFatal {
  const char* name;
  bool duringRescue;  // the second comes while the rescue runs
  bool otherThread;   // ... on another thread, or on the box's own
  bool rescueHangs;   // the rescue never returns
  const char* output;
};

[[noreturn]] void BoxNobodyCloses() {
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

void FailTwice(const SecondFatal& c) {
  std::thread([] {
    std::this_thread::sleep_for(testsupport::kHangBound);
    _exit(9);
  }).detach();
  SetFatalWaits(kShortWaits);
  static std::atomic<int> rescues{0};
  static const SecondFatal* second = nullptr;
  second = &c;
  const auto failAgain = [] {
    if (!second->otherThread) FatalExit("the second check failed");
    std::thread([] { FatalExit("the second check failed"); }).detach();
  };
  SetFatalRescueHook([failAgain] {
    if (++rescues != 1) _exit(3);
    if (second->duringRescue) {
      failAgain();
      if (second->rescueHangs) BoxNobodyCloses();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return std::string("rescued");
  });
  SetFatalHook([failAgain](const std::string& text) {
    std::fprintf(stderr, "box: %s\n", text.c_str());
    if (!second->duringRescue) failAgain();
    BoxNobodyCloses();
  });
  FatalExit("the first check failed");
}

TEST(Hooks, ASecondFatalExitWhileTheBoxIsUpEndsTheProcessWithTheRescueRunOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const char* const afterTheBox = "box: the first check failed\n\nrescued\n(.|\n)*the second check failed";
  const SecondFatal cases[] = {
      {"inside the box, on its thread", false, false, false, afterTheBox},
      {"on another thread while the box is up", false, true, false, afterTheBox},
      {"on another thread while the rescue runs", true, true, false, afterTheBox},
      {"on another thread while the rescue never ends", true, true, true, "^the second check failed\n$"}};
  for (const SecondFatal& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(FailTwice(c), testing::ExitedWithCode(kFatalExitCode), c.output);
  }
}

// A second fatal error on another thread while the first one's box is up
// and answering, or while the rescue runs: the box stays up until it is
// closed, longer than a rescue or a box that stops answering is waited
// for, and says
// the second text too; the process ends when it is closed, with the same
// code and the rescue run once.
struct LaterError {
  const char* name;
  bool duringRescue;
};

void KeepTheBoxUpAfterASecondError(const LaterError& c) {
  std::thread([] {
    std::this_thread::sleep_for(testsupport::kHangBound);
    _exit(9);
  }).detach();
  SetFatalWaits(kShortWaits);
  static std::atomic<int> rescues{0};
  static std::atomic<bool> secondCame{false};
  static const LaterError* later = nullptr;
  later = &c;
  const auto failAgain = [] {
    std::thread([] {
      secondCame = true;
      FatalExit("the second check failed");
    }).detach();
  };
  SetFatalAddendumHook([](const std::string& text) { std::fprintf(stderr, "added to the box: %s\n", text.c_str()); });
  SetFatalRescueHook([failAgain] {
    if (++rescues != 1) _exit(3);
    if (later->duringRescue) {
      failAgain();
      while (!secondCame) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::string("rescued");
  });
  SetFatalHook([failAgain](const std::string& text) {
    std::fprintf(stderr, "box: %s\n", text.c_str());
    if (!later->duringRescue) failAgain();
    while (!secondCame) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Up and answering, as the program's box says it is while its event
    // loop turns, past both bounds counted from the second error's arrival.
    const auto closed = std::chrono::steady_clock::now() + kShortWaits.rescue + kShortWaits.silentBox;
    while (std::chrono::steady_clock::now() < closed) {
      FatalBoxAnswering(true);
      std::this_thread::sleep_for(kFatalBoxBeat);
    }
    std::fprintf(stderr, "box closed\n");
  });
  FatalExit("the first check failed");
}

TEST(Hooks, ASecondFatalExitOnAnotherThreadKeepsTheFirstBoxUpUntilItIsClosed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const LaterError cases[] = {{"while the box is up", false}, {"while the rescue runs", true}};
  for (const LaterError& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(KeepTheBoxUpAfterASecondError(c), testing::ExitedWithCode(kFatalExitCode),
                "box: the first check failed\n\nrescued(.|\n)*the second check failed(.|\n)*box closed\n$");
  }
}

// The box of a fatal error on one thread shown by another (the program's
// window thread): a fatal error from inside the box's event loop, on the
// thread that shows it, cannot wait for it (the box would never close) and
// ends the process at once, however long the box goes on answering.
void FailInsideABoxShownElsewhere() {
  std::thread([] {
    std::this_thread::sleep_for(testsupport::kHangBound);
    _exit(9);
  }).detach();
  SetFatalHook([](const std::string& text) {
    std::fprintf(stderr, "box: %s\n", text.c_str());
    std::thread([] {
      FatalBoxAnswering(true);
      FatalExit("the second check failed");
    }).detach();
    for (;;) {
      FatalBoxAnswering(false);
      std::this_thread::sleep_for(kFatalBoxBeat);
    }
  });
  FatalExit("the first check failed");
}

TEST(Hooks, AFatalExitInsideTheBoxOnTheThreadShowingItEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(FailInsideABoxShownElsewhere(), testing::ExitedWithCode(kFatalExitCode),
              "box: the first check failed\n(.|\n)*the second check failed");
}

// A test's throwing hook lets the next fatal exit, on another thread, go on
// as the first.
TEST(Hooks, AFatalExitAfterAThrowingHookOnAnotherThreadGoesOn) {
  auto previous = SetFatalHook([](const std::string& text) { throw std::runtime_error(text); });
  for (int i = 0; i < 2; ++i) {
    std::string caught;
    std::thread([&] {
      try {
        FatalExit("broken invariant");
      } catch (const std::runtime_error& e) {
        caught = e.what();
      }
    }).join();
    EXPECT_EQ(caught, "broken invariant") << "round " << i;
  }
  SetFatalHook(previous);
}

}  // namespace
