#pragma once
// Process-wide user-interface hooks. Every layer below the windows reports
// through these; the defaults are headless (stderr, nothing) and the
// application installs its windowed versions at start-up. Tests may install
// recording or throwing versions.
#include <chrono>
#include <functional>
#include <string>

namespace platform {

// Message box buttons and icons (combine one of each).
enum MessageFlags : unsigned {
  kMbOk = 0x0,
  kMbOkCancel = 0x1,
  kMbYesNoCancel = 0x3,
  kMbYesNo = 0x4,
  kMbIconError = 0x10,
  kMbIconQuestion = 0x20,
  kMbIconWarning = 0x30,
  kMbIconInfo = 0x40,
};
constexpr unsigned kMbButtonMask = 0xF;

// Message box answers.
enum MessageResult : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

using MessageHook = std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;
using BeepHook = std::function<void()>;
using CursorHook = std::function<void(int cursorCode)>;
// Shows the text of a fatal error. Must not return normally to let the
// process go on with corrupt state: the caller exits right after it. A test
// hook may throw instead.
using FatalHook = std::function<void(const std::string& text)>;

// Cursor codes shared by the engine and the page editor.
enum CursorCode : int { kCursorWait = -3, kCursorSizeAll = -2, kCursorArrow = -1 };

// Shows a modal message; the headless default writes it to stderr and
// answers the default button (OK, or Yes / Cancel for the question forms).
int ShowMessage(const std::string& text, const std::string& caption = "Pennet", unsigned flags = kMbOk);
void Beep();
void SetCursor(int cursorCode);

// Writes what can still be saved before a fatal exit (the application's
// unsaved pages, as recovery copies) and answers a text naming what it
// wrote, shown after the fatal text; empty when nothing was written.
using FatalRescueHook = std::function<std::string()>;

// Ends the program after an internal check failed: runs the rescue hook
// once (a throw from it, or a second fatal exit while it runs, skips the
// rest of the rescue), shows the text and what the rescue wrote through the
// fatal hook (a message box in the application) and exits with a non-zero
// code. Never returns.
// One thread ends the process. A second fatal exit meanwhile never waits
// without a bound: inside the first one's box (its event loop) it ends the
// process at once; on another thread it waits for the first one's rescue
// (at most kFatalRescueWait) and then for its box (at most
// kSecondFatalWait), and then ends the process itself with its text on the
// error output. Either way the rescue runs once and the code is the same.
[[noreturn]] void FatalExit(const std::string& text);
constexpr int kFatalExitCode = 70;
inline constexpr std::chrono::seconds kFatalRescueWait{20};
inline constexpr std::chrono::seconds kSecondFatalWait{3};

// Installing returns the previous hook so a scope can put it back.
MessageHook SetMessageHook(MessageHook hook);
BeepHook SetBeepHook(BeepHook hook);
CursorHook SetCursorHook(CursorHook hook);
FatalHook SetFatalHook(FatalHook hook);
FatalRescueHook SetFatalRescueHook(FatalRescueHook hook);

}  // namespace platform
