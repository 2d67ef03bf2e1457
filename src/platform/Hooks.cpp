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

std::atomic<std::thread::id>& EndingThread() {
  static std::atomic<std::thread::id> thread{};
  return thread;
}

// What the rescue wrote, once per process: a fatal exit inside the rescue
// (the state it saves from may be what is corrupt) ends without another.
std::string RunRescueOnce() {
  static bool rescuing = false;
  if (rescuing || !RescueSlot()) return {};
  rescuing = true;
  try {
    return RescueSlot()();
  } catch (...) {
    return {};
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
  // One thread at a time ends the process: a fatal exit on another thread
  // meanwhile (two boxes, two rescues at once would race) waits until the
  // process ends, or until a test's hook throws and lets it go on; one on
  // the same thread (inside the rescue or the hook) goes on.
  const std::thread::id self = std::this_thread::get_id();
  std::thread::id ending{};
  while (!EndingThread().compare_exchange_strong(ending, self) && ending != self) {
    ending = std::thread::id{};
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const struct LetGo {
    bool first;
    ~LetGo() {
      if (first) EndingThread().store(std::thread::id{});
    }
  } letGo{ending != self};
  const std::string rescued = RunRescueOnce();
  const std::string shown = rescued.empty() ? text : text + "\n\n" + rescued;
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
