#include "platform/Hooks.h"

#include <cstdio>
#include <cstdlib>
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
