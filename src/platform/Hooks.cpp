#include "platform/Hooks.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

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

// Who is ending the process and how far it got. Touched by every thread's
// fatal exit; the phase is the ending thread's own to move.
enum class EndingPhase { kNone, kRescuing, kShowing };
struct Ending {
  std::atomic<std::thread::id> thread{};
  std::atomic<EndingPhase> phase{EndingPhase::kNone};
};
Ending& TheEnding() {
  static Ending ending;
  return ending;
}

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

// A fatal error while the process is already ending: the text goes to the
// error output and the process ends with the same code, without a second
// rescue or box.
[[noreturn]] void EndAsSecond(const std::string& text) {
  HeadlessFatal(text);
  std::fflush(nullptr);
  std::_Exit(kFatalExitCode);
}

// A fatal exit on a thread while another one ends the process: it waits for
// that one to end it (its rescue finished and its box read), but never
// without a bound: the box may be up on the very thread that waits, or
// waiting for it. Answers when the other one let go (a test's throwing
// hook), so that this one may end the process as the first.
void WaitForTheOtherEnding(const std::string& text) {
  const auto arrived = std::chrono::steady_clock::now();
  Ending& ending = TheEnding();
  for (;;) {
    std::thread::id none{};
    if (ending.thread.compare_exchange_strong(none, std::this_thread::get_id())) return;
    const auto bound = ending.phase == EndingPhase::kRescuing ? kFatalRescueWait : kSecondFatalWait;
    if (std::chrono::steady_clock::now() - arrived >= bound) EndAsSecond(text);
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
  // would race). A fatal exit on another thread meanwhile waits, within a
  // bound, for the end; one on the same thread inside the rescue goes on
  // to the box without the rest of the rescue; one inside the box (from its
  // event loop) ends the process at once.
  Ending& ending = TheEnding();
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id holder{};
  const bool first = ending.thread.compare_exchange_strong(holder, self);
  if (!first && holder == self && ending.phase == EndingPhase::kShowing) EndAsSecond(text);
  if (!first && holder != self) WaitForTheOtherEnding(text);
  const bool nested = !first && holder == self;
  // A test's hook may throw: the next fatal exit then begins anew.
  const struct LetGo {
    bool outermost;
    ~LetGo() {
      if (!outermost) return;
      TheEnding().phase = EndingPhase::kNone;
      TheEnding().thread.store(std::thread::id{});
    }
  } letGo{!nested};
  const std::string rescued = RunRescueOnce();
  const std::string shown = rescued.empty() ? text : text + "\n\n" + rescued;
  ending.phase = EndingPhase::kShowing;
  if (FatalSlot())
    FatalSlot()(shown);
  else
    HeadlessFatal(shown);
  std::fflush(nullptr);
  std::_Exit(kFatalExitCode);
}

MessageHook SetMessageHook(MessageHook hook) { return std::exchange(MessageSlot(), std::move(hook)); }
BeepHook SetBeepHook(BeepHook hook) { return std::exchange(BeepSlot(), std::move(hook)); }
CursorHook SetCursorHook(CursorHook hook) { return std::exchange(CursorSlot(), std::move(hook)); }
FatalHook SetFatalHook(FatalHook hook) { return std::exchange(FatalSlot(), std::move(hook)); }
FatalRescueHook SetFatalRescueHook(FatalRescueHook hook) { return std::exchange(RescueSlot(), std::move(hook)); }

}  // namespace platform
