#pragma once
#include <chrono>
#include <functional>
#include <string>

#include "platform/desktop/FileDialog.h"
#include "platform/process/Hooks.h"

namespace app {

// Replaces the headless user-interface hooks of the platform layer with
// message boxes, the system beep, the override cursor, file dialogs and the
// key state. Needs a QApplication. On the screenless "offscreen" platform
// messages, file dialogs and the fatal exit keep their headless hooks (the
// error output, default answers, cancelled dialogs).
void InstallQtHooks();
// A fatal hook that writes the text to the error output and shows it by
// `show` on the application's thread, the only one that may make widgets:
// a fatal exit on another thread (a save behind the progress dialog, a
// drawing on the pool) hands the box to that thread and waits until it is
// closed. When that thread does not take it up within `wait` (it may be
// waiting for the failing thread itself), the error output is all there is.
// The box says it answers while its event loop turns, and the failing
// thread while it waits for the box to be taken up
// (platform::FatalBoxAnswering): a later fatal error waits for the box.
platform::FatalHook FatalBoxOnWindowThread(std::function<void(const std::string&)> show,
                                           std::chrono::milliseconds wait);
// The addendum hook that hands a later fatal error's text to `add` on the
// application's thread, which adds it to the box that is up.
platform::FatalAddendumHook FatalAddendumOnWindowThread(std::function<void(const std::string&)> add);
inline constexpr std::chrono::milliseconds kFatalBoxWait{5000};

// The file dialog the hooks show: Qt's, with the request's filters, the
// shown one first; a name typed without an extension gets the extension of
// the filter shown when it names one (the type shown is the type written),
// else the request's default extension. The path chosen, or false.
bool RunQtFileDialog(const platform::FileDialogRequest& request, std::string& outPath);

// The application runs on the screenless "offscreen" platform.
bool IsScreenless();

}  // namespace app
