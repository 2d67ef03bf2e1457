#pragma once
// The road of work too long to keep the window waiting: a page's save and a
// page picture's export run on a worker, files dropped on a page go in one
// step at a time, and the window's thread turns its event loop meanwhile.
// Only when the work outlasts a quiet moment does the progress dialog
// (HGetDlg) show.
#include <QString>
#include <functional>

class QWidget;

namespace app {

// What becomes of the user's input while the work runs.
enum class InputMeanwhile {
  // It waits for the work's end (nothing is held: it runs after).
  kWaits,
  // It reaches the caller's hold at once, which drops it (a page held while
  // it is written), and what came up to the work's end is taken before the
  // answer, so none of it reaches the window once the hold is gone.
  kToTheHold,
};

// Runs `work` on a worker thread and answers what it answers (a result
// code); `work` must touch nothing the window's thread uses meanwhile. A job
// not done within kQuietMs shows the dialog (its bar only showing that work
// goes on, no Cancel: a file half written is no use) until it ends. The
// calling thread never waits on the worker: its event loop turns all along
// (the window repaints, timers run), though the window takes no input
// meanwhile (`input`). Running out of memory on the worker answers
// `noMemory`.
int RunBehindProgress(QWidget* parent, const std::function<int()>& work, int noMemory, const QString& title = {},
                      InputMeanwhile input = InputMeanwhile::kWaits);
inline constexpr int kQuietMs = 300;

// Runs `step` for 0 to count - 1 on the window's thread (work that must
// run there, such as page commands), the event loop turning between two
// steps: the window repaints and timers run, user input waits. Steps that
// outlast kQuietMs show the dialog, its bar counting the steps done, until
// the last one ends.
void RunStepsBehindProgress(QWidget* parent, int count, const std::function<void(int)>& step,
                            const QString& title = {});

}  // namespace app
