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
// One thread ends the process. A second fatal exit on another thread waits
// for the first one's rescue (at most FatalWaits::rescue) and then for its
// box for as long as the box answers (FatalBoxAnswering): the process ends
// when the box is closed. Its text is written to the error output and added
// to what the box says (before the box is up, to the box's text; once it is
// up, through the addendum hook). A box that has not answered for
// FatalWaits::silentBox (its thread stuck, perhaps waiting for the very thread
// that waits) is taken for gone, and the second ends the process itself.
// A second fatal exit from inside the box's event loop (on the thread that
// shows it) cannot wait and ends the process at once. Either way the
// rescue runs once and the code is the same.
[[noreturn]] void FatalExit(const std::string& text);
constexpr int kFatalExitCode = 70;
inline constexpr std::chrono::seconds kFatalRescueWait{20};
inline constexpr std::chrono::seconds kSecondFatalWait{3};

// The two bounds of a second fatal exit's wait: for the first one's rescue
// (counted from the second's arrival) and for a box that stopped answering
// (counted from its last word). The program keeps these; a test shortens
// them to see within a short run which clock each one follows.
struct FatalWaits {
  std::chrono::milliseconds rescue = kFatalRescueWait;
  std::chrono::milliseconds silentBox = kSecondFatalWait;
};
// Answers the previous ones.
FatalWaits SetFatalWaits(FatalWaits waits);

// The fatal box's word that it is up and answering: said by the thread
// whose event loop shows it (`showing`) when the box comes up and then at
// least every kFatalBoxBeat while it is up, and by a thread that hands the
// box over to that one while it waits for it to be taken up.
void FatalBoxAnswering(bool showing);
inline constexpr std::chrono::milliseconds kFatalBoxBeat{250};

// Adds the text of a later fatal error to the box that is up. The headless
// default does nothing (the text is on the error output already).
using FatalAddendumHook = std::function<void(const std::string& text)>;

// Installing returns the previous hook so a scope can put it back.
MessageHook SetMessageHook(MessageHook hook);
BeepHook SetBeepHook(BeepHook hook);
CursorHook SetCursorHook(CursorHook hook);
FatalHook SetFatalHook(FatalHook hook);
FatalRescueHook SetFatalRescueHook(FatalRescueHook hook);
FatalAddendumHook SetFatalAddendumHook(FatalAddendumHook hook);

}  // namespace platform
