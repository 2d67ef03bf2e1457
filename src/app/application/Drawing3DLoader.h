#pragma once
// The library that draws 3D figures (OSMesa) is large: the program starts
// without it and loads it on a worker thread once the window is up, so the
// first figure dropped on a page seldom waits for it. A figure drawn before
// that loads it on the spot.
#include <QObject>
#include <functional>

namespace app {

// How long the end of a background loading's owner waits for the loading
// to answer; a loading still running then ends the process at once with
// kExitDrawing3DStuck, since a normal exit would hang on it.
constexpr int kDrawing3DLoadLimitMs = 30000;
constexpr int kExitDrawing3DStuck = 4;

// Starts loading the library on a worker thread, which then runs
// `thenOnWorker` (when given: work that readies the first figures while the
// user chooses a page). When the library cannot be loaded, the reason is
// shown once in a message box on `owner`'s thread, provided `owner` still
// lives then. `owner`'s end waits for the worker to answer.
void LoadDrawing3DInBackground(QObject* owner, std::function<void()> thenOnWorker = {});

// Loads the library, when it is not loaded yet, on a worker thread while the
// event loop turns without user input (InputHolds.h); returns
// once the loading answered. A page being opened calls it before its
// first figure would load the library on the spot and hold the window
// still meanwhile. A failure is left for the figures to meet.
void LoadDrawing3DTurning();

}  // namespace app
