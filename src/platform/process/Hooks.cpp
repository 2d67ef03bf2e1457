#include "platform/process/Hooks.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {
namespace {

int HeadlessMessage(const std::string& text, const std::string& caption, unsigned flags) {
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  switch (flags & kMbButtonMask) {
    case kMbYesNo:
      return kIdYes;
    case kMbYesNoCancel:
      return kIdCancel;
    default:
      return kIdOk;
  }
}

void HeadlessFatal(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
}

MessageHook& MessageSlot() {
  static MessageHook hook = HeadlessMessage;
  return hook;
}
BeepHook& BeepSlot() {
  static BeepHook hook = [] {};
  return hook;
}
CursorHook& CursorSlot() {
  static CursorHook hook = [](int) {};
  return hook;
}
FatalHook& FatalSlot() {
  static FatalHook hook = HeadlessFatal;
  return hook;
}
FatalRescueHook& RescueSlot() {
  static FatalRescueHook hook;
  return hook;
}
FatalAddendumHook& AddendumSlot() {
  static FatalAddendumHook hook;
  return hook;
}

// Who is ending the process and how far it got. Touched by every thread's
// fatal exit; the phase is the ending thread's own to move.
enum class EndingPhase { kNone, kRescuing, kShowing };
using Clock = std::chrono::steady_clock;
struct Ending {
  std::atomic<std::thread::id> thread{};
  std::atomic<EndingPhase> phase{EndingPhase::kNone};
  // The box's last word (FatalBoxAnswering), and the thread showing it.
  std::atomic<Clock::rep> answered{0};
  std::atomic<std::thread::id> boxThread{};
  // Texts of later fatal errors that came before the box was up: the box
  // shows them. The phase turns to showing under the same lock.
  std::mutex laterMutex;
  std::vector<std::string> later;
};
Ending& TheEnding() {
  static Ending ending;
  return ending;
}

// FatalWaits, in milliseconds: read by a waiting thread.
std::atomic<std::int64_t> rescueWaitMs{FatalWaits{}.rescue.count()};
std::atomic<std::int64_t> silentBoxWaitMs{FatalWaits{}.silentBox.count()};

// What the rescue wrote, once per process: a fatal exit inside the rescue
// (the state it saves from may be what is corrupt) ends without another.
std::string RunRescueOnce() {
  static bool rescuing = false;
  if (rescuing || !RescueSlot()) return {};
  rescuing = true;
  TheEnding().phase = EndingPhase::kRescuing;
  try {
    return RescueSlot()();
  } catch (...) {
    return {};
  }
}

// The text the box shows: the first error's, what the rescue wrote, and
// the texts of later errors that came meanwhile. The box counts as up (and
// answering) from here.
std::string TextOfTheBox(const std::string& text, const std::string& rescued) {
  Ending& ending = TheEnding();
  std::string shown = rescued.empty() ? text : text + "\n\n" + rescued;
  const std::lock_guard lock(ending.laterMutex);
  for (const std::string& later : ending.later) shown += "\n\n" + later;
  ending.later.clear();
  ending.answered = Clock::now().time_since_epoch().count();
  ending.phase = EndingPhase::kShowing;
  return shown;
}

// A later error's text goes to the box: into its text while it is not up
// yet, else through the addendum hook. False when the box came up between
// the look at the phase and the lock: the caller tries again.
bool HandToTheBox(const std::string& text) {
  Ending& ending = TheEnding();
  if (ending.phase != EndingPhase::kShowing) {
    const std::lock_guard lock(ending.laterMutex);
    if (ending.phase == EndingPhase::kShowing) return false;
    ending.later.push_back(text);
    return true;
  }
  if (AddendumSlot()) {
    try {
      AddendumSlot()(text);
    } catch (...) {
    }
  }
  return true;
}

// A fatal error while the process is already ending: the process ends with
// the same code, without a second rescue or box (the text is on the error
// output already).
[[noreturn]] void EndAsSecond() {
  std::fflush(nullptr);
  std::_Exit(kFatalExitCode);
}

// A fatal exit on a thread while another one ends the process: it waits for
// that one to end it, its text written and handed to the box. The rescue
// has a bound; the box none as long as it answers, since the process ends
// when it is closed. Answers when the other one let go (a test's throwing
// hook), so that this one may end the process as the first.
void WaitForTheOtherEnding(const std::string& text) {
  HeadlessFatal(text);
  std::fflush(stderr);
  const auto arrived = Clock::now();
  Ending& ending = TheEnding();
  bool handed = false;
  for (;;) {
    std::thread::id none{};
    if (ending.thread.compare_exchange_strong(none, std::this_thread::get_id())) return;
    const bool showing = ending.phase == EndingPhase::kShowing;
    if (!handed) handed = HandToTheBox(text);
    const auto now = Clock::now();
    if (showing ? now - Clock::time_point(Clock::duration(ending.answered.load())) >=
                      std::chrono::milliseconds(silentBoxWaitMs.load())
                : now - arrived >= std::chrono::milliseconds(rescueWaitMs.load()))
      EndAsSecond();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

int ShowMessage(const std::string& text, const std::string& caption, unsigned flags) {
  return MessageSlot() ? MessageSlot()(text, caption, flags) : HeadlessMessage(text, caption, flags);
}

void Beep() {
  if (BeepSlot()) BeepSlot()();
}

void SetCursor(int cursorCode) {
  if (CursorSlot()) CursorSlot()(cursorCode);
}

void FatalExit(const std::string& text) {
  // One thread at a time ends the process (two boxes, two rescues at once
  // would race). A fatal exit on another thread meanwhile waits for the
  // end; one on the same thread inside the rescue goes on to the box
  // without the rest of the rescue; one inside the box (from its event
  // loop) ends the process at once.
  Ending& ending = TheEnding();
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id holder{};
  const bool first = ending.thread.compare_exchange_strong(holder, self);
  const bool insideTheBox =
      !first && ending.phase == EndingPhase::kShowing && (holder == self || ending.boxThread == self);
  if (insideTheBox) {
    HeadlessFatal(text);
    EndAsSecond();
  }
  if (!first && holder != self) WaitForTheOtherEnding(text);
  const bool nested = !first && holder == self;
  // A test's hook may throw: the next fatal exit then begins anew.
  const struct LetGo {
    bool outermost;
    ~LetGo() {
      if (!outermost) return;
      Ending& over = TheEnding();
      {
        const std::lock_guard lock(over.laterMutex);
        over.later.clear();
        over.phase = EndingPhase::kNone;
      }
      over.boxThread.store(std::thread::id{});
      over.thread.store(std::thread::id{});
    }
  } letGo{!nested};
  const std::string shown = TextOfTheBox(text, RunRescueOnce());
  if (FatalSlot())
    FatalSlot()(shown);
  else
    HeadlessFatal(shown);
  std::fflush(nullptr);
  std::_Exit(kFatalExitCode);
}

void FatalBoxAnswering(bool showing) {
  Ending& ending = TheEnding();
  ending.answered = Clock::now().time_since_epoch().count();
  if (showing) ending.boxThread = std::this_thread::get_id();
}

FatalWaits SetFatalWaits(FatalWaits waits) {
  const FatalWaits previous{std::chrono::milliseconds(rescueWaitMs.load()),
                            std::chrono::milliseconds(silentBoxWaitMs.load())};
  rescueWaitMs = waits.rescue.count();
  silentBoxWaitMs = waits.silentBox.count();
  return previous;
}

MessageHook SetMessageHook(MessageHook hook) { return std::exchange(MessageSlot(), std::move(hook)); }
BeepHook SetBeepHook(BeepHook hook) { return std::exchange(BeepSlot(), std::move(hook)); }
CursorHook SetCursorHook(CursorHook hook) { return std::exchange(CursorSlot(), std::move(hook)); }
FatalHook SetFatalHook(FatalHook hook) { return std::exchange(FatalSlot(), std::move(hook)); }
FatalRescueHook SetFatalRescueHook(FatalRescueHook hook) { return std::exchange(RescueSlot(), std::move(hook)); }
FatalAddendumHook SetFatalAddendumHook(FatalAddendumHook hook) {
  return std::exchange(AddendumSlot(), std::move(hook));
}

}  // namespace platform
